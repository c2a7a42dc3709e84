// The model chooser with 10,000 models of one timing version each, in install mode.
// The timing-version names are in another order than the models, so that with
// timing-version names shown every choice lands at a scattered place of the sorted
// right-hand tree; with model names shown every choice comes in sorted order.  Each
// iteration empties the right-hand tree first (Remove All), which is timed as well.

#include "gui_harness.h"

#include "admin.h"
#include "chooser_dlg.h"
#include "db.h"
#include "messages.h"
#include "tarntoc.h"
#include "tarntoc_util.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

constexpr int kModels = 10000;

// Messages and status texts of the chooser go nowhere.
class QuietSink : public TarnSink {
public:
    void message(int, const char *) override {}
    void warning(const char *) override {}
    int ask_user(const char *, const char *) override { return 0; }
};

void ignore(Widget, XtPointer, XtPointer) {}

std::string model_name(int i)
{
    char name[16];
    std::snprintf(name, sizeof name, "m%05d", i);
    return name;
}

struct Chooser {
    tavre::gui::TestApp app = tavre::gui::open_app("Vx_Admin");
    QuietSink sink;
    TocHolder holder;
    std::string list_path;

    Chooser()
    {
        toplevel = app.top;
        dpy = app.dpy;
        XtRealizeWidget(toplevel);
        tarn_set_sink(&sink);
        holder.toc = Tarntoc_new_toc();
        int platform = Tarntoc_util_add_platform_data(
            holder.toc, Tarntoc_util_new_platform_data("solaris", "Solaris", "sun4Solaris", "solaris"));
        for (int i = 0; i < kModels; ++i) {
            auto model = Tarntoc_util_new_model(model_name(i), "", model_name(i), {}, "A model");
            tarntoc_model *m = Tarntoc_util_add_model(holder.toc, std::move(model));
            tarntoc_platform *p = Tarntoc_util_add_platform(m, Tarntoc_util_new_platform());
            Tarntoc_util_add_platform_data_reference(holder.toc, p, platform);
            int at = Tarntoc_util_add_version(p, Tarntoc_util_new_version("01000"));
            char timing[16];
            std::snprintf(timing, sizeof timing, "T%05d", static_cast<int>((i * 7919L) % kModels));
            Tarntoc_util_add_timing_version(p->versions[static_cast<std::size_t>(at)].get(),
                                            Tarntoc_util_new_timing_version(timing));
        }
        list_path = std::filesystem::temp_directory_path() / ("chooser-bench-" + std::to_string(getpid()) + ".kvl");
        std::ofstream list(list_path);
        for (int i = kModels - 1; i >= 0; --i)
            list << model_name(i) << ":01000\n";
        tarn_in_install = 1;
    }

    ~Chooser() { std::filesystem::remove(list_path); }

    void open(int timing_names)
    {
        tarn_use_timing_names = timing_names;
        chooser_dialog(&holder, "Select Models to Install", "Install", "Media Path: bench", "Continue", ignore,
                       ignore, ignore);
    }
};

Chooser &chooser()
{
    static Chooser c;
    return c;
}

void BM_AddAll(benchmark::State &state)
{
    chooser().open(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        chooser_pb_cb(nullptr, reinterpret_cast<XtPointer>(CHOOSER_REMOVE_ALL), nullptr);
        chooser_pb_cb(nullptr, reinterpret_cast<XtPointer>(CHOOSER_ADD_ALL), nullptr);
        if (selected_tree->count != kModels)
            state.SkipWithError("not every model was chosen");
    }
    state.SetItemsProcessed(state.iterations() * kModels);
}
BENCHMARK(BM_AddAll)->ArgName("timing_names")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_ReadList(benchmark::State &state)
{
    chooser().open(1);
    for (auto _ : state) {
        chooser_pb_cb(nullptr, reinterpret_cast<XtPointer>(CHOOSER_REMOVE_ALL), nullptr);
        chooser_read_list(chooser().list_path);
        if (selected_tree->count != kModels)
            state.SkipWithError("not every model was chosen");
    }
    state.SetItemsProcessed(state.iterations() * kModels);
}
BENCHMARK(BM_ReadList)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
