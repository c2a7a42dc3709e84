// install.h - installing from a distribution medium into the open library, the library's
// links and documents, and the batch verbs -install and -list.
//
// The steps draw nothing and ask nothing: they report through the message sink (which
// is the transcript, dialogs or standard output), stop when interrupt_loop is set, and
// work on the process-wide holders media_toc and lib_toc, so that the install dialogs and
// the batch verb run the same sequence.  The library is the one KVL_HOME names.  Every
// path that a version-data or documentation-data file names is taken relative to the
// library root and may not leave it: such a path that is absolute, holds a ".."
// component or reaches outside through a link is refused with a message.
#ifndef VX_ADMIN_INSTALL_H
#define VX_ADMIN_INSTALL_H

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db.h"
#include "kelinstall.h"

// ---- Marks of the medium's records ---------------------------------------------------

constexpr int INSTALL_MARK_CHOSEN = TARN_MODEL_CHOSEN;                    // model: chosen for the install
constexpr int INSTALL_MARK_VERSION_CHOSEN = TARN_VERSION_CHOSEN;          // version: chosen by the user or a list
constexpr int INSTALL_MARK_VERSION_INSTALLED = TARN_VERSION_INSTALLED;    // version: unpacked in this run

// ---- Product ids of the medium's banner (compared exactly) ---------------------------

// The distribution kits pemb, dravik, qtr and ruzd: every EDAV of the medium is
// installed and the cross-platform tools are copied.
bool install_is_kit(const std::string &product_id);
// The products that own the library's top-level documents: the kits, tavre, kuvamodel.
bool install_owns_documents(const std::string &product_id);

// ---- Exit statuses of -install ----------------------------------------------------------

enum InstallStatus : int {
    INSTALL_OK = 0,
    INSTALL_E_MEDIUM = 2,         // the medium could not be read or was refused
    INSTALL_E_TOC_OPEN = 4,       // the medium's table of contents cannot be opened
    INSTALL_E_TOC_READ = 5,       // it cannot be read whole; the model list is missing,
                                  // cannot be opened or chooses nothing on the medium
    INSTALL_E_SELECTION = 6,      // the selections were refused, or non-production data
    INSTALL_E_ARCHIVES = 7,       // an archive failed, or the unpacking was interrupted
    INSTALL_E_PLATFORM = 8,       // a requested platform is not on the medium
    INSTALL_E_EDAV = 9,           // a requested EDAV is not on the medium
    // After the unpacking: the models are in the library, but
    INSTALL_E_CONFIGURATION = 10, // a configuration file was not (fully) updated
    INSTALL_E_LINKS = 11,         // a directory, link or generated file was not made
    INSTALL_E_CACHE = 12,         // the library's table of contents was not written
    INSTALL_E_PIP = 13,           // the medium's post-install program failed
};

// ---- Install steps --------------------------------------------------------------------

// Accepts the medium at medium (type "image" for a CD image directory) through the
// installer back end, initialised with the event poll and the message handler, and reads
// and reports its banner.  A medium type other than "image" needs "<root>/temp".  The
// path of the medium's table-of-contents file, or none after a warning that says why.
std::optional<std::string> install_setup(const std::string &medium, const std::string &type,
                                         Kep_event_handler poll, Kep_message_handler handler);

// Checks the choices before anything is unpacked: "<root>/data" writable (made when
// missing), every non-empty configuration path of a selected platform writable, at
// least one platform selected.  configuration_paths holds one path per platform record
// of the medium, in table order ("" updates nothing for that platform).  0 to go on, 1
// to stop (after a warning).
int install_check(TocHolder &media, const std::vector<std::string> &configuration_paths);

// The platform part of the checks, which the purge shares: every non-empty configuration
// path of a selected platform writable ("Can't open file for writing: %s") and not a
// link out of the library (install_refuse_outside_link), an empty one announced, and at
// least one platform selected (else the warning none_selected).  0 to go on, 1 to stop.
int install_check_platforms(const TocHolder &holder, const std::vector<std::string> &configuration_paths,
                            const char *none_selected);

// When the configuration file path is a link that leads out of the open library, warns
// "ERROR: Refusing a link outside the library: <path> -> <target>" and answers true:
// the file is then not written.
bool install_refuse_outside_link(const std::string &path);

// Unpacks the chosen models (mark INSTALL_MARK_CHOSEN) on the selected platforms, or a
// tools medium's platforms, and merges every version installed into the library's table
// of contents.  Of a model whose versions carry INSTALL_MARK_VERSION_CHOSEN on any
// platform, the versions of those names are installed; of any other chosen model, every
// version.  model_directory: the target of models from a medium of source "IP" ("" for
// "<root>/models", "foundry" for "<root>/foundry").  0 done, 1 bad arguments, 2
// interrupted, 3 an archive failed.
int install_models(TocHolder &media, TocHolder &library, const std::string &model_directory);

class LibraryTransaction;

// What a configuration update does with the file's old text: keeps it below the new
// lines (an install), or drops it (a regenerate, which writes only generated lines).
enum class KvlOldText { Keep, Drop };

// Rewrites the configuration file of each selected platform (through a temporary file
// and a rename): the header, the records the version-data files ask for, and a %MOD line
// with the greatest installed version of every chosen model, each unless the file names
// it already; then the old text, unless old_text drops it.  Nothing when write is 0.  0;
// else the last problem met: 1 a platform mismatch, 2 a required file (or every
// version-data file of the platform) missing, 3 the file could not be written (the old
// one stays).
// With a transaction (journal.h), a file inside the library is staged in it instead, to be
// replaced when the transaction commits.
int install_update_kvl(TocHolder &holder, const std::vector<std::string> &configuration_paths, int write,
                       KvlOldText old_text = KvlOldText::Keep, LibraryTransaction *transaction = nullptr);

// Writes the holder's table of contents to "<root>/data/vx_toc.dat" (through a temporary
// file and a rename), or stages it in the transaction, when one is given (the caller then
// notes the cache current once the transaction is committed).  0, or 1 after a warning.
int install_update_toc(TocHolder &holder, LibraryTransaction *transaction = nullptr);

// Runs the medium's post-install program.  0 (also when the medium names none), or 4
// after its error.
int install_run_pip(TocHolder &media);

// Ends what install_setup started: the back end forgets the medium, the library's
// temporary directory goes when install_setup made it and it is empty, the banner is
// freed, install mode ends.
void install_end();

// The summary the graphical flow shows before it installs.
void install_summary();

struct InstallRunOptions {
    std::vector<std::string> configuration_paths;  // as for install_check
    bool graphical = false;                        // the dialogs' flow: summary and its texts
    std::function<void()> rebuild_docs_menu;       // called before the documentation clean-up
};

// The install run once the choices passed install_check: non-production markers cleared,
// the models unpacked, the non-production guard, the configuration, link, documentation
// and cache updates, the post-install program, the documentation clean-up and the
// cross-platform tools.  The caller ends with install_end.  An InstallStatus: 0, 6, 7, or
// the first of 10 to 13 met after the unpacking.
int install_run(const InstallRunOptions &options);

// 1 when the model of the medium is not yet configured: the first %MOD line naming it
// in "<root>/data/<platform>.kvl" names a version its platform record lacks, or there is
// none; the answer of the medium's last platform counts.
int install_check_selection(const tarntoc_model &model);

// The interacting-model warning for the chosen models of the medium: the models their
// groups name that are neither chosen nor configured.  Empty when there are none.
std::string install_interacting_models(const TocHolder &media);

// ---- Links and documents (install_links.cpp) ------------------------------------------

// Makes the directories, versioned links and generated files that the newest version-
// data files of each selected platform ask for, then removes the links among them whose
// target is missing or that lead out of the library once all are made.  0; else the last problem met: 1 a platform mismatch, 2 a directory
// could not be made, 3 a generated file failed, 4 a link could not be made.
int install_update_links(TocHolder &holder);

// Makes "<root>/<link>" a symbolic link holding target.  0 made or already right, 1 the
// link could not be made (or the path was refused), -1 an entry in the way could not be
// removed.  A "manuals" directory in the way is moved to "manuals_versionedfiles" (or
// removed when that exists); another directory is left and the link not made; any other
// entry is removed.  report: say so when the link itself cannot be made.
int install_build_link(const std::string &target, const std::string &link, int report);

// Removes "<root>/<link>" when it is a symbolic link whose target does not exist (with a
// warning when warn is set).  1 when a link was removed.  A link that now leads out of
// the library (through links made after it) is removed with the refusal: -1.
int install_check_link(const std::string &target, const std::string &link, int warn);

// Resolves every symbolic link of the library again from the root, as the system would
// follow it, once all records are applied (a link made later can turn an earlier one
// outside); each that leads out of the library is removed with "ERROR: Refusing a link
// outside the library: <link> -> <target>".  The number removed.
int install_remove_links_out();

// Makes the documentation links of the newest documentation-data files, then removes
// the dangling ones.  0, 1 when the library has no documentation-data file, or 2 when a
// record was refused where it was read.
int install_update_doc();

// The documentation clean-up after an install, in this order.
void install_remove_docs();           // plain files of "<root>/doc", for owning products
void install_remove_html();           // "<root>/doc/admin/html" and the doc*.dvd files
void install_fix_vsb_HelpFileTags();  // "<root>/doc/HelpFileTags" pointed at doc/kelvane/html

// The texts the clean-up and the generated files are made of: HelpFileTags with every
// "#define <tag> <number> <word> <path>" line pointed at doc/kelvane/html, and a %CMD
// template with the first "TARGET" of every line replaced.
std::string install_rewrite_help_file_tags(const std::string &text);
std::string install_fill_template(const std::string &text, const std::string &replacement);

// Copies the tool and the unzip program of every platform from the medium into
// "<root>/.vxq_export", for kit media only.
void install_xplatform_tools(const std::string &medium);

// ---- Batch verbs ----------------------------------------------------------------------

// -install: installs the models of the list file (or a tools medium's platforms) from the
// medium at source into the open library.  An InstallStatus.
int install_command_line(const std::string &source, const std::vector<std::string> &edavs,
                         const std::vector<std::string> &platforms,
                         const std::optional<std::string> &list_file);

// The batch listing (-list): every model of the table of contents of path (an installed
// library, or a medium), with its platform records on the tool's own platform, or on
// every platform with all, and their versions.  0, or 1 on any failure.
int list_command_line(const std::string &path, bool all);

#endif
