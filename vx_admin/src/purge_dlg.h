// purge_dlg.h - the graphical purge: the caution, the platform dialog with the
// configuration files and the number of versions to keep, the model chooser in purge
// mode, and the purge run from it.  Every way out, cancels and failures included, ends
// with the tool idle and "Ready".
#ifndef VX_ADMIN_PURGE_DLG_H
#define VX_ADMIN_PURGE_DLG_H

// The flow's start (the toolbar's purge button and Actions "Purge...").
void purge_dialog();

#endif
