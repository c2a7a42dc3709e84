// hierlist.cpp - the tree list lviHier.
//
// Owns the element list of each tree (a doubly linked list in display order, depth per
// element), its selection, focus row and scrolling, and the drawing of rows with Xlib:
// icons from three built-in bitmaps, connecting lines, selection and focus boxes.  The
// icons and the row height are shared by every tree of the process.  It never decides
// what a node's children are: the owner's element callback inserts them.
//
// The element callback may change the tree under the list's feet.  While one runs,
// deleted elements are only unlinked and marked (type 0, no tree) and freed when the
// last callback returns, so the code around a callback can see whether its element
// survived.  Every row index that the list keeps (top row, focus row) stays within the
// rows that exist.

#include "hierlist.h"

#include <Xm/DrawingA.h>
#include <Xm/ScrollBar.h>
#include <Xm/ScrolledW.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Keeps a tree as one flat list in display order, in which a node's descendants are the run of
// deeper elements right after it, and draws the rows that fit the window. Input arrives in
// input_cb, goes through select_row and open_or_close to the owner's callback, and the callback
// adds children with lviHierAddElt. Changes to the structure end in changed, which redraws unless
// drawing is switched off and then refreshes the scroll bars if update_scrollbars is set. A tree
// is created first and then realized; the window size it scrolls by becomes known at the first
// exposure.
constexpr int kColumn = 30;        // width of one depth step and of a scroll column
constexpr int kLeftMargin = 5;
constexpr const char *kSample = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz01234567890";

// One height serves all trees, so a tree made later with a larger font also changes the row height
// of the earlier ones.
int cell_height = 30;              // raised by each creation, never lowered

// --- Icons ----------------------------------------------------------------------------

// Icon pictures, one string per row, 'X' for a set bit.
const char *const kLeafPicture[] = {
    "..XXXXXXXXXX......", "..X.........X.....", "..X.........XX....", "..X.........X.X...",
    "..X.........X..X..", "..X.........XXXXX.", "..X.............X.", "..X..XXXXXXXX...X.",
    "..X.............X.", "..X..XXXXXXXXX..X.", "..X.............X.", "..X..XXXXXXXX...X.",
    "..X.............X.", "..X..XXXXXXXXX..X.", "..X.............X.", "..X..XXXXXXX....X.",
    "..X.............X.", "..X.............X.", "..X.............X.", "..XXXXXXXXXXXXXXX.",
    "..................", "..................",
};
const char *const kNodePicture[] = {
    "......................", ".XXXXXX...............", "X......X..............",
    "X.......XXXXXXXXXXXX..", "X..................X..", "XXXXXXXXXXXXXXXXXXXX..",
    "X..................X..", "X..................X..", "X..................X..",
    "X..................X..", "X..................X..", "X..................X..",
    "X..................X..", "X..................X..", "XXXXXXXXXXXXXXXXXXXX..",
    "......................", "......................",
};
const char *const kOpenNodePicture[] = {
    "......................", ".XXXXXX...............", "X......X..............",
    "X.......XXXXXXXXXX....", "X.................X...", "X....XXXXXXXXXXXXXXXXX",
    "X...X...............X.", "X...X..............X..", "X..X...............X..",
    "X..X..............X...", "X.X...............X...", "X.X..............X....",
    "XX...............X....", "XX..............X.....", "XXXXXXXXXXXXXXXXX.....",
    "......................", "......................",
};

struct Icon {
    Pixmap pixmap = 0;
    unsigned width = 0, height = 0;
};
// Made once from the first parent's display and then used for every tree, so they are not freed
// with any one tree.
Icon leaf_icon, node_icon, open_icon;

template <std::size_t Rows>
bool make_icon(Display *dpy, Window root, const char *const (&picture)[Rows], Icon &icon)
{
    unsigned width = static_cast<unsigned>(std::strlen(picture[0]));
    // Each row is padded to whole bytes: a picture 18 or 22 columns wide takes 3. The buffer below
    // holds 8 bytes a row, so a picture may be up to 64 columns wide.
    unsigned stride = (width + 7) / 8;
    char data[Rows * 8] = {};
    for (std::size_t y = 0; y < Rows; ++y)
        for (unsigned x = 0; x < width; ++x)
            if (picture[y][x] == 'X')
                data[y * stride + x / 8] |= static_cast<char>(1 << (x % 8));
    icon.pixmap = XCreateBitmapFromData(dpy, root, data, width, Rows);
    icon.width = width;
    icon.height = Rows;
    return icon.pixmap != 0;
}

bool make_icons(Display *dpy, Window root)
{
    // Icons already made are kept. If one of the three is missing, all are made again, and a
    // failure stops at the first one that cannot be made.
    if (leaf_icon.pixmap && node_icon.pixmap && open_icon.pixmap)
        return true;
    return make_icon(dpy, root, kLeafPicture, leaf_icon) && make_icon(dpy, root, kNodePicture, node_icon) &&
           make_icon(dpy, root, kOpenNodePicture, open_icon);
}

// --- Elements -------------------------------------------------------------------------

bool good_tree(const lviHierList *tree)
{
    // The magic number is a check on pointers that come in from outside, such as a widget's user
    // data or a caller's argument; null fails it too.
    return tree && tree->magic == LVI_HIER_MAGIC;
}

bool is_element(const lviHierElement *e)
{
    // An element deleted during a callback has type 0 and fails here. That works only while its
    // memory is kept, so this must be asked before the outermost CallbackScope ends.
    return e && (e->type == LVI_HIER_LEAF || e->type == LVI_HIER_NODE);
}

// The one pair that allocates and frees elements and their names.
lviHierElement *element_new(const char *name)
{
    // The memory is zeroed, so a new element begins at depth 0, closed, unselected and unlinked.
    auto *e = static_cast<lviHierElement *>(std::calloc(1, sizeof(lviHierElement)));
    if (!e)
        return nullptr;
    // The element owns a copy of the name, and a null name becomes an empty string, so the drawing
    // code can measure every name without a check.
    e->name = strdup(name ? name : "");
    if (!e->name) {
        std::free(e);
        return nullptr;
    }
    return e;
}

void element_free(lviHierElement *e)
{
    std::free(e->name);
    std::free(e);
}

// Frees an element taken out of the list, or keeps it marked dead until the running
// callbacks have returned.
void release(lviHierList *tree, lviHierElement *e)
{
    // The current element is dropped in either case, so it never points to an element that has
    // left the list.
    if (tree->current == e)
        tree->current = nullptr;
    if (tree->in_callback > 0) {
        e->type = 0;
        e->tree = nullptr;
        e->selected = 0;
        e->prev = nullptr;
        // The link to the next row is reused to chain the dead elements. Code that walks the list
        // must therefore read next before it releases an element.
        e->next = tree->released;
        tree->released = e;
        return;
    }
    element_free(e);
}

// Marks a callback as running for its lifetime; the elements released meanwhile are
// freed when the outermost one ends.
class CallbackScope {
public:
    // Scopes may nest, as when a callback expands another node, so the tree counts them and only
    // the last one to end frees the dead elements.
    explicit CallbackScope(lviHierList *tree) : tree_(tree) { ++tree_->in_callback; }
    ~CallbackScope()
    {
        if (--tree_->in_callback > 0)
            return;
        while (lviHierElement *e = tree_->released) {
            // The next link is read before the element that holds it is freed.
            tree_->released = e->next;
            element_free(e);
        }
    }
    CallbackScope(const CallbackScope &) = delete;
    CallbackScope &operator=(const CallbackScope &) = delete;

private:
    lviHierList *tree_;
};

// Walks from the head, so the cost grows with the row number. An element that is not in this list
// gives -1, which redraw_row ignores.
int index_of(const lviHierList *tree, const lviHierElement *target)
{
    int index = 0;
    for (const lviHierElement *e = tree->head; e; e = e->next, ++index)
        if (e == target)
            return index;
    return -1;
}

lviHierElement *element_at(const lviHierList *tree, int index)
{
    lviHierElement *e = tree->head;
    for (int i = 0; e && i < index; ++i)
        e = e->next;
    // A negative index leaves the loop at the head, so it is turned into null here. An index past
    // the end has already run to null.
    return index >= 0 ? e : nullptr;
}

int visible_rows(const lviHierList *tree)
{
    // Counts whole rows only: a window 200 pixels high with rows of 30 holds 6. Before the first
    // exposure the height is 0 and so is the result, which is why callers that divide up the view
    // use at least 1.
    return tree->height / cell_height;
}

int last_row(const lviHierList *tree)
{
    return std::max(tree->count - 1, 0);
}

// The greatest top row: the one that shows the last row at the bottom of the window,
// never beyond (before the first exposure the window counts as one row).  A list that
// fits has nothing to scroll.
int last_top_row(const lviHierList *tree)
{
    // With 10 elements and 6 visible rows the greatest top row is 4, which shows rows 4 to 9. With
    // 3 elements the difference is negative and the result is 0.
    return std::max(tree->count - std::max(visible_rows(tree), 1), 0);
}

// To be called after rows have gone. In an empty list both rows become 0, although there is no
// element at row 0 then.
void clamp_rows(lviHierList *tree)
{
    tree->top_row = std::clamp(tree->top_row, 0, last_top_row(tree));
    tree->focus_row = std::clamp(tree->focus_row, 0, last_row(tree));
}

int text_width(const lviHierList *tree, const char *name)
{
    return XTextWidth(tree->font, name, static_cast<int>(std::strlen(name)));
}

int text_height(const lviHierList *tree)
{
    return tree->font->ascent + tree->font->descent;
}

// --- Drawing ----------------------------------------------------------------------------

bool can_draw(const lviHierList *tree)
{
    // Drawing needs a window, which exists only once the drawing area is realized. Until then
    // changes are kept in the list and show at the first exposure.
    return tree->drawing && tree->da && XtIsRealized(tree->da);
}

void set_scroll_value(Widget bar, int value)
{
    XtVaSetValues(bar, XmNvalue, value, nullptr);
}

// Reads the position from the bar itself and, where asked for, the two values that bound it: the
// greatest position is the maximum less the slider size.
int scroll_value(Widget bar, int *maximum = nullptr, int *slider = nullptr)
{
    int value = 0, max = 0, size = 0;
    XtVaGetValues(bar, XmNvalue, &value, XmNmaximum, &max, XmNsliderSize, &size, nullptr);
    if (maximum)
        *maximum = max;
    if (slider)
        *slider = size;
    return value;
}

void update_scrollbars(lviHierList *tree)
{
    if (!tree->update_scrollbars)
        return;
    // The flag is cleared first, so the bars are set once for each request however many redraws
    // follow.
    tree->update_scrollbars = 0;

    // The range is the rows there are (at least a window's worth), so that the slider
    // fills the trough when everything fits and stops with the last row at the bottom.
    int rows = visible_rows(tree);
    // With 10 elements and 6 rows the range is 10, the slider 6 and the greatest value 4. With 3
    // elements the range is 6, equal to the slider, so the bar cannot move.
    int maximum = std::max(tree->count, rows);
    int slider = rows;
    if (slider > 0) {
        int value = scroll_value(tree->vsb);
        value = value > maximum - slider ? maximum - slider : std::min(tree->top_row, maximum - slider);
        // All values go in one call, because Motif checks the value and the slider size against
        // the range, and a half-changed set could be out of bounds.
        XtVaSetValues(tree->vsb, XmNminimum, 0, XmNmaximum, maximum, XmNsliderSize, slider, XmNpageIncrement,
                      std::max(rows - 1, 1), XmNvalue, value, nullptr);
    }

    int columns = tree->width / kColumn;
    // The horizontal bar counts in columns of 30 pixels. With 5 columns in the widest row and 3 in
    // the window, the slider is 3 and the offset may be 0 to 2. An empty list has no width and
    // leaves the bar as it is.
    slider = std::min(columns, tree->widest);
    if (slider > 0) {
        tree->h_offset = std::clamp(tree->h_offset, 0, tree->widest - slider);
        XtVaSetValues(tree->hsb, XmNminimum, 0, XmNmaximum, tree->widest, XmNsliderSize, slider, XmNpageIncrement,
                      std::max(slider - 1, 1), XmNvalue, tree->h_offset, nullptr);
    }
}

// Draws one row at its place below the top row, whether or not it lies inside the window; the
// callers make that check. The row is cleared first, and the shared graphics context is left with
// the normal foreground, which the next row counts on.
void draw_row(lviHierList *tree, lviHierElement *e, int index)
{
    Display *dpy = XtDisplay(tree->da);
    Window win = XtWindow(tree->da);
    GC gc = tree->gc;
    int y = (index - tree->top_row) * cell_height;
    // Scrolling sideways moves the origin left by whole columns. At offset 1 and depth 2 the icon
    // starts at 5 - 30 + 60 = 35, the same figure button_press uses to find clicks on it.
    int x0 = kLeftMargin - tree->h_offset * kColumn;
    int x = x0 + e->depth * kColumn;

    XClearArea(dpy, win, 0, y, tree->width, static_cast<unsigned>(cell_height), False);
    XSetForeground(dpy, gc, tree->foreground);

    if (e->depth > 0) {
        // The lines of the ancestors that have later siblings run through this row.
        int need = e->depth - 1;
        // Walking back, the first element no deeper than need is the ancestor at that level. For a
        // row at depth 3 this finds the parent at depth 2, then the grandparent at depth 1; level
        // 0 has no line of its own.
        for (lviHierElement *q = e->prev; q && need >= 1; q = q->prev) {
            if (q->depth > need)
                continue;
            need = q->depth;
            if (!q->last_sibling) {
                // This is where the ancestor's own connecting line stands, 20 pixels left of its
                // icon, so the pieces drawn in each row join into one line.
                int lx = x0 + need * kColumn - 20;
                XDrawLine(dpy, win, gc, lx, y, lx, y + cell_height);
            }
            --need;
        }
        // The line stands 20 pixels left of the icon, which is 10 pixels inside the parent's icon
        // one column further left.
        int cx = x - 20;
        XDrawLine(dpy, win, gc, cx, y, cx, y + 10);
        XDrawLine(dpy, win, gc, cx, y + 10, cx + 20, y + 10);
        if (!e->last_sibling)
            XDrawLine(dpy, win, gc, cx, y + 5, cx, y + cell_height);
    }
    // Deeper next row means that children are showing. The line starts below the icon and meets
    // the first child's line, since x + 10 here equals the child's cx.
    if (e->next && e->next->depth > e->depth) {
        int lx = e->depth == 0 ? x0 + 10 : x + 10;
        XDrawLine(dpy, win, gc, lx, y + 17, lx, y + cell_height);
    }

    int tw = text_width(tree, e->name);
    int th = text_height(tree);
    if (e->selected) {
        XSetForeground(dpy, gc, tree->select_color);
        // The filled box and the focus box share the same size and place, so the focus frame is
        // drawn after the fill and stays visible on a selected row.
        XFillRectangle(dpy, win, gc, x + 23, y, static_cast<unsigned>(tw + 10), static_cast<unsigned>(th + 10));
        XSetForeground(dpy, gc, tree->foreground);
    }
    if (index == tree->focus_row)
        XDrawRectangle(dpy, win, gc, x + 23, y, static_cast<unsigned>(tw + 10), static_cast<unsigned>(th + 10));

    const Icon &icon = e->type == LVI_HIER_LEAF ? leaf_icon : e->open ? open_icon : node_icon;
    // Copies one bit plane, so set bits appear in the foreground and clear bits in the background
    // colour of the graphics context.
    XCopyPlane(dpy, icon.pixmap, win, gc, 0, 0, icon.width, icon.height, x, y, 1);

    bool monochrome = tree->select_color == tree->foreground;
    // When the selection colour is the text colour, the name would vanish in the filled box, so it
    // is written in the background colour.
    if (e->selected && monochrome)
        XSetForeground(dpy, gc, tree->background);
    XDrawString(dpy, win, gc, x + 28, y + 20, e->name, static_cast<int>(std::strlen(e->name)));
    XSetForeground(dpy, gc, tree->foreground);
}

// hierRedraw: the whole window.
void redraw(lviHierList *tree)
{
    if (!can_draw(tree))
        return;
    XClearWindow(XtDisplay(tree->da), XtWindow(tree->da));
    // A window that grew, or rows that went, may leave the top row past its limit.
    tree->top_row = std::clamp(tree->top_row, 0, last_top_row(tree));
    int index = tree->top_row;
    int bottom = 0;
    // Stops after the first row that starts below the window, so a row that is cut off at the
    // bottom edge is still drawn.
    for (lviHierElement *e = element_at(tree, index); e && bottom <= tree->height; e = e->next, ++index) {
        draw_row(tree, e, index);
        bottom += cell_height;
    }
    // Comes after the top row has been limited, so the bar is given the position that was really
    // drawn.
    update_scrollbars(tree);
    tree->redraw_needed = 0;
}

// hierRedrawElement, for a row that may or may not be visible.
void redraw_row(lviHierList *tree, int index)
{
    // A caller may pass the -1 of index_of; rows above the view are left out as well.
    if (!can_draw(tree) || index < tree->top_row || index < 0)
        return;
    if ((index - tree->top_row) * cell_height > tree->height)
        return;
    if (lviHierElement *e = element_at(tree, index))
        draw_row(tree, e, index);
}

// The common end of every change. While drawing is off it only leaves its mark, so a bulk
// operation can call it many times and still paint once.
void changed(lviHierList *tree)
{
    tree->redraw_needed = 1;
    redraw(tree);
}

// --- Structure ----------------------------------------------------------------------------

void link_after(lviHierList *tree, lviHierElement *after, lviHierElement *e)
{
    // A null after means the front of the list. Only the links are set here; depth, sibling mark
    // and count are left to the caller.
    e->prev = after;
    e->next = after ? after->next : tree->head;
    if (e->next)
        e->next->prev = e;
    else
        tree->tail = e;
    if (after)
        after->next = e;
    else
        tree->head = e;
}

// The element keeps its own links, so a caller can still read them until it is released. The count
// is the caller's to lower.
void unlink(lviHierList *tree, lviHierElement *e)
{
    if (e->prev)
        e->prev->next = e->next;
    else
        tree->head = e->next;
    if (e->next)
        e->next->prev = e->prev;
    else
        tree->tail = e->prev;
}

// Frees the node's descendants and closes it, without drawing.
void close_subtree(lviHierList *tree, lviHierElement *node)
{
    lviHierElement *e = node->next;
    // Descendants are the unbroken run of deeper elements. For depths 0 1 2 1 0, closing the first
    // takes the next three and stops at the second 0.
    while (e && e->depth > node->depth) {
        // Read before release, which frees the element or reuses its next link.
        lviHierElement *next = e->next;
        release(tree, e);
        --tree->count;
        e = next;
    }
    // The whole run is cut out in one step, so the links inside it need no repair.
    node->next = e;
    if (e)
        e->prev = node;
    else
        tree->tail = node;
    node->open = 0;
    clamp_rows(tree);
    tree->update_scrollbars = 1;
}

void collapse(lviHierList *tree, lviHierElement *node)
{
    close_subtree(tree, node);
    changed(tree);
}

// Asks the owner to fill a closed node and then marks it open. Drawing is off meanwhile, so the
// rows the callback adds appear together. The earlier drawing state is put back rather than set to
// 1, because lviHierExpandAll calls this with drawing already off.
void expand(lviHierList *tree, lviHierElement *node)
{
    if (node->open)
        return;
    int drawing = tree->drawing;
    tree->drawing = 0;
    {
        CallbackScope scope(tree);
        if (tree->callback)
            tree->callback(node, 0, 1);
        // The callback may have deleted the node. The check stands inside the scope, because the
        // node's memory may be freed when the scope ends.
        if (is_element(node))
            node->open = 1;
    }
    tree->drawing = drawing;
    changed(tree);
}

// The element the expand and collapse operations act on.
lviHierElement *target_of(lviHierElement *node)
{
    if (!is_element(node) || !good_tree(node->tree))
        return nullptr;
    // The current element takes precedence, so the argument decides only which tree is meant
    // whenever that tree has a current element.
    return node->tree->current ? node->tree->current : node;
}

// --- Input ----------------------------------------------------------------------------------

// Selection by a click (or Space) on row `clicked` with the event's modifiers.  Rows past
// the end select nothing but still clear the others (a plain click), and leave the focus
// where it was.
void select_row(lviHierList *tree, int clicked, unsigned state)
{
    // In a single-selection list the modifiers are dropped, so every click counts as a plain one.
    unsigned modifiers = tree->multiple ? state & (ShiftMask | ControlMask) : 0;
    int anchor = tree->anchor;
    int old_focus = tree->focus_row;
    // Shift without an anchor is no range; it then adds or removes one row, as Control does.
    bool range = (modifiers & ShiftMask) && anchor >= 0;
    lviHierElement *hit = nullptr;
    int index = 0;
    for (lviHierElement *e = tree->head; e; e = e->next, ++index) {
        unsigned char was = e->selected;
        if (index == clicked) {
            hit = e;
            tree->focus_row = index;
            // A modified click on a selected row takes its selection away and forgets the anchor,
            // so the next Shift click cannot start a range from it.
            if (e->selected && modifiers) {
                e->selected = 0;
                tree->anchor = -1;
            } else {
                e->selected = 1;
                // A range leaves the anchor in place, so several Shift clicks in a row all measure
                // from the same row.
                if (!range)
                    tree->anchor = index;
            }
        } else if (!modifiers) {
            e->selected = 0;
        } else if (range) {
            // The clicked row is left out, because the branch above handles it. With anchor 2 and
            // a click on 5, rows 2 to 4 are added here; with anchor 5 and a click on 2, rows 3 to
            // 5.
            bool inside = anchor < clicked ? index >= anchor && index < clicked : index > clicked && index <= anchor;
            if (inside) {
                e->selected = 1;
                tree->current = e;
            }
        }
        // The old and the new focus row are left to the end of the function, where the focus box
        // is moved, so they are not drawn twice.
        if (was != e->selected && index != old_focus && index != tree->focus_row)
            redraw_row(tree, index);
    }
    if (hit && hit->selected)
        tree->current = hit;
    redraw_row(tree, old_focus);
    if (tree->focus_row != old_focus)
        redraw_row(tree, tree->focus_row);
}

void call_back(lviHierList *tree, lviHierElement *e, int double_click, int on_icon)
{
    if (tree->callback)
        tree->callback(e, double_click, on_icon);
}

// Opening a closed element through the callback, or closing an open node.
void open_or_close(lviHierList *tree, lviHierElement *e, int double_click, int on_icon)
{
    // An open element is closed only by its icon. A click on its name goes to the callback instead
    // and leaves the children alone.
    if (e->open && on_icon) {
        collapse(tree, e);
        return;
    }
    int drawing = tree->drawing;
    tree->drawing = 0;
    {
        CallbackScope scope(tree);
        call_back(tree, e, double_click, on_icon);
        // Has to stay inside the scope: if the callback deleted the element, its type is now 0 and
        // its memory goes when the scope ends.
        if (on_icon && e->type == LVI_HIER_NODE)
            e->open = 1;
    }
    tree->drawing = drawing;
    changed(tree);
}

void button_press(lviHierList *tree, XButtonEvent *event)
{
    XmProcessTraversal(tree->da, XmTRAVERSE_CURRENT);
    // With rows of 30 pixels and top row 4, a press at y = 95 gives 95 / 30 = 3, so row 7. Below
    // the last row the result is past the end, which select_row accepts and the next test filters
    // out.
    int clicked = event->y / cell_height + tree->top_row;
    select_row(tree, clicked, event->state);
    if (clicked < tree->count && tree->current) {
        lviHierElement *e = tree->current;
        Time since = event->time - tree->last_press;
        // A last press of 0 stands for no earlier press, so the first click in a tree is never
        // taken for a double click.
        int double_click = tree->last_press && since <= static_cast<Time>(XtGetMultiClickTime(event->display));
        // Repeats the position draw_row gives the icon. At depth 2 and offset 1 it is 60 - 30 + 5
        // = 35, and presses from 35 to 65 count as on the icon.
        int icon_x = e->depth * kColumn - tree->h_offset * kColumn + kLeftMargin;
        int on_icon = event->x >= icon_x && event->x <= icon_x + kColumn;
        open_or_close(tree, e, double_click, on_icon);
    }
    tree->last_press = event->time;
}

void scroll_to(lviHierList *tree, int top)
{
    // Callers may pass any row, such as one before the first or past the last; the limits are
    // applied here.
    tree->top_row = std::clamp(top, 0, last_top_row(tree));
    tree->update_scrollbars = 1;
}

// Moves the view `columns` columns right (left when negative) within the horizontal
// bar's range.
void scroll_columns(lviHierList *tree, int columns)
{
    int maximum = 0, slider = 0;
    int h = scroll_value(tree->hsb, &maximum, &slider);
    // The bar's own range sets the limit, so the offset stops where the slider does, and the bar
    // and the view are given the same value.
    h = std::clamp(h + columns, 0, std::max(maximum - slider, 0));
    set_scroll_value(tree->hsb, h);
    tree->h_offset = h;
    changed(tree);
}

// Wheel buttons: 4 and 5 turn the wheel up and down, 6 and 7 tilt it left and right.
constexpr unsigned kWheelUp = 4, kWheelDown = 5, kWheelLeft = 6, kWheelRight = 7;

// A notch of the wheel moves the view as far as three presses of the bar's arrow would,
// and nothing else: the selection, the focus row and the double-click timing stay.
void wheel_turned(lviHierList *tree, unsigned button)
{
    constexpr int kArrowsPerNotch = 3;
    bool vertical = button == kWheelUp || button == kWheelDown;
    int increment = 1;
    XtVaGetValues(vertical ? tree->vsb : tree->hsb, XmNincrement, &increment, nullptr);
    // An increment of 1 makes a step of 3 rows or columns. An increment below 1 is raised, so a
    // notch always moves the view when there is room.
    int step = kArrowsPerNotch * std::max(increment, 1);
    if (button == kWheelUp || button == kWheelLeft)
        step = -step;
    if (!vertical) {
        scroll_columns(tree, step);
        return;
    }
    scroll_to(tree, tree->top_row + step);
    changed(tree);
}

// The first button selects and opens, the wheel scrolls; the middle and third buttons do
// nothing in the list.
void pointer_press(lviHierList *tree, XButtonEvent *event)
{
    switch (event->button) {
    case Button1:
        button_press(tree, event);
        break;
    case kWheelUp:
    case kWheelDown:
    case kWheelLeft:
    case kWheelRight:
        wheel_turned(tree, event->button);
        break;
    default:
        break;
    }
}

void key_press(lviHierList *tree, XKeyEvent *event)
{
    // Looks up the key without its modifiers, so Space with Shift or Control is still Space, and
    // select_row sees the modifiers in the event's state.
    KeySym key = XLookupKeysym(event, 0);
    int rows = std::max(visible_rows(tree), 1);
    // A page is one row less than the window holds, so one row stays in view as a guide.
    int page = std::max(rows - 1, 1);
    int maximum = 0, slider = 0;
    int value = scroll_value(tree->vsb, &maximum, &slider);

    switch (key) {
    case XK_space:
        select_row(tree, tree->focus_row, event->state);
        if (lviHierElement *e = tree->current) {
            // Space reports a double click beside the icon. Nothing is opened here, whatever the
            // callback returns with; the scope keeps a deleted element's memory until the call is
            // over.
            CallbackScope scope(tree);
            call_back(tree, e, 1, 0);
        }
        changed(tree);
        break;
    case XK_Return:
    case XK_KP_Enter:
        if (tree->current)
            open_or_close(tree, tree->current, 0, 1);
        break;
    case XK_Home:
        set_scroll_value(tree->vsb, 0);
        tree->top_row = tree->focus_row = 0;
        changed(tree);
        break;
    case XK_End:
        set_scroll_value(tree->vsb, std::max(maximum - slider, 0));
        tree->top_row = last_top_row(tree);
        tree->focus_row = last_row(tree);
        changed(tree);
        break;
    case XK_Up:
    case XK_Down: {
        if (tree->count == 0)
            break;
        int old = tree->focus_row;
        bool scroll = false;
        // The bar may have moved the view away from the focus row. The view goes back to that row
        // first, so the arrow key moves on from a row the user can see.
        if (old < tree->top_row || old > tree->top_row + rows - 1) {
            scroll_to(tree, old);
            scroll = true;
        }
        int now = key == XK_Up ? std::max(old - 1, 0) : std::min(old + 1, tree->count - 1);
        tree->focus_row = now;
        if (now < tree->top_row) {
            scroll_to(tree, now);
            scroll = true;
        } else if (now > tree->top_row + rows - 1) {
            // With 6 rows and top row 4, rows 4 to 9 show. Moving down from 9 makes 10 the focus
            // row and 5 the top row.
            scroll_to(tree, tree->top_row + 1);
            scroll = true;
        }
        if (scroll) {
            changed(tree);
        } else {
            // Without scrolling only the focus box moves, so two rows are drawn instead of the
            // whole window.
            redraw_row(tree, old);
            redraw_row(tree, now);
        }
        break;
    }
    case XK_Page_Up:
    case XK_Page_Down: {
        int top = std::clamp(value + (key == XK_Page_Up ? -page : page), 0, std::max(maximum - slider, 0));
        set_scroll_value(tree->vsb, top);
        tree->top_row = std::min(top, last_top_row(tree));
        // The focus goes to the new top row, so it stays in view after a page.
        tree->focus_row = tree->top_row;
        changed(tree);
        break;
    }
    case XK_Left:
    case XK_Right:
        scroll_columns(tree, key == XK_Left ? -1 : 1);
        break;
    default:
        break;
    }
}

// --- Widget callbacks -----------------------------------------------------------------------

lviHierList *tree_of(Widget w)
{
    XtPointer data = nullptr;
    // The widgets made for a tree carry a pointer to it in their user data, so one set of
    // callbacks can serve all trees.
    XtVaGetValues(w, XmNuserData, &data, nullptr);
    auto *tree = static_cast<lviHierList *>(data);
    return good_tree(tree) ? tree : nullptr;
}

void window_size(lviHierList *tree, Dimension &width, Dimension &height)
{
    width = height = 0;
    XtVaGetValues(tree->da, XmNwidth, &width, XmNheight, &height, nullptr);
}

void expose_cb(Widget w, XtPointer, XtPointer call)
{
    lviHierList *tree = tree_of(w);
    auto *reason = static_cast<XmDrawingAreaCallbackStruct *>(call);
    // An exposure may arrive as several events, and count tells how many are still to come. Since
    // the whole window is redrawn, only the last one is acted on.
    if (!tree || (reason->event && reason->event->type == Expose && reason->event->xexpose.count > 0))
        return;
    window_size(tree, tree->width, tree->height);
    tree->update_scrollbars = 1;
    changed(tree);
}

void resize_cb(Widget w, XtPointer, XtPointer)
{
    lviHierList *tree = tree_of(w);
    if (!tree)
        return;
    Dimension width, height;
    window_size(tree, width, height);
    // A window that only grew keeps its old size here; expose_cb reads the new one itself before
    // it draws.
    if (width < tree->width || height < tree->height) {
        tree->width = width;
        tree->height = height;
        tree->update_scrollbars = 1;
        update_scrollbars(tree);
    }
    // Once the widest row fits there is nothing to scroll sideways, and an offset left over from
    // the narrower window would hide the icons.
    if (width >= tree->widest * kColumn) {
        tree->h_offset = 0;
        set_scroll_value(tree->hsb, 0);
    }
}

void input_cb(Widget w, XtPointer, XtPointer call)
{
    lviHierList *tree = tree_of(w);
    XEvent *event = static_cast<XmDrawingAreaCallbackStruct *>(call)->event;
    if (!tree || !event)
        return;
    // The drawing area passes button and key events through one callback; the other event types
    // are ignored.
    if (event->type == ButtonPress)
        pointer_press(tree, &event->xbutton);
    else if (event->type == KeyPress)
        key_press(tree, &event->xkey);
}

void vscroll_cb(Widget w, XtPointer, XtPointer call)
{
    if (lviHierList *tree = tree_of(w)) {
        tree->top_row = std::clamp(static_cast<XmScrollBarCallbackStruct *>(call)->value, 0, last_top_row(tree));
        changed(tree);
    }
}

void hscroll_cb(Widget w, XtPointer, XtPointer call)
{
    if (lviHierList *tree = tree_of(w)) {
        tree->h_offset = std::max(static_cast<XmScrollBarCallbackStruct *>(call)->value, 0);
        changed(tree);
    }
}

// Gives XtGetApplicationResources a place to store the font; the resource table below refers to
// its field by offset.
struct FontResource {
    XFontStruct *font;
};

XtResource font_resource[] = {
    {const_cast<char *>("font"), const_cast<char *>("Font"), const_cast<char *>(XtRFontStruct), sizeof(XFontStruct *),
     XtOffsetOf(FontResource, font), const_cast<char *>(XtRString), const_cast<char *>("Fixed")},
};

Widget make_scrollbar(lviHierList *tree, const char *name, unsigned char orientation, Pixel top, Pixel bottom,
                      bool colour)
{
    // Room for 12 arguments, of which a colour display uses 11. The counter is raised in a
    // statement of its own, because XtSetArg is a macro that uses its first argument twice.
    Arg args[12];
    Cardinal n = 0;
    XtSetArg(args[n], XmNorientation, orientation); ++n;
    XtSetArg(args[n], XmNminimum, 0); ++n;
    XtSetArg(args[n], XmNmaximum, 100); ++n;
    XtSetArg(args[n], XmNsliderSize, 100); ++n;
    XtSetArg(args[n], XmNuserData, tree); ++n;
    XtSetArg(args[n], XmNforeground, tree->foreground); ++n;
    XtSetArg(args[n], XmNbackground, tree->background); ++n;
    if (colour) {
        XtSetArg(args[n], XmNarmColor, tree->select_color); ++n;
        XtSetArg(args[n], XmNtopShadowColor, top); ++n;
        XtSetArg(args[n], XmNbottomShadowColor, bottom); ++n;
        XtSetArg(args[n], XmNtroughColor, bottom); ++n;
    }
    Widget bar = XmCreateScrollBar(tree->sw, const_cast<char *>(name), args, n);
    XtCallbackProc proc = orientation == XmVERTICAL ? vscroll_cb : hscroll_cb;
    XtAddCallback(bar, XmNvalueChangedCallback, proc, nullptr);
    // The same procedure handles dragging, so the list moves along with the slider and not just
    // when it is let go.
    XtAddCallback(bar, XmNdragCallback, proc, nullptr);
    XtManageChild(bar);
    return bar;
}

}  // namespace

extern "C" {

lviHierList *lviHierCreate(Widget parent, unsigned short width, unsigned short height, int multiple,
                           lviHierCallbackProc callback)
{
    if (!parent)
        return nullptr;
    Display *dpy = XtDisplay(parent);
    Screen *screen = XtScreen(parent);
    // Done before the tree is allocated, so a failure here leaves nothing to take back.
    if (!make_icons(dpy, RootWindowOfScreen(screen))) {
        std::printf("Couldn't load pixmaps\n");
        std::fflush(stdout);
        return nullptr;
    }

    auto *tree = static_cast<lviHierList *>(std::calloc(1, sizeof(lviHierList)));
    if (!tree)
        return nullptr;
    tree->magic = LVI_HIER_MAGIC;
    tree->callback = callback;
    tree->multiple = multiple;
    // No row is the anchor yet; 0 would mean the first row.
    tree->anchor = -1;

    // Colours of the parent; on colour displays the selection gets the select colour
    // Motif computes from the background, on monochrome ones the foreground.
    tree->foreground = BlackPixelOfScreen(screen);
    tree->background = WhitePixelOfScreen(screen);
    Colormap colormap = DefaultColormapOfScreen(screen);
    // The screen's colours set above remain for any of these resources that the parent does not
    // have.
    XtVaGetValues(parent, XmNforeground, &tree->foreground, XmNbackground, &tree->background, XmNcolormap,
                  &colormap, nullptr);
    Pixel top = tree->foreground, bottom = tree->foreground;
    bool colour = DefaultDepthOfScreen(screen) >= 2;
    if (colour)
        XmGetColors(screen, colormap, tree->background, nullptr, &top, &bottom, &tree->select_color);
    else
        tree->select_color = tree->foreground;

    Arg args[8];
    Cardinal n = 0;
    XtSetArg(args[n], XmNscrollingPolicy, XmAPPLICATION_DEFINED); ++n;
    XtSetArg(args[n], XmNvisualPolicy, XmVARIABLE); ++n;
    XtSetArg(args[n], XmNborderWidth, 1); ++n;
    XtSetArg(args[n], XmNforeground, tree->foreground); ++n;
    XtSetArg(args[n], XmNbackground, tree->background); ++n;
    tree->sw = XmCreateScrolledWindow(parent, const_cast<char *>("sw"), args, n);

    n = 0;
    XtSetArg(args[n], XmNborderWidth, 1); ++n;
    // The callbacks find the tree through this pointer, so it must be in place before they can
    // run.
    XtSetArg(args[n], XmNuserData, tree); ++n;
    XtSetArg(args[n], XmNforeground, tree->foreground); ++n;
    XtSetArg(args[n], XmNbackground, tree->background); ++n;
    // A size is passed on only when both parts are given; otherwise the drawing area chooses its
    // own.
    if (width && height) {
        XtSetArg(args[n], XmNwidth, width); ++n;
        XtSetArg(args[n], XmNheight, height); ++n;
    }
    tree->da = XmCreateDrawingArea(tree->sw, const_cast<char *>("drawing_a"), args, n);
    XtAddCallback(tree->da, XmNexposeCallback, expose_cb, nullptr);
    XtAddCallback(tree->da, XmNresizeCallback, resize_cb, nullptr);
    XtAddCallback(tree->da, XmNinputCallback, input_cb, nullptr);
    // The drawing area binds Control with the first button to keyboard traversal; the
    // list needs that press for its Control clicks.
    XtOverrideTranslations(tree->da, XtParseTranslationTable("c<Btn1Down>: DrawingAreaInput() ManagerGadgetArm()"));

    FontResource resource{nullptr};
    XtGetApplicationResources(parent, &resource, font_resource, XtNumber(font_resource), nullptr, 0);
    tree->font = resource.font ? resource.font : XLoadQueryFont(dpy, "fixed");
    if (!tree->font) {
        std::printf("Couldn't load font\n");
        std::fflush(stdout);
        return nullptr;
    }
    XmFontListEntry entry = XmFontListEntryCreate(const_cast<char *>("lviTree_Charset"), XmFONT_IS_FONT, tree->font);
    tree->font_list = XmFontListAppendEntry(nullptr, entry);
    XmFontListEntryFree(&entry);
    XCharStruct extent;
    int direction, ascent, descent;
    XTextExtents(tree->font, kSample, static_cast<int>(std::strlen(kSample)), &direction, &ascent, &descent, &extent);
    // With an ascent of 12 and a descent of 3 the font needs 20 pixels and the 30 for the icons
    // remain. A font of 30 and 8 raises the height to 43.
    cell_height = std::max(cell_height, extent.ascent + extent.descent + 5);

    XGCValues values;
    values.foreground = tree->foreground;
    values.background = tree->background;
    values.font = tree->font->fid;
    tree->gc = XCreateGC(dpy, RootWindowOfScreen(screen), GCForeground | GCBackground | GCFont, &values);

    tree->vsb = make_scrollbar(tree, "vsb", XmVERTICAL, top, bottom, colour);
    tree->hsb = make_scrollbar(tree, "hsb", XmHORIZONTAL, top, bottom, colour);
    XmScrolledWindowSetAreas(tree->sw, tree->hsb, tree->vsb, tree->da);

    // From here on changes may draw, but can_draw still holds them back until the drawing area has
    // a window.
    tree->drawing = 1;
    tree->redraw_needed = 1;
    return tree;
}

int lviHierRealize(lviHierList *tree)
{
    if (!good_tree(tree))
        return 0;
    // The drawing area and its frame are created unmanaged, so nothing shows until this call.
    XtManageChild(tree->da);
    XtManageChild(tree->sw);
    tree->drawing = 1;
    tree->update_scrollbars = 1;
    if (XtIsRealized(tree->da))
        XClearArea(XtDisplay(tree->da), XtWindow(tree->da), 0, 0, 0, 0, True);
    return 1;
}

int lviHierSuspend(lviHierList *tree)
{
    if (!good_tree(tree))
        return 0;
    // Elements can still be added and deleted; only painting waits. This suits long runs of
    // additions, each of which would otherwise redraw the window.
    tree->drawing = 0;
    return 1;
}

int lviHierResume(lviHierList *tree)
{
    if (!good_tree(tree))
        return 0;
    tree->drawing = 1;
    tree->update_scrollbars = 1;
    // One redraw brings the window up to date with all that changed since drawing was switched
    // off.
    changed(tree);
    return 1;
}

// Empties the tree and then switches drawing off. The structure itself and its widgets stay.
// Unlike most calls here it returns 0 on success and 1 for a bad tree.
int lviHierDestroy(lviHierList *tree)
{
    if (!good_tree(tree))
        return 1;
    lviHierElement *e = tree->head;
    // The list is emptied before its elements are released, so the tree never leads to an element
    // that is gone.
    tree->head = tree->tail = tree->current = nullptr;
    while (e) {
        lviHierElement *next = e->next;
        release(tree, e);
        e = next;
    }
    tree->count = tree->top_row = tree->h_offset = tree->widest = tree->focus_row = 0;
    tree->anchor = -1;
    tree->last_press = 0;
    tree->update_scrollbars = 1;
    // Drawn while drawing is still on, so the window shows the empty list.
    changed(tree);
    tree->drawing = 0;
    return 0;
}

lviHierElement *lviHierAddElt(lviHierList *tree, lviHierElement *reference, int flags, const char *name,
                              intptr_t user_value)
{
    int type = flags & LVI_HIER_TYPE_MASK;
    // Arguments are checked before anything is allocated. A null result leaves the tree as it was.
    if (!good_tree(tree) || (type != LVI_HIER_LEAF && type != LVI_HIER_NODE))
        return nullptr;
    // A reference has to be a live element of this same tree; linking behind an element of another
    // one would tangle the two lists.
    if (reference && (!is_element(reference) || reference->tree != tree))
        return nullptr;
    lviHierElement *e = element_new(name);
    if (!e)
        return nullptr;
    e->type = type;
    e->selected = (flags & LVI_HIER_SELECTED) ? 1 : 0;
    e->user_value = user_value;
    e->tree = tree;
    bool after_subtree = flags & LVI_HIER_AFTER_SUBTREE;

    if (reference && reference->type == LVI_HIER_NODE) {
        int child_depth = reference->depth + 1;
        lviHierElement *last = reference;
        // Skips the whole subtree. Behind a node at depth 0 with rows of depth 1 2 1, the new
        // element goes after the last of them and not directly after the node.
        while (last->next && last->next->depth >= child_depth)
            last = last->next;
        link_after(tree, last, e);
        // After the subtree the element is a top-level one; its siblings are looked for
        // at that depth, so that the node's last child keeps its mark.
        e->depth = after_subtree ? 0 : child_depth;
        // Takes the mark from the sibling that was last so far. The walk passes deeper rows and
        // ends at a shallower one, which is the parent, so marks of other branches stay.
        for (lviHierElement *q = e->prev; q && q->depth >= e->depth; q = q->prev) {
            if (q->depth == e->depth && q->last_sibling) {
                q->last_sibling = 0;
                break;
            }
        }
        e->last_sibling = 1;
        if (!after_subtree)
            reference->open = 1;
    } else if (reference) {
        link_after(tree, reference, e);
        e->depth = after_subtree ? 0 : reference->depth;
        // Behind a leaf the new element becomes a sibling and takes over the mark only if the leaf
        // was the last. In the middle of a branch the marks stay.
        if (reference->last_sibling && reference->depth == e->depth) {
            reference->last_sibling = 0;
            e->last_sibling = 1;
        }
    } else {
        // Without a reference the element goes to the front or the end at depth 0. It needs no
        // sibling mark, because rows at depth 0 have no connecting line.
        link_after(tree, (flags & LVI_HIER_AT_TOP) ? nullptr : tree->tail, e);
        e->depth = 0;
    }
    ++tree->count;
    tree->update_scrollbars = 1;

    if (flags & LVI_HIER_FOCUS) {
        // Scrolled so that the new row shows, one row from the edge when there is room
        // (never past the last row);
        // before the first exposure the window has no height and counts as one row.
        // An element appended at the end (the usual case of bulk choices, which come in
        // sorted order) needs no walk to find its row.
        int focus = e == tree->tail ? tree->count - 1 : index_of(tree, e);
        int rows = std::max(visible_rows(tree), 1);
        tree->focus_row = focus;
        // Here the row lies above the view, and one row before it is shown where there is one.
        if (focus < tree->top_row)
            tree->top_row = std::max(focus - 1, 0);
        else if (focus > tree->top_row + rows - 1)
            tree->top_row = std::min(focus - rows + 2, focus);
        clamp_rows(tree);
    }

    // A name 100 pixels wide at depth 2 gives (100 + 60 + 18) / 30 + 2 = 7 columns. The width is
    // only raised here, so deleting the widest row does not shrink the range at once.
    int columns = (text_width(tree, e->name) + e->depth * kColumn + 18) / kColumn + 2;
    tree->widest = std::max({tree->widest, tree->width / kColumn, columns});
    changed(tree);
    return e;
}

// Deletes an element and, for a node, all below it. Returns 1 when done and 0 for an element
// already deleted during a running callback. Outside callbacks the memory is freed at once, so the
// pointer must not be used afterwards.
int lviHierDeleteElt(lviHierElement *element)
{
    if (!is_element(element) || !good_tree(element->tree))
        return 0;
    lviHierList *tree = element->tree;
    int drawing = tree->drawing;
    tree->drawing = 0;
    tree->redraw_needed = 0;
    // A node goes with its own children (whatever element is current).
    if (element->type == LVI_HIER_NODE)
        close_subtree(tree, element);
    if (element->last_sibling) {
        // The mark passes to the previous sibling, whose line then ends with it.
        for (lviHierElement *q = element->prev; q && q->depth >= element->depth; q = q->prev) {
            if (q->depth == element->depth) {
                q->last_sibling = 1;
                break;
            }
        }
    }
    unlink(tree, element);
    release(tree, element);
    --tree->count;
    clamp_rows(tree);
    tree->anchor = 0;
    tree->last_press = 0;
    if (tree->count == 0) {
        // With no rows left, the width starts again from nothing, and the next added element sets
        // it anew.
        tree->top_row = tree->h_offset = tree->widest = 0;
    }
    tree->drawing = drawing;
    tree->update_scrollbars = 1;
    changed(tree);
    return 1;
}

int lviHierExpandNode(lviHierElement *node)
{
    lviHierElement *target = target_of(node);
    // A leaf has nothing to expand, so it is refused with 1; 0 means that the request was carried
    // out. lviHierCollapseNode answers in the same way.
    if (!target || target->type != LVI_HIER_NODE)
        return 1;
    expand(target->tree, target);
    return 0;
}

int lviHierCollapseNode(lviHierElement *node)
{
    lviHierElement *target = target_of(node);
    if (!target || target->type != LVI_HIER_NODE)
        return 1;
    collapse(target->tree, target);
    return 0;
}

int lviHierExpandAll(lviHierList *tree)
{
    if (!good_tree(tree))
        return 0;
    int drawing = tree->drawing;
    // Each expand draws when it ends; with drawing off, these redraws do nothing and one at the
    // end shows the result.
    tree->drawing = 0;
    {
        // This outer scope keeps deleted nodes in memory after the scope inside expand has ended,
        // so the node can still be examined below.
        CallbackScope scope(tree);
        lviHierElement *e = tree->head;
        while (e) {
            if (e->type == LVI_HIER_NODE && !e->open) {
                expand(tree, e);
                // The owner may have deleted the node it was asked to open: start over;
                // the nodes already open are passed.
                if (!is_element(e)) {
                    e = tree->head;
                    continue;
                }
            }
            // Children added by the callback come directly behind their node, so the walk meets
            // them next and opens the nodes among them too.
            e = e->next;
        }
    }
    tree->drawing = drawing;
    changed(tree);
    return 1;
}

int lviHierCollapseAll(lviHierList *tree)
{
    if (!good_tree(tree))
        return 0;
    int drawing = tree->drawing;
    tree->drawing = 0;
    // Closing a node takes all its descendants out at once, so the next element is already the one
    // behind the subtree.
    for (lviHierElement *e = tree->head; e; e = e->next) {
        if (e->type == LVI_HIER_NODE && e->open)
            close_subtree(tree, e);
        e->selected = 0;
    }
    tree->current = nullptr;
    tree->drawing = drawing;
    changed(tree);
    return 1;
}

lviHierCallbackProc lviHierSetCallback(lviHierList *tree, lviHierCallbackProc callback)
{
    if (!good_tree(tree))
        return nullptr;
    // The old callback is handed back, so a caller can put it in place again later.
    lviHierCallbackProc previous = tree->callback;
    tree->callback = callback;
    return previous;
}

const char *lviHierGetName(lviHierElement *element)
{
    // The string belongs to the element and lives no longer than it does.
    return is_element(element) ? element->name : nullptr;
}

lviHierElement *lviHierGetSelected(lviHierList *tree)
{
    if (!good_tree(tree))
        return nullptr;
    // With several rows selected, the first in display order is returned, which need not be the
    // one clicked last.
    for (lviHierElement *e = tree->head; e; e = e->next)
        if (e->selected)
            return e;
    return nullptr;
}

const char *lviHierGetSelectedName(lviHierList *tree)
{
    lviHierElement *e = lviHierGetSelected(tree);
    return e ? e->name : nullptr;
}

// Gives the selected elements in display order. The array comes from malloc and the tree keeps no
// pointer to it, so the caller has to free it; the elements still belong to the tree. On 0 neither
// output is written.
int lviHierGetSelectedList(lviHierList *tree, lviHierElement ***list, int *count)
{
    if (!good_tree(tree) || !list || !count)
        return 0;
    // Counted first, so the array can be made with its exact size; the second walk then meets the
    // same elements.
    int selected = 0;
    for (lviHierElement *e = tree->head; e; e = e->next)
        selected += e->selected ? 1 : 0;
    if (selected == 0)
        return 0;
    auto **out = static_cast<lviHierElement **>(std::malloc(sizeof(lviHierElement *) * selected));
    if (!out)
        return 0;
    int i = 0;
    for (lviHierElement *e = tree->head; e; e = e->next)
        if (e->selected)
            out[i++] = e;
    *list = out;
    *count = selected;
    return 1;
}

int lviHierDeselectElt(lviHierElement *element)
{
    if (!is_element(element) || !good_tree(element->tree))
        return 0;
    // Finding the row takes a walk through the list, so it is done only when there is something to
    // change.
    if (element->selected) {
        element->selected = 0;
        redraw_row(element->tree, index_of(element->tree, element));
    }
    return 1;
}

int lviHierDeselectAll(lviHierList *tree)
{
    if (!good_tree(tree))
        return 0;
    int index = 0;
    for (lviHierElement *e = tree->head; e; e = e->next, ++index) {
        if (e->selected) {
            e->selected = 0;
            // Each changed row is drawn by itself, and rows outside the view are skipped there, so
            // the window does not flicker as a full redraw would.
            redraw_row(tree, index);
        }
    }
    return 1;
}

int lviHierCellHeight(void)
{
    // The height can rise when another tree is created, so a caller should ask again rather than
    // keep the number.
    return cell_height;
}

}  // extern "C"
