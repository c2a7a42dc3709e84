// messages.h - the administration tool's message functions and levels.
//
// Every module of the tool reports through tarn_message (results, errors, traces)
// and tarn_warning (modal warnings).  Where the text ends up is replaceable: batch
// mode prints to standard output, the main window sends it to its transcript and
// warning dialog, tests install a recorder.
#ifndef VX_ADMIN_MESSAGES_H
#define VX_ADMIN_MESSAGES_H

// Message level shown: 0 standard, 1 verbose, 2 debug.  A message of level L is shown
// when L is at most this level.
extern int tarn_error_level;

// Debug level from VX_ADMIN_DEBUG: above 0 the tool writes trace lines to standard error.
extern int debug_level;

// Both are also handed to the catalogue and the installer back end as their message
// handler, hence the C linkage.  A null text shows nothing.
extern "C" void tarn_message(int level, const char *text);
extern "C" void tarn_warning(const char *text);

// printf-style forms of the two, for texts with arguments.
void tarn_messagef(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
void tarn_warningf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Where shown messages and warnings go.  A message output receives only messages that
// passed the level test.  Null restores standard output.  Each returns the output it
// replaced.
using TarnMessageOutput = void (*)(int level, const char *text);
using TarnWarningOutput = void (*)(const char *text);
TarnMessageOutput tarn_set_message_output(TarnMessageOutput output);
TarnWarningOutput tarn_set_warning_output(TarnWarningOutput output);

#endif
