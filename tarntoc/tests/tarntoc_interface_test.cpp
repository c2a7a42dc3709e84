// The catalogue interface: message handler, error texts, setters, release and dumps.

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>

#include "recording_handler.h"
#include "toc_fixture.h"

using namespace toc_test;
using tavre::testing::recorded_messages;
using tavre::testing::recorded_texts;
using tavre::testing::RecordedMessage;
using tavre::testing::was_recorded;

namespace {

TEST(MessageHandler, InstallingAHandlerSaysSoAndNoneKeepsTheCurrentOne)
{
    Tarntoc_set_message_handler(tavre::testing::record_message);
    // A null handler leaves the installed one in place, and the notice about it is itself
    // delivered through that handler, which is why it can be checked here.
    Tarntoc_set_message_handler(nullptr);
    EXPECT_EQ(Tarntoc_MessageHandler, tavre::testing::record_message);
    EXPECT_EQ(recorded_messages(),
              (std::vector<RecordedMessage>{{2, "Info: Message Handler enabled.\n"},
                                            {2, "Info: Message handler not enabled, message_handler = NULL\n"}}));
}

TEST(MessageHandler, DefaultEventHandlerAsksNotToStop)
{
    Tarntoc_set_message_handler(tavre::testing::record_message);
    // Zero means carry on; a handler that returns something else, as in the interrupt test of the
    // generator, ends the run.
    EXPECT_EQ(Tarntoc_EventHandler(), 0);
    EXPECT_TRUE(was_recorded(3, "++++ Event Handler()\n"));
}

TEST(Errors, EveryNumberHasItsText)
{
    // A selection around the edges of the table: 19 is the last number with a text of its own,
    // while 20 and -1 fall outside on either side and get the number printed into the text.
    struct Case {
        int number;
        const char *text;
    } cases[] = {
        {0, "Successful"},
        {1, "File open failed."},
        {6, "Table of contents appears corrupt."},
        {7, "Invalid I/O stream."},
        {10, "Unexpected start of model record in table of contents."},
        {13, "Invalid platform or platform not found."},
        {18, "TAVRE interface initialization error"},
        {19, "General Error"},
        {20, "Unknown error number (20)"},
        {-1, "Unknown error number (-1)"},
    };
    for (const Case &c : cases) {
        // The caller supplies the storage, which must have room for TARNTOC_PERROR_SIZE
        // characters.
        char buffer[TARNTOC_PERROR_SIZE];
        EXPECT_STREQ(Tarntoc_perror(c.number, buffer), c.text) << c.number;
        // The result is the caller's buffer itself and stays valid just as long as that buffer
        // does.
        EXPECT_EQ(Tarntoc_perror(c.number, buffer), buffer);
    }
    EXPECT_EQ(Tarntoc_perror(0, nullptr), nullptr);
}

TEST(Setters, EachSetterReportsItsSettingAndItsMissingArguments)
{
    using Setter = int (*)(tarntoc_toc *, const char *);
    // Holding the field as a pointer to member lets one loop check that each setter writes its own
    // string of the TOC.
    struct Case {
        Setter set;
        std::string tarntoc_toc::*field;
        const char *argument;
        const char *setting;
    } cases[] = {
        {Tarntoc_set_media_title, &tarntoc_toc::media_title, "new_media_title", "Info: Setting media title to \"x\"\n"},
        {Tarntoc_set_pip, &tarntoc_toc::install_pip, "new_pip", "Info: Setting pip to \"x\"\n"},
        {Tarntoc_set_release, &tarntoc_toc::release, "new_release", "Info: Setting release to \"x\"\n"},
        {Tarntoc_set_modelsource, &tarntoc_toc::model_source, "new_source", "Info: Setting model source as \"x\"\n"},
    };
    Tarntoc_MessageHandler = tavre::testing::record_message;
    for (const Case &c : cases) {
        // Created before the messages are cleared, because creating a TOC leaves trace messages of
        // its own.
        TocPtr toc = new_toc();
        tavre::testing::clear_recorded_messages();
        // The result tells which argument is missing: 2 for the first, 3 for the second.
        EXPECT_EQ(c.set(nullptr, "x"), 2);
        EXPECT_EQ(c.set(toc.get(), nullptr), 3);
        EXPECT_EQ(tarntoc_errno, 3);
        EXPECT_EQ(c.set(toc.get(), "x"), 0);
        // Levels 2 to 3 take in the notices, the argument errors and also the entry and exit
        // marks, so those marks are filtered out before the comparison.
        std::vector<std::string> texts = recorded_texts(2, 3);
        texts.erase(std::remove_if(texts.begin(), texts.end(),
                                   [](const std::string &t) { return t.rfind("---> ", 0) == 0 || t.rfind("<--- ", 0) == 0; }),
                    texts.end());
        EXPECT_EQ(texts, (std::vector<std::string>{
                                            "Error: Argument \"toc\" = NULL\n",
                                            std::string("Error: Argument \"") + c.argument + "\" = NULL\n",
                                            c.setting,
                                        }));
        EXPECT_EQ((*toc).*c.field, "x");
        // Values are cut at 255 characters: of 300 given, the first 255 are kept and the call
        // still succeeds.
        EXPECT_EQ(c.set(toc.get(), std::string(300, 'y').c_str()), 0);
        EXPECT_EQ((*toc).*c.field, std::string(255, 'y'));
    }
}

TEST(NewToc, StartsEmptyWithReleaseR41AndTheProcessModelSource)
{
    // The global is read when the TOC is created, so it has to be set before new_toc().
    msource = "KVL-SOURCE";
    TocPtr toc = new_toc();
    EXPECT_EQ(toc->toc_version, 1);
    EXPECT_EQ(toc->release, "r41");
    EXPECT_EQ(toc->model_source, "KVL-SOURCE");
    EXPECT_EQ(toc->media_title, "");
    EXPECT_EQ(toc->install_pip, "");
    EXPECT_EQ(toc->file.line_number, 1);
    EXPECT_EQ(toc->models.count(), 0);
}

// Counts the entries of /proc/self/fd, including "." and ".." and the descriptor that opendir
// itself uses. These extras are the same in each call, so two results can be compared, but one
// alone is not the number of open files.
int open_descriptors()
{
    int count = 0;
    if (DIR *dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    return count;
}

TEST(FreeToc, ReleasesEverythingAndClosesAFileLeftOpen)
{
    TocPtr sample = sample_toc();
    write_file("sample.toc", toc_text(sample.get()));
    // Taken after the sample file has been written and before the TOC is opened, so that the read
    // is what any difference would come from.
    int before = open_descriptors();
    tarntoc_toc *toc = Tarntoc_open_toc(nullptr, "sample.toc");
    ASSERT_TRUE(toc);
    // Reading a single model leaves the stream in the middle of the file, still open and owned by
    // the TOC.
    ASSERT_TRUE(Tarntoc_read_model(toc));  // the read is given up half-way
    // Takes the address of the pointer so that it can set it to null. The second call below then
    // sees a null TOC and reports error 2 instead of freeing twice.
    Tarntoc_free_toc(&toc);
    EXPECT_EQ(toc, nullptr);
    EXPECT_EQ(open_descriptors(), before);
    Tarntoc_free_toc(&toc);
    EXPECT_EQ(tarntoc_errno, 2);
}

// Collects the dump in memory and hands back its text; the function's return code goes through
// result if the caller passes one.
std::string dump(tarntoc_toc *toc, int detail, int indent, int *result = nullptr)
{
    char *buffer = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&buffer, &size);
    int done = Tarntoc_dump_toc(stream, toc, detail, indent);
    // The buffer and size of a memory stream are dependable only after a flush or close, so the
    // text is built after this.
    std::fclose(stream);
    std::string text(buffer, size);
    // The memory stream allocates its buffer with malloc and leaves it to the caller to free.
    std::free(buffer);
    if (result)
        *result = done;
    return text;
}

TEST(Dump, ModelsPrintOneLineEachWithPlatformsAndAModelWithoutFunctionPrintsNone)
{
    TocPtr toc = sample_toc();
    int result = -1;
    // An indent of 2 shifts the whole dump by two columns, which is why the expected lines below
    // start with two more spaces than their nesting needs.
    std::string text = dump(toc.get(), 0, 2, &result);
    EXPECT_EQ(result, 0);
    EXPECT_NE(text.find("  toc_version         : 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  file.kvl_home       : <empty>\n"), std::string::npos);
    EXPECT_NE(text.find("  platform_data       : 2 (8)\n"), std::string::npos);
    EXPECT_NE(text.find("  function_data       : 2 (98)\n"), std::string::npos);
    EXPECT_NE(text.find("    alu4 (alu4_install:Arithmetic:ALU:A title)\n      platform x86_linux\n        version 00100\n"),
              std::string::npos);
    // The 300-character title is printed in full, and the alias appears just for a model that has
    // one.
    EXPECT_NE(text.find("    kt51 (alias=KT51A) (kt51_install:Microprocessor:8-bit:" + std::string(300, 'T') + ")\n"),
              std::string::npos);
    EXPECT_NE(text.find("    zfiles (zfiles_install:<none>:<none>:A title)\n"), std::string::npos);
    // The shared tables are listed only at detail 1; at detail 0 they show up as counts.
    EXPECT_EQ(text.find("vendor_data:"), std::string::npos);

    std::string detailed = dump(toc.get(), 1, 0);
    EXPECT_NE(detailed.find("vendor_data:\n  Kelvane Labs (KVL:3)\n"), std::string::npos) << detailed;
    EXPECT_NE(detailed.find("      timing version KT51-FAST (Other Vendor)\n"), std::string::npos);
}

TEST(Dump, MissingStreamOrTocIsAnError)
{
    int result = -1;
    // With a stream but no TOC the complaint goes into the dump itself, indented by the 3 columns
    // asked for. With no stream there is nowhere to write, and the result is 19.
    EXPECT_EQ(dump(nullptr, 0, 3, &result), "   NULL toc record passed to Tarntoc_dump_toc() function.\n\n");
    EXPECT_EQ(result, 2);
    TocPtr toc = sample_toc();
    EXPECT_EQ(Tarntoc_dump_toc(nullptr, toc.get(), 0, 0), 19);
    EXPECT_EQ(Tarntoc_dump_model(nullptr, toc->models.head(), 0, 0), 19);
}

TEST(Trace, InterfaceCallsMarkEntryAndExitAndClearTheErrorNumber)
{
    Tarntoc_MessageHandler = tavre::testing::record_message;
    // A leftover error from an earlier call, set here so that its clearing can be seen.
    tarntoc_errno = 9;
    TocPtr toc = new_toc();
    EXPECT_EQ(tarntoc_errno, 0);
    // The number in parentheses on the exit line is the error number on return.
    EXPECT_EQ(recorded_texts(3, 3), (std::vector<std::string>{"---> Tarntoc_new_toc\n", "<--- Tarntoc_new_toc (0)\n"}));
}

}  // namespace
