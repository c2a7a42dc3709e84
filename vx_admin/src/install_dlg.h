// install_dlg.h - the graphical install: the "Install From ..." dialog that names the
// medium, the model chooser on the medium's models, the interacting-model warning and the
// platform dialog whose "Install" runs the install steps.  Every way out of the flow,
// cancels and failures included, ends with the tool idle and "Ready".
#ifndef VX_ADMIN_INSTALL_DLG_H
#define VX_ADMIN_INSTALL_DLG_H

#include <X11/Intrinsic.h>

#include <string>

// The flow's start (the toolbar's install button, Actions "Install..." and -media):
// install mode, and the dialog on the medium path last entered.
void install_media_dialog();

// Reads the medium's table of contents at toc_path into media_toc, a model at a time
// with the window kept alive; selects the medium's first platform.  0, or 1 after a
// warning (or when interrupted).
int read_media(const std::string &toc_path);

// A path as the flow's headings show it: longer than 80 characters, its first 30, " ... "
// and its last 30.
std::string install_short_path(const std::string &path);

// The interacting-model check after the chooser: 1 when the warning came up (the flow
// then goes on from its buttons), 0 when nothing interacts.
int selection_dialog();

// The platform dialog, a new one each time.
void platform_dialog();

#endif
