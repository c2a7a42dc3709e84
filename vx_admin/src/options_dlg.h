// options_dlg.h - the User Options dialog: the message level the transcript shows.
#ifndef VX_ADMIN_OPTIONS_DLG_H
#define VX_ADMIN_OPTIONS_DLG_H

// Shows the dialog (built on first use) with the button of the current message level
// set; OK takes the chosen level, Cancel and the window manager's close leave it.
void user_options_dialog();

#endif
