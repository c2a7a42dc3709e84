// The check and regenerate steps as the dialogs and the batch verbs call them: the
// platform a check starts with, the CRC check program stopped by an interrupt (the
// window's Ctrl+C, or SIGINT at the terminal of a batch run) and one that cannot run, and
// the regeneration's results with the message level put back on every way out.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "check.h"
#include "db.h"
#include "fake_session_support.h"
#include "installed_library.h"
#include "medium.h"
#include "message_recorder.h"
#include "messages.h"
#include "tarntoc_platform.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

class Check : public ::testing::Test {
protected:
    void SetUp() override
    {
        command_line_mode = 1;
        for (const char *name : {"KVL_CONFIG", "KVL_PATH", "KVL_COMMAND"})
            ::unsetenv(name);
        ::setenv("KVL_HOME", tree.Root().c_str(), 1);
        Tarntoc_set_message_handler(tarn_message);
    }
    void TearDown() override { interrupt_loop = 0; }

    // Reads the library and its configuration file as -check does.
    void open()
    {
        ASSERT_EQ(command_line_setup(0), 0);
        std::vector<std::string> paths;
        for (const auto &data : lib_toc.toc->platform_table)
            paths.push_back(tree.Root() + "/data/" + data->name + ".kvl");
        ASSERT_EQ(check_start(lib_toc), 0);
        ASSERT_EQ(check_read_kvl(lib_toc, paths), 0);
    }

    tavre_test::LibraryTree tree{"lib"};
    MessageRecorder recorder{0};
};

TEST_F(Check, StartsWithTheOwnPlatformOnlyWhenNoneIsChosen)
{
    struct Case {
        std::vector<std::string> platforms;  // of the library
        std::vector<std::string> chosen;
        int result;
        std::vector<std::string> selected;
    } cases[] = {
        {{"hp700", "x86_linux"}, {}, 0, {"x86_linux"}},
        {{"hp700", "x86_linux"}, {"hp700"}, 0, {"hp700"}},
        {{"hp700"}, {}, 1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.platforms) + " " + ::testing::PrintToString(c.chosen));
        recorder.clear();
        TocHolder holder;
        holder.toc = Tarntoc_new_toc();
        for (const std::string &name : c.platforms)
            toc_test::add_platform_data(holder.toc, name);
        for (const auto &data : holder.toc->platform_table)
            data->selected = std::find(c.chosen.begin(), c.chosen.end(), data->name) != c.chosen.end();
        EXPECT_EQ(check_start(holder), c.result);
        std::vector<std::string> selected;
        for (const auto &data : holder.toc->platform_table)
            if (data->selected & 1)
                selected.push_back(data->name);
        EXPECT_EQ(selected, c.selected);
        EXPECT_EQ(recorder.messages(), c.result ? "No data found for platform: x86_linux\nPerhaps no models are "
                                                  "installed or the library cache is out of date\n"
                                                : "");
        db_free_toc(holder);
    }
}

TEST_F(Check, CheckProgramThatCannotRun)
{
    install_models(tree, {{"m1", "x86_linux", {"01000"}}});
    open();
    struct Case {
        const char *name;
        void (*make)(const std::string &program);
    } cases[] = {
        {"not executable", [](const std::string &program) { write_file(program, "#!/bin/sh\necho checked\n"); }},
        {"a directory", [](const std::string &program) { fs::create_directories(program); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(check_crc_program());
        c.make(check_crc_program());
        recorder.clear();
        EXPECT_EQ(check_report(0, 0, 0, 1, 0), 0);
        EXPECT_NE(recorder.messages().find("Can't run file: " + check_crc_program() + "\nCRC check aborted\n\n"
                                           "Check complete\n"),
                  std::string::npos)
            << recorder.messages();
    }
}

// A sink that asks for an interrupt once the check program has said it started.
class InterruptWhenStarted : public CaptureSink {
public:
    explicit InterruptWhenStarted(void (*interrupt)()) : interrupt_(interrupt) {}
    void message(int level, const char *text) override
    {
        CaptureSink::message(level, text);
        if (std::string(text) == "started -q x86_linux -a\n")
            interrupt_();
    }

private:
    void (*interrupt_)();
};

// The program would run for an hour: the interrupt stops it, and the reports end there
// (a check that waited for the program would run into the test's time-out, however
// loaded the machine).
TEST_F(Check, InterruptStopsTheCheckProgram)
{
    install_models(tree, {{"m1", "x86_linux", {"01000"}}});
    tavre_test::WriteScript(check_crc_program(), "echo $$ > \"$0.pid\"\necho \"started $*\"\nexec sleep 3600\n");
    open();
    struct Case {
        const char *name;
        int batch;
        void (*interrupt)();
    } cases[] = {
        {"Ctrl+C in the window", 0, [] { interrupt_loop = 1; }},
        {"SIGINT at the terminal", 1, [] { std::raise(SIGINT); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        command_line_mode = c.batch;
        interrupt_loop = 0;
        InterruptWhenStarted sink(c.interrupt);
        TarnSink *saved = tarn_set_sink(&sink);
        int result = check_report(0, 0, 0, 1, 1);
        tarn_set_sink(saved);

        EXPECT_EQ(result, 1);
        const std::string tail = "started -q x86_linux -a\n\ninterrupted\n\n";
        ASSERT_GE(sink.messages.size(), tail.size());
        EXPECT_EQ(sink.messages.substr(sink.messages.size() - tail.size()), tail) << sink.messages;
        pid_t sleeper = std::atoi(read_file(check_crc_program() + ".pid").c_str());
        ASSERT_GT(sleeper, 0);
        EXPECT_NE(::kill(sleeper, 0), 0) << "the program was stopped and reaped";
        struct sigaction now {};
        ::sigaction(SIGINT, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << "the batch run's handler is taken away again";
    }
}

// Regeneration through the stand-in session library: what each way out returns, and the
// message level raised to at least 1 while the generation runs, back afterwards.
TEST_F(Check, RegenerationPutsTheMessageLevelBack)
{
    tree.InstallModel("kt51", "01000");
    write_file(tree.Root() + "/data/x86_linuxtavre01000.kvd", "%PLT x86_linux\n%DES x86_linux Linux\n");
    write_file(tree.Root() + "/data/x86_linux.kvl", "%PLT x86_linux\n%MOD kt51 01000 alias\n");
    ::setenv("TMPDIR", "/nowhere", 1);

    struct Case {
        const char *name;
        int level;
        bool session_library;
        int (*poll)();
        int result;
        const char *shown;  // a text the result shows
    } cases[] = {
        {"no session library", 0, false, nullptr, 2, "Error: tvx_provide: "},
        {"interrupted", 2, true, [] { return 1; }, 2, "\nError generating Library data.\n"},
        {"generated", 0, true, [] { return 0; }, 0, "Cache write complete.\n"},
        {"generated at the debug level", 2, true, [] { return 0; }, 0, "Cache write complete.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(tree.PlatformLibDir() + "/libtavre.so");
        if (c.session_library) {
            fake_session::Control &fake = fake_session::Install(tree.PlatformLibDir());
            fake.models["kt51:01000"] = fake_session::CatalogueModel("KT51", "Processor", "8-bit", {{"Kelvane", "KV"}},
                                                                     {{"KT51-TYP", 0}}, {"KT51"});
        }
        db_initialize();
        recorder.clear();
        tarn_error_level = c.level;
        EXPECT_EQ(check_generate_toc(c.poll), c.result) << recorder.messages();
        EXPECT_EQ(tarn_error_level, c.level);
        EXPECT_NE(recorder.messages().find(c.shown), std::string::npos) << recorder.messages();
        EXPECT_STREQ(std::getenv("TMPDIR"), "/nowhere");
    }

    // The last regeneration's configuration holds the generated lines only; each
    // regeneration kept the file it replaced under the name it gave.
    std::smatch saved;
    const std::string shown = recorder.messages();
    ASSERT_TRUE(std::regex_search(shown, saved, std::regex("Previous configuration saved as (\\S+)\n")));
    EXPECT_NE(read_file(saved[1]).find("%MOD kt51 01000\n"), std::string::npos);
    std::string kvl = read_file(tree.Root() + "/data/x86_linux.kvl");
    EXPECT_EQ(kvl.find("alias"), std::string::npos) << kvl;
    EXPECT_NE(kvl.find("%MOD kt51 01000\n"), std::string::npos) << kvl;
    int backups = 0;
    for (const auto &entry : fs::directory_iterator(tree.Root() + "/data"))
        backups += std::regex_match(entry.path().filename().string(), std::regex("x86_linux.{6}\\.kvl"));
    EXPECT_EQ(backups, 2);

    ::setenv("KVL_HOME", "", 1);
    recorder.clear();
    EXPECT_EQ(check_generate_toc(nullptr), 1);
    EXPECT_EQ(recorder.messages(), "Please select a library.\n");
}

} // namespace
