// chooser_dlg.h - the model chooser: the dialog in which the user picks the models an
// install or a purge acts on, from the "Items Available:" tree (filled by the model
// filters) into the "Models to <verb>:" tree, by hand or from a model list file.
//
// The result is left in the marks of the table-of-contents records (model
// TARN_MODEL_CHOSEN, version TARN_VERSION_CHOSEN) and in the right-hand tree; the
// caller's OK callback reads them.  Install or purge mode comes from tarn_in_install
// and tarn_in_purge, which the calling flow sets.
#ifndef VX_ADMIN_CHOOSER_DLG_H
#define VX_ADMIN_CHOOSER_DLG_H

#include <X11/Intrinsic.h>

#include <string>

#include "db.h"
#include "hierlist.h"

// The two trees and the database shown (none before the first call).
extern lviHierList *available_tree;
extern lviHierList *selected_tree;
extern TocHolder *chooser_toc;
// The dialog shell (created by the first call).
extern Widget chooser_shell;

// Opens the chooser on `database` (its entries are rebuilt from its table of contents,
// which clears earlier choices): the shell title, the heading above the trees, "Models to
// <verb>:", the OK button's label (insensitive until something is chosen), and the
// caller's OK, cancel and help callbacks (each gets the shell as client data; the window
// manager's close runs the cancel callback).  The callbacks of an earlier caller are
// replaced.
void chooser_dialog(TocHolder *database, const std::string &title, const std::string &verb,
                    const std::string &heading, const std::string &ok_label, XtCallbackProc ok,
                    XtCallbackProc cancel, XtCallbackProc help);
// The same; with keep_choices the database and the choices marked in it stay as they
// are and the right-hand tree shows them again (a flow that returns to the choice).
void chooser_dialog_reopen(TocHolder *database, const std::string &title, const std::string &verb,
                           const std::string &heading, const std::string &ok_label, XtCallbackProc ok,
                           XtCallbackProc cancel, XtCallbackProc help, bool keep_choices);

// Pops the chooser down and empties its trees; the callers' OK and cancel callbacks do
// so once they have read the marks.
void chooser_popdown();

// Pops the chooser up (again) and raises it; the filters do so after every rebuild.
void chooser_popup();

// Actions of the button column (chooser_pb_cb's client data).
enum ChooserAction {
    CHOOSER_ADD = 1,
    CHOOSER_ADD_ALL = 2,
    CHOOSER_REMOVE = 4,
    CHOOSER_REMOVE_ALL = 5,
    CHOOSER_READ_LIST = 6,
    CHOOSER_WRITE_LIST = 7,
    CHOOSER_NAME_TOGGLE = 8,
};
void chooser_pb_cb(Widget w, XtPointer action, XtPointer call);

// Re-sorts the database when asked and rebuilds the available tree through the filters;
// relabels the name toggle.  Nothing while no database is shown.
void chooser_db_display(int resort);

// The trees' element callbacks.  avail_cb chooses an element (on_icon 0) or lists the
// timing versions of an available node (on_icon 1); install_cb serves the right-hand tree.
void avail_cb(lviHierElement *element, int double_click, int on_icon);
void install_cb(lviHierElement *element, int double_click, int on_icon);

// The list file dialog "chooser_sb", for reading (write 0) or writing (write 1).
void chooser_file(Widget w, int write);
// What its OK does with the file named: chooses the database entries the list names /
// writes the right-hand tree, one line per element.
void chooser_read_list(const std::string &path);
void chooser_write_list(const std::string &path);

#endif
