// fake_session_support.cpp - installing and scripting the stand-in session library.

#include "fake_session_support.h"

#include <dlfcn.h>

#include <filesystem>

#include <gtest/gtest.h>

namespace fake_session {

// Puts the fake library where a client will load it and builds the values that script it. Install
// copies the library, opens the copy and returns the Control inside it; the handle is never
// closed, so the reference stays usable. CatalogueModel and Say only build values, which take
// effect once the test stores them in that Control.
Control &Install(const std::string &dir)
{
    namespace fs = std::filesystem;
    fs::create_directories(dir);
    const std::string path = dir + "/libtavre.so";
    fs::copy_file(FAKE_SESSION_SO, path, fs::copy_options::overwrite_existing);
    void *handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_GLOBAL);
    if (!handle) {
        ADD_FAILURE() << "cannot open " << path << ": " << dlerror();
        std::abort();
    }
    auto control = reinterpret_cast<fake_session_control_fn>(dlsym(handle, FAKE_SESSION_CONTROL_SYMBOL));
    if (!control) {
        ADD_FAILURE() << path << " has no " << FAKE_SESSION_CONTROL_SYMBOL;
        std::abort();
    }
    return *control();
}

Model CatalogueModel(const std::string &title, const std::string &function, const std::string &subfunction,
                     const std::vector<std::pair<std::string, std::string>> &vendors,
                     const std::vector<std::pair<std::string, uint32_t>> &timing_versions,
                     const std::vector<std::string> &packages)
{
    Model model;
    model.tables.push_back({"Model",
                            {{"Name", "TVX_String"},
                             {"Function", "TVX_String"},
                             {"SubFunction", "TVX_String"},
                             {"ModelTitle", "TVX_String"}},
                            {{std::string("model"), function, subfunction, title}}});
    // Cells must follow the order of the fields, because the library uses a field's position as
    // the index into the row.
    Table vendor{"Vendor", {{"Name", "TVX_String"}, {"ShortName", "TVX_String"}}, {}};
    for (const auto &[name, short_name] : vendors)
        vendor.rows.push_back({name, short_name});
    Table timing{"TimingVer", {{"Name", "TVX_String"}, {"Vendor", "TVX_Index"}}, {}};
    // The number is a row index into Vendor, so 0 means the first vendor given. It is stored as
    // uint32_t, the type GetUnsignedValue looks for.
    for (const auto &[name, row] : timing_versions)
        timing.rows.push_back({name, row});
    Table marketing{"MarketingPkg", {{"Name", "TVX_String"}}, {}};
    for (const std::string &name : packages)
        marketing.rows.push_back({name});
    model.tables.push_back(vendor);
    model.tables.push_back(timing);
    model.tables.push_back(marketing);
    return model;
}

Message Say(uint32_t severity, uint32_t code, const std::string &line)
{
    // The second member is the message type, which is left at 0.
    return Message{severity, 0, code, {line}};
}

}  // namespace fake_session
