// db.h - the library the administration tool works on, and the in-memory data it keeps
// for it: choosing, checking, creating and opening the library named by KVL_HOME; the
// tables of contents of the library and of the medium; the cross check of the
// configuration files against the installed models; the model chooser's database and
// the model filters' predicates.  No display: the library dialog, questions and status
// fields are reached through the message sink (messages.h).
#ifndef VX_ADMIN_DB_H
#define VX_ADMIN_DB_H

#include <string>
#include <vector>

#include "library_lock.h"
#include "tarntoc.h"

// A table of contents with the entries that the model chooser and the checks walk
// (timing-version records of that table of contents).  The holder owns the table of
// contents; release it with db_free_toc.
struct TocHolder {
    tarntoc_toc *toc = nullptr;
    std::vector<tarntoc_timing_version *> entries;
};

// The open library's table of contents, and that of the medium being installed from.
extern TocHolder lib_toc;
extern TocHolder media_toc;

// Library state.
extern int tarn_new_library;          // the library has no models directory yet
extern int tarn_no_library_selected;  // no usable library is open; actions are refused

// Modes of the flows that share the chooser's database, and what it shows.
extern int tarn_in_install;
extern int tarn_in_purge;
extern int tarn_use_timing_names;     // timing-version names rather than model names

// Marks the tool writes into the records of a table of contents.
constexpr int TARN_MODEL_CHOSEN = 4;        // model: chosen for the install or the purge
constexpr int TARN_MODEL_COUNTED = 2;       // model: counted by the current filter pass
constexpr int TARN_VERSION_CHOSEN = 2;      // version: chosen for installation
constexpr int TARN_VERSION_INSTALLED = 4;   // version: unpacked by the running install

// Models that configuration files may name although no table of contents lists them.
extern const char *const db_builtin_models[4];

// Frees the holder's table of contents (closing its file if still open) and empties its
// entries.
void db_free_toc(TocHolder &holder);

// Empties the configuration tables, the version-data lists and both holders.  Called
// before the first library is read, and by the batch opening of a library.
void db_initialize();

// The root of the open library: KVL_HOME, or empty.
std::string db_library_root();

// Chooses a usable library.  Mode 0 asks the user (the library dialog); mode 1 checks
// the library named by KVL_HOME, which must be readable, writable and searchable; mode 2
// the same, readable and searchable being enough.  In batch mode every question is
// answered by the refusal it would lead to.  1 when a library is chosen (which clears
// tarn_no_library_selected), else 0 with tarn_no_library_selected set.
int db_check_kvl_home(int mode);

// The library dialog (through the sink), offered with the text last entered, else
// KVL_HOME, else the current directory.  In batch mode 0 at once.
int get_kvl_home();
// The text the library dialog offers.
std::string db_library_dialog_text();
// The work of the library dialog's OK button on the text entered: 1 when the library
// was opened (made current, its configuration tables and the library holder's entries
// emptied), 0 when it was refused (the dialog then closes as Cancel would).
int check_kvl_home_ok(const char *text);
// The work of the dialog's Cancel: no library.
void check_kvl_home_cancel();

// Whether root can be a library: the session library refuses a product root whose path
// holds a blank or a character that is not printable, so such a library could be
// installed but never used.  False after the warning "Error: The library path <root>
// cannot be used: it holds <what>.\n...".  -install, the library dialog and the opening
// of a library to change (db_check_kvl_home mode 1) refuse such a path.
bool db_library_path_usable(const std::string &root);

// Makes root the open library: KVL_HOME names it (programs started later inherit it)
// and, outside batch mode, the first status field shows it.
void set_kvl_home(const std::string &root);

// Reads the library's table of contents into lib_toc, one model per call, so that the
// window stays alive between calls: 0 while reading goes on, 1 when done.  restart frees
// a table of contents already held.  Progress goes to the second status field.  A call
// made while another call is running (from an event that call dispatched) changes
// nothing and answers 1, so that no loop waits on it.
int read_kvl_home(int restart);

// The batch opening of the library named by KVL_HOME: 0, or the exit status (1 no usable
// library, or one locked by another administrator; 2 the table-of-contents file cannot
// be opened, 3 it cannot be read whole, 4 it is missing).  tolerant passes over every
// problem of the table-of-contents file.  The library's lock (library_lock.h) is taken
// for the access before the table of contents is read, and held until the process ends.
int command_line_setup(int tolerant, LibraryAccess access = LibraryAccess::Change);

// Whether the library's table-of-contents file exists now.
bool db_library_has_toc();
// Whether the library's table-of-contents file is no longer the one lib_toc was last
// read from (another administrator replaced it meanwhile).
bool db_library_changed();
// Takes the library's table-of-contents file as it is now for the one lib_toc holds (after
// the tool wrote it, or found a new library without one).
void db_note_toc_current();
// Takes lib_toc for out of step with the library, so that the next flow reads it again.
void db_note_toc_stale();

// The cross check of kvl_database against the holder's models on the first selected
// platform: sets the found flag of each configuration record whose model and version
// are installed and mark bit 1 on that model, platform record and version (clearing the
// model's bit 1 when no configuration file names it).  Names are matched without regard
// to case.  Built-in models count as found when their description file exists.  The
// number of configuration records found.
int file_build_database(TocHolder &holder);

// 1 when the model has the version (ignoring case) on the first selected platform;
// marks the platform record and the version with bit 1.
int file_check_model(TocHolder &holder, tarntoc_model *model, const std::string &version);

// Rebuilds the chooser's entries: the timing versions of each model's first platform
// record (install mode) or of its platform records on selected platforms, sorted with
// tarn_timing_sort; every listed version and every model gets the mark 1.  The number
// of models.
int file_build_media_db(TocHolder &holder);

// The model of a chooser entry (a timing version), or none.
tarntoc_model *db_entry_model(const tarntoc_timing_version *entry);

// Sorts the entries: by timing-version and version name while timing-version names are
// shown in install mode, else by model, version and timing-version name; all without
// regard to case.
void tarn_timing_sort(TocHolder &holder);

// The model filters' predicates, each 1 on a match (names compared without regard to
// case).  Vendors and marketing packages count on selected platforms only; a function
// item is "function" or "function: subfunction".
int db_search_vendor(const tarntoc_model *model, const std::vector<std::string> &vendors);
int db_search_function(const tarntoc_model *model, const std::vector<std::string> &items);
int db_search_market(const tarntoc_model *model, const std::vector<std::string> &packages);

#endif
