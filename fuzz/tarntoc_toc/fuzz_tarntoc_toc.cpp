// Feeds arbitrary bytes to the table-of-contents reader as a TOC file, then merges what
// was read into a second TOC and writes and dumps both: whatever the reader accepts must
// be safe for every later step.

#include <cstdint>
#include <cstdio>
#include <vector>

#include "tarntoc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    std::vector<char> bytes(data, data + size);
    FILE *stream = fmemopen(bytes.data(), bytes.size(), "r");
    if (!stream)
        return 0;
    tarntoc_toc *toc = Tarntoc_open_toc_stream(stream, nullptr, "fuzz.toc");
    if (!toc)
        return 0;
    while (Tarntoc_read_model(toc)) {
    }
    Tarntoc_close_toc(toc);

    tarntoc_toc *merged = Tarntoc_new_toc();
    for (tarntoc_model *model = Tarntoc_next_model(toc, 1); model; model = Tarntoc_next_model(toc, 0))
        for (const auto &platform : model->platforms)
            for (const auto &version : platform->versions)
                Tarntoc_merge_version(merged, version.get());
    if (FILE *sink = std::fopen("/dev/null", "w")) {
        Tarntoc_dump_toc(sink, toc, 1, 0);
        Tarntoc_write_toc(toc, sink);
        Tarntoc_write_toc(merged, sink);
        std::fclose(sink);
    }
    Tarntoc_free_toc(&merged);
    Tarntoc_free_toc(&toc);
    return 0;
}
