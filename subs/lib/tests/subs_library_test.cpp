// The door to a library's files: names from outside refused, no operation ever reaching
// outside the root through a link, modes never writable by group or world, the
// temporary-file writer and the stage, and the fault hook that crash tests sweep.

#include "subs_library.h"
#include "subs_test_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using subs_test::read_file;
using subs_test::write_file;

namespace {

using namespace std::string_literals;

// ---- Names ----

TEST(SubsCheckRelative, RefusesEveryNameThatCouldLeaveOrBeCutShort)
{
    struct Case {
        std::string name;
        SubsNameFault fault;
    } cases[] = {
        {"data/x86_linux.kvl", SubsNameFault::Good},
        {"a", SubsNameFault::Good},
        {"..a/b../.c", SubsNameFault::Good},
        {"lib/x\xc3\xa9/y", SubsNameFault::Good},  // bytes above 0x7f are names like any
        {"", SubsNameFault::Empty},
        {"/etc/passwd", SubsNameFault::Absolute},
        {"..\0/made_outside"s, SubsNameFault::Control},
        {"data/x\0"s, SubsNameFault::Control},
        {"\0"s, SubsNameFault::Control},
        {"data/a\nb", SubsNameFault::Control},
        {"data/\x1f", SubsNameFault::Control},
        {"data/\x7f", SubsNameFault::Control},
        {"..", SubsNameFault::DotComponent},
        {"data/../../x", SubsNameFault::DotComponent},
        {".", SubsNameFault::DotComponent},
        {"./data", SubsNameFault::DotComponent},
        {"data/.", SubsNameFault::DotComponent},
        {"data//x", SubsNameFault::EmptyComponent},
        {"data/", SubsNameFault::EmptyComponent},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.fault, subs_check_relative(c.name)) << c.name;
        EXPECT_STRNE("", subs_name_fault_text(subs_check_relative(c.name)));
    }
    EXPECT_STREQ("holds a control character", subs_name_fault_text(SubsNameFault::Control));
}

// The rooted walk's own check of a path, and the tree remover's of a name: a NUL would cut
// the name short where the system call reads it, "..\0" becoming "..".
TEST(SubsRelativeComponentsControl, RefusesAComponentHoldingANulOrAControlByte)
{
    EXPECT_EQ(std::nullopt, subs_relative_components("..\0/made_outside"s));
    EXPECT_EQ(std::nullopt, subs_relative_components("doc/\x01"));
    EXPECT_EQ(std::nullopt, subs_relative_components("doc/a\x7f"));

    fs::create_directory("dir");
    write_file("dir/keep", "x");
    SubsDirectory dir(open("dir", O_RDONLY | O_DIRECTORY));
    EXPECT_EQ(-1, subs_remove_at(dir.fd(), "keep\0"s, "dir/keep"));
    EXPECT_EQ(EINVAL, errno);
    EXPECT_TRUE(fs::exists("dir/keep"));
}

TEST(SubsPathNames, ParentAndLast)
{
    EXPECT_EQ("data", subs_parent_of("data/x.kvl"));
    EXPECT_EQ("x.kvl", subs_last_of("data/x.kvl"));
    EXPECT_EQ("a/b", subs_parent_of("a/b/c"));
    EXPECT_EQ("", subs_parent_of("top"));
    EXPECT_EQ("top", subs_last_of("top"));
}

// ---- The tree ----

// What a tree holds, for comparing it before and after: each entry's type, access bits,
// and its content or link text.
std::map<std::string, std::string> snapshot(const fs::path &top)
{
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(top)) {
        struct stat st;
        lstat(entry.path().c_str(), &st);
        std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_nlink) + " ";
        if (S_ISLNK(st.st_mode))
            what += fs::read_symlink(entry.path()).string();
        else if (S_ISREG(st.st_mode))
            what += read_file(entry.path().string());
        entries[entry.path().string()] = what;
    }
    return entries;
}

// A library root/ and, beside it, the canary tree outside/ that no operation may touch.
// Links lead out of the root from every place an operation can meet one: a directory on
// the way (relative, absolute, and two levels up) and the last component (to a file and to
// a directory).
class SubsLibraryTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories("root/data");
        fs::create_directories("root/lib/x86_linux.lib");
        write_file("root/data/x86_linux.kvl", "old");
        write_file("root/lib/x86_linux.lib/kt51.so", "model");
        fs::create_directories("outside/dir/sub");
        write_file("outside/file", "outside");
        write_file("outside/dir/file", "outside");
        write_file("outside/dir/sub/file", "outside");
        chmod("outside/file", 0600);
        const std::string outside = fs::absolute("outside").string();
        fs::create_directory_symlink("../outside", "root/hop");
        fs::create_directory_symlink(outside, "root/abs");
        fs::create_directory_symlink("../../outside", "root/data/deep");
        fs::create_symlink("../../outside/file", "root/data/out_file");
        fs::create_directory_symlink("../../outside/dir", "root/data/out_dir");
        fs::create_symlink(outside + "/file", "root/data/abs_file");
        canary = snapshot("outside");
        ASSERT_TRUE(library.open("root"));
    }

    void expect_canary_unchanged(const std::string &what)
    {
        EXPECT_EQ(canary, snapshot("outside")) << what << " changed the tree outside the library";
    }

    std::map<std::string, std::string> canary;
    SubsLibrary library;
};

// One operation on path; true when it did what it was asked.
struct Operation {
    const char *name;
    std::function<bool(const SubsLibrary &, const std::string &)> run;
};

bool write_through_replace(const SubsLibrary &library, const std::string &path, const std::string *as)
{
    SubsLibraryReplace replace;
    if (!replace.open(library, path))
        return false;
    std::fputs("injected", replace.stream());
    return as ? replace.commit_as(*as) : replace.commit();
}

const std::vector<Operation> &operations()
{
    static const std::vector<Operation> table = {
        {"open_read", [](const SubsLibrary &l, const std::string &p) {
             int fd = l.open_read(p);
             return fd >= 0 && close(fd) == 0;
         }},
        {"open_read nofollow", [](const SubsLibrary &l, const std::string &p) {
             int fd = l.open_read(p, SubsLast::NoFollow);
             return fd >= 0 && close(fd) == 0;
         }},
        {"open_stream", [](const SubsLibrary &l, const std::string &p) {
             FILE *f = l.open_stream(p);
             return f && std::fclose(f) == 0;
         }},
        {"read_file", [](const SubsLibrary &l, const std::string &p) {
             std::string text;
             return l.read_file(p, text);
         }},
        {"stat follow", [](const SubsLibrary &l, const std::string &p) {
             struct stat st;
             return l.stat(p, st, SubsLast::FollowBeneath);
         }},
        {"list", [](const SubsLibrary &l, const std::string &p) {
             std::vector<std::string> names;
             return l.list(p, names);
         }},
        {"resolves_inside", [](const SubsLibrary &l, const std::string &p) { return l.resolves_inside(p); }},
        {"directory", [](const SubsLibrary &l, const std::string &p) { return bool(l.directory(p)); }},
        {"make_directories", [](const SubsLibrary &l, const std::string &p) {
             return l.make_directories(p + "/new/deeper");
         }},
        {"create", [](const SubsLibrary &l, const std::string &p) {
             int fd = l.create(p, O_WRONLY);
             return fd >= 0 && write(fd, "injected", 8) == 8 && close(fd) == 0;
         }},
        {"create beneath", [](const SubsLibrary &l, const std::string &p) {
             int fd = l.create(p + "/new", O_WRONLY);
             return fd >= 0 && close(fd) == 0;
         }},
        {"rename from", [](const SubsLibrary &l, const std::string &p) { return l.rename(p, "data/moved"); }},
        {"rename to", [](const SubsLibrary &l, const std::string &p) {
             return l.rename("data/x86_linux.kvl", p);
         }},
        {"rename beneath", [](const SubsLibrary &l, const std::string &p) {
             return l.rename("data/x86_linux.kvl", p + "/file");
         }},
        {"rename_from", [](const SubsLibrary &l, const std::string &p) {
             SubsLibraryStage stage;
             if (!stage.make(l))
                 return false;
             int fd = openat(stage.directory().fd(), "new", O_WRONLY | O_CREAT | O_EXCL, 0644);
             close(fd);
             return l.rename_from(stage.directory(), "new", p);
         }},
        {"hard_link from", [](const SubsLibrary &l, const std::string &p) {
             return l.hard_link(p, "data/linked");
         }},
        {"hard_link to", [](const SubsLibrary &l, const std::string &p) {
             return l.hard_link("data/x86_linux.kvl", p);
         }},
        {"symlink", [](const SubsLibrary &l, const std::string &p) { return l.symlink("x86_linux.kvl", p); }},
        {"remove", [](const SubsLibrary &l, const std::string &p) { return l.remove(p); }},
        {"remove beneath", [](const SubsLibrary &l, const std::string &p) { return l.remove(p + "/file"); }},
        {"remove_tree", [](const SubsLibrary &l, const std::string &p) { return l.remove_tree(p) == 0; }},
        {"remove_tree beneath", [](const SubsLibrary &l, const std::string &p) {
             return l.remove_tree(p + "/sub") == 0;
         }},
        {"chmod", [](const SubsLibrary &l, const std::string &p) { return l.chmod(p, 0755); }},
        {"sync_directory", [](const SubsLibrary &l, const std::string &p) { return l.sync_directory(p); }},
        {"replace", [](const SubsLibrary &l, const std::string &p) { return write_through_replace(l, p, nullptr); }},
        {"replace as", [](const SubsLibrary &l, const std::string &p) {
             const std::string as = p;
             return write_through_replace(l, "data/x86_linux.kvl", &as);
         }},
        {"stage", [](const SubsLibrary &l, const std::string &p) {
             SubsLibraryStage stage;
             if (!stage.make(l, p))
                 return false;
             stage.keep();
             return true;
         }},
    };
    return table;
}

// A directory on the way that leads outside fails every operation (EXDEV): nothing is
// read, made, renamed, linked, removed or changed there.
TEST_F(SubsLibraryTree, NoOperationPassesALinkOnTheWayThatLeadsOutside)
{
    for (const char *path : {"hop/file", "hop/dir", "abs/dir", "data/deep/dir", "data/out_dir/file",
                             "data/out_dir/sub"}) {
        for (const Operation &op : operations()) {
            errno = 0;
            EXPECT_FALSE(op.run(library, path)) << op.name << " " << path;
            if (std::string(op.name) != "resolves_inside") {
                EXPECT_EQ(EXDEV, errno) << op.name << " " << path;
            }
            expect_canary_unchanged(std::string(op.name) + " " + path);
        }
    }
}

// A last component that is a link out: an operation may act on the link itself (remove
// it, rename it, replace it by a file), but never reaches what it points to.
TEST_F(SubsLibraryTree, NoOperationFollowsALastLinkOutside)
{
    for (const char *path : {"data/out_file", "data/out_dir", "data/abs_file", "hop", "abs"}) {
        for (const Operation &op : operations()) {
            // The trees again, whatever the last operation did with the link.
            fs::remove_all("root");
            fs::remove_all("outside");
            SetUp();
            op.run(library, path);
            expect_canary_unchanged(std::string(op.name) + " " + path);
        }
    }
    // What follows a last link refuses it as leading outside.
    std::string text;
    EXPECT_FALSE(library.read_file("data/out_file", text));
    EXPECT_EQ(EXDEV, errno);
    EXPECT_EQ(-1, library.open_read("data/abs_file"));
    EXPECT_EQ(EXDEV, errno);
    EXPECT_EQ(-1, library.open_read("data/out_file", SubsLast::NoFollow));
    EXPECT_EQ(ELOOP, errno);
    EXPECT_FALSE(library.chmod("data/out_file", 0600));
    EXPECT_EQ(ELOOP, errno);
    EXPECT_FALSE(library.resolves_inside("data/out_file"));
    EXPECT_FALSE(library.resolves_inside("hop/new/x"));
}

// Every operation refuses a name that could leave the root or be cut short, before it
// reaches the file system.
TEST_F(SubsLibraryTree, EveryOperationRefusesABadName)
{
    for (const std::string &path : {"data/..\0/outside/file"s, "../outside/file"s, "/etc"s, "data//x"s,
                                    "data/./x86_linux.kvl"s, "data/x86_linux.kvl\0"s, "data/\n"s}) {
        for (const Operation &op : operations()) {
            const auto before = snapshot("root");
            errno = 0;
            EXPECT_FALSE(op.run(library, path)) << op.name << " " << path;
            EXPECT_EQ(EINVAL, errno) << op.name << " " << path;
            EXPECT_EQ(before, snapshot("root")) << op.name << " " << path;
            expect_canary_unchanged(op.name);
        }
    }
}

// Links that stay below the root are followed on the way, relative or absolute, and by
// the operations that follow a last link.
TEST_F(SubsLibraryTree, FollowsLinksThatStayBelowTheRoot)
{
    fs::create_directory_symlink("x86_linux.lib", "root/lib/hop");
    fs::create_directory_symlink(fs::absolute("root/lib/x86_linux.lib"), "root/data/abs_in");
    fs::create_symlink("../lib/x86_linux.lib/kt51.so", "root/data/model");
    for (const std::string dir : {"lib/hop", "data/abs_in"}) {
        std::string text;
        EXPECT_TRUE(library.read_file(dir + "/kt51.so", text)) << dir;
        EXPECT_EQ("model", text);
        int fd = library.create(dir + "/new", O_WRONLY);
        ASSERT_GE(fd, 0) << dir << " " << std::strerror(errno);
        close(fd);
        EXPECT_TRUE(library.exists("lib/x86_linux.lib/new"));
        EXPECT_TRUE(library.rename(dir + "/new", dir + "/renamed")) << dir;
        EXPECT_TRUE(write_through_replace(library, dir + "/renamed", nullptr)) << dir;
        EXPECT_EQ("injected", read_file("root/lib/x86_linux.lib/renamed"));
        std::vector<std::string> names;
        EXPECT_TRUE(library.list(dir, names));
        EXPECT_EQ((std::vector<std::string>{"kt51.so", "renamed"}), names);
        EXPECT_TRUE(library.remove(dir + "/renamed")) << dir;
        EXPECT_TRUE(library.resolves_inside(dir + "/kt51.so"));
    }
    std::string text;
    EXPECT_TRUE(library.read_file("data/model", text));
    EXPECT_EQ("model", text);
    struct stat st;
    ASSERT_TRUE(library.stat("data/model", st, SubsLast::FollowBeneath));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    ASSERT_TRUE(library.stat("data/model", st));
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ("../lib/x86_linux.lib/kt51.so", library.read_link("data/model"));
    EXPECT_TRUE(library.resolves_inside("data/model"));
    EXPECT_TRUE(library.resolves_inside("data/missing/tail"));
    expect_canary_unchanged("following links inside");
}

TEST_F(SubsLibraryTree, MakesRenamesLinksAndRemovesInside)
{
    EXPECT_TRUE(library.make_directories("models/kt51/01003"));
    EXPECT_TRUE(fs::is_directory("root/models/kt51/01003"));
    EXPECT_TRUE(library.make_directories("models/kt51"));  // exists: fine
    write_file("root/models/kt51/file", "x");
    EXPECT_FALSE(library.make_directories("models/kt51/file/x"));
    EXPECT_EQ(ENOTDIR, errno);

    EXPECT_TRUE(library.hard_link("data/x86_linux.kvl", "models/kt51/linked"));
    EXPECT_EQ(2u, fs::hard_link_count("root/data/x86_linux.kvl"));
    EXPECT_TRUE(library.symlink("../../data/x86_linux.kvl", "models/kt51/sym"));
    EXPECT_EQ("../../data/x86_linux.kvl", fs::read_symlink("root/models/kt51/sym").string());
    EXPECT_FALSE(library.symlink("x", "models/kt51/sym"));
    EXPECT_EQ(EEXIST, errno);

    int fd = library.create("data/x86_linux.kvl", O_WRONLY);
    EXPECT_EQ(-1, fd);
    EXPECT_EQ(EEXIST, errno);

    EXPECT_FALSE(library.remove("models/kt51/01003/../x"));
    EXPECT_TRUE(library.remove("models/kt51/01003"));  // an empty directory
    EXPECT_FALSE(library.remove("models/kt51"));
    EXPECT_EQ(ENOTEMPTY, errno);
    EXPECT_EQ(-1, library.remove_tree("models/none"));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_EQ(0, library.remove_tree("models"));
    EXPECT_FALSE(fs::exists("root/models"));
    EXPECT_TRUE(fs::exists("root/data/x86_linux.kvl"));

    std::vector<std::string> names;
    ASSERT_TRUE(library.list("", names));
    EXPECT_EQ((std::vector<std::string>{"abs", "data", "hop", "lib"}), names);
    EXPECT_FALSE(library.exists("data/none"));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_TRUE(library.sync_directory("data"));
    EXPECT_TRUE(library.sync());
}

// A directory of a library can hold thousands of models: the listing reads on until the
// end, sorted, with "." and ".." left out.
TEST_F(SubsLibraryTree, ListsALargeDirectoryWhole)
{
    fs::create_directory("root/models");
    std::vector<std::string> made;
    for (int i = 0; i < 3000; ++i) {
        made.push_back("model_with_a_name_of_some_length_" + std::to_string(10000 + i));
        fs::create_directory("root/models/" + made.back());
    }
    std::vector<std::string> names;
    ASSERT_TRUE(library.list("models", names));
    EXPECT_EQ(made, names);
    EXPECT_FALSE(library.list("data/x86_linux.kvl", names));
    EXPECT_EQ(ENOTDIR, errno);
    EXPECT_TRUE(names.empty());
}

TEST_F(SubsLibraryTree, ReadsOnlyRegularFilesWithoutWaiting)
{
    ASSERT_EQ(0, mkfifo("root/data/fifo", 0600));
    EXPECT_EQ(-1, library.open_read("data/fifo"));
    EXPECT_EQ(EINVAL, errno);
    EXPECT_EQ(-1, library.open_read("data"));
    EXPECT_EQ(EISDIR, errno);
    EXPECT_EQ(-1, library.open_read("data/x86_linux.kvl", SubsLast::FollowBeneath, 2));
    EXPECT_EQ(EFBIG, errno);
    FILE *stream = library.open_stream("data/x86_linux.kvl");
    ASSERT_NE(nullptr, stream);
    char line[16] = {};
    EXPECT_NE(nullptr, std::fgets(line, sizeof line, stream));
    EXPECT_STREQ("old", line);
    std::fclose(stream);
}

TEST_F(SubsLibraryTree, NamesPathsAsTheRootWasNamed)
{
    EXPECT_EQ("root/data/x", library.shown("data/x"));
    EXPECT_EQ("root", library.shown(""));
    const std::string absolute = fs::absolute("root").string();
    struct Case {
        std::string path;
        std::optional<std::string> relative;
    } cases[] = {
        {"root/data/x86_linux.kvl", "data/x86_linux.kvl"},
        {"root", ""},
        {"root/", ""},
        {absolute + "/lib/x", "lib/x"},  // as the root resolves
        {"rootx/data", std::nullopt},
        {"outside/file", std::nullopt},
        {"root/data/../../outside", std::nullopt},
        {"root/data\n", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.relative, library.relative_of(c.path)) << c.path;
}

// ---- Modes ----

// Whatever the umask and the caller say, nothing made or changed is writable by group or
// world, and a rewritten file keeps its bits without set-id ones.
TEST_F(SubsLibraryTree, NothingMadeIsWritableByGroupOrWorld)
{
    const mode_t umask_before = umask(0);
    int fd = library.create("data/new", O_WRONLY, 0666);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_TRUE(library.make_directories("models/kt51", 0777));
    ASSERT_TRUE(library.directory("made", true, 0777));
    write_file("root/data/changed", "x");
    ASSERT_TRUE(library.chmod("data/changed", 0777));
    ASSERT_TRUE(write_through_replace(library, "data/replaced_new", nullptr));
    SubsLibraryReplace mode_given;
    ASSERT_TRUE(mode_given.open(library, "data/given", 0666));
    ASSERT_TRUE(mode_given.commit());
    write_file("root/data/kept", "x");
    chmod("root/data/kept", 04750);
    ASSERT_TRUE(write_through_replace(library, "data/kept", nullptr));
    SubsLibraryStage stage;
    ASSERT_TRUE(stage.make(library));

    struct Case {
        const char *path;
        mode_t mode;
    } cases[] = {
        {"root/data/new", 0644},        {"root/models", 0755},        {"root/models/kt51", 0755},
        {"root/made", 0755},            {"root/data/changed", 0755},  {"root/data/replaced_new", 0644},
        {"root/data/given", 0644},      {"root/data/kept", 0750},
    };
    for (const Case &c : cases) {
        struct stat st;
        ASSERT_EQ(0, lstat(c.path, &st)) << c.path;
        EXPECT_EQ(c.mode, st.st_mode & 07777) << c.path;
    }
    struct stat st;
    ASSERT_EQ(0, fstat(stage.directory().fd(), &st));
    EXPECT_EQ(0700u, st.st_mode & 07777);
    umask(umask_before);
}

// ---- Replacing a file ----

std::vector<std::string> temporaries(const std::string &dir)
{
    std::vector<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().rfind(kSubsLibraryTempPrefix, 0) == 0)
            names.push_back(entry.path().filename().string());
    }
    return names;
}

TEST_F(SubsLibraryTree, ReplaceWritesBesideTheTargetAndRenamesAtCommit)
{
    SubsLibraryReplace replace;
    ASSERT_TRUE(replace.open(library, "data/x86_linux.kvl"));
    const std::string temporary = replace.temporary();
    EXPECT_EQ(0u, temporary.rfind("data/.tavre-tmp.x86_linux.kvl.", 0)) << temporary;
    EXPECT_EQ(std::string("data/.tavre-tmp.x86_linux.kvl.XXXXXX").size(), temporary.size());
    std::fputs("new", replace.stream());
    EXPECT_EQ("old", read_file("root/data/x86_linux.kvl"));
    ASSERT_TRUE(replace.commit());
    EXPECT_EQ("new", read_file("root/data/x86_linux.kvl"));
    EXPECT_TRUE(temporaries("root/data").empty());

    // Discarded (here when the object goes): the target as it was, no temporary left.
    {
        SubsLibraryReplace dropped;
        ASSERT_TRUE(dropped.open(library, "data/x86_linux.kvl"));
        ASSERT_EQ(5, write(dropped.fd(), "lost!", 5));
    }
    EXPECT_EQ("new", read_file("root/data/x86_linux.kvl"));
    EXPECT_TRUE(temporaries("root/data").empty());

    // Kept under another name, in a stage, for a later rename; the target untouched.
    SubsLibraryStage stage;
    ASSERT_TRUE(stage.make(library));
    ASSERT_TRUE(replace.open(library, "data/x86_linux.kvl"));
    std::fputs("staged", replace.stream());
    ASSERT_TRUE(replace.commit_as(stage.relative() + "/x86_linux.kvl"));
    EXPECT_EQ("staged", read_file("root/" + stage.relative() + "/x86_linux.kvl"));
    EXPECT_EQ("new", read_file("root/data/x86_linux.kvl"));
    EXPECT_TRUE(temporaries("root/data").empty());
}

TEST_F(SubsLibraryTree, AFailedCommitLeavesTheTargetAndNoTemporary)
{
    // A directory where the file goes: the rename fails.
    fs::create_directories("root/data/busy/inner");
    SubsLibraryReplace replace;
    ASSERT_TRUE(replace.open(library, "data/busy"));
    std::fputs("new", replace.stream());
    EXPECT_FALSE(replace.commit());
    EXPECT_EQ(EISDIR, errno);
    EXPECT_TRUE(fs::is_directory("root/data/busy/inner"));
    EXPECT_TRUE(temporaries("root/data").empty());
    EXPECT_FALSE(replace.commit());  // nothing open any more
    EXPECT_EQ(EBADF, errno);

    // A target in a directory that does not exist: nothing made.
    EXPECT_FALSE(replace.open(library, "none/x"));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_FALSE(fs::exists("root/none"));
}

// ---- The stage ----

TEST_F(SubsLibraryTree, AStageIsPrivateNewAndGoesWithAllItHolds)
{
    std::string relative;
    {
        SubsLibraryStage stage;
        ASSERT_TRUE(stage.make(library));
        relative = stage.relative();
        EXPECT_EQ(0u, relative.rfind("data/.tavre-stage.", 0)) << relative;
        EXPECT_EQ(std::string("data/.tavre-stage.XXXXXX").size(), relative.size());
        SubsLibraryStage other;
        ASSERT_TRUE(other.make(library));
        EXPECT_NE(relative, other.relative());
        ASSERT_TRUE(library.make_directories(relative + "/lib/deep"));
        write_file("root/" + relative + "/lib/deep/kt51.so", "x");
        fs::create_directory_symlink("../../../../outside", "root/" + relative + "/lib/out");
        ASSERT_EQ(0, mkdirat(stage.directory().fd(), "made_by_descriptor", 0700));
        EXPECT_TRUE(fs::is_directory("root/" + relative + "/made_by_descriptor"));
    }
    EXPECT_FALSE(fs::exists("root/" + relative));
    EXPECT_EQ(std::vector<std::string>{"x86_linux.kvl"}, [] {
        std::vector<std::string> left;
        for (const auto &e : fs::directory_iterator("root/data"))
            if (!fs::is_symlink(e.symlink_status()))
                left.push_back(e.path().filename().string());
        return left;
    }());
    expect_canary_unchanged("removing a stage");

    {
        SubsLibraryStage kept;
        ASSERT_TRUE(kept.make(library, "lib"));
        relative = kept.relative();
        kept.keep();
    }
    EXPECT_TRUE(fs::is_directory("root/" + relative));

    SubsLibraryStage missing;
    EXPECT_FALSE(missing.make(library, "none"));
    EXPECT_EQ(ENOENT, errno);
}

// ---- The fault hook ----

// Runs body in a forked child with the fault hook's environment set; the child's wait
// status.  The body's result is the child's exit status (0: as expected); exit() runs the
// hook's count writer.
int in_child(const std::string &fault, const std::string &count_file, const std::function<int()> &body)
{
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (!fault.empty())
            setenv("TAVRE_DOOR_FAULT", fault.c_str(), 1);
        if (!count_file.empty())
            setenv("TAVRE_DOOR_COUNT", count_file.c_str(), 1);
        subs_door_fault_reset();
        std::exit(body());
    }
    int status = -1;
    waitpid(pid, &status, 0);
    return status;
}

// The steps of a small verb: a new file, a rewrite of the .kvl, a sync of everything.
// 1 the root, 2 create, 3 the replace's directory, 4 fsync, 5 rename, 6 directory fsync,
// 7 syncfs.
int small_verb()
{
    SubsLibrary library;
    if (!library.open("root"))
        return 10;
    int fd = library.create("data/new", O_WRONLY);
    if (fd < 0)
        return 11;
    close(fd);
    SubsLibraryReplace replace;
    if (!replace.open(library, "data/x86_linux.kvl"))
        return 12;
    std::fputs("new", replace.stream());
    if (!replace.commit())
        return 13;
    return library.sync() ? 0 : 14;
}
constexpr long kSmallVerbSteps = 7;
constexpr long kSmallVerbSyncs = 3;

TEST_F(SubsLibraryTree, CountsEveryStepAndEverySync)
{
    int status = in_child("", "counts", small_verb);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ(std::to_string(kSmallVerbSteps) + " " + std::to_string(kSmallVerbSyncs) + "\n",
              read_file("counts"));
    EXPECT_EQ("new", read_file("root/data/x86_linux.kvl"));
}

// A kill before any step leaves the file exactly before or exactly after, and never a
// temporary beyond the one being written when the kill came.
TEST_F(SubsLibraryTree, AKillAtAnyStepLeavesTheTargetWholeBeforeOrAfter)
{
    for (long step = 1; step <= kSmallVerbSteps; ++step) {
        write_file("root/data/x86_linux.kvl", "old");
        fs::remove("root/data/new");
        for (const std::string &name : temporaries("root/data"))
            fs::remove("root/data/" + name);
        int status = in_child(std::to_string(step) + ":kill", "", small_verb);
        ASSERT_TRUE(WIFSIGNALED(status)) << step;
        EXPECT_EQ(SIGKILL, WTERMSIG(status)) << step;
        const std::string kvl = read_file("root/data/x86_linux.kvl");
        // Killed before the rename (step 5) or after it.
        EXPECT_EQ(step <= 5 ? "old" : "new", kvl) << step;
        EXPECT_EQ(step >= 3, fs::exists("root/data/new")) << step;
        EXPECT_EQ(step == 4 || step == 5 ? 1u : 0u, temporaries("root/data").size()) << step;
    }
    fs::remove("root/data/new");
    int status = in_child(std::to_string(kSmallVerbSteps + 1) + ":kill", "", small_verb);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A failed step fails with its error and does nothing; a failed sync fails the commit.
TEST_F(SubsLibraryTree, AnInjectedFaultFailsItsStepOnly)
{
    struct Case {
        const char *fault;
        int exit;          // small_verb's result
        const char *kvl;   // after
        bool made_new;
    } cases[] = {
        {"2:enospc", 11, "old", false},   // the create
        {"3:eio", 12, "old", true},       // the replace's directory
        {"4:enospc", 13, "old", true},    // the fsync of the temporary
        {"5:eio", 13, "old", true},       // the rename
        {"6:eio", 13, "new", true},       // the directory's fsync, after the rename
        {"7:eio", 14, "new", true},       // the syncfs
        {"1:eio-sync", 13, "old", true},  // the temporary's fsync fails after it ran
        {"2:eio-sync", 13, "new", true},  // the directory's
        {"3:eio-sync", 14, "new", true},
        {"4:eio-sync", 0, "new", true},   // beyond the last sync: nothing happens
        {"3:bogus", 0, "new", true},      // not a fault: ignored
    };
    for (const Case &c : cases) {
        write_file("root/data/x86_linux.kvl", "old");
        fs::remove("root/data/new");
        int status = in_child(c.fault, "", small_verb);
        ASSERT_TRUE(WIFEXITED(status)) << c.fault;
        EXPECT_EQ(c.exit, WEXITSTATUS(status)) << c.fault;
        EXPECT_EQ(c.kvl, read_file("root/data/x86_linux.kvl")) << c.fault;
        EXPECT_EQ(c.made_new, fs::exists("root/data/new")) << c.fault;
        EXPECT_TRUE(temporaries("root/data").empty()) << c.fault;
    }
}

// The error a failed step gives reaches the caller as errno.
TEST_F(SubsLibraryTree, AnInjectedFaultSetsItsError)
{
    int status = in_child("2:enospc", "", [] {
        SubsLibrary library;
        if (!library.open("root"))
            return 1;
        return library.create("data/new", O_WRONLY) == -1 && errno == ENOSPC ? 0 : 2;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    status = in_child("1:eio-sync", "", [] {
        SubsLibrary library;
        if (!library.open("root"))
            return 1;
        SubsLibraryReplace replace;
        if (!replace.open(library, "data/x86_linux.kvl"))
            return 2;
        return !replace.commit() && errno == EIO ? 0 : 3;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
}

} // namespace
