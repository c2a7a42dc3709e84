// chooser_dlg.cpp - the model chooser of the install and purge flows.
//
// Owns the chooser dialog (built once, kept for the process), its two trees, the list
// file dialog "chooser_sb" and the index of the right-hand tree.  It offers the dialog
// to the flows, which read the outcome from the marks of the table of contents; the
// available tree is filled by the model filters (filter_dlg), never here.
//
// The right-hand tree is kept sorted by byte order of (model, version) in install mode
// and of the model name in purge mode.  An ordered index of its top-level elements finds
// an element's place and its duplicates without walking the tree, and a list file is
// matched through an index of the database by name built once per read, so that "Add
// All" and reading a list of ten thousand models stay well under a second.

#include "chooser_dlg.h"

#include "admin.h"
#include "filter_dlg.h"
#include "messages.h"
#include "subs_lines.h"
#include "subs_open.h"
#include "tarntoc_util.h"
#include "utilities.h"

#include <Xm/FileSB.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

lviHierList *available_tree = nullptr;
lviHierList *selected_tree = nullptr;
TocHolder *chooser_toc = nullptr;
Widget chooser_shell = nullptr;

namespace {

Widget chooser_pane = nullptr;
Widget heading_label = nullptr;
Widget install_label = nullptr;
Widget ok_button = nullptr;
Widget filter_button = nullptr;
Widget name_toggle = nullptr;
Widget chooser_sb = nullptr;

// The callbacks of the flow that opened the chooser.
XtCallbackProc ok_proc = nullptr;
XtCallbackProc cancel_proc = nullptr;
XtCallbackProc help_proc = nullptr;

// Between chooser_dialog and the first OK or cancel: a second press of OK (or a cancel
// after OK) must not run the flow's callback again.
bool chooser_up = false;

// The top-level elements of the right-hand tree by (model, version); the version is
// empty in purge mode.
using ChosenKey = std::pair<std::string, std::string>;
std::map<ChosenKey, lviHierElement *> chosen;

tarntoc_timing_version *entry_at(std::intptr_t index)
{
    if (!chooser_toc || index < 0 || static_cast<std::size_t>(index) >= chooser_toc->entries.size())
        return nullptr;
    return chooser_toc->entries[static_cast<std::size_t>(index)];
}

void update_ok()
{
    if (ok_button)
        XtSetSensitive(ok_button, selected_tree && selected_tree->count > 0 ? True : False);
}

// Inserts a new top-level element at its sorted place; none when the key is there
// already.  The element becomes the focus row.
lviHierElement *insert_chosen(const ChosenKey &key, int type, const std::string &name, std::intptr_t value)
{
    auto place = chosen.lower_bound(key);
    if (place != chosen.end() && place->first == key)
        return nullptr;
    lviHierElement *added;
    if (place == chosen.begin())
        added = lviHierAddElt(selected_tree, nullptr, type | LVI_HIER_FOCUS | LVI_HIER_AFTER_SUBTREE | LVI_HIER_AT_TOP,
                              name.c_str(), value);
    else
        added = lviHierAddElt(selected_tree, std::prev(place)->second,
                              type | LVI_HIER_FOCUS | LVI_HIER_AFTER_SUBTREE, name.c_str(), value);
    if (added)
        chosen.emplace_hint(place, key, added);
    return added;
}

// Install mode: the entry's model and version.
void choose_entry(tarntoc_timing_version *entry)
{
    tarntoc_model *model = db_entry_model(entry);
    if (!model || !entry->version)
        return;
    tarntoc_version *version = entry->version;
    std::string name = model->name + ":" + version->name;
    if (!insert_chosen({model->name, version->name}, LVI_HIER_NODE, name, reinterpret_cast<std::intptr_t>(entry)))
        return;
    model->mark |= TARN_MODEL_CHOSEN;
    version->mark |= TARN_VERSION_CHOSEN;
    XtSetSensitive(ok_button, True);
}

// Purge mode: the model.
void choose_model(tarntoc_model *model)
{
    if (!model)
        return;
    if (!insert_chosen({model->name, std::string()}, LVI_HIER_LEAF, model->name, model->mark))
        return;
    model->mark |= TARN_MODEL_CHOSEN;
    XtSetSensitive(ok_button, True);
}

// What a click on the text of an available element does; the right-hand tree's
// selection was cleared by the caller.
void choose_element(lviHierElement *element)
{
    if (!selected_tree || !chooser_toc || !element)
        return;
    if (tarn_in_install)
        choose_entry(entry_at(element->user_value));
    else
        choose_model(Tarntoc_util_find_model(chooser_toc->toc, element->name));
}

// The model of a chosen element of the right-hand tree keeps its mark while another of
// its versions stays chosen.
bool model_still_chosen(const std::string &model)
{
    auto next = chosen.lower_bound({model, std::string()});
    return next != chosen.end() && next->first.first == model;
}

void unmark_install_entry(tarntoc_timing_version *entry)
{
    tarntoc_model *model = db_entry_model(entry);
    if (!model || !entry->version)
        return;
    entry->version->mark &= ~(TARN_VERSION_CHOSEN | TARN_VERSION_INSTALLED);
    if (!model_still_chosen(model->name))
        model->mark &= ~TARN_MODEL_CHOSEN;
}

ChosenKey key_of(const lviHierElement *top)
{
    if (tarn_in_install) {
        auto *entry = reinterpret_cast<tarntoc_timing_version *>(top->user_value);
        const tarntoc_model *model = db_entry_model(entry);
        if (model && entry->version)
            return {model->name, entry->version->name};
        return {};
    }
    return {top->name, std::string()};
}

// Remove <<: the selected elements of the right-hand tree (a selected timing version
// stands for its node) lose their marks and go.
void remove_selected()
{
    lviHierElement **list = nullptr;
    int count = 0;
    if (!lviHierGetSelectedList(selected_tree, &list, &count))
        return;
    // The top-level elements first: deleting a node frees its children, which the list
    // may hold as well.
    std::vector<lviHierElement *> tops;
    std::set<lviHierElement *> seen;
    for (int i = 0; i < count; ++i) {
        lviHierElement *top = list[i];
        while (top->depth > 0 && top->prev)
            top = top->prev;
        if (seen.insert(top).second)
            tops.push_back(top);
    }
    std::free(list);
    for (lviHierElement *top : tops) {
        ChosenKey key = key_of(top);
        auto at = chosen.find(key);
        if (at != chosen.end() && at->second == top)
            chosen.erase(at);
        if (tarn_in_install) {
            unmark_install_entry(reinterpret_cast<tarntoc_timing_version *>(top->user_value));
        } else if (tarntoc_model *model = Tarntoc_util_find_model(chooser_toc ? chooser_toc->toc : nullptr,
                                                                   top->name)) {
            model->mark &= ~TARN_MODEL_CHOSEN;
        }
        lviHierDeleteElt(top);
    }
}

void clear_selected_tree()
{
    chosen.clear();
    if (!selected_tree)
        return;
    lviHierDestroy(selected_tree);
    lviHierRealize(selected_tree);
}

// Remove All: no entry of the database stays chosen.
void remove_all()
{
    if (chooser_toc && chooser_toc->toc) {
        if (tarn_in_install) {
            for (tarntoc_timing_version *entry : chooser_toc->entries) {
                if (tarntoc_model *model = db_entry_model(entry)) {
                    model->mark &= ~TARN_MODEL_CHOSEN;
                    entry->version->mark &= ~(TARN_VERSION_CHOSEN | TARN_VERSION_INSTALLED);
                }
            }
        } else {
            for (const auto &model : chooser_toc->toc->models)
                model->mark &= ~TARN_MODEL_CHOSEN;
        }
    }
    clear_selected_tree();
}

void add_elements(bool all)
{
    if (!available_tree || !selected_tree)
        return;
    lviHierDeselectAll(selected_tree);
    if (all) {
        lviHierSuspend(selected_tree);
        for (lviHierElement *e = available_tree->head; e; e = e->next)
            choose_element(e);
        lviHierResume(selected_tree);
        return;
    }
    lviHierElement **list = nullptr;
    int count = 0;
    if (!lviHierGetSelectedList(available_tree, &list, &count))
        return;
    for (int i = 0; i < count; ++i)
        choose_element(list[i]);
    std::free(list);
}

// After a reopen that keeps the choices: the right-hand tree again from the marks.
void rebuild_selected_from_marks()
{
    clear_selected_tree();
    if (!chooser_toc)
        return;
    lviHierSuspend(selected_tree);
    if (tarn_in_install) {
        for (tarntoc_timing_version *entry : chooser_toc->entries) {
            const tarntoc_model *model = db_entry_model(entry);
            if (model && (model->mark & TARN_MODEL_CHOSEN) && (entry->version->mark & TARN_VERSION_CHOSEN))
                choose_entry(entry);
        }
    } else if (chooser_toc->toc) {
        for (const auto &model : chooser_toc->toc->models)
            if (model->mark & TARN_MODEL_CHOSEN)
                choose_model(model.get());
    }
    lviHierResume(selected_tree);
}

void label_name_toggle()
{
    if (name_toggle)
        tarn_set_label(name_toggle, tarn_use_timing_names ? "Model Name" : "TimVer Name");
}

// --- The dialog's own buttons -----------------------------------------------------------

// The first OK or cancel after the chooser opened closes the filters; any later one is
// a second press and does nothing.
bool take_close()
{
    if (!chooser_up)
        return false;
    chooser_up = false;
    unmap_filter_dialog();
    return true;
}

void ok_cb(Widget w, XtPointer, XtPointer call)
{
    // The button is insensitive then; whatever else presses it, a flow started on
    // nothing would write an empty configuration.
    if (chooser_up && (!selected_tree || selected_tree->count == 0)) {
        tarn_message(0, "No models selected\n");
        return;
    }
    if (take_close() && ok_proc)
        ok_proc(w, reinterpret_cast<XtPointer>(chooser_shell), call);
}

void cancel_cb(Widget w, XtPointer, XtPointer call)
{
    if (!take_close())
        return;
    if (cancel_proc)
        cancel_proc(w, reinterpret_cast<XtPointer>(chooser_shell), call);
    else
        chooser_popdown();
}

void help_cb(Widget w, XtPointer, XtPointer call)
{
    if (help_proc)
        help_proc(w, reinterpret_cast<XtPointer>(chooser_shell), call);
}

// --- List files -------------------------------------------------------------------------

void list_ok_cb(Widget w, XtPointer write, XtPointer call)
{
    auto *reason = static_cast<XmFileSelectionBoxCallbackStruct *>(call);
    std::string path = tarn_from_xmstring(reason ? reason->value : nullptr);
    XtUnmanageChild(w);
    if (path.empty())
        return;
    tarn_set_busy(1);
    if (write)
        chooser_write_list(path);
    else
        chooser_read_list(path);
    tarn_set_busy(0);
}

void list_cancel_cb(Widget w, XtPointer, XtPointer)
{
    XtUnmanageChild(w);
}

void list_help_cb(Widget, XtPointer, XtPointer)
{
    tarn_help("achosfil.pdf");
}

// --- Building ---------------------------------------------------------------------------

// A frame holding a title label and a tree of 200 x 400 pixels.
lviHierList *tree_frame(Widget parent, const char *frame_name, const char *label_name, const char *text,
                        lviHierCallbackProc callback, Widget *label)
{
    Widget frame = XtVaCreateWidget(frame_name, xmFrameWidgetClass, parent, nullptr);
    Widget form = XtVaCreateWidget("tree_form", xmFormWidgetClass, frame, nullptr);
    *label = XtVaCreateManagedWidget(label_name, xmLabelWidgetClass, form, XmNalignment, XmALIGNMENT_BEGINNING,
                                     nullptr);
    tarn_set_label(*label, text);
    tarn_attach_below(*label, nullptr);
    lviHierList *tree = lviHierCreate(form, 200, 400, 1, callback);
    if (tree) {
        XtVaSetValues(tree->sw, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, *label, XmNleftAttachment,
                      XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
        lviHierRealize(tree);
    }
    XtManageChild(form);
    XtManageChild(frame);
    return tree;
}

Widget column_button(Widget column, const char *name, const char *label, ChooserAction action)
{
    Widget button = tarn_push_button(column, name, chooser_pb_cb, reinterpret_cast<XtPointer>(action));
    tarn_set_label(button, label);
    return button;
}

bool build_chooser()
{
    chooser_shell = tarn_dialog_shell("chooser", "", cancel_cb, nullptr);
    chooser_pane = tarn_dialog_pane(chooser_shell, false);

    heading_label = XtVaCreateManagedWidget("heading", xmLabelWidgetClass, chooser_pane, XmNalignment,
                                            XmALIGNMENT_BEGINNING, nullptr);
    tarn_attach_below(heading_label, nullptr);

    Widget lists = XtVaCreateWidget("lists", xmFormWidgetClass, chooser_pane, XmNhorizontalSpacing, 10, nullptr);
    tarn_attach_below(lists, heading_label);

    Widget available_label = nullptr;
    available_tree = tree_frame(lists, "available_frame", "available_label", "Items Available:", avail_cb,
                                &available_label);
    Widget column = XtVaCreateWidget("button_column", xmRowColumnWidgetClass, lists, XmNorientation, XmVERTICAL,
                                     XmNpacking, XmPACK_COLUMN, nullptr);
    column_button(column, "add", "Add >>", CHOOSER_ADD);
    column_button(column, "add_all", "Add All", CHOOSER_ADD_ALL);
    column_button(column, "remove", "Remove <<", CHOOSER_REMOVE);
    column_button(column, "remove_all", "Remove All", CHOOSER_REMOVE_ALL);
    filter_button = tarn_push_button(column, "filter", show_filter_dialog, nullptr);
    tarn_set_label(filter_button, "Filter");
    column_button(column, "read_list", "Read List...", CHOOSER_READ_LIST);
    column_button(column, "write_list", "Write List...", CHOOSER_WRITE_LIST);
    name_toggle = column_button(column, "name_toggle", "Model Name", CHOOSER_NAME_TOGGLE);
    selected_tree = tree_frame(lists, "install_frame", "install_label", "Models to Install:", install_cb,
                               &install_label);
    if (!available_tree || !selected_tree)
        return false;

    Widget available_frame = XtParent(XtParent(available_tree->sw));
    Widget install_frame = XtParent(XtParent(selected_tree->sw));
    XtVaSetValues(available_frame, XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
                  XmNleftAttachment, XmATTACH_FORM, nullptr);
    XtVaSetValues(column, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget,
                  available_frame, nullptr);
    XtVaSetValues(install_frame, XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
                  XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, column, XmNrightAttachment, XmATTACH_FORM,
                  nullptr);
    XtManageChild(column);
    XtManageChild(lists);

    Widget action = tarn_action_area(chooser_pane, lists);
    ok_button = tarn_push_button(action, "OK", ok_cb, nullptr);
    tarn_push_button(action, "Cancel", cancel_cb, nullptr);
    tarn_push_button(action, "Help", help_cb, nullptr);

    chooser_view.available = available_tree;
    chooser_view.selected = selected_tree;
    chooser_view.redisplay = chooser_db_display;
    return true;
}

}  // namespace

// --- Public -------------------------------------------------------------------------------

void chooser_dialog(TocHolder *database, const std::string &title, const std::string &verb,
                    const std::string &heading, const std::string &ok_label, XtCallbackProc ok,
                    XtCallbackProc cancel, XtCallbackProc help)
{
    chooser_dialog_reopen(database, title, verb, heading, ok_label, ok, cancel, help, false);
}

void chooser_dialog_reopen(TocHolder *database, const std::string &title, const std::string &verb,
                           const std::string &heading, const std::string &ok_label, XtCallbackProc ok,
                           XtCallbackProc cancel, XtCallbackProc help, bool keep_choices)
{
    if (!database)
        return;
    if (!chooser_shell && !build_chooser()) {
        tarn_warning("The model chooser cannot be built on this display.");
        return;
    }
    ok_proc = ok;
    cancel_proc = cancel;
    help_proc = help;
    XtVaSetValues(chooser_shell, XmNtitle, title.c_str(), nullptr);
    tarn_set_label(heading_label, heading);
    tarn_set_label(install_label, "Models to " + verb + ":");
    tarn_set_label(ok_button, ok_label);
    XtSetSensitive(ok_button, False);
    if (tarn_in_install)
        XtManageChild(name_toggle);
    else
        XtUnmanageChild(name_toggle);
    label_name_toggle();
    XtRemoveAllCallbacks(filter_button, XmNactivateCallback);
    XtAddCallback(filter_button, XmNactivateCallback, show_filter_dialog, database);

    tarn_set_busy(1);
    tarn_set_status("Building database...");
    chooser_toc = database;
    chooser_up = true;
    if (keep_choices) {
        rebuild_selected_from_marks();
    } else {
        file_build_media_db(*database);
        clear_selected_tree();
    }
    filter_filter(nullptr, database);
    update_ok();
    chooser_popup();
    tarn_set_busy(0);
}

void chooser_popup()
{
    if (!chooser_shell)
        return;
    XtManageChild(chooser_pane);
    XRaiseWindow(XtDisplay(chooser_shell), XtWindow(chooser_shell));
}

void chooser_popdown()
{
    chooser_up = false;
    if (!chooser_shell)
        return;
    XtUnmanageChild(chooser_pane);
    if (chooser_sb)
        XtUnmanageChild(chooser_sb);
    // The trees hold pointers into the database, which the flows free later; nothing
    // may reach them while the chooser is down (the View menu acts on the trees).
    clear_selected_tree();
    lviHierDestroy(available_tree);
    lviHierRealize(available_tree);
    chooser_toc = nullptr;
}

void chooser_pb_cb(Widget w, XtPointer action, XtPointer)
{
    tarn_set_busy(1);
    switch (static_cast<ChooserAction>(reinterpret_cast<std::intptr_t>(action))) {
    case CHOOSER_ADD: add_elements(false); break;
    case CHOOSER_ADD_ALL: add_elements(true); break;
    case CHOOSER_REMOVE: remove_selected(); break;
    case CHOOSER_REMOVE_ALL: remove_all(); break;
    case CHOOSER_READ_LIST: chooser_file(w, 0); break;
    case CHOOSER_WRITE_LIST: chooser_file(w, 1); break;
    case CHOOSER_NAME_TOGGLE:
        tarn_use_timing_names = !tarn_use_timing_names;
        chooser_db_display(1);
        break;
    }
    update_ok();
    tarn_set_busy(0);
}

void chooser_db_display(int resort)
{
    if (!chooser_toc)
        return;
    if (resort)
        tarn_timing_sort(*chooser_toc);
    filter_filter(nullptr, chooser_toc);
    label_name_toggle();
}

void avail_cb(lviHierElement *element, int, int on_icon)
{
    if (!element)
        return;
    if (!on_icon) {
        if (selected_tree)
            lviHierDeselectAll(selected_tree);
        choose_element(element);
        return;
    }
    if (element->type != LVI_HIER_NODE || !chooser_toc)
        return;
    tarntoc_timing_version *first = entry_at(element->user_value);
    const tarntoc_model *model = db_entry_model(first);
    if (!model)
        return;
    std::string model_name = model->name;
    std::string version_name = first->version->name;
    for (std::size_t i = static_cast<std::size_t>(element->user_value); i < chooser_toc->entries.size(); ++i) {
        tarntoc_timing_version *entry = chooser_toc->entries[i];
        const tarntoc_model *other = db_entry_model(entry);
        if (!other)
            continue;
        if (!util_equal_nocase(other->name, model_name) || !util_equal_nocase(entry->version->name, version_name))
            break;
        lviHierAddElt(element->tree, element, LVI_HIER_LEAF, entry->name.c_str(), static_cast<std::intptr_t>(i));
    }
    // Opening a node only shows its timing versions; it chooses nothing.
    update_ok();
}

void install_cb(lviHierElement *element, int, int on_icon)
{
    if (available_tree)
        lviHierDeselectAll(available_tree);
    if (!element || !tarn_in_install)
        return;
    if (element->type == LVI_HIER_NODE && on_icon) {
        auto *entry = reinterpret_cast<tarntoc_timing_version *>(element->user_value);
        if (!entry || !entry->version)
            return;
        // In the order the available tree lists them (the database's, by name ignoring
        // case), not in the table of contents' order.
        std::vector<const std::string *> names;
        for (const auto &timing : entry->version->timing_versions) {
            if (!timing || timing->name.empty())
                break;
            names.push_back(&timing->name);
        }
        std::stable_sort(names.begin(), names.end(), [](const std::string *a, const std::string *b) {
            return _stricmp(a->c_str(), b->c_str()) < 0;
        });
        for (const std::string *name : names)
            lviHierAddElt(element->tree, element, LVI_HIER_LEAF, name->c_str(), element->user_value);
    } else if (element->type == LVI_HIER_LEAF) {
        lviHierDeselectElt(element);
    }
}

void chooser_file(Widget, int write)
{
    if (!chooser_shell)
        return;
    if (!chooser_sb) {
        chooser_sb = XmCreateFileSelectionDialog(XtParent(chooser_shell), const_cast<char *>("chooser_sb"), nullptr,
                                                 0);
        XtAddCallback(chooser_sb, XmNcancelCallback, list_cancel_cb, nullptr);
        XtAddCallback(chooser_sb, XmNhelpCallback, list_help_cb, nullptr);
    }
    XtRemoveAllCallbacks(chooser_sb, XmNokCallback);
    XtAddCallback(chooser_sb, XmNokCallback, list_ok_cb,
                  reinterpret_cast<XtPointer>(static_cast<std::intptr_t>(write)));
    tarn_show_file_selection(chooser_sb, write ? "Write List" : "Read List", "*.kvl");
}

void chooser_read_list(const std::string &path)
{
    if (!chooser_toc || !selected_tree)
        return;
    FILE *file = subs_fopen_regular(path.c_str());
    if (!file) {
        tarn_warningf("Can't open file: %s", path.c_str());
        return;
    }
    // Every entry under its timing-version name and its model name (lowered), in database
    // order, so that the first entry that matches a line is found without a scan.
    std::unordered_map<std::string, std::vector<std::size_t>> by_name;
    const std::vector<tarntoc_timing_version *> &entries = chooser_toc->entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const tarntoc_model *model = db_entry_model(entries[i]);
        if (!model)
            continue;
        std::string timing = util_lowered(entries[i]->name);
        std::string name = util_lowered(model->name);
        by_name[timing].push_back(i);
        if (name != timing)
            by_name[name].push_back(i);
    }

    lviHierDeselectAll(selected_tree);
    lviHierSuspend(selected_tree);
    std::string line;
    while (subs_read_line(file, line) == SubsLineReader::Line) {
        std::optional<ListLine> parsed = parse_line(line);
        if (!parsed)
            continue;
        auto found = by_name.find(util_lowered(parsed->name));
        if (found == by_name.end())
            continue;
        std::vector<std::string> versions = util_split_words(parsed->rest, " ");
        for (std::size_t index : found->second) {
            tarntoc_timing_version *entry = entries[index];
            bool version_ok = tarn_in_install || versions.empty();
            for (const std::string &version : versions)
                version_ok = version_ok || util_equal_nocase(version, entry->version->name);
            if (!version_ok)
                continue;
            if (tarn_in_install)
                choose_entry(entry);
            else
                choose_model(db_entry_model(entry));
            break;
        }
    }
    std::fclose(file);
    lviHierResume(selected_tree);
    update_ok();
}

void chooser_write_list(const std::string &path)
{
    if (!selected_tree)
        return;
    std::FILE *file = subs_fopen_write(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (!file) {
        tarn_warningf("Can't open file for writing: %s", path.c_str());
        return;
    }
    bool written = true;
    for (lviHierElement *e = selected_tree->head; e; e = e->next) {
        if (tarn_in_install && (e->type != LVI_HIER_NODE || e->depth > 0))
            continue;
        written = std::fprintf(file, "%s\n", e->name) >= 0 && written;
    }
    if (std::fclose(file) != 0 || !written)
        tarn_warningf("Can't open file for writing: %s", path.c_str());
}
