// XqhfFile.cpp - saving a help window's document as plain text, PostScript or its HTML,
// and printing its PostScript through a command the user types.
//
// The printer command is split at blanks and tabs and run as a program found along PATH,
// never through a shell; it starts with default signals and without the X connection
// (the child-process helper sees to both).  The PostScript is made in memory first and
// fed to the command's input from the event loop whenever the pipe takes more, so a
// command that stops reading leaves the window working; the command is reaped once it
// ends.

// Before the X headers, whose macro None would take the name of an enumerator.
#include "subs_child.h"
#include "subs_open.h"

#include "XqhfP.h"

#include "XqHTML.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Remembered for the whole process: the text and PostScript path, the HTML path, the
// printer command.
std::string textPath, htmlPath, printerCommand = "lpr";

// Reaps ended printer commands every half second while any is left.
void reapPrinters(XtPointer client, XtIntervalId *)
{
    if (subs_child_reap() > 0)
        XtAppAddTimeOut(static_cast<XtAppContext>(client), 500, reapPrinters, client);
}

void endJob(XqhfPrintJob *job, const char *status)
{
    XqhfWindow *window = job->window;
    XtRemoveInput(job->input);
    XtRemoveInput(job->readerGone);
    close(job->fd);
    XtAppContext app = XtWidgetToApplicationContext(window->shell);
    auto &jobs = window->jobs;
    for (auto it = jobs.begin(); it != jobs.end(); ++it) {
        if (it->get() == job) {
            jobs.erase(it);
            break;
        }
    }
    XqhfStatus(window, status);
    reapPrinters(app, nullptr);
}

void feedPrinter(XtPointer client, int *, XtInputId *)
{
    auto *job = static_cast<XqhfPrintJob *>(client);
    while (job->written < job->data.size()) {
        ssize_t put = subs_child_write(job->fd, job->data.data() + job->written, job->data.size() - job->written);
        if (put > 0) {
            job->written += static_cast<size_t>(put);
            continue;
        }
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        endJob(job, "Error talking to printer");
        return;
    }
    endJob(job, "Sent postscript to printer");
}

std::vector<std::string> splitWords(const std::string &command)
{
    std::vector<std::string> words;
    size_t at = 0;
    while (at < command.size()) {
        at = command.find_first_not_of(" \t", at);
        if (at == std::string::npos)
            break;
        size_t end = command.find_first_of(" \t", at);
        words.push_back(command.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? command.size() : end;
    }
    return words;
}

// The PostScript of the window's document, made in memory.
bool renderPostScript(XqhfWindow *window, std::string *out)
{
    char *buffer = nullptr;
    size_t size = 0;
    FILE *memory = open_memstream(&buffer, &size);
    if (!memory)
        return false;
    bool ok = XqHTMLPrintPsFile(window->html, memory) == 0;
    ok = std::fclose(memory) == 0 && ok;
    if (ok && buffer)
        out->assign(buffer, size);
    std::free(buffer);
    return ok;
}

} // namespace

void XqhfSave(XqhfWindow *window, XqhfSaveKind kind)
{
    std::string &path = kind == XqhfSaveKind::Html ? htmlPath : textPath;
    if (!XqhfAsk(window, "Save text to file:", &path))
        return;
    FILE *file = subs_fopen_write(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (!file) {
        XqhfError(window, "Error opening file for output");
        return;
    }
    int written;
    const char *done;
    switch (kind) {
    case XqhfSaveKind::Text:
        written = XqHTMLPrintTextFile(window->html, file);
        done = "Saved plaintext to file";
        break;
    case XqhfSaveKind::PostScript:
        written = XqHTMLPrintPsFile(window->html, file);
        done = "Saved postscript to file";
        break;
    default: {
        const char *html = XqhfGetStringValue(window->html, XqNhtml);
        written = html && std::fputs(html, file) < 0 ? -1 : 0;
        done = "Saved html to file";
        break;
    }
    }
    // A write that failed shows at the flush at the latest; either way the file is not
    // what was asked for.
    bool ok = written == 0 && std::fflush(file) == 0 && !std::ferror(file);
    ok = std::fclose(file) == 0 && ok;
    XqhfStatus(window, ok ? done : "Error closing file");
}

void XqhfPrint(XqhfWindow *window)
{
    if (!XqhfAsk(window, "Enter printer command:", &printerCommand))
        return;
    std::vector<std::string> words = splitWords(printerCommand);
    std::string postscript;
    if (words.empty() || !renderPostScript(window, &postscript)) {
        XqhfStatus(window, "Error talking to printer");
        return;
    }
    SubsChildCommand command;
    command.program = words[0];
    command.arguments = words;
    command.search_path = true;
    command.output = SubsChildOutput::Inherit;
    int fd = -1;
    SubsChildResult started = subs_child_start_fed(command, &fd);
    if (!started.started) {
        if (started.failure == SubsChildFailure::Pipe)
            XqhfError(window, "Error opening printer for output");
        else
            XqhfStatus(window, "Error talking to printer");
        return;
    }
    auto job = std::make_unique<XqhfPrintJob>();
    job->window = window;
    job->fd = fd;
    job->data = std::move(postscript);
    XtAppContext app = XtWidgetToApplicationContext(window->shell);
    job->input = XtAppAddInput(app, fd, reinterpret_cast<XtPointer>(XtInputWriteMask), feedPrinter, job.get());
    // A reader that closed the pipe makes it report an error, which the toolkit hands
    // on as readable, never as writable: without this the job would wait for ever.
    job->readerGone =
        XtAppAddInput(app, fd, reinterpret_cast<XtPointer>(XtInputReadMask), feedPrinter, job.get());
    window->jobs.push_back(std::move(job));
}

void XqhfCancelPrints(XqhfWindow *window)
{
    for (auto &job : window->jobs) {
        XtRemoveInput(job->input);
        XtRemoveInput(job->readerGone);
        close(job->fd);
    }
    window->jobs.clear();
}
