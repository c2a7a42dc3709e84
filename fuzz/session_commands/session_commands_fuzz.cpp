// Fuzzes the session command language as a host uses it: each run begins a session over a
// library tree with two instances of the test model and gives it a series of commands,
// each through tvx_Session_Command, tvx_Model_Command (for a model, for all models or for
// an id that names none) or KVL_COMMAND (the session begun again).
//
// The input is a series of commands.  Each starts with a byte that chooses the source and
// the model id, then a byte that says how many words follow; each word is one of the
// command language's keywords and arguments (in any letter case) or free text, joined by
// blanks, tabs or ";".  Free text never holds "/", so that the file names of SetLogFile and
// DumpMemory stay inside the tree.
//
// What must hold, against a reading of each line made here: a session command changes the
// flag word exactly as its keyword and on/off word say, and queues exactly the messages
// that the line calls for (3, 46, 47, 55, 91); a model command whose keyword the library
// does not know reaches each addressed model once, with its words; a library keyword in a
// model command runs in the library, or is refused with 119; every call answers the
// pending-message flag.

#include <cctype>
#include <cstring>
#include <map>

#include "Flags.h"
#include "Session.h"
#include "Trace.h"
#include "tmodel_session.h"

#include <unistd.h>

using namespace fuzz_tmodel;

namespace {

// The command table as the tests read it: keyword, words after it, scope (0 session,
// 1 model, 2 recorded) and the flag bits an on/off word switches.
struct Row {
    const char *Keyword;
    uint32_t Words;
    int Scope;
    uint32_t Mask;
};
constexpr Row kRows[] = {
    {"debug", 1, 0, kFlagDebug},
    {"debug_internal", 1, 0, kFlagDebugInternal | kFlagHeapChecks},
    {"display_heap", 0, 0, 0},
    {"DumpMemory", 1, 1, 0},
    {"generic", 3, 0, 0},
    {"model_debug", 1, 0, kFlagModelDebug},
    {"model_trace", 3, 2, 0},
    {"profile", 1, 0, kFlagProfile},
    {"profile_private", 1, 0, kFlagProfilePrivate},
    {"profile_shared", 1, 0, kFlagProfileShared},
    {"reportstatus", 0, 1, 0},
    {"SetConstraints", 1, 1, 0},
    {"SetLogFile", 1, 1, 0},
    {"statistics", 1, 0, kFlagStatistics},
    {"trace", 1, 0, kFlagTrace},
    {"trace_path", 1, 0, kFlagTracePath},
    {"trace_private", 1, 0, kFlagTracePrivate},
    {"trace_shared", 1, 0, kFlagTraceShared},
    {"TraceEvents", 1, 1, 0},
    {"TracePath", 1, 0, kFlagTracePath},
    {"TraceTimeFile", 1, 0, 0},
    {"Verbose", 1, 0, kFlagVerbose},
};
constexpr size_t kRowCount = sizeof kRows / sizeof kRows[0];

const char *const kArguments[] = {"on", "off", "maybe", "all", "interface", "bootstrap", "tmodel", "1", "2",
                                  "-1", "Session_End", "Preserve", "Session_Begin", "log.txt", "dump.txt", ""};
constexpr size_t kArgumentCount = sizeof kArguments / sizeof kArguments[0];

bool Same(const std::string &A, const char *B)
{
    if (A.size() != std::strlen(B))
        return false;
    for (size_t i = 0; i < A.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(A[i])) != std::tolower(static_cast<unsigned char>(B[i])))
            return false;
    return true;
}

const Row *Lookup(const std::string &Keyword)
{
    for (const Row &row : kRows)
        if (Same(Keyword, row.Keyword))
            return &row;
    return nullptr;
}

std::vector<std::string> Split(const std::string &Line)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : Line) {
        if (c == '\0')
            break;
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

// A word in a random letter case.
std::string Cased(const char *Word, uint8_t Case)
{
    std::string out = Word;
    for (size_t i = 0; i < out.size(); ++i)
        if (Case & (1u << (i % 8)))
            out[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[i])));
    return out;
}

std::string MakeLine(Bytes &In)
{
    const uint8_t shape = In.Byte();
    const unsigned count = shape % 8;
    const char *const separators[] = {" ", "\t", "  ", " \r"};
    std::string line = shape & 0x80 ? "  " : "";
    for (unsigned i = 0; i < count; ++i) {
        if (i)
            line += separators[(shape >> 3) % 4];
        const uint8_t pick = In.Byte();
        if (pick < 0x80) {
            line += Cased(kRows[pick % kRowCount].Keyword, In.Byte());
        } else if (pick < 0xF0) {
            line += Cased(kArguments[pick % kArgumentCount], In.Byte());
        } else {
            std::string text = In.Line(pick == 0xFF ? 1100 : 40);
            for (char &c : text)
                if (c == '/' || c == '\0')
                    c = '_';
            line += text;
        }
    }
    return line;
}

std::map<uint32_t, uint32_t> Codes(const std::vector<Message> &Messages)
{
    std::map<uint32_t, uint32_t> codes;
    for (const Message &m : Messages)
        ++codes[m.Code];
    return codes;
}

uint32_t OnOff(const std::string &Word, uint32_t Flags, uint32_t Mask, std::map<uint32_t, uint32_t> &Codes)
{
    if (Same(Word, "on"))
        return Flags | Mask;
    if (Same(Word, "off"))
        return Flags & ~Mask;
    ++Codes[47];
    return Flags;
}

// A session command's effect as read here: the flag word after it, and the codes it
// queues.
void SessionEffect(const std::string &Line, uint32_t *Flags, std::map<uint32_t, uint32_t> *Expected)
{
    const std::string text = Line.substr(0, Line.find('\0'));
    if (text.size() >= 1024) {
        ++(*Expected)[55];
        return;
    }
    const std::vector<std::string> words = Split(text);
    if (words.empty())
        return;
    const Row *row = Lookup(words[0]);
    if (!row) {
        ++(*Expected)[3];
        return;
    }
    if (words.size() - 1 != row->Words) {
        ++(*Expected)[46];
        return;
    }
    if (row->Scope == 1) {
        ++(*Expected)[91];
        return;
    }
    if (row->Mask == kFlagDebugInternal + kFlagHeapChecks) {
        *Flags = OnOff(words[1], *Flags, kFlagDebugInternal, *Expected);
        *Flags = OnOff(words[1], *Flags, kFlagHeapChecks, *Expected);
        return;
    }
    if (row->Mask) {
        *Flags = OnOff(words[1], *Flags, row->Mask, *Expected);
        return;
    }
    if (Same(words[0], "TraceTimeFile")) {
        *Flags = OnOff(words[1], *Flags | kFlagTraceTimeFileGiven, kFlagTraceTimeFileOn, *Expected);
        return;
    }
    if (Same(words[0], "model_trace")) {
        OnOff(words[3], 0, 1, *Expected);
        return;
    }
    if (Same(words[0], "display_heap") && !(*Flags & kFlagHeapChecks))
        ++(*Expected)[0];
}

uint32_t ModelCommandCalls() { return Control().Entries[TVK_ROW_tvk_Model_Command].Calls; }

void RunSessionCommand(const std::string &Line)
{
    uint32_t flags = tvxi_Session_Flags;
    std::map<uint32_t, uint32_t> expected;
    SessionEffect(Line, &flags, &expected);
    const uint32_t calls = ModelCommandCalls();
    const int pending = tvx_Session_Command(Line.c_str());
    Require(pending == tvx_Session_GetMessageStatus());
    const std::vector<Message> messages = Drain();
    Require(Codes(messages) == expected);
    Require(tvxi_Session_Flags == flags);
    Require(ModelCommandCalls() == calls);
}

void RunModelCommand(uint32_t Id, const std::string &Line, uint32_t Models)
{
    const std::string text = Line.substr(0, Line.find('\0'));
    const std::vector<std::string> words = Split(text);
    const Row *row = words.empty() ? nullptr : Lookup(words[0]);
    const bool valid = Id == TVX_MODEL_ALL || Id < Models;
    const uint32_t reached = Id == TVX_MODEL_ALL ? Models : 1;
    const uint32_t calls = ModelCommandCalls();
    const uint32_t flags = tvxi_Session_Flags;
    Control().LogCount = 0;
    const int pending = tvx_Model_Command(Id, Line.c_str());
    Require(pending == tvx_Session_GetMessageStatus());
    const std::map<uint32_t, uint32_t> codes = Codes(Drain());
    if (!valid) {
        Require(codes.count(10) + codes.count(130) == 1 && ModelCommandCalls() == calls);
        return;
    }
    if (text.size() >= 1024 || words.empty())
        return;
    if (!row) {
        // The model's own command: each addressed model hears it once, words unchanged.
        Require(ModelCommandCalls() == calls + reached);
        std::string joined;
        for (size_t i = 0; i < words.size() && i < 100; ++i)
            joined += (i ? " " : "") + words[i];
        const tvxtm_Control &control = Control();
        if (control.LogCount > 0 && control.LogCount <= TVXTM_LOG_SIZE) {
            const tvxtm_Call &last = control.Log[control.LogCount - 1];
            if (last.Row == TVK_ROW_tvk_Model_Command)
                Require(joined.compare(0, TVXTM_TEXT_SIZE - 1, last.Text) == 0);
        }
        Require(tvxi_Session_Flags == flags);
        return;
    }
    if (words.size() - 1 != row->Words) {
        Require(codes.count(46) == 1 && ModelCommandCalls() == calls);
        return;
    }
    if (row->Scope != 1) {
        Require(codes.count(119) == 1 && ModelCommandCalls() == calls && tvxi_Session_Flags == flags);
        return;
    }
    Require(tvxi_Session_Flags == flags);
}

// The trace file is opened once and never closed: it is emptied when it grows.
void TrimTraceFile()
{
    FILE *trace = tvxi_Trace_OpenFile();
    if (trace && std::ftell(trace) > (1L << 20)) {
        std::fflush(trace);
        if (ftruncate(fileno(trace), 0) == 0)
            std::rewind(trace);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    UseTree("%MOD tmodel 01000 other\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    Bytes in(Data, Size);
    InTree inTree;
    tvxi_Session_Flags = 0;
    unsetenv("KVL_COMMAND");
    Begin();
    const uint32_t models = Create() == 0 && Create("other") == 1 ? 2 : 0;
    Require(models == 2);
    tvx_Model_Initialize(TVX_MODEL_ALL);
    Drain();
    for (int commands = 0; !in.Empty() && commands < 32; ++commands) {
        const uint8_t source = in.Byte();
        const std::string line = MakeLine(in);
        switch (source % 8) {
        case 0:
        case 1:
        case 2:
            RunSessionCommand(line);
            break;
        case 3:
        case 4:
            RunModelCommand(source >> 7, line, models);
            break;
        case 5:
            RunModelCommand(TVX_MODEL_ALL, line, models);
            break;
        case 6:
            RunModelCommand((source >> 3) % 2 ? TVX_MODEL_NONE : 7, line, models);
            break;
        default:
            // The line, and two more, as KVL_COMMAND of a new session.
            setenv("KVL_COMMAND", (line + ";" + MakeLine(in) + " ; " + MakeLine(in)).c_str(), 1);
            tvxi_Session.PreserveAtEnd = 0;
            End();
            Begin();
            unsetenv("KVL_COMMAND");
            Require(Create() == 0 && Create("other") == 1);
            tvx_Model_Initialize(TVX_MODEL_ALL);
            Drain();
            break;
        }
    }
    // "generic 1 Session_End Preserve" keeps the session past its end: each run starts
    // afresh.
    tvxi_Session.PreserveAtEnd = 0;
    End();
    tvxi_Session_Flags = 0;
    TrimTraceFile();
    return 0;
}
