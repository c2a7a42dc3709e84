// Fuzz target of the SystemC adaptor's command strings.  Elaborated once: a library tree
// with the test model (also as the function model "kwelm_model", answered by the tests'
// stub), a module "u1" of the test model and a command channel to "u1_bfm".  The input
// is one call a line, its arguments separated by '|':
//   command <instance>|<command>   ZSC_TavreModel::ModelCommand
//   report <instance>              ZSC_TavreModel::Report
//   dump <instance>|<file>         ZSC_TavreModel::DumpMemory (the file name loses every
//                                  "/", so that it stays in the fuzzer's directory)
//   attr <index>|<value>           the module's SetAttribute
//   print <text>, handle <name>, sync <number>|<text>|<number>
//                                  the channel's kuva_print_msg, kuva_get_inst_handle and
//                                  kuva_synchronize
// What must hold: no crash, leak or undefined behaviour; a channel text or name the record
// cannot carry is refused (status -1), and a command, report or dump for an instance
// other than "u1" is refused: neither reaches a model (no entry of either test model copy
// is called, the stub gets no record).  The library tree stays as it was: every file a
// call writes lies in the fuzzer's directory.

#include "zsc_KuvaCommands.h"
#include "zsc_TavreModel.h"
#include "zsc_fixture.h"
#include "scratch_dir.h"
#include "tree_state.h"

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace sc_core;
using sc_dt::sc_logic;

namespace {

constexpr std::size_t kMaxCalls = 32;
constexpr unsigned kTmodelPorts = 5;

void require(bool condition)
{
    if (!condition)
        std::abort();
}

class Gate : public ZSC_TavreModel {
public:
    sc_in<sc_logic> a{"a"}, b{"b"};
    sc_out<sc_logic> y{"y"}, z{"z"};
    sc_inout<sc_logic> io{"io"};

    explicit Gate(sc_module_name name) : ZSC_TavreModel(name, "tmodel", kTmodelPorts)
    {
        InitInPort("A", &a);
        InitInPort("B", &b);
        InitOutPort("Y", &y);
        InitOutPort("Z", &z);
        InitInOutPort("IO", &io);
    }
};

struct World {
    World()
    {
        InDirectory in(scratch.Path());
        library = std::make_unique<zsctest::AdaptorLibrary>();
        library->kwelm()->Model.FunctionRecord = stub.record();
        gate = std::make_unique<Gate>("u1");
        channel = std::make_unique<ZSC_KuvaCommands>("channel", "u1", "bfm", zsc_KuvaConstants::KUVA_C_MODE);
        tree = ReadTreeState(library->tree().Root());
    }
    // Declared first, destroyed last: the library tree lies inside it.
    ScratchDir scratch{"systemc-commands-fuzz"};
    std::unique_ptr<zsctest::AdaptorLibrary> library;
    zsctest::KwelmStub stub;
    std::unique_ptr<Gate> gate;
    std::unique_ptr<ZSC_KuvaCommands> channel;
    TreeState tree;
};

World &world()
{
    static World w;
    return w;
}

std::vector<std::string> split(const std::string &text, char by)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = text.find(by, at);
        out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            return out;
        at = end + 1;
    }
}

int number(const std::string &text)
{
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = std::min(value * 10 + (c - '0'), 1000000L);
    }
    return static_cast<int>(value);
}

// Calls of every entry of both test model copies so far.
std::uint64_t modelCalls(World &w)
{
    std::uint64_t calls = 0;
    for (tavre_test::TestModel *model : {&w.library->tmodel(), &w.library->kwelm()})
        for (const tvxtm_Entry &entry : model->Control().Entries)
            calls += entry.Calls;
    return calls;
}

// What reaching a model leaves: entry calls and the stub's records.
struct Reached {
    std::uint64_t calls;
    std::size_t posts;
    bool operator==(const Reached &other) const { return calls == other.calls && posts == other.posts; }
};

Reached reached(World &w)
{
    return {modelCalls(w), w.stub.posts.size()};
}

// A channel call whose text or name is too long for a record: refused, nothing reached.
void checkRefused(World &w, const std::string &text, const Reached &before, int status)
{
    if (text.size() > std::size_t(ZSC_KuvaCommands::KUVA_MAX_STRING_SIZE))
        require(status == -1 && reached(w) == before);
}

void call(World &w, const std::string &line)
{
    const std::size_t blank = line.find(' ');
    const std::string verb = line.substr(0, blank);
    const std::vector<std::string> args = split(blank == std::string::npos ? "" : line.substr(blank + 1), '|');
    auto arg = [&](std::size_t i) { return i < args.size() ? args[i] : std::string(); };
    const Reached before = reached(w);
    int status = 0, handle = 0;
    if (verb == "command" || verb == "report" || verb == "dump") {
        if (verb == "command") {
            ZSC_TavreModel::ModelCommand(arg(0), arg(1));
        } else if (verb == "report") {
            ZSC_TavreModel::Report(arg(0));
        } else {
            std::string file = arg(1);
            file.erase(std::remove(file.begin(), file.end(), '/'), file.end());
            ZSC_TavreModel::DumpMemory(arg(0), file);
        }
        if (arg(0) != "u1")
            require(reached(w) == before);
    } else if (verb == "attr") {
        w.gate->SetAttribute(static_cast<unsigned>(number(arg(0))), arg(1));
    } else if (verb == "print") {
        w.channel->kuva_print_msg(arg(0), status);
        checkRefused(w, arg(0), before, status);
    } else if (verb == "handle") {
        w.channel->kuva_get_inst_handle(arg(0), handle, status);
        checkRefused(w, arg(0), before, status);
    } else if (verb == "sync") {
        w.channel->kuva_synchronize(number(arg(0)), arg(1), number(arg(2)), status);
        checkRefused(w, arg(1), before, status);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    World &w = world();
    InDirectory in(w.scratch.Path());
    // What the adaptor prints about refused calls is not the fuzzer's output.
    std::ostringstream refused;
    std::streambuf *saved = std::cerr.rdbuf(refused.rdbuf());
    std::size_t calls = 0;
    for (const std::string &line : split(std::string(reinterpret_cast<const char *>(data), size), '\n'))
        if (calls++ < kMaxCalls)
            call(w, line);
    std::cerr.rdbuf(saved);
    w.stub.posts.clear();
    const std::string root = w.library->tree().Root();
    RequireUnchanged(w.tree, ReadTreeState(root), root.c_str(), "a call");
    // Files a dump wrote stay out of the next input.
    for (const fs::directory_entry &entry : fs::directory_iterator(w.scratch.Path()))
        if (entry.path().filename() != "kvl_home")
            fs::remove_all(entry.path());
    return 0;
}
