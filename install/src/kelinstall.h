// kelinstall.h: the installer back end, as the administration tool calls it.
//
// Installs from a distribution medium (a CD image: a directory holding its table of
// contents "vx_toc.dat", the .kzp archives and "banner.cfg").  The application calls
// KepInit, KepExtract (accepts the medium and finds the unzip program), KepInstall once
// per model version or per platform's tools, KepExecPIP (the medium's post-install
// program under the library's perl) and KepCleanup; after each call it reads Kep_errno
// and turns it into text with KepPerror.  Every step reports through one message
// handler; while an outside program runs, the event handler is polled and may ask for an
// interrupt.  No call lets a C++ exception out or ends the process (except KepuMalloc on
// exhausted memory).
#ifndef KELINSTALL_H
#define KELINSTALL_H

#include <stddef.h>

// Kep_errno values (KepPerror gives their texts).
#define KEP_OK 0
#define KEP_E_NULL_ARGUMENT 1
#define KEP_E_MEDIA_TYPE 2
#define KEP_E_NOT_INITIALIZED 3
#define KEP_E_NOT_EXTRACTED 4
#define KEP_E_NOT_INSTALLED 5
#define KEP_E_NOT_IMPLEMENTED 6
#define KEP_E_BAD_ERRNO 7
#define KEP_E_NO_TOC 8
#define KEP_E_NO_PIP 9
#define KEP_E_NO_UNZIP 10
#define KEP_E_NO_LIBRARY 11
#define KEP_E_LIBRARY_PERMISSION 12
#define KEP_E_PIPE 13
#define KEP_E_FORK 14
#define KEP_E_UNZIP_EXEC 15
#define KEP_E_UNZIP_INTERRUPTED 16
#define KEP_E_PIP_EXEC 17
#define KEP_E_PIP_INTERRUPTED 18
#define KEP_E_UNZIP_FAILED 19
#define KEP_E_TEMP_DIR 20
#define KEP_E_FILE_TYPE 21
#define KEP_E_FILE_NOT_FOUND 22
#define KEP_E_NOTHING_INSTALLED 23
#define KEP_E_NO_MEDIA 24
#define KEP_E_BAD_MEDIA 25
#define KEP_E_GENERAL 30
#define KEP_ERROR_COUNT 31

// Message levels: errors, warnings and results, information, trace.
#define KEP_LEVEL_ERROR 0
#define KEP_LEVEL_RESULT 1
#define KEP_LEVEL_INFO 2
#define KEP_LEVEL_TRACE 3

// KepInstall types.
#define KEP_INSTALL_MODEL 1
#define KEP_INSTALL_TOOLS 2

// Size of the text buffers of this interface: the image and TOC paths KepExtract hands
// back and the buffer of KepPerror.  A path that does not fit is refused, never cut.
#define KEP_TEXT_SIZE 1024

// The exit code of an unzip child reported by KepuUnzipFile when the program could not
// be started, and the one of KepuExecProgram.
#define KEPU_UNZIP_EXEC_FAILED 122
#define KEPU_PROGRAM_EXEC_FAILED 17

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*Kep_message_handler)(int level, const char *text);
typedef int (*Kep_event_handler)(void);

// ---- Process-wide state (reset by KepInit and KepCleanup) ----
extern Kep_message_handler Kep_MessageHandler;  // receives every message
extern Kep_event_handler Kep_EventHandler;      // polled while a child runs; none: never
extern int Kep_errno;                           // result of the last call
extern int Kep_Initialized;                     // KepInit done
extern int Kep_ExtractOccurred;                 // a medium was accepted
extern int Kep_InstallOccurred;                 // at least one install succeeded
extern int Kep_Interrupted;                     // the running child was interrupted
extern int Kep_ModelsInstalled;                 // successful model installs
extern int Kep_NumberPlatforms;                 // platforms whose tools were installed
extern int Kep_NewPlatform;                     // the current install's platform is new

// ---- The install run ----
// Resets everything and installs the handlers (none: the default, which ignores every
// text; no event handler: children are never interrupted).
int KepInit(Kep_event_handler event_handler, Kep_message_handler message_handler);
// Accepts the CD image at media_path (media_type "image") and finds the unzip program
// (the library's first, then the medium's).  extract_path is not used for an image and
// may be none.  image_path and toc_path receive KEP_TEXT_SIZE characters at most.
int KepExtract(const char *library_path, const char *media_path, const char *media_type,
               const char *extract_path, char *image_path, char *toc_path);
// Unpacks the archives of one model version (KEP_INSTALL_MODEL) or of one platform's
// tools (KEP_INSTALL_TOOLS) into the library.  The model's names, version, model source
// and model directory may be none for tools; edav_names holds edav_count names.  Each
// archive is unpacked into a private staging directory in the library and its files are
// then renamed into place, so that every file of the library is old or new and whole
// whenever the install stops; the first archive unpacked says which unzip program runs
// (at level 0).
int KepInstall(int install_type, const char *model_install_name, const char *platform_install_name,
               const char *version, const char *library_path, int edav_count, const char *const *edav_names,
               const char *model_source, const char *model_directory);
// Runs the medium's post-install program (a plain file name on the image) under the
// library's vx_perl5.001.
int KepExecPIP(const char *pip_name, const char *library_path, int edav_count, const char *const *edav_names,
               int platform_count, const char *const *platform_names);
// Forgets the medium and resets everything, the handlers included.
int KepCleanup(void);
// Removes the staging directories that earlier installs left in directory (a library
// root) whose last change is at least min_age_seconds old; 0 removes all of them, for a
// caller that holds the library's lock.  The number removed.
int KepuRemoveStaging(const char *directory, long min_age_seconds);
// The text of an error number, for the medium type accepted last, in buffer
// (KEP_TEXT_SIZE characters); returns buffer (none without one).
char *KepPerror(int number, char *buffer);

// ---- Helpers ----
// Runs the unzip program found by KepExtract: "-o", the archive (made absolute), then
// "-d" and target_directory when given, then the member when given.  The archive's
// member list is read first; a member that is absolute, has a ".." component or is a
// symbolic link refuses the archive as if unzip had found unexpected contents (exit 11).
// Returns the child's wait status (exit code in bits 8-15; KEPU_UNZIP_EXEC_FAILED when
// the program could not be started), or 12 (target not writable), 13 (pipe) or 14 (fork).
int KepuUnzipFile(const char *target_directory, const char *archive_path, const char *member);
// Runs a program with the argument vector (argv[0] included), its output to the message
// handler.  The exit code, KEPU_PROGRAM_EXEC_FAILED when it could not be started, 13,
// 14, or the wait status when a signal ended it.
int KepuExecProgram(const char *program_path, int argument_count, const char *const *arguments);
// The message of an unzip exit code for the archive (empty for codes without one), in
// buffer (KEP_TEXT_SIZE characters); returns buffer.
char *KepuUnzipErrorMsg(char *buffer, const char *archive, int exit_code);
// Looks name up in directory as a CD may hold it (as it is, in upper case, each with
// ";1"); 1 and the path found in out_path (and in out_shell_path with the ';' escaped,
// for old callers), each of KEP_TEXT_SIZE characters; else 0 and both empty.  Either
// out argument may be none.
int KepuFileExists(const char *directory, const char *name, char *out_path, char *out_shell_path);
// The path made absolute (a '/' or '\' start, or a drive letter and ':', stays; else a
// leading "./" is dropped and the working directory put in front) into out
// (KEP_TEXT_SIZE characters); returns out, or none when the result does not fit.
char *KepuAbsolutePath(char *out, const char *path);
// Creates every directory along the path ('/' or '\' separated) and the path itself;
// 0 when the last directory made was created, -1 otherwise.
int Kepu_create_dir(const char *path);
// malloc that ends the process with "Out of memory!" and status 1 when memory is out.
void *KepuMalloc(size_t size);

#ifdef __cplusplus
}
#endif

#endif
