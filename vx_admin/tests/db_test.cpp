// The library directory and the in-memory databases: choosing and opening a library in
// batch and in the window, reading its table of contents a model at a time, the batch
// opening's statuses, the cross check, the chooser's database and the filters.

#include "db.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fileio.h"
#include "library_tree.h"
#include "message_recorder.h"
#include "messages.h"
#include "tarntoc_platform.h"
#include "case_name.h"
#include "test_files.h"
#include "toc_fixture.h"

namespace fs = std::filesystem;

namespace {

using tavre_test::LibraryTree;

// A library whose table of contents holds `count` models m000, m001, ... with one
// version on the tool's platform.
void write_models_toc(const std::string &root, int count)
{
    // The table built by numbered_toc is a temporary that lives until the end of this full
    // expression, so the raw pointer handed to toc_text stays valid while the text is made.
    write_file(root + "/data/vx_toc.dat",
               toc_test::toc_text(toc_test::numbered_toc(count, Tarntoc_own_platform()).get()));
}

// Base of the tests here that work on the library globals. Each test starts in batch mode with no
// KVL_HOME and a freshly initialized database, so a test that needs the window or a library says
// so itself.
class DbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::unsetenv("KVL_HOME");
        // Batch mode is the default for the tests; those that exercise questions and dialogs set
        // this to 0 before their first call.
        command_line_mode = 1;
        tarn_no_library_selected = 0;
        // Run once before and once after each test, because the library root, the tables of
        // contents and kvl_database are globals that would otherwise carry over into the next test
        // in the same process.
        db_initialize();
    }
    void TearDown() override { db_initialize(); }

    // A member, so it is in place before SetUp and until after TearDown; messages sent while the
    // database is initialized go to it as well.
    MessageRecorder recorder{0};
};

// ---- Choosing the library in batch mode -------------------------------------------

struct BatchCheckCase {
    const char *name;
    // Gets the path that KVL_HOME will hold and puts there what the case needs. It may create
    // nothing, which is how the missing root is made.
    void (*setup)(const std::string &root);  // null: KVL_HOME is not set
    // Passed straight to db_check_kvl_home. The two rows whose root is a file differ only here:
    // mode 1 complains of no read/write directory, mode 2 of no readable one.
    int mode;
    // Both the expected return value and, inverted, the expected tarn_no_library_selected.
    int chosen;
    // Expected tarn_new_library: 1 when a directory is accepted although it holds no models
    // directory yet, 0 for a complete tree and for each refusal.
    int new_library;
    const char *warning;  // "%s" stands for the root; null: none
};

// A templates directory decides compatibility: with kellib inside it the root is accepted, without
// kellib it is refused. The rows before and after this check cover roots that are absent, bare,
// complete, or not directories at all.
const BatchCheckCase batch_check_cases[] = {
    {"no KVL_HOME", nullptr, 1, 0, 0, nullptr},
    {"complete library", [](const std::string &root) { LibraryTree tree(root); }, 1, 1, 0, nullptr},
    {"without models directory", [](const std::string &root) { fs::create_directories(root + "/data"); }, 1, 1,
     1, nullptr},
    {"templates with the marker",
     [](const std::string &root) { fs::create_directories(root + "/templates/kellib"); }, 1, 1, 1, nullptr},
    {"templates without the marker",
     [](const std::string &root) {
         // The same complete tree is accepted two rows earlier, so the added templates directory
         // without kellib is the single cause of the refusal.
         LibraryTree tree(root);
         fs::create_directories(root + "/templates");
     },
     1, 0, 0,
     "The KVL_HOME environment variable points to\nan incompatible version of the Kelvane Library.\n"
     "You must select a new location."},
    {"missing root", [](const std::string &) {}, 1, 0, 0,
     "The KVL_HOME environment variable: %s, does not exist.\n"},
    {"root is a file", [](const std::string &root) { write_file(root, "not a library\n"); }, 1, 0, 0,
     "The KVL_HOME environment variable:\n %s\n does not point to a read/write directory."},
    {"root is a file, read access", [](const std::string &root) { write_file(root, "x"); }, 2, 0, 0,
     "The KVL_HOME environment variable:\n %s\n does not point to a readable directory."},
};

// Lets GoogleTest print a failing parameter by its name; without it the struct would be shown as
// raw bytes.
std::ostream &operator<<(std::ostream &out, const BatchCheckCase &c)
{
    return out << c.name;
}

class BatchCheck : public DbTest, public ::testing::WithParamInterface<BatchCheckCase> {};

TEST_P(BatchCheck, RefusesWithItsTextOrChoosesTheLibrary)
{
    const BatchCheckCase &c = GetParam();
    std::string root = current_directory() + "/library";
    // With no setup the variable stays unset, as SetUp left it. Otherwise the setup runs first, so
    // the root is in its final state when the check looks at it.
    if (c.setup) {
        c.setup(root);
        ::setenv("KVL_HOME", root.c_str(), 1);
    }
    // Taken after the setup and before the call, so the comparison at the end catches a root that
    // the check itself made or removed.
    bool existed = fs::exists(root);
    EXPECT_EQ(db_check_kvl_home(c.mode), c.chosen);
    EXPECT_EQ(tarn_no_library_selected, c.chosen ? 0 : 1);
    EXPECT_EQ(tarn_new_library, c.new_library);
    std::vector<std::string> expected;
    if (c.warning) {
        std::string text = c.warning;
        // The search may fail: the text about an incompatible version does not name the root. Only
        // the first "%s" is replaced, and no text in the table has a second.
        if (std::size_t at = text.find("%s"); at != std::string::npos)
            text.replace(at, 2, root);
        expected.push_back(text);
    }
    // Compares the whole list, so a case without a warning also proves that nothing was said, and
    // a refusal that it was said once.
    EXPECT_EQ(recorder.warnings(), expected);
    EXPECT_TRUE(recorder.sink().dialogs.empty()) << "batch mode never opens the library dialog";
    EXPECT_EQ(fs::exists(root), existed) << "batch mode never creates the root";
}

INSTANTIATE_TEST_SUITE_P(Cases, BatchCheck, ::testing::ValuesIn(batch_check_cases), case_name<BatchCheckCase>);

// ---- Choosing the library in the window ---------------------------------------------

TEST_F(DbTest, WindowOffersToCreateAMissingRootAndShowsTheLibrary)
{
    command_line_mode = 0;
    // Two levels are missing, "new" and "library" below it, so a yes must create the parent as
    // well as the root itself.
    std::string root = current_directory() + "/new/library";
    ::setenv("KVL_HOME", root.c_str(), 1);
    // Queues a yes for the one question expected. The questions are compared as a whole list
    // below, so asking twice would fail.
    recorder.sink().answers = {1};
    EXPECT_EQ(db_check_kvl_home(1), 1);
    EXPECT_EQ(recorder.sink().questions,
              std::vector<std::string>{"The KVL_HOME environment variable:\n " + root +
                                       "\n does not point to a directory that exists.\nDo you wish to create it?"});
    EXPECT_TRUE(fs::is_directory(root));
    // The root just created is empty and so has no models directory, which makes it a new library.
    EXPECT_EQ(tarn_new_library, 1);
    EXPECT_EQ(recorder.sink().libraries, std::vector<std::string>{root});
}

TEST_F(DbTest, WindowRefusalOpensTheLibraryDialogOnTheRoot)
{
    command_line_mode = 0;
    std::string root = current_directory() + "/absent";
    ::setenv("KVL_HOME", root.c_str(), 1);
    recorder.sink().answers = {0};
    // What the dialog will report once it is opened. It differs from the queued answer 0, so the
    // result 1 can only have come from the dialog and not from the refused question.
    recorder.sink().dialog_result = 1;
    EXPECT_EQ(db_check_kvl_home(1), 1) << "the dialog's answer is the result";
    EXPECT_FALSE(fs::exists(root));
    // The dialog is opened once and offers the refused root as its starting point, even though
    // that directory does not exist.
    EXPECT_EQ(recorder.sink().dialogs, std::vector<std::string>{root});
    EXPECT_EQ(tarn_no_library_selected, 0) << "the library the dialog opened is selected";
}

TEST_F(DbTest, TheLibraryDialogsAnswerDecidesWhetherALibraryIsSelected)
{
    // Mode 0 always asks; the flag follows the dialog's answer, whatever it was before.
    command_line_mode = 0;
    for (int answer : {1, 0, 1}) {
        SCOPED_TRACE(answer);
        recorder.sink().dialog_result = answer;
        tarn_no_library_selected = !answer;
        EXPECT_EQ(db_check_kvl_home(0), answer);
        EXPECT_EQ(tarn_no_library_selected, !answer);
    }
}

// ---- The library dialog's OK ----------------------------------------------------------

TEST_F(DbTest, DialogOkOpensTheDirectoryOfARegularFile)
{
    command_line_mode = 0;
    LibraryTree tree("lib");
    write_file(tree.Root() + "/data/x86_linux.kvl", "%PLT x86_linux\n");
    // Leftovers of an earlier library. One entry in each container is enough to show that opening
    // another library empties both; the null entry is only there to be cleared.
    kvl_database.push_back({0, "m1", "01000", "x"});
    lib_toc.entries.push_back(nullptr);
    // Set against the expected outcome, so the check for 0 below shows that opening the library
    // resets the flag.
    tarn_no_library_selected = 1;

    // The blanks in front are dropped, and because the text names a regular file, the directory
    // holding it is opened: lib/data/x86_linux.kvl leads to the data directory of lib.
    EXPECT_EQ(check_kvl_home_ok("  lib/data/x86_linux.kvl"), 1);
    EXPECT_EQ(tarn_no_library_selected, 0);
    std::string opened = tree.Root() + "/data";
    EXPECT_EQ(db_library_root(), opened);
    EXPECT_EQ(recorder.messages(), "Library: " + opened + " opened\n\n");
    EXPECT_EQ(tarn_new_library, 1) << "data holds no models directory";
    EXPECT_TRUE(kvl_database.empty());
    EXPECT_TRUE(lib_toc.entries.empty());
    // The trimmed text is remembered, not the directory it was resolved to.
    EXPECT_EQ(db_library_dialog_text(), "lib/data/x86_linux.kvl") << "the text entered is offered again";
}

struct DialogCase {
    const char *name;
    const char *text;
    // Answers queued for the question whether to create the directory; empty where no question is
    // expected.
    std::vector<int> answers;
    int result;
    // Whether a directory stands at the path afterwards. It separates "refused before creating"
    // from "created, then refused", which the result alone cannot do.
    bool exists_after;
    const char *warning;  // "%s": the expanded path
};

// The two rows with unusable characters queue a yes and still expect no directory, so consent to
// create it does not get round the check of the path. The row "old" expects one because the test
// makes it beforehand.
const DialogCase dialog_cases[] = {
    {"empty text", " \t", {}, 0, false, nullptr},
    {"missing, answered no", "fresh", {0}, 0, false, nullptr},
    {"missing, answered yes", "fresh", {1}, 1, true, nullptr},
    {"incompatible library", "old", {}, 0, true,
     "The path %s \npoints to an incompatible version of the Kelvane Library.\nYou must select a new location."},
    // The session library would refuse such a library: refused before it is made.
    {"a blank in the path", "my library", {1}, 0, false,
     "Error: The library path %s cannot be used: it holds a blank.\nThe session library refuses a library whose "
     "path holds blanks or characters that are not printable.\n"},
    {"a control character in the path", "lib\x01rary", {1}, 0, false,
     "Error: The library path %s cannot be used: it holds a control character or a character that is not "
     "printable.\nThe session library refuses a library whose path holds blanks or characters that are not "
     "printable.\n"},
};

std::ostream &operator<<(std::ostream &out, const DialogCase &c)
{
    return out << c.name;
}

class DialogOk : public DbTest, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(DialogOk, AnswersAndRefusals)
{
    const DialogCase &c = GetParam();
    command_line_mode = 0;
    // Made for each row though only "old" uses it: templates without kellib inside marks the
    // directory as an incompatible library.
    fs::create_directories("old/templates");
    recorder.sink().answers.assign(c.answers.begin(), c.answers.end());
    std::string path = current_directory() + "/" + std::string(c.text);
    EXPECT_EQ(check_kvl_home_ok(c.text), c.result);
    EXPECT_EQ(fs::is_directory(path), c.exists_after);
    std::vector<std::string> expected;
    if (c.warning) {
        // As messages show a path: control characters as '?'.
        std::string shown = path;
        // The bytes are taken as unsigned because a signed char of 0x80 or more would be negative
        // and pass for a control character. For example, the byte 1 in the last row's path turns
        // it into "lib?rary".
        std::replace_if(shown.begin(), shown.end(), [](unsigned char ch) { return ch < 0x20; }, '?');
        std::string text = c.warning;
        // Used without testing the search: each warning in this table contains "%s", and a new row
        // with a warning must do so too.
        text.replace(text.find("%s"), 2, shown);
        expected.push_back(text);
    }
    EXPECT_EQ(recorder.warnings(), expected);
    // The only row that succeeds creates its directory, hence the new library. A refusal has to
    // leave KVL_HOME unset, as SetUp left it, so that a rejected path does not become the current
    // library.
    if (c.result) {
        EXPECT_EQ(tarn_new_library, 1);
    } else {
        EXPECT_EQ(::getenv("KVL_HOME"), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DialogOk, ::testing::ValuesIn(dialog_cases), case_name<DialogCase>);

// ---- Reading the library a model at a time -------------------------------------------

// The status texts of reading a library of `count` models to its end, and the calls it took.
std::vector<std::string> read_whole_library(MessageRecorder &recorder, int count, int *calls)
{
    // Lives only while the library is read; what the callers inspect afterwards is the table of
    // contents held in lib_toc and the returned copy of the statuses.
    LibraryTree tree("lib");
    write_models_toc(tree.Root(), count);
    ::setenv("KVL_HOME", tree.Root().c_str(), 1);
    *calls = 1;
    // Argument 1 starts a read and 0 continues it; a nonzero result means the read is over. The
    // first call is already counted, so a read that ends at once reports one call.
    for (int done = read_kvl_home(1); !done; done = read_kvl_home(0))
        ++*calls;
    return recorder.sink().statuses;
}

TEST_F(DbTest, ProgressOfTwoHundredFiftyModelsComesEveryFourthModel)
{
    int calls = 0;
    std::vector<std::string> statuses = read_whole_library(recorder, 250, &calls);
    // 1 + 250 + 1 = 252 calls, of which all but the last return 0.
    EXPECT_EQ(calls, 252) << "the opening call, one per model, and the call that finds the end";
    ASSERT_GE(statuses.size(), 4u);
    EXPECT_EQ(statuses[0], "Reading Library...");
    EXPECT_EQ(statuses[1], "Reading Library... 0%");
    EXPECT_EQ(statuses[2], "Reading Library... 2%");
    EXPECT_EQ(statuses[3], "Reading Library... 4%");
    // The first status has no percentage. After it one comes at each fourth counter value, and 248
    // / 4 + 1 = 63. The text rises by two per status, whatever share of the models has really been
    // read.
    EXPECT_EQ(statuses.size(), 1u + 63u) << "counter 0, 4, ..., 248 of 251 unfinished calls";
    ASSERT_NE(lib_toc.toc, nullptr);
    EXPECT_EQ(lib_toc.toc->models.count(), 250);
    EXPECT_EQ(read_kvl_home(0), 1) << "a library read to its end stays read";
}

TEST_F(DbTest, ProgressOfFiftyModelsUsesTheMinimumStep)
{
    int calls = 0;
    std::vector<std::string> statuses = read_whole_library(recorder, 50, &calls);
    // The counters 0, 2, ..., 50 give 26 percentages after the opening text. The 26th is 25 steps
    // of two percent on from zero, so a short library ends at 50%.
    EXPECT_EQ(statuses.size(), 1u + 26u) << "every second of 51 unfinished calls";
    EXPECT_EQ(statuses.back(), "Reading Library... 50%");
}

TEST_F(DbTest, ProgressPercentageStopsAtAHundred)
{
    int calls = 0;
    std::vector<std::string> statuses = read_whole_library(recorder, 120, &calls);
    EXPECT_EQ(statuses.back(), "Reading Library... 100%");
    // 120 models make 121 unfinished calls and, at every second one, 61 percentages. The one at
    // index 50 is the first to reach 100, and those at index 50 to 60 are 11 texts held at that
    // limit.
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "Reading Library... 100%"), 11);
}

// A sink whose status field dispatches an event that reads again, as a click on
// "Open Library..." could while a message is being shown.
class ReenteringSink : public CaptureSink {
public:
    // Records the status first and then asks for a new read in the middle of the current one. If
    // that inner call really started reading, it would send a status of its own and come back here
    // again and again.
    void set_status(const char *text) override
    {
        CaptureSink::set_status(text);
        nested_results.push_back(read_kvl_home(1));
    }
    // One result for each status received, in the same order.
    std::vector<int> nested_results;
};

TEST_F(DbTest, ReadingCalledFromWithinAReadChangesNothing)
{
    LibraryTree tree("lib");
    write_models_toc(tree.Root(), 3);
    ::setenv("KVL_HOME", tree.Root().c_str(), 1);
    ReenteringSink sink;
    // The sink is a local object, so the former one must be put back before the test returns;
    // otherwise later messages would go to a destroyed sink.
    TarnSink *saved = tarn_set_sink(&sink);
    int calls = 1;
    for (int done = read_kvl_home(1); !done; done = read_kvl_home(0))
        ++calls;
    tarn_set_sink(saved);
    // One opening call, three models and the call that finds the end: the same count as for a read
    // that nothing interrupts.
    EXPECT_EQ(calls, 5);
    // The inner calls return 1, "finished", so that a caller looping until the end stops at once
    // instead of driving the outer read.
    EXPECT_EQ(sink.nested_results, std::vector<int>(sink.statuses.size(), 1));
    ASSERT_NE(lib_toc.toc, nullptr);
    EXPECT_EQ(lib_toc.toc->models.count(), 3) << "the outer read went on with its own table of contents";
}

TEST_F(DbTest, UnreadableTableOfContentsEndsTheReadWithAWarning)
{
    LibraryTree tree("lib");
    ::setenv("KVL_HOME", tree.Root().c_str(), 1);
    // The tree has no table of contents, so the opening call ends the read itself; no further call
    // is needed.
    EXPECT_EQ(read_kvl_home(1), 1);
    EXPECT_EQ(recorder.warnings(),
              std::vector<std::string>{"Can't open table-of-contents file: " + tree.Root() + "/data/vx_toc.dat"});

    // The header announces the models of the sample, and the stray "%MOD" behind them would be a
    // broken record if the reader went on past that number.
    write_file(tree.Root() + "/data/vx_toc.dat", toc_test::toc_text(toc_test::sample_toc().get()) + "%MOD");
    recorder.clear();
    int done = read_kvl_home(1);
    while (!done)
        done = read_kvl_home(0);
    EXPECT_TRUE(recorder.warnings().empty()) << "text after the announced models is never read";
}

// ---- The batch opening ----------------------------------------------------------------

struct SetupCase {
    const char *name;
    const char *toc;  // content of data/vx_toc.dat; "sample": the sample; null: no file
    // Expected status of command_line_setup(0).
    int strict;
    // Expected status of command_line_setup(1), which is 0 in each row: a library was chosen, and
    // trouble with its table of contents is overlooked.
    int tolerant;
    const char *warning;  // "%s": the file's path
    int models;           // models held after a strict opening
};

// Strict statuses: 4 when there is no file, 2 when the header cannot be read, 3 when a later model
// record fails. In the last case the two models read before the failure are kept. The line in the
// text is the one that failed; in the bad header count row "many" is the fifth line.
const SetupCase setup_cases[] = {
    {"readable", "sample", 0, 0, nullptr, 3},
    {"missing", nullptr, 4, 0, "Error: can't find table-of-contents file %s", 0},
    // A file that opens but cannot be read is called unreadable, with the line.
    {"other version", "%VXTOC 2\n", 2, 0,
     "Can't read table-of-contents file: %s, line 1: Table of contents incompatible with reader.", 0},
    {"no header", "VXTOC\n", 2, 0, "Can't read table-of-contents file: %s, line 1: Table of contents appears corrupt.",
     0},
    {"garbage", "\x7f" "ELF\x02\x01\x01\n\xff\xfe garbage\n", 2, 0,
     "Can't read table-of-contents file: %s, line 1: Table of contents appears corrupt.", 0},
    {"bad header count", "%VXTOC 1\nr41\nsource\npip\nmany\n", 2, 0,
     "Can't read table-of-contents file: %s, line 5: Table of contents appears corrupt.", 0},
    // The file ends inside a model record: the line that could not be read is the one
    // after the last.
    {"truncated", "truncated sample", 3, 0,
     "Error #6 reading table-of-contents file\n%s, line @END@: Table of contents appears corrupt.", 2},
};

std::ostream &operator<<(std::ostream &out, const SetupCase &c)
{
    return out << c.name;
}

class CommandLineSetup : public DbTest, public ::testing::WithParamInterface<SetupCase> {};

TEST_P(CommandLineSetup, StatusOfEachTableOfContents)
{
    const SetupCase &c = GetParam();
    LibraryTree tree("lib");
    std::string path = tree.Root() + "/data/vx_toc.dat";
    std::string content;
    if (c.toc) {
        std::string text = c.toc;
        if (text == "sample" || text == "truncated sample") {
            text = toc_test::toc_text(toc_test::sample_toc().get());
            // Status 3 marks the truncated row. The text is cut just before the third model, so
            // the header still announces three models while two are there.
            if (c.strict == 3)
                text = text.substr(0, text.find("%MOD zfiles"));
        }
        write_file(path, text);
        // Kept for counting its lines below, where the line number in the expected text is worked
        // out.
        content = text;
    }
    ::setenv("KVL_HOME", tree.Root().c_str(), 1);

    // Both openings run on the same file, one after the other, so the tolerant one also shows that
    // a failed strict opening leaves nothing behind that disturbs the next.
    for (int tolerant : {0, 1}) {
        recorder.clear();
        EXPECT_EQ(command_line_setup(tolerant), tolerant ? c.tolerant : c.strict) << "tolerant " << tolerant;
        // A tolerant opening keeps silent about a file that is missing or has a bad header, but
        // still warns when reading breaks off among the models, since the table is then
        // incomplete.
        bool warned = c.warning && (!tolerant || c.strict == 3);
        std::vector<std::string> expected;
        if (warned) {
            std::string text = c.warning;
            if (std::size_t at = text.find("%s"); at != std::string::npos)
                text.replace(at, 2, path);
            // A file with n line ends has n complete lines, and the reader fails on the one after
            // them, n + 1.
            if (std::size_t at = text.find("@END@"); at != std::string::npos)
                text.replace(at, 5, std::to_string(std::count(content.begin(), content.end(), '\n') + 1));
            expected.push_back(text);
        }
        EXPECT_EQ(recorder.warnings(), expected) << "tolerant " << tolerant;
        if (!tolerant) {
            EXPECT_EQ(lib_toc.toc ? lib_toc.toc->models.count() : 0, c.models);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLineSetup, ::testing::ValuesIn(setup_cases), case_name<SetupCase>);

TEST_F(DbTest, CommandLineSetupWithoutUsableLibraryIsStatusOne)
{
    ::setenv("KVL_HOME", (current_directory() + "/absent").c_str(), 1);
    // Tolerance covers the table of contents only; without a library the opening fails even when
    // tolerant.
    EXPECT_EQ(command_line_setup(1), 1);
    EXPECT_EQ(recorder.messages(), "") << "\"Reading Library\" only once a library was chosen";
}

// ---- The cross check --------------------------------------------------------------

// Models "Zeta" and "alpha" (byte order puts the upper-case name first) on the tool's
// platform, and "beta" on another platform only.
class CrossCheck : public DbTest {
protected:
    void SetUp() override
    {
        // Has to come first: it unsets KVL_HOME, which this fixture then sets to a directory that
        // need not exist yet.
        DbTest::SetUp();
        ::setenv("KVL_HOME", (current_directory() + "/lib").c_str(), 1);
        toc_ = toc_test::new_toc();
        int own = toc_test::add_platform_data(toc_.get(), Tarntoc_own_platform());
        int other = toc_test::add_platform_data(toc_.get(), "hp700");
        // Only the tool's own platform is selected. "hp700" stays unselected, and that is what
        // makes "beta" count as not installed.
        toc_->platform_table.at(own)->selected = 1;
        zeta_ = add(toc_test::add_platform(toc_.get(), toc_test::add_model(toc_.get(), "Zeta", -1), own),
                    {"01000", "01001"});
        alpha_ = add(toc_test::add_platform(toc_.get(), toc_test::add_model(toc_.get(), "alpha", -1), own),
                     {"02000"});
        add(toc_test::add_platform(toc_.get(), toc_test::add_model(toc_.get(), "beta", -1), other), {"00100"});
        // Ownership passes to the global, so toc_ is null from here on and add() can no longer be
        // used. The records are not copied, so zeta_ and alpha_ still point into the table.
        lib_toc.toc = toc_.release();
    }

    tarntoc_platform *add(tarntoc_platform *platform, std::vector<std::string> versions)
    {
        for (const std::string &version : versions)
            toc_test::add_version(toc_.get(), platform, version);
        return platform;
    }

    // Sorts by byte order, which puts upper case first. The tests index kvl_database by position
    // in this order, not by the order in which they list the records.
    void configure(std::vector<KvlModelRecord> records)
    {
        kvl_database = std::move(records);
        std::sort(kvl_database.begin(), kvl_database.end(),
                  [](const KvlModelRecord &a, const KvlModelRecord &b) { return a.name < b.name; });
    }

    // The name must be in the table; the result of the search is used unchecked.
    int model_mark(const char *name) { return Tarntoc_util_find_model(lib_toc.toc, name)->mark; }

    toc_test::TocPtr toc_;
    tarntoc_platform *zeta_ = nullptr;
    tarntoc_platform *alpha_ = nullptr;
};

TEST_F(CrossCheck, MatchesNamesWithoutRegardToCaseWhateverTheirByteOrder)
{
    configure({{0, "alpha", "02000", "a.kvl"}, {0, "zeta", "01001", "a.kvl"}});
    // The result is the number of configured records found. The records run alpha, zeta while the
    // table runs Zeta, alpha, so walking both lists side by side in byte order would miss one of
    // the pairs.
    EXPECT_EQ(file_build_database(lib_toc), 2);
    EXPECT_EQ(kvl_database[0].found, 1);
    EXPECT_EQ(kvl_database[1].found, 1);
    EXPECT_EQ(model_mark("alpha") & 1, 1);
    EXPECT_EQ(model_mark("Zeta") & 1, 1);
    EXPECT_EQ(zeta_->mark & 1, 1);
    // Bit 1 is set on the model, its platform and the configured version 01001; the other version
    // of the same platform stays unmarked.
    EXPECT_EQ(zeta_->versions[0]->mark & 1, 0);
    EXPECT_EQ(zeta_->versions[1]->mark & 1, 1);
}

TEST_F(CrossCheck, AnUninstalledVersionOrPlatformIsNotFound)
{
    // Bits 1 and 4 are preset on two models to show which of them the check clears: it depends on
    // whether a configuration file names the model, not on whether it was found.
    Tarntoc_util_find_model(lib_toc.toc, "beta")->mark = 1 | 4;
    Tarntoc_util_find_model(lib_toc.toc, "Zeta")->mark = 1 | 4;
    // The model alpha exists but has only version 02000, and "beta" exists in this version but
    // only on the unselected platform. Sorted, "ALPHA" stays first and is record 0.
    configure({{0, "ALPHA", "02001", "a.kvl"}, {0, "beta", "00100", "a.kvl"}});
    EXPECT_EQ(file_build_database(lib_toc), 0);
    EXPECT_EQ(kvl_database[0].found, 0);
    EXPECT_EQ(kvl_database[1].found, 0);
    EXPECT_EQ(alpha_->mark & 1, 1) << "the platform record was looked at";
    EXPECT_EQ(model_mark("Zeta"), 4) << "no configuration file names Zeta";
    EXPECT_EQ(model_mark("beta"), 1 | 4) << "a configured model keeps its marks when not found";
}

TEST_F(CrossCheck, ABuiltInModelCountsAsFoundByItsDescriptionFile)
{
    configure({{0, "kwelm_model", "01000", "a.kvl"}, {0, "tessik", "01000", "a.kvl"}});
    // Neither name is in the table of contents. This file, under the tool's platform and with the
    // version in its name, is all that sets the first record apart from the second.
    write_file("lib/models/kwelm_model/" + std::string(Tarntoc_own_platform()) + "/kwelm_model01000.mdl", "%MOD\n");
    EXPECT_EQ(file_build_database(lib_toc), 1);
    EXPECT_EQ(kvl_database[0].found, 1);
    EXPECT_EQ(kvl_database[1].found, 0);
}

// ---- The chooser's database and the filters ----------------------------------------

TEST_F(DbTest, ChooserDatabaseListsTimingVersionsInTheModesOrder)
{
    toc_test::TocPtr toc = toc_test::sample_toc();
    for (const auto &platform : toc->platform_table)
        platform->selected = platform->name == "x86_linux" ? 1 : 0;
    // A model whose timing-version name sorts last although its own name sorts first.
    tarntoc_model *first = toc_test::add_model(toc.get(), "aaa", -1);
    toc_test::add_version(toc.get(), toc_test::add_platform(toc.get(), first, 1), "00001", {{"ZZ-TYP", 0}});
    // The global takes over the table; it is read through media_toc.toc from here on.
    media_toc.toc = toc.release();
    // Shows each entry as model:version:timing version, following the pointers from the entry back
    // up to its model.
    auto names = [] {
        std::vector<std::string> out;
        for (const tarntoc_timing_version *entry : media_toc.entries)
            out.push_back(entry->version->platform->model->name + ":" + entry->version->name + ":" + entry->name);
        return out;
    };

    tarn_in_install = 0;
    // The result counts models, not entries: four here with three entries, and four again below
    // with five. The model zfiles is counted but has no timing version to list.
    EXPECT_EQ(file_build_media_db(media_toc), 4);
    EXPECT_EQ(names(), (std::vector<std::string>{"aaa:00001:ZZ-TYP", "alu4:00100:ALU-TYP", "kt51:01001:KT51-TYP"}));

    tarn_in_install = 1;
    tarn_use_timing_names = 1;
    // Marks left by an earlier choice. The rebuild on the next line has to replace this 6 by 1,
    // which the last check of the test looks at.
    Tarntoc_util_find_model(media_toc.toc, "kt51")->platforms[0]->versions[0]->mark = 2 | 4;
    EXPECT_EQ(file_build_media_db(media_toc), 4);
    EXPECT_EQ(names(), (std::vector<std::string>{"alu4:00100:ALU-TYP", "kt51:01000:KT51-FAST", "kt51:01000:KT51-TYP",
                                                 "kt51:01001:KT51-TYP", "aaa:00001:ZZ-TYP"}))
        << "install mode takes each model's first platform record, sorted by timing-version name";
    tarn_use_timing_names = 0;
    // Sorts the entries already there by model name first, without rebuilding them; "aaa" moves
    // from the end to the front.
    tarn_timing_sort(media_toc);
    EXPECT_EQ(names(), (std::vector<std::string>{"aaa:00001:ZZ-TYP", "alu4:00100:ALU-TYP", "kt51:01000:KT51-FAST",
                                                 "kt51:01000:KT51-TYP", "kt51:01001:KT51-TYP"}));
    for (const auto &model : media_toc.toc->models)
        EXPECT_EQ(model->mark, 1) << model->name;
    EXPECT_EQ(Tarntoc_util_find_model(media_toc.toc, "kt51")->platforms[0]->versions[0]->mark, 1)
        << "rebuilding clears earlier choices";
}

TEST_F(DbTest, FilterPredicatesLookOnSelectedPlatformsOnly)
{
    // Owns the records that the model pointers below refer to, so it has to outlive the table of
    // cases.
    toc_test::TocPtr toc = toc_test::sample_toc();
    for (const auto &platform : toc->platform_table)
        platform->selected = platform->name == "x86_linux" ? 1 : 0;
    const tarntoc_model *kt51 = Tarntoc_util_find_model(toc.get(), "kt51");
    const tarntoc_model *zfiles = Tarntoc_util_find_model(toc.get(), "zfiles");

    struct Case {
        // The three filters share this signature, so one table can drive them all.
        int (*predicate)(const tarntoc_model *, const std::vector<std::string> &);
        const tarntoc_model *model;
        std::vector<std::string> list;
        int match;
    };
    // A function matches by its class alone or by class and subclass together, without regard to
    // case; "16-bit" fails although its class fits. The vendor and the package found only on the
    // unselected platform must not match.
    const Case cases[] = {
        {db_search_vendor, kt51, {"kelvane labs"}, 1},
        {db_search_vendor, kt51, {"Other Vendor"}, 0},  // only on solaris
        {db_search_function, kt51, {"microprocessor"}, 1},
        {db_search_function, kt51, {"Microprocessor: 8-BIT"}, 1},
        {db_search_function, kt51, {"Microprocessor: 16-bit"}, 0},
        {db_search_function, zfiles, {"Microprocessor"}, 0},
        {db_search_market, kt51, {"base"}, 1},
        {db_search_market, kt51, {"PKG-KT51"}, 0},  // only on solaris
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.predicate(c.model, c.list), c.match) << c.list.front();
}

} // namespace
