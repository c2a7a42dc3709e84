// messages.h - the administration tool's message functions, levels and message sink.
//
// Every module of the tool reports through tarn_message (results, errors, traces),
// tarn_warning and wait_message (warnings), asks through ask_user and shows progress
// through tarn_set_status.  Where all of it ends up is one replaceable sink: batch mode
// prints to standard output and answers every question with its refusal, the main
// window sends the texts to its transcript, dialogs and status fields, and a capture
// sink keeps everything for a caller that wants it as data (tests among them).
#ifndef VX_ADMIN_MESSAGES_H
#define VX_ADMIN_MESSAGES_H

#include <csignal>
#include <deque>
#include <string>
#include <vector>

// Message level shown: 0 standard, 1 verbose, 2 debug.  A message of level L is shown
// when L is at most this level.
extern int tarn_error_level;

// Raises the message level to at least `level` while it lives.
class MessageLevelAtLeast {
public:
    explicit MessageLevelAtLeast(int level) : saved_(tarn_error_level)
    {
        tarn_error_level = tarn_error_level > level ? tarn_error_level : level;
    }
    ~MessageLevelAtLeast() { tarn_error_level = saved_; }
    MessageLevelAtLeast(const MessageLevelAtLeast &) = delete;
    MessageLevelAtLeast &operator=(const MessageLevelAtLeast &) = delete;

private:
    int saved_;
};

// Debug level from VX_ADMIN_DEBUG: above 0 the tool writes trace lines to standard error.
extern int debug_level;

// Set by every batch verb: no window exists, texts go to standard output and every
// question is replaced by the refusal it would lead to.
extern int command_line_mode;

// Set by Ctrl+C in the transcript (or the interrupt poll); long loops stop when they
// see it.
extern int interrupt_loop;

// An interrupt poll for long back-end work where no window dispatches events: 1 once
// interrupt_loop is set.  The window has its own poll, which also handles its events.
extern "C" int tarn_interrupt_poll(void);

// While one lives in a batch run, a Ctrl+C at the terminal sets interrupt_loop instead of
// ending the tool.  Child programs run in process groups of their own and never see that
// Ctrl+C: the tool stops them through its interrupt poll and ends its own work cleanly,
// so no child is left behind and no file is left half-written.  Outside batch mode it
// does nothing (the window has Ctrl+C in its transcript).
class TarnBatchInterrupt {
public:
    TarnBatchInterrupt();
    ~TarnBatchInterrupt();
    TarnBatchInterrupt(const TarnBatchInterrupt &) = delete;
    TarnBatchInterrupt &operator=(const TarnBatchInterrupt &) = delete;

private:
    struct sigaction saved_ {};
    bool installed_ = false;
};

// Where the texts of the tool go.  Implementations: the batch sink (standard output),
// the main window's, and CaptureSink.  No method may let an exception out.
class TarnSink {
public:
    virtual ~TarnSink() = default;

    // A message that passed the level test.
    virtual void message(int level, const char *text) = 0;
    // A warning; returns at once (a window shows it in a modal dialog).
    virtual void warning(const char *text) = 0;
    // A warning that the caller waits on until it is dismissed.
    virtual void wait_message(const char *text) { warning(text); }
    // A yes/no question under a title: 1 for yes, 0 for no.
    virtual int ask_user(const char *question, const char *title) = 0;
    // The second status field (progress and "Ready").
    virtual void set_status(const char *) {}
    // The first status field, which names the open library.
    virtual void show_library(const char *) {}
    // The library dialog, opened on the text given: 1 when the user opened a library.
    virtual int library_dialog(const std::string &) { return 0; }
};

// Standard output: messages and warnings printed and flushed at once (so that they
// stay in order with the output of child programs), a warning given a final newline
// when its text has none; every question answered no.
class BatchSink : public TarnSink {
public:
    void message(int level, const char *text) override;
    void warning(const char *text) override;
    int ask_user(const char *question, const char *title) override;
};

// Keeps everything: the shown messages as one text, the warnings and questions one
// each, the status texts and library names in order.  Questions take their answers
// from `answers` (front first; no when none is left).
class CaptureSink : public TarnSink {
public:
    void message(int level, const char *text) override;
    void warning(const char *text) override;
    void wait_message(const char *text) override;
    int ask_user(const char *question, const char *title) override;
    void set_status(const char *text) override;
    void show_library(const char *root) override;
    int library_dialog(const std::string &initial) override;

    std::string messages;                 // every message shown, concatenated
    std::vector<std::string> warnings;    // warnings and waited-on warnings, in order
    std::vector<std::string> questions;
    std::vector<std::string> statuses;
    std::vector<std::string> libraries;   // texts shown in the first status field
    std::vector<std::string> dialogs;     // the initial text of each library dialog
    std::deque<int> answers;              // answers to the next questions
    int dialog_result = 0;                // what every library dialog answers
};

// Installs a sink (the caller keeps it alive while installed); null puts the batch
// sink back.  Returns the sink it replaced.
TarnSink *tarn_set_sink(TarnSink *sink);
TarnSink &tarn_sink();

// Both are also handed to the catalogue and the installer back end as their message
// handler, hence the C linkage.  A null text shows nothing.
extern "C" void tarn_message(int level, const char *text);
extern "C" void tarn_warning(const char *text);

// printf-style forms of the two, for texts with arguments.
void tarn_messagef(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
void tarn_warningf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// A warning that is waited on; in batch mode the same as tarn_warning.
void wait_message(const char *text);
// A question with "Yes" and "No" under the default title "Yes/No", or a title of its own.
int ask_user(const char *question);
int ask_userX(const char *question, const char *title);
// Shows the text in the second status field.
void tarn_set_status(const char *text);

#endif
