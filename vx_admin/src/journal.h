// journal.h - the one transaction of every verb that changes a library (install, purge,
// regenerate), and the journal that makes it survive a kill (module journal.cpp).
//
// A writing verb runs these steps, the first two when it takes the library's lock
// (library_lock, which calls journal_recover under the exclusive lock):
//   1. finish the journal a dead run left (roll forward), and remove the tool's own debris
//      a dead run left in data/ (".tavre-tmp.*" temporaries, ".tavre-stage.*" stages);
//   2. prepare everything new in a private stage: LibraryTransaction::begin makes
//      "data/.tavre-stage.XXXXXX" (0700, SubsLibraryStage), stage_file writes a new file
//      there through the door (temporary, fsync, rename inside the stage);
//   3. list the changes in order: rename a staged file over its target, remove a file or
//      tree, make a directory with a mode, make a symbolic link;
//   4. commit: the journal "data/vx_admin.journal" is written and synced, the changes are
//      made through the door in their order, the file system is synced, then the journal
//      and the stage are removed.
// A transaction without changes writes nothing (no journal, no stage left).  A failure
// before the journal is in place changes nothing; one after it (a removal or a sync that
// fails) keeps the journal, fails the verb, and the next run finishes it.  Finishing is
// idempotent: a rename whose staged file is gone was made, a removal of a missing entry
// was made, a directory or link that exists as listed was made.  So after a kill at any
// moment and one more run of any verb, the library is exactly as before or exactly as
// after an uninterrupted run.
//
// A journal lies in data/, which the library's group may write: it is read like outside
// data.  It is parsed strictly (every name through subs_check_relative) and checked
// against what its verb makes (journal_check): renames only from its own stage (a
// ".tavre-stage." directory in data/) onto the cache, configuration files (".kvl" below
// the root) and, for an install, the targets an install makes; never onto the tool's own
// names (subs_own_names.h: lock, journals, temporaries, stages; the cache only by a
// rename);
// removals only for a purge, of the files of the versions it names or of versioned
// support files; no directories or links (an install makes the directories its files go
// into before its journal is written, and its links after).  A journal that breaks a rule
// is refused whole: nothing of it is done, it is renamed to
// "data/vx_admin.journal.refused", and every later run says so with its path until an
// administrator removes it.  The purge's older record "data/vx_purge.pending" is finished
// (or refused the same way) by purge_finish_recorded (purge.h), through a transaction.
#ifndef VX_ADMIN_JOURNAL_H
#define VX_ADMIN_JOURNAL_H

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "subs_library.h"

// The verb that wrote a journal; it decides what the journal may change.
enum class JournalVerb { Install, Purge, Regenerate };

// A model version a purge took out of the cache and its configuration file (the purge's
// own lines in the journal; they also decide which removals a purge journal may list).
struct JournalVersion {
    std::string configuration;  // relative to the root, "" when no file was rewritten
    std::string install_name;
    std::string model;
    std::string platform;
    std::string version;
};

struct JournalOperation {
    enum class Kind {
        Rename,         // the staged file source (a name in the stage) over target
        Remove,         // target, a file, link or tree; log_entry goes to purge.log once removed
        MakeDirectory,  // target with its missing parents, mode
        Symlink,        // a link target whose content is source
    };
    Kind kind = Kind::Rename;
    std::string source;
    std::string target;  // relative to the root
    mode_t mode = 0;
    std::string log_entry;
};

struct Journal {
    JournalVerb verb = JournalVerb::Purge;
    std::string stage;  // "data/.tavre-stage.XXXXXX"
    std::vector<JournalVersion> versions;
    std::vector<JournalOperation> operations;
};

// The journal's place in data/, and where a refused one is put aside.
extern const char kJournalPath[];         // "data/vx_admin.journal"
extern const char kJournalRefusedPath[];  // "data/vx_admin.journal.refused"
extern const char kPurgeRecordPath[];     // "data/vx_purge.pending", the purge's older record

// The journal as its file holds it: one entry a line, fields separated by tabs, a
// backslash, tab or control byte inside a field escaped.
std::string journal_text(const Journal &journal);
// Parses a journal's text strictly; false and why (with the line) when it is not one this
// tool writes.
bool journal_parse(const std::string &text, Journal &journal, std::string &problem);
// Whether every entry is a change the journal's verb makes (see above); false and why.
bool journal_check(const Journal &journal, std::string &problem);

// A field escaped for a journal line, and a line split into its fields (unescaped); false
// when the line holds a control character or an escape this tool does not write.  The
// purge's older record uses the same fields.
std::string journal_escape_field(const std::string &field);
bool journal_split_fields(const std::string &line, std::vector<std::string> &fields);

// Applies the operations of a checked journal through the door, in order, each idempotent,
// then syncs.  False after a message naming the change that failed (errno kept).
bool journal_apply(const SubsLibrary &library, const Journal &journal);

// Step 1 for an open library, for a run that holds it exclusively: a journal left by a
// dead run is checked and finished (or refused and put aside), the old purge record is
// finished (purge_finish_recorded), then the debris of dead runs is removed.  False after
// a message when a journal could not be finished (it stays for the next run) or a step
// failed: the verb must not go on.
bool journal_recover(const SubsLibrary &library);
// Whether the library has a journal or an old purge record to finish, or debris of a dead
// run to remove (or whether that cannot be told).
bool journal_pending(const SubsLibrary &library);
// Says, for every run, that a refused journal lies aside (its path), when one does.  False
// after a message when that cannot be told.
bool journal_report_refused(const SubsLibrary &library);

// The file that a rewrite of relative replaces: relative itself, or, when it is a
// symbolic link, where its links lead below the root (a configuration file may be a link
// to a shared one in the library).  False with errno set: EXDEV when a link leads out of
// the library, EINVAL when something other than a regular file is in the way.  mode gets
// the access bits the new file keeps (0644 for a new one).
bool journal_write_target(const SubsLibrary &library, const std::string &relative, std::string &target,
                          mode_t &mode);

// One transaction of a writing verb on an open library.
class LibraryTransaction {
public:
    explicit LibraryTransaction(JournalVerb verb);
    ~LibraryTransaction();  // a transaction not committed leaves nothing behind
    LibraryTransaction(const LibraryTransaction &) = delete;
    LibraryTransaction &operator=(const LibraryTransaction &) = delete;

    // Makes the stage in data/ of library (which must outlive the transaction).  False
    // with errno set.
    bool begin(const SubsLibrary &library);
    bool begun() const;
    const SubsLibrary &library() const;

    // Writes a new file into the stage (write gets the stream; it answers false on its own
    // failure) and lists its rename over target.  mode for the new file (the caller keeps
    // the mode of a file it replaces).  False with errno set; nothing is listed then.
    bool stage_file(const std::string &target, mode_t mode, const std::function<bool(FILE *)> &write);
    // Puts a second link to the existing file source (relative to the root) into the stage
    // and lists its rename to target: a copy that costs no space.  False with errno set.
    bool stage_link(const std::string &source, const std::string &target);

    // The changes, applied in the order listed.
    void rename(const std::string &staged_name, const std::string &target);
    void remove(const std::string &target, const std::string &log_entry = "");
    void make_directory(const std::string &target, mode_t mode);
    void symlink(const std::string &text, const std::string &target);
    // A purge's version (written into the journal; removals are checked against them).
    void version(const JournalVersion &version);

    // Whether anything would change.
    bool empty() const;
    const Journal &journal() const;

    enum class Result {
        Done,        // everything made, journal and stage gone
        Unchanged,   // nothing listed: nothing written
        NotStarted,  // the journal could not be written: the library is as before
        Failed,      // a change or the sync failed: the journal stays for the next run
                     // (or, when only the stage could not be removed at the end, the
                     // change is made and the stage is debris for the next run)
    };
    // Steps 4; says why after a failure (the journal's path and the system's reason).
    Result commit();

private:
    std::string staged_name(const std::string &target);

    JournalVerb verb_;
    const SubsLibrary *library_ = nullptr;
    std::unique_ptr<SubsLibraryStage> stage_;
    Journal journal_;
    int names_ = 0;
};

#endif
