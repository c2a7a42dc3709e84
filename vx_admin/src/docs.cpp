// docs.cpp - finding documents and showing them.
//
// Owns the lookup of a document name (medium, library tree, working directory), the
// choice of viewer by extension, and the viewers' state: the help window's shell, the
// text viewer's window and the PDF readers still running.  Every failure is a warning
// that leaves the view as it was.
//
// The PDF reader is an outside program, started through the child-process helper with
// an argument array and never waited for: a timer reaps the readers that have ended, so
// none is left as a zombie, and SIGCHLD keeps its default action, which the other
// children of the tool rely on to be waited for.

// Before the X headers, whose macro None would take the name of an enumerator.
#include "subs_child.h"
#include "tarntoc_files.h"

#include "docs.h"

#include "admin.h"
#include "db.h"
#include "messages.h"
#include "utilities.h"
#include "Xqhf.h"

#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Text.h>
#include <X11/Shell.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Where a document is looked for under the library root, in this order.
const char *const kLibraryPlaces[] = {
    "",
    "doc/admin/help/",
    "doc/admin/html/",
    "doc/kelvane/manuals/",
    "doc/kelvane/readme/",
    "doc/kelvane/html/",
    "doc/",
};

// ... and on the medium, each through the CD spellings.
const char *const kMediumPlaces[] = {"", "help/", "manuals/", "readme/"};

const char kReaderMissing[] =
    "Adobe Acrobat reader not found in PATH.\n"
    "The selected document requires the Adobe Acrobat reader (acroread)\n"
    "be installed and located by your $PATH environment variable.\n"
    "If you already have acroread installed, ensure its location is in your $PATH.\n"
    "A free copy of the reader can be obtained from its maker, Adobe.\n";

// How long the watch cursor stays after a PDF reader was started, and how often the
// readers that ended are reaped.
// The text viewer's width in columns: never narrower than 80, as wide as the document's
// longest line up to 100 (wider lines scroll).
constexpr int kTextColumns = 80;
constexpr int kTextMaxColumns = 100;
constexpr unsigned long kReaderBusyMs = 4000;
constexpr unsigned long kReapEveryMs = 500;

Widget help_shell = nullptr;
Widget text_shell = nullptr;
Widget text_path_label = nullptr;
Widget text_view = nullptr;
XtAppContext reader_app = nullptr;  // where the timers of the PDF readers run
XtIntervalId busy_timer = 0;
bool reaper_armed = false;

// A name used as it stands: absolute, relative to "." or "..", or with a drive letter.
bool used_as_given(const std::string &name)
{
    char first = name[0];
    return first == '/' || first == '\\' || first == '.' ||
           (name.size() > 1 && std::isalpha(static_cast<unsigned char>(first)) && name[1] == ':');
}

std::string lowered_extension(const std::string &name)
{
    std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : util_lowered(name.substr(dot + 1));
}

// Reaps the readers that have ended, again later while any still runs.
void reap_readers(XtPointer, XtIntervalId *)
{
    reaper_armed = subs_child_reap() > 0;
    if (reaper_armed)
        XtAppAddTimeOut(reader_app, kReapEveryMs, reap_readers, nullptr);
}

void busy_over(XtPointer, XtIntervalId *)
{
    busy_timer = 0;
    tarn_set_busy(0);
}

// The watch cursor on the main window while a reader starts up, without stopping the
// event loop.
void show_busy_for_reader()
{
    if (busy_timer)
        XtRemoveTimeOut(busy_timer);
    tarn_set_busy(1);
    busy_timer = XtAppAddTimeOut(reader_app, kReaderBusyMs, busy_over, nullptr);
}

void text_viewer_gone(Widget, XtPointer, XtPointer)
{
    text_shell = text_path_label = text_view = nullptr;
}

void help_window_gone(Widget, XtPointer, XtPointer)
{
    help_shell = nullptr;
}

// The columns the text viewer opens with for a document: its longest line (tabs to the
// next multiple of eight) within [80, 100].
int text_columns(const std::string &text)
{
    int longest = 0, column = 0;
    for (char c : text) {
        if (c == '\n') {
            column = 0;
            continue;
        }
        column = c == '\t' ? (column / 8 + 1) * 8 : column + 1;
        longest = std::max(longest, column);
        if (longest >= kTextMaxColumns)
            break;
    }
    return std::clamp(longest, kTextColumns, kTextMaxColumns);
}

void build_text_viewer(int columns)
{
    text_shell = XtVaAppCreateShell("Vx_Browser", "Vx_Browser", applicationShellWidgetClass, dpy, XmNtitle,
                                    "Text Viewer", nullptr);
    XtAddCallback(text_shell, XtNdestroyCallback, text_viewer_gone, nullptr);
    tarn_on_close(text_shell, text_dismiss, text_shell);
    Widget form = XtVaCreateWidget("form", xmFormWidgetClass, text_shell, XmNhorizontalSpacing, 5,
                                   XmNverticalSpacing, 5, nullptr);

    Widget row = XtVaCreateManagedWidget("rc_h", xmRowColumnWidgetClass, form, XmNorientation, XmHORIZONTAL,
                                         XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                                         XmNrightAttachment, XmATTACH_FORM, nullptr);
    Widget file_label = XmCreateLabel(row, const_cast<char *>("file_label"), nullptr, 0);
    tarn_set_label(file_label, "File: ");
    XtManageChild(file_label);
    Widget frame = XtVaCreateManagedWidget("frame_t", xmFrameWidgetClass, row, nullptr);
    text_path_label = XmCreateLabel(frame, const_cast<char *>("frame_t_label"), nullptr, 0);
    XtManageChild(text_path_label);

    Widget actions = XtVaCreateManagedWidget("action_form", xmFormWidgetClass, form, XmNleftAttachment,
                                             XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                                             XmNbottomAttachment, XmATTACH_FORM, nullptr);
    Widget dismiss = XtVaCreateManagedWidget("Dismiss", xmPushButtonWidgetClass, actions, XmNtopAttachment,
                                             XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
                                             XmNleftAttachment, XmATTACH_POSITION, XmNleftPosition, 40,
                                             XmNrightAttachment, XmATTACH_POSITION, XmNrightPosition, 60, nullptr);
    XtAddCallback(dismiss, XmNactivateCallback, text_dismiss, text_shell);

    Arg args[6];
    int n = 0;
    XtSetArg(args[n], XmNrows, 24); ++n;
    XtSetArg(args[n], XmNcolumns, columns); ++n;
    XtSetArg(args[n], XmNeditable, False); ++n;
    XtSetArg(args[n], XmNeditMode, XmMULTI_LINE_EDIT); ++n;
    XtSetArg(args[n], XmNcursorPositionVisible, False); ++n;
    text_view = XmCreateScrolledText(form, const_cast<char *>("scrolling"), args, n);
    XtVaSetValues(XtParent(text_view), XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, row, XmNleftAttachment,
                  XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_WIDGET,
                  XmNbottomWidget, actions, nullptr);
    XtManageChild(text_view);
    XtManageChild(form);
}

}  // namespace

void slash_flip(std::string &path)
{
    for (char &c : path)
        if (c == '\\')
            c = '/';
}

bool doc_readable(const std::string &path)
{
    if (path.empty())
        return false;
    int fd = Tarntoc_files_open_fd(path);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

std::optional<std::string> doc_find(const std::string &document, const char *media_path)
{
    if (document.empty())
        return std::nullopt;
    std::optional<std::string> found;
    if (used_as_given(document))
        found = document;
    if (!found && media_path && *media_path) {
        for (const char *place : kMediumPlaces)
            if ((found = cdfile(media_path, place + document)))
                break;
    }
    std::string root = db_library_root();
    if (!found && !root.empty()) {
        for (const char *place : kLibraryPlaces) {
            std::string path = root + "/" + place + document;
            if (doc_readable(path)) {
                found = path;
                break;
            }
        }
    }
    if (!found && doc_readable(document))
        found = document;
    if (found)
        slash_flip(*found);
    return found;
}

int doc_view(const char *document, const char *media_path)
{
    if (!document || !*document)
        return DOC_NO_DOCUMENT;
    std::string name = document;
    std::string anchor;
    std::size_t hash = name.find('#');
    if (hash != std::string::npos) {
        anchor = name.substr(hash + 1);
        name.erase(hash);
    }
    std::optional<std::string> path = doc_find(name, media_path);
    if (!path) {
        tarn_warningf("Can't find document: %s\n", name.c_str());
        return DOC_NOT_FOUND;
    }
    if (name.find('.') == std::string::npos) {
        tarn_warningf("Illegal document type (no extension): %s\n", name.c_str());
        return DOC_NO_EXTENSION;
    }
    std::string extension = lowered_extension(name);
    if (extension == "htm") {
        doc_html_viewer(hash == std::string::npos ? *path : *path + "#" + anchor);
    } else if (extension == "pdf") {
        doc_pdf_viewer(*path);
    } else if (extension == "txt") {
        doc_text_viewer(*path);
    } else {
        tarn_warningf("Illegal document type: %s\n", name.c_str());
        return DOC_ILLEGAL_TYPE;
    }
    return DOC_SHOWN;
}

void doc_help(const char *document, const char *media_path)
{
    doc_view(document, media_path);
}

// --- Viewers ---------------------------------------------------------------------------

void doc_html_viewer(const std::string &path)
{
    // XqhfShowFile makes the window the first time and maps, raises and loads into the
    // same window afterwards.
    Widget shell = XqhfShowFile(dpy, path.c_str());
    if (shell && shell != help_shell) {
        help_shell = shell;
        XtAddCallback(help_shell, XtNdestroyCallback, help_window_gone, nullptr);
    }
}

void doc_pdf_viewer(const std::string &path)
{
    std::optional<std::string> reader = find_file_in_path("acroread");
    if (!reader) {
        tarn_warning(kReaderMissing);
        return;
    }
    if (debug_level > 0)
        std::fprintf(stderr, "ACROREAD found: %s\n", reader->c_str());

    SubsChildCommand command;
    command.program = *reader;
    // A relative path that begins with '-' would be read as an option.
    command.arguments = {"acroread", path[0] == '-' ? "./" + path : path};
    command.input = SubsChildInput::Null;
    command.output = SubsChildOutput::Inherit;
    SubsChildResult started = subs_child_start(command);
    if (!started.started) {
        if (started.failure == SubsChildFailure::Exec)
            tarn_warningf("Can't run %s: %s\n", reader->c_str(), std::strerror(started.error));
        else
            tarn_warningf("System fork failed: %s\n", std::strerror(started.error));
        return;
    }
    reader_app = XtDisplayToApplicationContext(dpy);
    if (!reaper_armed) {
        reaper_armed = true;
        XtAppAddTimeOut(reader_app, kReapEveryMs, reap_readers, nullptr);
    }
    show_busy_for_reader();
}

void doc_text_viewer(const std::string &path)
{
    std::string text;
    if (!Tarntoc_files_read(path, text, kDocTextLimit)) {
        if (errno == EFBIG)
            tarn_warningf("File is too large to view: %s", path.c_str());
        else
            tarn_warningf("File not found: %s", path.c_str());
        return;
    }
    if (text.empty()) {
        tarn_warningf("File is empty: %s", path.c_str());
        return;
    }
    int columns = text_columns(text);
    if (!text_shell) {
        build_text_viewer(columns);
    } else {
        short shown = 0;
        XtVaGetValues(text_view, XmNcolumns, &shown, nullptr);
        if (shown != columns) {
            // The window takes the new width; otherwise it keeps the size it has.
            XtVaSetValues(text_shell, XmNallowShellResize, True, nullptr);
            XtVaSetValues(text_view, XmNcolumns, static_cast<short>(columns), nullptr);
            XtVaSetValues(text_shell, XmNallowShellResize, False, nullptr);
        }
    }
    tarn_set_label(text_path_label, path);
    XtVaSetValues(text_shell, XmNiconName, path.c_str(), nullptr);
    XmTextSetString(text_view, const_cast<char *>(text.c_str()));
    XmTextSetTopCharacter(text_view, 0);
    XtPopup(text_shell, XtGrabNone);
    XMapRaised(dpy, XtWindow(text_shell));
}

void text_dismiss(Widget, XtPointer shell, XtPointer)
{
    Widget w = static_cast<Widget>(shell);
    if (!w)
        return;
    XtUnmapWidget(w);
    XtPopdown(w);
}

Widget doc_help_shell()
{
    return help_shell;
}

Widget doc_text_shell()
{
    return text_shell;
}
