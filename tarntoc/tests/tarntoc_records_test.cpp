// The catalogue's records, shared tables and helpers.

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include "recording_handler.h"
#include "tarntoc_platform.h"
#include "toc_fixture.h"

namespace fs = std::filesystem;
using namespace toc_test;

// Huge allocations must fail with null under the sanitizers too, as they do without.
extern "C" const char *__asan_default_options()
{
    // The AddressSanitizer runtime looks this function up by name at start-up, which is why it has
    // C linkage. The exhaustion tests ask for LONG_MAX bytes and depend on getting null back
    // instead of a sanitizer abort.
    return "allocator_may_return_null=1";
}

namespace {

// Passing 1 restarts the walk at the first model and passing 0 moves on, until null ends it. The
// position is kept in the TOC itself, so calling this in the middle of another walk disturbs that
// walk.
std::vector<std::string> walk(tarntoc_toc *toc)
{
    std::vector<std::string> names;
    for (tarntoc_model *m = Tarntoc_next_model(toc, 1); m; m = Tarntoc_next_model(toc, 0))
        names.push_back(m->name);
    return names;
}

TEST(ModelList, ModelsComeBackInNameOrderWhateverTheOrderAdded)
{
    TocPtr toc = new_toc();
    for (const char *name : {"b", "a", "c"})
        add_model(toc.get(), name, -1);
    EXPECT_EQ(walk(toc.get()), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(toc->models.count(), 3);
    // Adding a model also sets its back pointer to the owning TOC.
    EXPECT_EQ(Tarntoc_util_find_model(toc.get(), "b")->toc, toc.get());
}

TEST(ModelList, TwinGoesAfterALastTwinAndBeforeAnEarlierOne)
{
    TocPtr toc = new_toc();
    // The models share a name, so the install name is the only mark that tells the twins apart in
    // the checks below.
    auto add = [&](const char *name, const char *install) {
        Tarntoc_util_add_model(toc.get(), Tarntoc_util_new_model(name, "", install, {}, ""));
    };
    add("m", "first");
    add("m", "second");  // the twin is last: appended after it
    add("z", "z");
    add("m", "third");   // goes before the first twin
    std::vector<std::string> order;
    for (const auto &model : toc->models)
        order.push_back(model->install_name);
    EXPECT_EQ(order, (std::vector<std::string>{"third", "first", "second", "z"}));
    // With twins, find returns the first one in list order, here the one added last.
    EXPECT_EQ(Tarntoc_util_find_model(toc.get(), "m")->install_name, "third");

    // Removal takes the one record passed in, not every model of that name, so the next twin
    // becomes the one that find returns.
    Tarntoc_util_remove_model(toc.get(), Tarntoc_util_find_model(toc.get(), "m"));
    EXPECT_EQ(Tarntoc_util_find_model(toc.get(), "m")->install_name, "first");
}

TEST(ModelList, WalkStartsAgainAfterTheLastModel)
{
    TocPtr toc = new_toc();
    add_model(toc.get(), "a", -1);
    add_model(toc.get(), "b", -1);
    EXPECT_EQ(Tarntoc_next_model(toc.get(), 1)->name, "a");
    EXPECT_EQ(Tarntoc_next_model(toc.get(), 0)->name, "b");
    // Null marks the end of the walk only once: the next call with 0 begins again at the first
    // model. A loop must therefore stop at the first null.
    EXPECT_EQ(Tarntoc_next_model(toc.get(), 0), nullptr);
    EXPECT_EQ(Tarntoc_next_model(toc.get(), 0)->name, "a");
    EXPECT_EQ(Tarntoc_next_model(nullptr, 0), nullptr);
    EXPECT_EQ(tarntoc_errno, TARNTOC_E_NO_TOC);
}

// Each round removes a different model while the walk stands on it. Removing "c" covers the end of
// the list: if the walk wrapped round instead of returning null, seen would go on with "a" and
// "b".
TEST(ModelList, RemovingTheModelAtTheCursorSkipsNoModel)
{
    for (const char *removed : {"a", "b", "c"}) {
        TocPtr toc = new_toc();
        for (const char *name : {"a", "b", "c"})
            add_model(toc.get(), name, -1);
        std::vector<std::string> seen;
        for (tarntoc_model *m = Tarntoc_next_model(toc.get(), 1); m; m = Tarntoc_next_model(toc.get(), 0)) {
            // The name is copied before the removal, and m is not touched after it, because the
            // record may be gone by then.
            seen.push_back(m->name);
            if (m->name == removed)
                Tarntoc_util_remove_model(toc.get(), m);
        }
        EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"})) << "removing " << removed;
        EXPECT_EQ(toc->models.count(), 2);
    }
}

// The stored list always ends in "done", which comes on top of the 99 names. With 120 names given,
// g0 to g98 are kept and the size is 100; with none given, the list is just "done". Names that
// follow a "done" in the input are dropped, so the second case keeps g0 and g1 but not
// "after-done".
TEST(Records, GroupListIsStoredEndedByDoneAndHoldsAtMost99Names)
{
    struct Case {
        size_t given;
        bool given_done;
        size_t kept;
    } cases[] = {{0, false, 0}, {2, true, 2}, {99, true, 99}, {99, false, 99}, {120, false, 99}};
    for (const Case &c : cases) {
        std::vector<std::string> groups;
        for (size_t i = 0; i < c.given; ++i)
            groups.push_back("g" + std::to_string(i));
        if (c.given_done)
            groups.insert(groups.end(), {"done", "after-done"});
        auto model = Tarntoc_util_new_model("m", "", "m", groups, "");
        ASSERT_EQ(model->groups.size(), c.kept + 1) << c.given;
        EXPECT_EQ(model->groups.back(), "done");
        // The guard is needed because kept is unsigned: with 0, kept - 1 would wrap round to a
        // huge index.
        if (c.kept) {
            EXPECT_EQ(model->groups[c.kept - 1], "g" + std::to_string(c.kept - 1));
        }
    }
}

// Adding returns the position at which the version was inserted, not a running count. "01001" goes
// to 0 in the empty list, "01000" also goes to 0 and pushes it to 1, and "01002" lands at 2.
TEST(Records, VersionsAreKeptInNameOrder)
{
    TocPtr toc = new_toc();
    tarntoc_platform *platform = add_platform(toc.get(), add_model(toc.get(), "m", -1),
                                              add_platform_data(toc.get(), "solaris"));
    EXPECT_EQ(Tarntoc_util_add_version(platform, Tarntoc_util_new_version("01001")), 0);
    EXPECT_EQ(Tarntoc_util_add_version(platform, Tarntoc_util_new_version("01000")), 0);
    EXPECT_EQ(Tarntoc_util_add_version(platform, Tarntoc_util_new_version("01002")), 2);
    std::vector<std::string> names;
    for (const auto &v : platform->versions) {
        names.push_back(v->name);
        EXPECT_EQ(v->platform, platform);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"01000", "01001", "01002"}));
    EXPECT_EQ(Tarntoc_util_find_version(platform, "01001"), platform->versions[1].get());
    EXPECT_EQ(Tarntoc_util_find_platform(platform->model, "solaris"), platform);
}

TEST(Records, AddingAPlatformToNoModelSaysSoOnStandardError)
{
    ::testing::internal::CaptureStderr();
    // The capture has to be running before this call, since the message is written during it. The
    // text is compared whole, including the space before the newline.
    EXPECT_EQ(Tarntoc_util_add_platform(nullptr, Tarntoc_util_new_platform()), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "DEBUG: Null arg passed to Tarntoc_util_add_platform() \n");
}

TEST(SharedTables, ReferenceOutOfRangeSetsError11AndChangesNothing)
{
    TocPtr toc = new_toc();
    add_function(toc.get(), "f", "s");
    add_platform_data(toc.get(), "solaris");
    add_vendor(toc.get(), "v", "V");
    add_marketing(toc.get(), "m", 0);
    tarntoc_model *model = add_model(toc.get(), "m", -1);
    // The platform is added directly, not through the add_platform fixture, so that it has no data
    // yet and the null check at the end means something.
    tarntoc_platform *platform = Tarntoc_util_add_platform(model, Tarntoc_util_new_platform());
    tarntoc_version *version = add_version(toc.get(), platform, "01000");
    int tv = Tarntoc_util_add_timing_version(version, Tarntoc_util_new_timing_version("T"));
    tarntoc_timing_version *timing = version->timing_versions[static_cast<size_t>(tv)].get();

    // Every table used here holds a single record at index 0, except the core service table, which
    // is empty. So -1 lies just below the valid range and 1 just past it, and both are out of
    // range everywhere.
    for (int index : {-1, 1}) {
        // Cleared in each round, so that the 11 read below comes from this round's first call and
        // not from the round before.
        tarntoc_errno = 0;
        EXPECT_EQ(Tarntoc_util_add_function_data_reference(toc.get(), model, index), 11);
        EXPECT_EQ(tarntoc_errno, 11);
        EXPECT_EQ(Tarntoc_util_add_platform_data_reference(toc.get(), platform, index), 11);
        EXPECT_EQ(Tarntoc_util_add_vendor_data_reference(toc.get(), timing, index), 11);
        EXPECT_EQ(Tarntoc_util_add_marketing_data_reference(toc.get(), version, index), 11);
        EXPECT_EQ(Tarntoc_util_add_core_service_data_reference(toc.get(), version, index), 11);
    }
    EXPECT_EQ(model->function, nullptr);
    EXPECT_EQ(platform->data, nullptr);
    EXPECT_EQ(timing->vendor, nullptr);
    EXPECT_TRUE(version->marketing.empty());
    EXPECT_TRUE(version->core_services.empty());
    // A refused reference must not be counted either, or the record could never drop back to zero
    // and be released.
    EXPECT_EQ(toc->function_table.at(0)->references, 0);
    EXPECT_EQ(toc->platform_table.at(0)->references, 0);
}

// Each shared record counts its references, and releasing the last one normally removes it from
// its table. The platform record with regenerate set survives its last release, and so does the
// core service record, although no flag is set on it here.
TEST(SharedTables, LastReleaseRemovesTheRecordUnlessItIsKept)
{
    TocPtr toc = new_toc();
    tarntoc_model *model = add_model(toc.get(), "m", add_function(toc.get(), "f", "s"));
    int kept = add_platform_data(toc.get(), "kept");
    // This flag is the only difference in treatment between the two platform records, so it alone
    // decides which one is left.
    toc->platform_table.at(kept)->regenerate = 1;
    int dropped = add_platform_data(toc.get(), "dropped");
    tarntoc_platform *p1 = add_platform(toc.get(), model, kept);
    tarntoc_platform *p2 = add_platform(toc.get(), model, dropped);
    auto *core = toc->core_service_table.at(
        Tarntoc_util_add_core_service_data(toc.get(), Tarntoc_util_new_core_service_data("/lib/a01000.so", "01000")));
    tarntoc_version *version = add_version(toc.get(), p1, "01000");
    // Index 0 is right because the core service table held nothing before the record added above.
    Tarntoc_util_add_core_service_data_reference(toc.get(), version, 0);
    EXPECT_EQ(core->references, 1);

    Tarntoc_util_release_platform_data_reference(toc.get(), p1->data);
    Tarntoc_util_release_platform_data_reference(toc.get(), p2->data);
    Tarntoc_util_release_function_data_reference(toc.get(), model->function);
    Tarntoc_util_release_core_service_data_reference(toc.get(), core);
    ASSERT_EQ(toc->platform_table.count(), 1);
    EXPECT_EQ(toc->platform_table.at(0)->name, "kept");
    EXPECT_EQ(toc->function_table.count(), 0);
    ASSERT_EQ(toc->core_service_table.count(), 1);
    // The pointer taken before the release is still used here, which is valid only because the
    // record stayed in its table.
    EXPECT_EQ(core->references, 0);
}

// The platform table starts with 10 free slots. Ten records use them up; the eleventh makes the
// table grow by 10 and takes one, leaving 9. Removing a record gives its slot back, so 10 are free
// again.
TEST(SharedTables, TablesGrowByTenSlotsAndRemovalsReturnOne)
{
    TocPtr toc = new_toc();
    EXPECT_EQ(toc->edav_table.free_slots(), 10);
    EXPECT_EQ(toc->platform_table.free_slots(), 10);
    EXPECT_EQ(toc->function_table.free_slots(), 100);
    EXPECT_EQ(toc->marketing_table.free_slots(), 100);
    EXPECT_EQ(toc->vendor_table.free_slots(), 100);
    EXPECT_EQ(toc->core_service_table.free_slots(), 100);
    for (int i = 0; i < 10; ++i)
        add_platform_data(toc.get(), "p" + std::to_string(i));
    EXPECT_EQ(toc->platform_table.free_slots(), 0);
    EXPECT_EQ(add_platform_data(toc.get(), "p10"), 10);
    EXPECT_EQ(toc->platform_table.free_slots(), 9);
    Tarntoc_util_remove_platform_data(toc.get(), 0);
    EXPECT_EQ(toc->platform_table.free_slots(), 10);
    // This start value is one that neither find below yields, which shows that find writes the
    // index itself on a hit as well as on a miss.
    int index = -2;
    EXPECT_EQ(Tarntoc_util_find_platform_data(toc.get(), "p10", &index)->name, "p10");
    // Removing index 0 moved the later records down by one, so "p10" went from 10 to 9. An index
    // kept from before a removal can therefore point at another record.
    EXPECT_EQ(index, 9);
    EXPECT_EQ(Tarntoc_util_find_platform_data(toc.get(), "p0", &index), nullptr);
    EXPECT_EQ(index, -1);
}

// A function is identified by name and subfunction together, a core service record by file,
// version and platform. A null platform stands for platform independent and matches only a record
// without one.
TEST(SharedTables, FindUsesEachKindsIdentity)
{
    TocPtr toc = new_toc();
    int solaris = add_platform_data(toc.get(), "solaris");
    add_function(toc.get(), "f", "one");
    add_function(toc.get(), "f", "two");
    int index;
    EXPECT_NE(Tarntoc_util_find_function_data(toc.get(), "f", "two", &index), nullptr);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(Tarntoc_util_find_function_data(toc.get(), "f", "three", &index), nullptr);

    // The same file and version, platform independent and for "solaris": two records.
    Tarntoc_util_add_core_service_data(toc.get(), Tarntoc_util_new_core_service_data("/lib/x01000.so", "01000"));
    auto record = Tarntoc_util_new_core_service_data("/lib/x01000.so", "01000");
    record->platform = toc->platform_table.at(solaris);
    Tarntoc_util_add_core_service_data(toc.get(), std::move(record));
    EXPECT_NE(Tarntoc_util_find_core_service_data(toc.get(), "/lib/x01000.so", "01000", nullptr, &index), nullptr);
    EXPECT_EQ(index, 0);
    // A separate object that has only the name in common with the table's record. That it finds
    // the record shows that platforms are compared by name and not by address.
    platform_data other_solaris;
    other_solaris.name = "solaris";
    EXPECT_NE(Tarntoc_util_find_core_service_data(toc.get(), "/lib/x01000.so", "01000", &other_solaris, &index),
              nullptr);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(Tarntoc_util_find_core_service_data(toc.get(), "/lib/x01000.so", "01001", nullptr, &index), nullptr);
}

// Compared without case, "abc" comes before "Abel" because c precedes e; by plain character codes
// the capital A would put "Abel" first. "other" would fall between "Abel" and "verilog" but is
// held at the end in any spelling, so kits added after it must be inserted before it.
TEST(SharedTables, EdavKitsAreSortedWithoutCaseAndOtherStaysLast)
{
    for (const char *other : {"other", "Other", "OTHER"}) {
        TocPtr toc = new_toc();
        for (const char *name : {"vhdl", other, "Abel", "verilog", "abc"})
            Tarntoc_util_add_edav_data(toc.get(), Tarntoc_util_new_edav_data(name, "d", name));
        std::vector<std::string> names;
        for (const auto &kit : toc->edav_table)
            names.push_back(kit->name);
        EXPECT_EQ(names, (std::vector<std::string>{"abc", "Abel", "verilog", "vhdl", other}));
    }
}

TEST(FixedTables, PlatformsAndCoreServiceKeys)
{
    EXPECT_STREQ(Get_Platform_Info("solaris"), "sun4Solaris");
    EXPECT_STREQ(Get_Platform_Info("x86_linux"), "x86_linux");
    EXPECT_STREQ(Get_Platform_Info("sunos"), "sun4SunOS");
    EXPECT_EQ(Get_Platform_Info("vax"), nullptr);
    EXPECT_EQ(Get_Platform_Info(nullptr), nullptr);
    EXPECT_EQ(Get_Core_Service_Info("%CCL"), 0);
    EXPECT_EQ(Get_Core_Service_Info("%MLB"), 7);
    EXPECT_EQ(Get_Core_Service_Info("%SRC"), 19);
    // An unknown key gives -1, since 0 is a real answer, that of "%CCL".
    EXPECT_EQ(Get_Core_Service_Info("%MOD"), -1);
    EXPECT_STREQ(Core_Service[6].location,
                 "<KVL_HOME>/lib/<platform_tavre_arch>.lib : <model_location>/<model>/<platform>");
    EXPECT_EQ(Core_Service[4].word, 1);
}

// The default has to be checked first, because a platform once set stays in force for later calls.
// The library directory follows the architecture name and not the platform name, and a name that
// is refused leaves the setting as it was.
TEST(OwnPlatform, DefaultsToThisBuildAndTestsMaySetSolaris)
{
    EXPECT_STREQ(Tarntoc_own_platform(), "x86_linux");
    EXPECT_STREQ(Tarntoc_own_platform_lib_dir(), "lib/x86_linux.lib");
    EXPECT_EQ(Tarntoc_set_own_platform("solaris"), 0);
    EXPECT_STREQ(Tarntoc_own_platform(), "solaris");
    EXPECT_STREQ(Tarntoc_own_platform_arch(), "sun4Solaris");
    EXPECT_STREQ(Tarntoc_own_platform_lib_dir(), "lib/sun4Solaris.lib");
    EXPECT_EQ(Tarntoc_set_own_platform("vax"), -1);
    EXPECT_STREQ(Tarntoc_own_platform(), "solaris");
}

// The version is the five characters before the first dot: "libkt5101000.so.1" gives "01000",
// while "a.b01000.so" has just one character there and gives nothing. They need not be digits, as
// "abcde.mdl" shows. Without a dot the last five characters are taken, as in "vx_unzip05201", yet
// the bare "abcde" gives nothing.
TEST(Helpers, VersionOfAFileName)
{
    struct Case {
        const char *name;
        const char *version;
    } cases[] = {
        {"kt5101000.mdl", "01000"}, {"libkt5101000.so.1", "01000"}, {"vx_unzip05201", "05201"},
        {"abcde.mdl", "abcde"},     {"a.b01000.so", ""},             {"abcde", ""},
        {"abc", ""},                {"", ""},                        {".mdl", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Tarntoc_util_get_version(c.name), c.version) << c.name;
}

// The search resumes behind the text just inserted. In "xx" each x becomes "xx", giving "xxxx";
// scanning the inserted text again would find a new x each time and never end. An empty pattern
// changes nothing, and an empty replacement deletes the matches.
TEST(Helpers, SubstitutionGoesOnAfterTheInsertedText)
{
    struct Case {
        const char *text, *pattern, *replacement, *result;
    } cases[] = {
        {"<KVL_HOME>/lib", "<KVL_HOME>", "/a/much/longer/library/root", "/a/much/longer/library/root/lib"},
        {"a:b:c", ":", " : ", "a : b : c"},
        {"xx", "x", "xx", "xxxx"},
        {"abc", "", "z", "abc"},
        {"<m>/<m>", "<m>", "", "/"},
    };
    for (const Case &c : cases) {
        std::string text = c.text;
        Tarntoc_substr(text, c.pattern, c.replacement);
        EXPECT_EQ(text, c.result) << c.text;
    }
    EXPECT_EQ(Tarntoc_util_str_toupper("kt51;1.dat"), "KT51;1.DAT");
}

TEST(Helpers, SafeNames)
{
    // Spaces are allowed, and so are two dots inside a longer name; only the whole names "." and
    // ".." are refused.
    for (const char *name : {"kt51", "01000", "x86_linux", "KT51 A", "a..b"})
        EXPECT_TRUE(Tarntoc_util_safe_name(name)) << name;
    // The explicit length 3 keeps the embedded NUL in the string; built from the plain literal it
    // would end after "a". Tab and DEL stand for the control characters.
    for (const std::string &name : std::vector<std::string>{"", ".", "..", "a/b", "../x", "/abs", "a\tb",
                                                           std::string("a\0b", 3), "a\x7f"})
        EXPECT_FALSE(Tarntoc_util_safe_name(name)) << name;
}

// Three files count: 01000, 01002 and 00999. The .bak file carries the highest number but does not
// end in .mdl, so it affects neither the count nor the result.
TEST(Helpers, LatestVersionOfAModel)
{
    fs::create_directories("models/kt51/solaris");
    for (const char *file : {"kt5101000.mdl", "kt5101002.mdl", "kt5100999.mdl", "kt5109999.mdl.bak", "notes.txt"})
        write_file(std::string("models/kt51/solaris/") + file, "");
    std::string latest;
    EXPECT_EQ(Tarntoc_util_model_latest_version("models", "kt51", "solaris", latest), 3);
    EXPECT_EQ(latest, "01002");
    // latest still holds "01002" here, so the empty string checked next shows that a search
    // without results clears it.
    EXPECT_EQ(Tarntoc_util_model_latest_version("models", "kt51", "hp700", latest), 0);
    EXPECT_EQ(latest, "");
}

TEST(Helpers, RemoveTakesTreesDepthFirstAndNeverFollowsALink)
{
    fs::create_directories("tree/sub");
    fs::create_directories("outside");
    write_file("tree/sub/file", "x");
    write_file("outside/keep", "x");
    // The target is resolved from the directory that holds the link, so "../outside" in tree means
    // the outside directory beside tree.
    fs::create_directory_symlink("../outside", "tree/link");
    // Installed before the removal, as the messages checked below are sent while it runs.
    Tarntoc_MessageHandler = tavre::testing::record_message;

    EXPECT_EQ(Tarntoc_util_remove("tree"), 0);
    EXPECT_FALSE(fs::exists("tree"));
    EXPECT_TRUE(fs::exists("outside/keep"));
    EXPECT_TRUE(tavre::testing::was_recorded(2, "Info: Removing file     : tree/sub/file\n"));
    // The link is reported and removed as a file, although it points to a directory; what it
    // points to stays. These checks look for the presence of each message, not for their order.
    EXPECT_TRUE(tavre::testing::was_recorded(2, "Info: Removing file     : tree/link\n"));
    EXPECT_TRUE(tavre::testing::was_recorded(2, "Info: Removing directory: tree\n"));
    EXPECT_EQ(Tarntoc_util_remove("tree"), -1);
    EXPECT_EQ(Tarntoc_util_remove(""), -1);
}

TEST(Allocator, SizesOfZeroOrLessGiveNothing)
{
    EXPECT_EQ(Tarntoc_util_malloc(0), nullptr);
    EXPECT_EQ(Tarntoc_util_malloc(-5), nullptr);
    Tarntoc_util_free(nullptr);
    void *block = Tarntoc_util_malloc(16);
    ASSERT_NE(block, nullptr);
    block = Tarntoc_util_realloc(block, 64);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Tarntoc_util_realloc(block, 0), nullptr);
}

// Kept at namespace scope because the hook is a plain function that gets only the text and the
// status, with no place for a test's own data.
std::vector<std::pair<std::string, int>> fatal_calls;
// Unlike the default, this returns to its caller, so the allocator carries on and hands back null,
// which the test can then check.
void record_fatal(const char *text, int status)
{
    fatal_calls.emplace_back(text, status);
}

TEST(Allocator, ExhaustionGoesThroughTheReplaceableFatalFunction)
{
    Tarntoc_util_fatal = record_fatal;
    EXPECT_EQ(Tarntoc_util_malloc(LONG_MAX), nullptr);
    void *block = Tarntoc_util_malloc(8);
    EXPECT_EQ(Tarntoc_util_realloc(block, LONG_MAX), nullptr);
    // A failed reallocation leaves the old block valid and still owned by the caller, so it has to
    // be freed here.
    Tarntoc_util_free(block);
    // An ASSERT, because the lines below index both entries and must not run when one is missing.
    ASSERT_EQ(fatal_calls.size(), 2u);
    EXPECT_EQ(fatal_calls[0],
              std::make_pair("Fatal Error: Can not allocate memory ( size = " + std::to_string(LONG_MAX) + " )\n", 5));
    EXPECT_EQ(fatal_calls[1].first,
              "Fatal Error: Can not reallocate memory ( size = " + std::to_string(LONG_MAX) + " )\n");
}

// GoogleTest runs suites whose names end in DeathTest before the others. That lets this test see
// the default fatal function, before the Allocator test puts record_fatal in its place, so the
// suffix should stay.
TEST(AllocatorDeathTest, ExhaustionEndsTheProcessWithStatus5)
{
    // The call runs in a child process, whose exit status and standard error are checked. The
    // brackets are escaped because the text is a regular expression, and the final $ allows
    // nothing after the newline.
    EXPECT_EXIT(Tarntoc_util_malloc(LONG_MAX), ::testing::ExitedWithCode(5),
                "Fatal Error: Can not allocate memory \\( size = [0-9]+ \\)\n$");
}

}  // namespace
