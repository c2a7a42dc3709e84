// Fuzz target of kt51's simulator-side tasks, driven as HDL code drives them: a session
// of the built session library over a library tree that holds the test model (with a
// dispatch record, so that posts to its instances' ids reach it), two function models
// made of test model copies, and kt51 (the tests' task bench), with the
// tasks called on kt51's runtime in HDL scopes the input names.
//
// The input is a script, one statement a line:
//   $<task> <scope> <arg>|<arg>|...   a call of $ruk_tavre, $tavre_command,
//                                     $tavre_load_file, $tavre_get_attribute or
//                                     $tavre_window_monitor_on/_off; "@<name>" is the net
//                                     or register of that name, anything else a string
//   %net <name> <width>, %reg <name> <width>
//   %set <name> <bits> <delay>        a value change of a net, <delay> ticks from now
//   %clock <name> <half period> <ticks>  a clock on the net for that long
//   %run <ticks>                      the runtime runs on
//   %plus <+argument>                 a plus-argument of the simulation
//   %env <text>, %cpipe <text>        RUK_TAVRE_CMD, CPIPE_COMMAND
//   %post <scope> <destination> <integer capacity> <count> <logic capacity> <count>
//         <string capacity> <length>|<integers>|<logic bits>|<string>
//                                     a "$vxm_post" of four registers sized to hold
//                                     what the control words announce
//   %file <name> [<length>], %model <name> [<length>]
//                                     a file in the working directory, or in kt51's model
//                                     directory (where its SDF maps lie): the next <length>
//                                     bytes, or without a length the lines up to the next
//                                     statement
// Statements lose every "/": every file a task reads or writes stays in the fuzzer's own
// directory.  Each input begins a session and ends it with the input; the runtime then
// forgets every net, task call and instance.  (A session kept at its end, as one is where
// "tessik" was created while the pipe's application held it too, goes on into the next
// input with its models.)
//
// What must hold besides no crash, leak or undefined behaviour: once an input has run,
// the library tree is as it was before, entry by entry.  Whatever a task or the session
// library writes (memory dumps, trace and log files) lands in the working directory; the
// files an input places in kt51's model directory are taken away again and whatever they
// stood in for is put back.
//
// The pipe ends the simulation (status 1) when a control word announces more than its
// capacity, a capacity above its maximum or more than an argument holds: those ends are
// the hostile cases of the pipe's tests (cpipe_hdl_test.cpp), and %post keeps inside
// them so that a run goes on to the destinations, values and answers.

#include "kt51_bench.h"
#include "fake_function_model.h"

#include "src/cpipe_hdl.h"
#include "src/ruk_tavre.h"
#include "scratch_dir.h"
#include "tree_state.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxStatements = 40;
constexpr uint32_t kMaxWidth = 96;
constexpr uint64_t kMaxRun = 200000;
constexpr uint32_t kMaxIntegers = 16, kMaxLogic = 64, kMaxString = 64;

struct World {
    World()
    {
        InDirectory in(scratch.Path());
        bench = std::make_unique<kt51bench::TaskBench>();
        auto &tessik = bench->addTestModel("tessik", tavre_test::kTestModel3);
        tessik.Control().Model.FunctionRecord = tessikModel.record();
        auto &cpipeTest = bench->addTestModel("cpipe_test", tavre_test::kTestModel4);
        cpipeTest.Control().Model.FunctionRecord = cpipeTestModel.record();
        // tmodel carries its dispatch record in its data block: a post to the vxmInstanceId
        // of a tmodel instance reaches it.
        bench->testModel().Control().Model.ModelType = 0x10000;
        bench->testModel().Control().Model.FunctionRecord = tmodelModel.record();
        kt51Dir = bench->tree().ModelsDir() + "/kt51";
        // Each input begins a session of its own.
        bench->tvx().tvx_Session_End();
        bench->sessionMessages();
        tree = ReadTreeState(bench->tree().Root());
    }
    // Declared first, destroyed last: the bench's tree lies inside it.
    ScratchDir scratch{"kt51-tasks-fuzz"};
    // Where the entries an input's files replace wait, out of the inputs' reach.
    ScratchDir kept{"kt51-tasks-kept"};
    tavre_test::FakeFunctionModel tessikModel{tavre_test::FakeFunctionModel::Accessors::Own};
    tavre_test::FakeFunctionModel cpipeTestModel{tavre_test::FakeFunctionModel::Accessors::None};
    tavre_test::FakeFunctionModel tmodelModel;
    std::unique_ptr<kt51bench::TaskBench> bench;
    std::string kt51Dir;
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
    size_t at = 0;
    for (;;) {
        const size_t end = text.find(by, at);
        out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            return out;
        at = end + 1;
    }
}

std::vector<std::string> words(const std::string &text)
{
    std::vector<std::string> out;
    for (const std::string &w : split(text, ' '))
        if (!w.empty())
            out.push_back(w);
    return out;
}

uint64_t number(const std::string &text, uint64_t max)
{
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = std::min<uint64_t>(value * 10 + uint64_t(c - '0'), max);
    }
    return value;
}

// Words of one input run: nets by name, files written, the queue of posts.
class Run {
public:
    explicit Run(World &W) : Bench_(*W.bench) {}

    void Statement(const std::string &line)
    {
        if (line.empty())
            return;
        if (line[0] == '$')
            return Task(line);
        const size_t blank = line.find(' ');
        const std::string keyword = line.substr(0, blank);
        const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
        const std::vector<std::string> w = words(rest);
        auto word = [&](size_t i) { return i < w.size() ? w[i] : std::string(); };
        if (keyword == "%net" || keyword == "%reg")
            Net(word(0), uint32_t(std::max<uint64_t>(1, number(word(1), kMaxWidth))), keyword == "%reg");
        else if (keyword == "%set")
            At(Now() + number(word(2), kMaxRun), Net(word(0)), word(1));
        else if (keyword == "%clock")
            Clock(Net(word(0)), std::max<uint64_t>(1, number(word(1), kMaxRun)), number(word(2), kMaxRun));
        else if (keyword == "%run")
            Bench_.run(Now() + number(word(0), kMaxRun));
        else if (keyword == "%plus") {
            PlusArgs_.push_back(rest);
            qtrSetPlusArgs(PlusArgs_);
        } else if (keyword == "%env")
            setenv("RUK_TAVRE_CMD", rest.c_str(), 1);
        else if (keyword == "%cpipe")
            setenv("CPIPE_COMMAND", rest.c_str(), 1);
        else if (keyword == "%post")
            Post(rest);
    }

    // A %file or %model statement: the file's path and the length its content is given
    // (npos: up to the next statement).
    static bool OpensFile(const std::string &line, std::string &path, size_t &length, const World &W)
    {
        for (const char *keyword : {"%file", "%model"}) {
            const std::vector<std::string> w = words(line);
            if (w.empty() || w[0] != keyword || w.size() < 2 || w[1] == "." || w[1] == "..")
                continue;
            path = w[0] == "%file" ? w[1] : W.kt51Dir + "/" + w[1];
            length = w.size() > 2 ? number(w[2], 1u << 20) : std::string::npos;
            return true;
        }
        return false;
    }

private:
    uint64_t Now() const { return qtrTime64(qtr_clock); }

    void Clock(QtrNet *net, uint64_t half, uint64_t ticks)
    {
        const uint64_t start = Now();
        for (uint64_t t = 0, edges = 0; t <= ticks && edges < 400; t += half, ++edges)
            At(start + t, net, edges % 2 ? "1" : "0");
    }

    // A value change of the net at an absolute time (bits most significant first: 0, 1,
    // x, z), held by the run, so that nothing of it outlives the input.
    struct Stimulus {
        QtrEvent ev{};
        QtrNet *net = nullptr;
        std::vector<QtrVec> value;
    };
    void At(uint64_t time, QtrNet *net, const std::string &bits)
    {
        auto s = std::make_unique<Stimulus>();
        s->net = net;
        s->value.assign((net->width + 31) / 32, QtrVec{0, 0});
        for (uint32_t b = 0; b < net->width && b < bits.size(); ++b) {
            const char c = bits[bits.size() - 1 - b];
            qtrVecSetBit(s->value[b / 32], b % 32, c == '1' ? QTR_1 : c == 'z' ? QTR_Z : c == 'x' ? QTR_X : QTR_0);
        }
        sched0init(&s->ev, s.get(), [](void *p) {
            auto *stimulus = static_cast<Stimulus *>(p);
            qtrNetSet(stimulus->net, stimulus->value.data());
        });
        if (qtrScheduleAt(&s->ev, time))
            Stimuli_.push_back(std::move(s));
    }

    QtrNet *Net(const std::string &name, uint32_t width = 1, bool reg = false)
    {
        auto found = Nets_.find(name);
        if (found != Nets_.end())
            return found->second;
        QtrNet *net = Bench_.net("top.tb." + name, width, reg);
        Nets_[name] = net;
        return net;
    }

    void Task(const std::string &line)
    {
        static const char *const kTasks[] = {"$ruk_tavre",          "$tavre_command",           "$tavre_load_file",
                                             "$tavre_get_attribute", "$tavre_window_monitor_on", "$tavre_window_monitor_off"};
        const size_t blank = line.find(' ');
        const std::string task = line.substr(0, blank);
        if (std::find(std::begin(kTasks), std::end(kTasks), task) == std::end(kTasks))
            return;
        std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
        const size_t second = rest.find(' ');
        const std::string scope = rest.substr(0, second);
        rest = second == std::string::npos ? "" : rest.substr(second + 1);
        std::vector<QtrTaskArg> args;
        if (!rest.empty())
            for (const std::string &a : split(rest, '|'))
                args.push_back(a.size() > 1 && a[0] == '@' ? kt51bench::of(Net(a.substr(1))) : kt51bench::str(a.c_str()));
        Bench_.call(task.c_str(), scope.empty() ? "top" : scope.c_str(), args);
    }

    // Sets the register's words (word i in bits 32 i up).
    static void SetWords(QtrNet *net, const std::vector<uint32_t> &values)
    {
        std::vector<QtrVec> v(net->value.size(), QtrVec{0, 0});
        for (size_t i = 0; i < values.size() && i < v.size(); ++i)
            v[i] = QtrVec{0, values[i]};
        qtrNetSet(net, v.data());
    }

    void Post(const std::string &rest)
    {
        const std::vector<std::string> parts = split(rest, '|');
        const std::vector<std::string> w = words(parts[0]);
        auto word = [&](size_t i, uint64_t max) { return uint32_t(number(i < w.size() ? w[i] : "", max)); };
        const std::string scope = w.empty() ? "top" : w[0];
        const uint32_t destination = word(1, 0xFFFFFFFFu);
        const uint32_t intCapacity = word(2, kMaxIntegers), intCount = std::min(word(3, kMaxIntegers), intCapacity);
        const uint32_t logicCapacity = word(4, kMaxLogic), logicCount = std::min(word(5, kMaxLogic), logicCapacity);
        const uint32_t stringCapacity = word(6, kMaxString), length = std::min(word(7, kMaxString), stringCapacity);

        const std::string n = std::to_string(++Posts_);
        QtrNet *control = Bench_.reg("top.tb.post_control" + n, 256);
        QtrNet *ints = Bench_.reg("top.tb.post_ints" + n, 32 * std::max(intCapacity, 1u));
        QtrNet *logic = Bench_.reg("top.tb.post_logic" + n, std::max(logicCapacity, 1u));
        QtrNet *text = Bench_.reg("top.tb.post_text" + n, 8 * std::max(stringCapacity, 1u));
        SetWords(control, {destination, intCapacity, intCount, logicCapacity, logicCount, stringCapacity, length, 0});
        std::vector<uint32_t> values;
        if (parts.size() > 1)
            for (const std::string &v : words(parts[1]))
                values.push_back(uint32_t(number(v, 0xFFFFFFFFu)));
        SetWords(ints, values);
        // Logic bits most significant first: 0, 1, z, x.
        std::vector<QtrVec> bits(logic->value.size(), QtrVec{0, 0});
        const std::string logicText = parts.size() > 2 ? parts[2] : "";
        for (uint32_t b = 0; b < logic->width && b < logicText.size(); ++b) {
            const char c = logicText[logicText.size() - 1 - b];
            qtrVecSetBit(bits[b / 32], b % 32, c == '1' ? QTR_1 : c == 'z' ? QTR_Z : c == 'x' ? QTR_X : QTR_0);
        }
        qtrNetSet(logic, bits.data());
        // The string, eight bits a character, the last one in the lowest byte.
        const std::string s = parts.size() > 3 ? parts[3].substr(0, stringCapacity) : "";
        std::vector<QtrVec> chars(text->value.size(), QtrVec{0, 0});
        for (size_t k = 0; k < s.size(); ++k)
            chars[k / 4].val |= uint32_t(static_cast<unsigned char>(s[s.size() - 1 - k])) << (8 * (k % 4));
        qtrNetSet(text, chars.data());
        Bench_.call("$vxm_post", scope.c_str(),
                    {kt51bench::of(control), kt51bench::of(ints), kt51bench::of(logic), kt51bench::of(text)});
    }

    kt51bench::TaskBench &Bench_;
    std::map<std::string, QtrNet *> Nets_;
    std::vector<std::unique_ptr<Stimulus>> Stimuli_;
    std::vector<std::string> PlusArgs_;
    uint32_t Posts_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    World &w = world();
    std::string text(reinterpret_cast<const char *>(data), size);

    InDirectory in(w.scratch.Path());
    w.bench->tvx().tvx_Session_Begin(TVX_INTERFACE_VERSION, TVX_APP_LOGIC, "task fuzzer");
    w.bench->sessionMessages();
    std::vector<std::string> written;
    std::vector<std::pair<std::string, std::string>> replaced;  // a path, where its entry waits
    // The run outlives the clean-up below: the runtime's queue may hold its stimuli until
    // FinalCleanup.
    Run run(w);
    {
        size_t at = 0, statements = 0;
        while (at < text.size() && statements++ < kMaxStatements) {
            const size_t end = std::min(text.find('\n', at), text.size());
            std::string line = text.substr(at, end - at);
            line.erase(std::remove(line.begin(), line.end(), '/'), line.end());
            at = end + 1;
            std::string path;
            size_t length = 0;
            if (!Run::OpensFile(line, path, length, w)) {
                run.Statement(line);
                continue;
            }
            // Without a length the content ends before the next line that starts with
            // '$' or '%'.
            size_t stop = at;
            if (length != std::string::npos) {
                stop = std::min(at + length, text.size());
            } else {
                while (stop < text.size() && text[stop] != '$' && text[stop] != '%')
                    stop = std::min(text.find('\n', stop), text.size()) + 1;
                stop = std::min(stop, text.size());
            }
            at = std::min(at, text.size());
            // What the file stands in for waits beside the tree until the input ends.
            struct stat st;
            if (std::find(written.begin(), written.end(), path) == written.end() && lstat(path.c_str(), &st) == 0 &&
                !S_ISDIR(st.st_mode)) {
                const std::string away = w.kept.Path() + "/" + std::to_string(replaced.size());
                if (::rename(path.c_str(), away.c_str()) == 0)
                    replaced.emplace_back(path, away);
            }
            std::ofstream(path, std::ios::binary | std::ios::trunc) << text.substr(at, stop - at);
            written.push_back(path);
            at = stop;
        }
    }
    // The session ends with the input: its models are released, and kt51's runtime and
    // the pipe forget them.
    w.bench->tvx().tvx_Session_End();
    w.bench->sessionMessages();
    rukTavreReset();
    FinalCleanup();
    qtrSetPlusArgs({});
    unsetenv("RUK_TAVRE_CMD");
    unsetenv("CPIPE_COMMAND");
    // What the runtime printed is shown when KT51_TASKS_SHOW is set, to check a seed.
    const std::string shown = w.bench->display() + w.bench->errors();
    if (std::getenv("KT51_TASKS_SHOW"))
        std::fprintf(stderr, "%s", shown.c_str());
    w.tessikModel.posts.clear();
    w.cpipeTestModel.posts.clear();
    w.tmodelModel.posts.clear();
    for (const std::string &p : written)
        ::unlink(p.c_str());
    for (const auto &[path, away] : replaced)
        ::rename(away.c_str(), path.c_str());
    const std::string root = w.bench->tree().Root();
    RequireUnchanged(w.tree, ReadTreeState(root), root.c_str(), "an input");
    return 0;
}
