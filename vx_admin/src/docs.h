// docs.h - finding documents and showing them: HTML in the help window, PDF in the
// outside reader acroread, plain text in the tool's text viewer (module docs.cpp).
#ifndef VX_ADMIN_DOCS_H
#define VX_ADMIN_DOCS_H

#include <X11/Intrinsic.h>

#include <optional>
#include <string>

// Results of doc_view.
enum DocViewResult {
    DOC_SHOWN = 0,         // handed to its viewer (which reports its own failures)
    DOC_NO_DOCUMENT = 1,   // no document given
    DOC_NO_EXTENSION = 2,  // "Illegal document type (no extension): %s\n"
    DOC_ILLEGAL_TYPE = 3,  // "Illegal document type: %s\n"
    DOC_NOT_FOUND = 4,     // "Can't find document: %s\n"
};

// Shows a document: a name, optionally followed by '#' and an anchor, resolved with
// doc_find and opened by its extension ("htm", "pdf" or "txt", ignoring case).  The
// refusals are warnings that name the document without its anchor.  media_path may be
// null or empty when there is no medium.
int doc_view(const char *document, const char *media_path);

// Resolves a document name: names beginning with '/', '\', '.' or a drive letter and ':'
// as they stand; others on the medium (the name, then under help, manuals and readme,
// with the CD spellings), then as a readable file under the library root (the root
// itself, doc/admin/help, doc/admin/html, doc/kelvane/manuals, doc/kelvane/readme,
// doc/kelvane/html, doc), then the name itself when readable.  Backslashes of the result
// become slashes.  None for an empty name or when nothing is found.
std::optional<std::string> doc_find(const std::string &document, const char *media_path);

// Whether a path names a regular file that the user may read.
bool doc_readable(const std::string &path);

// The viewers.  The help window is made on first use and reused; the PDF reader runs
// without being waited for and is reaped once it ends; the text viewer is one window,
// made on first use.
void doc_html_viewer(const std::string &path);
void doc_pdf_viewer(const std::string &path);
void doc_text_viewer(const std::string &path);
// The text viewer's Dismiss (and its window manager's close): unmaps and pops it down.
void text_dismiss(Widget w, XtPointer shell, XtPointer);

// The help window's shell and the text viewer's shell; null until first shown.
Widget doc_help_shell();
Widget doc_text_shell();

// The largest text file the text viewer shows.
constexpr unsigned long kDocTextLimit = 32ul << 20;

// Turns every '\' of a path into '/', in place.
void slash_flip(std::string &path);

// tarn_help's viewer: doc_view with the medium's path (empty for none).
void doc_help(const char *document, const char *media_path);

#endif
