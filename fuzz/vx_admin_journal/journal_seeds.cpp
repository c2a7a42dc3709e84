// Writes the seed corpus of fuzz_journal into the directory given: the journals an
// install, a purge and a regenerate write for the fuzzer's library (written by the tool's
// own journal_text, so they follow its format), and journals a member of the library's
// group could plant: entries that name places beside the library by "..", by a NUL or
// control byte, by an absolute path or through a link that leads out; changes a verb never
// makes; the tool's own files; a foreign stage; and texts that are no journal at all.

#include <fstream>
#include <string>
#include <vector>

#include "journal.h"
#include "journal_fuzz_library.h"

namespace {

using Kind = JournalOperation::Kind;

// Both names go into the operation unchecked, so a seed can also hold names that climb out. The
// staged name is relative to the journal's stage and the target to the library root:
// "2.vx_toc.dat" to "data/vx_toc.dat" moves data/.tavre-stage.fuzz00/2.vx_toc.dat over the cache.
// For the rename to find its source, the staged name must be one of those in
// fuzz_journal::kStaged.
JournalOperation rename_op(const std::string &staged, const std::string &target)
{
    // The initializers are positional, here and in the next three helpers: kind, staged name or
    // link text, target, mode, message. A change in the field order of JournalOperation must be
    // followed in all four.
    return {Kind::Rename, staged, target, 0, ""};
}

// The fuzz target accepts a removal only in a purge, below a model directory or of a file below
// lib/ whose name carries five digits. lib/x86_linux.lib/vx_unzip05201 passes by its 05201;
// lib/x86_linux.lib/libtavre.so does not.
JournalOperation remove_op(const std::string &target)
{
    return {Kind::Remove, "", target, 0, "Removed " + target + "\n"};
}

// The mode is octal and is stored as given. The default 0755 leaves group and others without write
// permission; 0777 and 01777 both include the bits 022, which the fuzz target reports on any new
// entry that is not a link.
JournalOperation mkdir_op(const std::string &target, mode_t mode = 0755)
{
    return {Kind::MakeDirectory, "", target, mode, ""};
}

// The link text is resolved from the directory that holds the link, not from the library root.
// "../../canary" at lib/out climbs from lib to the root, then to its parent, and so reaches the
// canary tree.
JournalOperation symlink_op(const std::string &text, const std::string &target)
{
    return {Kind::Symlink, text, target, 0, ""};
}

// The purge seeds share this record, except those whose attack lies in the record itself: one puts
// an absolute path in the first field, another leaves that field empty and names "up" and "canary"
// so that the path runs through the link models/up.
const JournalVersion kPurged = {"data/x86_linux.kvl", "x86_linux", "kt51", "x86_linux", "01000"};

// Puts a journal together in memory without judging it, so a verb can be paired with operations it
// never makes. Left out, the versions are empty and the stage is the one the fuzz target prepares.
Journal journal(JournalVerb verb, std::vector<JournalOperation> operations, std::vector<JournalVersion> versions = {},
                const std::string &stage = fuzz_journal::kStage)
{
    Journal made;
    made.verb = verb;
    made.stage = stage;
    made.versions = std::move(versions);
    made.operations = std::move(operations);
    return made;
}

// The name becomes a file name in the corpus directory, so it must be unique and hold no slash.
// The text is a std::string because a journal may contain NUL bytes.
struct Seed {
    const char *name;
    std::string text;
};

}  // namespace

int main(int argc, char **argv)
{
    // Exactly one argument is accepted; otherwise the exit status is 2 and nothing is written.
    if (argc != 2)
        return 2;
    // In the purge seeds this rename comes before the removals: the staged configuration lists
    // only kt51 01002, so it no longer names 01000 when that version's file goes.
    const JournalOperation configuration = rename_op("1.x86_linux.kvl", "data/x86_linux.kvl");
    const JournalOperation cache = rename_op("2.vx_toc.dat", "data/vx_toc.dat");
    // The canary token stays literal here, because the scratch path exists only once the fuzz
    // target runs and replaces it. In purge_nul the explicit length 10 keeps the NUL and the
    // "/canary" behind it; without it the string would end at "..". The last four texts are
    // written by hand, since journal_text is not used for input that departs from its format.
    const std::vector<Seed> seeds = {
        // What the verbs write.
        {"install", journal_text(journal(JournalVerb::Install,
                                         {mkdir_op("models/kt51/x86_linux"),
                                          rename_op("3.kt5101003.mdl", "models/kt51/x86_linux/kt5101003.mdl"),
                                          rename_op("4.x86_linuxtavre01001.kvd", "data/x86_linuxtavre01001.kvd"),
                                          symlink_op("kt5101003.mdl", "models/kt51/x86_linux/kt51.mdl"),
                                          configuration, cache}))},
        {"purge", journal_text(journal(JournalVerb::Purge,
                                       {configuration, cache, remove_op("models/kt51/x86_linux/kt5101000.mdl"),
                                        remove_op("lib/x86_linux.lib/vx_unzip05201")},
                                       {kPurged}))},
        {"purge_whole_model", journal_text(journal(JournalVerb::Purge, {configuration, cache, remove_op("models/kt51")},
                                                   {kPurged}))},
        {"regenerate", journal_text(journal(JournalVerb::Regenerate,
                                            {rename_op("5.x86_linuxAbCdEf.kvl", "data/x86_linuxAbCdEf.kvl"),
                                             configuration, cache}))},
        // Places beside the library.
        {"purge_parent", journal_text(journal(JournalVerb::Purge, {remove_op("models/kt51/../../../canary")}, {kPurged}))},
        {"purge_nul", journal_text(journal(JournalVerb::Purge, {remove_op(std::string("..\0/canary", 10))}, {kPurged}))},
        {"purge_control", journal_text(journal(JournalVerb::Purge, {remove_op("models/\x01/../../canary\n")}, {kPurged}))},
        {"purge_through_link", journal_text(journal(JournalVerb::Purge, {remove_op("models/up/canary")},
                                                    {{"", "x86_linux", "up", "canary", "01000"}}))},
        {"purge_absolute_configuration",
         journal_text(journal(JournalVerb::Purge, {configuration},
                              {{std::string(fuzz_journal::kCanaryToken) + "/sub/x86_linux.kvl", "x86_linux", "kt51", "x86_linux", "01000"}}))},
        {"regenerate_through_link",
         journal_text(journal(JournalVerb::Regenerate, {rename_op("1.x86_linux.kvl", "doc/shared/sub/x86_linux.kvl")}))},
        {"install_links_out", journal_text(journal(JournalVerb::Install,
                                                   {symlink_op("../../canary", "lib/out"),
                                                    symlink_op(fuzz_journal::kCanaryToken, "lib/canary"),
                                                    symlink_op("../../../../..", "models/kt51/x86_linux/deep"),
                                                    symlink_op("x", "doc/shared/made")}))},
        {"install_through_links", journal_text(journal(JournalVerb::Install,
                                                       {mkdir_op("doc/shared/made"), mkdir_op("models/up/made"),
                                                        rename_op("3.kt5101003.mdl", "models/up/canary/keep.txt")}))},
        {"install_open_modes", journal_text(journal(JournalVerb::Install, {mkdir_op("lib/open", 0777),
                                                                          mkdir_op("lib/sticky", 01777)}))},
        // Changes a verb never makes, and the tool's own files.
        {"purge_own_files", journal_text(journal(JournalVerb::Purge,
                                                 {remove_op("models"), remove_op("data"),
                                                  remove_op("lib/x86_linux.lib/libtavre.so"),
                                                  remove_op("data/vx_admin.lock")},
                                                 {kPurged}))},
        {"regenerate_removes", journal_text(journal(JournalVerb::Regenerate, {remove_op("models/kt51")}))},
        {"regenerate_replaces_library",
         journal_text(journal(JournalVerb::Regenerate, {rename_op("2.vx_toc.dat", "lib/x86_linux.lib/libtavre.so")}))},
        {"install_own_files", journal_text(journal(JournalVerb::Install,
                                                   {rename_op("1.x86_linux.kvl", "data/vx_admin.lock"),
                                                    rename_op("2.vx_toc.dat", "data/vx_purge.pending"),
                                                    symlink_op("x86_linux.kvl", "data/vx_admin.journal")}))},
        // Stages that are not the dead run's, and staged names that leave the stage.
        {"stage_outside", journal_text(journal(JournalVerb::Regenerate, {configuration}, {}, "data/../../canary"))},
        {"stage_absolute", journal_text(journal(JournalVerb::Regenerate, {configuration}, {}, fuzz_journal::kCanaryToken))},
        {"stage_models", journal_text(journal(JournalVerb::Install, {configuration}, {}, "models/kt51"))},
        {"staged_name_leaves", journal_text(journal(JournalVerb::Regenerate,
                                                    {rename_op("../../../canary/keep.txt", "data/x86_linux.kvl"),
                                                     rename_op("../x86_linuxtavre01000.kvd", "data/a.kvl")}))},
        // No journal of this tool.
        {"no_end", "# vx_admin journal 1\nverb\tpurge\nstage\tdata/.tavre-stage.fuzz00\nremove\tmodels/kt51\t\n"},
        {"unknown_verb", "# vx_admin journal 1\nverb\texport\nstage\tdata/.tavre-stage.fuzz00\nend\n"},
        {"older_record", "remove ../canary\nversion @CANARY@/sub/x86_linux.kvl\n"},
        {"empty", ""},
    };
    for (const Seed &seed : seeds) {
        // Binary mode keeps control bytes and line ends exact, and truncation replaces a seed left
        // by an earlier run. Opening alone creates the file, which is all the "empty" seed needs.
        std::ofstream out(std::string(argv[1]) + "/" + seed.name, std::ios::binary | std::ios::trunc);
        out << seed.text;
        // A failed open also leaves the stream in a failed state, so a missing directory ends the
        // run here with status 1. Seeds written before the failure stay in place.
        if (!out)
            return 1;
    }
    return 0;
}
