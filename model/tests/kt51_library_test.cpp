// kt51 as a host reaches it through the session library: libtavre.so bound by name, a
// logic session, kt51.so found through a library tree.  The program's traces match the
// golden traces of the model entries called directly; instances share a session, are
// released and created again; the model map, the port, window, attribute and other
// queries and the window values work through the library.

#include "kt51_library.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kt51host;

std::string golden(int32_t unit) { return libraryGoldenTrace(KT51_GOLDEN_DIR, unit); }

class Kt51ThroughLibtavre : public ::testing::Test {
protected:
    void SetUp() override { lib.begin(); }

    /* The program's bench on u0 up to 320 ns. */
    std::string runProgram(LibraryModel &model, int32_t unit)
    {
        Host host(unit);
        host.add("u0", model, programStimulus(0x41, 320000));
        host.start();
        host.runUntil(320000);
        if (std::getenv("KT51_PRINT_TRACE"))
            std::fputs(host.trace().c_str(), stdout);
        return host.trace();
    }

    Kt51Library lib;
};

TEST_F(Kt51ThroughLibtavre, ProgramMatchesTheGoldenTraceAtEachUnit)
{
    for (int32_t unit : {-12, -15}) {
        LibraryModel model(lib, unit);
        ASSERT_TRUE(model.ok()) << "unit " << unit;
        EXPECT_EQ(runProgram(model, unit), golden(unit)) << "unit " << unit;
        model.release();
        EXPECT_EQ(sessionTexts(lib.takeSessionMessages()), "") << "unit " << unit;
    }
}

/* Traced, with its arguments checked: every call into the model goes through its wrapper,
 * and the program runs as it does untraced. */
TEST_F(Kt51ThroughLibtavre, TracedWithModelDebugItRunsTheSameProgram)
{
    lib.tvx().tvx_Session_Command("model_trace kt51 interface on");
    lib.tvx().tvx_Session_Command("model_debug on");
    LibraryModel model(lib, -12);
    ASSERT_TRUE(model.ok());
    EXPECT_EQ(runProgram(model, -12), golden(-12));
    model.release();
    EXPECT_EQ(sessionTexts(lib.takeSessionMessages()), "");

    std::ifstream in("kt51.kvt");
    std::map<std::string, int> exits;
    int bits = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("<== tvk_", 0) == 0)
            ++exits[line.substr(4, line.find(' ', 4) - 4)];
        else if (line.rfind("    Bit ", 0) == 0)
            ++bits;
    }
    EXPECT_GT(exits["tvk_Model_Evaluate"], 100);
    EXPECT_GT(exits["tvk_Model_SetPortValues"], 10);
    EXPECT_GT(exits["tvk_Window_GetValue"], 0);
    EXPECT_GT(bits, 0);
    EXPECT_EQ(exits["tvk_Model_Release"], 1);
}

TEST_F(Kt51ThroughLibtavre, TwoInstancesInOneSessionTraceAlike)
{
    for (int32_t unit : {-12, -15}) {
        LibraryModel a(lib, unit), b(lib, unit);
        ASSERT_TRUE(a.ok() && b.ok());
        EXPECT_NE(a.id(), b.id());
        Host host(unit);
        host.add("u0", a, programStimulus(0x41, 320000));
        host.add("u1", b, programStimulus(0x41, 320000));
        host.start();
        host.runUntil(320000);
        EXPECT_EQ(host.trace("u0"), golden(unit)) << "unit " << unit;
        /* Only the first instance of a binding names the vendor. */
        EXPECT_EQ(host.trace("u1"), relabel(withoutLines(golden(unit), "Model Vendor"), "u1")) << "unit " << unit;
    }
    EXPECT_EQ(sessionTexts(lib.takeSessionMessages()), "");
}

TEST_F(Kt51ThroughLibtavre, ReleasingOneInstanceLeavesTheOtherRunning)
{
    LibraryModel a(lib, -12), b(lib, -12);
    Host host(-12);
    host.add("u0", a, programStimulus(0x41, 320000));
    host.add("u1", b, programStimulus(0x41, 320000));
    host.start();
    host.runUntil(100000);
    b.release();
    host.remove("u1");
    host.runUntil(320000);
    EXPECT_EQ(host.trace("u0"), golden(-12));
    EXPECT_EQ(host.trace("u1"), linesUntil(relabel(withoutLines(golden(-12), "Model Vendor"), "u1"), 100000));
}

TEST_F(Kt51ThroughLibtavre, CreatedAgainAfterReleaseItStartsAfresh)
{
    {
        LibraryModel first(lib, -12);
        Host host(-12);
        host.add("u0", first, programStimulus(0x41, 320000));
        host.start();
        host.runUntil(120000);
    }
    /* The template is bound afresh, the runtime starts again: the whole program, vendor
     * note included. */
    LibraryModel again(lib, -12);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(runProgram(again, -12), golden(-12));
    EXPECT_EQ(sessionTexts(lib.takeSessionMessages()), "");
}

TEST_F(Kt51ThroughLibtavre, ModelMapTablesReachTheHost)
{
    const uint32_t id = lib.create();
    ASSERT_NE(id, TVX_MODEL_NONE);
    const tvx_EntryTable &h = lib.tvx();
    uint32_t count = 0;
    const char **names = nullptr;
    h.tvx_ModelMap_GetTableNames(id, &count, &names);
    ASSERT_EQ(count, 15u);
    const char *const expected[] = {"Port",   "Bus",      "Model",     "Attribute",  "Window",
                                    "Device", "Pin",      "Package",   "TimingVer",  "Vendor",
                                    "MarketingPkg", "OVRAStream", "OVRACmd", "OVRAArg", "Dispatch"};
    for (uint32_t i = 0; i < count; ++i)
        EXPECT_STREQ(names[i], expected[i]);

    struct Rows {
        const char *table;
        uint32_t rows;
    };
    for (const Rows &r : {Rows{"port", 23}, Rows{"Window", 7}, Rows{"ATTRIBUTE", 5}, Rows{"TimingVer", 2},
                          Rows{"OVRAStream", 0}}) {
        uint32_t rows = 99;
        h.tvx_ModelMap_GetRowCount(id, r.table, &rows);
        EXPECT_EQ(rows, r.rows) << r.table;
    }

    /* Every table with names answers NameGetRow, TimingVer, Vendor and MarketingPkg
     * included. */
    struct Named {
        const char *table, *name;
        uint32_t row;
    };
    for (const Named &n : {Named{"Port", "POUT[7]", 18}, Named{"Window", "ram", 6}, Named{"TimingVer", "KT51-FAST", 1},
                           Named{"Vendor", "Undefined", 0}, Named{"MarketingPkg", "undefined", 0},
                           Named{"Port", "nope", TVX_ROW_NONE}}) {
        uint32_t row = 77;
        h.tvx_ModelMap_NameGetRow(id, n.table, n.name, &row);
        EXPECT_EQ(row, n.row) << n.table << " " << n.name;
    }

    const char *text = nullptr;
    h.tvx_ModelMap_GetStringValue(id, "Window", "Description", 4, &text);
    EXPECT_STREQ(text, "Status: C, Z, IE, IF");
    uint32_t value = 0;
    h.tvx_ModelMap_GetUnsignedValue(id, "Window", "ArraySize", 6, &value);
    EXPECT_EQ(value, 16u);

    /* The schema is compared with the tables kt51 serves. */
    const char *tables[] = {"Port", "Port", "Model", "Nope"};
    const char *fields[] = {"Name", "Name", "HasNBA", "Name"};
    const char *types[] = {"TVX_String", "TVX_Index", "TVX_Boolean", "TVX_String"};
    uint32_t results[4] = {9, 9, 9, 9};
    h.tvx_ModelMap_CheckSchema(id, 4, tables, fields, types, results);
    EXPECT_EQ(std::vector<uint32_t>(results, results + 4), (std::vector<uint32_t>{1, 0, 1, 0}));
    EXPECT_EQ(sessionTexts(lib.takeSessionMessages()), "");
}

/* The window and attribute calls that a host of kt51 needs: monitoring a window and
 * setting an attribute before initialisation, with the checks of their arguments. */
TEST_F(Kt51ThroughLibtavre, WindowMonitorAndAttributeCallsCheckTheirArguments)
{
    const uint32_t id = lib.create();
    ASSERT_NE(id, TVX_MODEL_NONE);
    lib.messagesOf(id);
    const tvx_EntryTable &h = lib.tvx();
    const std::string bad = "TAVRE protocol:\nBad argument to TAVRE function ";
    struct Case {
        const char *what;
        std::function<int()> call;
        std::string text; /* of the one message, "" for none */
    };
    const Case cases[] = {
        {"mode 2", [&] { return h.tvx_Window_SetMonitorMode(id, 0, 0, 2); },
         bad + "tvx_Window_SetMonitorMode: argument MonitorMode = 2\n"},
        {"window past the last", [&] { return h.tvx_Window_SetMonitorMode(id, 7, 0, 1); },
         bad + "tvx_Window_SetMonitorMode: argument Window = 7\n"},
        {"element past RAM's end", [&] { return h.tvx_Window_SetMonitorMode(id, WIN_RAM, 16, 1); },
         bad + "tvx_Window_SetMonitorMode: argument ArrayIndex = 16\n"},
        {"a scalar window ignores the element", [&] { return h.tvx_Window_SetMonitorMode(id, WIN_ACC, 16, 1); }, ""},
        {"no value", [&] { return h.tvx_Attribute_SetValue(id, 1, nullptr); },
         bad + "tvx_Attribute_SetValue: argument AttributeValue = NULL\n"},
        {"attribute past the last", [&] { return h.tvx_Attribute_SetValue(id, 5, "x"); },
         bad + "tvx_Attribute_SetValue: argument Attribute = 5\n"},
        {"the compiled timing version", [&] { return h.tvx_Attribute_SetValue(id, 1, "KT51-TYP"); }, ""},
    };
    h.tvx_Model_Initialize(id);
    for (const Case &c : cases) {
        c.call();
        EXPECT_EQ(sessionTexts(lib.takeSessionMessages()), c.text.empty() ? "" : "10: " + c.text) << c.what;
    }

    /* The new attribute value sent the model back to created: with debug on, its DC
     * evaluation is refused until it is initialised again. */
    h.tvx_Session_Command("debug on");
    h.tvx_Model_SetSimTimeUnit(id, -12);
    h.tvx_Model_DCEvaluate(id, 0, 0);
    EXPECT_EQ(lib.messagesOf(id), std::vector<std::string>{"Fatal: TAVRE protocol:\\nCall to tvx_Model_DCEvaluate "
                                                           "must be preceded by a call to tvx_Model_Initialize."});
    h.tvx_Model_Initialize(id);
    h.tvx_Model_SetSimTimeUnit(id, -12);
    h.tvx_Model_DCEvaluate(id, 0, 0);
    EXPECT_EQ(lib.messagesOf(id), std::vector<std::string>{"Warning: MemoryFile attribute not set!"});
    EXPECT_EQ(sessionTexts(lib.takeSessionMessages()), "");
}

/* A host finds kt51's ports, windows, attributes and timing versions by name, with what
 * it needs to drive and read them; kt51 has one undefined device and package, no pins and
 * no command streams. */
TEST_F(Kt51ThroughLibtavre, QueriesDescribeThePortsWindowsAndTimingVersions)
{
    const uint32_t id = lib.create();
    ASSERT_NE(id, TVX_MODEL_NONE);
    lib.messagesOf(id);
    const tvx_EntryTable &h = lib.tvx();
    uint32_t count = 0;
    h.tvx_Model_GetPortCount(id, &count);
    EXPECT_EQ(count, 23u);
    struct Port {
        const char *asked, *name;
        uint32_t index, direction;
    };
    for (const Port &p : {Port{"CLK", "CLK", 0, TVX_DIR_INPUT}, Port{"rst", "RST", 1, TVX_DIR_INPUT},
                          Port{"pin[7]", "PIN[7]", 10, TVX_DIR_INPUT}, Port{"POUT[0]", "POUT[0]", 11, TVX_DIR_OUTPUT},
                          Port{"HALT", "HALT", 21, TVX_DIR_OUTPUT}, Port{"PIO", "PIO", 22, TVX_DIR_INOUT}}) {
        uint32_t index = 0, direction = 9;
        const char *name = nullptr;
        h.tvx_Model_GetPort(id, p.asked, &index);
        h.tvx_Port_GetDirection(id, index, &direction);
        h.tvx_Port_GetName(id, index, &name);
        EXPECT_EQ(index, p.index) << p.asked;
        EXPECT_EQ(direction, p.direction) << p.asked;
        EXPECT_STREQ(name, p.name) << p.asked;
    }

    struct Window {
        const char *name;
        uint32_t index, width, rank;
    };
    for (const Window &w : {Window{"ACC", WIN_ACC, 8, 0}, Window{"psw", WIN_PSW, 4, 0},
                            Window{"TIMER", WIN_TIMER, 16, 0}, Window{"RAM", WIN_RAM, 8, 1}}) {
        uint32_t index = 0, width = 0, rank = 9, access = 9;
        h.tvx_Model_GetWindow(id, w.name, &index);
        h.tvx_Window_GetWidth(id, index, &width);
        h.tvx_Window_GetRank(id, index, &rank);
        h.tvx_Window_GetAccess(id, index, &access);
        EXPECT_EQ(index, w.index) << w.name;
        EXPECT_EQ(width, w.width) << w.name;
        EXPECT_EQ(rank, w.rank) << w.name;
        EXPECT_EQ(access, 0u) << w.name;
    }
    uint32_t size = 0;
    h.tvx_Window_GetArraySize(id, WIN_RAM, &size);
    EXPECT_EQ(size, 16u);

    uint32_t row = 0;
    const char *text = nullptr;
    h.tvx_Model_GetTimingVerCount(id, &count);
    EXPECT_EQ(count, 2u);
    h.tvx_Model_GetTimingVer(id, "kt51-fast", &row);
    EXPECT_EQ(row, 1u);
    h.tvx_TimingVer_GetName(id, 0, &text);
    EXPECT_STREQ(text, "KT51-TYP");
    h.tvx_Model_GetAttribute(id, "MemoryFile", &row);
    EXPECT_EQ(row, 4u);
    h.tvx_Attribute_GetValue(id, 1, &text);
    EXPECT_STREQ(text, "KT51-TYP");
    h.tvx_Device_GetName(id, 0, &text);
    EXPECT_STREQ(text, "Undefined");
    h.tvx_Device_GetTimingVer(id, 0, &row);
    EXPECT_EQ(row, 0u);
    h.tvx_Package_GetPin(id, 0, "1", &row);
    EXPECT_EQ(row, TVX_ROW_NONE);
    h.tvx_Model_GetOVRAStreamCount(id, &count);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(sessionTexts(lib.takeSessionMessages()), "");

    const std::string bad = "10: TAVRE protocol:\nBad argument to TAVRE function ";
    h.tvx_Window_GetArraySize(id, WIN_ACC, &size);
    h.tvx_Pin_GetName(id, 0, 0, &text);
    h.tvx_OVRAStream_GetName(id, 0, &text);
    EXPECT_EQ(lib.messagesOf(id), std::vector<std::string>{"Fatal: TAVRE protocol:\\nCall to tvx_Window_GetArraySize is "
                                                           "not allowed for\\nnon-array data type windows."});
    EXPECT_EQ(sessionTexts(lib.takeSessionMessages()), bad + "tvx_Pin_GetName: argument Pin = 0\n" + bad +
                                                           "tvx_OVRAStream_GetName: argument OVRAStream = 0\n");
}

/* The registers of a running kt51 through the window functions and the status report;
 * kt51 checks the window of every value call itself, so the unchecked fast path cannot
 * reach past its windows. */
TEST_F(Kt51ThroughLibtavre, RegistersReadThroughTheWindows)
{
    LibraryModel model(lib, -12);
    ASSERT_TRUE(model.ok());
    Host host(-12);
    host.add("u0", model, programStimulus(0x41, 320000));
    host.start();
    host.runUntil(300000);
    const tvx_EntryTable &h = lib.tvx();
    const uint32_t id = model.id();
    EXPECT_EQ(model.window(WIN_ACC, 0), (std::vector<uint32_t>{0, 1, 0, 0, 0, 0, 1, 0})); /* 0x42 */

    const uint32_t *values = &id;
    h.tvx_Window_GetValue(id, WIN_RAM + 1, 0, &values);
    EXPECT_EQ(values, nullptr);
    values = &id;
    h.tvx_Window_GetValue(id, WIN_RAM, 16, &values);
    EXPECT_EQ(values, nullptr);
    EXPECT_EQ(sessionTexts(lib.takeSessionMessages()), "");
    model.messages();

    h.tvx_Model_Report(id);
    const std::vector<std::string> report = lib.messagesOf(id);
    ASSERT_EQ(report.size(), 1u);
    EXPECT_NE(report[0].find("\\nKelvane Windows Status:\\n    ACC \"Accumulator (Read Only)\": 0x42\\n"),
              std::string::npos)
        << report[0];
    EXPECT_NE(report[0].find("\\n    RAM[16] \"Program memory\": <array of values not displayed>"), std::string::npos)
        << report[0];

    /* kt51's windows are read-only: a deposit is refused by the library under debug, and
     * by the model otherwise, never silently. */
    const uint32_t byte[8] = {};
    h.tvx_Window_SetValue(id, WIN_ACC, 0, byte);
    EXPECT_EQ(lib.messagesOf(id), std::vector<std::string>{"Warning: Writable windows not supported"});
    h.tvx_Session_Command("debug on");
    h.tvx_Window_SetValue(id, WIN_ACC, 0, byte);
    EXPECT_EQ(lib.messagesOf(id),
              std::vector<std::string>{"Error: Can't write to window 'ACC' because it only has read access."});
    EXPECT_EQ(model.window(WIN_ACC, 0), (std::vector<uint32_t>{0, 1, 0, 0, 0, 0, 1, 0}));
}

} // namespace

namespace {

/* A memory file that cannot be used reaches the host through the session's message
 * queue as an error of the instance, naming the file and the reason; no program runs. */
TEST_F(Kt51ThroughLibtavre, AMemoryFileThatCannotBeUsedIsAnErrorOfTheInstance)
{
    std::ofstream("bad.hex") << "01 03\n06 zz\n";
    ASSERT_EQ(mkfifo("fifo.hex", 0600), 0);
    struct Case {
        const char *memoryFile;
        const char *message;
    };
    const Case cases[] = {
        {"bad", "Error: kt51: memory file \"bad.hex\" not loaded: line 2: not a hexadecimal number"},
        {"fifo", "Error: kt51: memory file \"fifo.hex\" not loaded: it is not a regular file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.memoryFile);
        LibraryModel model(lib, -12, {{"MemoryFile", c.memoryFile}});
        ASSERT_TRUE(model.ok());
        Host host(-12);
        host.add("u0", model, programStimulus(0x41, 60000));
        host.start();
        host.runUntil(60000);
        const std::string trace = host.trace();
        EXPECT_NE(trace.find(std::string("     0 u0 ") + c.message + "\n"), std::string::npos) << trace;
        EXPECT_NE(trace.find("36500 u0 POUT=XXXXXXXX"), std::string::npos) << trace;
        EXPECT_EQ(sessionTexts(lib.takeSessionMessages()), "");
    }
}

/* A memory file of a gigabyte (sparse, so it costs no disk) is refused before it is read:
 * under an address-space limit far below its size the instance's Error names the file
 * and the reason, no program runs, and the session goes on to run another instance. */
TEST_F(Kt51ThroughLibtavre, AMemoryFileLargerThanTheMemoryCanUseIsRefusedUnread)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer reserves more address space than any useful limit allows";
#endif
    {
        const int fd = open("huge.hex", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, off_t{1} << 30), 0);
        close(fd);
    }
    /* In a child: the limit ends with it. */
    auto underLimit = [&]() -> int {
        std::ifstream statm("/proc/self/statm");
        unsigned long long pages = 0;
        statm >> pages;
        const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t{64} << 20);
        const rlimit tight{limit, limit};
        if (setrlimit(RLIMIT_AS, &tight) != 0)
            return 2;
        std::string trace, next;
        {
            LibraryModel model(lib, -12, {{"MemoryFile", "huge"}});
            Host host(-12);
            host.add("u0", model, programStimulus(0x41, 60000));
            host.start();
            host.runUntil(60000);
            trace = host.trace();
        }
        {
            LibraryModel model(lib, -12);
            next = runProgram(model, -12);
        }
        const std::string sessionMessages = sessionTexts(lib.takeSessionMessages());
        const bool named = trace.find("     0 u0 Error: kt51: memory file \"huge.hex\" not loaded: larger than "
                                      "1048576 bytes, more than a memory of 16 bytes can use\n") != std::string::npos;
        const bool noProgram = trace.find("36500 u0 POUT=XXXXXXXX") != std::string::npos;
        const bool goesOn = next == golden(-12);
        if (!named || !noProgram || !goesOn || !sessionMessages.empty()) {
            std::fprintf(stderr, "%s\n%s", sessionMessages.c_str(), trace.c_str());
            return 1;
        }
        return 0;
    };
    EXPECT_EXIT(_exit(underLimit()), ::testing::ExitedWithCode(0), "");
}

} // namespace
