// Fuzzes the reading of a model's .mdl file at tvx_Session_CreateModel, as a host meets it:
// a session over a library tree whose test model's .mdl file holds the input (after its
// first byte, which chooses the application type).  Then the library's template names,
// which read the same file's %MOD records.
//
// What must hold, checked against the records that the tokenizer finds in the same bytes:
// a model is created only from a file read to its end that has a %MOD record of two words
// or more and whose first %MLB record for the session's type names the test model's
// library; with that library and its entry symbol, the model is created; and a creation
// that fails always says why.

#include <cstdio>
#include <cstring>

#include "Config.h"
#include "tmodel_session.h"

using namespace fuzz_tmodel;

namespace {

constexpr uint32_t kTypes[] = {TVX_APP_LOGIC, TVX_APP_FAULT, TVX_APP_GENERAL, TVX_APP_TIMING};
constexpr char kLetters[] = {'L', 'F', 'G', 'T'};

struct Expected {
    bool Whole = false;
    bool HasMod = false;
    std::string Library, Symbol; // of the first %MLB record for the type
};

Expected Expect(const std::string &Text, char Letter)
{
    Expected e;
    FILE *file = std::tmpfile();
    if (!file)
        std::abort();
    std::fwrite(Text.data(), 1, Text.size(), file);
    std::rewind(file);
    static const char *const keys[] = {"%MOD", "%MLB", "%LLB"};
    std::vector<ConfigRecord> records;
    e.Whole = tvxi_Config_GetMdlTokens(file, "fuzz.mdl", 3, keys, &records) == 1;
    std::fclose(file);
    Drain();
    for (const ConfigRecord &r : records) {
        if (r.KeyIndex == 0 && r.Args.size() >= 2)
            e.HasMod = true;
        if (r.KeyIndex == 1 && r.Args.size() == 4 && r.Args[0].find(Letter) != std::string::npos &&
            e.Library.empty()) {
            e.Library = r.Args[1];
            e.Symbol = r.Args[2];
        }
    }
    return e;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    UseTree(KvlLine());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size == 0)
        return 0;
    const unsigned type = Data[0] % 4;
    const std::string text(reinterpret_cast<const char *>(Data + 1), Size - 1);
    WriteFile(MdlPath(), text);
    const Expected expected = Expect(text, kLetters[type]);
    // The test model's library exports its control function beside its entry; a real
    // model library exports nothing a description could name in its place.
    if (expected.Symbol == TVXTM_CONTROL_SYMBOL)
        return 0;

    InTree inTree;
    Begin(kTypes[type]);
    const uint32_t id = Create();
    const std::vector<Message> messages = Drain();
    const bool possible = expected.Whole && expected.HasMod && expected.Library == "tmodel01000.so";
    if (id != TVX_MODEL_NONE && !possible)
        std::abort();
    if (possible && expected.Symbol == "vx_tmodel01000" && id != 0)
        std::abort();
    if (id == TVX_MODEL_NONE && messages.empty())
        std::abort();

    uint32_t count = 0;
    const char **names = nullptr;
    tvx_Session_GetTemplateNames(&count, &names);
    for (uint32_t i = 0; i < count; ++i)
        if (!names || !names[i] || std::strlen(names[i]) > 99)
            std::abort();
    Drain();
    End();
    return 0;
}
