// Documents: the lookup of a name on the medium, in the library tree and in the working
// directory; the refusals of doc_view; the Docs menu read from the library's .dvd files
// and rebuilt with the library; the text viewer, the help window and the PDF reader (a
// stand-in acroread that records its arguments) as the menu, the toolbar and the dialogs'
// Help buttons open them.

// Before the X headers, whose macro None would take the name of an enumerator.
#include "subs_child.h"

#include "window_fixture.h"

#include "docs.h"
#include "docs_mnu.h"
#include "message_recorder.h"
#include "Xqhf.h"

#include <Xm/CascadeBG.h>
#include <Xm/FileSB.h>
#include <Xm/RowColumn.h>
#include <Xm/SeparatoG.h>
#include <X11/IntrinsicP.h>
#include <X11/Xutil.h>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
namespace gui = tavre::gui;

namespace {

using tavre_test::LibraryTree;

// Absolute path of a name in the working directory, for uses that must not depend on how a
// relative name would be resolved.
std::string here(const std::string &name)
{
    return current_directory() + "/" + name;
}

// --- Lookup and refusals (no display needed) --------------------------------------------

class DocLookup : public ::testing::Test {
protected:
    // Points KVL_HOME at the fixture's tree and switches debug output off, since at level 1 the
    // menu reader adds a warning per record and would upset exact comparisons of messages.
    void SetUp() override
    {
        ::setenv("KVL_HOME", tree.Root().c_str(), 1);
        debug_level = 0;
    }

    LibraryTree tree{"lib"};
    // Only a path: nothing is there until a test writes a file below it.
    std::string medium = here("cd");
};

TEST_F(DocLookup, TheMediumComesFirstThenTheLibraryTreeThenTheNameItself)
{
    const std::string root = tree.Root();
    // Listed in the order of the search. The last place is the bare name, found in the working
    // directory and returned relative, as it was given.
    const std::vector<std::string> places = {
        medium + "/guide.pdf",
        medium + "/help/guide.pdf",
        medium + "/manuals/guide.pdf",
        medium + "/readme/guide.pdf",
        root + "/guide.pdf",
        root + "/doc/admin/help/guide.pdf",
        root + "/doc/admin/html/guide.pdf",
        root + "/doc/kelvane/manuals/guide.pdf",
        root + "/doc/kelvane/readme/guide.pdf",
        root + "/doc/kelvane/html/guide.pdf",
        root + "/doc/guide.pdf",
        "guide.pdf",
    };
    // All copies exist before the first lookup, so each lookup has to choose among those that
    // remain.
    for (const std::string &place : places)
        write_file(place, "%PDF\n");
    // Removing the copy just found exposes the next place. Two places searched in the wrong order
    // would therefore fail at the first of them.
    for (const std::string &place : places) {
        EXPECT_EQ(doc_find("guide.pdf", medium.c_str()).value_or("none"), place);
        fs::remove(place);
    }
    EXPECT_FALSE(doc_find("guide.pdf", medium.c_str()));
}

TEST_F(DocLookup, WithoutAMediumOnlyTheLibraryAndTheNameItselfAreSearched)
{
    // A copy on the medium that must not be found, because neither call below names the medium.
    write_file(medium + "/guide.pdf", "x");
    write_file(tree.Root() + "/doc/guide.pdf", "x");
    // Null and the empty string both mean "no medium". The cast gives the list one element type,
    // which nullptr beside a string literal would not.
    for (const char *none : {static_cast<const char *>(nullptr), ""})
        EXPECT_EQ(doc_find("guide.pdf", none).value_or("none"), tree.Root() + "/doc/guide.pdf");

    ::unsetenv("KVL_HOME");
    // With KVL_HOME unset the copy still lying in the tree is out of reach, and the name itself is
    // what remains.
    write_file("guide.pdf", "x");
    EXPECT_EQ(doc_find("guide.pdf", nullptr).value_or("none"), "guide.pdf");
}

TEST_F(DocLookup, TheMediumsCdSpellingsAreFoundAndOnlyReadableFilesInTheLibrary)
{
    // The spelling of an ISO 9660 disc: upper case, with a version number after a semicolon. The
    // name asked for is in lower case, and the path returned has the spelling that is really
    // there.
    write_file(medium + "/MANUALS/GUIDE.PDF;1", "x");
    EXPECT_EQ(doc_find("guide.pdf", medium.c_str()).value_or("none"), medium + "/MANUALS/GUIDE.PDF;1");

    // A directory of the document's name is passed over.
    fs::create_directories(tree.Root() + "/doc/admin/help/book.pdf");
    // The help directory is searched before doc. Taking the directory found there for the document
    // would hide this readable file.
    write_file(tree.Root() + "/doc/book.pdf", "x");
    EXPECT_EQ(doc_find("book.pdf", nullptr).value_or("none"), tree.Root() + "/doc/book.pdf");
}

TEST_F(DocLookup, NamesThatSayWhereTheyAreAreTakenAsTheyStandWithSlashesFlipped)
{
    // Gives the library a document of the same base name, so a path that was wrongly looked up in
    // the tree would show up as this file.
    write_file(tree.Root() + "/doc/x.pdf", "x");
    // The names holding a directory or a drive come back without a check that they exist, with
    // backslashes turned into slashes. The empty name and a plain name found nowhere give no
    // result.
    const struct {
        const char *name;
        const char *found;  // null: none
    } cases[] = {
        {"/no/such/x.pdf", "/no/such/x.pdf"},
        {"\\no\\such\\x.pdf", "/no/such/x.pdf"},
        {"./x.pdf", "./x.pdf"},
        {"..\\x.pdf", "../x.pdf"},
        {"C:\\docs\\x.pdf", "C:/docs/x.pdf"},
        {"", nullptr},
        {"nowhere.pdf", nullptr},
    };
    for (const auto &c : cases) {
        std::optional<std::string> found = doc_find(c.name, medium.c_str());
        EXPECT_EQ(found.value_or("none"), c.found ? c.found : "none") << c.name;
    }
}

TEST_F(DocLookup, DocViewRefusesWithTheDocumentNamedWithoutItsAnchor)
{
    // These files exist, so their refusals are due to the type and not to a missing file. The
    // accepted extension is "htm"; "html" is refused.
    write_file(tree.Root() + "/doc/manual.html", "<p>x");
    write_file(tree.Root() + "/doc/README", "x");
    write_file(tree.Root() + "/doc/logo.gif", "x");
    // Null and empty names are refused in silence. With "missing.htm#intro" the anchor is cut off
    // before the extension is judged: the type passes and the search is what fails.
    const struct {
        const char *document;
        int result;
        const char *warning;  // null: none
    } cases[] = {
        {nullptr, DOC_NO_DOCUMENT, nullptr},
        {"", DOC_NO_DOCUMENT, nullptr},
        {"manual.html", DOC_ILLEGAL_TYPE, "Illegal document type: manual.html\n"},
        {"manual.html#intro", DOC_ILLEGAL_TYPE, "Illegal document type: manual.html\n"},
        {"logo.gif", DOC_ILLEGAL_TYPE, "Illegal document type: logo.gif\n"},
        {"README", DOC_NO_EXTENSION, "Illegal document type (no extension): README\n"},
        {"missing.pdf", DOC_NOT_FOUND, "Can't find document: missing.pdf\n"},
        {"missing.htm#intro", DOC_NOT_FOUND, "Can't find document: missing.htm\n"},
    };
    for (const auto &c : cases) {
        std::string name = c.document ? c.document : "(null)";
        // New for each case, so the warnings compared are those of this one call.
        MessageRecorder recorder(0);
        EXPECT_EQ(doc_view(c.document, nullptr), c.result) << name;
        std::vector<std::string> expected;
        if (c.warning)
            expected.push_back(c.warning);
        EXPECT_EQ(recorder.warnings(), expected) << name;
    }
}

// --- Menu data ------------------------------------------------------------------------------

std::string describe(const DocMenuData &menu)
{
    // Turns the menu data into text, so that products, order, separators and documents can be
    // compared at once. An entry without a document ends after the arrow.
    std::string text;
    for (const DocMenuProduct &product : menu) {
        text += "[" + product.name + "]\n";
        for (const DocMenuItem &item : product.items)
            text += item.separator ? std::string("  ---\n") : "  " + item.label + " -> " + item.document + "\n";
    }
    return text;
}

TEST(DocMenuRecords, ProductsLabelsSeparatorsAndEntriesWithoutADocument)
{
    // Mixes valid records with near misses. A record must start in the first column with the whole
    // word %MNU in either case, and needs a product and a label. Tabs separate as blanks do, words
    // after the document are ignored, and the last line needs no line end.
    std::istringstream in("# %MNU Commented out x.txt\n"
                          "%MNU Kelvane@Tools Admin@Guide admin.txt\n"
                          "%MNU Kelvane@Tools SEPARATOR\n"
                          "%MNU\tModels\tModel@Index\tindex.pdf\r\n"
                          "%mnu Kelvane@Tools Release@Notes notes.htm#fixes more words\n"
                          "%MNU Kelvane@Tools No@Document\n"
                          "%MNU Models\n"
                          " %MNU Models Indented x.txt\n"
                          "MNU Models Plain x.txt\n"
                          "%MNUX Models Other x.txt\n"
                          "%DVR doc/a doc/b\n"
                          "%MNU kelvane@tools Case case.txt\n"
                          "%MNU Models separator");
    DocMenuData menu;
    // Set before reading, since the debug text is sent for each record as it is taken in.
    debug_level = 1;
    MessageRecorder recorder(0);
    doc_read_menu_records(in, menu);
    // Products stand in the order of their first record, and later records join them: "Release
    // Notes" goes to Kelvane Tools although Models came in between. Each "@" turns into a blank.
    // Product names are compared with regard to case, so "kelvane tools" becomes a third product.
    EXPECT_EQ(describe(menu), "[Kelvane Tools]\n"
                              "  Admin Guide -> admin.txt\n"
                              "  ---\n"
                              "  Release Notes -> notes.htm#fixes\n"
                              "  No Document -> \n"
                              "[Models]\n"
                              "  Model Index -> index.pdf\n"
                              "  ---\n"
                              "[kelvane tools]\n"
                              "  Case -> case.txt\n");
    // Five entries and two separators make seven; the skipped lines leave no message.
    ASSERT_EQ(recorder.warnings().size(), 7u) << "one per record at debug level 1";
    EXPECT_EQ(recorder.warnings()[0], "MNU: product=(Kelvane Tools) menu=(Admin Guide) doc=(admin.txt)\n");
    EXPECT_EQ(recorder.warnings()[1], "MNU: product=(Kelvane Tools) menu=(SEPARATOR)\n");
    EXPECT_EQ(recorder.warnings()[4], "MNU: product=(Kelvane Tools) menu=(No Document) doc=()\n");
    // Put back by hand, because this test has no fixture whose SetUp would do it.
    debug_level = 0;
}

TEST_F(DocLookup, TheMenuDataComesFromTheNewestDvdFilesPastAnUnreadableOne)
{
    const std::string data = tree.Root() + "/data/";
    // Two versions of the same product file: only the higher number, 01001, may contribute to the
    // menu.
    write_file(data + "alpha01000.dvd", "%MNU Alpha Old old.txt\n");
    write_file(data + "alpha01001.dvd", "%MNU Alpha New new.txt\n");
    // Left out of the menu, while docs01000.dvd with its similar name is read.
    write_file(data + "doc02046.dvd", "%MNU Skipped Entry x.txt\n");
    write_file(data + "docs01000.dvd", "%MNU Docs Kept kept.txt\n");
    write_file(data + "beta01000.dvd", "%MNU Beta One one.txt\n");
    // A directory whose name ends like a menu file; the files beside it must still be read.
    fs::create_directories(data + "broken01000.dvd");
    // Opening a pipe for reading waits until there is a writer, and none ever comes here. A reader
    // that did not pass it over would hang the test.
    ASSERT_EQ(::mkfifo((data + "pipe01000.dvd").c_str(), 0600), 0);
    write_file(data + "gamma01000.dvd", "%MNU Gamma Two two.txt\n");
    write_file(data + "delta01000.dvd", "%MNU Delta Three three.txt\n");
    write_file(data + "notes.txt", "%MNU Notes Never x.txt\n");

    // Reads from the library that KVL_HOME names.
    DocMenuData menu = doc_read_dvds();
    std::vector<std::string> products;
    for (const DocMenuProduct &product : menu)
        products.push_back(describe({product}));
    // Sorted before comparing, so the test does not depend on the order in which the files are
    // visited.
    std::sort(products.begin(), products.end());
    EXPECT_EQ(products, (std::vector<std::string>{
                            "[Alpha]\n  New -> new.txt\n",
                            "[Beta]\n  One -> one.txt\n",
                            "[Delta]\n  Three -> three.txt\n",
                            "[Docs]\n  Kept -> kept.txt\n",
                            "[Gamma]\n  Two -> two.txt\n",
                        }));

    ::unsetenv("KVL_HOME");
    EXPECT_TRUE(doc_read_dvds().empty());
}

// --- The window ------------------------------------------------------------------------------

// The processes below this one whose command name is `name`, running or not yet reaped.
int children_named(const std::string &name)
{
    int found = 0;
    DIR *proc = ::opendir("/proc");
    // A value that no caller takes for "none left": waiting for zero children then fails instead
    // of passing unnoticed.
    if (!proc)
        return -1;
    while (dirent *entry = ::readdir(proc)) {
        // Entries of /proc that are processes have a number for a name; the rest is skipped.
        if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0])))
            continue;
        // Read with read(): a process may end while it is looked at.
        int fd = ::open((std::string("/proc/") + entry->d_name + "/stat").c_str(), O_RDONLY);
        // The process ended between listing and opening; it no longer counts.
        if (fd < 0)
            continue;
        char buffer[512];
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        ::close(fd);
        // A failed read gives an empty text, which has no brackets and is passed over below.
        std::string text(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
        // The command name stands in brackets and may hold brackets itself, so its end is the last
        // one on the line.
        std::size_t open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream rest(text.substr(close + 1));
        char state = 0;
        long parent = 0;
        // After the name come the state and the parent. From "812 (acroread) Z 790 ..." this takes
        // Z and 790. A child that has ended but has not been waited for keeps its entry, which is
        // how an unreaped reader is noticed.
        rest >> state >> parent;
        if (parent == ::getpid() && text.substr(open + 1, close - open - 1) == name)
            ++found;
    }
    ::closedir(proc);
    return found;
}

class DocsWindow : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        debug_level = 0;
        // Created empty: until a test calls fake_reader it adds no program to PATH.
        fs::create_directories(bin);
        ::setenv("PATH", (bin + ":" + saved_path).c_str(), 1);
    }
    void TearDown() override
    {
        ::setenv("PATH", saved_path.c_str(), 1);
        WindowTest::TearDown();
    }

    // A stand-in PDF reader named acroread in bin: it appends its arguments, one a line,
    // to reader.log.  `interpreter` is its #! line's program.
    void fake_reader(const std::string &interpreter = "/bin/sh")
    {
        write_file(bin + "/acroread", "#!" + interpreter + "\nprintf '%s\\n' \"$@\" >> '" + here("reader.log") +
                                          "'\n");
        // The file needs its execute permission to count as a program on PATH.
        fs::permissions(bin + "/acroread", fs::perms::owner_all);
    }

    // The reader has written `expected` and has been reaped.
    bool reader_ran(const std::string &expected)
    {
        // Events are dispatched while waiting. Both conditions must hold at once: the log alone
        // could be complete while the process is still running or not yet waited for. An empty
        // expectation also holds when no log was ever written.
        return gui::pump_until(toplevel, [&] {
            return read_file("reader.log") == expected && children_named("acroread") == 0;
        });
    }

    // Starts the window on a library with the given .dvd files and documents (paths
    // relative to the root, and their texts).
    void start_library(const std::vector<std::pair<std::string, std::string>> &files)
    {
        // The files are written before the window starts, because the Docs menu is built when the
        // library is opened.
        for (const auto &[path, text] : files)
            write_file(tree.Root() + "/" + path, text);
        // One model is enough for a valid table of contents and keeps the reading short.
        write_file(tree.Root() + "/data/vx_toc.dat",
                   toc_test::toc_text(toc_test::numbered_toc(1, Tarntoc_own_platform()).get()));
        start(tree.Root());
        // A failure here leaves only this function; the calling test still goes on with its next
        // statement.
        ASSERT_TRUE(ready());
    }

    static Widget submenu(Widget cascade)
    {
        Widget menu = nullptr;
        XtVaGetValues(cascade, XmNsubMenuId, &menu, nullptr);
        return menu;
    }
    static std::vector<Widget> children(Widget w)
    {
        // Xt hands out its own array of children. The copy returned stays unchanged when widgets
        // are added or destroyed later.
        WidgetList list = nullptr;
        Cardinal count = 0;
        XtVaGetValues(w, XmNchildren, &list, XmNnumChildren, &count, nullptr);
        return std::vector<Widget>(list, list + count);
    }
    // The Docs menu as text: each product, then its entries ("-" before an insensitive
    // one) and separators.
    static std::string docs_menu_text()
    {
        // The fifth button of the menu bar; its pull-down is looked up anew each time because
        // opening a library replaces it.
        Widget menu = submenu(cascade_btns[4]);
        std::string text = std::string(XtName(menu)) + "\n";
        for (Widget product : children(menu)) {
            text += "[" + std::string(XtName(product)) + "]\n";
            for (Widget entry : children(submenu(product))) {
                // Told apart by widget class, since a separator has no sensitivity worth showing.
                if (XtIsSubclass(entry, xmSeparatorGadgetClass))
                    text += "  ---\n";
                else
                    text += std::string(XtIsSensitive(entry) ? "  " : "  -") + XtName(entry) + "\n";
            }
        }
        return text;
    }
    // The pull-downs of that name under the menu bar's menu shells, not being destroyed.
    static int menus_named(const std::string &name)
    {
        int count = 0;
        // Reads the core part directly, as the pull-downs hang in popup shells, which are not
        // among the ordinary children. Xt only marks a widget when it is destroyed and removes it
        // later, so one that is marked must not be counted.
        for (Cardinal i = 0; i < menubar->core.num_popups; ++i)
            for (Widget pane : children(menubar->core.popup_list[i]))
                count += name == XtName(pane) && !pane->core.being_destroyed;
        return count;
    }
    static Widget docs_entry(const std::string &product, const std::string &entry)
    {
        // Goes by widget names, which are the product and the label with their blanks.
        for (Widget p : children(submenu(cascade_btns[4])))
            if (product == XtName(p))
                for (Widget e : children(submenu(p)))
                    if (entry == XtName(e))
                        return e;
        // Records the failure and returns null, as the callers use the result within an
        // expression, where a fatal assertion is not possible.
        ADD_FAILURE() << "no entry " << product << " / " << entry;
        return nullptr;
    }

    // Read when the fixture is constructed, before SetUp puts bin in front; TearDown restores this
    // value.
    std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    std::string bin = here("bin");
    LibraryTree tree{"lib"};
};

TEST_F(DocsWindow, TheDocsMenuHasTheProductsEntriesAndSeparatorsOfTheDvdFiles)
{
    start_library({
        {"data/tools01000.dvd", "%MNU Kelvane@Tools Admin@Guide admin.txt\n"
                                "%MNU Kelvane@Tools separator\n"
                                "%MNU Kelvane@Tools Missing@Manual missing.pdf\n"
                                "%MNU Kelvane@Tools No@Document\n"
                                "%MNU Models Release@Notes notes.htm#fixes\n"
                                "%MNU Models separator\n"},
        {"doc/admin.txt", "The administration guide.\n"},
        {"doc/kelvane/html/notes.htm", "<title>Notes</title><p>Fixes<a name=fixes>here</a>"},
    });
    // An entry whose document is missing or was not given is shown but insensitive. The separator
    // that ends Models is left out, since nothing follows it, while the one between two entries
    // stays.
    EXPECT_EQ(docs_menu_text(), "doc_menu\n"
                                "[Kelvane Tools]\n"
                                "  Admin Guide\n"
                                "  ---\n"
                                "  -Missing Manual\n"
                                "  -No Document\n"
                                "[Models]\n"
                                "  Release Notes\n");
    // The helper reports false when the entry cannot be activated.
    EXPECT_FALSE(gui::activate(docs_entry("Kelvane Tools", "No Document")));

    ASSERT_TRUE(gui::activate(docs_entry("Kelvane Tools", "Admin Guide")));
    ASSERT_NE(doc_text_shell(), nullptr);
    EXPECT_TRUE(gui::is_up(doc_text_shell()));
    EXPECT_EQ(gui::text_of(gui::need(doc_text_shell(), "*scrolling")), "The administration guide.\n");

    // The anchor plays no part in finding notes.htm, but it has to arrive in the help window: the
    // location shown keeps "#fixes".
    ASSERT_TRUE(gui::activate(docs_entry("Models", "Release Notes")));
    Widget help = doc_help_shell();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(gui::text_of(gui::need(help, "*docLoc")), tree.Root() + "/doc/kelvane/html/notes.htm#fixes");
    EXPECT_EQ(gui::text_of(gui::need(help, "*docTitle")), "Notes");
}

TEST_F(DocsWindow, OpeningAnotherLibraryBuildsTheMenuAgain)
{
    // guide.txt is not in this library, so its entry starts out insensitive.
    start_library({{"data/tools01000.dvd", "%MNU Tools Guide guide.txt\n"}});
    EXPECT_EQ(docs_menu_text(), "doc_menu\n[Tools]\n  -Guide\n");

    struct Step {
        std::string library;
        std::string menu;
    };
    // A library without menu files. The pull-down then goes by another name, docs_menu, and has no
    // products.
    LibraryTree bare("bare");
    LibraryTree other("other");
    write_file(other.Root() + "/data/models01000.dvd", "%MNU Models Index index.txt\n%MNU Models Guide guide.txt\n");
    write_file(other.Root() + "/doc/guide.txt", "x\n");
    // Goes from a built menu to the one without products, to a different built one and back to the
    // first library, so both replacing and restoring are covered.
    for (const Step &step : std::vector<Step>{
             {bare.Root(), "docs_menu\n"},
             {other.Root(), "doc_menu\n[Models]\n  -Index\n  Guide\n"},
             {tree.Root(), "doc_menu\n[Tools]\n  -Guide\n"},
         }) {
        SCOPED_TRACE(step.library);
        // Registered before the dialog is opened, as it is answered from within the activation
        // below: the new path is entered first, then OK is pressed.
        responder->answer("OK", [&](Widget shell) { gui::set_text(gui::need(shell, "*kvl_home"), step.library); });
        ASSERT_TRUE(gui::activate(item("file_menu.open_library")));
        ASSERT_TRUE(ready());
        EXPECT_EQ(docs_menu_text(), step.menu);
        // Tests whether the expected text begins with "doc_menu"; "docs_menu" does not, as it has
        // an "s" where the underscore would be. So one built menu is expected, or none.
        EXPECT_EQ(menus_named("doc_menu"), step.menu.rfind("doc_menu", 0) == 0 ? 1 : 0)
            << "the menu built before is gone";
    }
}

TEST_F(DocsWindow, TheTextViewerShowsOneFileAtATimeAndKeepsItOnAFailure)
{
    // "two.TXT" checks that the extension is recognized in upper case too, and the empty file is
    // one of the failures tried later.
    start_library({{"doc/one.txt", "first file\n"}, {"doc/two.TXT", "second file\n"}, {"doc/empty.txt", ""}});
    MessageRecorder recorder(0);
    ASSERT_EQ(doc_view("one.txt", nullptr), DOC_SHOWN);
    Widget shell = doc_text_shell();
    ASSERT_NE(shell, nullptr);
    // Lets the window system catch up, so that the state and the properties asked for next are
    // those of the finished window.
    gui::settle(shell);
    EXPECT_TRUE(gui::is_up(shell));
    EXPECT_EQ(gui::shell_title(shell), "Text Viewer");
    XClassHint hint{};
    // Asks the X server for the property, which is what a window manager sees, rather than the
    // widget's resources. Both strings belong to the caller and are freed below.
    ASSERT_TRUE(XGetClassHint(dpy, XtWindow(shell), &hint));
    EXPECT_STREQ(hint.res_name, "Vx_Browser");
    EXPECT_STREQ(hint.res_class, "Vx_Browser");
    XFree(hint.res_name);
    XFree(hint.res_class);
    EXPECT_EQ(gui::text_of(gui::need(shell, "*rc_h.file_label")), "File: ");

    // The path in the label, the icon name and the text have to change together; a viewer that
    // updated only some of them would name one file and show another.
    auto shows = [&](const std::string &path, const std::string &text) {
        EXPECT_EQ(gui::text_of(gui::need(shell, "*frame_t_label")), path);
        char *icon = nullptr;
        // Xt returns a pointer to its own string here, so it is copied for the comparison and not
        // freed.
        XtVaGetValues(shell, XmNiconName, &icon, nullptr);
        EXPECT_EQ(std::string(icon ? icon : ""), path);
        EXPECT_EQ(gui::text_of(gui::need(shell, "*scrolling")), text);
    };
    shows(tree.Root() + "/doc/one.txt", "first file\n");
    ASSERT_EQ(doc_view("two.TXT", nullptr), DOC_SHOWN);
    shows(tree.Root() + "/doc/two.TXT", "second file\n");

    fs::create_directories("folder.txt");
    // A named pipe nobody writes to: reading it as a document would block the window.
    ASSERT_EQ(::mkfifo("pipe.txt", 0600), 0);
    // The result stays DOC_SHOWN, because it tells that the document was passed to a viewer; that
    // the file could not be displayed is said by a warning. The names with "./" are taken as they
    // stand, without a search of the library.
    for (const char *failing : {"empty.txt", "/no/such/file.txt", "./folder.txt", "./pipe.txt"})
        EXPECT_EQ(doc_view(failing, nullptr), DOC_SHOWN) << failing;
    EXPECT_EQ(recorder.warnings(), (std::vector<std::string>{
                                       "File is empty: " + tree.Root() + "/doc/empty.txt",
                                       "File not found: /no/such/file.txt",
                                       "File not found: ./folder.txt",
                                       "File not found: ./pipe.txt",
                                   }));
    // After four failures the viewer still has the file shown last, with its label and icon name.
    shows(tree.Root() + "/doc/two.TXT", "second file\n");

    // Dismiss and the window manager's close put it away; the next document brings it
    // back.
    ASSERT_TRUE(gui::activate(gui::need(shell, "*Dismiss")));
    gui::settle(shell);
    EXPECT_FALSE(gui::is_up(shell));
    ASSERT_EQ(doc_view("one.txt", nullptr), DOC_SHOWN);
    gui::settle(shell);
    EXPECT_TRUE(gui::is_up(shell));
    // The request a window manager sends on closing. It must hide the shell and not destroy it,
    // since the same widget is expected again below.
    gui::close_window(shell);
    gui::settle(shell);
    EXPECT_FALSE(gui::is_up(shell));
    ASSERT_EQ(doc_view("two.TXT", nullptr), DOC_SHOWN);
    EXPECT_EQ(doc_text_shell(), shell);
    gui::settle(shell);
    EXPECT_TRUE(gui::is_up(shell));
}

// The text viewer opens wide enough for the document's longest line, at least 80 and at
// most 100 columns; a wider line scrolls.
TEST_F(DocsWindow, TheTextViewerIsAsWideAsTheLongestLineUpToOneHundredColumns)
{
    // Ends each line in a visible mark at its last column: line(86) is 85 times "x" and one "|".
    auto line = [](int columns) { return std::string(columns - 1, 'x') + "|\n"; };
    // Ten tabs reach column 80 and six characters follow, so tabs.txt is 86 columns wide like
    // readme.txt, though it has far fewer characters.
    start_library({{"doc/short.txt", "a short note\n"},
                   {"doc/readme.txt", "first line\n" + line(86) + "last line\n"},
                   {"doc/tabs.txt", "\t\t\t\t\t\t\t\t\t\t" + line(6)},  // 86 columns
                   {"doc/hundred.txt", line(100)},
                   {"doc/wide.txt", line(130) + line(20)}});
    struct Case {
        const char *document;
        bool fits;       // the longest line shows whole, with nothing to scroll across
        // An index into the widths collected so far, so it must name a case further up in the
        // table.
        int same_width;  // an earlier case whose width the viewer has, or -1: wider than the last
    } cases[] = {
        {"short.txt", true, -1}, {"readme.txt", true, -1}, {"tabs.txt", true, 1},
        {"hundred.txt", true, -1}, {"wide.txt", false, 3}, {"short.txt", true, 0},
    };
    std::vector<Dimension> widths;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.document);
        ASSERT_EQ(doc_view(c.document, nullptr), DOC_SHOWN);
        Widget shell = doc_text_shell();
        gui::settle(shell);
        Widget text = gui::need(shell, "*scrolling");
        Widget bar = nullptr;
        // The scrolled window around the text owns the bar.
        XtVaGetValues(XtParent(text), XmNhorizontalScrollBar, &bar, nullptr);
        int minimum = 0, maximum = 0, slider = 0;
        if (bar)
            XtVaGetValues(bar, XmNminimum, &minimum, XmNmaximum, &maximum, XmNsliderSize, &slider, nullptr);
        // There is nothing to scroll when the bar does not exist, is not managed, or has a slider
        // as long as its whole range.
        bool fits = !bar || !XtIsManaged(bar) || slider >= maximum - minimum;
        EXPECT_EQ(fits, c.fits);
        Dimension width = 0;
        XtVaGetValues(shell, XmNwidth, &width, nullptr);
        if (c.same_width >= 0) {
            EXPECT_EQ(width, widths[c.same_width]);
        } else if (!widths.empty()) {
            // Compares with the case just before. The first case has nothing before it and is only
            // checked for fitting.
            EXPECT_GT(width, widths.back()) << "wider than the document before";
        }
        widths.push_back(width);
        // The loop variable refers into the array, so its address tells which case is running.
        if (&c == &cases[1])
            gui::save_screenshot(shell, "readme");
    }
}

TEST_F(DocsWindow, HtmlOpensTheHelpWindowAtTheAnchorAndReusesIt)
{
    start_library({{"doc/admin/html/first.htm", "<title>First</title><p>one<a name=later>later</a>"},
                   {"doc/admin/html/second.HTM", "<title>Second</title><p>two"}});
    ASSERT_EQ(doc_view("first.htm#later", nullptr), DOC_SHOWN);
    Widget help = doc_help_shell();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(gui::text_of(gui::need(help, "*docLoc")), tree.Root() + "/doc/admin/html/first.htm#later");

    // Closes the window in the help widget's own way. The shell has to survive this, as the next
    // document is expected in the same one.
    XqhfExitWindow(XqhfGetHtmlWidget(help));
    gui::settle(help);
    EXPECT_FALSE(gui::is_up(help));
    ASSERT_EQ(doc_view("second.HTM", nullptr), DOC_SHOWN);
    EXPECT_EQ(doc_help_shell(), help);
    gui::settle(help);
    EXPECT_TRUE(gui::is_up(help));
    EXPECT_EQ(gui::text_of(gui::need(help, "*docTitle")), "Second");
}

TEST_F(DocsWindow, ThePdfReaderGetsTheDocumentAndIsReapedOrItsAbsenceIsTold)
{
    start_library({{"doc/kelvane/manuals/guide.pdf", "%PDF\n"}});
    // Lies in the working directory under a name that a reader given it unchanged could take for
    // an option.
    write_file("-o.pdf", "%PDF\n");
    ::setenv("PATH", bin.c_str(), 1);
    const std::string path = tree.Root() + "/doc/kelvane/manuals/guide.pdf";
    const struct {
        const char *what;
        const char *interpreter;  // null: no reader on PATH
        const char *document;
        // The log grows over the cases, so a run that started no reader is expected to leave it as
        // it was.
        std::string log;          // all the reader was given so far
        std::string warning;      // "" for none
    } cases[] = {
        {"missing", nullptr, "guide.pdf", "",
         "Adobe Acrobat reader not found in PATH.\n"
         "The selected document requires the Adobe Acrobat reader (acroread)\n"
         "be installed and located by your $PATH environment variable.\n"
         "If you already have acroread installed, ensure its location is in your $PATH.\n"
         "A free copy of the reader can be obtained from its maker, Adobe.\n"},
        {"cannot run", "/no/such/interpreter", "guide.pdf", "",
         "Can't run " + bin + "/acroread: No such file or directory\n"},
        {"runs", "/bin/sh", "guide.pdf", path + "\n", ""},
        {"runs again", "/bin/sh", "guide.pdf", path + "\n" + path + "\n", ""},
        {"a name like an option", "/bin/sh", "-o.pdf", path + "\n" + path + "\n./-o.pdf\n", ""},
    };
    // The order matters: "missing" needs bin still without a reader, and a script once written
    // stays there for the cases after it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // In "cannot run" the script exists and may be executed, but the program on its #! line
        // does not exist. The system reports that as "No such file or directory", and the message
        // names the script.
        if (c.interpreter)
            fake_reader(c.interpreter);
        MessageRecorder recorder(0);
        EXPECT_EQ(doc_view(c.document, nullptr), DOC_SHOWN);
        // Checked before the warnings, because it dispatches events until the reader is gone, and
        // a failure to start it may be told only during that time. The last case expects "./" in
        // front of the name.
        EXPECT_TRUE(reader_ran(c.log)) << read_file("reader.log");
        EXPECT_EQ(recorder.warnings(), c.warning.empty() ? std::vector<std::string>{}
                                                         : std::vector<std::string>{c.warning});
    }
    // Were the signal ignored, the kernel would discard ended children by itself, and the check
    // that none is left would prove nothing about the program's own waiting.
    struct sigaction child {};
    ASSERT_EQ(::sigaction(SIGCHLD, nullptr, &child), 0);
    EXPECT_EQ(child.sa_handler, SIG_DFL) << "children are reaped, not ignored";
}

TEST_F(DocsWindow, TheToolbarAndTheHelpButtonsOpenTheirDocuments)
{
    start_library({{"doc/kelvane/manuals/vxqm.pdf", "%PDF\n"},
                   {"doc/admin/help/asetlib.pdf", "%PDF\n"},
                   {"doc/admin/help/auserop.pdf", "%PDF\n"},
                   {"doc/admin/help/asvtrans.pdf", "%PDF\n"}});
    fake_reader();
    const std::string help = tree.Root() + "/doc/admin/help/";
    std::string log;
    const struct {
        const char *what;
        // Opens what is needed, presses Help and closes the dialog again, so that the next case
        // starts from the plain window.
        std::function<void()> press;
        std::string document;
    } cases[] = {
        {"toolbar", [] { gui::activate(item("toolbar.docs")); },
         tree.Root() + "/doc/kelvane/manuals/vxqm.pdf"},
        {"library dialog",
         [this] {
             // Registered before the menu entry is activated, since the dialog is answered from
             // within that call: Help is pressed while it is up, and Cancel then closes it without
             // changing the library.
             responder->answer("Cancel", [](Widget shell) { gui::activate(gui::need(shell, "*Help")); });
             gui::activate(item("file_menu.open_library"));
         },
         help + "asetlib.pdf"},
        {"user options",
         [] {
             gui::activate(item("file_menu.user_options"));
             // This dialog is operated directly after it has been opened, without the responder;
             // pressing Help leaves it up, so Cancel is still needed.
             gui::activate(gui::need(item("options_dialog"), "*action.Help"));
             gui::activate(gui::need(item("options_dialog"), "*action.Cancel"));
         },
         help + "auserop.pdf"},
        {"save transcript",
         [] {
             gui::activate(item("file_menu.save_transcript"));
             Widget box = item("file_sb");
             // These buttons belong to the Motif file selection box and are asked for by their
             // part, not by a widget name.
             gui::activate(XmFileSelectionBoxGetChild(box, XmDIALOG_HELP_BUTTON));
             gui::activate(XmFileSelectionBoxGetChild(box, XmDIALOG_CANCEL_BUTTON));
         },
         help + "asvtrans.pdf"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.press();
        // Added after the press and before the wait: the log must then hold each earlier document
        // and this one, once each and in order.
        log += c.document + "\n";
        EXPECT_TRUE(reader_ran(log)) << read_file("reader.log");
        // The window must be usable again before the next case opens another dialog.
        EXPECT_TRUE(ready());
    }
}

}  // namespace
