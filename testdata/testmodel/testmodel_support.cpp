// Test-side helpers of the test model library (see testmodel.h): finding a built copy,
// installing it into a directory, and opening an installed copy's control block.

#include "testmodel.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace tavre_test {

std::string TestModelBuildPath(const TestModelCopy &Copy)
{
    return std::string(TVXTM_BUILD_DIR) + "/" + Copy.File;
}

std::string InstallTestModel(const std::string &Dir, const TestModelCopy &Copy, const std::string &FileName)
{
    std::error_code Error;
    fs::create_directories(Dir, Error);
    fs::path Target = fs::path(Dir) / (FileName.empty() ? Copy.File : FileName);
    fs::copy_file(TestModelBuildPath(Copy), Target, fs::copy_options::overwrite_existing, Error);
    if (Error) {
        ADD_FAILURE() << "cannot install " << TestModelBuildPath(Copy) << " as " << Target << ": "
                      << Error.message();
        std::abort();
    }
    return Target.string();
}

TestModel::TestModel(const std::string &Path, const TestModelCopy &Copy) : Path_(Path)
{
    // The session library opens model libraries lazily and with global binding; the same
    // flags keep the one loaded copy as it expects it.
    Handle_ = dlopen(Path.c_str(), RTLD_LAZY | RTLD_GLOBAL);
    if (!Handle_) {
        ADD_FAILURE() << "cannot load " << Path << ": " << dlerror();
        std::abort();
    }
    auto Get = reinterpret_cast<tvxtm_ControlFn>(dlsym(Handle_, TVXTM_CONTROL_SYMBOL));
    Entry_ = reinterpret_cast<tvk_TemplateEntry_fn>(dlsym(Handle_, Copy.EntrySymbol));
    Control_ = Get ? Get() : nullptr;
    if (!Control_ || !Entry_ || Control_->Version != TVXTM_CONTROL_VERSION ||
        Control_->Size != sizeof(tvxtm_Control)) {
        ADD_FAILURE() << Path << " is not a test model library with entry " << Copy.EntrySymbol;
        std::abort();
    }
}

std::vector<tvxtm_Call> TestModel::Calls(uint32_t Row) const
{
    std::vector<tvxtm_Call> Out;
    for (uint32_t i = 0; i < Control_->LogCount; ++i)
        if (Control_->Log[i].Row == Row)
            Out.push_back(Control_->Log[i]);
    return Out;
}

void TestModel::ClearLog() const
{
    Control_->LogCount = 0;
    Control_->LogDropped = 0;
}

} // namespace tavre_test
