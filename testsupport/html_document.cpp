// Generated HTML of a chosen size; see html_document.h.

#include "html_document.h"

#include <cstdint>

namespace {

// Builds an HTML page of at least a requested size from a fixed word table and a small generator
// with a constant seed, so equal sizes give identical text. The entry point appends whole sections
// until the size is reached; their sentences, list items and table-like lines all draw from one
// generator passed by reference. The order of the draws therefore fixes the text: an added or
// removed draw changes everything after it.
const char *const words[] = {
    "model",   "library", "session", "evaluate", "window",  "port",     "signal", "timing",  "version",
    "install", "medium",  "archive", "catalogue", "export", "simulator", "event", "wake-up", "register",
    "clock",   "reset",   "output",  "input",    "delay",   "value",    "host",   "design",  "table",
};
constexpr std::uint32_t wordCount = sizeof words / sizeof words[0];

// A small linear congruential generator: the same words on every run and machine.
struct Words {
    std::uint32_t state = 12345;
    const char *next()
    {
        // Unsigned arithmetic wraps modulo 2^32, which the recurrence relies on. The result comes
        // from the upper 16 bits, as the low bits of such a generator repeat with short periods.
        state = state * 1103515245u + 12345u;
        return words[(state >> 16) % wordCount];
    }
    // Yields 0 to below - 1; `below` must not be zero, and values above 65536 are never fully
    // reached.
    std::uint32_t number(std::uint32_t below)
    {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % below;
    }
};

void sentence(std::string &out, Words &w, int length)
{
    for (int i = 0; i < length; ++i) {
        if (i)
            out += ' ';
        // Draws 0 to 6 pick markup or entities and 7 to 13 fall to the plain word, so about half
        // the items are plain.
        switch (w.number(14)) {
        case 0:
            out += "<b>";
            out += w.next();
            out += "</b>";
            break;
        case 1:
            out += "<i>";
            out += w.next();
            out += "</i>";
            break;
        case 2:
            out += "<tt>";
            out += w.next();
            out += "</tt>";
            break;
        case 3:
            out += "<a href=\"page";
            out += std::to_string(w.number(50));
            out += ".html#s\">";
            out += w.next();
            out += "</a>";
            break;
        case 4:
            out += w.next();
            out += " &amp; ";
            out += w.next();
            break;
        case 5:
            out += "&lt;";
            out += w.next();
            out += "&gt;";
            break;
        case 6:
            out += "caf&eacute;";
            break;
        default:
            out += w.next();
        }
    }
    out += ".";
}

} // namespace

std::string tavre_html_document(std::size_t bytes)
{
    std::string out = "<html><head><title>Generated reference manual</title></head><body>\n";
    Words w;
    // Size is checked only between sections, so the result overshoots `bytes`; zero gives just the
    // head and the closing tags.
    for (int section = 1; out.size() < bytes; ++section) {
        out += "<h2><a name=\"s" + std::to_string(section) + "\">Section " + std::to_string(section) +
               "</a></h2>\n<p>";
        for (int s = 0; s < 6; ++s) {
            sentence(out, w, 6 + static_cast<int>(w.number(14)));
            // Breaks the paragraph after s = 2 and s = 5.
            out += s % 3 == 2 ? "\n<p>" : "\n";
        }
        out += "<ul>\n";
        for (int i = 0; i < 4; ++i) {
            out += "<li>";
            sentence(out, w, 4 + static_cast<int>(w.number(8)));
            out += "\n";
        }
        out += "</ul>\n<ol>\n";
        for (int i = 0; i < 3; ++i) {
            out += "<li>";
            sentence(out, w, 3 + static_cast<int>(w.number(6)));
            out += "\n";
        }
        out += "</ol>\n<dl>\n<dt>";
        out += w.next();
        out += "\n<dd>";
        sentence(out, w, 8);
        out += "\n</dl>\n<pre>\n";
        for (int i = 0; i < 5; ++i) {
            out += "\t";
            out += w.next();
            out += "\t= 0x";
            // The range 1000 to 9999 keeps four digits.
            out += std::to_string(1000 + w.number(9000));
            out += ";\n";
        }
        out += "</pre>\n<hr>\n";
    }
    out += "</body></html>\n";
    return out;
}
