// docs_mnu.h - the main window's Docs menu, built from the %MNU records of the library's
// documentation-data (.dvd) files (module docs_mnu.cpp).
#ifndef VX_ADMIN_DOCS_MNU_H
#define VX_ADMIN_DOCS_MNU_H

#include <X11/Intrinsic.h>

#include <iosfwd>
#include <string>
#include <vector>

// One entry of a product's menu: a document under a label, or a separator (which has
// neither).  An entry whose %MNU record names no document has an empty document.
struct DocMenuItem {
    std::string document;
    std::string label;
    bool separator = false;
};

// A product of the menu with its entries, in file order.
struct DocMenuProduct {
    std::string name;
    std::vector<DocMenuItem> items;
};

using DocMenuData = std::vector<DocMenuProduct>;

// The menu data of the open library (KVL_HOME): the %MNU records of the newest of each
// family of "*.dvd" files in its data directory, the "doc" files of five characters
// left out; products in order of first appearance.  Empty without KVL_HOME or records.
DocMenuData doc_read_dvds();

// Adds the %MNU records of one documentation-data text to the menu data.
void doc_read_menu_records(std::istream &in, DocMenuData &menu);

// Builds the pull-down "doc_menu" under the menu bar's child at cascade_index, from
// doc_read_dvds: a cascade per product, a push button per entry whose activation calls
// `callback` with the document's resolved path (insensitive when that path cannot be
// read), separators.  The pull-down built before is destroyed first.  Nothing without
// KVL_HOME; without menu data the cascade keeps the pull-down it had before this module
// built one.
void doc_generate_pulldown(Widget menu_bar, int cascade_index, XtCallbackProc callback);

// The Docs menu of the main window: doc_generate_pulldown on its Docs cascade with the
// callback that views the chosen document.
void doc_build_docs_menu();

#endif
