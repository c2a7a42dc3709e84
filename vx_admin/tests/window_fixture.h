// Test helper: the main window of vx_admin on the test program's X server, built once
// per test (each test is a process of its own), with a responder for its dialogs.
#ifndef VX_ADMIN_TESTS_WINDOW_FIXTURE_H
#define VX_ADMIN_TESTS_WINDOW_FIXTURE_H

#include "gui_harness.h"

#include "admin.h"
#include "db.h"
#include "hierlist.h"
#include "library_tree.h"
#include "messages.h"
#include "tarntoc_platform.h"
#include "case_name.h"
#include "test_files.h"
#include "toc_fixture.h"

#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// A library whose table of contents lists `count` models m000, m001, ... (none when
// count is negative: no vx_toc.dat at all).
inline std::string make_library(const std::string &name, int count)
{
    tavre_test::LibraryTree tree(name);
    if (count >= 0)
        write_file(tree.Root() + "/data/vx_toc.dat",
                   toc_test::toc_text(toc_test::numbered_toc(count, Tarntoc_own_platform()).get()));
    return tree.Root();
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tavre::gui::test_display();
        ::unsetenv("KVL_HOME");
        command_line_mode = 0;
        tarn_error_level = 0;
    }

    void TearDown() override { tarn_set_sink(nullptr); }

    // Builds the window; `library` (when not empty) is KVL_HOME.
    void start(const std::string &library = "")
    {
        if (!library.empty())
            ::setenv("KVL_HOME", library.c_str(), 1);
        static char program[] = "vx_admin";
        static char *argv[] = {program, nullptr};
        int argc = 1;
        app = admin_build_window(argc, argv);
        ASSERT_NE(app, nullptr);
        responder = std::make_unique<tavre::gui::DialogResponder>(toplevel);
    }

    // The tool is idle with "Ready" (every flow ends so).
    bool ready(int timeout_ms = -1)
    {
        return tavre::gui::pump_until(
            toplevel, [] { return !tarn_in_process && count_label == "Ready"; }, timeout_ms);
    }

    // The answers queued are used up and the flow has ended idle.
    bool flow_ends(tavre::gui::DialogResponder &answers, int timeout_ms = -1)
    {
        return tavre::gui::pump_until(
                   toplevel, [&] { return answers.pending() == 0 && !tarn_in_process; }, timeout_ms) &&
               ready();
    }

    static std::string transcript() { return tavre::gui::text_of(text_area); }
    static Widget item(const std::string &path) { return tavre::gui::need(toplevel, "*" + path); }
    static bool sensitive(const std::string &path) { return XtIsSensitive(item(path)); }

    XtAppContext app = nullptr;
    std::unique_ptr<tavre::gui::DialogResponder> responder;
};

// The names of a tree's elements in display order; children carry a leading blank per
// level.
inline std::vector<std::string> tree_names(const lviHierList *tree)
{
    std::vector<std::string> names;
    for (const lviHierElement *e = tree ? tree->head : nullptr; e; e = e->next)
        names.push_back(std::string(static_cast<std::size_t>(e->depth), ' ') + e->name);
    return names;
}

// Queues answers for the dialogs to come: a button's name, or "close" for the window
// manager's close.
inline void queue_answers(tavre::gui::DialogResponder &responder, const std::vector<std::string> &answers)
{
    for (const std::string &answer : answers) {
        if (answer == "close")
            responder.answer("", [](Widget shell) { tavre::gui::close_window(shell); });
        else
            responder.answer(answer);
    }
}

// A case of a flow: the answers its dialogs get.
struct AnswerCase {
    const char *name;
    std::vector<std::string> answers;
};
inline std::ostream &operator<<(std::ostream &out, const AnswerCase &c)
{
    return out << c.name;
}

inline lviHierElement *tree_element(const lviHierList *tree, const std::string &name)
{
    for (lviHierElement *e = tree ? tree->head : nullptr; e; e = e->next)
        if (name == e->name)
            return e;
    ADD_FAILURE() << "no element " << name;
    return nullptr;
}

#endif
