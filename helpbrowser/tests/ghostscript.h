// ghostscript.h - Ghostscript as the tests' PostScript interpreter: a document is
// printed to text, and what the interpreter said comes back.  No X headers here: the
// program runner's names clash with Xlib's macros.
#ifndef TAVRE_HELPBROWSER_TEST_GHOSTSCRIPT_H
#define TAVRE_HELPBROWSER_TEST_GHOSTSCRIPT_H

#include <string>

struct GhostscriptResult {
    int status = -1;    // exit status
    std::string text;   // the text of the pages (UTF-8)
    std::string errors; // what it wrote
};

// Writes the document to doc.ps in the working directory and runs gs on it.
GhostscriptResult run_ghostscript(const std::string &document);

#endif
