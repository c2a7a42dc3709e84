// cmdline.h - start-up and command line of the administration tool: the settings fixed
// at start, the header and usage texts, and the verb dispatcher check_args with the
// parsing, checks and exit statuses of every batch verb.  No display: a start without a
// verb is handed back to main, which opens the window.
#ifndef VX_ADMIN_CMDLINE_H
#define VX_ADMIN_CMDLINE_H

#include <optional>
#include <string>
#include <vector>

// Release text of the header, the About box and the version line.
extern const char *const tarn_release;

// Settings fixed by the command line.
extern int internal_dev_mode;        // -dev
extern int nKeepVersion;             // versions a purge keeps (3; 2 for -purge)
extern std::string ip_model_dir;     // -modeldir of -install
extern std::string tarn_media_path;  // -media: the medium the install dialog opens on
extern int tarn_media_install;       // -media was given

// The product line, with or without the comma the window's header puts in it, and the
// notice line.
std::string tarn_product_line(bool with_comma);
extern const char *const tarn_notice_line;

// The product line, the notice line, "Version: 02046" and an empty line.
void print_header();
// The usage text; its result is the exit status of a parse error, 1.
int print_usage();

// What -install asks for.
struct InstallRequest {
    std::string source;
    std::string target;
    std::vector<std::string> edavs;
    std::vector<std::string> platforms;
    std::optional<std::string> list_file;
};
// What -purge asks for (nKeepVersion holds the versions to keep).
struct PurgeRequest {
    std::vector<std::string> platforms;
    std::string list_file;
};

// The argument parsing of -install and -purge (args as main got them): 0 with the
// request filled, or the exit status of a parse error after its texts were printed.
int parse_install_args(const std::vector<std::string> &args, InstallRequest &request);
int parse_purge_args(const std::vector<std::string> &args, PurgeRequest &request);

// What the command line asks for: a batch verb that ran to its exit status, or the
// window (whose status is then main's to give).
struct CommandLineResult {
    bool start_window = false;
    int status = 0;
};

// The verb dispatcher: no argument starts the window at once; otherwise the header is
// printed and the first argument (ignoring case) chooses the verb.  An argument that is
// no verb, -media and -dev start the window.
CommandLineResult check_args(int argc, char **argv);

// main's work before the window: reads VX_ADMIN_DEBUG, installs tarn_message as the
// catalogue's message handler and runs check_args.
CommandLineResult admin_startup(int argc, char **argv);

#endif
