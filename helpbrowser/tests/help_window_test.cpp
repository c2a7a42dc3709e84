// The help window on the test program's X server, as the tool opens it: its parts and
// labels, links followed relative to the document, the history, anchors, search,
// saving, printing through a command, closing and cloning, the keys, and a screenshot
// of a page with an image.

// Before the X headers, whose macro None would take the name of an enumerator.
#include "subs_child.h"

#include "html_view.h"

#include "image_files.h"

#include "XqhfP.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <Xm/Xm.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace gui = tavre::gui;
namespace fs = std::filesystem;

namespace {

// Returns the bytes of a file, or an empty string when it cannot be opened. The printing test
// relies on that: it polls a file that the command may not have created yet.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates the directories a test page needs on the way. A bare name such as "a.htm" has an empty
// parent and goes straight into the working directory.
void writeFile(const std::string &path, const std::string &text)
{
    fs::path parent = fs::path(path).parent_path();
    if (!parent.empty())
        fs::create_directories(parent);
    // The stream is a temporary that is closed at the end of this statement, so the window can
    // read the complete file right afterwards.
    std::ofstream(path) << text;
}

// The absolute path of a name in the working directory. The window reports absolute locations, so
// the expected values are built with this too.
std::string here(const std::string &name)
{
    return (fs::current_path() / name).string();
}

// Each test gets its own test application, writes its pages into the working directory and opens
// one with show(). Until then shell and html are null, and the helpers that look into the window
// must not be called.
class HelpWindow : public ::testing::Test {
protected:
    void SetUp() override { app = open_help_app(); }

    // Shows a file of the working directory in the help window.
    void show(const std::string &name)
    {
        // The ASSERT macros leave the enclosing function with a plain return, so show() has to
        // stay a void function.
        shell = XqhfShowFile(app.dpy, here(name).c_str());
        ASSERT_NE(shell, nullptr);
        html = XqhfGetHtmlWidget(shell);
        ASSERT_NE(html, nullptr);
        // Lets the pending events be processed, so that a test starts from a window that is up and
        // laid out.
        gui::settle(shell);
    }
    XqhfWindow *window() const { return XqhfWindowOf(html); }
    // The "*" in front matches at any depth below the shell, so callers give just the widget's
    // name and not its path.
    std::string field(const char *name) const { return gui::text_of(gui::need(shell, std::string("*") + name)); }
    std::string location() const { return field("docLoc"); }
    std::string title() const { return field("docTitle"); }
    std::string status() const { return field("statusLine"); }
    bool sensitive(const char *button) const { return XtIsSensitive(gui::need(shell, std::string("*buttonBar.") + button)); }
    // A button or menu entry pressed, or a link clicked.  The server's answers are
    // processed afterwards, so that a dialog answered meanwhile is seen gone before the
    // next one.
    bool press(const char *path)
    {
        // The result is kept until the window has settled, so a test can both assert that the
        // control took the press and look at its effect on the next line.
        bool pressed = gui::activate(gui::need(shell, path));
        gui::settle(shell);
        return pressed;
    }
    bool click(const std::string &text)
    {
        bool clicked = html_click(html, text);
        gui::settle(shell);
        return clicked;
    }
    // Answers the next prompt with a text.
    static std::function<void(Widget)> typing(const std::string &text)
    {
        // The text is captured by value: the responder calls the function later, when a temporary
        // such as the result of here() is long gone.
        return [text](Widget dialog) { gui::set_text(gui::need(dialog, "*Text"), text); };
    }

    gui::TestApp app;
    Widget shell = nullptr;
    Widget html = nullptr;
};

// --- The window --------------------------------------------------------------------

TEST_F(HelpWindow, ShowFileOpensTheWindowWithItsPartsAndTheDocument)
{
    writeFile("doc/a.htm", "<title>The first page</title><p>Hello");
    show("doc/a.htm");
    EXPECT_STREQ(XtName(shell), "Help");
    EXPECT_EQ(gui::shell_title(shell), "vx_admin HTML Help");
    EXPECT_EQ(title(), "The first page");
    EXPECT_EQ(location(), here("doc/a.htm")) << "shown without localfile:";
    EXPECT_EQ(window()->location, "localfile:" + here("doc/a.htm"));
    EXPECT_EQ(window()->home, window()->location);
    EXPECT_EQ(gui::text_of(gui::need(shell, "*docTitleLabel")), "Document Title:");
    EXPECT_EQ(gui::text_of(gui::need(shell, "*docLocLabel")), "Location:");
    for (const char *path : {"top.menuBar", "top.buttonBarFrame.buttonBar", "top.statusLine", "top.textvp.text",
                             "top.keypress", "top.textvp.vScrollBar", "top.textvp.hScrollBar"})
        EXPECT_NE(gui::find(shell, path), nullptr) << path;
    std::vector<std::string> buttons;
    // The loop has a single element; it just gives the button bar a name. The array behind
    // XmNchildren belongs to the widget and must not be freed.
    for (Widget w : {gui::find(shell, "*buttonBar")}) {
        WidgetList children;
        Cardinal count;
        XtVaGetValues(w, XmNchildren, &children, XmNnumChildren, &count, nullptr);
        for (Cardinal i = 0; i < count; ++i)
            buttons.push_back(XtName(children[i]));
    }
    // The order counts as well as the names. There is no mainTOC here; that button is the subject
    // of the next test, which sets QHELP_TOC.
    EXPECT_EQ(buttons, (std::vector<std::string>{"exit", "search", "search_again", "back", "forward", "home"}));
    EXPECT_EQ(gui::text_of(gui::need(shell, "*buttonBar.exit")), "Close");
    EXPECT_EQ(gui::text_of(gui::need(shell, "*_pulldown.printpostscript")), "Print...");
    EXPECT_FALSE(sensitive("back"));
    EXPECT_FALSE(sensitive("forward"));
    EXPECT_EQ(window()->urls.size(), 1u);
}

TEST_F(HelpWindow, TheTableOfContentsButtonFollowsQhelpToc)
{
    writeFile("toc.htm", "<title>Contents</title><p>all");
    writeFile("a.htm", "<p>a");
    // Set before show(), so that the variable is there when the window builds its button bar.
    setenv("QHELP_TOC", here("toc.htm").c_str(), 1);
    show("a.htm");
    ASSERT_TRUE(press("*buttonBar.mainTOC"));
    EXPECT_EQ(title(), "Contents");
    // The variable now names a file that was not written. A second window still has the button,
    // since need() finds it, but it is greyed out. The first window is left as it was.
    setenv("QHELP_TOC", here("missing.htm").c_str(), 1);
    Widget other = XqhfCreateStdWindow(app.dpy);
    EXPECT_FALSE(XtIsSensitive(gui::need(other, "*buttonBar.mainTOC")));
}

// --- Links and history -------------------------------------------------------------

TEST_F(HelpWindow, LinksResolveAgainstTheDocumentAndBackAndForwardMoveThroughTheHistory)
{
    // The pages lie in two directories so that a wrong base shows: "../b.htm" from dir/sub must
    // give dir/b.htm, and "c.htm" from there dir/c.htm.
    writeFile("dir/sub/a.htm", "<title>A</title><p><a href=\"../b.htm\">to b</a>");
    writeFile("dir/b.htm", "<title>B</title><p><a href=\"c.htm\">to c</a> <a href=\"d.htm\">to d</a>");
    writeFile("dir/c.htm", "<title>C</title><p>c");
    writeFile("dir/d.htm", "<title>D</title><p>d");
    show("dir/sub/a.htm");
    ASSERT_TRUE(click("to b"));
    EXPECT_EQ(location(), here("dir/b.htm")) << "the parent directory of the document's";
    EXPECT_EQ(window()->location, "localfile:" + here("dir/b.htm"));
    ASSERT_TRUE(click("to c"));
    EXPECT_EQ(title(), "C");
    EXPECT_TRUE(sensitive("back"));
    EXPECT_FALSE(sensitive("forward"));

    ASSERT_TRUE(press("*buttonBar.back"));
    EXPECT_EQ(title(), "B") << "back after two links returns to the second document";
    EXPECT_TRUE(sensitive("forward"));
    ASSERT_TRUE(press("*buttonBar.forward"));
    EXPECT_EQ(title(), "C");
    ASSERT_TRUE(press("*buttonBar.back"));
    // At this point the history is A, B, C with B current. Following the link to D cuts C off and
    // appends D, which leaves A, B, D.
    ASSERT_TRUE(click("to d"));
    EXPECT_EQ(title(), "D");
    EXPECT_FALSE(sensitive("forward")) << "a new link drops what lay ahead";
    EXPECT_EQ(window()->titles, (std::vector<std::string>{"A", "B", "D"}));

    ASSERT_TRUE(press("*buttonBar.back"));
    ASSERT_TRUE(press("*buttonBar.back"));
    EXPECT_EQ(title(), "A");
    EXPECT_FALSE(sensitive("back"));
    ASSERT_TRUE(press("*buttonBar.home"));
    EXPECT_EQ(title(), "A");
    // The window stood on A with B and D ahead. Home cuts those off and appends the home document,
    // which is A again, so the two entries are A and A.
    EXPECT_EQ(window()->urls.size(), 2u) << "home adds an entry after the current one";
}

// The sample library's pages link to one another, so that its help window shows links,
// anchors, Back and Forward at work.
TEST_F(HelpWindow, TheSampleLibrarysPagesLinkToEachOther)
{
    // The directory is a macro set by the build. These are the real pages of the sample library,
    // so a change of their titles or link texts has to be made here too.
    const std::string dir = SAMPLE_HTML_DIR;
    shell = XqhfShowFile(app.dpy, (dir + "/kt51.htm").c_str());
    ASSERT_NE(shell, nullptr);
    html = XqhfGetHtmlWidget(shell);
    gui::settle(shell);
    gui::DialogResponder responder(shell);  // any error dialog is recorded, and fails the test
    EXPECT_EQ(title(), "kt51");
    ASSERT_TRUE(click("Ports"));
    EXPECT_EQ(title(), "kt51 ports");
    ASSERT_TRUE(click("timing versions"));
    EXPECT_EQ(title(), "kt51 timing versions");
    ASSERT_TRUE(click("outputs"));
    // The location keeps the anchor after the "#", although the file itself is opened without it.
    EXPECT_EQ(window()->location, "localfile:" + dir + "/kt51ports.htm#outputs");
    ASSERT_TRUE(click("kt51 overview"));
    EXPECT_EQ(title(), "kt51");
    ASSERT_TRUE(click("Timing versions"));
    EXPECT_EQ(title(), "kt51 timing versions");
    // A page visited again gets a new entry and does not move back to its old one: "kt51 ports"
    // and "kt51" each appear twice, and the six entries match the first page and five clicks.
    EXPECT_EQ(window()->titles, (std::vector<std::string>{"kt51", "kt51 ports", "kt51 timing versions", "kt51 ports",
                                                          "kt51", "kt51 timing versions"}));
    ASSERT_TRUE(press("*buttonBar.back"));
    EXPECT_EQ(title(), "kt51");
    ASSERT_TRUE(press("*buttonBar.forward"));
    EXPECT_EQ(title(), "kt51 timing versions");
    // The message after << is evaluated only when the expectation fails, so seen()[0] is not
    // touched while the list is empty.
    EXPECT_TRUE(responder.seen().empty()) << responder.seen()[0].message;
}

TEST_F(HelpWindow, TheStatusLineShowsTheLinkUnderThePointerAndIsEmptyOffALink)
{
    writeFile("a.htm", "<title>A</title><p><a href=\"b.htm\">to b</a>");
    writeFile("b.htm", "<title>B</title><p>plain text");
    show("a.htm");
    int x, y;
    // Yields a point on the text in the coordinates of the HTML widget, which is what move()
    // takes.
    ASSERT_TRUE(html_point_of(html, "to b", &x, &y));
    gui::move(html, x, y);
    gui::settle(shell);
    EXPECT_EQ(status(), "localfile:" + here("b.htm"));

    // The link loads another document: the pointer is over no link any more.
    ASSERT_TRUE(click("to b"));
    EXPECT_EQ(title(), "B");
    EXPECT_EQ(status(), "");
    ASSERT_TRUE(press("*buttonBar.back"));
    // Page A has the link again, but the test has sent no movement over it since it was loaded, so
    // no address is due yet.
    EXPECT_EQ(status(), "");
}

// Leaving the window clears the address; back on the link, it shows again.
TEST_F(HelpWindow, ThePointerLeavingTheWindowClearsTheAddress)
{
    writeFile("a.htm", "<title>A</title><p><a href=\"b.htm\">to b</a> plain");
    show("a.htm");
    int x, y;
    ASSERT_TRUE(html_point_of(html, "to b", &x, &y));
    // The second round shows that clearing the line did not lose track of the link: the same point
    // must bring the address back after the pointer has left and returned.
    for (int round = 0; round < 2; ++round) {
        gui::move(html, x, y);
        gui::settle(shell);
        EXPECT_EQ(status(), "localfile:" + here("b.htm")) << round;
        gui::cross(html, false);
        gui::settle(shell);
        EXPECT_EQ(status(), "") << round;
        gui::cross(html, true);
    }
}

// The status line keeps its height whether it shows an address or nothing, so the
// document never moves under a pointer that enters or leaves a link, and a click at the
// spot the pointer rests on lands on the link it points at.
TEST_F(HelpWindow, PointingAtALinkLeavesTheDocumentWhereItIs)
{
    writeFile("a.htm", "<title>A</title><p>plain words <a href=\"b.htm\">to b</a><p>more words");
    writeFile("b.htm", "<title>B</title><p>b");
    show("a.htm");
    // Turns a point of the HTML widget into screen coordinates. If the status line grew or shrank,
    // the widget would shift within the window and the same point would give another result.
    auto screen_of = [this](int x, int y) {
        Position sx = 0, sy = 0;
        XtTranslateCoords(html, static_cast<Position>(x), static_cast<Position>(y), &sx, &sy);
        return std::make_pair(int(sx), int(sy));
    };
    int link_x, link_y, plain_x, plain_y;
    ASSERT_TRUE(html_point_of(html, "to b", &link_x, &link_y));
    ASSERT_TRUE(html_point_of(html, "plain words", &plain_x, &plain_y));
    const auto origin = screen_of(0, 0);

    // One pixel at a time onto the link and off it again.
    for (int step = 0; step < 4; ++step) {
        // Each step lands on a slightly different pixel of the link, so the address is shown,
        // cleared and shown again four times, with the widget's corner compared after each change.
        gui::move(html, link_x + step, link_y);
        gui::settle(shell);
        EXPECT_EQ(status(), "localfile:" + here("b.htm"));
        EXPECT_EQ(screen_of(0, 0), origin) << "pointing at the link, step " << step;
        gui::move(html, plain_x, plain_y);
        gui::settle(shell);
        EXPECT_EQ(status(), "");
        EXPECT_EQ(screen_of(0, 0), origin) << "pointing away, step " << step;
    }

    // The pointer rests on the link's spot of the screen; the click comes right there.
    const auto spot = screen_of(link_x, link_y);
    gui::move(html, link_x, link_y);
    gui::settle(shell);
    const auto now = screen_of(0, 0);
    // The spot on the screen was taken before the pointer moved, the widget's corner after it. Had
    // the document slid down by 20 pixels, the click would fall 20 pixels higher in it, just as
    // for a hand that holds the mouse still.
    gui::click(html, spot.first - now.first, spot.second - now.second);
    gui::settle(shell);
    EXPECT_EQ(title(), "B");
}

TEST_F(HelpWindow, TheWindowKeepsItsSizeWhetherADocumentNeedsAScrollBarOrNot)
{
    // Two hundred paragraphs are far more than the window can show, while the short page fits, so
    // moving between them makes the vertical scroll bar come and go.
    std::string tall = "<title>Tall</title><p><a href=\"short.htm\">to short</a>";
    for (int i = 0; i < 200; ++i)
        tall += "<p>line " + std::to_string(i);
    writeFile("tall.htm", tall);
    writeFile("short.htm", "<title>Short</title><p><a href=\"tall.htm\">to tall</a>");
    // Read afresh at each call, since the shell's size is what the documents must not change.
    auto size = [this] {
        Dimension width = 0, height = 0;
        XtVaGetValues(shell, XmNwidth, &width, XmNheight, &height, nullptr);
        return std::make_pair(width, height);
    };
    show("short.htm");
    const auto first = size();
    ASSERT_TRUE(click("to tall"));
    ASSERT_EQ(title(), "Tall");
    EXPECT_TRUE(XtIsManaged(gui::need(shell, "*textvp.vScrollBar")));
    EXPECT_EQ(size(), first) << "the scroll bar takes its room from the document";
    ASSERT_TRUE(press("*buttonBar.back"));
    EXPECT_EQ(size(), first);

    // A size the user gave the window stays too.
    XtVaSetValues(shell, XmNwidth, 700, XmNheight, 500, nullptr);
    gui::settle(shell);
    const auto chosen = size();
    // The history holds the short page and the tall one, with the short one current, so Forward
    // brings the scroll bar back in a window of the chosen size.
    ASSERT_TRUE(press("*buttonBar.forward"));
    ASSERT_EQ(title(), "Tall");
    EXPECT_EQ(size(), chosen);
}

TEST_F(HelpWindow, BackToADocumentThatIsGoneIsAnErrorAndTheHistoryStays)
{
    writeFile("a.htm", "<title>A</title><p><a href=\"b.htm\">to b</a>");
    writeFile("b.htm", "<title>B</title><p>b");
    show("a.htm");
    ASSERT_TRUE(click("to b"));
    // The page is removed after it was left, so its history entry points to nothing when Back
    // tries to load it.
    fs::remove("a.htm");
    gui::DialogResponder responder(shell);
    // The answer is queued before the press, because the dialog comes up and has to be answered
    // while press() is still running.
    responder.answer("OK");
    ASSERT_TRUE(press("*buttonBar.back"));
    ASSERT_EQ(responder.seen().size(), 1u);
    EXPECT_EQ(responder.seen()[0].message, "Can't open file \"" + here("a.htm") + "\"");
    EXPECT_EQ(title(), "B");
    // The index still points to the second entry. Had Back moved it before the load succeeded, the
    // window would show B but stand on A's entry.
    EXPECT_EQ(window()->current, 1u);
    EXPECT_TRUE(sensitive("back"));
}

TEST_F(HelpWindow, AnAnchorLinkReloadsScrollsToTheAnchorAndAddsAnEntry)
{
    // The filler is used twice. Before the anchor it puts the anchor below the visible part; after
    // it, it leaves enough document for the anchor to reach the top edge. Without the second part
    // the scrolling would be clamped short of it.
    std::string filler;
    for (int i = 0; i < 80; ++i)
        filler += "filler line " + std::to_string(i) + "<br>";
    writeFile("a.htm", "<title>A</title><p><a href=\"#end\">to the end</a> <a href=\"#nowhere\">nowhere</a><p>" +
                           filler + "<p><a name=\"end\">The end</a><p>" + filler);
    show("a.htm");
    ASSERT_TRUE(click("to the end"));
    XqHTMLPart &h = reinterpret_cast<XqHTMLWidget>(html)->html;
    // Looked up after the click, because the link reloads the document and items of the earlier
    // display list cannot be relied on.
    XdDisplayItem *end = html_item_of(html, "The end");
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(h.scrollY, end->y1);
    EXPECT_EQ(window()->urls.back(), "localfile:" + here("a.htm") + "#end");
    EXPECT_EQ(window()->urls.size(), 2u);

    // Back to the top, so that the second link is in view again and can be clicked.
    XqHTMLSetY(html, 0);
    gui::DialogResponder responder(shell);
    responder.answer("OK");
    ASSERT_TRUE(click("nowhere"));
    ASSERT_EQ(responder.seen().size(), 1u);
    EXPECT_EQ(responder.seen()[0].message, "Can't find named anchor");
    EXPECT_EQ(responder.seen()[0].title, "Help Error");
}

TEST_F(HelpWindow, LinksToMissingFilesFifosAndOtherSchemesLoadNothing)
{
    // Opening a FIFO for reading waits until somebody writes to it. Nobody does here, so a window
    // that simply opened the link's target would hang.
    ASSERT_EQ(mkfifo("pipe.htm", 0600), 0);
    writeFile("a.htm", "<title>A</title><p><a href=\"missing.htm\">missing</a> <a href=\"pipe.htm\">pipe</a> "
                       "<a href=\"http://host/page.html\">web</a>");
    show("a.htm");
    int x, y;
    ASSERT_TRUE(html_point_of(html, "missing", &x, &y));
    gui::move(html, x, y);
    EXPECT_EQ(status(), "localfile:" + here("missing.htm")) << "the link under the pointer, resolved";

    gui::DialogResponder responder(shell);
    // Two answers for three clicks: the missing file and the FIFO each bring up an error, while
    // the http link must open no dialog.
    responder.answer("OK").answer("OK");
    ASSERT_TRUE(click("missing"));
    EXPECT_EQ(status(), "") << "the error clears the address of the page that is not there";
    ASSERT_TRUE(click("pipe"));
    ASSERT_TRUE(click("web"));
    ASSERT_EQ(responder.seen().size(), 2u) << "the web link shows nothing";
    EXPECT_EQ(responder.seen()[0].message, "Can't open file \"" + here("missing.htm") + "\"");
    EXPECT_EQ(responder.seen()[1].message, "Can't open file \"" + here("pipe.htm") + "\"");
    EXPECT_EQ(title(), "A");
    EXPECT_EQ(window()->urls.size(), 1u);
}

TEST_F(HelpWindow, ImagesResolveAgainstTheNewDocumentAndTheHistoryKeepsTheDocumentsLocation)
{
    PngSpec png;
    png.width = 8;
    png.height = 4;
    png.palette = {{255, 0, 0}};
    // Eight by four pixels make 32, each of them index 0 of the palette, which is red.
    png.pixels.assign(32, 0);
    writeFile("dir/a.htm", "<p><a href=\"sub/b.htm\">to b</a>");
    // One image lies beside the new page and one in its parent. Resolved against the old page's
    // directory, "pic.png" would be dir/pic.png, which does not exist.
    writeFile("dir/sub/b.htm", "<title>B</title><p><img src=\"pic.png\"> <img src=\"../top.png\">");
    write_bytes("dir/sub/pic.png", png_bytes(png));
    write_bytes("dir/top.png", png_bytes(png));
    show("dir/a.htm");
    ASSERT_TRUE(click("to b"));
    const std::string b = "localfile:" + here("dir/sub/b.htm");
    EXPECT_EQ(window()->location, b);
    // Loading the page also resolves two image addresses. Neither of them may end up as the
    // location or in the history.
    EXPECT_EQ(window()->urls.back(), b);
    int pictures = 0;
    XqHTMLPart &h = reinterpret_cast<XqHTMLWidget>(html)->html;
    for (XdDisplayItem *item = h.list->first; item; item = item->next)
        if (item->type == &XdTypePixmap)
            pictures += item->u.image->width == 8;
    EXPECT_EQ(pictures, 2) << "both images read, not the placeholder";
}

// --- Search ------------------------------------------------------------------------

TEST_F(HelpWindow, SearchAsksSearchAgainRemembersAndFailuresAreSaid)
{
    writeFile("a.htm", "<p>one needle, two Needle, end");
    show("a.htm");
    gui::DialogResponder responder(shell);
    // Answers are used up in order, one for each dialog. The number of dialogs seen is checked in
    // between, so that a surplus one cannot take an answer meant for a later one.
    responder.answer("OK"); // search again before any search
    ASSERT_TRUE(press("*buttonBar.search_again"));
    ASSERT_EQ(responder.seen().size(), 1u);
    EXPECT_EQ(responder.seen()[0].message, "No search string");

    responder.answer("OK", typing("needle"));
    ASSERT_TRUE(press("*buttonBar.search"));
    XdDisplayItem *item;
    int index;
    XqHTMLPart &h = reinterpret_cast<XqHTMLWidget>(html)->html;
    ASSERT_TRUE(XdFindSelectedTextStart(h.list, &item, &index));
    // In "one needle, two Needle, end" the first match starts after the four characters of "one ".
    EXPECT_EQ(index, 4);
    ASSERT_TRUE(press("*_pulldown.search_again"));
    ASSERT_TRUE(XdFindSelectedTextStart(h.list, &item, &index));
    // "one needle, two " is 16 characters long, so the second match starts at 16. The menu entry
    // continues from the search the button began, without a prompt.
    EXPECT_EQ(index, 16) << "case ignored";

    // No third match follows and the search does not start over at the top, so this press brings
    // up the error dialog as the third one seen.
    responder.answer("OK");
    ASSERT_TRUE(press("*buttonBar.search_again"));
    ASSERT_EQ(responder.seen().size(), 3u);
    EXPECT_EQ(responder.seen()[2].message, "Not found");
    EXPECT_EQ(responder.seen()[1].title, "Help Prompt");
}

TEST_F(HelpWindow, WithQhelpConsiderCaseTheSearchKeepsCase)
{
    // Set before the window opens. The word searched for is the capitalised one: ignoring case,
    // the search would stop at index 4 already.
    setenv("QHELP_CONSIDER_CASE", "1", 1);
    writeFile("a.htm", "<p>one needle, two Needle, end");
    show("a.htm");
    gui::DialogResponder responder(shell);
    responder.answer("OK", typing("Needle"));
    ASSERT_TRUE(press("*buttonBar.search"));
    XdDisplayItem *item;
    int index;
    ASSERT_TRUE(XdFindSelectedTextStart(reinterpret_cast<XqHTMLWidget>(html)->html.list, &item, &index));
    EXPECT_EQ(index, 16);
}

// --- Saving and printing -----------------------------------------------------------

TEST_F(HelpWindow, TheDocumentIsSavedAsTextHtmlOrPostScript)
{
    // Kept in a variable because the saved HTML has to be this source byte for byte, not a page
    // written anew from the display list.
    const std::string source = "<title>Saved</title><h1>Head</h1><p>Body text.";
    writeFile("a.htm", source);
    show("a.htm");
    struct Case {
        const char *item;
        const char *file;
        const char *status;
    };
    const Case cases[] = {
        {"*_pulldown.savetext", "out.txt", "Saved plaintext to file"},
        {"*_pulldown.savehtml", "out.html", "Saved html to file"},
        {"*_pulldown.savepostscript", "out.ps", "Saved postscript to file"},
    };
    for (const Case &c : cases) {
        // Each round has a responder of its own, so exactly one dialog, the prompt for the file,
        // may be seen. An error dialog would make it two.
        gui::DialogResponder responder(shell);
        responder.answer("OK", typing(here(c.file)));
        ASSERT_TRUE(press(c.item));
        ASSERT_EQ(responder.seen().size(), 1u) << c.item;
        EXPECT_EQ(status(), c.status);
    }
    // rfind with position 0 can match only at the start of the text, so a result of 0 means that
    // the file begins with this line.
    EXPECT_EQ(readFile("out.txt").rfind("Head\n", 0), 0u);
    EXPECT_NE(readFile("out.txt").find("\nBody text.\n"), std::string::npos);
    EXPECT_EQ(readFile("out.html"), source);
    EXPECT_EQ(readFile("out.ps").rfind("%!\n%Postscript dump created by QUILLhelp\n", 0), 0u);

    // Text and PostScript share the path they remember, HTML has its own.
    std::string offered;
    gui::DialogResponder responder(shell);
    // Notes the path the prompt offers; Cancel then closes the dialog without saving, so the
    // remembered paths stay as they are.
    auto remember = [&offered](Widget dialog) { offered = gui::text_of(gui::need(dialog, "*Text")); };
    responder.answer("Cancel", remember);
    ASSERT_TRUE(press("*_pulldown.savetext"));
    // PostScript was the last of the two to be saved, so the text prompt offers out.ps and not
    // out.txt. The HTML saved between them did not disturb it.
    EXPECT_EQ(offered, here("out.ps"));
    responder.answer("Cancel", remember);
    ASSERT_TRUE(press("*_pulldown.savehtml"));
    EXPECT_EQ(offered, here("out.html"));
}

TEST_F(HelpWindow, SavingFailuresAreSaid)
{
    writeFile("a.htm", "<p>text");
    fs::create_directory("folder");
    show("a.htm");
    gui::DialogResponder responder(shell);
    // Two answers are queued: the first types the name of a directory, which cannot be opened for
    // writing, and the second closes the error dialog that follows.
    responder.answer("OK", typing(here("folder"))).answer("OK");
    ASSERT_TRUE(press("*_pulldown.savetext"));
    ASSERT_EQ(responder.seen().size(), 2u);
    EXPECT_EQ(responder.seen()[1].message, "Error opening file for output");

    // On Linux /dev/full opens normally but refuses data with "no space left". The short page fits
    // into the stream's buffer, so the failure comes out when the file is closed.
    responder.answer("OK", typing("/dev/full"));
    ASSERT_TRUE(press("*_pulldown.savehtml"));
    EXPECT_EQ(status(), "Error closing file");
}

TEST_F(HelpWindow, PrintingFeedsThePostScriptToTheCommandsInput)
{
    writeFile("a.htm", "<title>Printed</title><p>Some text to print.");
    show("a.htm");
    gui::DialogResponder responder(shell);
    std::string offered;
    responder.answer("OK", [&offered](Widget dialog) {
        offered = gui::text_of(gui::need(dialog, "*Text"));
        // The double blank and the tab check that the command is split at runs of white space.
        // Without an input file dd copies its standard input, so the file receives exactly what
        // the window sends.
        gui::set_text(gui::need(dialog, "*Text"), "dd  of=" + here("printed.ps") + "\tstatus=none");
    });
    ASSERT_TRUE(press("*_pulldown.printpostscript"));
    EXPECT_EQ(offered, "lpr");
    // The status is awaited rather than read at once, because the PostScript is handed over while
    // the window goes on processing events.
    ASSERT_TRUE(gui::pump_until(shell, [&] { return status() == "Sent postscript to printer"; }));
    // The data may have been sent before dd has written it out. The closing comment of the
    // PostScript shows that the file is complete.
    ASSERT_TRUE(gui::pump_until(shell, [&] { return readFile("printed.ps").find("%End of QUILLhelp") != std::string::npos; }));
    EXPECT_EQ(readFile("printed.ps").rfind("%!\n%Postscript dump created by QUILLhelp\n", 0), 0u);
    EXPECT_TRUE(gui::pump_until(shell, [] { return subs_child_reap() == 0; })) << "the command is reaped";

    // One command names a program that does not exist, the other holds nothing but white space and
    // so no program at all.
    for (const char *command : {"no-such-printer-program -P x", " \t "}) {
        responder.answer("OK", typing(command));
        ASSERT_TRUE(press("*_pulldown.printpostscript"));
        EXPECT_EQ(status(), "Error talking to printer") << command;
        // Clears the message, so that the second command cannot pass on what the first one left in
        // the status line.
        XqhfStatus(window(), "");
    }
}

TEST_F(HelpWindow, APrinterThatDoesNotReadLeavesTheWindowWorking)
{
    // 4000 lines of more than 70 characters are over 280 KB, well above the 64 KB a Linux pipe
    // holds by default, so the PostScript cannot be written in one go.
    std::string big;
    for (int i = 0; i < 4000; ++i)
        big += "a line of the document to make the PostScript larger than a pipe holds " + std::to_string(i) + "<br>";
    writeFile("a.htm", "<p>" + big + "<p>findme");
    show("a.htm");
    gui::DialogResponder responder(shell);
    // sleep does not read its input. The pipe fills up and stays full until the command ends after
    // two seconds.
    responder.answer("OK", typing("sleep 2"));
    ASSERT_TRUE(press("*_pulldown.printpostscript"));
    EXPECT_NE(status(), "Sent postscript to printer");
    // The window answers while the command sits on its input.
    EXPECT_EQ(XqHTMLSearchText(html, "findme", 1), 1);
    // When sleep exits nobody is left to read the pipe, and the rest of the PostScript cannot be
    // delivered. The window learns of it while pumping events.
    ASSERT_TRUE(gui::pump_until(shell, [&] { return status() == "Error talking to printer"; }));
}

// --- Closing, cloning, keys --------------------------------------------------------

TEST_F(HelpWindow, ClosingTheWindowKeepsItForTheNextDocument)
{
    writeFile("a.htm", "<title>A</title><p>a");
    writeFile("b.htm", "<title>B</title><p>b");
    show("a.htm");
    Widget first = shell;
    gui::close_window(shell);
    gui::settle(shell);
    // The window is down but not destroyed, which is why the widget can still be used here.
    EXPECT_TRUE(gui::shells_up(first).empty());
    show("b.htm");
    // The same shell is handed out again instead of a new one being built.
    EXPECT_EQ(shell, first);
    EXPECT_EQ(gui::shells_up(first), std::vector<Widget>{first});
    EXPECT_EQ(title(), "B");
}

// Another realized help window than `known`: a shell named "Help" among the top-level
// windows.
Widget otherHelpShell(Display *display, Widget known)
{
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    // The children of the root window are searched, so this finds a shell only while its window
    // stands directly below the root and is not inside a window manager's frame.
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    Widget found = nullptr;
    for (unsigned i = 0; i < count; ++i) {
        // Windows that belong to no widget of this program give null and are passed over.
        Widget w = XtWindowToWidget(display, children[i]);
        if (w && w != known && std::string(XtName(w)) == "Help")
            found = w;
    }
    // Xlib allocated the list, so it is released with XFree.
    XFree(children);
    return found;
}

TEST_F(HelpWindow, ACloneShowsTheSameDocumentAndGoesWhenClosed)
{
    writeFile("a.htm", "<title>A</title><p><a href=\"b.htm\">to b</a>");
    writeFile("b.htm", "<title>B</title><p>text of b");
    show("a.htm");
    ASSERT_TRUE(click("to b"));
    ASSERT_TRUE(press("*_pulldown.clone"));
    EXPECT_EQ(XqhfWindowCount(), 2);
    Widget clone = otherHelpShell(app.dpy, shell);
    ASSERT_NE(clone, nullptr);
    XqhfWindow *copy = XqhfWindowOf(XqhfGetHtmlWidget(clone));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->location, window()->location);
    EXPECT_EQ(copy->home, window()->home);
    EXPECT_STREQ(XqhfGetStringValue(copy->html, "html"), XqhfGetStringValue(html, "html"));
    // The clone starts a history of its own with the page it shows. The original has A and B in
    // its list; the clone has only B and so nothing to go back to.
    EXPECT_EQ(copy->urls, std::vector<std::string>{window()->location});
    EXPECT_EQ(gui::text_of(gui::need(clone, "*docTitle")), "B");

    gui::close_window(clone);
    gui::settle(shell);
    EXPECT_EQ(XqhfWindowCount(), 1) << "a window that is not the first one goes";
    EXPECT_EQ(gui::shells_up(shell), std::vector<Widget>{shell});
    gui::close_window(shell);
    gui::settle(shell);
    // Closing the first window only takes it down, so it is still counted although it is no longer
    // on the screen.
    EXPECT_EQ(XqhfWindowCount(), 1) << "the first one stays";
}

TEST_F(HelpWindow, AWindowClosedWhileItsDialogWaitsIsLeftAlone)
{
    writeFile("a.htm", "<p>a");
    show("a.htm");
    ASSERT_TRUE(press("*_pulldown.clone"));
    // Static, because a function passed to Xt cannot capture anything; the timer below can reach
    // the clone only through a variable with static storage.
    static Widget clone = otherHelpShell(app.dpy, shell);
    ASSERT_NE(clone, nullptr);
    // The window manager closes the clone while its search prompt waits: the prompt's
    // loop ends and nothing of the window is touched again.
    gui::DialogResponder responder(clone);
    // The timer goes off while the prompt runs its own event loop, so the window is closed from
    // inside the call that opened the dialog.
    XtAppAddTimeOut(app.app, 100, [](XtPointer, XtIntervalId *) { gui::close_window(clone); }, nullptr);
    // Returns only when the prompt's loop has ended. No answer was queued, so it is the closing of
    // the window that ends it.
    ASSERT_TRUE(gui::activate(gui::need(clone, "*_pulldown.search")));
    gui::settle(shell);
    EXPECT_EQ(responder.seen().size(), 1u);
    EXPECT_EQ(XqhfWindowCount(), 1);
}

TEST_F(HelpWindow, TheKeysScrollTheDocument)
{
    std::string filler;
    for (int i = 0; i < 120; ++i)
        filler += "line " + std::to_string(i) + "<br>";
    writeFile("a.htm", "<p>" + filler);
    show("a.htm");
    Widget keypress = gui::need(shell, "*keypress");
    int line = 0, page = 0;
    // The call returns the current position and stores the height of one line through the pointer.
    // With a null pointer, as used below, it just tells the position.
    XqHTMLGetYLine(html, &line);
    XqHTMLGetYPara(html, &page);
    ASSERT_GT(line, 0);
    gui::press_key(keypress, XK_Down);
    EXPECT_EQ(XqHTMLGetYLine(html, nullptr), line);
    gui::press_key(keypress, XK_Next);
    // The position adds up: one line from the Down key and one page from Next.
    EXPECT_EQ(XqHTMLGetYLine(html, nullptr), line + page);
    // Prior takes the page off again and leaves one line. The first Up takes that off, and the
    // second must not go above 0.
    gui::press_key(keypress, XK_Prior);
    gui::press_key(keypress, XK_Up);
    gui::press_key(keypress, XK_Up);
    EXPECT_EQ(XqHTMLGetYLine(html, nullptr), 0) << "clamped at the top";
    // Far more pages than 120 lines fill, so that the end is reached whatever the size of the
    // window.
    for (int i = 0; i < 50; ++i)
        gui::press_key(keypress, XK_Next);
    Widget bar = gui::need(shell, "*vScrollBar");
    int maximum = 0, slider = 0;
    XtVaGetValues(bar, XmNmaximum, &maximum, XmNsliderSize, &slider, nullptr);
    // The value of a Motif scroll bar stops at the maximum less the size of the slider, so this is
    // the last position that still shows a full window.
    EXPECT_EQ(XqHTMLGetYLine(html, nullptr), maximum - slider) << "clamped at the end";
}

// A notch of the wheel scrolls three lines, or three steps sideways, within the
// document; over a link it follows nothing.
TEST_F(HelpWindow, TheWheelScrollsTheDocument)
{
    std::string filler;
    for (int i = 0; i < 120; ++i)
        filler += "line " + std::to_string(i) + "<br>";
    // The 300 characters in the preformatted block are not wrapped. They make the page wider than
    // the window, without which there would be nothing to scroll sideways.
    writeFile("a.htm", "<title>A</title><p><a href=\"b.htm\">to b</a><pre>" + std::string(300, 'w') + "</pre><p>" +
                           filler);
    show("a.htm");
    int line = 0, column = 0;
    XqHTMLGetYLine(html, &line);
    XqHTMLGetX(html, &column);
    ASSERT_GT(line, 0);
    ASSERT_GT(column, 0);
    // Reads the end from the scroll bar each time it is needed, as the last position depends on
    // the window's size and on which bars are shown.
    auto end_of = [this](const char *name) {
        int maximum = 0, slider = 0;
        XtVaGetValues(gui::need(shell, std::string("*") + name), XmNmaximum, &maximum, XmNsliderSize, &slider, nullptr);
        return maximum - slider;
    };
    int x, y;
    ASSERT_TRUE(html_point_of(html, "to b", &x, &y));

    struct Notches {
        unsigned button;
        int notches;
        int y, x;  // in lines and columns; -1: the end
    };
    // Each row starts where the one before ended. Five notches down give 15 lines, two up leave 15
    // - 6 = 9, and nine up would pass the top and stop at 0. Buttons 4 and 5 scroll up and down, 6
    // and 7 left and right.
    for (const Notches &n : std::vector<Notches>{{4, 1, 0, 0},
                                                 {5, 5, 15, 0},
                                                 {4, 2, 9, 0},
                                                 {4, 9, 0, 0},
                                                 {5, 200, -1, 0},
                                                 {7, 1, -1, 3},
                                                 {7, 500, -1, -1},
                                                 {6, 500, -1, 0}}) {
        SCOPED_TRACE("button " + std::to_string(n.button) + " x" + std::to_string(n.notches));
        // The pointer position stays the same for all rows: where the link was at the start. The
        // first row turns the wheel with the link right under it.
        gui::wheel(html, x, y, n.button, n.notches);
        gui::settle(shell);
        EXPECT_EQ(XqHTMLGetYLine(html, nullptr), n.y < 0 ? end_of("vScrollBar") : n.y * line);
        EXPECT_EQ(XqHTMLGetX(html, nullptr), n.x < 0 ? end_of("hScrollBar") : n.x * column);
    }
    // A wheel notch arrives as a button press too. Had it been taken for a click, the link would
    // have been followed or an error shown.
    EXPECT_EQ(title(), "A");
}

// --- What it looks like ------------------------------------------------------------

TEST_F(HelpWindow, ScreenshotOfAPageWithAnImage)
{
    PngSpec png;
    png.width = 96;
    png.height = 64;
    png.colour_type = 2; // true colour: a gradient reduced to the colour cube
    // The largest x is 95 and the largest y 63, so red runs from 0 to 255 across and green from 0
    // to 255 down, with blue fixed at 0x80. The corners are 0x000080 at the top left and 0xffff80
    // at the bottom right.
    for (int y = 0; y < png.height; ++y)
        for (int x = 0; x < png.width; ++x)
            png.pixels.push_back(static_cast<std::uint32_t>((x * 255 / 95) << 16 | (y * 255 / 63) << 8 | 0x80));
    fs::create_directories("doc");
    write_bytes("doc/diagram.png", png_bytes(png));
    // The same image appears once in the running text and once inside a link, so the picture shows
    // both ways of drawing it beside headings, a numbered list, a rule and preformatted text.
    writeFile("doc/index.htm",
              "<title>Installing models</title><h1>Installing models</h1>"
              "<p>The <b>Install</b> dialog copies models from a medium into the library. "
              "The diagram shows the steps <img src=\"diagram.png\"> from the medium to the library."
              "<h2>Steps</h2><ol><li>Choose the medium.<li>Choose the models.<li>Confirm.</ol>"
              "<p>See <a href=\"purge.htm\">Purging models</a> for the reverse. <a href=\"purge.htm\">"
              "<img src=\"diagram.png\"></a><hr><pre>vx_admin -install /cdrom</pre>");
    show("doc/index.htm");
    gui::settle(shell);
    // The screenshot is for people to look at: the test asks only that a file was saved and prints
    // its path. What can be checked without eyes follows below.
    std::string path = gui::save_screenshot(shell, "help-window");
    EXPECT_FALSE(path.empty());
    std::printf("screenshot: %s\n", path.c_str());
    int pictures = 0;
    for (XdDisplayItem *item = reinterpret_cast<XqHTMLWidget>(html)->html.list->first; item; item = item->next)
        pictures += item->type == &XdTypePixmap && item->u.image->width == 96;
    // One for each of the two image tags. A placeholder would not have the width of 96 and would
    // not be counted.
    EXPECT_EQ(pictures, 2);
}

} // namespace
