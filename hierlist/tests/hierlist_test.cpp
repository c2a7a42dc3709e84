// The tree list under Xvfb: structure of insertions and deletions, selection by pointer
// and keys, opening and closing through the owner's callback, scrolling and the rows
// the list keeps in range, and what it draws.

#include "gui_harness.h"
#include "hierlist.h"

#include <Xm/Form.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace gui = tavre::gui;

namespace {

// The name is copied into a string, so a recorded call can still be compared and printed after the
// owner has deleted the element it came from.
struct Call {
    std::string name;
    int double_click;
    int on_icon;
    bool operator==(const Call &o) const
    {
        return name == o.name && double_click == o.double_click && on_icon == o.on_icon;
    }
};
// EXPECT_EQ prints a failed comparison through this operator, finding it by argument-dependent
// lookup because it sits in the same unnamed namespace as Call.
std::ostream &operator<<(std::ostream &out, const Call &c)
{
    return out << "{" << c.name << " " << c.double_click << " " << c.on_icon << "}";
}

// The owner: records every call and, asked to open a node, inserts `children` leaves
// (or nodes, down to `node_depth`) named after it.
std::vector<Call> calls;
// These settings and the call record live at namespace scope because the callback receives no
// pointer of the owner's own. SetUp puts them back before each test, so a test may change them
// freely.
int children = 2;
int node_depth = 0;
bool delete_on_call = false;

// The call is recorded before anything else happens, while e->name is still there to copy. With
// delete_on_call set the owner then deletes instead of inserting, whatever kind of call it was.
void owner(lviHierElement *e, int double_click, int on_icon)
{
    calls.push_back({e->name, double_click, on_icon});
    if (delete_on_call) {
        // The tree is read out of the element first, because e must not be used once it has been
        // deleted.
        lviHierList *tree = e->tree;
        lviHierDeleteElt(e);
        // Deletes a second, usually different element. When e was the last one, head is NULL and
        // the call merely returns 0.
        lviHierDeleteElt(tree->head);
        return;
    }
    // The node is still marked closed while its owner is asked to open it, and the first child
    // inserted below marks it open. The test on open therefore has to come before the loop.
    if (!on_icon || e->type != LVI_HIER_NODE || e->open)
        return;
    // With node_depth 0 the children are leaves. With 2, nodes at depths 0 and 1 get nodes as
    // children and a node at depth 2 gets leaves, so the tree ends at depth 3.
    int type = e->depth < node_depth ? LVI_HIER_NODE : LVI_HIER_LEAF;
    // The node itself is the reference each time. A new child goes behind the existing ones, so
    // the names come out in counting order.
    for (int i = 1; i <= children; ++i)
        lviHierAddElt(e->tree, e, type, (std::string(e->name) + "." + std::to_string(i)).c_str(), i);
}

// Fixture for the tests: it opens the application and an unmanaged form, builds trees inside that
// form, and turns rows into pointer positions and trees into strings or row numbers that can be
// compared. The tests also read and sometimes write the fields of the tree directly.
class TreeList : public ::testing::Test {
protected:
    static constexpr int kRows = 10;

    void SetUp() override
    {
        calls.clear();
        children = 2;
        node_depth = 0;
        delete_on_call = false;
        t = gui::open_app("HierTest");
        form = XmCreateForm(t.top, const_cast<char *>("form"), nullptr, 0);
    }

    // The tree of the test, realized with kRows visible rows.
    lviHierList *make(int multiple = 1, lviHierCallbackProc callback = owner)
    {
        // The height is an exact multiple of the row height, so the window shows ten whole rows
        // and the expected top rows can be worked out as count minus 10.
        lviHierList *tree = lviHierCreate(form, 300, static_cast<unsigned short>(kRows * lviHierCellHeight()),
                                          multiple, callback);
        EXPECT_NE(tree, nullptr);
        // Drawing is enabled before the form is managed and the shell realized; settling
        // afterwards lets the window reach its size before a test sends input or reads it.
        lviHierRealize(tree);
        XtManageChild(form);
        XtRealizeWidget(t.top);
        gui::settle(t.top);
        return tree;
    }

    // The number in the name and the user value both equal the insertion index. In a tree that was
    // empty before, that is also the row, which lets tests compare user values with row numbers.
    // Suspending around the loop leaves one redraw and scroll-bar update for the end.
    void add_leaves(lviHierList *tree, int n, const char *stem = "row")
    {
        lviHierSuspend(tree);
        for (int i = 0; i < n; ++i)
            lviHierAddElt(tree, nullptr, LVI_HIER_LEAF, (stem + std::to_string(i)).c_str(), i);
        lviHierResume(tree);
    }

    static int cell() { return lviHierCellHeight(); }
    // Gives the middle of a row relative to the top of the view: row 12 with top_row 9 and
    // 30-pixel rows lies at 3 * 30 + 15 = 105. The row must be in view, as nothing here scrolls to
    // it.
    static int row_y(lviHierList *tree, int row) { return (row - tree->top_row) * cell() + cell() / 2; }
    // At depth 1 the text position is 75 and the icon position 45. Both ignore h_offset, so they
    // fit a view that is not scrolled sideways.
    static int text_x(int depth) { return 5 + depth * 30 + 40; }
    static int icon_x(int depth) { return 5 + depth * 30 + 10; }

    void click_text(lviHierList *tree, int row, unsigned state = 0, int depth = 0)
    {
        gui::click(tree->da, text_x(depth), row_y(tree, row), state);
    }
    void click_icon(lviHierList *tree, int row, int depth = 0)
    {
        gui::click(tree->da, icon_x(depth), row_y(tree, row));
    }

    // "depth:name" of every element, marks after it: * selected, + open, $ last sibling.
    static std::vector<std::string> shape(lviHierList *tree)
    {
        // The marks are appended in the fixed order *, +, $, and expected strings must keep it, as
        // in "1:a3*$". The last-sibling mark is left out at depth 0, so these comparisons say
        // nothing about it there.
        std::vector<std::string> out;
        for (lviHierElement *e = tree->head; e; e = e->next) {
            std::string s = std::to_string(e->depth) + ":" + e->name;
            if (e->selected)
                s += "*";
            if (e->open)
                s += "+";
            if (e->last_sibling && e->depth > 0)
                s += "$";
            out.push_back(s);
        }
        return out;
    }

    static std::vector<int> selected_rows(lviHierList *tree)
    {
        std::vector<int> rows;
        int i = 0;
        for (lviHierElement *e = tree->head; e; e = e->next, ++i)
            if (e->selected)
                rows.push_back(i);
        return rows;
    }

    static int scroll(Widget bar, const char *resource)
    {
        // XtVaGetValues stores through the address with the size of the resource, so the variable
        // has to be an int like the scroll-bar resources asked for here.
        int value = 0;
        XtVaGetValues(bar, resource, &value, nullptr);
        return value;
    }

    gui::TestApp t;
    Widget form = nullptr;
};

TEST_F(TreeList, ScrollBarsFollowTheRowsAndTheKeysThatScroll)
{
    lviHierList *tree = make();
    EXPECT_EQ(cell(), 30);
    add_leaves(tree, 100);
    gui::settle(t.top);
    EXPECT_EQ(tree->height, kRows * cell());
    // The range ends with the last row at the bottom of the window, never above it.
    EXPECT_EQ(scroll(tree->vsb, XmNmaximum), 100);
    // The bar counts rows, not pixels. With a maximum of 100 and a slider of 10 the largest value
    // is 90, and a page is 9 rows, so one row stays visible from page to page.
    EXPECT_EQ(scroll(tree->vsb, XmNsliderSize), 10);
    EXPECT_EQ(scroll(tree->vsb, XmNpageIncrement), 9);
    EXPECT_EQ(scroll(tree->vsb, XmNvalue), 0);

    struct Step {
        KeySym key;
        int value, top, focus;
    };
    // The keys build on each other: each line starts where the one before left the view. Paging
    // puts the focus on the top row, so Page Down after End leaves the view at 90 but moves the
    // focus from 99 to 90.
    for (const Step &s : std::vector<Step>{{XK_Page_Down, 9, 9, 9},
                                           {XK_Page_Down, 18, 18, 18},
                                           {XK_Page_Up, 9, 9, 9},
                                           {XK_End, 90, 90, 99},
                                           {XK_Page_Down, 90, 90, 90},
                                           {XK_Home, 0, 0, 0},
                                           {XK_Page_Up, 0, 0, 0}}) {
        gui::press_key(tree->da, s.key);
        EXPECT_EQ(scroll(tree->vsb, XmNvalue), s.value) << XKeysymToString(s.key);
        EXPECT_EQ(tree->top_row, s.top) << XKeysymToString(s.key);
        EXPECT_EQ(tree->focus_row, s.focus) << XKeysymToString(s.key);
    }
}

// A list that fits its window has nothing to scroll: the slider fills the trough, and
// neither the keys nor the bar move the rows; a longer one stops with its last row at
// the bottom, also when the window grows or rows go.
TEST_F(TreeList, NoScrollingPastTheLastRow)
{
    // The maximum is the larger of the row count and the 10 visible rows, which keeps the slider
    // within the range for short lists. The last top row is the row count minus 10, or 0 when the
    // rows fit.
    struct Case {
        int rows;
        int maximum;
        int last_top;  // the top row after End, and after the bar was dragged to its end
    } cases[] = {{1, 10, 0}, {10, 10, 0}, {11, 11, 1}, {40, 40, 30}};
    lviHierList *tree = make();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rows);
        lviHierDestroy(tree);  // emptied, and made anew as its owner does
        lviHierRealize(tree);
        add_leaves(tree, c.rows);
        gui::settle(t.top);
        EXPECT_EQ(scroll(tree->vsb, XmNmaximum), c.maximum);
        EXPECT_EQ(scroll(tree->vsb, XmNsliderSize), kRows);
        gui::press_key(tree->da, XK_End);
        EXPECT_EQ(tree->top_row, c.last_top);
        EXPECT_EQ(tree->focus_row, c.rows - 1);
        EXPECT_EQ(scroll(tree->vsb, XmNvalue), c.last_top);
        // Returns to the top first, so that the top row checked below is the result of the drag
        // and not left over from End.
        gui::press_key(tree->da, XK_Home);
        XmScrollBarCallbackStruct drag{};
        drag.reason = XmCR_DRAG;
        // A value beyond the range, passed straight to the callback, shows that the list limits it
        // itself: with 40 rows the value is 45 and the view must stop at 30.
        drag.value = c.rows + 5;
        XtCallCallbacks(tree->vsb, XmNdragCallback, &drag);
        EXPECT_EQ(tree->top_row, c.last_top) << "dragged past the end";
    }

    // A window that grows shows more rows and scrolls back to keep the last one at the
    // bottom.
    gui::press_key(tree->da, XK_End);
    // The tree still holds the 40 rows of the last case, so End puts the top at 40 - 10 = 30.
    // Doubling the window to 20 rows then has to pull the top back to 40 - 20 = 20.
    ASSERT_EQ(tree->top_row, 30);
    XtVaSetValues(tree->da, XmNheight, static_cast<Dimension>(20 * cell()), nullptr);
    gui::settle(t.top);
    ASSERT_EQ(tree->height, 20 * cell());
    EXPECT_EQ(tree->top_row, 20);
    EXPECT_EQ(scroll(tree->vsb, XmNvalue), 20);
}

TEST_F(TreeList, UpAndDownMoveTheFocusAndScrollOneRowAtTheEdges)
{
    lviHierList *tree = make();
    add_leaves(tree, 30);
    // Nine presses take the focus from row 0 to row 9, the last visible one, without scrolling.
    // The tenth has to move the view by one row.
    for (int i = 0; i < kRows - 1; ++i)
        gui::press_key(tree->da, XK_Down);
    EXPECT_EQ(tree->focus_row, 9);
    EXPECT_EQ(tree->top_row, 0);
    gui::press_key(tree->da, XK_Down);
    EXPECT_EQ(tree->focus_row, 10);
    EXPECT_EQ(tree->top_row, 1);
    EXPECT_EQ(scroll(tree->vsb, XmNvalue), 1);

    // A focus row scrolled out of sight: the view jumps back to it first.
    gui::press_key(tree->da, XK_Page_Down);
    // The field is set directly to put the focus above the visible rows. Up must then act from row
    // 2, ending on row 1 with that row at the top, instead of from the rows on display.
    tree->focus_row = 2;
    gui::press_key(tree->da, XK_Up);
    EXPECT_EQ(tree->focus_row, 1);
    EXPECT_EQ(tree->top_row, 1);

    gui::press_key(tree->da, XK_Up);
    gui::press_key(tree->da, XK_Up);
    EXPECT_EQ(tree->focus_row, 0);
    EXPECT_EQ(tree->top_row, 0);

    gui::press_key(tree->da, XK_End);
    gui::press_key(tree->da, XK_Down);
    EXPECT_EQ(tree->focus_row, 29);
    // The arrow keys, End and Page Down have moved the focus throughout, and none of them may
    // select a row.
    EXPECT_TRUE(selected_rows(tree).empty());
}

TEST_F(TreeList, InsertionPlacesDepthOrderAndLastSiblingMarks)
{
    lviHierList *tree = make(1, nullptr);
    // Without a callback the tree holds just what the test inserts. Giving a node as the reference
    // still marks it open, which is where the + on A and a1 comes from.
    lviHierElement *a = lviHierAddElt(tree, nullptr, LVI_HIER_NODE, "A", 0);
    lviHierElement *a1 = lviHierAddElt(tree, a, LVI_HIER_NODE, "a1", 0);
    lviHierAddElt(tree, a, LVI_HIER_LEAF, "a2", 0);
    lviHierAddElt(tree, a1, LVI_HIER_LEAF, "a1x", 0);
    EXPECT_EQ(shape(tree), (std::vector<std::string>{"0:A+", "1:a1+", "2:a1x$", "1:a2$"}));

    // A leaf reference: directly after it, same depth, its last-sibling mark passed on.
    lviHierElement *a2 = a1->next->next;
    // a2 was the last child of A. Inserting a3 behind it takes the mark from a2 and gives it to
    // a3, so the connecting lines end at the right row.
    lviHierAddElt(tree, a2, LVI_HIER_LEAF | LVI_HIER_SELECTED, "a3", 7);
    // At the top, at the end, and after a closed or an open node's subtree at depth 0.
    lviHierAddElt(tree, nullptr, LVI_HIER_LEAF | LVI_HIER_AT_TOP, "first", 0);
    lviHierElement *z = lviHierAddElt(tree, nullptr, LVI_HIER_NODE, "Z", 0);
    // A is open, so B has to pass all of A's descendants before it is placed, and lands in front
    // of Z.
    lviHierAddElt(tree, a, LVI_HIER_NODE | LVI_HIER_AFTER_SUBTREE, "B", 0);
    // Z is closed and has no children, so Y comes directly after it, and Z must not become open.
    lviHierAddElt(tree, z, LVI_HIER_LEAF | LVI_HIER_AFTER_SUBTREE, "Y", 0);
    EXPECT_EQ(shape(tree), (std::vector<std::string>{"0:first", "0:A+", "1:a1+", "2:a1x$", "1:a2", "1:a3*$",
                                                     "0:B", "0:Z", "0:Y"}));
    EXPECT_EQ(tree->count, 9);
    EXPECT_EQ(lviHierGetSelected(tree)->user_value, 7);
    EXPECT_STREQ(lviHierGetSelectedName(tree), "a3");

    // Refused: a reference element of another tree, a type that is neither leaf nor node.
    lviHierList *other = lviHierCreate(form, 100, 100, 0, nullptr);
    lviHierElement *foreign = lviHierAddElt(other, nullptr, LVI_HIER_LEAF, "foreign", 0);
    struct Refused {
        lviHierList *tree;
        lviHierElement *reference;
        int flags;
    };
    // The type is taken from the low three bits, and the values 0 and 5 match neither leaf nor
    // node. The counts checked afterwards show that a refused call leaves both trees as they were.
    for (const Refused &r : std::vector<Refused>{{tree, foreign, LVI_HIER_LEAF},
                                                 {tree, nullptr, 0},
                                                 {tree, nullptr, 5},
                                                 {nullptr, nullptr, LVI_HIER_LEAF}}) {
        EXPECT_EQ(lviHierAddElt(r.tree, r.reference, r.flags, "x", 0), nullptr);
    }
    EXPECT_EQ(tree->count, 9);
    EXPECT_EQ(other->count, 1);
}

TEST_F(TreeList, DeletionTakesChildrenAlongAndAnEmptyTreeStartsOver)
{
    lviHierList *tree = make(1, nullptr);
    lviHierElement *a = lviHierAddElt(tree, nullptr, LVI_HIER_NODE, "A", 0);
    lviHierElement *a1 = lviHierAddElt(tree, a, LVI_HIER_LEAF, "a1", 0);
    lviHierElement *a2 = lviHierAddElt(tree, a, LVI_HIER_NODE, "a2", 0);
    lviHierAddElt(tree, a2, LVI_HIER_LEAF, "a2x", 0);
    lviHierElement *b = lviHierAddElt(tree, nullptr, LVI_HIER_NODE, "B", 0);
    lviHierAddElt(tree, b, LVI_HIER_LEAF, "b1", 0);

    // The current element is another node; deleting a2 still removes a2's own children.
    click_text(tree, 4);
    // The rows are A, a1, a2, a2x, B, b1, so row 4 is B. Having B current matters because opening
    // and closing prefer the current element, while deletion must work on the element it is given.
    ASSERT_EQ(tree->current, b);
    EXPECT_EQ(lviHierDeleteElt(a2), 1);
    // With a2 and a2x gone, a1 has become the last child and must carry the mark. B keeps its
    // selection and its child.
    EXPECT_EQ(shape(tree), (std::vector<std::string>{"0:A+", "1:a1$", "0:B*+", "1:b1$"}));
    EXPECT_EQ(tree->count, 4);
    EXPECT_EQ(lviHierDeleteElt(nullptr), 0);

    // A name wider than the 10 columns in view makes widest large, so that finding it back at 0
    // afterwards means something.
    lviHierAddElt(tree, nullptr, LVI_HIER_LEAF, std::string(60, 'w').c_str(), 0);
    EXPECT_GT(tree->widest, 300 / 30);
    // Deleting the head takes its children along, so the loop runs three times for five elements.
    // It relies on head moving on to the next survivor and becoming NULL at the end.
    while (tree->head)
        lviHierDeleteElt(tree->head);
    EXPECT_EQ(tree->count, 0);
    EXPECT_EQ(tree->top_row, 0);
    EXPECT_EQ(tree->h_offset, 0);
    EXPECT_EQ(tree->widest, 0);
    EXPECT_EQ(tree->tail, nullptr);
    EXPECT_EQ(tree->current, nullptr);
    (void)a1;
}

TEST_F(TreeList, ClicksSelectWithShiftAndControlOnlyInMultipleSelection)
{
    struct Click {
        int row;
        unsigned state;
    };
    struct Case {
        const char *what;
        int multiple;
        std::vector<Click> clicks;
        std::vector<int> selected;
        int anchor;
        std::string current;
    };
    // Removing a row with Control sets the anchor to -1 and leaves the current element alone,
    // hence row5 in the third case. A second Shift click adds to the first range instead of
    // replacing it: 4 to 8 and then 1 to 4 give 1 to 8. Without an anchor, Shift selects the one
    // row and makes it the anchor.
    const std::vector<Case> cases = {
        {"plain clicks keep one", 1, {{2, 0}, {5, 0}}, {5}, 5, "row5"},
        {"control adds", 1, {{2, 0}, {5, ControlMask}}, {2, 5}, 5, "row5"},
        {"control on a selected row removes it", 1, {{2, 0}, {5, ControlMask}, {2, ControlMask}}, {5}, -1, "row5"},
        {"shift down from the anchor", 1, {{2, 0}, {5, ShiftMask}}, {2, 3, 4, 5}, 2, "row5"},
        {"shift up from the anchor", 1, {{6, 0}, {3, ShiftMask}}, {3, 4, 5, 6}, 6, "row3"},
        {"a second shift extends from the same anchor", 1, {{4, 0}, {8, ShiftMask}, {1, ShiftMask}},
         {1, 2, 3, 4, 5, 6, 7, 8}, 4, "row1"},
        {"shift without anchor adds the row", 1, {{2, ControlMask}, {2, ControlMask}, {6, ShiftMask}}, {6}, 6, "row6"},
        {"single selection: control is plain", 0, {{2, 0}, {5, ControlMask}}, {5}, 5, "row5"},
        {"single selection: shift is plain", 0, {{2, 0}, {5, ShiftMask}}, {5}, 5, "row5"},
    };
    // The selection mode is given when a tree is created, so there is one tree per mode, indexed
    // by the 0 or 1 of the case and shared by its cases.
    lviHierList *trees[2] = {nullptr, nullptr};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A reference into the array, so that the tree created below is stored there and found
        // again by the next case.
        lviHierList *&tree = trees[c.multiple];
        if (!tree) {
            tree = lviHierCreate(form, 300, static_cast<unsigned short>(kRows * cell()), c.multiple, owner);
            lviHierRealize(tree);
            // The shell is realized once, with the first tree; the second is added to a form that
            // is already on display.
            if (!XtIsRealized(t.top)) {
                XtManageChild(form);
                XtRealizeWidget(t.top);
            }
            add_leaves(tree, 10);
            gui::settle(t.top);
        }
        // The cases of one mode share a tree, so selection, anchor and current element are cleared
        // here; otherwise a Shift click could extend from the anchor of the case before.
        lviHierDeselectAll(tree);
        tree->anchor = -1;
        tree->current = nullptr;
        calls.clear();
        for (const Click &k : c.clicks)
            click_text(tree, k.row, k.state);
        EXPECT_EQ(selected_rows(tree), c.selected);
        EXPECT_EQ(tree->anchor, c.anchor);
        // The focus follows the last click even when that click removed a selection and left the
        // current element on another row.
        EXPECT_EQ(tree->focus_row, c.clicks.back().row);
        ASSERT_NE(tree->current, nullptr);
        EXPECT_EQ(tree->current->name, c.current);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), (Call{c.current, 0, 0}));

        lviHierElement **list = nullptr;
        int count = 0;
        ASSERT_EQ(lviHierGetSelectedList(tree, &list, &count), 1);
        ASSERT_EQ(count, static_cast<int>(c.selected.size()));
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(list[i]->user_value, c.selected[i]);
        std::free(list);
    }
}

TEST_F(TreeList, ClicksBelowTheLastRowOnlyClearTheSelection)
{
    lviHierList *tree = make();
    add_leaves(tree, 3);
    click_text(tree, 1);
    calls.clear();
    // The position is 7 * 30 + 3 = 213, inside the 300-pixel window but below the three rows,
    // which end at 90.
    gui::click(tree->da, text_x(0), 7 * cell() + 3);
    EXPECT_TRUE(selected_rows(tree).empty());
    EXPECT_EQ(tree->focus_row, 1);
    EXPECT_TRUE(calls.empty());

    lviHierElement **list = reinterpret_cast<lviHierElement **>(&calls);
    // No number of elements can be -5, so finding it again shows that the count was not written.
    int count = -5;
    EXPECT_EQ(lviHierGetSelectedList(tree, &list, &count), 0);
    EXPECT_EQ(count, -5);
    EXPECT_EQ(lviHierGetSelectedName(tree), nullptr);
}

TEST_F(TreeList, IconClicksOpenThroughTheOwnerAndCloseWithoutIt)
{
    lviHierList *tree = make();
    lviHierAddElt(tree, nullptr, LVI_HIER_NODE, "A", 0);
    lviHierAddElt(tree, nullptr, LVI_HIER_NODE, "B", 0);

    click_icon(tree, 0);
    EXPECT_EQ(calls, (std::vector<Call>{{"A", 0, 1}}));
    EXPECT_EQ(shape(tree), (std::vector<std::string>{"0:A*+", "1:A.1", "1:A.2$", "0:B"}));

    calls.clear();
    // A.2 lies one level down, so the pointer position has to use depth 1. This also makes a child
    // of A the current element before A is closed.
    click_text(tree, 2, 0, 1);
    EXPECT_EQ(calls, (std::vector<Call>{{"A.2", 0, 0}}));

    calls.clear();
    click_icon(tree, 0);
    // Closing frees the children without asking the owner, so no call may be recorded. The same
    // click does select A.
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(shape(tree), (std::vector<std::string>{"0:A*", "0:B"}));

    // A quick second press is a double click.
    calls.clear();
    gui::double_click(tree->da, text_x(0), row_y(tree, 1));
    // The first press is reported at once as a single click, and the second follows as a double
    // click; an owner acting on both sees the two in this order.
    EXPECT_EQ(calls, (std::vector<Call>{{"B", 0, 0}, {"B", 1, 0}}));
}

TEST_F(TreeList, SpaceAndReturnActOnTheFocusRowAndCurrentElement)
{
    lviHierList *tree = make();
    lviHierAddElt(tree, nullptr, LVI_HIER_NODE, "A", 0);
    lviHierAddElt(tree, nullptr, LVI_HIER_LEAF, "b", 0);

    gui::press_key(tree->da, XK_space);
    // Space works on the focus row, which is row 0 from the start, and makes A the current
    // element, which Return then opens and the keypad Enter closes.
    EXPECT_EQ(calls, (std::vector<Call>{{"A", 1, 0}}));
    EXPECT_EQ(selected_rows(tree), std::vector<int>{0});

    calls.clear();
    gui::press_key(tree->da, XK_Return);
    EXPECT_EQ(calls, (std::vector<Call>{{"A", 0, 1}}));
    EXPECT_EQ(shape(tree), (std::vector<std::string>{"0:A*+", "1:A.1", "1:A.2$", "0:b"}));
    calls.clear();
    gui::press_key(tree->da, XK_KP_Enter);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(tree->count, 2);

    // Down to b, Space with Control adds it.
    gui::press_key(tree->da, XK_Down);
    gui::press_key(tree->da, XK_space, ControlMask);
    // The Control key keeps A selected; without it the selection would move to b.
    EXPECT_EQ(selected_rows(tree), (std::vector<int>{0, 1}));
    EXPECT_EQ(calls, (std::vector<Call>{{"b", 1, 0}}));
}

TEST_F(TreeList, LeftAndRightScrollWithinTheWidestRow)
{
    lviHierList *tree = make();
    lviHierAddElt(tree, nullptr, LVI_HIER_LEAF, std::string(80, 'm').c_str(), 0);
    gui::settle(t.top);
    int maximum = scroll(tree->hsb, XmNmaximum);
    int slider = scroll(tree->hsb, XmNsliderSize);
    EXPECT_EQ(maximum, tree->widest);
    EXPECT_EQ(slider, 300 / 30);
    gui::press_key(tree->da, XK_Left);
    EXPECT_EQ(tree->h_offset, 0);
    // The presses go on after the last column has been reached, so the offset has to stop at the
    // maximum minus the slider and the bar has to agree with it.
    for (int i = 0; i < 100; ++i)
        gui::press_key(tree->da, XK_Right);
    EXPECT_EQ(tree->h_offset, maximum - slider);
    EXPECT_EQ(scroll(tree->hsb, XmNvalue), maximum - slider);
}

// A notch of the wheel moves the view three arrow steps, rows or (sideways) columns,
// within the bars' ranges.  Over a node's icon, and two notches within the double-click
// time, it still selects, opens and calls nothing; the middle and third buttons do
// nothing at all.
TEST_F(TreeList, TheWheelScrollsAndOnlyTheFirstButtonSelectsOrOpens)
{
    lviHierList *tree = make();
    // The wide node takes row 0, so the leaves start at row 1 and row n holds the name with number
    // n - 1; that is why row 92 is row91 below.
    lviHierAddElt(tree, nullptr, LVI_HIER_NODE, std::string(80, 'n').c_str(), 0);
    add_leaves(tree, 99);
    // Sets up a selection and a focus on row 1 that neither the wheel nor the other buttons may
    // change.
    click_text(tree, 1);
    calls.clear();
    gui::settle(t.top);
    const int last_column = scroll(tree->hsb, XmNmaximum) - scroll(tree->hsb, XmNsliderSize);
    // With more than three columns to scroll, a single sideways notch is not cut short, and column
    // 3 differs from the last column.
    ASSERT_GT(last_column, 3);

    struct Notches {
        unsigned button;
        int notches;
        int top, column;
    };
    // Buttons 4 and 5 scroll up and down, 6 and 7 left and right, and each line continues from the
    // position before it. Two notches down give 2 * 3 = 6, and one up gives 3. Forty notches would
    // be 120 rows, so the view stops at 100 - 10 = 90.
    for (const Notches &n : std::vector<Notches>{{4, 1, 0, 0},
                                                 {5, 2, 6, 0},
                                                 {4, 1, 3, 0},
                                                 {4, 5, 0, 0},
                                                 {5, 40, 90, 0},
                                                 {7, 1, 90, 3},
                                                 {7, 100, 90, last_column},
                                                 {6, 1, 90, last_column - 3},
                                                 {6, 100, 90, 0}}) {
        SCOPED_TRACE("button " + std::to_string(n.button) + " x" + std::to_string(n.notches));
        // Over the icon of the top row: the wide node before the first scroll.
        gui::wheel(tree->da, icon_x(0), row_y(tree, tree->top_row), n.button, n.notches);
        EXPECT_EQ(tree->top_row, n.top);
        EXPECT_EQ(scroll(tree->vsb, XmNvalue), n.top);
        EXPECT_EQ(tree->h_offset, n.column);
        EXPECT_EQ(scroll(tree->hsb, XmNvalue), n.column);
    }
    for (unsigned button : {2u, 3u}) {
        gui::click(tree->da, text_x(0), row_y(tree, 95), 0, button);
        gui::click(tree->da, text_x(0), row_y(tree, 96), ShiftMask, button);
        EXPECT_EQ(tree->top_row, 90) << button;
    }
    EXPECT_EQ(shape(tree).front(), "0:" + std::string(80, 'n')) << "neither selected nor opened";
    EXPECT_EQ(selected_rows(tree), std::vector<int>{1});
    EXPECT_EQ(tree->focus_row, 1);
    // The message is evaluated only when the check fails, so front() is not reached while the
    // vector is empty.
    EXPECT_TRUE(calls.empty()) << calls.front();

    // The first button still chooses where the wheel brought the view.
    click_text(tree, 92);
    EXPECT_EQ(selected_rows(tree), std::vector<int>{92});
    EXPECT_EQ(calls, (std::vector<Call>{{"row91", 0, 0}}));
}

TEST_F(TreeList, FocusAndTopRowsStayOnRowsThatExist)
{
    // Scrolling a new row into view before the window has a height.
    lviHierList *early = lviHierCreate(form, 0, 0, 1, nullptr);
    for (int i = 0; i < 5; ++i)
        lviHierAddElt(early, nullptr, LVI_HIER_LEAF | LVI_HIER_FOCUS, "r", 0);
    EXPECT_EQ(early->focus_row, 4);
    // Each insertion moves the focus to the new row, and with no height to work with the view must
    // still follow it: the top row ends equal to the focus row, 4.
    EXPECT_EQ(early->top_row, 4);
    lviHierAddElt(early, nullptr, LVI_HIER_LEAF | LVI_HIER_FOCUS | LVI_HIER_AT_TOP, "top", 0);
    EXPECT_EQ(early->focus_row, 0);
    EXPECT_EQ(early->top_row, 0);

    // Closing a node whose children held the focus and the top row.
    lviHierList *tree = make();
    children = 40;
    lviHierElement *a = lviHierAddElt(tree, nullptr, LVI_HIER_NODE, "A", 0);
    lviHierExpandNode(a);
    ASSERT_EQ(tree->count, 41);
    gui::press_key(tree->da, XK_End);
    EXPECT_EQ(tree->focus_row, 40);
    lviHierCollapseNode(a);
    EXPECT_EQ(tree->count, 1);
    // Both row numbers pointed at children that are now freed. They have to be brought back to row
    // 0, the one row left.
    EXPECT_EQ(tree->focus_row, 0);
    EXPECT_EQ(tree->top_row, 0);
    gui::press_key(tree->da, XK_Down);
    EXPECT_EQ(tree->focus_row, 0);

    // A new focus row further down scrolls to keep it one row above the edge.
    add_leaves(tree, 30);
    lviHierAddElt(tree, nullptr, LVI_HIER_LEAF | LVI_HIER_FOCUS, "last", 0);
    // One node, 30 leaves and this element make 32 rows, so the new one is row 31 and the top row
    // becomes 31 - 10 + 1 = 22.
    EXPECT_EQ(tree->focus_row, 31);
    EXPECT_EQ(tree->top_row, 31 - kRows + 1) << "the last row at the bottom, with nothing below it";
}

TEST_F(TreeList, ExpandAndCollapseAllWalkEveryNode)
{
    lviHierList *tree = make();
    children = 2;
    node_depth = 2;
    lviHierAddElt(tree, nullptr, LVI_HIER_NODE, "A", 0);
    lviHierAddElt(tree, nullptr, LVI_HIER_NODE, "B", 0);
    EXPECT_EQ(lviHierExpandAll(tree), 1);
    // Nodes inserted during the walk are opened too: 2 + 4 + 8 + 16 elements.
    EXPECT_EQ(tree->count, 30);
    for (lviHierElement *e = tree->head; e; e = e->next)
        EXPECT_EQ(e->open, e->type == LVI_HIER_NODE) << e->name;

    // The first rows are A, A.1, A.1.1 and A.1.1.1, so row 3 is a leaf at depth 3. Making it
    // current checks that closing everything does not leave the tree pointing at a freed element.
    click_text(tree, 3, 0, 3);
    ASSERT_NE(tree->current, nullptr);
    EXPECT_EQ(lviHierCollapseAll(tree), 1);
    EXPECT_EQ(shape(tree), (std::vector<std::string>{"0:A", "0:B"}));
    EXPECT_EQ(tree->current, nullptr);
    EXPECT_EQ(lviHierExpandAll(nullptr), 0);
}

TEST_F(TreeList, ExpandAndCollapseActOnTheCurrentElementWhenThereIsOne)
{
    lviHierList *tree = make(1, nullptr);
    lviHierElement *a = lviHierAddElt(tree, nullptr, LVI_HIER_NODE, "A", 0);
    lviHierElement *leaf = lviHierAddElt(tree, nullptr, LVI_HIER_LEAF, "b", 0);
    lviHierElement *c = lviHierAddElt(tree, nullptr, LVI_HIER_NODE, "C", 0);

    // Without an owner, opening just marks the node open.
    EXPECT_EQ(lviHierExpandNode(a), 0);
    EXPECT_EQ(shape(tree), (std::vector<std::string>{"0:A+", "0:b", "0:C"}));
    EXPECT_EQ(lviHierExpandNode(leaf), 1);

    click_text(tree, 2);
    ASSERT_EQ(tree->current, c);
    // The current element C is opened although A is passed; the result 0 refers to C.
    EXPECT_EQ(lviHierExpandNode(a), 0);
    EXPECT_EQ(shape(tree), (std::vector<std::string>{"0:A+", "0:b", "0:C*+"}));
    click_text(tree, 1);
    // The current element is now the leaf b, so the call returns 1 and A, though a node, stays
    // open.
    EXPECT_EQ(lviHierCollapseNode(a), 1);
    EXPECT_EQ(a->open, 1);
    EXPECT_EQ(lviHierSetCallback(tree, owner), nullptr);
    EXPECT_EQ(lviHierSetCallback(tree, nullptr), owner);
}

TEST_F(TreeList, AnOwnerMayDeleteTheElementItIsCalledFor)
{
    lviHierList *tree = make();
    add_leaves(tree, 6);
    lviHierAddElt(tree, nullptr, LVI_HIER_NODE, "N", 0);
    delete_on_call = true;
    click_text(tree, 3);
    // The clicked row3 and the head row0 go, leaving row1, row2, row4, row5 and N. N is therefore
    // at row 4 for the icon click, which removes it and row1 and leaves three.
    EXPECT_EQ(tree->count, 5);
    click_icon(tree, 4);
    EXPECT_EQ(tree->count, 3);
    gui::press_key(tree->da, XK_space);
    gui::press_key(tree->da, XK_Return);
    EXPECT_EQ(lviHierExpandAll(tree), 1);
    // Walks what is left to show that the links still lead through elements of this tree after
    // deletions made from inside the callbacks.
    for (lviHierElement *e = tree->head; e; e = e->next)
        EXPECT_EQ(e->tree, tree);
    EXPECT_EQ(tree->current, nullptr);
}

TEST_F(TreeList, DestroyEmptiesTheTreeAndRealizeShowsItAgain)
{
    lviHierList *tree = make();
    add_leaves(tree, 20);
    click_text(tree, 3);
    EXPECT_EQ(lviHierDestroy(tree), 0);
    EXPECT_EQ(tree->count, 0);
    EXPECT_EQ(tree->head, nullptr);
    EXPECT_EQ(tree->current, nullptr);
    EXPECT_EQ(tree->drawing, 0);
    // The result is the reverse of most other calls: 0 for success and 1 for a bad handle. A
    // zeroed structure fails because its magic is not LVI_HIER_MAGIC.
    EXPECT_EQ(lviHierDestroy(nullptr), 1);
    lviHierList fake{};
    EXPECT_EQ(lviHierDestroy(&fake), 1);
    EXPECT_EQ(lviHierRealize(tree), 1);
    add_leaves(tree, 12);
    gui::settle(t.top);
    // Twelve rows are more than the ten visible ones, so a maximum of 12 must come from the new
    // rows and not from the lower limit of 10.
    EXPECT_EQ(scroll(tree->vsb, XmNmaximum), 12);
}

TEST_F(TreeList, TenThousandAppendsUnderSuspend)
{
    lviHierList *tree = make();
    add_leaves(tree, 10000);
    gui::settle(t.top);
    EXPECT_EQ(tree->count, 10000);
    // The value 9999 at the tail shows that the order was kept. At 30 pixels each the rows would
    // span 300000 pixels, more than a 16-bit X coordinate holds, whereas the bar counts them in
    // rows.
    EXPECT_EQ(tree->tail->user_value, 9999);
    EXPECT_EQ(scroll(tree->vsb, XmNmaximum), 10000);
}

TEST_F(TreeList, DrawsSelectionFocusIconsAndLines)
{
    lviHierList *tree = make();
    lviHierElement *a = lviHierAddElt(tree, nullptr, LVI_HIER_NODE, "Alpha", 0);
    lviHierAddElt(tree, nullptr, LVI_HIER_NODE, "Beta", 0);
    lviHierAddElt(tree, nullptr, LVI_HIER_LEAF, "gamma", 0);
    // Captured before the click, so the icon of the closed node can be compared with the open one
    // at the same place.
    gui::Image closed = gui::capture(tree->da);
    click_icon(tree, 0);
    gui::Image image = gui::capture(tree->da);
    gui::save_screenshot(t.top, "tree");

    std::uint32_t select = gui::rgb_of(tree->da, tree->select_color);
    std::uint32_t foreground = gui::rgb_of(tree->da, tree->foreground);
    std::uint32_t background = gui::rgb_of(tree->da, tree->background);
    ASSERT_NE(select, background);
    // Row 0 is selected (its box in the select colour); rows 1 to 3 are not.
    int box_x = 5 + 23;
    // The area measures 60 by 30, or 1800 pixels. Asking for more than 300 leaves room for the
    // text and the focus drawn over the box.
    EXPECT_GT(image.count(select, box_x, 0, 60, cell()), 300);
    EXPECT_EQ(image.count(select, 0, cell(), 300, 3 * cell()), 0);
    // The open folder replaced the closed one; the children's rows are leaves with lines.
    EXPECT_NE(image.count(foreground, 5, 0, 22, 17), closed.count(foreground, 5, 0, 22, 17));
    EXPECT_EQ(a->next->depth, 1);
    // The vertical line runs at x = 15, below the icon of the top-level node. It is sampled under
    // the icon at y = 20 and in the first child's row at y = 35, and the connector to that child
    // at x = 25, y = 40.
    int line_x = 5 + 10;
    EXPECT_EQ(image.at(line_x, 20), foreground);
    EXPECT_EQ(image.at(line_x, cell() + 5), foreground);
    EXPECT_EQ(image.at(line_x + 10, cell() + 10), foreground);
    // The last child's line ends at its connector.
    EXPECT_EQ(image.at(line_x, 2 * cell() + 25), background);
}

TEST_F(TreeList, ABadHandleIsRefusedEverywhere)
{
    EXPECT_EQ(lviHierCreate(nullptr, 10, 10, 0, nullptr), nullptr);
    // Zeroed structures stand for bad handles: the tree has no valid magic, and the element's type
    // 0 is neither leaf nor node.
    lviHierList fake{};
    lviHierElement stray{};
    EXPECT_EQ(lviHierRealize(&fake), 0);
    EXPECT_EQ(lviHierSuspend(nullptr), 0);
    EXPECT_EQ(lviHierResume(&fake), 0);
    EXPECT_EQ(lviHierAddElt(&fake, nullptr, LVI_HIER_LEAF, "x", 0), nullptr);
    EXPECT_EQ(lviHierDeleteElt(&stray), 0);
    // Opening and closing report failure with 1, while the other calls here that return an int
    // report it with 0.
    EXPECT_EQ(lviHierExpandNode(&stray), 1);
    EXPECT_EQ(lviHierCollapseNode(nullptr), 1);
    EXPECT_EQ(lviHierCollapseAll(&fake), 0);
    EXPECT_EQ(lviHierSetCallback(&fake, owner), nullptr);
    EXPECT_EQ(lviHierGetName(&stray), nullptr);
    EXPECT_EQ(lviHierGetSelected(&fake), nullptr);
    EXPECT_EQ(lviHierDeselectElt(nullptr), 0);
    EXPECT_EQ(lviHierDeselectAll(&fake), 0);
}

}  // namespace
