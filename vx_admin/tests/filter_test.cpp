// The model filters under Xvfb: the "Model Filters" dialog's lists and summary, what each
// combination of criteria keeps in the available tree (the matcher's rules and the
// model-wide vendor and package criteria included), purge mode, and the reset when the
// chooser closes.

#include "chooser_fixture.h"

#include <Xm/List.h>
#include <Xm/ToggleB.h>

#include <optional>

namespace gui = tavre::gui;

namespace {

using Names = std::vector<std::string>;

// The pattern starts at filter_dialog, so a name such as "Filter" or "list_2" is meant to match
// only inside that dialog and not elsewhere under toplevel.
Widget filter_widget(const std::string &name)
{
    return gui::need(toplevel, "*filter_dialog*" + name);
}

Names list_items(Widget list)
{
    // Motif hands back the list's own item array here, not a copy, so neither the array nor its
    // strings may be freed by this helper.
    XmStringTable items = nullptr;
    int count = 0;
    XtVaGetValues(list, XmNitems, &items, XmNitemCount, &count, nullptr);
    Names out;
    for (int i = 0; i < count; ++i)
        out.push_back(tarn_from_xmstring(items[i]));
    return out;
}

// Sets a list toggle and selects the items named (none when the toggle stays off).
void choose_items(const char *toggle, const char *list, const std::optional<Names> &items)
{
    // A failed ASSERT leaves only this helper; the calling test carries on. The toggle is set in
    // both cases, so an absent value also turns off one that was on.
    ASSERT_TRUE(gui::set_toggle(filter_widget(toggle), items.has_value()));
    if (!items)
        return;
    // An extended selection of several items, as a drag over them would make it.
    Widget w = filter_widget(list);
    // The list copies the strings when XmNselectedItems is set, so those made here still belong to
    // this function and are freed after the call. An empty vector gives a count of 0, which clears
    // the selection.
    std::vector<XmString> selected;
    for (const std::string &item : *items)
        selected.push_back(tarn_xmstring(item));
    XtVaSetValues(w, XmNselectedItems, selected.data(), XmNselectedItemCount, static_cast<int>(selected.size()),
                  nullptr);
    for (XmString s : selected)
        XmStringFree(s);
    // Setting the resource runs no callback, so the dialog has to be told by hand. Only the reason
    // is filled in: selected_items stays null and its count 0, so a handler must read the
    // selection from the widget and not from this structure.
    XmListCallbackStruct reason{};
    reason.reason = XmCR_EXTENDED_SELECT;
    XtCallCallbacks(w, XmNextendedSelectionCallback, &reason);
}

class FilterTest : public ChooserTest {
protected:
    // The chooser must already be open, through open_install() or open_purge(), because the button
    // pressed here belongs to it.
    void open_filters()
    {
        ASSERT_TRUE(press("filter"));
        ASSERT_TRUE(gui::is_up(gui::need(toplevel, "*filter_dialog")));
    }
    static std::string summary() { return gui::text_of(filter_widget("filter_options")); }
};

// For the three lists, {} and Names{} differ: {} leaves the toggle off, so the criterion does not
// apply, while Names{} turns it on with nothing selected, which keeps no model. With vendors,
// Names{} gives "(No Vendor)" and 0 models.
struct FilterCase {
    const char *name;
    std::optional<std::string> search;  // none: "String Search" off
    std::optional<Names> vendors, functions, packages;
    std::string summary;
    Names leaves;
    std::string status;
};

// Six leaves from four models, ab, kt51, KT52 and zz, with three of the leaves under kt51; hence
// "4 models, 6 timing-versions found". The comparison is of vectors, so the order counts too.
const Names all_leaves = {"AB-TYP (ab:00100)",     "KT51-FAST (kt51:01000)", "KT51-TYP (kt51:01000)",
                          "KT51-TYP (kt51:01001)", "KT52-TYP (KT52:02000)",  "ZZ-TYP (zz:00001)"};
// What "kt*" keeps. KT52 is among them although the pattern is in lower case, so matching ignores
// case.
const Names kt5x_leaves = {"KT51-FAST (kt51:01000)", "KT51-TYP (kt51:01000)", "KT51-TYP (kt51:01001)",
                           "KT52-TYP (KT52:02000)"};

// Entries of one list are alternatives, and the criteria are then combined with AND. "Other
// Vendor" alone keeps ab and kt51; adding "Kelvane Labs" brings in KT52, and "kt*" drops ab, which
// leaves the four kt5x leaves.
const FilterCase filter_cases[] = {
    {"an empty search field is a star", "", {}, {}, {}, "(*)", all_leaves, "4 models, 6 timing-versions found"},
    {"vendors set without a vendor", "", Names{}, {}, {}, "(*) AND (No Vendor)", {},
     "0 models, 0 timing-versions found"},
    {"pattern and two vendors", "kt*", Names{"Kelvane Labs", "Other Vendor"}, {}, {},
     "(kt*) AND (Kelvane Labs OR Other Vendor)", kt5x_leaves, "2 models, 4 timing-versions found"},
    {"a vendor counts for the whole model", {}, Names{"Other Vendor"}, {}, {}, "(Other Vendor)",
     {"AB-TYP (ab:00100)", "KT51-FAST (kt51:01000)", "KT51-TYP (kt51:01000)", "KT51-TYP (kt51:01001)"},
     "2 models, 4 timing-versions found"},
    {"a function", {}, {}, Names{"Processor"}, {}, "(Processor)", kt5x_leaves, "2 models, 4 timing-versions found"},
    {"a function and subfunction", {}, {}, Names{"Processor: 16-bit"}, {}, "(Processor: 16-bit)",
     {"KT52-TYP (KT52:02000)"}, "1 models, 1 timing-versions found"},
    {"functions set without a function", {}, {}, Names{}, {}, "(No Function)", {}, "0 models, 0 timing-versions found"},
    {"a licensed package", {}, {}, {}, Names{"PKG-B"}, "(PKG-B)", {"AB-TYP (ab:00100)"},
     "1 models, 1 timing-versions found"},
    {"packages set without a package", "k*", {}, {}, Names{}, "(k*) AND (No Licensed Packages)", {},
     "0 models, 0 timing-versions found"},
    {"the pattern also matches timing-version names", "*fast", {}, {}, {}, "(*fast)", {"KT51-FAST (kt51:01000)"},
     "1 models, 1 timing-versions found"},
    {"a star facing the end of the text matches at once", "ab*z", {}, {}, {}, "(ab*z)", {"AB-TYP (ab:00100)"},
     "1 models, 1 timing-versions found"},
    {"only the first word is searched", "  zz more", {}, {}, {}, "(zz)", {"ZZ-TYP (zz:00001)"},
     "1 models, 1 timing-versions found"},
    {"no criterion at all", {}, {}, {}, {}, "", all_leaves, "4 models, 6 timing-versions found"},
};

// GoogleTest finds this operator through the type's namespace and prints a failing case by its
// name instead of its raw bytes.
std::ostream &operator<<(std::ostream &out, const FilterCase &c)
{
    return out << c.name;
}

class FilterCases : public FilterTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(FilterCases, SummaryAndAvailableTree)
{
    const FilterCase &c = GetParam();
    open_install();
    open_filters();
    // The search toggle is on in a fresh dialog, so a case without a search has to turn it off
    // explicitly.
    ASSERT_TRUE(gui::set_toggle(filter_widget("search_toggle"), c.search.has_value()));
    if (c.search)
        gui::set_text(filter_widget("search_str"), *c.search);
    choose_items("vendor_toggle", "list_2", c.vendors);
    choose_items("function_toggle", "list_3", c.functions);
    choose_items("package_toggle", "list_4", c.packages);
    // Read before Filter is pressed: the summary follows the inputs at once, while the tree and
    // the count are checked only after the button.
    EXPECT_EQ(summary(), c.summary);
    ASSERT_TRUE(gui::activate(filter_widget("Filter")));
    EXPECT_EQ(tree_names(available_tree), c.leaves);
    EXPECT_EQ(count_label, c.status);
}

// GoogleTest wants unique parameter names of letters, digits and underscores, but the table's
// names hold blanks, so case_name supplies them. A new case needs a name that stays distinct.
INSTANTIATE_TEST_SUITE_P(Cases, FilterCases, ::testing::ValuesIn(filter_cases), case_name<FilterCase>);

TEST_F(FilterTest, TheDialogListsTheCataloguesNamesSortedAndTogglesItsInputs)
{
    open_install();
    open_filters();
    EXPECT_EQ(gui::shell_title(filter_widget("filter_options")), "Model Filters");
    EXPECT_EQ(list_items(filter_widget("list_2")), (Names{"Kelvane Labs", "Other Vendor"}));
    // A function is listed by itself and once more with each subfunction, so either can be chosen:
    // "Processor" keeps kt51 and KT52, "Processor: 16-bit" only KT52.
    EXPECT_EQ(list_items(filter_widget("list_3")),
              (Names{"Memory", "Memory: SRAM", "Processor", "Processor: 16-bit", "Processor: 8-bit"}));
    EXPECT_EQ(list_items(filter_widget("list_4")), (Names{"PKG-A", "PKG-B"}));
    EXPECT_EQ(summary(), "(*)");
    gui::save_screenshot(gui::need(toplevel, "*filter_dialog"), "filters");
    EXPECT_TRUE(XtIsSensitive(filter_widget("search_str")));
    EXPECT_FALSE(XtIsSensitive(filter_widget("list_2")));

    ASSERT_TRUE(gui::set_toggle(filter_widget("vendor_toggle"), true));
    EXPECT_TRUE(XtIsSensitive(filter_widget("list_2")));
    ASSERT_TRUE(gui::set_toggle(filter_widget("search_toggle"), false));
    EXPECT_FALSE(XtIsSensitive(filter_widget("search_str")));
    // With the search off its "(*)" part disappears, and the vendor toggle without a selection is
    // all that remains.
    EXPECT_EQ(summary(), "(No Vendor)");

    // A selection survives closing and showing the dialog again.
    choose_items("vendor_toggle", "list_2", Names{"Other Vendor"});
    ASSERT_TRUE(gui::activate(filter_widget("Close")));
    EXPECT_FALSE(gui::is_up(gui::need(toplevel, "*filter_dialog")));
    open_filters();
    EXPECT_EQ(summary(), "(Other Vendor)");

    // The search was turned off above and the vendors on, so Reset has to move toggles in both
    // directions to arrive at "(*)".
    ASSERT_TRUE(gui::activate(filter_widget("Reset")));
    EXPECT_EQ(summary(), "(*)");
    EXPECT_FALSE(XmToggleButtonGetState(filter_widget("vendor_toggle")));
    EXPECT_FALSE(XtIsSensitive(filter_widget("list_2")));
    EXPECT_EQ(gui::text_of(filter_widget("search_str")), "*");
}

TEST_F(FilterTest, TheSelectedElementIsSelectedAgainAfterARebuild)
{
    open_install();
    tree_element(available_tree, "KT52-TYP (KT52:02000)")->selected = 1;
    open_filters();
    gui::set_text(filter_widget("search_str"), "kt*");
    ASSERT_TRUE(gui::activate(filter_widget("Filter")));
    // Checked first because building a std::string from a null pointer is undefined.
    ASSERT_NE(lviHierGetSelectedName(available_tree), nullptr);
    EXPECT_EQ(std::string(lviHierGetSelectedName(available_tree)), "KT52-TYP (KT52:02000)");
}

TEST_F(FilterTest, PurgeModeAppliesThePatternAlone)
{
    open_purge();
    open_filters();
    // In an install this choice would empty the tree; here all three models must remain.
    choose_items("vendor_toggle", "list_2", Names{});
    choose_items("function_toggle", "list_3", Names{"Memory"});
    ASSERT_TRUE(gui::activate(filter_widget("Filter")));
    // Purge mode lists models instead of timing-versions, with upper case sorted before lower
    // case.
    EXPECT_EQ(tree_names(available_tree), (Names{"KT52", "ab", "kt51"}));
    gui::set_text(filter_widget("search_str"), "k*");
    ASSERT_TRUE(gui::activate(filter_widget("Filter")));
    EXPECT_EQ(tree_names(available_tree), (Names{"KT52", "kt51"}));
    EXPECT_EQ(count_label, "2 models found");
}

TEST_F(FilterTest, ClosingTheChooserClosesAndResetsTheFilters)
{
    open_install();
    open_filters();
    gui::set_text(filter_widget("search_str"), "kt*");
    choose_items("vendor_toggle", "list_2", Names{"Other Vendor"});
    // This is the chooser's own Cancel. The dialog's Close would keep the selection.
    ASSERT_TRUE(press("Cancel"));
    EXPECT_FALSE(gui::is_up(gui::need(toplevel, "*filter_dialog")));
    FilterCriteria criteria;
    EXPECT_EQ(filter_get_selected(criteria), std::optional<std::string>("(*)"));
    EXPECT_FALSE(criteria.vendors.has_value());

    // The next chooser lists everything again.
    open_install();
    // Filter is not pressed for this chooser, so old criteria left behind would show up here as
    // missing leaves.
    EXPECT_EQ(tree_names(available_tree), all_leaves);
}

}  // namespace
