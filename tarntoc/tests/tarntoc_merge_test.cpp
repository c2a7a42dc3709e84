// Merging versions from one table of contents into another.

#include <gtest/gtest.h>

#include "recording_handler.h"
#include "tarntoc_merge.h"
#include "toc_fixture.h"

using namespace toc_test;
using tavre::testing::recorded_texts;
using tavre::testing::was_recorded;

namespace {

class Merge : public ::testing::Test {
protected:
    void SetUp() override { Tarntoc_MessageHandler = tavre::testing::record_message; }

    // Merges every version of `source` into `target`; the first error number other than 0.
    static int merge_all(tarntoc_toc *target, const tarntoc_toc *source)
    {
        // Merging works on one version at a time: the model and platform are reached from the
        // version itself, so the loops pass nothing else along.
        for (const auto &model : source->models)
            for (const auto &platform : model->platforms)
                for (const auto &version : platform->versions)
                    if (int error = Tarntoc_merge_version(target, version.get()))
                        return error;
        return 0;
    }

    // Looks up a shared record by name and gives its reference count. An absent record gives -1,
    // which keeps it apart from a record that exists with no references.
    template <class Rec>
    static int references(const tarntoc_table<Rec> &table, const std::string &name)
    {
        for (const auto &record : table)
            if (record->name == name)
                return record->references;
        return -1;
    }
};

TEST_F(Merge, IntoAnEmptyTocCreatesEveryRecordWithOneReferencePerReferrer)
{
    TocPtr source = sample_toc();
    TocPtr target = new_toc();
    EXPECT_EQ(merge_all(target.get(), source.get()), 0);
    EXPECT_EQ(describe(target.get()), describe(source.get()));
    // Counts referrers, not merge calls: the platform record is shared by the models that have a
    // solaris entry, and merging several versions of one entry must not raise the number.
    EXPECT_EQ(references(target->platform_table, "solaris"), 2);
    EXPECT_EQ(references(target->platform_table, "x86_linux"), 2);
    EXPECT_EQ(references(target->function_table, "Microprocessor"), 1);
    EXPECT_EQ(references(target->function_table, "Arithmetic"), 1);
    EXPECT_EQ(references(target->vendor_table, "Kelvane Labs"), 3);
    EXPECT_EQ(references(target->vendor_table, "Other Vendor"), 2);
    EXPECT_EQ(references(target->marketing_table, "PKG-KT51"), 2);
    EXPECT_EQ(references(target->marketing_table, "BASE"), 2);
    // Each function is stored once, however many versions are merged for the model that uses it.
    EXPECT_EQ(target->function_table.count(), 2);
    EXPECT_TRUE(was_recorded(2, "Info: kt51: Merging (solaris,01000)\n"));

    // What was merged writes and reads back as it is.
    int failed = -1;
    // Writing and reading back would show a reference in the merged TOC that points to the wrong
    // shared record, since describe() prints the names behind the references.
    TocPtr copy = read_toc_text(toc_text(target.get()), &failed);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(describe(copy.get()), describe(source.get()));
}

TEST_F(Merge, SameVersionTwiceKeepsOneAndSaysItExists)
{
    TocPtr source = sample_toc();
    TocPtr target = new_toc();
    // The first platform and version of kt51, solaris and 01000 as the messages below show.
    tarntoc_version *version = Tarntoc_util_find_model(source.get(), "kt51")->platforms[0]->versions[0].get();
    ASSERT_EQ(Tarntoc_merge_version(target.get(), version), 0);
    std::vector<std::string> once = describe(target.get());
    int vendor_refs = references(target->vendor_table, "Kelvane Labs");
    // The first merge creates the records and says so; dropping its messages leaves just those of
    // the repeat.
    tavre::testing::clear_recorded_messages();

    ASSERT_EQ(Tarntoc_merge_version(target.get(), version), 0);
    EXPECT_EQ(describe(target.get()), once);
    // A repeated merge that took references again without adding a version would leave counts that
    // no removal brings back to 0.
    EXPECT_EQ(references(target->vendor_table, "Kelvane Labs"), vendor_refs);
    EXPECT_EQ(references(target->platform_table, "solaris"), 1);
    EXPECT_EQ(references(target->function_table, "Microprocessor"), 1);
    // The whole level 3 trace is compared, so changing a wording, the order of steps or the
    // indentation breaks this test. It also shows the order: model first, then platform, then
    // version.
    EXPECT_EQ(recorded_texts(3, 3), (std::vector<std::string>{
                                        "---> Tarntoc_merge_version\n",
                                        "  MERGING: kt51\n",
                                        "  Model \"kt51\" already exists in TOC.\n",
                                        "    MERGING: platform solaris into kt51\n",
                                        "      Platform \"solaris\" already exists in model.\n",
                                        "      MERGING: version 01000 into solaris\n",
                                        "        Version \"01000\" already exists in platform.\n",
                                        "<--- Tarntoc_merge_version (0)\n",
                                    }));
}

TEST_F(Merge, ExistingModelTakesTheSourcesTitleInstallNameAndFunction)
{
    TocPtr source = sample_toc();
    TocPtr target = new_toc();
    // The model is the sole user of this function record, so replacing it leaves the record with
    // no reference.
    int old_function = add_function(target.get(), "Old function", "old");
    tarntoc_model *model = add_model(target.get(), "alu4", old_function, {"kept"}, "Old title", "OLDALIAS");
    model->install_name = "old_install";
    // Long enough to show that neither the stored title nor the message about it is cut short.
    std::string long_title(2000, 'L');
    Tarntoc_util_find_model(source.get(), "alu4")->title = long_title;

    tarntoc_version *version = Tarntoc_util_find_model(source.get(), "alu4")->platforms[0]->versions[0].get();
    ASSERT_EQ(Tarntoc_merge_version(target.get(), version), 0);
    EXPECT_EQ(model->title, long_title);
    EXPECT_EQ(model->install_name, "alu4_install");
    // The alias and the groups stay as the target has them, while title, install name and function
    // follow the source.
    EXPECT_EQ(model->alias, "OLDALIAS");
    EXPECT_EQ(model->groups, (std::vector<std::string>{"kept", "done"}));
    ASSERT_TRUE(model->function);
    EXPECT_EQ(model->function->name, "Arithmetic");
    // A function record leaves its table with its last reference. The message below gives index 0
    // for Arithmetic, the place the old record held.
    EXPECT_EQ(target->function_table.count(), 1);  // the old function lost its last reference
    EXPECT_TRUE(was_recorded(3, "    Updating install_name from \"old_install\" to \"alu4_install\"\n"));
    EXPECT_TRUE(was_recorded(3, "    Updating title from \"Old title\" to \"" + long_title + "\"\n"));
    EXPECT_TRUE(was_recorded(3, "    Merged function data ( Arithmetic, 0 )\n"));
}

TEST_F(Merge, SourceWithoutFunctionLeavesTheTargetsFunction)
{
    TocPtr source = sample_toc();
    tarntoc_version *version = Tarntoc_util_find_model(source.get(), "zfiles")->platforms[0]->versions[0].get();

    // Into an empty TOC the model arrives without a function, which must stay null and not become
    // an empty record.
    TocPtr empty = new_toc();
    ASSERT_EQ(Tarntoc_merge_version(empty.get(), version), 0);
    EXPECT_EQ(Tarntoc_util_find_model(empty.get(), "zfiles")->function, nullptr);

    // Here the target already knows a function for the model. A source without one has nothing to
    // replace it with, so Memory stays, with its single reference neither dropped nor doubled.
    TocPtr target = new_toc();
    tarntoc_model *model = add_model(target.get(), "zfiles", add_function(target.get(), "Memory", "RAM"));
    ASSERT_EQ(Tarntoc_merge_version(target.get(), version), 0);
    ASSERT_TRUE(model->function);
    EXPECT_EQ(model->function->name, "Memory");
    EXPECT_EQ(model->function->references, 1);
}

TEST_F(Merge, MissingOrOrphanArgumentsAreRefused)
{
    TocPtr target = new_toc();
    // A version that belongs to no platform. Merging needs the platform and model above it, so
    // this is refused with 14, whereas a null TOC or version gives 2 or 3.
    auto orphan = Tarntoc_util_new_version("01000");
    EXPECT_EQ(Tarntoc_merge_version(nullptr, orphan.get()), 2);
    EXPECT_EQ(Tarntoc_merge_version(target.get(), nullptr), 3);
    EXPECT_EQ(Tarntoc_merge_version(target.get(), orphan.get()), 14);
    EXPECT_EQ(tarntoc_errno, 14);
    EXPECT_TRUE(was_recorded(3, "Error: Argument \"toc\" = NULL\n"));
    EXPECT_TRUE(was_recorded(3, "Error: Argument \"version\" = NULL\n"));
    // The refusals come before any change, so the target is as empty as it was.
    EXPECT_EQ(target->models.count(), 0);
}

TEST_F(Merge, SharedRecordMergeFindsOrCopies)
{
    TocPtr target = new_toc();
    // Takes index 0, so that the copy of "B" has to report 1 and a wrong or untouched index would
    // be noticed.
    add_marketing(target.get(), "A", 0);
    marketing_data source;
    source.name = "B";
    source.description = "b";
    source.significance = 1;
    int index = -1;
    marketing_data *copy = Tarntoc_util_merge_marketing_data(target.get(), &source, &index);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(copy->significance, 1);
    // Copying a shared record does not count as a use of it; a reference is added when something
    // is linked to it.
    EXPECT_EQ(copy->references, 0);
    // The second call finds the record by its name and returns the same one, not another copy.
    EXPECT_EQ(Tarntoc_util_merge_marketing_data(target.get(), &source, &index), copy);

    // A core service record may have no platform. The copy must then have none either, and the
    // merge must cope with the null pointer.
    core_service_data core;
    core.name = "/lib/a01000.so";
    core.version = "01000";
    EXPECT_EQ(Tarntoc_util_merge_core_service_data(target.get(), &core, &index)->platform, nullptr);
}

}  // namespace
