// filter_dlg.cpp - the model filters and the "Model Filters" dialog.
//
// Owns the dialog (built on first use, kept for the process) and the rebuild of the
// chooser's available tree.  The dialog only gathers criteria; the predicates are the
// database's (db_search_vendor, db_search_function, db_search_market) and the pattern
// match is the tool's wildcard matcher, with its rules.  Criteria persist until "Reset"
// or until the chooser closes.

#include "filter_dlg.h"

#include "admin.h"
#include "chooser_dlg.h"
#include "hierlist.h"
#include "messages.h"
#include "utilities.h"

#include <Xm/Form.h>
#include <Xm/List.h>
#include <Xm/RowColumn.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <algorithm>
#include <cstdio>
#include <set>

namespace {

// The four criteria, in the order of the dialog and of the summary.
enum Criterion { SEARCH, VENDORS, FUNCTIONS, PACKAGES, CRITERION_COUNT };

// One row of the table that drives the dialog: the build loops read the two widget names and the
// label, and filter_get_selected reads none_selected.
struct CriterionWidgets {
    const char *toggle_name;
    const char *label;
    const char *input_name;
    const char *none_selected;  // the summary's text for a set list without selection
};
// Indexed by Criterion, so a row moved here without moving its enumerator would pair a label with
// another criterion's list. The null none_selected of the search row is not appended to a summary,
// because the loop that reads the column starts at VENDORS.
const CriterionWidgets criterion_widgets[CRITERION_COUNT] = {
    {"search_toggle", "String Search", "search_str", nullptr},
    {"vendor_toggle", "Vendors", "list_2", "No Vendor"},
    {"function_toggle", "Function/Subfunction", "list_3", "No Function"},
    {"package_toggle", "Licensed Packages", "list_4", "No Licensed Packages"},
};

// Null until the first show_filter_dialog. The functions below test it to tell whether the toggles
// and inputs exist, so a new one that touches them needs the same test.
Widget filter_shell = nullptr;
Widget filter_pane = nullptr;
Widget filter_options = nullptr;      // the summary
Widget filter_t[CRITERION_COUNT];     // the toggles
// For the three lists this is the list widget itself, not the scrolled window around it; code that
// places or attaches one has to go through XtParent.
Widget filter_w[CRITERION_COUNT];     // their input widgets: the text field and the lists
Widget filter_button = nullptr;

std::vector<std::string> selected_items(Widget list)
{
    XmStringTable items = nullptr;
    int count = 0;
    // Motif hands back its own array here, not a copy: it must not be freed, and it goes stale
    // once the list's items change. Hence the texts are copied out at once.
    XtVaGetValues(list, XmNselectedItems, &items, XmNselectedItemCount, &count, nullptr);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back(tarn_from_xmstring(items[i]));
    return out;
}

// Replaces the list's items, keeping the selection of the items that stay.
void fill_list(Widget list, std::vector<std::string> texts)
{
    std::sort(texts.begin(), texts.end(), filter_sort);
    // Read before the new items are set, since setting them replaces the old selection. With
    // "Acme" and "Zeta" selected and new texts "Acme" and "Beta", only "Acme" ends up selected;
    // "Zeta" is forgotten.
    std::vector<std::string> before = selected_items(list);
    std::set<std::string> keep(before.begin(), before.end());
    std::vector<XmString> items;
    std::vector<XmString> selected;
    for (const std::string &text : texts) {
        items.push_back(tarn_xmstring(text));
        if (keep.count(text))
            selected.push_back(items.back());
    }
    // Items and selection go in together, so the list does not show the new items with the old
    // selection. The selected array borrows its strings from items and the list makes its own
    // copies, which is why the loop below frees each string once, through items alone.
    XtVaSetValues(list, XmNitems, items.data(), XmNitemCount, static_cast<int>(items.size()), XmNselectedItems,
                  selected.data(), XmNselectedItemCount, static_cast<int>(selected.size()), nullptr);
    for (XmString item : items)
        XmStringFree(item);
}

std::vector<std::string> vendor_names(const tarntoc_toc *toc)
{
    std::vector<std::string> out;
    for (const auto &vendor : toc->vendor_table)
        out.push_back(vendor->name);
    return out;
}

// Each function once (first spelling), and "function: subfunction" for every entry.
std::vector<std::string> function_items(const tarntoc_toc *toc)
{
    std::vector<std::string> out;
    std::set<std::string> seen;
    // The entries Memory/RAM and memory/ROM give "Memory", then "Memory: RAM" and "memory: ROM":
    // the bare name is made unique ignoring case, while the pairs keep their own spelling and are
    // not checked for duplicates. fill_list sorts the two groups into one.
    for (const auto &function : toc->function_table) {
        if (seen.insert(util_lowered(function->name)).second)
            out.push_back(function->name);
    }
    for (const auto &function : toc->function_table)
        out.push_back(function->name + ": " + function->description);
    return out;
}

std::vector<std::string> package_names(const tarntoc_toc *toc)
{
    std::vector<std::string> out;
    for (const auto &package : toc->marketing_table)
        out.push_back(package->name);
    return out;
}

bool toggle_set(Criterion c)
{
    return XmToggleButtonGetState(filter_t[c]);
}

std::string search_pattern()
{
    // The widget returns an allocated copy, which XtFree releases after the words have been split
    // into strings of their own. A field that yields no word counts as "*", so clearing the text
    // does not produce an empty pattern.
    char *text = XmTextFieldGetString(filter_w[SEARCH]);
    std::vector<std::string> words = util_split_words(text ? text : "", util_white_space, 1);
    XtFree(text);
    return words.empty() ? "*" : words.front();
}

// filter_select: the summary shows the criteria as they stand.
void refresh_summary(Widget = nullptr, XtPointer = nullptr, XtPointer = nullptr)
{
    // The defaulted parameters let this serve both as an Xt callback and as a plain call after
    // changes that trigger no callback.
    if (!filter_options)
        return;
    // A throwaway: the criteria are collected again when a rebuild starts, so nothing gathered
    // here has to be kept in step with the widgets. With no toggle set the summary is blank.
    FilterCriteria criteria;
    std::optional<std::string> summary = filter_get_selected(criteria);
    XmTextSetString(filter_options, const_cast<char *>(summary ? summary->c_str() : ""));
}

// filter_toggle: the toggle's input widget is usable exactly while it is set.
void toggle_cb(Widget, XtPointer input, XtPointer call)
{
    auto *reason = static_cast<XmToggleButtonCallbackStruct *>(call);
    // The input widget arrives as client data, so one callback serves all four rows. Making it
    // insensitive keeps its text or selection, which counts again when the toggle is set once
    // more.
    XtSetSensitive(static_cast<Widget>(input), reason && reason->set ? True : False);
    refresh_summary();
}

// filter_dismiss: Close and the window manager's close.
void dismiss_cb(Widget, XtPointer, XtPointer)
{
    // Hiding the pane leaves toggles, text and selections alone, so a later rebuild still applies
    // them; unmap_filter_dialog is the one that also resets.
    if (filter_pane)
        XtUnmanageChild(filter_pane);
}

void reset_cb(Widget, XtPointer, XtPointer)
{
    filter_reset();
}

void filter_cb(Widget w, XtPointer database, XtPointer)
{
    filter_filter(w, static_cast<TocHolder *>(database));
}

void build_filter_dialog()
{
    filter_shell = tarn_dialog_shell("filter_dialog", "Model Filters", dismiss_cb, nullptr);
    filter_pane = tarn_dialog_pane(filter_shell, false);

    Arg args[8];
    int n = 0;
    XtSetArg(args[n], XmNeditMode, XmMULTI_LINE_EDIT); ++n;
    XtSetArg(args[n], XmNeditable, False); ++n;
    XtSetArg(args[n], XmNwordWrap, True); ++n;
    XtSetArg(args[n], XmNrows, 4); ++n;
    XtSetArg(args[n], XmNcursorPositionVisible, False); ++n;
    XtSetArg(args[n], XmNscrollHorizontal, False); ++n;
    filter_options = XmCreateScrolledText(filter_pane, const_cast<char *>("filter_options"), args, n);
    // The creation call returns the text widget, but the pane's direct child is the scrolled
    // window around it, so that is what gets attached.
    tarn_attach_below(XtParent(filter_options), nullptr);
    XtManageChild(filter_options);

    // One row per criterion, its toggle on the left and its input beside it; the inputs
    // line up after the longest label.
    Widget criteria = XtVaCreateWidget("criteria", xmRowColumnWidgetClass, filter_pane, XmNorientation, XmVERTICAL,
                                       nullptr);
    tarn_attach_below(criteria, XtParent(filter_options));
    Widget rows[CRITERION_COUNT];
    Dimension label_width = 0;
    // First pass: the toggles alone. The width is read after the label is set because the label
    // determines it, and the inputs cannot be placed until the widest one is known.
    for (int c = 0; c < CRITERION_COUNT; ++c) {
        rows[c] = XtVaCreateManagedWidget("criterion", xmFormWidgetClass, criteria, nullptr);
        filter_t[c] = XtVaCreateManagedWidget(criterion_widgets[c].toggle_name, xmToggleButtonWidgetClass, rows[c],
                                              XmNleftAttachment, XmATTACH_FORM, XmNtopAttachment, XmATTACH_FORM,
                                              nullptr);
        tarn_set_label(filter_t[c], criterion_widgets[c].label);
        Dimension width = 0;
        XtVaGetValues(filter_t[c], XmNwidth, &width, nullptr);
        label_width = std::max(label_width, width);
    }
    for (int c = 0; c < CRITERION_COUNT; ++c) {
        const char *name = criterion_widgets[c].input_name;
        Widget placed;
        if (c == SEARCH) {
            filter_w[c] = XmCreateTextField(rows[c], const_cast<char *>(name), nullptr, 0);
            XtAddCallback(filter_w[c], XmNvalueChangedCallback, refresh_summary, nullptr);
            placed = filter_w[c];
        } else {
            n = 0;
            // The policy and the callback below belong together: a list with extended selection
            // reports through the extended callback, so under another policy the summary would
            // stop following the selection.
            XtSetArg(args[n], XmNselectionPolicy, XmEXTENDED_SELECT); ++n;
            XtSetArg(args[n], XmNvisibleItemCount, 5); ++n;
            filter_w[c] = XmCreateScrolledList(rows[c], const_cast<char *>(name), args, n);
            XtAddCallback(filter_w[c], XmNextendedSelectionCallback, refresh_summary, nullptr);
            placed = XtParent(filter_w[c]);
        }
        // With toggles 90, 70, 150 and 130 wide, label_width is 150 and every input starts 160
        // from the left edge of its row.
        XtVaSetValues(placed, XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, label_width + 10, XmNrightAttachment,
                      XmATTACH_FORM, XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
        XtManageChild(filter_w[c]);
        // Added in the second pass because its client data is the input widget, which does not
        // exist during the first.
        XtAddCallback(filter_t[c], XmNvalueChangedCallback, toggle_cb, filter_w[c]);
    }
    // Managed after its rows are filled, so the column is laid out once with its final contents.
    XtManageChild(criteria);

    Widget action = tarn_action_area(filter_pane, criteria);
    // The null database is a placeholder: show_filter_dialog installs the callback again with the
    // real one before the dialog appears.
    filter_button = tarn_push_button(action, "Filter", filter_cb, nullptr);
    tarn_push_button(action, "Reset", reset_cb, nullptr);
    tarn_push_button(action, "Close", dismiss_cb, nullptr);
    tarn_push_button(action, "Help", tarn_help_cb, const_cast<char *>("amodsel.pdf"));
    // Has to come last, as it touches every toggle and input. It gives the starting state: search
    // on with "*", the three lists off.
    filter_reset();
}

// The text of a leaf that names one timing version.
std::string timing_leaf_name(const tarntoc_timing_version *entry, const tarntoc_model *model)
{
    // Entry "T1" of model "M", version "1.0", reads "T1", or "T1 (M:1.0)" when models are shown.
    // Rebuild compares this text with the remembered name, so a selection is lost when the form
    // changes between two rebuilds.
    if (!filter_show_model)
        return entry->name;
    return entry->name + " (" + model->name + ":" + entry->version->name + ")";
}

// The rebuild's start and end, shared by both modes.
struct Rebuild {
    std::string remembered;  // name of the element that was selected first
    bool reselected = false;
    FilterCriteria criteria;

    // Puts the tool in its busy state and the tree in suspension, and finish ends both. No
    // destructor does it, so code between the two must not return early.
    explicit Rebuild(TocHolder *database)
    {
        filter_get_selected(criteria);
        tarn_set_busy(1);
        // Copied before the tree is torn down below, as the old selection cannot be asked for
        // afterwards.
        if (const char *name = lviHierGetSelectedName(available_tree))
            remembered = name;
        lviHierDestroy(available_tree);
        lviHierRealize(available_tree);
        lviHierSuspend(available_tree);
        tarn_set_status("Searching database...");
        // Clears this one bit and leaves the others in mark alone. Without it, models counted by
        // the previous rebuild would be taken as already counted and the total would come out too
        // low.
        for (const auto &model : database->toc->models)
            model->mark &= ~TARN_MODEL_COUNTED;
    }

    // The flags of a new element: selected again when it carries the remembered name.
    int select_flag(const std::string &name)
    {
        // At most one element is reselected, the first with the remembered name, even if several
        // share it. If the new criteria drop that name, nothing is selected. The result is meant
        // to be or-ed into the element's kind.
        if (reselected || remembered.empty() || name != remembered)
            return 0;
        reselected = true;
        return LVI_HIER_SELECTED;
    }

    void finish(const std::string &status)
    {
        // Both modes call this once, after their last element is added, so the tree is resumed
        // with its full contents before the chooser comes up.
        tarn_set_status(status.c_str());
        lviHierResume(available_tree);
        chooser_popup();
        tarn_set_busy(0);
    }
};

// The first time a model is kept in a rebuild; counts it.
bool count_model(const tarntoc_model *model)
{
    // The flag sits on the model because several entries can share one: three kept entries of the
    // same model answer true, false, false, giving 1 model and 3 timing versions.
    if (model->mark & TARN_MODEL_COUNTED)
        return false;
    const_cast<tarntoc_model *>(model)->mark |= TARN_MODEL_COUNTED;
    return true;
}

}  // namespace

// --- Public -------------------------------------------------------------------------------

bool filter_sort(const std::string &a, const std::string &b)
{
    // Plain byte order, so "Zeta" sorts before "alpha". It must stay a strict comparison, as
    // std::sort requires; "<=" would break it.
    return a < b;
}

std::optional<std::string> filter_get_selected(FilterCriteria &criteria)
{
    // Starts from nothing, so criteria left over from an earlier call cannot mix with the current
    // ones.
    criteria = FilterCriteria{};
    // Before the dialog is first built there are no widgets to ask, and the answer equals its
    // starting state: the pattern "*".
    if (!filter_shell) {
        criteria.pattern = "*";
        return std::string("(*)");
    }
    std::string summary;
    bool any = false;
    if (toggle_set(SEARCH)) {
        criteria.pattern = search_pattern();
        char part[260];
        // Cuts the pattern to 250 characters in the summary alone, which fits the buffer with both
        // parentheses and the final NUL; criteria.pattern keeps its full length.
        std::snprintf(part, sizeof part, "(%.250s)", criteria.pattern->c_str());
        summary += part;
        any = true;
    }
    // Slots follow Criterion, so the loop can store by index. The search slot is null and is
    // skipped by starting at VENDORS.
    std::optional<std::vector<std::string>> *lists[CRITERION_COUNT] = {nullptr, &criteria.vendors,
                                                                       &criteria.functions, &criteria.packages};
    for (int c = VENDORS; c < CRITERION_COUNT; ++c) {
        // An unset toggle leaves its optional empty, and the criterion is not applied. A set
        // toggle without a selection stores an empty list, which is still applied: the rebuild
        // passes it to the database's predicate, and the summary shows "No Vendor" or its like.
        if (!toggle_set(static_cast<Criterion>(c)))
            continue;
        std::vector<std::string> items = selected_items(filter_w[c]);
        // Pattern "ab*" with vendors Acme and Beta selected reads "(ab*) AND (Acme OR Beta)".
        if (!summary.empty())
            summary += " AND ";
        summary += "(";
        if (items.empty()) {
            summary += criterion_widgets[c].none_selected;
        } else {
            for (std::size_t i = 0; i < items.size(); ++i)
                summary += (i ? " OR " : "") + items[i];
        }
        summary += ")";
        *lists[c] = std::move(items);
        any = true;
    }
    if (!any)
        return std::nullopt;
    return summary;
}

void show_filter_dialog(Widget, XtPointer data, XtPointer)
{
    auto *database = static_cast<TocHolder *>(data);
    if (!database || !database->toc)
        return;
    if (!filter_shell)
        build_filter_dialog();
    // The button outlives each showing, so the old callback is removed first; otherwise one click
    // would run a rebuild for every time the dialog had been shown, each with the database of its
    // day.
    XtRemoveAllCallbacks(filter_button, XmNactivateCallback);
    XtAddCallback(filter_button, XmNactivateCallback, filter_cb, database);
    // Refilled at each showing, as the database may have changed; selected items that still exist
    // stay selected.
    fill_list(filter_w[VENDORS], vendor_names(database->toc));
    fill_list(filter_w[FUNCTIONS], function_items(database->toc));
    fill_list(filter_w[PACKAGES], package_names(database->toc));
    // Needed after the fills, because they can drop selected items without any selection callback
    // running.
    refresh_summary();
    // Selects the whole pattern so that typing replaces it. Owning a selection in X needs an event
    // time, hence the last timestamp processed.
    XmTextFieldSetSelection(filter_w[SEARCH], 0, XmTextFieldGetLastPosition(filter_w[SEARCH]),
                            XtLastTimestampProcessed(XtDisplay(filter_shell)));
    XtManageChild(filter_pane);
    // Matters when the dialog is already up but covered: managing it again then changes nothing.
    XRaiseWindow(XtDisplay(filter_shell), XtWindow(filter_shell));
}

void filter_filter(Widget w, TocHolder *database)
{
    if (!database || !database->toc || !available_tree)
        return;
    if (!tarn_in_install) {
        purge_filter(w, database);
        return;
    }
    Rebuild rebuild(database);
    const FilterCriteria &c = rebuild.criteria;
    int models = 0;
    int timing_versions = 0;
    const tarntoc_timing_version *previous = nullptr;  // the last entry kept
    const std::vector<tarntoc_timing_version *> &entries = database->entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const tarntoc_timing_version *entry = entries[i];
        const tarntoc_model *model = db_entry_model(entry);
        if (!model)
            continue;
        // The criteria combine as AND, and one that is not set lets every entry through. The
        // pattern is the exception in being satisfied by either of two names, the model's or the
        // entry's.
        if (c.functions && !db_search_function(model, *c.functions))
            continue;
        if (c.packages && !db_search_market(model, *c.packages))
            continue;
        if (c.vendors && !db_search_vendor(model, *c.vendors))
            continue;
        if (c.pattern && !_strmatch(c.pattern->c_str(), model->name.c_str()) &&
            !_strmatch(c.pattern->c_str(), entry->name.c_str()))
            continue;
        // Counts entries, not tree elements: without timing names several entries share one node,
        // so the status can report more timing versions than the tree shows.
        ++timing_versions;
        if (count_model(model))
            ++models;
        // The element carries the entry's position in database->entries, not its position in the
        // tree, so it holds only as long as that vector is not reordered or rebuilt.
        auto index = static_cast<std::intptr_t>(i);
        if (tarn_use_timing_names) {
            std::string name = timing_leaf_name(entry, model);
            lviHierAddElt(available_tree, nullptr, LVI_HIER_LEAF | rebuild.select_flag(name), name.c_str(), index);
        } else {
            const tarntoc_model *before = db_entry_model(previous);
            // Only the last kept entry is compared, so one node per model version relies on its
            // entries standing together. Kept entries M:1, M:1, M:2 at positions 0, 1, 2 give
            // nodes "M:1" with index 0 and "M:2" with index 2; if the first is filtered out, "M:1"
            // carries index 1.
            bool same_run = before && util_equal_nocase(before->name, model->name) &&
                            util_equal_nocase(previous->version->name, entry->version->name);
            if (!same_run) {
                std::string name = model->name + ":" + entry->version->name;
                lviHierAddElt(available_tree, nullptr, LVI_HIER_NODE | rebuild.select_flag(name), name.c_str(),
                              index);
            }
        }
        previous = entry;
    }
    char status[96];
    std::snprintf(status, sizeof status, "%d models, %d timing-versions found", models, timing_versions);
    rebuild.finish(status);
}

void purge_filter(Widget, TocHolder *database)
{
    if (!database || !database->toc || !available_tree)
        return;
    Rebuild rebuild(database);
    // Of the criteria only the pattern counts here, and it is matched against the model name
    // alone; vendor, function and package choices have no effect in this mode.
    const std::optional<std::string> &pattern = rebuild.criteria.pattern;
    int models = 0;
    for (const auto &model : database->toc->models) {
        if (pattern && !_strmatch(pattern->c_str(), model->name.c_str()))
            continue;
        // One platform with the lowest bit of selected set is enough. Platforms without data are
        // passed over, and a model with no platforms is left out.
        bool on_selected_platform = std::any_of(model->platforms.begin(), model->platforms.end(), [](const auto &p) {
            return p->data && (p->data->selected & 1);
        });
        if (!on_selected_platform)
            continue;
        // The result is not needed, as this loop meets each model once. The call still has to come
        // before the element is added, because mark is handed over as the element's value with the
        // counted bit already in it.
        count_model(model.get());
        ++models;
        lviHierAddElt(available_tree, nullptr, LVI_HIER_LEAF | rebuild.select_flag(model->name),
                      model->name.c_str(), model->mark);
    }
    char status[64];
    std::snprintf(status, sizeof status, "%d models found", models);
    rebuild.finish(status);
}

void filter_reset()
{
    if (!filter_shell)
        return;
    for (int c = 0; c < CRITERION_COUNT; ++c) {
        bool on = c == SEARCH;
        // The last argument suppresses the toggle's callback, so toggle_cb does not run and the
        // input's sensitivity has to be set here by hand.
        XmToggleButtonSetState(filter_t[c], on ? True : False, False);
        XtSetSensitive(filter_w[c], on ? True : False);
        if (c != SEARCH)
            XmListDeselectAllItems(filter_w[c]);
    }
    XmTextFieldSetString(filter_w[SEARCH], const_cast<char *>("*"));
    XmTextFieldSetSelection(filter_w[SEARCH], 0, XmTextFieldGetLastPosition(filter_w[SEARCH]),
                            XtLastTimestampProcessed(XtDisplay(filter_shell)));
    // Deselecting the lists runs no callback, so the summary is brought up to date explicitly. The
    // available tree is left as it is until the next rebuild.
    refresh_summary();
}

void unmap_filter_dialog()
{
    if (!filter_shell)
        return;
    // Hidden first, so the user does not see the criteria jump back to their defaults.
    XtUnmanageChild(filter_pane);
    filter_reset();
}
