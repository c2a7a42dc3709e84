// The library's links and documents after an install: versioned links over whatever
// stands in their place, directories and generated files that version-data files ask
// for, documentation links, the clean-up of replaced documents, the cross-platform tool
// copies, and paths from hostile data files that must not reach outside the library.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "fileio.h"
#include "install.h"
#include "library_tree.h"
#include "message_recorder.h"
#include "tarntoc.h"
#include "tarntoc_util.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

bool is_link(const std::string &path)
{
    return fs::is_symlink(fs::symlink_status(path));
}

std::string link_target(const std::string &path)
{
    std::error_code ec;
    return fs::read_symlink(path, ec).string();
}

// A library (KVL_HOME), and beside it a directory that nothing may touch.
class LibraryLinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("KVL_HOME", tree.Root().c_str(), 1);
        write_file("outside/keep.txt", "keep\n");
        install_free_banner();
    }

    std::string lib(const std::string &relative) const { return tree.Root() + "/" + relative; }
    // A text with "@" standing for the library root.
    std::string in_library(const char *text) const
    {
        std::string out = text;
        if (auto at = out.find('@'); at != std::string::npos)
            out.replace(at, 1, tree.Root());
        return out;
    }

    void expect_outside_untouched() const
    {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator("outside"))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(std::vector<std::string>{"keep.txt"}, names);
        EXPECT_EQ("keep\n", read_file("outside/keep.txt"));
    }

    // The x86_linux platform selected in a table of contents of its own.
    TocHolder platform_holder(const std::string &name = "x86_linux")
    {
        TocHolder holder;
        holder.toc = Tarntoc_new_toc();
        int index = Tarntoc_util_add_platform_data(holder.toc,
                                                   Tarntoc_util_new_platform_data(name, "", name, name));
        holder.toc->platform_table.at(index)->selected = 1;
        return holder;
    }

    tavre_test::LibraryTree tree{"library"};
    MessageRecorder recorder{0};
};

TEST_F(LibraryLinks, ALinkReplacesWhatStandsInItsPlace)
{
    fs::create_directories(lib("doc/manuals/old"));
    write_file(lib("doc/manuals/old/guide.pdf"), "old guide\n");
    fs::create_directories(lib("lib/moved/manuals"));
    fs::create_directories(lib("lib/moved/manuals_versionedfiles"));
    fs::create_directory_symlink(fs::absolute("outside"), lib("lib/moved/manuals/escape"));
    fs::create_directories(lib("models/busy"));
    write_file(lib("bin/tool"), "a regular file\n");
    fs::create_symlink("tool01000", lib("bin/older"));
    fs::create_symlink("tool01001", lib("bin/same"));

    struct Case {
        const char *link;
        int result;
        const char *message;  // "" for none
    } cases[] = {
        {"bin/tool", 0, ""},
        {"bin/older", 0, ""},
        {"bin/same", 0, ""},
        {"bin/new/deeper/tool", 0, ""},
        {"doc/manuals", 0, ""},
        {"lib/moved/manuals", 0, ""},
        {"models/busy", 1,
         "ERROR: Unable to update file @/models/busy to version tool01001\nbecause it appears to be currently "
         "in use.\n"},
    };
    for (const Case &c : cases) {
        recorder.clear();
        EXPECT_EQ(c.result, install_build_link("tool01001", c.link, 1)) << c.link;
        EXPECT_EQ(in_library(c.message), recorder.messages()) << c.link;
        if (c.result == 0) {
            EXPECT_EQ("tool01001", link_target(lib(c.link))) << c.link;
        }
    }
    // The manuals moved aside keep their files; where an earlier copy stood aside, the
    // directory went without following the link inside it.
    EXPECT_EQ("old guide\n", read_file(lib("doc/manuals_versionedfiles/old/guide.pdf")));
    EXPECT_TRUE(fs::is_empty(lib("lib/moved/manuals_versionedfiles")));
    EXPECT_TRUE(fs::is_directory(lib("models/busy")));
    expect_outside_untouched();
}

TEST_F(LibraryLinks, ALinkThatIsAlreadyRightIsLeftAsItIs)
{
    fs::create_symlink("tool01001", lib("bin/tool"));
    struct stat before, after;
    ASSERT_EQ(0, ::lstat(lib("bin/tool").c_str(), &before));
    EXPECT_EQ(0, install_build_link("tool01001", "bin/tool", 1));
    ASSERT_EQ(0, ::lstat(lib("bin/tool").c_str(), &after));
    // A link made again would be a new file: another inode or another change time.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_ctim.tv_nsec, after.st_ctim.tv_nsec);
    EXPECT_EQ(before.st_ctim.tv_sec, after.st_ctim.tv_sec);
}

TEST_F(LibraryLinks, APathOutsideTheLibraryIsRefusedAndTouchesNothing)
{
    fs::create_directory_symlink(fs::absolute("outside"), lib("doc/out"));
    const std::string outside = fs::absolute("outside/keep.txt").string();
    for (const std::string &link : {std::string("../escape"), std::string("doc/../../escape"), outside,
                                    std::string("doc/out/keep.txt"), std::string("doc/out/new/link")}) {
        recorder.clear();
        EXPECT_EQ(1, install_build_link("anything", link, 1)) << link;
        EXPECT_EQ("ERROR: Refusing a path outside the library: " + link + "\n", recorder.messages()) << link;
        EXPECT_EQ(0, install_check_link("anything", link, 1)) << link;
    }
    EXPECT_FALSE(fs::exists(tree.Root() + "/../escape"));
    expect_outside_untouched();
}

// A link out of the library would lead the next archive's files outside.
TEST_F(LibraryLinks, ALinkWhoseTargetLeadsOutsideTheLibraryIsNeverMade)
{
    fs::create_directory_symlink(fs::absolute("outside"), lib("doc/out"));
    const std::string outside = fs::absolute("outside").string();
    struct Case {
        std::string target;
        bool refused;
    } cases[] = {
        {outside, true},
        {"/etc", true},
        {"../../outside", true},
        {"../doc/../../escape", true},
        {"../doc/out", true},
        {"../doc/out/new", true},
        {"tool01001", false},
        {"../doc/kt51", false},
        {lib("doc/kt51"), false},
    };
    for (const Case &c : cases) {
        recorder.clear();
        fs::remove(lib("bin/tool"));
        EXPECT_EQ(c.refused ? 1 : 0, install_build_link(c.target, "bin/tool", 1)) << c.target;
        if (c.refused) {
            EXPECT_EQ("ERROR: Refusing a path outside the library: " + c.target + "\n", recorder.messages())
                << c.target;
            EXPECT_FALSE(fs::exists(fs::symlink_status(lib("bin/tool")))) << c.target;
        } else {
            EXPECT_EQ(c.target, link_target(lib("bin/tool"))) << c.target;
        }
    }
    expect_outside_untouched();
}

TEST_F(LibraryLinks, ADanglingLinkIsRemovedWithAWarningWhenAsked)
{
    write_file(lib("doc/present01000.pdf"), "x");
    fs::create_symlink("present01000.pdf", lib("doc/present.pdf"));
    fs::create_symlink("missing01000.pdf", lib("doc/quiet.pdf"));
    fs::create_symlink("missing01000.pdf", lib("doc/loud.pdf"));

    EXPECT_EQ(0, install_check_link("present01000.pdf", "doc/present.pdf", 1));
    EXPECT_EQ(1, install_check_link("missing01000.pdf", "doc/quiet.pdf", 0));
    EXPECT_EQ("", recorder.messages());
    EXPECT_EQ(1, install_check_link("missing01000.pdf", "doc/loud.pdf", 1));
    EXPECT_EQ("WARNING: Target of link does not exist:\n         " + lib("doc/loud.pdf") + " -> missing01000.pdf\n",
              recorder.messages());
    EXPECT_TRUE(is_link(lib("doc/present.pdf")));
    EXPECT_FALSE(is_link(lib("doc/quiet.pdf")));
    EXPECT_FALSE(is_link(lib("doc/loud.pdf")));
    EXPECT_EQ(0, install_check_link("x", "doc/absent/link", 1));
}

TEST_F(LibraryLinks, VersionDataMakeDirectoriesLinksAndGeneratedFiles)
{
    const std::string long_head(300, 'x');
    write_file(lib("lib/templates/start.tmpl"),
               "run TARGET with TARGET\nno marker here\n" + long_head + " TARGET\nlast TARGET");
    write_file(lib("bin/kt5101001"), "program\n");
    write_file(lib("data/x86_linuxtavre01000.kvd"),
               "# the platform's furniture\n"
               "%PLT x86_linux\n"
               "%DIR lib/cache/deep\n"
               "%LVL kt5101000 bin/kt51\n"
               "%LVL kt5101001 bin/kt51\n"
               "%LNK gone01000 bin/gone\n"
               "%CMD lib/templates/start.tmpl bin/start /opt/kt51\n");
    TocHolder holder = platform_holder();

    EXPECT_EQ(0, install_update_links(holder));
    EXPECT_TRUE(fs::is_directory(lib("lib/cache/deep")));
    EXPECT_EQ("kt5101001", link_target(lib("bin/kt51")));
    EXPECT_FALSE(is_link(lib("bin/gone")));
    EXPECT_EQ("run /opt/kt51 with TARGET\nno marker here\n" + long_head + " /opt/kt51\nlast /opt/kt51",
              read_file(lib("bin/start")));
    EXPECT_EQ("WARNING: Target of link does not exist:\n         " + lib("bin/gone") + " -> gone01000\n",
              recorder.messages());
    db_free_toc(holder);
}

TEST_F(LibraryLinks, HostileVersionDataReachNothingOutsideTheLibrary)
{
    write_file(lib("lib/templates/t.tmpl"), "TARGET\n");
    fs::create_directory_symlink(fs::absolute("outside"), lib("lib/out"));
    write_file(lib("data/x86_linuxtavre01000.kvd"),
               "%PLT x86_linux\n"
               "%DIR ../made\n"
               "%DIR lib/out/made\n"
               "%LNK ../../etc/passwd ../escape\n"
               "%LVL x01000 lib/out/keep.txt\n"
               "%CMD lib/templates/t.tmpl ../generated x\n"
               "%CMD ../outside/keep.txt lib/copied x\n"
               "%CMD lib/templates/t.tmpl lib/out/keep.txt x\n");
    TocHolder holder = platform_holder();

    EXPECT_NE(0, install_update_links(holder));
    for (const char *path : {"../made", "../escape", "../generated"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(lib(path)))) << path;
    EXPECT_FALSE(fs::exists(lib("lib/copied")));
    expect_outside_untouched();
    db_free_toc(holder);
}

TEST_F(LibraryLinks, EachProblemOfALinkUpdateGivesItsResult)
{
    write_file(lib("bin/blocker/file"), "x");
    struct Case {
        const char *records;
        int result;
        const char *warning;  // "" for none
    } cases[] = {
        {"%PLT solaris\n", 1, "ERROR: Platform mismatch in file: @/data/x86_linuxtavre01000.kvd"},
        {"%PLT X86_LINUX\n", 0, ""},
        {"%DIR bin/blocker/file/sub\n", 2, ""},
        {"%CMD lib/absent.tmpl bin/out x\n", 3, ""},
        {"%LNK t01000 bin/blocker\n", 4, ""},
    };
    for (const Case &c : cases) {
        recorder.clear();
        write_file(lib("data/x86_linuxtavre01000.kvd"), c.records);
        TocHolder holder = platform_holder();
        EXPECT_EQ(c.result, install_update_links(holder)) << c.records;
        std::string expected = in_library(c.warning);
        EXPECT_EQ(expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{expected},
                  recorder.warnings())
            << c.records;
        db_free_toc(holder);
    }
    recorder.clear();
    fs::remove(lib("data/x86_linuxtavre01000.kvd"));
    TocHolder holder = platform_holder();
    EXPECT_EQ(0, install_update_links(holder));
    EXPECT_EQ("*** Error: No Platform KVD in: " + tree.Root() + "/data ***\n", recorder.messages());
    db_free_toc(holder);
}

TEST_F(LibraryLinks, DocumentationLinksOfTheNewestDataFiles)
{
    write_file(lib("doc/kt51/guide01000.pdf"), "x");
    write_file(lib("data/admin01000.dvd"), "%DVR kt51/guide00999.pdf doc/old.pdf\n");
    write_file(lib("data/admin01001.dvd"),
               "%DVR kt51/guide01000.pdf doc/guide.pdf\n"
               "%DVR kt51/missing01000.pdf doc/required.pdf\n"
               "%DVO kt51/missing01000.pdf doc/optional.pdf\n"
               "%LNK kt51 doc/kt51_docs\n"
               "%DVO lonely\n");
    EXPECT_EQ(0, install_update_doc());
    EXPECT_EQ("kt51/guide01000.pdf", link_target(lib("doc/guide.pdf")));
    EXPECT_EQ("kt51", link_target(lib("doc/kt51_docs")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(lib("doc/required.pdf"))));
    EXPECT_FALSE(fs::exists(fs::symlink_status(lib("doc/optional.pdf"))));
    EXPECT_FALSE(fs::exists(fs::symlink_status(lib("doc/old.pdf"))));  // an older file of the family
    EXPECT_EQ("WARNING: Target of link does not exist:\n         " + lib("doc/required.pdf") +
                  " -> kt51/missing01000.pdf\n",
              recorder.messages());

    recorder.clear();
    fs::remove(lib("data/admin01000.dvd"));
    fs::remove(lib("data/admin01001.dvd"));
    EXPECT_EQ(1, install_update_doc());
    EXPECT_EQ("Warning: No documentation files linked\n", recorder.messages());
}

TEST_F(LibraryLinks, TheProductsThatOwnTheTopLevelDocumentsClearThem)
{
    struct Case {
        const char *product;
        bool cleared;
    } cases[] = {{"tavre", true}, {"kuvamodel", true}, {"pemb", true}, {"ruzd", true},
                 {"TAVRE", false}, {"other", false}, {"", false}};
    for (const Case &c : cases) {
        write_file(lib("doc/readme.txt"), "x");
        fs::remove(lib("doc/link.pdf"));
        fs::create_symlink("../outside/keep.txt", lib("doc/link.pdf"));
        write_file(lib("doc/kt51/guide.pdf"), "x");
        install_free_banner();
        if (*c.product) {
            std::istringstream text(std::string("%PID ") + c.product + "\n");
            banner.emplace();
            install_read_banner_stream(text);
        }
        install_remove_docs();
        EXPECT_EQ(!c.cleared, fs::exists(lib("doc/readme.txt"))) << c.product;
        EXPECT_EQ(!c.cleared, is_link(lib("doc/link.pdf"))) << c.product;
        EXPECT_TRUE(fs::exists(lib("doc/kt51/guide.pdf"))) << c.product;
    }
    install_free_banner();
    expect_outside_untouched();
}

TEST_F(LibraryLinks, ObsoleteHtmlAndItsDocumentationDataGo)
{
    write_file(lib("doc/admin/html/index.html"), "x");
    write_file(lib("doc/admin/html/full/page.html"), "x");
    fs::create_directories(lib("doc/admin/html/empty"));
    write_file(lib("data/doc01000.dvd"), "x");
    write_file(lib("data/doc01001.dvd"), "x");
    write_file(lib("data/admin01000.dvd"), "x");

    install_remove_html();
    EXPECT_EQ("Removing obsolete HTML files\n", recorder.messages());
    EXPECT_FALSE(fs::exists(lib("doc/admin/html/index.html")));
    EXPECT_FALSE(fs::exists(lib("doc/admin/html/empty")));
    EXPECT_TRUE(fs::exists(lib("doc/admin/html/full/page.html")));  // not descended into
    EXPECT_TRUE(fs::exists(lib("data/doc01000.dvd")));  // only the newest of the family
    EXPECT_FALSE(fs::exists(lib("data/doc01001.dvd")));
    EXPECT_TRUE(fs::exists(lib("data/admin01000.dvd")));
}

TEST_F(LibraryLinks, HelpFileTagsPointAtTheHtmlHelp)
{
    const std::string original = "#define HELP_MAIN 12 topic old/html/main.html\n"
                                 "#define HELP_NOTE x topic old/note.html\n"
                                 "#define HELP_MORE 13 topic old/more.html extra\n"
                                 "# a comment\n"
                                 "#define HELP_LAST 0014 topic last.html";
    const std::string rewritten = "#define HELP_MAIN 12 topic doc/kelvane/html/main.html\n"
                                  "#define HELP_NOTE x topic old/note.html\n"
                                  "#define HELP_MORE 13 topic old/more.html extra\n"
                                  "# a comment\n"
                                  "#define HELP_LAST 14 topic doc/kelvane/html/last.html\n";

    write_file(lib("doc/kelvane/html/HelpFileTags"), original);
    install_fix_vsb_HelpFileTags();
    EXPECT_EQ(rewritten, read_file(lib("doc/HelpFileTags")));
    EXPECT_EQ(original, read_file(lib("doc/kelvane/html/HelpFileTags")));

    write_file(lib("doc/HelpFileTags"), original);
    install_fix_vsb_HelpFileTags();
    EXPECT_EQ(rewritten, read_file(lib("doc/HelpFileTags")));
    EXPECT_EQ("", recorder.messages());
}

TEST_F(LibraryLinks, KitMediaLeaveCopiesOfTheirToolsForExport)
{
    write_file("cdrom/x86_linux/vx_admin", "admin\n");
    write_file("cdrom/x86_linux/vx_unzip", "unzip\n");
    write_file("cdrom/SOLARIS/VX_ADMIN;1", "solaris admin\n");
    write_file(lib(".vxq_export/x86_linux.vxq"), "stale\n");

    banner.emplace();
    banner->product_id = "tavre";
    install_xplatform_tools("cdrom");
    EXPECT_FALSE(fs::exists(lib(".vxq_export/x86_linux.uzp")));
    EXPECT_TRUE(recorder.warnings().empty());

    banner->product_id = "qtr";
    install_xplatform_tools("cdrom");
    EXPECT_EQ("admin\n", read_file(lib(".vxq_export/x86_linux.vxq")));
    EXPECT_EQ("unzip\n", read_file(lib(".vxq_export/x86_linux.uzp")));
    EXPECT_EQ("solaris admin\n", read_file(lib(".vxq_export/solaris.vxq")));
    EXPECT_EQ(fs::perms(0755), fs::status(lib(".vxq_export/x86_linux.vxq")).permissions());
    EXPECT_EQ((std::vector<std::string>{"Cannot find cdrom/ibmrs/vx_admin\n", "Cannot find cdrom/ibmrs/vx_unzip\n",
                                        "Cannot find cdrom/hp700/vx_admin\n", "Cannot find cdrom/hp700/vx_unzip\n",
                                        "Cannot find cdrom/SOLARIS/vx_unzip\n"}),
              recorder.warnings());
    install_free_banner();
}

} // namespace
