// Writes the seed corpus of fuzz_helpbrowser_links into the directory given: document
// trees (as helpbrowser_links_fuzz.cpp reads them) whose links climb to parent
// directories, name anchors that exist and that do not, missing files, directories,
// links of the tree, other schemes and files elsewhere, images beside the document, and
// locations written either way.

#include <fstream>
#include <string>

namespace {

struct Seed {
    const char *name;
    const char *text;
};

const Seed kSeeds[] = {
    {"parent_and_history",
     "@@doc dir/sub/a.htm\n<title>A</title><p><a href=\"../b.htm\">to b</a>\n"
     "@@doc dir/b.htm\n<title>B</title><p><a href=\"c.htm#part\">to c</a> <a href=\"./sub/../d.htm\">to d</a>\n"
     "@@doc dir/c.htm\n<title>C</title><p>c<a name=\"part\">part</a>\n"
     "@@doc dir/d.htm\n<title>D</title><p><a href=\"../../docs/dir/sub/a.htm\">again</a>\n"
     "@@steps\nclick 0\nclick 0\nback\nclick 1\nforward\nback\nback\nhome\ntrack 0\nclick 0\n"},
    {"anchors",
     "@@doc a.htm\n<title>A</title><a name=\"top\">top</a><p><a href=\"#top\">up</a> <a href=\"#nowhere\">away</a>"
     " <a href=\"#\">empty</a> <a href=\"a.htm#top#x\">twice</a>\n"
     "@@steps\nclick 0\nclick 1\nclick 2\nclick 3\ntrack 1\n"},
    {"what_does_not_load",
     "@@doc a.htm\n<p><a href=\"missing.htm\">missing</a> <a href=\"dir.htm\">dir</a> <a href=\"http://host/x.html\">http</a>"
     " <a href=\"mailto:someone@host\">mail</a> <a href=\"/etc/hostname\">elsewhere</a> <a href=\"localfile:b.htm\">own</a>"
     " <a href=\"file://localhost/b.htm\">file</a> <a href=\"link.htm#x\">link</a>\n"
     "@@doc b.htm\n<title>B</title>\n"
     "@@dir dir.htm\n"
     "@@link link.htm b.htm\n"
     "@@steps\nclick 0\nclick 1\nclick 2\nclick 3\nclick 4\nclick 5\nback\nclick 7\ngo ../../../../../../../x.htm\n"},
    {"file_url_climbing",
     "@@file\n"
     "@@doc deep/er/a.htm\n<title>A</title><p><a href=\"../b.htm\">b</a> <a href=\"../../../../../../../../c.htm\">c</a>\n"
     "@@doc deep/b.htm\n<title>B</title><p><a href=\"er/a.htm#x\">back down</a>\n"
     "@@steps\nclick 0\nclick 0\nclick 1\ngo ..\ngo ../\ngo .\ngo #x\n"},
    {"doubled_slashes",
     "@@doc a/b/c.htm\n<title>C</title><p><a href=\"..//d.htm\">d</a> <a href=\"x//../e.htm\">e</a>\n"
     "@@doc a/d.htm\n<title>D</title><p><a href=\"b//c.htm\">c</a>\n"
     "@@doc a/b/e.htm\n<title>E</title>\n"
     "@@steps\ngo .//c.htm\nclick 0\nclick 0\nclick 1\n"},
    // A link whose name holds line breaks: the error that names it runs over many lines.
    {"line_breaks",
     "@@doc a.htm\n<p><a href=\"b\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n"
     "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n"
     "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n.htm\">many lines</a>\n"
     "@@steps\nclick 0\ntrack 0\n"},
    {"images",
     "@@doc pages/a.htm\n<title>Pictures</title><p><img src=\"../pics/p.xpm\"> <img src=\"missing.png\">"
     " <a href=\"../pics/p.xpm\">the picture as a page</a>\n"
     "@@doc pics/p.xpm\n/* XPM */\nstatic char *p[] = {\n\"2 2 2 1\",\n\"a c #ff0000\",\n\"b c #0000ff\",\n\"ab\",\n\"ba\"};\n"
     "@@steps\nclick 0\nback\n"},
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    for (const Seed &seed : kSeeds) {
        std::ofstream out(std::string(argv[1]) + "/" + seed.name, std::ios::binary | std::ios::trunc);
        out << seed.text;
        if (!out)
            return 1;
    }
    return 0;
}
