// The graphical install under Xvfb: from the toolbar through the medium dialog, the
// chooser, the interacting-model warning and the platform dialog to "Install complete"
// with the configuration file written; every cancel path ending idle; the medium's
// refusals; the platform dialog's preselection, EDAVs and its one run per press.

#include "chooser_fixture.h"

#include "cmdline.h"
#include "install.h"
#include "install_dlg.h"
#include "medium.h"
#include "message_recorder.h"
#include "tarntoc_util.h"

#include <Xm/FileSB.h>
#include <Xm/ToggleB.h>

#include <filesystem>
#include <functional>

namespace fs = std::filesystem;
namespace gui = tavre::gui;
using tavre_test::ZipMember;

namespace {

// Stands for the medium's version data: build_medium packs it as data/x86_linuxtavre01000.kvd into
// the services archive.
const char kKvd[] = "%PLT x86_linux\n%MOD kellib 01000\n";

// Filled by position in the tests, so the order of the fields matters: `{false, "pemb", "", true}`
// gives no models, product pemb, no title and the two kits, while `{}` keeps the defaults.
struct MediumContent {
    bool models = true;
    std::string product = "tavre";
    // An empty title leaves the %TTL line out of the banner, and the platform dialog is then
    // titled "Select Platforms for Installation".
    std::string title = "Test models";
    bool kit_edavs = true;  // two EDAV kits on the medium
};

// A medium of two platforms (x86_linux, hp700) with kt51 (01000, 01001) and kt52 (01000,
// whose group names kt51), each version with one timing version; the archives of
// x86_linux, its version data and a post-install program.
void build_medium(const MediumContent &content)
{
    // The name has to stay in step with InstallDialogs::medium_path(), which appends "/cdrom" to
    // the current directory.
    tavre_test::Medium medium("cdrom");
    medium.AddPlatform("x86_linux", "x86_linux");
    medium.AddPlatform("hp700", "hp700");
    tarntoc_toc *toc = medium.Toc();
    if (content.models) {
        medium.AddModel({"kt51", "m0", {{"x86_linux", {"01000", "01001"}}, {"hp700", {"01000"}}}});
        medium.AddModel({"kt52", "m1", {{"x86_linux", {"01000"}}}});
        // The link runs one way, from kt52 to kt51. Choosing kt52 alone therefore brings up the
        // interacting-model warning, which the test that takes up the choice again depends on.
        Tarntoc_util_find_model(toc, "kt52")->groups = {"kt51", TARNTOC_GROUPS_END};
        int vendor = Tarntoc_util_add_vendor_data(toc, Tarntoc_util_new_vendor_data("Kelvane Labs", "KVL"));
        // Comes after the AddModel calls because it walks the models already in the table of
        // contents and gives each version its timing version.
        for (const auto &model : toc->models)
            for (const auto &platform : model->platforms)
                for (const auto &version : platform->versions) {
                    // For kt52 this becomes "KT52-TYP", which the chooser shows as "KT52-TYP
                    // (kt52:01000)"; a test finds the tree element by exactly that label.
                    std::string timing = model->name + "-TYP";
                    for (char &c : timing)
                        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                    // The returned slot is the index into timing_versions; it is needed to reach
                    // the new entry and tie it to the vendor added above.
                    int slot = Tarntoc_util_add_timing_version(version.get(), Tarntoc_util_new_timing_version(timing));
                    Tarntoc_util_add_vendor_data_reference(
                        toc, version->timing_versions[static_cast<std::size_t>(slot)].get(), vendor);
                }
    } else {
        for (const auto &data : toc->platform_table)
            data->regenerate = 1;
    }
    medium.SetPip("post_install.pl");
    // The changes to the table of contents, SetPip included, are all made before it is written.
    medium.WriteToc();
    std::string banner = "%VND Kelvane\n%PID " + content.product + "\n";
    if (!content.title.empty())
        banner += "%TTL " + content.title + "\n";
    // With the defaults the banner reads "%VND Kelvane", "%PID tavre" and "%TTL Test models", a
    // line each.
    medium.AddFile("banner.cfg", banner);
    medium.AddFile("post_install.pl", "exit 0;\n");
    if (content.kit_edavs) {
        medium.AddKit("cds", "A simulator kit");
        medium.AddKit("mti", "Another simulator kit");
    }
    // Archives are added for x86_linux alone. hp700 is listed as a platform but has no files here,
    // so the tests that run an install to its end leave it unselected.
    medium.AddArchive("x86_linux/models/m0.kzp",
                      {ZipMember::File("models/kt51/x86_linux/kt5101000.mdl", "%MOD kt51 01000\n"),
                       ZipMember::File("models/kt51/x86_linux/kt5101001.mdl", "%MOD kt51 01001\n")});
    medium.AddArchive("x86_linux/models/m1.kzp",
                      {ZipMember::File("models/kt52/x86_linux/kt5201000.mdl", "%MOD kt52 01000\n")});
    medium.AddArchive("x86_linux/services/kvd.kzp", {ZipMember::File("data/x86_linuxtavre01000.kvd", kKvd)});
}

// Builds a library, starts the tool on it and offers the steps the tests share. The medium is
// separate: a test that needs one calls build_medium first, and the dialogs are answered by a
// DialogResponder of its own.
class InstallDialogs : public WindowTest {
protected:
    // The library: `models` numbered models on x86_linux in its table of contents (none:
    // a table of contents without platforms).
    void start_with_library(int models = 1)
    {
        // The library and its unzip and Perl wrappers have to be in place before start(), which
        // brings the tool up on that root. ready() is then awaited so that a test presses Install
        // only when the tool can take it.
        std::string root = make_library("library", models);
        tavre_test::LibraryTree tree(root);
        tavre_test::InstallUnzipWrapper(tree);
        tavre_test::InstallPerlWrapper(tree);
        library = root;
        start(root);
        ASSERT_TRUE(ready());
    }

    std::string medium_path() const { return current_directory() + "/cdrom"; }

    // The responder's step that opens the medium at `path`.
    std::function<void(Widget)> type_medium(const std::string &path)
    {
        // The path is captured by value because the step is stored in the responder and runs
        // later, when the medium dialog comes up and before Open is pressed.
        return [path](Widget shell) { gui::set_text(gui::need(shell, "*cdrom_dir"), path); };
    }

    // Starts the install from the toolbar.
    void press_install() { ASSERT_TRUE(gui::activate(item("toolbar.install"))); }


    // Three of the conditions describe the present state: the flag cleared, the status back to
    // "Ready" and the menu entry usable again. The transcript line adds that the flow ended by an
    // abort, since a completed install would leave the tool idle as well.
    static bool idle_after_abort()
    {
        return !tarn_in_install && count_label == "Ready" && XtIsSensitive(item("action_menu.install")) &&
               transcript().find("Install aborted\n") != std::string::npos;
    }

    std::string library;
};

// The answers are queued in the order the dialogs appear, and each step checks its dialog before
// the named button is pressed. The files are looked at only after flow_ends, when the install has
// run.
TEST_F(InstallDialogs, AnInstallThroughTheChooserWritesTheConfigurationFile)
{
    build_medium({});
    start_with_library();
    gui::DialogResponder answers(toplevel);
    answers.answer("Open", type_medium(medium_path()))
        .answer("OK", [](Widget shell) {
            EXPECT_EQ(gui::shell_title(shell), "Select Models to Install for Test models");
            EXPECT_EQ(gui::text_of(gui::need(shell, "*heading")), "Media Path: " + current_directory() + "/cdrom");
            ASSERT_TRUE(gui::activate(gui::need(shell, "*add_all")));
            gui::save_screenshot(shell, "chooser");
        })
        .answer("Install", [](Widget shell) {
            EXPECT_EQ(gui::shell_title(shell), "Select Platforms for Test models Installation");
            // The count is of models, not versions: the medium has three x86_linux versions, two
            // of kt51 and one of kt52, and the dialog says 2.
            EXPECT_EQ(gui::text_of(gui::need(shell, "*model_count")), "Number of Models: 2");
            EXPECT_TRUE(XmToggleButtonGetState(gui::need(shell, "*x86_linux")));
            EXPECT_FALSE(XmToggleButtonGetState(gui::need(shell, "*hp700")));
            EXPECT_EQ(gui::text_of(gui::need(shell, "*x86_linux")), "x86_linux platform");
            gui::save_screenshot(shell, "platforms");
        });
    press_install();
    ASSERT_TRUE(flow_ends(answers));
    // The three are the medium dialog, the chooser and the platform dialog. Had kt52 been taken
    // without kt51, a warning would have come between the last two.
    ASSERT_EQ(answers.seen().size(), 3u) << "no interacting-model warning when everything is chosen";

    std::string text = transcript();
    // Each line is looked up separately, so this holds that it was written, not the order of the
    // lines.
    for (const char *line : {"\nInitializing Media\n", "Reading Media\n", "Reading Media complete\n",
                             "Checking user selections\n", "Installation Summary\n", "Updating Configuration files\n",
                             "Install complete\n\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_EQ(text.find("Install aborted"), std::string::npos);
    std::string kvl = read_file(library + "/data/x86_linux.kvl");
    EXPECT_NE(kvl.find("%MOD kt51 01001\n"), std::string::npos) << kvl;
    EXPECT_NE(kvl.find("%MOD kt52 01000\n"), std::string::npos) << kvl;
    // The configuration file is written per selected platform; hp700 was offered but left off, so
    // it must get none.
    EXPECT_FALSE(fs::exists(library + "/data/hp700.kvl"));
    EXPECT_TRUE(fs::exists(library + "/models/kt51/x86_linux/kt5101001.mdl"));
    EXPECT_FALSE(tarn_in_install);
    EXPECT_TRUE(sensitive("action_menu.install"));
}

// Each place the flow can be left: the answers up to it, then the way out.
struct CancelCase {
    const char *name;
    // Also the number of answers queued ahead of the one that leaves: 0 leaves from the medium
    // dialog, 1 from the chooser and 2 from the platform dialog.
    int dialogs_before;  // media dialog (Open), chooser (Add All, Continue)
    bool window_manager; // the window manager's close instead of Cancel
};

// Three dialogs by two ways out make the six cases.
const CancelCase cancel_cases[] = {
    {"medium dialog Cancel", 0, false}, {"medium dialog close", 0, true}, {"chooser Cancel", 1, false},
    {"chooser close", 1, true},         {"platform dialog Cancel", 2, false}, {"platform dialog close", 2, true},
};

// GoogleTest prints the parameter through this operator, so a failing case shows its name instead
// of raw bytes. It sits in the namespace of CancelCase so that argument-dependent lookup finds it.
std::ostream &operator<<(std::ostream &out, const CancelCase &c)
{
    return out << c.name;
}

class InstallCancels : public InstallDialogs, public ::testing::WithParamInterface<CancelCase> {};

// The conditions add up. "platform dialog close" has dialogs_before 2, so it queues Open, then OK
// with everything chosen, then the window manager's close; "medium dialog Cancel" has 0 and queues
// only Cancel.
TEST_P(InstallCancels, EndIdleWithNothingInstalled)
{
    const CancelCase &c = GetParam();
    build_medium({});
    start_with_library();
    gui::DialogResponder answers(toplevel);
    if (c.dialogs_before > 0)
        answers.answer("Open", type_medium(medium_path()));
    if (c.dialogs_before > 1)
        answers.answer("OK", [](Widget shell) { gui::activate(gui::need(shell, "*add_all")); });
    // An empty button name presses nothing after the step, so closing the window is what ends the
    // dialog.
    if (c.window_manager)
        answers.answer("", [](Widget shell) { gui::close_window(shell); });
    else
        answers.answer("Cancel");
    press_install();
    ASSERT_TRUE(flow_ends(answers));
    EXPECT_TRUE(idle_after_abort()) << transcript();
    EXPECT_FALSE(fs::exists(library + "/data/x86_linux.kvl"));
    EXPECT_FALSE(fs::exists(library + "/models/kt51"));

    // The next install starts afresh.
    gui::DialogResponder again(toplevel);
    again.answer("Cancel");
    press_install();
    EXPECT_TRUE(flow_ends(again));
}

INSTANTIATE_TEST_SUITE_P(Cases, InstallCancels, ::testing::ValuesIn(cancel_cases), case_name<CancelCase>);

// Six dialogs are walked through: medium, chooser, warning, chooser again, warning again,
// platform. In the warning OK goes back to the chooser and Cancel carries on, so the two answers
// that look alike elsewhere mean the opposite here.
TEST_F(InstallDialogs, AnInteractingModelIsWarnedAboutAndTheChoiceCanBeTakenUpAgain)
{
    build_medium({});
    start_with_library();
    // kt52 alone: its group names kt51, which is neither chosen nor configured.
    auto choose_kt52 = [](Widget shell) {
        // The chooser's own callback is called with the tree element, in place of a mouse click on
        // it. The label must match the one made from the timing version in build_medium.
        lviHierElement *e = tree_element(available_tree, "KT52-TYP (kt52:01000)");
        avail_cb(e, 0, 0);
        (void)shell;
    };
    gui::DialogResponder answers(toplevel);
    answers.answer("Open", type_medium(medium_path()))
        .answer("OK", choose_kt52)
        .answer("OK")  // Return To Model Selection
        .answer("OK", [](Widget shell) {
            EXPECT_EQ(gui::shell_title(shell), "Select Models to Install for Test models\n");
            // The earlier choice must survive the return. The selected tree names it by model and
            // version, without the timing name that the available tree shows.
            EXPECT_EQ(tree_names(selected_tree), std::vector<std::string>{"kt52:01000"});
        })
        .answer("Cancel")  // Continue
        .answer("Cancel");  // the platform dialog
    press_install();
    ASSERT_TRUE(flow_ends(answers));
    ASSERT_EQ(answers.seen().size(), 6u);
    // seen() counts from 0 in order of appearance: 2 is the first warning, 4 the second and 5 the
    // platform dialog.
    const gui::SeenDialog &warning = answers.seen()[2];
    EXPECT_EQ(warning.title, "Warning");
    EXPECT_EQ(warning.message, "The selected models -\n kt52 \nhave the following models that interact with them -\n"
                               " kt51 \nWe recommend you install these models along with the selected \nmodels to "
                               "ensure model interoperability");
    EXPECT_EQ(answers.seen()[4].title, "Warning") << "kt52 is still alone";
    EXPECT_EQ(answers.seen()[5].shell_name, "platform_dialog");
    EXPECT_TRUE(idle_after_abort());
}

// No medium is built, as neither path tried leads to one. Unlike an abort, a refusal leaves the
// install waiting in the same dialog, which is why the test pumps until the answers are used up
// instead of waiting for the flow to end.
TEST_F(InstallDialogs, MediumRefusalsKeepTheDialogUp)
{
    start_with_library();
    gui::DialogResponder answers(toplevel);
    answers.answer("Open", type_medium("")).answer("OK");
    press_install();
    ASSERT_TRUE(gui::pump_until(toplevel, [&] { return answers.pending() == 0; }));
    EXPECT_EQ(answers.seen()[1].message, "You must select a path where the media can be found");
    Widget dialog = gui::need(toplevel, "*media_dialog");
    EXPECT_TRUE(gui::is_up(dialog));

    // A path that cannot be read: the warning, and Open can be pressed again.
    std::string missing = current_directory() + "/nowhere";
    // The medium dialog is already up, so it is driven directly and this responder answers only
    // the warning.
    gui::DialogResponder warning(toplevel);
    warning.answer("OK");
    gui::set_text(gui::need(dialog, "*cdrom_dir"), missing);
    ASSERT_TRUE(gui::activate(gui::need(dialog, "*Open")));
    ASSERT_TRUE(gui::pump_until(toplevel, [&] { return warning.pending() == 0; }));
    EXPECT_EQ(warning.seen().back().message, "Error: " + missing + " could not be found");
    EXPECT_TRUE(gui::is_up(dialog));
    EXPECT_TRUE(XtIsSensitive(gui::need(dialog, "*Open")));
    // The install is still under way while its dialog waits for another path; only the Cancel
    // below ends it.
    EXPECT_TRUE(tarn_in_process);

    ASSERT_TRUE(gui::activate(gui::need(dialog, "*Cancel")));
    EXPECT_TRUE(ready());
    EXPECT_TRUE(idle_after_abort());
}

// Without models there is no chooser, so the platform dialog is the second one seen and has no
// model count. The medium does carry two kits, which makes the missing EDAV pane a result of the
// product and not of an empty list.
TEST_F(InstallDialogs, AToolsMediumGoesStraightToThePlatformsAndKitsShowNoEdavs)
{
    build_medium({false, "pemb", "", true});
    start_with_library();
    gui::DialogResponder answers(toplevel);
    answers.answer("Open", type_medium(medium_path())).answer("Cancel", [](Widget shell) {
        EXPECT_EQ(gui::shell_title(shell), "Select Platforms for Installation");
        // find() is used because the widget is expected to be absent; need() is for those that
        // must exist.
        EXPECT_EQ(gui::find(shell, "*model_count"), nullptr);
        EXPECT_EQ(gui::find(shell, "*edav_pane"), nullptr);
    });
    press_install();
    ASSERT_TRUE(flow_ends(answers));
    EXPECT_EQ(answers.seen()[1].shell_name, "platform_dialog");
}

// The table of contents is written with no platform added. The medium can be read, so this is no
// refusal that keeps the dialog up: after the message is answered the whole install is over.
TEST_F(InstallDialogs, AMediumWithoutPlatformDataEndsTheInstall)
{
    tavre_test::Medium medium("cdrom");
    medium.WriteToc();
    medium.AddFile("banner.cfg", "%VND Someone\n");
    start_with_library();
    gui::DialogResponder answers(toplevel);
    answers.answer("Open", type_medium(medium_path())).answer("OK");
    press_install();
    ASSERT_TRUE(flow_ends(answers));
    EXPECT_EQ(answers.seen()[1].message,
              "Media doesn't contain any platform data.\nPlease contact your vendor representative.");
    EXPECT_TRUE(idle_after_abort());
}

// The install's rebuild of the Docs menu runs in the middle of the install: a second
// press of Install lands there, as a quick double press would.
Widget install_button = nullptr;
// Counts only the presses that activate() reports as delivered, so the test can tell that the
// second press really took place.
int second_presses = 0;
// Hung into tarn_docs_menu_builder as a plain function, so the button and the count reach it
// through namespace-scope variables. A null install_button makes it do nothing.
void press_install_again()
{
    if (install_button && gui::activate(install_button))
        ++second_presses;
}

// Runs in two parts: the responder leads up to the refused check, then the test takes over the
// dialog that stayed up and presses Install twice, the second time from within the first run.
TEST_F(InstallDialogs, ThePlatformDialogPreselectsChecksAndInstallsOncePerPress)
{
    build_medium({});
    // A library whose table of contents has no platform: the tool's own platform only.
    start_with_library(0);
    gui::DialogResponder answers(toplevel);
    answers.answer("Open", type_medium(medium_path()))
        .answer("OK", [](Widget shell) { gui::activate(gui::need(shell, "*add_all")); })
        .answer("", [](Widget shell) {
            EXPECT_TRUE(XmToggleButtonGetState(gui::need(shell, "*x86_linux")));
            EXPECT_FALSE(XmToggleButtonGetState(gui::need(shell, "*hp700")));
            // The EDAVs of a medium that is no kit, none in the library yet.
            EXPECT_EQ(gui::text_of(gui::need(shell, "*edav_list.cds")), "A simulator kit");
            EXPECT_FALSE(XmToggleButtonGetState(gui::need(shell, "*edav_list.mti")));
            // Without a platform the check refuses and the dialog stays.
            gui::set_toggle(gui::need(shell, "*x86_linux"), false);
            // The step presses Install itself, as its answer names no button. The refusal that
            // follows is the fourth dialog, seen()[3], and the last OK answers it.
            gui::activate(gui::need(shell, "*Install"));
        })
        .answer("OK");
    press_install();
    // Waits for the answers to be used up, not for the end of the flow, because the platform
    // dialog is still open.
    ASSERT_TRUE(gui::pump_until(toplevel, [&] { return answers.pending() == 0; }));
    EXPECT_EQ(answers.seen()[3].message, "User must select at least one platform");
    Widget dialog = gui::need(toplevel, "*platform_dialog");
    ASSERT_TRUE(gui::is_up(dialog));

    ASSERT_TRUE(gui::set_toggle(gui::need(dialog, "*x86_linux"), true));
    install_button = gui::need(dialog, "*Install");
    // Set just before the press, so that only a menu rebuild belonging to this install can trigger
    // the second one.
    tarn_docs_menu_builder = press_install_again;
    ASSERT_TRUE(gui::activate(install_button));
    // The rebuild has to happen inside the activate() above, since the hook is taken away directly
    // after it. Both variables outlive the test and would otherwise act on a button that is gone.
    install_button = nullptr;
    tarn_docs_menu_builder = nullptr;
    EXPECT_EQ(second_presses, 1);
    ASSERT_TRUE(ready());
    std::string text = transcript();
    std::size_t first = text.find("Install complete\n\n");
    ASSERT_NE(first, std::string::npos);
    // The search starts one past the first match, or it would find the same line again. One
    // "Install complete" although two presses were delivered shows that the second started no run
    // of its own.
    EXPECT_EQ(text.find("Install complete", first + 1), std::string::npos);
    EXPECT_TRUE(fs::exists(library + "/data/x86_linux.kvl"));
}

// No toolbar press takes place: the two globals alone ask for the install, so they have to be set
// before start().
TEST_F(InstallDialogs, MediaStartsTheInstallOnThatMediumOnceTheLibraryIsRead)
{
    build_medium({});
    tarn_media_install = 1;
    tarn_media_path = medium_path();
    std::string root = make_library("library", 1);
    // start() is called directly, because start_with_library() waits for the tool to be ready,
    // while here the medium dialog comes up and the install stays in progress.
    start(root);
    ASSERT_TRUE(gui::pump_until(toplevel, [] {
        // find() and the null check are needed because the dialog may not exist yet on the first
        // rounds of pumping.
        Widget dialog = gui::find(toplevel, "*media_dialog");
        return dialog && gui::is_up(dialog);
    }));
    EXPECT_EQ(gui::text_of(gui::need(toplevel, "*media_dialog*cdrom_dir")), medium_path());
    EXPECT_TRUE(tarn_in_process);
    EXPECT_TRUE(tarn_in_install);
    // A global that outlives the test; left at 1 it would ask for an install in the tests that
    // follow.
    tarn_media_install = 0;
}

TEST_F(InstallDialogs, BrowsePutsThePathChosenIntoItsField)
{
    build_medium({});
    start_with_library();
    press_install();
    Widget media = gui::need(toplevel, "*media_dialog");
    ASSERT_TRUE(gui::activate(gui::need(media, "*browse")));
    // One selection box serves both Browse buttons. The pointer is kept, and the second use
    // further down is recognised by its new title.
    Widget box = gui::need(toplevel, "*browse_sb");
    EXPECT_EQ(gui::shell_title(box), "Locate Media");
    // A file names the medium that holds it.
    gui::set_text(XmFileSelectionBoxGetChild(box, XmDIALOG_TEXT), medium_path() + "/banner.cfg");
    ASSERT_TRUE(gui::activate(XmFileSelectionBoxGetChild(box, XmDIALOG_OK_BUTTON)));
    EXPECT_EQ(gui::text_of(gui::need(media, "*cdrom_dir")), medium_path());

    // The medium dialog is driven by hand up to here, so only the chooser is left for the
    // responder. The platform dialog gets no answer and stays up for the checks below.
    gui::DialogResponder answers(toplevel);
    answers.answer("OK", [](Widget shell) { gui::activate(gui::need(shell, "*add_all")); });
    ASSERT_TRUE(gui::activate(gui::need(media, "*Open")));
    ASSERT_TRUE(gui::pump_until(toplevel, [] {
        Widget dialog = gui::find(toplevel, "*platform_dialog");
        return dialog && gui::is_up(dialog);
    }));
    Widget platforms = gui::need(toplevel, "*platform_dialog");
    // The toggle, the text field and the Browse button of a platform share a parent, so looking up
    // from there reaches hp700's own.
    Widget row = XtParent(gui::need(platforms, "*hp700"));
    ASSERT_TRUE(gui::activate(gui::need(row, "browse")));
    EXPECT_EQ(gui::shell_title(box), "Locate File for Install Update");
    gui::set_text(XmFileSelectionBoxGetChild(box, XmDIALOG_TEXT), current_directory() + "/mine.kvl");
    ASSERT_TRUE(gui::activate(XmFileSelectionBoxGetChild(box, XmDIALOG_OK_BUTTON)));
    // Here the chosen file is kept whole, whereas the medium field above cut "/cdrom/banner.cfg"
    // down to "/cdrom".
    EXPECT_EQ(gui::text_of(gui::need(row, "plat_text")), current_directory() + "/mine.kvl");

    // A Browse dialog left open when its dialog goes changes nothing.
    ASSERT_TRUE(gui::activate(gui::need(row, "browse")));
    ASSERT_TRUE(gui::activate(gui::need(platforms, "*Cancel")));
    EXPECT_TRUE(ready());
    EXPECT_FALSE(XtIsManaged(box));
}

// Calls read_media without any window, with MessageRecorder collecting the statuses, messages and
// warnings. The three reads go from good to truncated to absent, returning 0, 1 and 1.
TEST(ReadMedia, ProgressComesEveryStepAndTheFirstPlatformIsSelected)
{
    MessageRecorder recorder;
    write_file("cd/vx_toc.dat", toc_test::toc_text(toc_test::numbered_toc(250, "x86_linux").get()));
    interrupt_loop = 0;
    ASSERT_EQ(read_media(current_directory() + "/cd/vx_toc.dat"), 0);
    std::vector<std::string> expected = {"Reading TOC file..."};
    // A line is expected for every fourth model, 0 to 248, which makes 63. The percentage grows by
    // 2 and reaches 100 at model 200, so the 12 lines after that repeat 100%. With the opening
    // line and "Ready" the list has 65 entries.
    for (int model = 0, percent = 0; model < 250; model += 4) {
        expected.push_back("Reading TOC file... " + std::to_string(percent) + "%");
        if (percent < 100)
            percent += 2;
    }
    expected.push_back("Ready");
    EXPECT_EQ(recorder.sink().statuses, expected);
    EXPECT_EQ(recorder.messages(), "Reading Media\nReading Media complete\n");
    ASSERT_NE(media_toc.toc, nullptr);
    EXPECT_EQ(media_toc.toc->models.count(), 250);
    EXPECT_EQ(media_toc.toc->platform_table.at(0)->selected, 1);

    // A table of contents that breaks off is refused with the catalogue's error.
    std::string text = toc_test::toc_text(toc_test::numbered_toc(3, "x86_linux").get());
    // Dropping the last 20 characters makes the text end too early, in the same file that was read
    // before.
    write_file("cd/vx_toc.dat", text.substr(0, text.size() - 20));
    // Emptied so that the count of one below covers the truncated read alone.
    recorder.clear();
    EXPECT_EQ(read_media(current_directory() + "/cd/vx_toc.dat"), 1);
    ASSERT_EQ(recorder.warnings().size(), 1u);
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // error's number and wording open.
    EXPECT_EQ(recorder.warnings()[0].rfind("Error #", 0), 0u) << recorder.warnings()[0];
    EXPECT_EQ(read_media(current_directory() + "/cd/missing.dat"), 1);
    EXPECT_EQ(recorder.warnings().back(),
              "Can't open table-of-contents file: " + current_directory() + "/cd/missing.dat");
}

// The 100 characters are a slash, 59 a's and 40 z's. The result keeps the first 30 and the last 30
// with " ... " between them, 65 in all; a path of 80 comes back unchanged.
TEST(InstallShortPath, LongPathsKeepTheirEnds)
{
    std::string path = "/" + std::string(59, 'a') + std::string(40, 'z');
    ASSERT_EQ(path.size(), 100u);
    EXPECT_EQ(install_short_path(path), "/" + std::string(29, 'a') + " ... " + std::string(30, 'z'));
    std::string eighty(80, 'p');
    EXPECT_EQ(install_short_path(eighty), eighty);
}

}  // namespace
