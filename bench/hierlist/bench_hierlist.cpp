// The tree list's bulk path: appending many rows with drawing suspended, then one
// resume that draws the visible rows and sets the scroll bars.  Runs on an Xvfb server
// of its own (the GUI test harness starts it).

#include "gui_harness.h"
#include "hierlist.h"

#include <Xm/Form.h>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

struct Window {
    tavre::gui::TestApp app = tavre::gui::open_app("HierBench");
    lviHierList *tree = nullptr;

    Window()
    {
        Widget form = XmCreateForm(app.top, const_cast<char *>("form"), nullptr, 0);
        tree = lviHierCreate(form, 300, 400, 1, nullptr);
        lviHierRealize(tree);
        XtManageChild(form);
        XtRealizeWidget(app.top);
        tavre::gui::settle(app.top);
    }
};

Window &window()
{
    static Window w;
    return w;
}

void BM_AppendUnderSuspend(benchmark::State &state)
{
    lviHierList *tree = window().tree;
    std::vector<std::string> names;
    for (int i = 0; i < state.range(0); ++i)
        names.push_back("model_" + std::to_string(i) + ":01000");
    for (auto _ : state) {
        lviHierDestroy(tree);
        lviHierRealize(tree);
        lviHierSuspend(tree);
        for (int i = 0; i < state.range(0); ++i)
            lviHierAddElt(tree, nullptr, (i % 4) ? LVI_HIER_LEAF : LVI_HIER_NODE, names[i].c_str(), i);
        lviHierResume(tree);
        XSync(window().app.dpy, False);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AppendUnderSuspend)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
