// Test-side access to the configurable test model library.
//
// A test installs a copy of the library where the session library will look for it
// (InstallTestModel, or the library-tree convenience), opens that same file with
// TestModel (the dynamic loader hands the test and the session library one loaded
// copy, since both name the same file) and then sets the control block before and
// between the session library's calls:
//
//   std::string So = InstallTestModel(Root + "/lib/x86_linux.lib");
//   TestModel Model(So);
//   Model.Entry(TVK_ROW_tvk_Model_Create).FailOnCall = 2;   // the second creation fails
//   ... tvx_Session_CreateModel ...
//   EXPECT_EQ(Model.Calls(TVXTM_ROW_TEMPLATE).size(), 1u);
//
// Unlike a real model library, the fixture exports one more symbol than its template
// entry: tvxtestmodel_control (testmodel_control.h).  Libraries are never unloaded.
#ifndef TAVRE_TESTMODEL_H
#define TAVRE_TESTMODEL_H

#include <cstdint>
#include <string>
#include <vector>

#include "testmodel_control.h"

namespace tavre_test {

// A built copy of the library: its file name, its template entry symbol, and the
// physical model name and .mdl version whose usual entry symbol ("vx_" + name + version)
// it exports.
struct TestModelCopy {
    const char *File;
    const char *EntrySymbol;
    const char *Physical;
    const char *Version;
};
inline constexpr TestModelCopy kTestModel{"tvxtestmodel.so", "vx_tmodel01000", "tmodel", "01000"};
inline constexpr TestModelCopy kTestModel2{"tvxtestmodel2.so", "vx_tmodel201000", "tmodel2", "01000"};
// Two more, for tests that need four models of different libraries at once (the session
// library opens one library per entry symbol).
inline constexpr TestModelCopy kTestModel3{"tvxtestmodel3.so", "vx_tmodel301000", "tmodel3", "01000"};
inline constexpr TestModelCopy kTestModel4{"tvxtestmodel4.so", "vx_tmodel401000", "tmodel4", "01000"};

// Where the build put a copy.
std::string TestModelBuildPath(const TestModelCopy &Copy = kTestModel);

// Copies a built copy into Dir (created with its parents when missing) under the copy's
// own file name, or under FileName when one is given; returns the new file's path.
std::string InstallTestModel(const std::string &Dir, const TestModelCopy &Copy = kTestModel,
                             const std::string &FileName = "");

class TestModel {
public:
    // Opens the library file at Path as the session library does (lazy, global) and finds
    // its control block and template entry; a failure ends the test.
    explicit TestModel(const std::string &Path, const TestModelCopy &Copy = kTestModel);

    tvxtm_Control *operator->() const { return Control_; }
    tvxtm_Control &Control() const { return *Control_; }
    // Row 0..40 of tvk.h (TVK_ROW_...) or TVXTM_ROW_TEMPLATE.
    tvxtm_Entry &Entry(uint32_t Row) const { return Control_->Entries[Row]; }
    // The logged calls of one entry, oldest first.
    std::vector<tvxtm_Call> Calls(uint32_t Row) const;
    // Forgets the logged calls (the counters stay).
    void ClearLog() const;

    tvk_TemplateEntry_fn TemplateEntry() const { return Entry_; }
    void *Handle() const { return Handle_; }
    const std::string &Path() const { return Path_; }

    // A service the template entry obtained, by service table index (TXVR_SERVICE_LIST),
    // cast to its type: Service<txvr_Event_DefineWindow_fn>(2).
    template <typename Fn>
    Fn Service(uint32_t Index) const
    {
        return reinterpret_cast<Fn>(Control_->Services[Index]);
    }

private:
    std::string Path_;
    void *Handle_ = nullptr;
    tvxtm_Control *Control_ = nullptr;
    tvk_TemplateEntry_fn Entry_ = nullptr;
};

} // namespace tavre_test

#endif
