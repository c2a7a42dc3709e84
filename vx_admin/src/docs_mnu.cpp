// docs_mnu.cpp - the main window's Docs menu.
//
// Owns the reading of the %MNU records of the library's documentation-data files and the
// pull-down built from them, which it destroys and builds again whenever the library
// changes.  Documents are resolved when the menu is built; an entry whose document cannot
// be read (or whose record names none) stays in the menu, insensitive.  Viewing is
// docs.cpp's.
//
// A .dvd file that cannot be read is passed over and the files after it are still read,
// so one broken file takes no other product's entries out of the menu.

#include "docs_mnu.h"

#include "admin.h"
#include "db.h"
#include "docs.h"
#include "messages.h"
#include "subs_lines.h"
#include "tarntoc_files.h"
#include "utilities.h"

#include <Xm/CascadeBG.h>
#include <Xm/PushBG.h>
#include <Xm/RowColumn.h>
#include <Xm/SeparatoG.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>

namespace {

// The largest documentation-data file read; real ones hold a few dozen lines.
constexpr std::uint64_t kDvdLimit = 4u << 20;

Widget doc_pulldown = nullptr;       // the pull-down built last
Widget original_pulldown = nullptr;  // the cascade's pull-down before this module's

void trace(const char *format, const char *text = "")
{
    if (debug_level > 1)
        std::fprintf(stderr, format, text);
}

std::string blanks_for_ats(std::string text)
{
    for (char &c : text)
        if (c == '@')
            c = ' ';
    return text;
}

DocMenuProduct &product_named(DocMenuData &menu, const std::string &name)
{
    for (DocMenuProduct &product : menu)
        if (product.name == name)
            return product;
    menu.push_back(DocMenuProduct{name, {}});
    return menu.back();
}

Widget menu_bar_child(Widget menu_bar, int index)
{
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(menu_bar, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    return index >= 0 && static_cast<Cardinal>(index) < count ? children[index] : nullptr;
}

void free_path(Widget, XtPointer path, XtPointer)
{
    XtFree(static_cast<char *>(path));
}

// doc_cb: the entry's resolved path, viewed without a medium.
void doc_cb(Widget, XtPointer path, XtPointer)
{
    doc_view(static_cast<const char *>(path), nullptr);
}

void add_entry(Widget menu, const DocMenuItem &item, XtCallbackProc callback)
{
    trace("    Adding menu entry: \"%s\"\n", item.label.c_str());
    Widget button = XtVaCreateManagedWidget(item.label.c_str(), xmPushButtonGadgetClass, menu, nullptr);
    // The anchor of a document is not part of its file name: the file is resolved alone
    // and the anchor goes to the viewer with it.
    std::size_t hash = item.document.find('#');
    std::optional<std::string> path = doc_find(item.document.substr(0, hash), nullptr);
    if (!path || !doc_readable(*path)) {
        XtSetSensitive(button, False);
        return;
    }
    if (hash != std::string::npos)
        *path += item.document.substr(hash);
    char *copy = XtNewString(path->c_str());
    XtAddCallback(button, XmNactivateCallback, callback, copy);
    XtAddCallback(button, XmNdestroyCallback, free_path, copy);
}

}  // namespace

void doc_read_menu_records(std::istream &in, DocMenuData &menu)
{
    SubsLineReader reader(in);
    std::string line;
    while (reader.next(line) == SubsLineReader::Line) {
        if (line.empty() || line[0] != '%')
            continue;
        std::vector<std::string> words = util_split_words(line, util_white_space, 4);
        if (words.size() < 3 || !util_equal_nocase(words[0], "%MNU"))
            continue;
        DocMenuItem item;
        item.label = blanks_for_ats(words[2]);
        item.separator = util_equal_nocase(words[2], "separator");
        if (!item.separator && words.size() > 3)
            item.document = words[3];
        std::string product = blanks_for_ats(words[1]);
        if (debug_level >= 1) {
            if (item.separator)
                tarn_warningf("MNU: product=(%s) menu=(%s)\n", product.c_str(), item.label.c_str());
            else
                tarn_warningf("MNU: product=(%s) menu=(%s) doc=(%s)\n", product.c_str(), item.label.c_str(),
                              item.document.c_str());
        }
        if (item.separator)
            item.label.clear();
        product_named(menu, product).items.push_back(std::move(item));
    }
}

DocMenuData doc_read_dvds()
{
    DocMenuData menu;
    std::string root = db_library_root();
    if (root.empty())
        return menu;
    for (const std::string &file : get_file_list(root, "data", "*.dvd")) {
        if (_strmatch("*data/doc?????.dvd", file.c_str()))
            continue;
        std::string text;
        if (!Tarntoc_files_read(file, text, kDvdLimit))
            continue;
        std::istringstream in(text);
        doc_read_menu_records(in, menu);
    }
    return menu;
}

void doc_generate_pulldown(Widget menu_bar, int cascade_index, XtCallbackProc callback)
{
    std::string root = db_library_root();
    Widget cascade = menu_bar_child(menu_bar, cascade_index);
    if (root.empty() || !cascade)
        return;
    trace("**** Generating doc pulldown menu for: \"%s\"\n", root.c_str());
    if (doc_pulldown) {
        trace("Destroying previous doc pulldown menu...\n");
        XtVaSetValues(cascade, XmNsubMenuId, original_pulldown, nullptr);
        XtDestroyWidget(doc_pulldown);
        doc_pulldown = nullptr;
    } else {
        XtVaGetValues(cascade, XmNsubMenuId, &original_pulldown, nullptr);
    }

    DocMenuData menu = doc_read_dvds();
    if (menu.empty())
        return;
    trace("Building doc menu entries...\n");
    doc_pulldown = XmCreatePulldownMenu(menu_bar, const_cast<char *>("doc_menu"), nullptr, 0);
    for (const DocMenuProduct &product : menu) {
        trace("  Creating pulldown for product \"%s\"\n", product.name.c_str());
        Widget pulldown = XmCreatePulldownMenu(doc_pulldown, const_cast<char *>("pulldown"), nullptr, 0);
        XtVaCreateManagedWidget(product.name.c_str(), xmCascadeButtonGadgetClass, doc_pulldown, XmNsubMenuId,
                                pulldown, nullptr);
        for (const DocMenuItem &item : product.items) {
            if (!item.separator) {
                add_entry(pulldown, item, callback);
                continue;
            }
            if (&product == &menu.back() && &item == &product.items.back())
                continue;
            trace("    Adding separator\n");
            XtVaCreateManagedWidget("separator", xmSeparatorGadgetClass, pulldown, nullptr);
        }
    }
    XtVaSetValues(cascade, XmNsubMenuId, doc_pulldown, nullptr);
}

void doc_build_docs_menu()
{
    if (menubar)
        doc_generate_pulldown(menubar, 4, doc_cb);
}
