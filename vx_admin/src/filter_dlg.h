// filter_dlg.h - the model filters: which entries of the chooser's database the
// "Items Available:" tree lists, and how; and the "Model Filters" dialog in which the
// user combines a name pattern with vendors, functions and marketing packages.
#ifndef VX_ADMIN_FILTER_DLG_H
#define VX_ADMIN_FILTER_DLG_H

#include <X11/Intrinsic.h>

#include <optional>
#include <string>
#include <vector>

#include "db.h"

// The criteria the dialog's set toggles give.  A list that is set but has nothing
// selected is empty and matches nothing.
struct FilterCriteria {
    std::optional<std::string> pattern;
    std::optional<std::vector<std::string>> vendors;
    std::optional<std::vector<std::string>> functions;
    std::optional<std::vector<std::string>> packages;
};

// The criteria of the dialog and their summary text; the summary is none when no toggle
// is set.  Without the dialog the criteria are the pattern "*" alone.
std::optional<std::string> filter_get_selected(FilterCriteria &criteria);

// The chooser's "Filter" button (database as client data): fills and shows the dialog.
// Nothing without a database or its table of contents.
void show_filter_dialog(Widget w, XtPointer database, XtPointer call);

// Rebuilds the available tree from the database: install mode applies every criterion
// to the entries, purge mode (purge_filter) lists the table of contents' models on the
// platforms chosen for the purge that match the pattern.  Status line and counts as the
// user sees them; the chooser is popped up and raised.
void filter_filter(Widget w, TocHolder *database);
void purge_filter(Widget w, TocHolder *database);

// "Reset": the pattern "*" alone.
void filter_reset();
// Pops the dialog down and resets it (the chooser's OK, Cancel and close); nothing when
// it was never built.
void unmap_filter_dialog();

// Byte order of two list texts, for the dialog's lists.
bool filter_sort(const std::string &a, const std::string &b);

#endif
