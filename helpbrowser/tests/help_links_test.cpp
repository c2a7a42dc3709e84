// Links resolved against the location of the document they stand in, without a server.

#include <gtest/gtest.h>

#include "Xqhf.h"

namespace {

TEST(HelpLinks, ReferencesResolveAgainstTheDocumentsDirectory)
{
    struct Case {
        const char *base, *reference, *expected;
    };
    const Case cases[] = {
        {"localfile:/doc/sub/a.htm", "../b.htm", "localfile:/doc/b.htm"},
        {"localfile:/doc/sub/a.htm", "../../b.htm", "localfile:/b.htm"},
        {"localfile:/doc/a.htm", "b.htm#part", "localfile:/doc/b.htm#part"},
        {"localfile:/doc/a.htm#top", "#part", "localfile:/doc/a.htm#part"},
        {"localfile:/doc/a.htm", "/other/c.htm", "localfile:/other/c.htm"},
        {"localfile:/doc/a.htm", "./c.htm", "localfile:/doc/c.htm"},
        {"localfile:/doc/a.htm", "./././c.htm", "localfile:/doc/c.htm"},
        {"localfile:/doc/a.htm", "localfile:c.htm", "localfile:/doc/c.htm"},
        {"localfile:/doc/sub/a.htm", "..", "localfile:/doc/"},
        {"file://localhost/doc/a.htm", "b.htm", "file://localhost/doc/b.htm"},
        // A "file://localhost" location keeps its host: ".." never climbs into it.
        {"file://localhost/doc/a.htm", "../../b.htm#x", "file://localhost/../b.htm#x"},
        {"file://localhost/doc/sub/a.htm#top", "../b.htm", "file://localhost/doc/b.htm"},
        // ".." takes off a named directory, never an empty or a "." component.
        {"localfile:/doc/sub//a.htm", "../b.htm", "localfile:/doc/b.htm"},
        {"localfile:/doc/sub/./a.htm", "../b.htm", "localfile:/doc/b.htm"},
        {"localfile:/doc/sub/.//./a.htm", "../../b.htm", "localfile:/b.htm"},
        {"localfile://a.htm", "../b.htm", "localfile:/b.htm"},
        {"./a.htm", "../b.htm", "../b.htm"},
        // Relative documents keep what cannot be taken off.
        {"a.htm", "../b.htm", "../b.htm"},
        {"docs/a.htm", "../b.htm", "b.htm"},
        {"../a.htm", "../b.htm", "../../b.htm"},
        {"", "b.htm", "b.htm"},
        // Links of other kinds are not files of this document's.
        {"localfile:/doc/a.htm", "http://host/x.html", "http://host/x.html"},
        {"localfile:/doc/a.htm", "mailto:someone@host", "mailto:someone@host"},
        {"localfile:/doc/a.htm", "", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(XqhfResolve(c.base, c.reference), c.expected) << c.base << " + " << c.reference;
    EXPECT_STREQ(XqhfResolveRelativeFile(nullptr, "x.htm"), "x.htm");
    EXPECT_STREQ(XqhfResolveRelativeUrl("localfile:/d/a.htm", nullptr), "");
}

TEST(HelpLinks, LocalFilesAreWrittenWithTheirPrefix)
{
    EXPECT_STREQ(XqhfMakeLocalFileUrl("/doc/a.htm"), "localfile:/doc/a.htm");
}

} // namespace
