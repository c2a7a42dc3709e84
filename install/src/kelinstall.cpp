// kelinstall: the installer back end's interface module.
//
// Owns the state of an install run (handlers, error number, flags, counters, the medium
// accepted, the platforms whose tools are in) and the calls that start and end a run,
// install a model version or a platform's tools, run the post-install program and turn
// an error number into text.  The medium check is kelinstall_extract's; the child runs
// and path helpers are kelinstall_util's; the staging of archives is kelinstall_stage's.
// Nothing is unpacked outside the library: every archive's member list is checked before
// unzip sees it, unzip writes only into a private staging directory, and the files are
// renamed into place through the rooted walk.

#include "kelinstall.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kelinstall_internal.h"
#include "subs_library.h"
#include "subs_message.h"
#include "subs_quote.h"
#include "tarntoc_platform.h"
#include "tarntoc_util.h"

namespace {

// A staging directory this old belongs to a run that was killed (a running install
// touches its directory far more often).
constexpr long kKepStaleStageAge = 60;

// Kep_message compares the current handler with this function's address and returns before
// formatting, so a run without a handler pays almost nothing for its traces.
void default_message_handler(int, const char *) {}

// ---------------------------------------------------------------------------------------
// Error texts: a default text and, where the medium calls for one, a text for a CD image,
// for a file fetched by ftp and for an e-mail shipment (none: the default).

struct ErrorText {
    const char *standard;
    const char *image;
    const char *ftp;
    const char *email;
};

constexpr const char kUnzipErrorsText[] =
    "The vx_unzip program produced errors while processing a file.\nIf you are installing into an existing "
    "library, you must have write\npermission on all of its directories.  Otherwise the file may be corrupt.\n"
    "Please report this error to your vendor's representative.\n";

// KepPerror uses the error number as the index, so the rows must stay in the order of the KEP_E_
// values. A row left out would leave a null standard text, and KepPerror has nothing to fall back
// on after that one. The %d in row 7 is never expanded from here: KepPerror prints that error with
// a format of its own.
const ErrorText kErrorTexts[KEP_ERROR_COUNT] = {
    /* 0 */ {"Successful\n", nullptr, nullptr, nullptr},
    /* 1 */ {"(debug): Unexpected NULL argument passed to KEP function.\n", nullptr, nullptr, nullptr},
    /* 2 */ {"(debug): Illegal media type passed to KepExtract() function.\n", nullptr, nullptr, nullptr},
    /* 3 */ {"(debug): KEP Function called prior to calling KepInit().\n", nullptr, nullptr, nullptr},
    /* 4 */ {"(debug): KepInstall() called prior to a successful media extraction.\n", nullptr, nullptr, nullptr},
    /* 5 */ {"(debug): KepExecPIP() called prior to a successful install.\n", nullptr, nullptr, nullptr},
    /* 6 */ {"(debug): Feature not implemented.\n", nullptr, nullptr, nullptr},
    /* 7 */ {"(debug): KepPerror() called with illegal errno value = %d\n", nullptr, nullptr, nullptr},
    /* 8 */
    {"The installation media does not contain all the files needed for this install.\nPlease report this "
     "problem to your model supplier, stating that the\n\"table of contents\" file is missing.\n",
     "This CD does not contain all the files needed for this install.\nPlease report this problem to your model "
     "supplier who\nsupplied this CD, stating that the \"table of contents\" file is missing.\n",
     "The file you fetched does not contain all the files needed for this install.\nPlease fetch it again, and "
     "if the problem remains report it to your\nmodel supplier, stating that the \"table of contents\" file is "
     "missing.\n",
     "The shipment you received does not contain all the files needed for this install.\nPlease report this "
     "problem to your model supplier, stating that the\n\"table of contents\" file is missing.\n"},
    /* 9 */ {" ", nullptr, nullptr, nullptr},
    /* 10 */
    {"This program needs to find the vx_unzip file to complete the installation.\nMake sure the environment "
     "variable KVL_HOME is set to the directory where\nthe library is installed.\n",
     "This program needs to find the vx_unzip file to complete the installation.\nIf you already have an "
     "installed library, make sure the environment\nvariable KVL_HOME is set to the directory where the library "
     "is installed.\nIf you do not have an installed library, please report this problem\nto the model supplier "
     "who supplied this CD, stating\nthat the \"vx_unzip\" file is missing from the CD.\n",
     nullptr, nullptr},
    /* 11 */
    {"The KVL_HOME environment variable must point to an existing directory.\nThe directory pointed to by "
     "KVL_HOME may be an empty directory for \nnew installations, or, an existing library if installing an "
     "update.\n",
     nullptr, nullptr, nullptr},
    /* 12 */
    {"You do not have permission to write to the library install directory.\nYou must have write permissions "
     "to library install directory to \nperform any installation.\n",
     nullptr, nullptr, nullptr},
    /* 13 */
    {"System Error:  Attempt to open pipe failed.  This error occurs\n               when too many files are "
     "open and/or the system file table\n               is full.  Reduce the number of open files on your "
     "system\n               and try installing again.\n",
     nullptr, nullptr, nullptr},
    /* 14 */
    {"System Error:  Attempt to fork child process failed.  This error occurs\n               when an additional "
     "process can not be started.  This may\n               happen if the system-imposed limit on the number of "
     "\n               processes would be exceeded or insufficient memory is\n               available to start "
     "the process.\n",
     nullptr, nullptr, nullptr},
    /* 15 */
    {"System Error:  Attempt to exec vx_unzip failed.  This error is caused\n               if vx_unzip is "
     "removed following the invokation of the \n               installation, or the vx_unzip program is an "
     "executable\n               for a different hardware type.\n",
     nullptr, nullptr, nullptr},
    /* 16 */
    {"Interrupt detected during vx_unzip process.  The vx_unzip process was\ninterrupted and the installation "
     "may be left in an indeterminant state.\n",
     nullptr, nullptr, nullptr},
    /* 17 */
    {"System Error:  Attempt to exec the post installation program failed.\n               This should not "
     "occur since we check for the existance\n               of the program prior to attempting to invoke it.\n",
     nullptr, nullptr, nullptr},
    /* 18 */
    {"Interrupt detected during post installation program process.\nThe post installation setup may be left in "
     "an indeterminant state.\n",
     nullptr, nullptr, nullptr},
    /* 19 */ {kUnzipErrorsText, nullptr, nullptr, nullptr},
    /* 20 */
    {"The temporary directory used for install temporary files could not\nbe created.  You must have write "
     "permissions to the install temporary\ndirectory.  \n",
     nullptr, nullptr, nullptr},
    /* 21 */
    {"The type of the specified file could not be determined.\nThis installer installs from CD images only: "
     "specify the directory\nof a CD image or of a mounted CD.\n",
     nullptr, nullptr, nullptr},
    /* 22 */ {"The specified file was not found.\n", nullptr, nullptr, nullptr},
    /* 23 */ {"No files were installed for this model or utility.\n", nullptr, nullptr, nullptr},
    /* 24 */ {"The specified media path does not exist.\n", nullptr, nullptr, nullptr},
    /* 25 */
    {"The CD specified is not recognized as valid media.\nVerify that the specified CD path is correct.\nVerify "
     "that the CD is clean and the CD drive is in tolerance.\nIf the above are correct, the CD may be corrupt. "
     "Please contact\nyour model supplier to get a replacement.\n",
     nullptr, nullptr, nullptr},
    /* 26 */
    {"The specified file is not recognized as valid install media.\nVerify that the specified path is "
     "correct.\n",
     nullptr, nullptr, nullptr},
    /* 27 */
    {"No segments of the e-mail shipment were found.\nSave every segment of the shipment and try again.\n",
     nullptr, nullptr, nullptr},
    /* 28 */
    {"Only some segments of the e-mail shipment were found.\nAll segments are needed to complete the "
     "installation.\n",
     nullptr, nullptr, nullptr},
    /* 29 */
    {"One or more segments of the e-mail shipment are damaged.\nPlease ask your model supplier to send the "
     "shipment again.\n",
     nullptr, nullptr, nullptr},
    /* 30 */ {"General Error", nullptr, nullptr, nullptr},
};

// ---------------------------------------------------------------------------------------
// The install list

struct Archive {
    std::string name;     // relative to the image
    // Differs from the library only for the platform's model archive of an "IP" model;
    // install_list gives the other entries the library itself.
    std::string target;   // the directory it is unpacked into
    std::string library;  // the library root, where it is staged first
};

// The sizes are compared first because std::equal takes only the start of b and would read past
// the end of a shorter one. The casts are needed because std::tolower is undefined for negative
// char values.
bool equal_ignoring_case(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The regular files of an image directory (looked up under its CD names), by name.
std::vector<std::string> directory_archives(const std::string &image, const std::string &relative)
{
    // When the lookup finds nothing, the literal path is tried instead, so the trace below can
    // still name a directory. A directory that cannot be opened yields an empty list, not an
    // error: the medium then simply adds no archives from it.
    std::string found = Kepu_find(image, relative);
    std::string path = found.empty() ? image + "/" + relative : found;
    std::vector<std::string> names;
    DIR *dir = ::opendir(path.c_str());
    if (!dir) {
        Kep_message(KEP_LEVEL_TRACE, "Error: Can not opendir on %s\n", path.c_str());
        return names;
    }
    while (struct dirent *entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st;
        // The flag 0 makes fstatat follow symbolic links, so a link to a regular file counts as a
        // file. The name kept is built from the directory as it was asked for, not as it was
        // found; unpack looks it up again through Kepu_find.
        if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode))
            names.push_back(relative + "/" + name);
    }
    ::closedir(dir);
    // readdir gives no particular order; sorting makes every run over the same medium install the
    // archives in the same sequence.
    std::sort(names.begin(), names.end());
    return names;
}

// Filled in by KepInstall after its argument checks and only read from then on by install and
// install_list.
struct InstallRequest {
    int type;
    // Stays empty for a tools install, where install_list does not use it.
    std::string model;
    std::string platform;
    std::string library;
    std::vector<std::string> edavs;
    std::string model_target;  // the model directory for a model of source "IP", else the library
};

// Builds the archive names in install order without checking that they exist; unpack reports the
// absent ones as Missing. For model "m", platform "p" and edavs {"e"}, with both flags false, the
// list is common/models/m.kzp, p/models/m.kzp, common/edavs/e/m.kzp and p/edavs/e/m.kzp. A second
// edav adds two more, making six.
std::vector<Archive> install_list(const InstallRequest &request, bool new_platform, bool first_install)
{
    const std::string &m = request.model, &p = request.platform, &library = request.library;
    const std::string image = Kep_run_state().image_path;
    std::vector<Archive> list;
    if (request.type == KEP_INSTALL_MODEL) {
        list.push_back({"common/models/" + m + ".kzp", library, library});
        // The only entry that goes to model_target; it is still staged under the library like the
        // others.
        list.push_back({p + "/models/" + m + ".kzp", request.model_target, library});
        for (const std::string &e : request.edavs) {
            list.push_back({"common/edavs/" + e + "/" + m + ".kzp", library, library});
            list.push_back({p + "/edavs/" + e + "/" + m + ".kzp", library, library});
        }
    }
    // Not tied to the request type: a model install also brings the platform's tools when this run
    // has not installed for that platform yet.
    if (new_platform) {
        for (const std::string &e : request.edavs)
            list.push_back({p + "/edavs/" + e + "/" + e + ".kzp", library, library});
        for (const std::string &name : directory_archives(image, p + "/services"))
            list.push_back({name, library, library});
    }
    // The files common to all platforms are needed once per run, so install passes true only until
    // the first install has succeeded.
    if (first_install) {
        for (const std::string &e : request.edavs)
            list.push_back({"common/edavs/" + e + "/" + e + ".kzp", library, library});
        for (const std::string &name : directory_archives(image, "common/services"))
            list.push_back({name, library, library});
    }
    return list;
}

// How unpacking one archive went.
enum class Unpacked { Installed, Missing, Failed };

// Says once per run which unzip program unpacks the archives and where it comes from:
// a medium's program runs with the rights of whoever installs.
void announce_unzip()
{
    Kep_state &state = Kep_run_state();
    if (state.unzip_announced)
        return;
    // The flag lives in the run state, so Kep_reset clears it and the next run announces its
    // program again.
    state.unzip_announced = true;
    if (state.unzip_from_medium)
        Kep_message(KEP_LEVEL_ERROR,
                    "Warning: The library has no unzip program of its own: the medium's %s unpacks the archives, "
                    "with your rights.\n",
                    state.unzip_path.c_str());
    else
        Kep_message(KEP_LEVEL_ERROR, "Info: The library's unzip program %s unpacks the archives.\n",
                    state.unzip_path.c_str());
}

// Where the files of an archive go, relative to the library root, when they are left in
// the caller's stage (Kep_unpack_into): its target lies in the library.
// False after a message when the library cannot be opened to tell.
bool staged_target(const Archive &archive, std::optional<std::string> &target)
{
    // An unset target is what tells unpack to use a stage of its own, so a value left over from
    // the caller must not survive.
    target.reset();
    if (Kep_run_state().unpack_into.empty())
        return true;
    // The target has to be expressed relative to the opened library because Kepu_collect_staged is
    // given a relative destination, not a path. An archive whose target is the library root and
    // one with a separate model directory both go through this.
    SubsLibrary library;
    if (!library.open(archive.library)) {
        Kep_message(KEP_LEVEL_ERROR, "Error: Cannot open the install target %s (%s)\n", archive.library.c_str(),
                    std::strerror(errno));
        return false;
    }
    target = library.relative_of(archive.target);
    return true;
}

// Stores a KEP error number in *error on every Failed return and leaves it alone on Installed and
// Missing, so install can test the error after its loop. Entries are handed to *files only when
// the archive goes into the caller's stage.
Unpacked unpack(const Archive &archive, int *error, std::vector<KepStagedFile> *files)
{
    const std::string &image = Kep_run_state().image_path;
    std::string path;
    // A name ending in '*' is not looked up, since it names a pattern and not one file. Its path
    // is never empty, so such an entry cannot come back as Missing.
    if (!archive.name.empty() && archive.name.back() == '*')
        path = image + "/" + archive.name;  // unzip's own wildcard
    else
        path = Kepu_find(image, archive.name);
    // Absence is not a failure: the list is built from naming rules, and a medium need not carry
    // an archive for each combination of edav and platform. install goes on with the next entry.
    if (path.empty()) {
        Kep_message(KEP_LEVEL_INFO, "Info: File: %s -- Not found.\n", archive.name.c_str());
        return Unpacked::Missing;
    }

    // The target must take the files, as it would if they were unpacked there.
    if (::access(archive.target.c_str(), R_OK | W_OK | X_OK) != 0) {
        Kep_message(KEP_LEVEL_RESULT, "Error: Permission denied: %s\n", archive.target.c_str());
        // The hex number here is the KEP error number itself; the similar message after the unzip
        // run prints a wait status instead.
        Kep_message(KEP_LEVEL_ERROR, "Info: File: %s -- Install Error (0x%x)\n", archive.name.c_str(),
                    static_cast<unsigned>(KEP_E_LIBRARY_PERMISSION));
        *error = KEP_E_LIBRARY_PERMISSION;
        return Unpacked::Failed;
    }
    announce_unzip();
    // Unpacked where nothing reads it: into the caller's stage, whose files the caller puts
    // in place with its other changes, or into a stage of its own, whose files are then
    // moved into place one by one.
    Kepu_stage stage;
    // Both kinds of stage are declared at function level because held below refers to one of them,
    // and it must stay alive until its files have been moved or collected.
    SubsDirectory own;
    std::string own_relative;
    std::optional<std::string> target;
    if (!staged_target(archive, target)) {
        *error = KEP_E_LIBRARY_PERMISSION;
        return Unpacked::Failed;
    }
    // The choice made here has to match the one after the run: a directory from Kepu_stage_archive
    // is emptied by Kepu_collect_staged, one made by stage.make by move_into_place.
    if (target)
        own = Kepu_stage_archive(archive.library, &own_relative);
    else
        stage.make(archive.library, archive.target);
    const SubsDirectory &held = target ? own : stage.directory();
    // Covers both ways of getting a directory; without one unzip must not be started, as it would
    // have no place to write.
    if (!held) {
        *error = KEP_E_TEMP_DIR;
        return Unpacked::Failed;
    }
    Kepu_run run = Kepu_unzip_in(held, path);
    // Tested before the status, because a child stopped by the interrupt also ends with a bad
    // status and would otherwise be reported as a failed unzip. Nothing has left the stage at this
    // point.
    if (Kep_Interrupted) {
        *error = KEP_E_UNZIP_INTERRUPTED;
        return Unpacked::Failed;
    }
    // A status in the form wait() gives, with the exit code in bits 8 to 15; zero means that unzip
    // ran and succeeded.
    int status = Kepu_wait_status(run, KEPU_UNZIP_EXEC_FAILED);
    if (status == 0) {
        // Only a fully successful unzip gets its files out of the stage. Both calls return zero on
        // success and otherwise a KEP error number, which is passed on unchanged.
        if (int moved = target ? Kepu_collect_staged(held, own_relative, *target, *files)
                               : stage.move_into_place(archive.target)) {
            Kep_message(KEP_LEVEL_ERROR, "Info: File: %s -- Install Error (0x%x)\n", archive.name.c_str(),
                        static_cast<unsigned>(moved));
            *error = moved;
            return Unpacked::Failed;
        }
        Kep_message(KEP_LEVEL_INFO, "Info: File: %s -- Installed.\n", archive.name.c_str());
        return Unpacked::Installed;
    }
    Kep_message(KEP_LEVEL_ERROR, "Info: File: %s -- Install Error (0x%x)\n", archive.name.c_str(),
                static_cast<unsigned>(status));
    // A non-zero not_started is already a KEP error number, so it is returned as it is. It must be
    // tested before the child's fields, which describe a child that was really attempted.
    if (run.not_started) {
        *error = run.not_started;
        return Unpacked::Failed;
    }
    // Recovers the exit code from the wait status: for 0x900 the shift gives 9, and the mask drops
    // anything above the low eight bits.
    std::string text = Kepu_unzip_message(path, (status >> 8) & 0xff);
    if (!text.empty())
        Kep_message(KEP_LEVEL_ERROR, "%s", text.c_str());
    // Tells a program that could not be started from one that ran and failed. A refused run has no
    // started child either, so it is excluded here and reported as KEP_E_UNZIP_FAILED.
    bool exec_failed = !run.refused && !run.child.started;
    *error = exec_failed ? KEP_E_UNZIP_EXEC : KEP_E_UNZIP_FAILED;
    return Unpacked::Failed;
}

// Works through the list in order and stops at the first failure. The counters, the platform list,
// Kep_InstallOccurred and the staged files change only after the whole list has gone through, so a
// repeat after a failure builds the same list again.
int install(const InstallRequest &request)
{
    Kep_state &state = Kep_run_state();
    // An interrupt left from an earlier call would make unpack give up after its first archive.
    Kep_Interrupted = 0;
    // What a run killed a while ago left behind.
    Kepu_remove_stale_stages(request.library, kKepStaleStageAge);
    // Must be worked out before the run, since a successful install adds the platform to this list
    // at the end.
    bool new_platform = std::find(state.platforms_installed.begin(), state.platforms_installed.end(),
                                  request.platform) == state.platforms_installed.end();
    // Set for failed installs too: it tells whether the platform was new to the latest attempt,
    // not whether its tools are now in.
    Kep_NewPlatform = new_platform;

    int error = KEP_OK;
    int installed = 0;
    // Kept apart from state.staged so that files from an install that fails halfway never show up
    // in Kep_staged_files.
    std::vector<KepStagedFile> staged;  // the files of this install, kept when it succeeds
    std::vector<Archive> list = install_list(request, new_platform, !Kep_InstallOccurred);
    for (const Archive &archive : list) {
        Kep_message(KEP_LEVEL_TRACE, "Info: INSTALLING: %s\n", archive.name.c_str());
        Unpacked result = unpack(archive, &error, &staged);
        // A Missing archive neither stops the loop nor counts as installed; only Failed ends it,
        // with error already set by unpack.
        if (result == Unpacked::Failed)
            break;
        if (result == Unpacked::Installed)
            ++installed;
    }
    // Some archives were expected but none was on the medium. An empty list is different and
    // counts as success: asking again for the tools of a platform already done in this run leaves
    // nothing to do.
    if (error == KEP_OK && installed == 0 && !list.empty())
        error = KEP_E_NOTHING_INSTALLED;

    if (error != KEP_OK) {
        // Only the message depends on the interrupt flag; the error returned was settled in
        // unpack.
        if (Kep_Interrupted)
            Kep_message(KEP_LEVEL_RESULT, "Info: Install Interrupted!!\n");
        else
            Kep_message(KEP_LEVEL_RESULT, "Error: Installation failed!!\n");
        return error;
    }
    if (request.type == KEP_INSTALL_MODEL) {
        Kep_message(KEP_LEVEL_INFO, "Info: Model successfully installed.\n");
        ++Kep_ModelsInstalled;
    } else {
        Kep_message(KEP_LEVEL_INFO, "Info: Install successful.\n");
    }
    // Adding the platform only when it is new keeps the list free of duplicates and the counter in
    // step with it.
    if (new_platform) {
        state.platforms_installed.push_back(request.platform);
        ++Kep_NumberPlatforms;
    }
    // From now on install_list leaves out the common files and KepExecPIP agrees to run.
    Kep_InstallOccurred = 1;
    // Appended, not assigned: several installs may share one caller's stage, and Kep_staged_files
    // has to list the files of all of them.
    state.staged.insert(state.staged.end(), staged.begin(), staged.end());
    return KEP_OK;
}

// Names from a medium's table of contents become parts of archive paths.
bool names_are_safe(const std::vector<std::string> &names)
{
    for (const std::string &name : names) {
        // Stops at the first bad name. The message goes through subs_quote because a name that
        // failed the test may hold characters unfit for printing as they are.
        if (!Tarntoc_util_safe_name(name)) {
            Kep_message(KEP_LEVEL_ERROR, "Error: Unsafe name in install request: \"%s\"\n", subs_quote(name).c_str());
            return false;
        }
    }
    return true;
}

// A count of zero is fine even with a null array; a negative count, a null array with a positive
// count or a null entry is refused. It has to run before name_list, which builds a std::string
// from each pointer, and that is undefined for null.
bool names_given(int count, const char *const *names)
{
    if (count < 0 || (count > 0 && !names))
        return false;
    for (int i = 0; i < count; ++i)
        if (!names[i])
            return false;
    return true;
}

std::vector<std::string> name_list(int count, const char *const *names)
{
    // The test on count keeps a null array out of the iterator constructor when there are no
    // names.
    return count > 0 ? std::vector<std::string>(names, names + count) : std::vector<std::string>();
}

}  // namespace

// ---------------------------------------------------------------------------------------
// State, messages and traces

Kep_message_handler Kep_MessageHandler = default_message_handler;
Kep_event_handler Kep_EventHandler = nullptr;
// The latest result of the interface. Kep_trace prints it when a call ends, so it must be set
// before the trace object goes out of scope.
int Kep_errno = KEP_OK;
int Kep_Initialized = 0;
// KepInstall refuses to work while this is zero; KepInit and KepCleanup both clear it through
// Kep_reset.
int Kep_ExtractOccurred = 0;
int Kep_InstallOccurred = 0;
// Cleared before a child is run and tested after it, so a non-zero value then means the interrupt
// came during that work.
int Kep_Interrupted = 0;
// Counts successful model installs, not distinct models: installing the same one twice adds two.
int Kep_ModelsInstalled = 0;
int Kep_NumberPlatforms = 0;
int Kep_NewPlatform = 0;

// One state for the whole process, built on first use. Kep_reset assigns over it and does not
// replace the object, so a reference stays valid across a reset although its contents are gone.
Kep_state &Kep_run_state()
{
    static Kep_state state;
    return state;
}

// Also puts the silent default message handler back, so messages sent after a reset reach nobody
// until KepInit installs a handler.
void Kep_reset()
{
    Kep_run_state() = Kep_state();
    Kep_MessageHandler = default_message_handler;
    Kep_EventHandler = nullptr;
    Kep_errno = KEP_OK;
    Kep_Initialized = Kep_ExtractOccurred = Kep_InstallOccurred = Kep_Interrupted = 0;
    Kep_ModelsInstalled = Kep_NumberPlatforms = Kep_NewPlatform = 0;
}

// Must not throw, because the destructor of Kep_trace calls it, possibly while an exception is
// passing through.
void Kep_message(int level, const char *format, ...) noexcept
{
    Kep_message_handler handler = Kep_MessageHandler;
    if (!handler || handler == default_message_handler)
        return;
    va_list args;
    va_start(args, format);
    subs_vmessage(handler, level, format, args);
    va_end(args);
}

// Keeps only the pointer to the name for the closing line, so the text must outlive the object;
// the callers here pass string literals.
Kep_trace::Kep_trace(const char *name, Kind kind) : name_(name), kind_(kind)
{
    Kep_message(KEP_LEVEL_TRACE, "%s%s()\n", kind_ == Interface ? "---> " : ">>>> ", name_);
}

// Reads Kep_errno at the moment the scope ends, so the line shows the status of the call that is
// finishing, provided it was stored by then.
Kep_trace::~Kep_trace()
{
    Kep_message(KEP_LEVEL_TRACE, "%s%s() (status=0x%x)\n", kind_ == Interface ? "<--- " : "<<<< ", name_,
                static_cast<unsigned>(Kep_errno));
}

// Sets Kep_errno as well as returning false, which is why KepCleanup can simply return Kep_errno
// afterwards.
bool Kep_check_initialized()
{
    if (Kep_Initialized)
        return true;
    Kep_message(KEP_LEVEL_TRACE, "Error: KEP is not initialized.\n");
    Kep_errno = KEP_E_NOT_INITIALIZED;
    return false;
}

// ---------------------------------------------------------------------------------------
// The interface

extern "C" int KepInit(Kep_event_handler event_handler, Kep_message_handler message_handler)
{
    // Has to come first: it wipes any earlier run and the handlers with it. The new handlers are
    // then set before the trace object is made, so that its opening line already reaches the
    // caller.
    Kep_reset();
    Kep_MessageHandler = message_handler ? message_handler : default_message_handler;
    Kep_EventHandler = event_handler;
    Kep_trace trace("KepInit");
    Kep_message(KEP_LEVEL_TRACE, message_handler ? "Info: Kep_MessageHandler enabled.\n"
                                                 : "Info: Kep_MessageHandler disabled.\n");
    Kep_message(KEP_LEVEL_TRACE, event_handler ? "Info: Kep_EventHandler enabled.\n"
                                               : "Info: Kep_EventHandler disabled.\n");
    Kep_Initialized = 1;
    Kep_message(KEP_LEVEL_INFO, "Info: KelInstall initialized successfully.\n");
    // The assignment takes place before the trace object is destroyed, so its closing line reports
    // this status.
    return Kep_errno = KEP_OK;
}

extern "C" int KepInstall(int install_type, const char *model_install_name, const char *platform_install_name,
                          const char *version, const char *library_path, int edav_count,
                          const char *const *edav_names, const char *model_source, const char *model_directory)
{
    // Declared outside the guarded lambda, so the closing line is written after Kep_guard has
    // finished, on every way out.
    Kep_trace trace("KepInstall");
    return Kep_guard([&] {
        if (!Kep_check_initialized())
            return KEP_E_NOT_INITIALIZED;
        // Any type other than a model install skips the model checks below; an unknown one is
        // caught later, in the last branch of the type test.
        bool model = install_type == KEP_INSTALL_MODEL;
        // A null model_source is allowed and means an ordinary model; "ip" and "IP" are treated
        // alike.
        bool ip = model && model_source && equal_ignoring_case(model_source, "IP");
        // What must be given depends on the case: a tools install may leave the model name and
        // version null, and model_directory is needed only for an "IP" model.
        if (!platform_install_name || !library_path || !names_given(edav_count, edav_names) ||
            (model && (!model_install_name || !version)) || (ip && !model_directory)) {
            Kep_message(KEP_LEVEL_TRACE, "Error: One or more args to KepInstall is NULL.\n");
            return KEP_E_NULL_ARGUMENT;
        }
        if (!Kep_ExtractOccurred) {
            Kep_message(KEP_LEVEL_INFO, "Error: KEP image has not been extracted.\n");
            return KEP_E_NOT_EXTRACTED;
        }
        // The library has to exist beforehand and is not created here, unlike the directory of an
        // "IP" model further down.
        if (!Kepu_is_directory(library_path)) {
            Kep_message(KEP_LEVEL_ERROR, "Error: Library path not found: %s\n", library_path);
            return KEP_E_NO_LIBRARY;
        }

        InstallRequest request;
        request.type = install_type;
        request.platform = platform_install_name;
        request.library = library_path;
        request.edavs = name_list(edav_count, edav_names);
        request.model_target = library_path;
        // Collects just the strings that install_list puts into archive paths, so that they can be
        // checked together before anything is installed.
        std::vector<std::string> names = request.edavs;
        names.push_back(request.platform);
        if (model) {
            Kep_message(KEP_LEVEL_TRACE, "Info: Model Install: %s[%s:%s]\n", model_install_name, platform_install_name,
                        version);
            request.model = model_install_name;
            names.push_back(request.model);
            if (ip) {
                request.model_target = model_directory;
                // The result is not looked at here: if the directory is still absent, the access
                // test in unpack fails for the platform's model archive and ends the install with
                // KEP_E_LIBRARY_PERMISSION.
                if (!Kepu_is_directory(model_directory))
                    Kepu_create_dir(model_directory);
            }
        } else if (install_type == KEP_INSTALL_TOOLS) {
            Kep_message(KEP_LEVEL_TRACE, "Info: Tool Install: %s\n", platform_install_name);
        } else {
            Kep_message(KEP_LEVEL_INFO, "Error: Unknown install_type = %d\n", install_type);
            return KEP_E_NULL_ARGUMENT;
        }
        if (!names_are_safe(names))
            return KEP_E_GENERAL;
        return install(request);
    });
}

// Runs the program as vx_perl5.001 program -e edav ... -p platform ... library. Two edavs and one
// platform make nine arguments: two to begin with, four for the edavs, two for the platform and
// the library last.
extern "C" int KepExecPIP(const char *pip_name, const char *library_path, int edav_count,
                          const char *const *edav_names, int platform_count, const char *const *platform_names)
{
    Kep_trace trace("KepExecPIP");
    return Kep_guard([&] {
        if (!Kep_check_initialized())
            return KEP_E_NOT_INITIALIZED;
        if (!pip_name || !library_path || !names_given(edav_count, edav_names) ||
            !names_given(platform_count, platform_names)) {
            Kep_message(KEP_LEVEL_TRACE, "Error: One or more args to KepExecPIP is NULL.\n");
            return KEP_E_NULL_ARGUMENT;
        }
        Kep_message(KEP_LEVEL_INFO, "Info: Executing Post Installation Program:\n");
        if (!Kep_InstallOccurred) {
            Kep_message(KEP_LEVEL_TRACE, "Info: Nothing has been installed--returning.\n");
            return KEP_E_NOT_INSTALLED;
        }
        if (!Kepu_is_directory(library_path)) {
            Kep_message(KEP_LEVEL_ERROR, "Error: Library path not found: %s\n", library_path);
            return KEP_E_NO_LIBRARY;
        }
        // The program comes from the medium: only a plain file of the image itself.
        std::string name = pip_name;
        // An empty name skips this test and ends as KEP_E_NO_PIP below, the same answer as for a
        // program that is not on the image; a name that is not plain gives KEP_E_FILE_NOT_FOUND.
        if (!name.empty() && !Tarntoc_util_safe_name(name)) {
            Kep_message(KEP_LEVEL_ERROR, "Error: Post Install Program is not a plain file name: \"%s\"\n",
                        subs_quote(name).c_str());
            return KEP_E_FILE_NOT_FOUND;
        }
        std::string program = name.empty() ? std::string() : Kepu_find(Kep_run_state().image_path, name);
        if (program.empty()) {
            Kep_message(KEP_LEVEL_INFO, "Info: PIP not found: %s\n", pip_name);
            return KEP_E_NO_PIP;
        }

        // The interpreter comes from the library and not from the medium, so a library without
        // vx_perl5.001 in this directory cannot run the program.
        std::string perl = std::string(library_path) + "/" + Tarntoc_own_platform_lib_dir() + "/vx_perl5.001";
        struct stat st;
        // The order matters: st is filled only when stat succeeds. Checking before the start lets
        // the message name the exact path at fault.
        if (::stat(perl.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(perl.c_str(), X_OK) != 0) {
            Kep_message(KEP_LEVEL_ERROR, "Error: Cannot execute the Post Install Program interpreter: %s\n",
                        perl.c_str());
            return KEP_E_PIP_EXEC;
        }
        std::vector<std::string> arguments{"vx_perl5.001", program};
        for (const std::string &edav : name_list(edav_count, edav_names)) {
            arguments.push_back("-e");
            arguments.push_back(edav);
        }
        for (const std::string &platform : name_list(platform_count, platform_names)) {
            arguments.push_back("-p");
            arguments.push_back(platform);
        }
        arguments.push_back(library_path);

        Kep_message(KEP_LEVEL_RESULT, "Info: Executing Post Install Program: %s\n", program.c_str());
        // Drops an interrupt left from an earlier step, which would otherwise be taken for one
        // during this program.
        Kep_Interrupted = 0;
        Kepu_run run = Kepu_exec(perl, arguments);
        // The outcomes are tested from the outside in: interrupted, never attempted, not started,
        // ended by a signal, then the exit code. Each later field means something only once the
        // earlier cases are ruled out.
        if (Kep_Interrupted) {
            Kep_message(KEP_LEVEL_ERROR, "Info: Post Install Program Interrupted!!\n");
            return KEP_E_PIP_INTERRUPTED;
        }
        if (run.not_started)
            return run.not_started;
        if (!run.child.started) {
            Kep_message(KEP_LEVEL_ERROR, "Error: Cannot execute the Post Install Program interpreter: %s (%s)\n",
                        perl.c_str(), std::strerror(run.child.error));
            return KEP_E_PIP_EXEC;
        }
        // A failed program is a failed install step, not only a warning.
        if (!run.child.exited) {
            Kep_message(KEP_LEVEL_ERROR, "Warning: Post Install Program ended by signal %d\n", run.child.signal);
            return KEP_E_GENERAL;
        }
        if (run.child.code != 0) {
            Kep_message(KEP_LEVEL_ERROR, "Warning: Post Install Program exit code = %d\n", run.child.code);
            return KEP_E_GENERAL;
        }
        Kep_message(KEP_LEVEL_RESULT, "Info: Post Install Program successfully completed.\n");
        return KEP_OK;
    });
}

extern "C" int KepuRemoveStaging(const char *directory, long min_age_seconds)
{
    // A return of 0 covers a null directory and a failure inside the removal alike; callers cannot
    // tell these from having nothing to remove.
    if (!directory)
        return 0;
    // This is called through a C interface, so no exception may leave it.
    try {
        return Kepu_remove_stale_stages(directory, min_age_seconds);
    } catch (...) {
        return 0;
    }
}

// Begins a new collection: the list of staged files starts empty, and installs from here on leave
// their files in the caller's stage. Call it after KepInit, whose reset would undo it. An empty
// string brings back the way where each archive's files are moved into place at once.
void Kep_unpack_into(const std::string &stage)
{
    Kep_state &state = Kep_run_state();
    state.unpack_into = stage;
    state.unpacked = 0;
    state.staged.clear();
}

const std::vector<KepStagedFile> &Kep_staged_files()
{
    // Refers to the live list, which later installs extend and which Kep_unpack_into, KepInit and
    // KepCleanup empty; copy it to keep it beyond those calls.
    return Kep_run_state().staged;
}

extern "C" int KepCleanup(void)
{
    Kep_trace trace("KepCleanup");
    if (!Kep_check_initialized())
        return Kep_errno;
    // Returns KEP_OK from here, since the reset also clears Kep_errno. The handler is gone too, so
    // the closing line of the trace is not delivered.
    Kep_reset();
    return Kep_errno;
}

// The buffer must hold KEP_TEXT_SIZE bytes, because that is the limit given to snprintf whatever
// the caller really has; longer texts are cut to fit. The returned pointer is the buffer itself.
extern "C" char *KepPerror(int number, char *buffer)
{
    if (!buffer)
        return nullptr;
    int row = number;
    // A number out of range is itself an error: for -1 the text of KEP_E_BAD_ERRNO is given with
    // -1 in it, and Kep_errno is overwritten. A valid number leaves Kep_errno untouched.
    if (number < 0 || number >= KEP_ERROR_COUNT) {
        Kep_message(KEP_LEVEL_TRACE, "Error: Unknown error number: %d\n", number);
        Kep_errno = KEP_E_BAD_ERRNO;
        row = KEP_E_BAD_ERRNO;
    }
    const Kep_state &state = Kep_run_state();
    const ErrorText &texts = kErrorTexts[row];
    const char *text = nullptr;
    // With a medium of type "file" fetched by "ftp", error 8 gets the text about the fetched file,
    // while error 10 has no ftp text and falls back to the standard one. Before any medium is
    // known, text stays null and the standard text is used as well.
    if (state.media_type == "image")
        text = texts.image;
    else if (state.media_type == "file")
        text = state.file_type == "ftp" ? texts.ftp : state.file_type == "email" ? texts.email : nullptr;
    if (!text)
        text = texts.standard;
    // Also true when the caller passes KEP_E_BAD_ERRNO itself. The number is formatted here
    // because the other branch prints the table's text through "%s" and would show its %d
    // literally.
    if (row == KEP_E_BAD_ERRNO)
        std::snprintf(buffer, KEP_TEXT_SIZE, "(debug): KepPerror() called with illegal errno value = %d\n", number);
    else
        std::snprintf(buffer, KEP_TEXT_SIZE, "%s", text);
    return buffer;
}
