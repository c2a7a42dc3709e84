// tarntoc.h: the catalogue's public interface, as the administration tool calls it.
//
// Create, open, read, walk, write, merge into and purge from a table of contents, and
// turn a catalogue error number into text.  Every call reports through one replaceable
// message handler and leaves its result in `tarntoc_errno` (set to 0 first).  No call
// lets a C++ exception out; none ends the process except on exhausted memory.
//
// Ownership: a TOC belongs to whoever created or opened it and is released with
// Tarntoc_free_toc; models, platforms and versions handed out belong to their TOC and
// stay valid until they are purged or the TOC is freed.
#ifndef TARNTOC_H
#define TARNTOC_H

#include <cstdio>
#include <string>

#include "tarntoc_records.h"

// Catalogue error numbers (Tarntoc_perror gives their texts).
constexpr int TARNTOC_OK = 0;
constexpr int TARNTOC_E_OPEN = 1;           // a TOC file that cannot be opened
constexpr int TARNTOC_E_NO_TOC = 2;         // a missing TOC or stream argument
constexpr int TARNTOC_E_ARGUMENT = 3;       // a missing other argument
constexpr int TARNTOC_E_MEMORY = 4;         // no memory for a TOC
constexpr int TARNTOC_E_INCOMPATIBLE = 5;   // a TOC file of another version
constexpr int TARNTOC_E_CORRUPT = 6;        // a corrupt or empty TOC file, every read error
constexpr int TARNTOC_E_STREAM = 7;         // a write, flush or close of a TOC file that failed
constexpr int TARNTOC_E_CLOSED = 8;         // reading a closed TOC
constexpr int TARNTOC_E_READ = 9;
constexpr int TARNTOC_E_MODEL_START = 10;
constexpr int TARNTOC_E_FIELD = 11;         // a shared-record index out of range
constexpr int TARNTOC_E_MODEL = 12;         // a model not contained by the TOC named
constexpr int TARNTOC_E_PLATFORM = 13;      // a platform not contained by the TOC named
constexpr int TARNTOC_E_VERSION = 14;       // a version not contained by the TOC named
constexpr int TARNTOC_E_KVL_HOME = 15;      // a library root that is missing, empty or no directory
constexpr int TARNTOC_E_INTERRUPTED = 16;
constexpr int TARNTOC_E_GENERATE = 17;
constexpr int TARNTOC_E_TAVRE = 18;
constexpr int TARNTOC_E_GENERAL = 19;       // a dump without a stream; a file that cannot be removed
constexpr int TARNTOC_ERROR_COUNT = 20;

// Message levels: errors and results, information and warnings, trace.
constexpr int TARNTOC_LEVEL_ERROR = 1;
constexpr int TARNTOC_LEVEL_INFO = 2;
constexpr int TARNTOC_LEVEL_TRACE = 3;

// A buffer for Tarntoc_perror holds this many characters.
constexpr int TARNTOC_PERROR_SIZE = 64;

// The model-source code a new TOC copies (set by the application).
extern std::string msource;

extern "C" {

typedef void (*Tarntoc_message_handler)(int level, const char *text);
typedef int (*Tarntoc_event_handler)(void);

// ---- Process-wide state ----
extern Tarntoc_message_handler Tarntoc_MessageHandler;  // receives every message
extern Tarntoc_event_handler Tarntoc_EventHandler;      // polled during generation
extern int tarntoc_errno;          // error number of the last call
extern int tarntoc_error_line;     // line of the TOC file at which the last open or model
                                   // read failed (0: it did not fail in the file's text)
extern int tarntoc_interrupted;    // 1 when the event handler stopped generation
extern int tarntoc_read_version;   // version number of the last TOC header read
extern int no_purge;               // dry-run level of the purge: 1 or more removes nothing
extern int purge_generate;         // 1 while a purge rebuilds the TOC from files only
// Ends the tool after a fatal message of the session library during generation, with
// status 1.  The tool may put a function of its own here that saves what it must first;
// should that function return, the catalogue ends the process itself.
extern void (*tarntoc_fatal_exit)(int status);

// ---- Messages and errors ----
// Installs the handler (null keeps the current one); says which happened at level 2.
void Tarntoc_set_message_handler(Tarntoc_message_handler handler);
// The text of an error number in `buffer` (TARNTOC_PERROR_SIZE characters); returns
// `buffer`, or none without one.  Leaves tarntoc_errno as it is.
char *Tarntoc_perror(int number, char *buffer);

// ---- Creating, opening, reading and releasing a TOC ----
tarntoc_toc *Tarntoc_new_toc(void);
// Frees the TOC with everything it holds, closes its file if still open, and sets
// *toc to none.
void Tarntoc_free_toc(tarntoc_toc **toc);
int Tarntoc_set_media_title(tarntoc_toc *toc, const char *new_media_title);
int Tarntoc_set_pip(tarntoc_toc *toc, const char *new_pip);
int Tarntoc_set_release(tarntoc_toc *toc, const char *new_release);
int Tarntoc_set_modelsource(tarntoc_toc *toc, const char *new_source);
// Opens the TOC file at `path` describing the library or medium at `root` (may be none),
// checks its header and reads the shared sections and the root's EDAV data.
tarntoc_toc *Tarntoc_open_toc(const char *root, const char *path);
// The next model of the file, added to the TOC; none at the end (error 0) or on failure.
tarntoc_model *Tarntoc_read_model(tarntoc_toc *toc);
int Tarntoc_close_toc(tarntoc_toc *toc);

// ---- Writing and walking ----
// Writes the whole TOC to a stream the caller opened (and closes); 7 when a write or
// flush of the stream fails.
int Tarntoc_write_toc(tarntoc_toc *toc, FILE *stream);
// Writes the TOC to `path` through a temporary file in the same directory that replaces
// the old file only once it is complete.
int Tarntoc_write_toc_file(tarntoc_toc *toc, const char *path);
// first = 1 (or an empty cursor): the first model; else the one after the cursor.
tarntoc_model *Tarntoc_next_model(tarntoc_toc *toc, int first);

// ---- Merge and purge ----
// Copies a version of another TOC, with its model and platform, into `toc`.
int Tarntoc_merge_version(tarntoc_toc *toc, tarntoc_version *version);
// Remove a model, one platform of a model, or one version, from the TOC and from the
// library under the TOC's root.  *model becomes none when the model itself goes.
int Tarntoc_purge_model(tarntoc_toc *toc, tarntoc_model **model);
int Tarntoc_purge_platform(tarntoc_toc *toc, tarntoc_model **model, tarntoc_platform *platform);
int Tarntoc_purge_version(tarntoc_toc *toc, tarntoc_model **model, tarntoc_version *version);

// ---- Generation ----
// Adds TOC entries generated from the installed models of the library at `kvl_home`: all
// models, or the one named by `model` (none or empty: all) at `version` (none or empty:
// every installed version); `search_path` also looks for that model along KVL_PATH; `all_platforms`
// adds the platform data of the models' other platforms.  A given event handler becomes
// Tarntoc_EventHandler.  While `purge_generate` is 1 the records come from the files
// alone, without a session.  0, or 2, 3, 15, 16, 17, 18.
int Tarntoc_generate_toc(Tarntoc_event_handler handler, tarntoc_toc *toc, const char *kvl_home, const char *model,
                         const char *version, int search_path, int all_platforms);

// ---- Debugging dumps (indent: number of blanks) ----
int Tarntoc_dump_toc(FILE *stream, tarntoc_toc *toc, int detail, int indent);
int Tarntoc_dump_model(FILE *stream, tarntoc_model *model, int detail, int indent);

}  // extern "C"

// Tarntoc_open_toc over a stream that is already open (and that the TOC then owns);
// `name` stands for the file in messages.
tarntoc_toc *Tarntoc_open_toc_stream(FILE *stream, const char *root, const char *name);

#endif
