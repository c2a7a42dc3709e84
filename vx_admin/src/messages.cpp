// messages.cpp - the message sink of the administration tool.
//
// Owns the message level, the debug level, the batch and interrupt flags and the sink
// behind tarn_message, tarn_warning, wait_message, ask_user and tarn_set_status.  Offers
// the level test, the printf-style forms, the batch sink and the capture sink.  It never
// draws: the main window installs its own sink; until then, and in batch mode, texts go
// to standard output.

#include "messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

int tarn_error_level = 0;
int debug_level = 0;
int command_line_mode = 0;
int interrupt_loop = 0;

extern "C" int tarn_interrupt_poll(void)
{
    return interrupt_loop != 0;
}

extern "C" void tarn_interrupt_on_signal(int)
{
    interrupt_loop = 1;
}

TarnBatchInterrupt::TarnBatchInterrupt()
{
    if (!command_line_mode)
        return;
    struct sigaction action {};
    action.sa_handler = tarn_interrupt_on_signal;
    sigemptyset(&action.sa_mask);
    installed_ = ::sigaction(SIGINT, &action, &saved_) == 0;
}

TarnBatchInterrupt::~TarnBatchInterrupt()
{
    if (installed_)
        ::sigaction(SIGINT, &saved_, nullptr);
}

namespace {

BatchSink batch_sink;
TarnSink *current_sink = &batch_sink;

std::string format_text(const char *format, std::va_list args)
{
    std::va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, again);
    va_end(again);
    if (length <= 0)
        return std::string();
    std::string text(static_cast<std::size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

// Runs one call into the sink.  A sink that throws loses its one text; the caller,
// possibly C code, must not see the exception.
template <class Call>
void guarded(Call &&call) noexcept
{
    try {
        call();
    } catch (...) {
    }
}

} // namespace

// ---- Batch sink ----------------------------------------------------------------------

void BatchSink::message(int, const char *text)
{
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// A warning is a dialog box in the window; on a terminal it must still end its line,
// or the next text (or the shell prompt) would be glued to it.
void BatchSink::warning(const char *text)
{
    std::fputs(text, stdout);
    std::size_t length = std::strlen(text);
    if (length == 0 || text[length - 1] != '\n')
        std::fputc('\n', stdout);
    std::fflush(stdout);
}

int BatchSink::ask_user(const char *, const char *)
{
    return 0;
}

// ---- Capture sink --------------------------------------------------------------------

void CaptureSink::message(int, const char *text)
{
    messages += text;
}

void CaptureSink::warning(const char *text)
{
    warnings.emplace_back(text);
}

void CaptureSink::wait_message(const char *text)
{
    warnings.emplace_back(text);
}

int CaptureSink::ask_user(const char *question, const char *)
{
    questions.emplace_back(question);
    if (answers.empty())
        return 0;
    int answer = answers.front();
    answers.pop_front();
    return answer;
}

void CaptureSink::set_status(const char *text)
{
    statuses.emplace_back(text);
}

void CaptureSink::show_library(const char *root)
{
    libraries.emplace_back(root);
}

int CaptureSink::library_dialog(const std::string &initial)
{
    dialogs.push_back(initial);
    return dialog_result;
}

// ---- The message functions -----------------------------------------------------------

TarnSink *tarn_set_sink(TarnSink *sink)
{
    TarnSink *previous = current_sink;
    current_sink = sink ? sink : &batch_sink;
    return previous;
}

TarnSink &tarn_sink()
{
    return *current_sink;
}

extern "C" void tarn_message(int level, const char *text)
{
    if (!text || level > tarn_error_level)
        return;
    guarded([&] { current_sink->message(level, text); });
}

extern "C" void tarn_warning(const char *text)
{
    if (!text)
        return;
    guarded([&] { current_sink->warning(text); });
}

void tarn_messagef(int level, const char *format, ...)
{
    if (level > tarn_error_level)
        return;
    std::va_list args;
    va_start(args, format);
    std::string text = format_text(format, args);
    va_end(args);
    tarn_message(level, text.c_str());
}

void tarn_warningf(const char *format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::string text = format_text(format, args);
    va_end(args);
    tarn_warning(text.c_str());
}

void wait_message(const char *text)
{
    if (!text)
        return;
    if (command_line_mode) {
        tarn_warning(text);
        return;
    }
    guarded([&] { current_sink->wait_message(text); });
}

int ask_user(const char *question)
{
    return ask_userX(question, "Yes/No");
}

int ask_userX(const char *question, const char *title)
{
    int answer = 0;
    if (question)
        guarded([&] { answer = current_sink->ask_user(question, title ? title : "Yes/No"); });
    return answer;
}

void tarn_set_status(const char *text)
{
    if (text)
        guarded([&] { current_sink->set_status(text); });
}
