// Test helper: the model chooser opened on a small table of contents, in install or
// purge mode, over the main window.
#ifndef VX_ADMIN_TESTS_CHOOSER_FIXTURE_H
#define VX_ADMIN_TESTS_CHOOSER_FIXTURE_H

#include "window_fixture.h"

#include "chooser_dlg.h"
#include "filter_dlg.h"

#include <algorithm>
#include <string>

// Four models over two platforms:
//   kt51  Processor: 8-bit   solaris 01000 KT51-TYP (Kelvane Labs), KT51-FAST (Other Vendor), PKG-A
//                            solaris 01001 KT51-TYP (Kelvane Labs), PKG-A
//   ab    Memory: SRAM       solaris 00100 AB-TYP (Other Vendor), PKG-B
//   KT52  Processor: 16-bit  solaris 02000 KT52-TYP (Kelvane Labs)
//   zz    (no function)      x86_linux 00001 ZZ-TYP (Kelvane Labs)
inline toc_test::TocPtr chooser_sample_toc()
{
    using namespace toc_test;
    TocPtr toc = new_toc();
    tarntoc_toc *t = toc.get();
    int solaris = add_platform_data(t, "solaris");
    int x86 = add_platform_data(t, "x86_linux");
    int cpu8 = add_function(t, "Processor", "8-bit");
    int cpu16 = add_function(t, "Processor", "16-bit");
    int sram = add_function(t, "Memory", "SRAM");
    int kelvane = add_vendor(t, "Kelvane Labs", "KVL");
    int other = add_vendor(t, "Other Vendor", "OTH");
    int pkg_a = add_marketing(t, "PKG-A", 1);
    int pkg_b = add_marketing(t, "PKG-B", 1);

    tarntoc_platform *p = add_platform(t, add_model(t, "kt51", cpu8), solaris);
    add_version(t, p, "01000", {{"KT51-TYP", kelvane}, {"KT51-FAST", other}}, {pkg_a});
    add_version(t, p, "01001", {{"KT51-TYP", kelvane}}, {pkg_a});
    add_version(t, add_platform(t, add_model(t, "ab", sram), solaris), "00100", {{"AB-TYP", other}}, {pkg_b});
    add_version(t, add_platform(t, add_model(t, "KT52", cpu16), solaris), "02000", {{"KT52-TYP", kelvane}});
    add_version(t, add_platform(t, add_model(t, "zz", -1), x86), "00001", {{"ZZ-TYP", kelvane}});
    return toc;
}

class ChooserTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        start(make_library("library", 1));
        ASSERT_TRUE(ready());
        tarn_use_timing_names = 1;
        filter_show_model = 1;
        ok_calls = cancel_calls = help_calls = 0;
        holder.toc = chooser_sample_toc().release();
        // The medium's first platform, as reading a medium selects it.
        holder.toc->platform_table.at(0)->selected = 1;
    }

    void TearDown() override
    {
        chooser_popdown();
        db_free_toc(holder);
        tarn_in_install = tarn_in_purge = 0;
        WindowTest::TearDown();
    }

    void open_install()
    {
        tarn_in_install = 1;
        tarn_in_purge = 0;
        chooser_dialog(&holder, "Select Models to Install", "Install", "Media Path: /media", "Continue", ok_cb,
                       cancel_cb, help_cb);
    }

    void open_purge()
    {
        tarn_in_install = 0;
        tarn_in_purge = 1;
        chooser_dialog(&holder, "Select Models to Purge", "Purge", " ", "Purge", ok_cb, cancel_cb, purge_help_cb);
    }

    static Widget button(const std::string &name) { return tavre::gui::need(chooser_shell, "*" + name); }
    static bool press(const std::string &name) { return tavre::gui::activate(button(name)); }

    // A click on the text of a tree's row, scrolled into view first.
    static void click_row(lviHierList *tree, int row, unsigned state = 0) { click_in_row(tree, row, 45, state); }
    // A click on the row's icon, which opens or closes a node.
    static void click_icon(lviHierList *tree, int row) { click_in_row(tree, row, 10, 0); }

    // A click in a row, `x` pixels right of where the row's depth indents it.
    static void click_in_row(lviHierList *tree, int row, int x, unsigned state)
    {
        tavre::gui::settle(tree->da);
        int rows = std::max(tree->height / lviHierCellHeight(), 1);
        if (row < tree->top_row || row >= tree->top_row + rows)
            tree->top_row = row;
        int depth = 0;
        int i = 0;
        for (lviHierElement *e = tree->head; e; e = e->next, ++i)
            if (i == row)
                depth = e->depth;
        int y = (row - tree->top_row) * lviHierCellHeight() + lviHierCellHeight() / 2;
        tavre::gui::click(tree->da, 5 + depth * 30 + x, y, state);
    }

    tarntoc_model *model(const std::string &name) const { return Tarntoc_util_find_model(holder.toc, name); }
    tarntoc_version *version(const std::string &name, const std::string &version_name) const
    {
        tarntoc_model *m = model(name);
        return m ? Tarntoc_util_find_version(m->platforms.front().get(), version_name) : nullptr;
    }

    TocHolder holder;

    static inline int ok_calls = 0;
    static inline int cancel_calls = 0;
    static inline int help_calls = 0;
    static inline std::string last_help;
    static void ok_cb(Widget, XtPointer shell, XtPointer)
    {
        ++ok_calls;
        EXPECT_EQ(static_cast<Widget>(shell), chooser_shell);
    }
    static void cancel_cb(Widget, XtPointer shell, XtPointer)
    {
        ++cancel_calls;
        EXPECT_EQ(static_cast<Widget>(shell), chooser_shell);
        chooser_popdown();
    }
    static void help_cb(Widget, XtPointer, XtPointer)
    {
        ++help_calls;
        last_help = "install";
    }
    static void purge_help_cb(Widget, XtPointer, XtPointer)
    {
        ++help_calls;
        last_help = "purge";
    }
};

#endif
