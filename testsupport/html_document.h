// html_document.h - a generated HTML document of a chosen size, the same on every
// run: headings, paragraphs with bold, italic, fixed and linked words, entities,
// bulleted and numbered lists, definition lists, preformatted blocks with tabs and
// rules.  The help browser's tests and its benchmark lay it out.
#ifndef TAVRE_TESTSUPPORT_HTML_DOCUMENT_H
#define TAVRE_TESTSUPPORT_HTML_DOCUMENT_H

#include <cstddef>
#include <string>

// At least bytes long; whole sections only, closed with "</body></html>".
std::string tavre_html_document(std::size_t bytes);

#endif
