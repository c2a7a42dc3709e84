// cmdline.cpp - start-up and command line of the administration tool.
//
// Owns the settings that the command line fixes (debug level, batch mode, -dev, the
// medium of -media, the purge's versions to keep, the install's model directory), the
// header and usage texts, and the verb dispatcher.  Each verb's arguments are parsed and
// checked here, the library is opened as the verb needs it, and the verb's work is then
// called; every verb returns its exit status, and only main ends the process.  Nothing
// here draws: a start without a verb goes back to main for the window.

#include "cmdline.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "check.h"
#include "db.h"
#include "dreller.h"
#include "dreller_utils.h"
#include "fileio.h"
#include "install.h"
#include "library_lock.h"
#include "messages.h"
#include "purge.h"
#include "tarntoc.h"
#include "tarntoc_platform.h"
#include "utilities.h"

const char *const tarn_release = "02046";
const char *const tarn_notice_line = "Part of the Tavre simulation model interface.";

int internal_dev_mode = 0;
int nKeepVersion = 3;
std::string ip_model_dir;
std::string tarn_media_path;
int tarn_media_install = 0;

namespace {

using Args = std::vector<std::string>;

// Simulator-interface kits that -edav accepts, ignoring case.
constexpr const char *edav_keywords[] = {"qsim", "verilog", "ruk", "zyl", "concept",
                                         "cds", "mti", "systemc", "other"};

// The words of -check, in the order of the report switches.
constexpr const char *check_words[] = {"KVL", "TOC", "FILE", "CRC", "RPT"};
constexpr std::size_t check_word_count = std::size(check_words);

bool word_is(const std::string &word, const char *name)
{
    return _stricmp(word.c_str(), name) == 0;
}

bool is_edav_keyword(const std::string &word)
{
    for (const char *keyword : edav_keywords)
        if (word_is(word, keyword))
            return true;
    return false;
}

std::string kvl_home()
{
    const char *root = std::getenv("KVL_HOME");
    return root ? root : "";
}

int no_kvl_home(const char *text = "\nError: No KVL_HOME environment variable set.\n\n")
{
    tarn_message(0, text);
    return print_usage();
}

// Takes the arguments from args[i] on while they pass the test; i ends on the first
// one that does not.
template <class Test>
void take_while(const Args &args, std::size_t &i, std::vector<std::string> &into, Test &&test)
{
    while (i < args.size() && test(args[i]))
        into.push_back(args[i++]);
}

bool is_platform(const std::string &word)
{
    return valid_platform(word.c_str()) == 1;
}

// The directory two levels above the program's own file: the root of the medium or
// library the program was started from.  The running program's path comes from the
// kernel, because argv[0] has no directory when the program was found through PATH.
std::string program_medium_path(const std::string &argv0)
{
    std::string program = argv0;
    char buffer[4096];
    ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length > 0)
        program.assign(buffer, static_cast<std::size_t>(length));
    for (int level = 0; level < 2; ++level) {
        std::size_t slash = program.rfind('/');
        if (slash == std::string::npos)
            return ".";
        program.erase(slash == 0 ? 1 : slash);
    }
    return program;
}

// ---- The verbs' work -------------------------------------------------------------
// The batch export: drell_main with the request, and the line that says how it ended.

// What the export entry is run with; every entry is generated from the installed library.
struct ExportRequest {
    std::string root;
    std::string image;
    std::string title;
    std::string vendor;
    std::vector<std::string> product_ids = {"pemb"};
    std::vector<std::string> platforms;
    bool no_cross = false, no_install = false, no_docs = false, no_edavs = false, no_topdocs = false;
    std::vector<std::string> models;
};

// Null-terminated arrays of the texts, for the export's C interface.
std::vector<const char *> c_texts(const std::vector<std::string> &texts)
{
    std::vector<const char *> pointers;
    for (const std::string &text : texts)
        pointers.push_back(text.c_str());
    pointers.push_back(nullptr);
    return pointers;
}

// The session library can end the process while the image's entries are generated: the
// export then still ends with its failure line.
void (*fatal_exit_before_export)(int status) = nullptr;

void export_ended_by_fatal_error(int status)
{
    tarn_messagef(0, "\nError (%d): Export operation failed.\n\n", status);
    if (fatal_exit_before_export)
        fatal_exit_before_export(status);
}

int run_export(const ExportRequest &request)
{
    // A Ctrl+C stops the zip or unzip program that runs and ends the export, instead of
    // ending the tool with the program left running.
    TarnBatchInterrupt batch_interrupt;
    // Every message of an export is shown: the catalogue's errors (the session library's
    // messages among them) tell why an export failed.
    MessageLevelAtLeast verbose(1);
    fatal_exit_before_export = tarntoc_fatal_exit;
    tarntoc_fatal_exit = export_ended_by_fatal_error;
    DrellInterrupt saved = drell_set_interrupt(tarn_interrupt_poll);
    std::vector<const char *> product_ids = c_texts(request.product_ids);
    std::vector<const char *> models = c_texts(request.models);
    int result = drell_main(request.root.c_str(), request.image.c_str(), request.title.c_str(),
                            request.vendor.c_str(), product_ids.data(), request.platforms.front().c_str(), nullptr,
                            request.no_cross, request.no_install, request.no_docs, request.no_edavs,
                            request.no_topdocs, 0, models.data(), 1);
    drell_set_interrupt(saved);
    tarntoc_fatal_exit = fatal_exit_before_export;
    if (result == 0)
        tarn_message(0, "\nExport operation completed successfully.\n\n");
    else
        tarn_messagef(0, "\nError (%d): Export operation failed.\n\n", result);
    return result;
}

// ---- Parsing and checks --------------------------------------------------------------

int verb_install(const Args &args)
{
    InstallRequest request;
    if (int status = parse_install_args(args, request))
        return status;
    std::optional<std::string> root = expand_filename(request.target.c_str());
    if (!root)
        return 1;
    if (!db_library_path_usable(*root))
        return 1;
    set_kvl_home(*root);
    if (int status = command_line_setup(1))
        return status;
    return install_command_line(request.source, request.edavs, request.platforms, request.list_file);
}

int verb_list(const Args &args)
{
    bool has_path = args.size() > 2 && !word_is(args[2], "-all");
    bool all = (args.size() > 2 && word_is(args[2], "-all")) || (args.size() > 3 && word_is(args[3], "-all"));
    std::string path;
    if (has_path) {
        path = args[2];
    } else {
        path = kvl_home();
        if (path.empty())
            return no_kvl_home();
    }
    return list_command_line(path, all);
}

int verb_purge(const Args &args)
{
    PurgeRequest request;
    if (int status = parse_purge_args(args, request))
        return status;
    if (int status = command_line_setup(0))
        return status;
    return purge_command_line(request.platforms, request.list_file);
}

int verb_check(const Args &args)
{
    if (kvl_home().empty())
        return no_kvl_home();
    std::array<int, check_word_count> switches = {};
    for (std::size_t i = 2; i < args.size(); ++i) {
        std::size_t which = 0;
        while (which < check_word_count && !word_is(args[i], check_words[which]))
            ++which;
        if (which == check_word_count)
            return print_usage();
        switches[which] = 1;
    }
    if (int status = command_line_setup(0, LibraryAccess::Read))
        return status;

    // The check reports on the tool's own platform, with its configuration file.
    std::vector<std::string> configuration_paths;
    if (lib_toc.toc) {
        for (const auto &platform : lib_toc.toc->platform_table) {
            platform->selected = word_is(platform->name, Tarntoc_own_platform()) ? 1 : 0;
            configuration_paths.push_back(db_library_root() + "/data/" + platform->name + ".kvl");
        }
    }
    return check_command_line(switches, configuration_paths);
}

int verb_regenerate(const Args &args)
{
    if (kvl_home().empty())
        return no_kvl_home();
    bool generate = args.size() <= 2;
    bool links = args.size() <= 2;
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (word_is(args[i], "GEN"))
            generate = true;
        else if (word_is(args[i], "LNK"))
            links = true;
        else
            return print_usage();
    }
    // Generation rebuilds the table of contents, so it opens the library tolerantly;
    // only a library that cannot be used at all stops it.
    int status = command_line_setup(generate ? 1 : 0);
    if (status == 1)
        return status;
    tarn_message(0, "Regenerating...\n");
    int so_far = status;
    if (generate) {
        so_far = check_generate_toc(tarn_interrupt_poll);
        if (so_far != 0)
            status = so_far;
    }
    if (links && so_far == 0) {
        if (int linked = check_kvd_link())
            status = linked;
    }
    // A regenerate that left a file unwritten does not call itself complete.
    tarn_message(0, status == 0 ? "Regeneration Complete.\n\n" : "Regeneration incomplete.\n\n");
    return status;
}

// An export switch that needs a value: the next argument, unless there is none or it
// is itself a switch.
std::optional<std::string> switch_value(const Args &args, std::size_t &i)
{
    if (i + 1 >= args.size() || (!args[i + 1].empty() && args[i + 1][0] == '-'))
        return std::nullopt;
    return args[++i];
}

int verb_export(const Args &args)
{
    msource = "IP";
    if (kvl_home().empty())
        return no_kvl_home("\nError: No KVL_HOME environment variable set.\n");
    if (!db_check_kvl_home(2))
        return 1;

    struct ValueSwitch {
        const char *name;
        const char *missing;
    };
    static const ValueSwitch value_switches[] = {
        {"-vendor", "\nError: No vendor specified for -vendor switch.\n\n"},
        {"-title", "\nError: No product title string specified for -title switch.\n\n"},
        {"-f", "\nError: No model_list_file specified for -f switch.\n\n"},
        {"-o", "\nError: No image_path specified for -o switch.\n\n"},
        {"-level", "\nError: No level number specified for -level switch.\n\n"},
    };

    ExportRequest request;
    request.root = kvl_home();
    std::optional<std::string> list_file;
    bool image_given = false;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string &word = args[i];
        if (word.empty() || word[0] != '-') {
            request.models.push_back(word);
            continue;
        }
        const ValueSwitch *needs_value = nullptr;
        for (const ValueSwitch &candidate : value_switches)
            if (word_is(word, candidate.name))
                needs_value = &candidate;
        if (needs_value) {
            std::optional<std::string> value = switch_value(args, i);
            if (!value) {
                tarn_message(0, needs_value->missing);
                return print_usage();
            }
            if (word_is(word, "-vendor")) {
                request.vendor = *value;
            } else if (word_is(word, "-title")) {
                request.title = *value;
            } else if (word_is(word, "-f")) {
                list_file = *value;
            } else if (word_is(word, "-o")) {
                std::optional<std::string> image = expand_filename(value->c_str());
                image_given = image.has_value();
                request.image = image.value_or("");
            } else {
                tarn_error_level = std::atoi(value->c_str());
            }
        } else if (word_is(word, "-no_cross")) {
            request.no_cross = true;
        } else if (word_is(word, "-no_install")) {
            request.no_install = true;
        } else if (word_is(word, "-no_docs")) {
            request.no_docs = true;
        } else if (word_is(word, "-no_edavs")) {
            request.no_edavs = true;
        } else if (word_is(word, "-no_topdocs")) {
            request.no_topdocs = true;
        } else {
            tarn_messagef(0, "\nError: Unknown command line argument \"%s\"\n\n", word.c_str());
            return print_usage();
        }
    }
    if (!list_file && request.models.empty()) {
        tarn_message(0, "\nError: No models or model_list_file specified.\n\n");
        return print_usage();
    }
    if (!image_given) {
        tarn_message(0, "\nError: image_path not specified (-o switch).\n\n");
        return print_usage();
    }
    request.platforms = {Tarntoc_own_platform()};
    tarn_messagef(0, "Using default platform: %s\n\n", Tarntoc_own_platform());

    if (list_file) {
        std::vector<ListLine> list;
        std::string problem;
        switch (read_model_list(*list_file, list, &problem)) {
        case ListRead::Read:
            break;
        case ListRead::Open:
            tarn_warningf("Error: Can't open file: %s\n\n", list_file->c_str());
            return 2;
        case ListRead::Unreadable:
            tarn_warningf("Error: Can't read file: %s: %s\n\n", list_file->c_str(), problem.c_str());
            return 2;
        }
        for (const ListLine &line : list)
            if (!line.name.empty())
                request.models.push_back(line.name);
        if (request.models.empty()) {
            tarn_warningf("Error: No models found in file: %s\n\n", list_file->c_str());
            return 3;
        }
    }
    // The export reads the library: no install or purge may change it meanwhile.
    if (!library_lock(request.root, LibraryAccess::Read))
        return 1;
    return run_export(request);
}

struct Verb {
    const char *name;
    const char *short_name;   // another spelling, or none
    bool batch;               // runs without the window
    int (*run)(const Args &);
};

int verb_help(const Args &)
{
    return print_usage();
}

int verb_version(const Args &)
{
    return 0;
}

int verb_media(const Args &args)
{
    tarn_media_path = args.size() > 2 && !args[2].empty() ? args[2] : program_medium_path(args[0]);
    tarn_media_install = 1;
    return 0;
}

int verb_dev(const Args &)
{
    internal_dev_mode = 1;
    return 0;
}

constexpr Verb verbs[] = {
    {"-install", nullptr, true, verb_install},
    {"-list", nullptr, true, verb_list},
    {"-purge", nullptr, true, verb_purge},
    {"-check", nullptr, true, verb_check},
    {"-regenerate", nullptr, true, verb_regenerate},
    {"-media", nullptr, false, verb_media},
    {"-export", nullptr, true, verb_export},
    {"-help", "-h", true, verb_help},
    {"-dev", nullptr, false, verb_dev},
    {"-version", "-v", true, verb_version},
};

} // namespace

int parse_install_args(const Args &args, InstallRequest &request)
{
    if (args.size() < 4)
        return print_usage();
    request.source = args[2];
    request.target = args[3];
    bool platform_given = false;

    // Options run while at least one argument remains after them: the last one is the
    // model list file.  A list file named like a kit or a platform is taken by -edav or
    // -platform, which read on while their words fit.
    std::size_t i = 4;
    while (i + 1 < args.size()) {
        const std::string &option = args[i++];
        if (word_is(option, "-edav")) {
            take_while(args, i, request.edavs, is_edav_keyword);
        } else if (word_is(option, "-platform")) {
            platform_given = true;
            take_while(args, i, request.platforms, is_platform);
        } else if (word_is(option, "-modeldir")) {
            if (!args[i].empty())
                ip_model_dir = args[i];
            ++i;
        } else if (word_is(option, "-dev")) {
            internal_dev_mode = 1;
        } else {
            return print_usage();
        }
    }
    if (i < args.size())
        request.list_file = args[i];

    if (!platform_given) {
        request.platforms = {Tarntoc_own_platform()};
        tarn_messagef(0, "Platform selected: %s\n", Tarntoc_own_platform());
    }
    if (request.target.empty())
        return print_usage();
    return 0;
}

int parse_purge_args(const Args &args, PurgeRequest &request)
{
    if (kvl_home().empty())
        return no_kvl_home();
    nKeepVersion = 2;
    if (args.size() < 3)
        return print_usage();
    std::size_t i = 2;
    while (i + 1 < args.size()) {
        const std::string &option = args[i++];
        if (word_is(option, "-platform")) {
            take_while(args, i, request.platforms, is_platform);
        } else if (word_is(option, "-keep")) {
            nKeepVersion = std::atoi(args[i++].c_str());
            if (nKeepVersion < 2) {
                tarn_messagef(0, "Keep Versions number should be at least %d\n\n", 2);
                return print_usage();
            }
        } else {
            return print_usage();
        }
    }
    if (i >= args.size())
        return print_usage();
    request.list_file = args[i];
    return 0;
}

std::string tarn_product_line(bool with_comma)
{
    return std::string("vx_admin") + (with_comma ? "," : "") + " Kelvane Library Administration Tool";
}

void print_header()
{
    std::string header = tarn_product_line(false) + "\n" + tarn_notice_line + "\nVersion: " + tarn_release + "\n\n";
    tarn_message(0, header.c_str());
}

int print_usage()
{
    std::string platforms;
    for (const std::string &name : get_legal_platforms())
        platforms += (platforms.empty() ? "" : " | ") + name;
    platforms += ' ';
    const std::string indent = "                  ";
    const std::string lines[] = {
        "Usage: vx_admin -install src target ",
        indent + "[-edav qsim | cds | mti | ruk | zyl | systemc | other]",
        indent + "[-platform " + platforms + "]",
        indent + "model_list_file",
        indent + "exit status: 0 installed; 1 usage or library; 2 medium;",
        indent + "4, 5 table of contents or model list; 6 choices refused or",
        indent + "non-production data; 7 archives; 8 platform, 9 EDAV not on",
        indent + "the medium; after unpacking: 10 configuration files, 11 links,",
        indent + "12 library cache, 13 post-install program",
        "",
        "       vx_admin -list <media-path> [-all]",
        "",
        "       vx_admin -purge ",
        indent + "[-keep nKeepVersion]",
        indent + "[-platform " + platforms + "]",
        indent + "model_list_file",
        "",
        "       vx_admin -check [KVL | TOC | FILE | CRC | RPT]",
        "",
        "       vx_admin -regenerate [GEN | LNK]",
        "",
        "       vx_admin -export ",
        indent + "[-vendor <vendor_name>]",
        indent + "[-no_cross]",
        indent + "[-no_install]",
        indent + "[-no_edavs]",
        indent + "[-no_topdocs]",
        indent + "[-no_docs]",
        indent + "[-title \"<product_title_string>\"]",
        indent + "-o image_path",
        indent + "-f model_list_file | model_name [model_name ...]",
        "",
        "",
    };
    std::string text;
    for (const std::string &line : lines)
        text += line + "\n";
    tarn_message(0, text.c_str());
    return 1;
}

// A relative KVL_HOME names the library from the directory the tool started in, and only
// there: it is made absolute first, as programs that run elsewhere (zip, unzip) and
// paths written into files must still name the same library.
static void absolute_kvl_home()
{
    const char *root = std::getenv("KVL_HOME");
    if (!root || !*root || root[0] == '/')
        return;
    if (std::optional<std::string> absolute = expand_filename(root))
        ::setenv("KVL_HOME", absolute->c_str(), 1);
}

CommandLineResult check_args(int argc, char **argv)
{
    if (argc < 2)
        return {true, 0};
    Args args(argv, argv + argc);
    print_header();
    for (const Verb &verb : verbs) {
        if (!word_is(args[1], verb.name) && !(verb.short_name && word_is(args[1], verb.short_name)))
            continue;
        if (verb.batch)
            command_line_mode = 1;
        int status = verb.run(args);
        return {!verb.batch, status};
    }
    return {true, 0};
}

CommandLineResult admin_startup(int argc, char **argv)
{
    const char *debug = std::getenv("VX_ADMIN_DEBUG");
    long level = debug ? std::strtol(debug, nullptr, 10) : 0;
    debug_level = level < 1 ? 0 : static_cast<int>(std::min<long>(level, 1000000));
    if (debug_level > 0)
        std::fprintf(stderr, "vx_admin debug enabled: level %d\n\n", debug_level);
    msource = "VXB";
    Tarntoc_set_message_handler(tarn_message);
    absolute_kvl_home();
    // Nothing the tool makes in a library is ever writable by group or others, whatever
    // the umask it was started with.
    ::umask(::umask(0) | 022);
    return check_args(argc, argv);
}
