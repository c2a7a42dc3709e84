// Writes the seed corpus of the session_commands fuzzer into the directory named by its
// argument.  Each command is a source byte (0 session, 3 model 0, 0x83 model 1, 5 all
// models, 6 a bad id, 7 KVL_COMMAND), a shape byte (low 3 bits: the number of words) and
// per word a pick byte (below 0x80 a keyword, 0x80 to 0xEF an argument, each followed by
// a letter-case byte; 0xF0 and up free text to the next newline).

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed directory>\n", argv[0]);
        return 2;
    }
    // Keyword picks in table order; argument picks 0x80 + index (mod 16).
    enum : unsigned char { kDebug = 0, kDebugInternal = 1, kDisplayHeap = 2, kDumpMemory = 3, kGeneric = 4,
                           kModelTrace = 6, kProfile = 7, kReport = 10, kSetConstraints = 11, kSetLogFile = 12,
                           kTrace = 14, kTraceEvents = 18, kTraceTimeFile = 20, kVerbose = 21 };
    enum : unsigned char { kOn = 0x80, kOff = 0x81, kMaybe = 0x82, kAll = 0x83, kInterface = 0x84, kTmodel = 0x86,
                           kOne = 0x87, kSessionEnd = 0x8A, kPreserve = 0x8B, kLog = 0x8D };
    const std::vector<std::pair<const char *, std::vector<unsigned char>>> seeds = {
        {"switches", {0, 2, kDebug, 0, kOn, 0, 0, 2, kTrace, 0xFF, kOff, 0, 0, 2, kVerbose, 0, kMaybe, 0}},
        {"model-commands", {3, 3, 0xF0, 'r', 'u', 'n', '\n', kOne, 0, kTmodel, 0, 0x83, 2, kSetLogFile, 0, kLog, 0,
                            5, 1, kReport, 0, 3, 2, kTraceEvents, 0, kMaybe, 0}},
        {"refusals", {0, 1, kReport, 0, 3, 2, kDebug, 0, kOn, 0, 6, 1, kReport, 0, 0, 3, kTrace, 0, kOn, 0, kOn, 0}},
        {"recorded", {0, 4, kModelTrace, 0, kTmodel, 0, kInterface, 0, kOn, 0, 0, 4, kGeneric, 0, kOne, 0,
                      kSessionEnd, 0, kPreserve, 0}},
        {"environment", {7, 2, kProfile, 0, kOn, 0, 2, kDebugInternal, 0, kOn, 0, 2, kDumpMemory, 0, kLog, 0,
                         0, 1, kDisplayHeap, 0}},
        {"timefile", {0, 2, kTraceTimeFile, 0, kOff, 0, 3, 2, kSetConstraints, 0, kOn, 0}},
    };
    for (const auto &[name, bytes] : seeds) {
        std::ofstream out(std::string(argv[1]) + "/" + name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    return 0;
}
