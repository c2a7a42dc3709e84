// journal.cpp - the transaction of the writing verbs and its journal (see journal.h).

#include "journal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "messages.h"
#include "purge.h"
#include "subs_open.h"
#include "subs_own_names.h"
#include "subs_quote.h"
#include "tarntoc_generate.h"
#include "tarntoc_platform.h"
#include "tarntoc_purge.h"

// Carries out a batch of file changes in a library so that a run killed midway can be completed by
// the next one. A LibraryTransaction gathers new content in a stage directory below data and
// records operations; commit() writes them as a journal, applies them, removes the journal and
// then the stage. journal_recover() reads such a journal back through journal_parse() and
// journal_check() and uses the same journal_apply(), so the operations must bear being repeated.
// The journal file is the shared state: while it exists the change is still due and the stage it
// names must stay.
const char kJournalPath[] = "data/vx_admin.journal";
const char kJournalRefusedPath[] = "data/vx_admin.journal.refused";
const char kPurgeRecordPath[] = "data/vx_purge.pending";

namespace {

// journal_parse() wants this line exactly, so changing it makes journals left by stopped runs
// refused instead of finished.
constexpr const char kHeader[] = "# vx_admin journal 1";
// check_operation() lets a journal of any verb replace this file, ahead of its test for the tool's
// own names.
constexpr const char kCache[] = "data/vx_toc.dat";
// A journal is small: a purge of a whole library lists a few thousand files.
constexpr std::uint64_t kJournalMaxSize = 64u << 20;

std::string quoted(const std::string &text)
{
    return subs_quote(text, kSubsQuotePathLimit);
}

// These words are also the text of the journal's verb line. journal_parse() compares against its
// own copies of them, so both places must change together.
const char *verb_word(JournalVerb verb)
{
    switch (verb) {
    case JournalVerb::Install:
        return "install";
    case JournalVerb::Purge:
        return "purge";
    case JournalVerb::Regenerate:
        return "regenerate";
    }
    return "";
}

bool starts_with(const std::string &text, const char *prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool ends_with(const std::string &text, const std::string &suffix)
{
    // The size test comes first because the subtraction is unsigned: a text shorter than the
    // suffix would wrap to a huge position and make compare() throw.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Splits at each slash and keeps empty parts: "a//b" gives "a", "" and "b", and an empty string
// gives one empty part. The result therefore has at least one element, which callers rely on when
// they call pop_back() or read element 0.
std::vector<std::string> components_of(const std::string &relative)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = relative.find('/', start);
        // Without a further slash the count is far too large, and substr() cuts it to the rest of
        // the string.
        parts.push_back(relative.substr(start, slash - start));
        if (slash == std::string::npos)
            return parts;
        start = slash + 1;
    }
}

// A relative name that outside data may give: no NUL or control byte, no "." or "..".
bool acceptable(const std::string &relative, std::string &problem, const char *what)
{
    SubsNameFault fault = subs_check_relative(relative);
    if (fault == SubsNameFault::Good)
        return true;
    problem = std::string(what) + " \"" + subs_quote(relative) + "\" " + subs_name_fault_text(fault);
    return false;
}

// One component: a name in a directory.
bool acceptable_name(const std::string &name, std::string &problem, const char *what)
{
    if (!acceptable(name, problem, what))
        return false;
    if (name.find('/') == std::string::npos)
        return true;
    problem = std::string(what) + " \"" + subs_quote(name) + "\" is not a single name";
    return false;
}

// The directories at the top of a library; no transaction replaces or removes one whole.
bool top_level_directory(const std::string &relative)
{
    static const std::set<std::string> names = {"data", "models", "foundry", "lib", "bin", "doc", "templates"};
    // The whole relative name is compared, so "data" matches and "data/x.kvl" does not.
    return names.count(relative) != 0;
}

// What a purge removes: a purged version's model or platform directory or its
// description file, below a model location; or a versioned support file (five version
// digits before the extension of its last name) below lib/ or a model location.
bool purge_removal_allowed(const Journal &journal, const std::string &target)
{
    const std::vector<std::string> parts = components_of(target);
    // Both refusals hold whatever versions the journal lists: a name with a single component, and
    // the libtavre.so of the platform this program runs on.
    if (parts.size() < 2 || target == "lib/" + std::string(Tarntoc_own_platform()) + ".lib/libtavre.so")
        return false;
    bool model_location = std::any_of(std::begin(Tarntoc_model_locations), std::end(Tarntoc_model_locations),
                                      [&](const char *location) { return parts[0] == location; });
    if (model_location) {
        for (const JournalVersion &v : journal.versions) {
            if (parts[1] != v.model)
                continue;
            // For model "tg", platform "p" and version "00042" this admits, below a model
            // location, "tg", "tg/p" and "tg/p/tg00042.mdl". A target that matches none of these
            // can still pass below as a versioned support file.
            if (parts.size() == 2 || (parts.size() == 3 && parts[2] == v.platform) ||
                (parts.size() == 4 && parts[2] == v.platform && parts[3] == v.model + v.version + ".mdl"))
                return true;
        }
    }
    if (!model_location && parts[0] != "lib")
        return false;
    std::string version;
    // At least three components are required, so a file lying directly in lib or in a model
    // location does not qualify, even with version digits in its name.
    return parts.size() >= 3 && Tarntoc_purge_file_versioned(target, version) == 1;
}

// Whether a link with content text at target stays below the root, read as written.
bool link_stays_inside(const std::string &target, const std::string &text)
{
    // An absolute text is refused here; journal_write_target() handles that form separately before
    // it asks.
    if (text.empty() || text[0] == '/')
        return false;
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f)
            return false;
    std::vector<std::string> parts = components_of(target);
    // A link's text is relative to the directory that holds the link, so the link's own name is
    // dropped first.
    parts.pop_back();
    for (const std::string &part : components_of(text)) {
        if (part.empty() || part == ".")
            continue;
        if (part != "..") {
            parts.push_back(part);
        } else if (parts.empty()) {
            // For the link "data/x" the text "../../y" starts from "data"; the first ".." leaves
            // the root and the second would climb above it, which ends here.
            return false;
        } else {
            parts.pop_back();
        }
    }
    return true;
}

// Decides from the journal's text alone, without looking at the disk, whether one operation is
// something its verb may do. The name is checked first, since the later tests take it apart as a
// relative path.
bool check_operation(const Journal &journal, const JournalOperation &op, std::string &problem)
{
    if (!acceptable(op.target, problem, "the target"))
        return false;
    auto refuse = [&](const std::string &why) {
        problem = why + ": \"" + subs_quote(op.target) + "\"";
        return false;
    };
    if (top_level_directory(op.target))
        return refuse("a directory at the top of the library");
    switch (op.kind) {
    case JournalOperation::Kind::Rename:
        // The source must be a single component because apply_operation() appends it to the
        // stage's path; a slash in it could lead out of the stage.
        if (!acceptable_name(op.source, problem, "the staged file"))
            return false;
        // This has to come before the test for own names and the .kvl rule, so that the cache
        // stays replaceable for a purge and a regenerate too.
        if (op.target == kCache)
            return true;
        if (subs_is_own_name(op.target))
            return refuse("one of the tool's own files");
        // Only an install may put arbitrary files in place; the other verbs replace .kvl files and
        // the cache.
        if (journal.verb != JournalVerb::Install && !ends_with(op.target, ".kvl"))
            return refuse("not a file a " + std::string(verb_word(journal.verb)) + " replaces");
        return true;
    case JournalOperation::Kind::Remove:
        if (journal.verb != JournalVerb::Purge)
            return refuse(std::string("a removal in the journal of a ") + verb_word(journal.verb));
        if (subs_is_own_name(op.target) || !purge_removal_allowed(journal, op.target))
            return refuse("not a file of the versions the purge names");
        return true;
    case JournalOperation::Kind::MakeDirectory:
        // An install makes the directories its files go into before its journal is
        // written; no verb lists one.
        return refuse(std::string("a directory in the journal of a ") + verb_word(journal.verb));
    case JournalOperation::Kind::Symlink:
        // An install's links are made after its transaction, each checked from the root.
        return refuse(std::string("a link in the journal of a ") + verb_word(journal.verb));
    }
    // Reached only when the kind holds a value outside the enumeration.
    return refuse("an unknown change");
}

// ---- Fields ---------------------------------------------------------------------------

std::string escape(const std::string &field)
{
    // The separators of the format, tab and newline, never appear raw in a field, so one entry
    // stays on one line. Other control bytes become two lowercase hex digits, 0x1b giving \x1b,
    // and bytes from 0x80 up pass unchanged. The loop variable is unsigned so that those high
    // bytes are not taken for negative values below 0x20.
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : field) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c < 0x20 || c == 0x7f)
            out += std::string("\\x") + hex[c >> 4] + hex[c & 15];
        else
            out += static_cast<char>(c);
    }
    return out;
}

// Uppercase digits give -1: escape() writes lowercase only, and the reader accepts no other
// spelling.
int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string mode_text(mode_t mode)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
    return text;
}

bool parse_mode(const std::string &text, mode_t &mode)
{
    // Five octal digits at most give 077777, which fits an unsigned, so the loop cannot overflow.
    if (text.empty() || text.size() > 5)
        return false;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '7')
            return false;
        value = value * 8 + static_cast<unsigned>(c - '0');
    }
    mode = static_cast<mode_t>(value);
    // The value is stored before this range test, so the caller must not use mode when the result
    // is false. "0644" passes, "10000" does not.
    return value <= 07777;
}

// ---- Applying -------------------------------------------------------------------------

// purge.log, in the working directory (not in a library), gets the removal's entry.
void append_purge_log(const std::string &entry)
{
    if (entry.empty())
        return;
    // O_APPEND adds to what earlier removals wrote, and O_NOFOLLOW makes the open fail if
    // purge.log is a symbolic link. A log that cannot be opened does not stop the purge.
    int fd = subs_open_write("purge.log", O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, 0666);
    if (fd < 0)
        return;
    if (::write(fd, entry.data(), entry.size()) < 0) {
        // The removal is made; only its log line is missing.
    }
    ::close(fd);
}

bool failed_change(const SubsLibrary &library, const char *what, const std::string &target)
{
    // errno is saved before the message, whose output may change it, and put back afterwards for
    // callers that examine it. The constant false result lets a caller write "change ||
    // failed_change(...)".
    const int error = errno;
    tarn_messagef(0, "*** Error: could not %s %s (%s) ***\n", what, quoted(library.shown(target)).c_str(),
                  std::strerror(error));
    errno = error;
    return false;
}

// Carries out one operation so that repeating it after a stop does no harm: journal_apply() starts
// from the first entry again, and entries already done must count as successes.
bool apply_operation(const SubsLibrary &library, const Journal &journal, const JournalOperation &op)
{
    switch (op.kind) {
    case JournalOperation::Kind::Rename: {
        const std::string staged = journal.stage + "/" + op.source;
        // A staged file that is gone was renamed already.
        struct stat st;
        if (!library.stat(staged, st, SubsLast::NoFollow))
            return errno == ENOENT || errno == ENOTDIR ? true : failed_change(library, "read", staged);
        return library.rename(staged, op.target) || failed_change(library, "replace", op.target);
    }
    case JournalOperation::Kind::Remove:
        // A target that is already gone counts as done and gets no log entry, so a repeated run
        // does not log the same removal twice. A run killed between the removal and the log leaves
        // that entry out.
        if (library.remove_tree(op.target) != 0)
            return errno == ENOENT ? true : failed_change(library, "remove", op.target);
        append_purge_log(op.log_entry);
        return true;
    case JournalOperation::Kind::MakeDirectory:
        return library.make_directories(op.target, op.mode) || failed_change(library, "make", op.target);
    case JournalOperation::Kind::Symlink: {
        // A link that already has the wanted text is left alone, which makes a repeated run
        // succeed. One with another text is removed first and then made anew.
        std::optional<std::string> present = library.read_link(op.target);
        if (present && *present == op.source)
            return true;
        if (present && !library.remove(op.target))
            return failed_change(library, "replace", op.target);
        return library.symlink(op.source, op.target) || failed_change(library, "make", op.target);
    }
    }
    return true;
}

// Removes the journal and then its stage: the journal's removal is the moment the
// transaction is over; a stage left by a kill after it is debris.
bool retire_journal(const SubsLibrary &library, const std::string &stage)
{
    // A journal that is already missing is no error, but the directory is still synced below.
    if (!library.remove(kJournalPath) && errno != ENOENT)
        return failed_change(library, "remove", kJournalPath);
    // The journal's disappearance must reach the disk before the stage is touched. Otherwise a
    // crash could bring back a journal whose staged files are gone, and apply_operation() would
    // take the missing files for renames already made.
    if (!library.sync_directory("data"))
        return failed_change(library, "sync", "data");
    if (!stage.empty() && library.remove_tree(stage) != 0 && errno != ENOENT) {
        // Debris for the next writer; the transaction is complete.
    }
    return true;
}

bool is_debris(const std::string &name)
{
    return starts_with(name, kSubsLibraryTempPrefix) || starts_with(name, kSubsLibraryStagePrefix);
}

// Whether relative exists; false for a missing one, and with failed set when it cannot be
// told (after a message).
bool present(const SubsLibrary &library, const std::string &relative, bool &failed)
{
    struct stat st;
    if (library.stat(relative, st, SubsLast::NoFollow))
        return true;
    if (errno != ENOENT && errno != ENOTDIR) {
        failed_change(library, "read", relative);
        // The flag is only ever set, never cleared, so a caller can pass the same one to several
        // calls and test it once at the end.
        failed = true;
    }
    return false;
}

// The temporaries and stages a dead run left in data/: the lock held proves their writer
// is gone.  False after a message when one cannot be removed.
bool remove_debris(const SubsLibrary &library)
{
    std::vector<std::string> names;
    if (!library.list("data", names))
        return failed_change(library, "read", "data");
    // failed_change() returns false, so one failure makes the result false for good, while the
    // loop goes on to remove what it can.
    bool removed = true;
    for (const std::string &name : names)
        if (is_debris(name) && library.remove_tree("data/" + name) != 0 && errno != ENOENT)
            removed = failed_change(library, "remove", "data/" + name) && removed;
    return removed;
}

void refuse_journal(const SubsLibrary &library, const std::string &problem)
{
    tarn_messagef(0, "Error: The journal %s is refused: %s.\nNothing of it is done; it is kept as %s.\n",
                  quoted(library.shown(kJournalPath)).c_str(), problem.c_str(),
                  quoted(library.shown(kJournalRefusedPath)).c_str());
    // The sync makes the new name last, so that the refused journal is not met again under its old
    // name after a crash.
    if (!library.rename(kJournalPath, kJournalRefusedPath) || !library.sync_directory("data"))
        tarn_messagef(0, "Error: %s cannot be put aside: %s\n", quoted(library.shown(kJournalPath)).c_str(),
                      std::strerror(errno));
}

// Finishes the journal of a dead run.  False when it stays (refused journals are put
// aside and count as handled).
bool finish_journal(const SubsLibrary &library)
{
    std::string text;
    // The last component is not followed: a symbolic link in the journal's place is not read
    // through.
    if (!library.read_file(kJournalPath, text, SubsLast::NoFollow)) {
        if (errno == ENOENT)
            return true;
        // These errors say that something other than a plain readable file lies there. Trying
        // again would not help, so it is put aside, whereas other errors leave it in place for a
        // later run.
        if (errno == ELOOP || errno == EINVAL || errno == EISDIR || errno == EFBIG) {
            refuse_journal(library, "it is not a regular file of this tool");
            return true;
        }
        tarn_messagef(0, "Error: Cannot read the journal %s: %s\n", quoted(library.shown(kJournalPath)).c_str(),
                      std::strerror(errno));
        return false;
    }
    Journal journal;
    std::string problem;
    // The order matters: the text is parsed only when its size is acceptable, and checked only
    // once it has been parsed. An empty problem after a failure therefore means the size test, as
    // the other two give a reason.
    if (text.size() > kJournalMaxSize || !journal_parse(text, journal, problem) || !journal_check(journal, problem)) {
        refuse_journal(library, problem.empty() ? "it is too long" : problem);
        return true;
    }
    const bool purge = journal.verb == JournalVerb::Purge;
    const std::string shown = quoted(library.shown(kJournalPath));
    if (purge)
        tarn_messagef(0, "Finishing a purge that was stopped before its removals (%s)\n", shown.c_str());
    else
        tarn_messagef(0, "Finishing a stopped %s (%s)\n", verb_word(journal.verb), shown.c_str());
    // The journal is retired only after all its operations were applied and synced; a failure in
    // either step leaves the recovery to a later run.
    if (!journal_apply(library, journal) || !retire_journal(library, journal.stage)) {
        if (purge)
            tarn_message(0, "The stopped purge is not finished: its record stays for the next run.\n\n");
        else
            tarn_messagef(0, "The stopped %s is not finished: its journal stays for the next run.\n\n",
                          verb_word(journal.verb));
        return false;
    }
    if (purge)
        tarn_message(0, "The stopped purge is finished.\n\n");
    else
        tarn_messagef(0, "The stopped %s is finished.\n\n", verb_word(journal.verb));
    return true;
}

} // namespace

// ---- Text -------------------------------------------------------------------------------

std::string journal_text(const Journal &journal)
{
    // Writes the form journal_parse() reads: header, verb, stage, versions, operations and a
    // closing "end", with tabs between fields. The versions must come before the operations, since
    // the parser refuses a version after a change.
    std::string text = std::string(kHeader) + "\n";
    text += std::string("verb\t") + verb_word(journal.verb) + "\n";
    text += "stage\t" + escape(journal.stage) + "\n";
    for (const JournalVersion &v : journal.versions)
        text += "version\t" + escape(v.configuration) + "\t" + escape(v.install_name) + "\t" + escape(v.model) + "\t" +
                escape(v.platform) + "\t" + escape(v.version) + "\n";
    for (const JournalOperation &op : journal.operations) {
        switch (op.kind) {
        case JournalOperation::Kind::Rename:
            text += "rename\t" + escape(op.source) + "\t" + escape(op.target) + "\n";
            break;
        // The log entry travels in the journal so that a later run finishing the purge can still
        // write it; its line ends are escaped.
        case JournalOperation::Kind::Remove:
            text += "remove\t" + escape(op.target) + "\t" + escape(op.log_entry) + "\n";
            break;
        case JournalOperation::Kind::MakeDirectory:
            text += "mkdir\t" + escape(op.target) + "\t" + mode_text(op.mode) + "\n";
            break;
        case JournalOperation::Kind::Symlink:
            text += "symlink\t" + escape(op.source) + "\t" + escape(op.target) + "\n";
            break;
        }
    }
    // The closing line lets the parser recognise a journal that was cut off at a line boundary.
    return text + "end\n";
}

// Splits a line at its tabs and undoes escape() in the same pass. An escaped tab therefore lands
// inside a field and does not divide it. On false the fields hold only what was read up to the
// fault.
bool journal_split_fields(const std::string &line, std::vector<std::string> &fields)
{
    // Starting with one empty field means that an empty line gives one field, so fields[0] exists
    // after success.
    fields.assign(1, std::string());
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '\t') {
            fields.emplace_back();
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return false;
        } else if (c != '\\') {
            fields.back() += c;
        } else if (i + 1 < line.size() && (line[i + 1] == '\\' || line[i + 1] == 't' || line[i + 1] == 'n')) {
            ++i;
            fields.back() += line[i] == 't' ? '\t' : line[i] == 'n' ? '\n' : '\\';
        } else if (i + 3 < line.size() && line[i + 1] == 'x' && hex_value(line[i + 2]) >= 0 &&
                   hex_value(line[i + 3]) >= 0) {
            // With "\x1b" the digits 1 and 11 give 1 * 16 + 11 = 27. The decoded byte may be a
            // control character or NUL, so names still need the checks of journal_check().
            fields.back() += static_cast<char>(hex_value(line[i + 2]) * 16 + hex_value(line[i + 3]));
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

// Gives code outside this file the same escaping, to be read back with journal_split_fields().
std::string journal_escape_field(const std::string &field)
{
    return escape(field);
}

// Checks form only: the line order, the number of fields and the spelling of keys. Whether the
// named files may be touched is decided by journal_check(), which must run before a journal read
// from disk is applied. On failure the journal is left partly filled.
bool journal_parse(const std::string &text, Journal &journal, std::string &problem)
{
    journal = Journal{};
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            // A last line without its newline shows a text that stops midway, so the whole journal
            // is refused and not just that line.
            problem = "its last line is not ended";
            return false;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    auto bad = [&](std::size_t index, const std::string &why) {
        problem = "line " + std::to_string(index + 1) + ": " + why;
        return false;
    };
    // Four is the least a journal can have: header, verb, stage and "end". The size is tested
    // first so that the fixed indexes below exist.
    if (lines.size() < 4 || lines[0] != kHeader)
        return bad(0, "not a journal of this tool");
    if (lines.back() != "end")
        return bad(lines.size() - 1, "it does not end with \"end\"");
    std::vector<std::string> fields;
    if (!journal_split_fields(lines[1], fields) || fields.size() != 2 || fields[0] != "verb")
        return bad(1, "no verb");
    if (fields[1] == "install")
        journal.verb = JournalVerb::Install;
    else if (fields[1] == "purge")
        journal.verb = JournalVerb::Purge;
    else if (fields[1] == "regenerate")
        journal.verb = JournalVerb::Regenerate;
    else
        return bad(1, "an unknown verb");
    if (!journal_split_fields(lines[2], fields) || fields.size() != 2 || fields[0] != "stage")
        return bad(2, "no stage");
    journal.stage = fields[1];
    // Runs from the line after the stage to the one before "end"; with exactly four lines it does
    // not run, and a journal without changes is accepted.
    for (std::size_t i = 3; i + 1 < lines.size(); ++i) {
        if (!journal_split_fields(lines[i], fields))
            return bad(i, "a field with a control character or a bad escape");
        const std::string &key = fields[0];
        JournalOperation op;
        if (key == "version" && fields.size() == 6) {
            if (!journal.operations.empty())
                return bad(i, "a version after the changes");
            journal.versions.push_back({fields[1], fields[2], fields[3], fields[4], fields[5]});
            continue;
        }
        if (key == "rename" && fields.size() == 3) {
            op.kind = JournalOperation::Kind::Rename;
            op.source = fields[1];
            op.target = fields[2];
        } else if (key == "remove" && fields.size() == 3) {
            op.kind = JournalOperation::Kind::Remove;
            op.target = fields[1];
            op.log_entry = fields[2];
        } else if (key == "mkdir" && fields.size() == 3) {
            op.kind = JournalOperation::Kind::MakeDirectory;
            op.target = fields[1];
            if (!parse_mode(fields[2], op.mode))
                return bad(i, "a bad mode");
        } else if (key == "symlink" && fields.size() == 3) {
            op.kind = JournalOperation::Kind::Symlink;
            op.source = fields[1];
            op.target = fields[2];
        } else {
            return bad(i, "not an entry of a journal");
        }
        journal.operations.push_back(op);
    }
    return true;
}

// Judges a parsed journal as outside data, stopping at the first fault with its reason in problem.
// The stage and the versions are checked before the operations because check_operation() measures
// purge targets against those versions.
bool journal_check(const Journal &journal, std::string &problem)
{
    const std::vector<std::string> stage = components_of(journal.stage);
    if (!acceptable(journal.stage, problem, "the stage"))
        return false;
    // The stage must be exactly two components, data and a name with the stage prefix plus at
    // least one more character. The whole tree at this path is removed once the journal is
    // finished, so a looser match could delete other things.
    if (stage.size() != 2 || stage[0] != "data" || !starts_with(stage[1], kSubsLibraryStagePrefix) ||
        stage[1].size() == std::strlen(kSubsLibraryStagePrefix)) {
        problem = "the stage \"" + subs_quote(journal.stage) + "\" is not a stage of this tool in data";
        return false;
    }
    if (!journal.versions.empty() && journal.verb != JournalVerb::Purge) {
        problem = std::string("versions in the journal of a ") + verb_word(journal.verb);
        return false;
    }
    for (const JournalVersion &v : journal.versions) {
        if (!v.configuration.empty() &&
            (!acceptable(v.configuration, problem, "the configuration file") || !ends_with(v.configuration, ".kvl") ||
             subs_is_own_name(v.configuration))) {
            // acceptable() fills in its own reason; the tests for the .kvl ending and for own
            // names leave none, so it is supplied here.
            if (problem.empty())
                problem = "the configuration file \"" + subs_quote(v.configuration) + "\" is not one";
            return false;
        }
        if (!acceptable_name(v.install_name, problem, "the platform") ||
            !acceptable_name(v.model, problem, "the model") || !acceptable_name(v.platform, problem, "the platform") ||
            !acceptable_name(v.version, problem, "the version"))
            return false;
    }
    for (const JournalOperation &op : journal.operations)
        if (!check_operation(journal, op, problem))
            return false;
    return true;
}

// Applies the operations in their recorded order and stops at the first failure, leaving the
// earlier ones done. The caller keeps the journal then, and the next run goes through the list
// again from the start.
bool journal_apply(const SubsLibrary &library, const Journal &journal)
{
    for (const JournalOperation &op : journal.operations)
        if (!apply_operation(library, journal, op))
            return false;
    // The changes must be on disk before the caller removes the journal; in the other order a
    // crash could lose changes that nothing records any more.
    if (!library.sync())
        return failed_change(library, "sync", "");
    return true;
}

// Tells whether recovery has something to do, without changing anything. In doubt it says true, as
// when a name cannot be examined or data cannot be listed. A refused journal does not count;
// journal_report_refused() looks for that.
bool journal_pending(const SubsLibrary &library)
{
    // What cannot be told is for journal_recover to say.
    struct stat st;
    for (const char *name : {kJournalPath, kPurgeRecordPath})
        if (library.stat(name, st, SubsLast::NoFollow) || errno != ENOENT)
            return true;
    std::vector<std::string> names;
    return !library.list("data", names) || std::any_of(names.begin(), names.end(), is_debris);
}

// Finding a refused journal is not a failure: it is reported and the result is still true. False
// means only that its presence could not be determined.
bool journal_report_refused(const SubsLibrary &library)
{
    bool failed = false;
    if (present(library, kJournalRefusedPath, failed))
        tarn_messagef(0, "Error: A refused journal lies in %s: nothing of it was done.  Look at it, then remove it.\n",
                      quoted(library.shown(kJournalRefusedPath)).c_str());
    return !failed;
}

// Works in a fixed order: the journal, then the purge record, then leftovers in data. An
// unfinished step ends the sequence, because remove_debris() would also delete the stage that a
// remaining journal needs. After a refused journal its stage is no longer needed and goes with the
// rest.
bool journal_recover(const SubsLibrary &library)
{
    bool finished = finish_journal(library);
    bool failed = false;
    // A record that is refused is put aside: it is handled.
    if (finished && present(library, kPurgeRecordPath, failed)) {
        purge_finish_recorded(library);
        // Whether the record is still there is what tells success, so the file is looked for again
        // after the attempt.
        finished = !present(library, kPurgeRecordPath, failed);
    }
    // A journal that stays names its stage: that one is no debris.
    return finished && !failed && remove_debris(library);
}

// Finds the file to be replaced when relative may be a symbolic link, so that a rename replaces
// the file and leaves the link in place. Returns its name below the root in target and its
// permissions in mode; on false errno says why.
bool journal_write_target(const SubsLibrary &library, const std::string &relative, std::string &target,
                          mode_t &mode)
{
    mode = 0644;
    if (!library.resolves_inside(relative)) {
        errno = EXDEV;
        return false;
    }
    target = relative;
    struct stat st;
    // The limit ends chains of links that lead back to themselves; a chain still at a link after
    // 40 rounds gives ELOOP below.
    for (int hops = 0; hops < 40; ++hops) {
        // A missing file is a good result: target is the name to create, and mode keeps the 0644
        // set above.
        if (!library.stat(target, st, SubsLast::NoFollow))
            return errno == ENOENT;
        if (!S_ISLNK(st.st_mode))
            break;
        std::optional<std::string> text = library.read_link(target);
        if (!text)
            return false;
        std::optional<std::string> next;
        if (!text->empty() && (*text)[0] == '/') {
            next = library.relative_of(*text);
        } else if (link_stays_inside(target, *text)) {
            // Read as written: the comparison below proves it is the file the link names.
            std::vector<std::string> parts = components_of(target);
            // For the link "models/a/x.kvl" with text "../b/y.kvl" this starts from models/a,
            // steps back to models and ends at "models/b/y.kvl". pop_back() never meets an empty
            // list, since link_stays_inside() has walked the same parts.
            parts.pop_back();
            for (const std::string &part : components_of(*text)) {
                if (part == "..")
                    parts.pop_back();
                else if (!part.empty() && part != ".")
                    parts.push_back(part);
            }
            std::string joined;
            for (const std::string &part : parts)
                joined += (joined.empty() ? "" : "/") + part;
            next = joined;
        }
        // No name was found below the root, or the link points at the root itself; neither can be
        // replaced as a file.
        if (!next || next->empty()) {
            errno = EXDEV;
            return false;
        }
        target = *next;
    }
    if (S_ISLNK(st.st_mode)) {
        errno = ELOOP;
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    struct stat followed;
    // Taking ".." as text gives another place than the system does when a directory on the way is
    // itself a link. Equal device and inode numbers show that both ways reach the same file.
    // Without a followed link there is nothing to compare.
    if (target != relative &&
        (!library.stat(relative, followed, SubsLast::FollowBeneath) || followed.st_dev != st.st_dev ||
         followed.st_ino != st.st_ino)) {
        errno = EXDEV;
        return false;
    }
    // Drops write permission for group and others and the special bits: 0664 becomes 0644, and
    // 0775 becomes 0755.
    mode = st.st_mode & 0755 & ~static_cast<mode_t>(S_ISUID | S_ISGID);
    return true;
}

// ---- The transaction ----------------------------------------------------------------------

LibraryTransaction::LibraryTransaction(JournalVerb verb) : verb_(verb)
{
    journal_.verb = verb;
}

LibraryTransaction::~LibraryTransaction() = default;

// Must succeed before files can be staged. Only a pointer to the library is kept, so the library
// must outlive the transaction.
bool LibraryTransaction::begin(const SubsLibrary &library)
{
    library_ = &library;
    stage_ = std::make_unique<SubsLibraryStage>();
    if (!stage_->make(library, "data")) {
        // Saved because destroying the stage object may change errno. With stage_ empty again,
        // begun() is false and later staging calls fail with EBADF.
        const int error = errno;
        stage_.reset();
        errno = error;
        return false;
    }
    journal_.stage = stage_->relative();
    return true;
}

bool LibraryTransaction::begun() const
{
    return stage_ != nullptr;
}

const SubsLibrary &LibraryTransaction::library() const
{
    // Needs an earlier call of begin(), which sets the pointer even when it then fails to make the
    // stage.
    return *library_;
}

// The running number keeps two targets with the same last name, such as "a/x.kvl" and "b/x.kvl",
// apart in the one flat stage directory.
std::string LibraryTransaction::staged_name(const std::string &target)
{
    return std::to_string(++names_) + "." + subs_last_of(target);
}

// Writes new content into the stage through the callback and records its move to target. The
// target itself is untouched until commit(), and a failure records no operation.
bool LibraryTransaction::stage_file(const std::string &target, mode_t mode, const std::function<bool(FILE *)> &write)
{
    if (!stage_) {
        errno = EBADF;
        return false;
    }
    const std::string name = staged_name(target);
    SubsLibraryReplace file;
    if (!file.open(*library_, stage_->relative() + "/" + name, mode))
        return false;
    FILE *out = file.stream();
    // Cleared so that a callback that fails without setting errno is reported as EIO, not with a
    // stale error from an earlier call.
    errno = 0;
    // The explicit flush brings out write errors still hidden in the stream's buffer before the
    // file is committed to the stage.
    if (!out || !write(out) || std::fflush(out) != 0 || std::ferror(out)) {
        const int error = errno ? errno : EIO;
        file.discard();
        errno = error;
        return false;
    }
    if (!file.commit())
        return false;
    // This is the member function, which only records the operation; nothing is moved yet.
    rename(name, target);
    return true;
}

// Like stage_file(), but the staged name is a hard link to a file already in the library, so its
// content is not copied.
bool LibraryTransaction::stage_link(const std::string &source, const std::string &target)
{
    if (!stage_) {
        errno = EBADF;
        return false;
    }
    const std::string name = staged_name(target);
    if (!library_->hard_link(source, stage_->relative() + "/" + name))
        return false;
    rename(name, target);
    return true;
}

// Records only, as do the functions below. The operations are applied in the order of these calls,
// so a caller whose changes depend on each other must make the calls in that order.
void LibraryTransaction::rename(const std::string &staged_name, const std::string &target)
{
    journal_.operations.push_back({JournalOperation::Kind::Rename, staged_name, target, 0, ""});
}

void LibraryTransaction::remove(const std::string &target, const std::string &log_entry)
{
    journal_.operations.push_back({JournalOperation::Kind::Remove, "", target, 0, log_entry});
}

void LibraryTransaction::make_directory(const std::string &target, mode_t mode)
{
    journal_.operations.push_back({JournalOperation::Kind::MakeDirectory, "", target, mode, ""});
}

void LibraryTransaction::symlink(const std::string &text, const std::string &target)
{
    journal_.operations.push_back({JournalOperation::Kind::Symlink, text, target, 0, ""});
}

// Names a version the purge covers. When the journal is read back, removals below a model location
// are measured against this list.
void LibraryTransaction::version(const JournalVersion &version)
{
    journal_.versions.push_back(version);
}

bool LibraryTransaction::empty() const
{
    return journal_.operations.empty();
}

const Journal &LibraryTransaction::journal() const
{
    return journal_;
}

// Unchanged means there was nothing to do, NotStarted that no target was touched, Done that all is
// complete. Failed means that the journal remains for the next run, or that only the stage could
// not be removed at the end.
LibraryTransaction::Result LibraryTransaction::commit()
{
    if (empty() || !stage_)
        return Result::Unchanged;
    const SubsLibrary &library = *library_;
    // The staged files are synced as they are written; their names in the stage too.
    if (!library.sync_directory(stage_->relative())) {
        failed_change(library, "sync", stage_->relative());
        return Result::NotStarted;
    }
    {
        SubsLibraryReplace file;
        const std::string text = journal_text(journal_);
        // The journal goes into place as a whole by way of a replacement file, and it must be
        // there before the first target changes. Until then a stop leaves the library's files as
        // they were.
        if (!file.open(library, kJournalPath, 0600) || !file.stream() ||
            std::fwrite(text.data(), 1, text.size(), file.stream()) != text.size() || !file.commit()) {
            const int error = errno ? errno : EIO;
            tarn_messagef(0, "*** Error: could not write %s (%s) ***\n", quoted(library.shown(kJournalPath)).c_str(),
                          std::strerror(error));
            // A journal renamed into place whose directory could not be synced may still
            // be there: it goes (for sure) before its stage does, or both stay.
            struct stat st;
            // An error other than ENOENT leaves the question open, and the journal is then treated
            // as present.
            bool there = library.stat(kJournalPath, st, SubsLast::NoFollow) || errno != ENOENT;
            if (there && (!library.remove(kJournalPath) || !library.sync_directory("data"))) {
                // A journal that may survive still names this stage, so the stage must outlive the
                // transaction object for the next run to find its files.
                stage_->keep();
                tarn_messagef(0, "The journal %s stays: the next run finishes the change.\n",
                              quoted(library.shown(kJournalPath)).c_str());
                return Result::Failed;
            }
            tarn_message(0, "*** Nothing was changed. ***\n");
            return Result::NotStarted;
        }
    }
    // From here on the journal names the stage: it stays until the journal goes.
    stage_->keep();
    // The empty stage name makes retire_journal() leave the directory alone, because commit()
    // removes it below and reports a failure, which retire_journal() would pass over.
    if (!journal_apply(library, journal_) || !retire_journal(library, "")) {
        tarn_messagef(0, "The journal %s stays: the next run finishes the change.\n",
                      quoted(library.shown(kJournalPath)).c_str());
        return Result::Failed;
    }
    // The journal is gone, the change complete; a stage that cannot be removed is debris
    // the next run removes, but an error all the same.
    stage_.reset();
    if (library.remove_tree(journal_.stage) != 0 && errno != ENOENT) {
        failed_change(library, "remove", journal_.stage);
        return Result::Failed;
    }
    return Result::Done;
}
