// Fuzzes the record tokenizer with the keys of both file kinds, the .kvl reader on the
// same bytes, and the lookup of a name taken from them.  Every record must keep the
// tokenizer's limits; nothing may crash, hang or leak into the next run.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "Config.h"
#include "Path.h"
#include "tvx.h"

namespace {

// The .kvl reader takes a file name: one temporary file serves every run.  It is removed
// by its own destructor when the process ends, so the removal reads the name while it
// still exists.
class KvlTempFile {
public:
    KvlTempFile() : Path_((std::filesystem::temp_directory_path() / "kvl_records_XXXXXX").string())
    {
        const int fd = mkstemp(Path_.data());
        if (fd < 0)
            std::abort();
        close(fd);
    }
    ~KvlTempFile() { std::remove(Path_.c_str()); }
    KvlTempFile(const KvlTempFile &) = delete;
    KvlTempFile &operator=(const KvlTempFile &) = delete;
    const std::string &Path() const { return Path_; }

private:
    std::string Path_;
};

const std::string &KvlFile()
{
    static const KvlTempFile file;
    return file.Path();
}

void CheckRecords(const uint8_t *Data, size_t Size, const std::vector<const char *> &Keys)
{
    FILE *file = std::tmpfile();
    if (!file)
        std::abort();
    std::fwrite(Data, 1, Size, file);
    std::rewind(file);
    std::vector<ConfigRecord> records;
    tvxi_Config_GetMdlTokens(file, "fuzz", static_cast<uint32_t>(Keys.size()), Keys.data(), &records);
    std::fclose(file);
    uint32_t line = 0;
    for (const ConfigRecord &r : records) {
        if (r.KeyIndex >= Keys.size() || r.Args.size() > 10 || r.Line < line)
            std::abort();
        line = r.Line;
        for (const std::string &word : r.Args)
            if (word.empty() || word.size() > 99 || word.find_first_of(std::string(" \t\r\n\0", 5)) != std::string::npos)
                std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    CheckRecords(Data, Size, {"%MOD", "%PLT"});
    CheckRecords(Data, Size, {"%MOD", "%MLB", "%LLB"});

    FILE *kvl = std::fopen(KvlFile().c_str(), "wb");
    if (!kvl)
        std::abort();
    std::fwrite(Data, 1, Size, kvl);
    std::fclose(kvl);
    std::string name = KvlFile();
    char *files[] = {name.data()};
    tvxi_Config_FindKvlFiles(nullptr, 1, files);

    // The first line of the input as a model name (also a model:version name).
    std::string first(reinterpret_cast<const char *>(Data), Size);
    first = first.substr(0, first.find_first_of(std::string("\n\0", 2)));
    tvxi_Config_AliasGetTemplate(first.c_str(), TVX_APP_LOGIC);
    const char *physical = nullptr;
    tvxi_Config_AliasGetName(first.c_str(), nullptr, &physical, nullptr, nullptr);

    tvxi_Config_Release();
    tvxi_Path_Release();
    while (tvx_Session_GetMessageStatus())
        tvx_Message_Release();
    return 0;
}
