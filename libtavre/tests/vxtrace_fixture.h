// Fixtures of the white-box tests of the stimulus log and the per-model trace: fake model
// and template tables whose entries answer, a model version entry the test controls, and
// readers of the files the library writes.
#ifndef TAVRE_VXTRACE_FIXTURE_H
#define TAVRE_VXTRACE_FIXTURE_H

#include <cstdio>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>

#include "ModelIntf.h"
#include "binding_fixture.h"
#include "tvk.h"

namespace vxtrace_test {

using binding_test::Drain;
using binding_test::DrainCodes;
using binding_test::Queued;

// What tvk_Model_GetVersion of the fake models answers, and a hook run inside it.
struct VersionEntry {
    uint32_t Result = 1;
    const char *InterfaceVersion = "v1.0";
    uint32_t Calls = 0;
    std::function<void()> During;
};

inline VersionEntry &Version()
{
    static VersionEntry entry;
    return entry;
}

inline uint32_t AnswerOne() { return 1; }

inline uint32_t FakeGetVersion(uint32_t, void *, const char **ModelVersion, const char **InterfaceVersion)
{
    VersionEntry &entry = Version();
    ++entry.Calls;
    if (entry.During)
        entry.During();
    *ModelVersion = "01000";
    *InterfaceVersion = entry.InterfaceVersion;
    return entry.Result;
}

// The binding tests' tables in a logic session, with every entry of every template
// present (each answers 1; tvk_Model_GetVersion is FakeGetVersion).
class Tables : public binding_test::Tables {
public:
    explicit Tables(uint32_t Models = 4, uint32_t Templates = 2) : binding_test::Tables(Models, Templates)
    {
        for (uint32_t t = 0; t < Templates; ++t) {
            for (EntryVector *vector : {Template(t).CallVector, Template(t).RawEntries}) {
                for (tvx_Function &slot : vector->Slot)
                    slot = reinterpret_cast<tvx_Function>(&AnswerOne);
                vector->Slot[TVK_ROW_tvk_Model_GetVersion] = reinterpret_cast<tvx_Function>(&FakeGetVersion);
            }
        }
        Models_ = Models;
    }
    ~Tables()
    {
        for (uint32_t id = 0; id < Models_; ++id) {
            if (tvxi_Model_InUse(id))
                tvxi_ModelIntf_FreeOwnVectors(id);
        }
    }

private:
    uint32_t Models_;
};

inline bool FileExists(const std::string &Path)
{
    std::ifstream in(Path);
    return in.good();
}

inline std::string ReadFile(const std::string &Path)
{
    std::ifstream in(Path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string Pointer(const void *Address)
{
    char text[32];
    std::snprintf(text, sizeof text, "%p", Address);
    return text;
}

// The file's text with the date of each trace header replaced by "<date>"; a date that
// is not in the 24-character calendar form is left, so the comparison fails.
inline std::string MaskDates(const std::string &Text)
{
    static const std::regex date("File Generated: [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] "
                                 "[0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\n");
    return std::regex_replace(Text, date, "File Generated: <date>\n");
}

} // namespace vxtrace_test

#endif
