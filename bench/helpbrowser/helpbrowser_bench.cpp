// Parse, layout and plain-text output of a generated 1 MB HTML document, against
// `w3m -dump` of the same file (the same work by a text browser, as a process of its
// own), in one run.  Both read the file; both wrap at 80 columns.  Ours measures with
// fixed cells of 8 pixels, as a display's fixed font would.

#include <benchmark/benchmark.h>

// Before the X headers, whose None would clash with the helper's names.
#include "subs_child.h"

#include "Xdl.h"
#include "Xqh.h"
#include "html_document.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

constexpr int kColumns = 80;
constexpr int kCell = 8;

const std::string &document_path()
{
    static const std::string path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavre-bench-XXXXXX.html").string();
        int fd = mkstemps(pattern.data(), 5);
        std::string html = tavre_html_document(1 << 20);
        if (fd < 0 || write(fd, html.data(), html.size()) != static_cast<ssize_t>(html.size()))
            std::perror("writing the document");
        close(fd);
        return pattern;
    }();
    return path;
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void BM_ParseLayoutText(benchmark::State &state)
{
    const std::string &path = document_path();
    FILE *sink = std::fopen("/dev/null", "w");
    for (auto _ : state) {
        std::string html = read_file(path);
        XdDrawContext *context = XdCreateContext(nullptr);
        for (int font = 0; font < 11; ++font)
            XdDefineCellFont(context, font, kCell, 12, 3);
        XdSetContextCharSize(context);
        XdSetTextMargin(context, 10);
        XqhPartList *parts = XqhStringToPartsP(html.c_str());
        XdDisplayList *list = XqhPartsToDlist(nullptr, parts, context, 10 + kColumns * kCell);
        XdPrintText(sink, context, list);
        std::fflush(sink);
        state.counters["items"] = list->itemCount;
        XdFreeList(list);
        XqhFreeParts(parts);
        XdFreeContext(context);
    }
    std::fclose(sink);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (1 << 20));
}
BENCHMARK(BM_ParseLayoutText)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_W3mDump(benchmark::State &state)
{
    SubsChildCommand command;
    command.program = "w3m";
    command.arguments = {"w3m", "-dump", "-cols", "80", "-T", "text/html", document_path()};
    command.search_path = true;
    command.output = SubsChildOutput::Null;
    for (auto _ : state) {
        SubsChildResult result = subs_child_run(command);
        if (!result.started) {
            state.SkipWithError("w3m cannot be started (scripts/install-deps.sh installs it)");
            return;
        }
        if (!result.exited || result.code != 0) {
            state.SkipWithError("w3m failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (1 << 20));
}
BENCHMARK(BM_W3mDump)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    unlink(document_path().c_str());
    return 0;
}
