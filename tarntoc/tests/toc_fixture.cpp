// Builders of catalogue fixtures.

#include "toc_fixture.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace toc_test {

// The result owns the TOC and everything added to it; the raw pointers that the other builders
// return are borrowed from it.
TocPtr new_toc()
{
    return TocPtr(Tarntoc_new_toc());
}

// The other fields are derived from the name, so "p0" is described as "p0 platform" with the
// library "p0_lib". The index returned is what add_platform expects, and it holds only until an
// earlier record is removed.
int add_platform_data(tarntoc_toc *toc, const std::string &name)
{
    return Tarntoc_util_add_platform_data(
        toc, Tarntoc_util_new_platform_data(name, name + " platform", name + "_lib", name));
}

int add_function(tarntoc_toc *toc, const std::string &name, const std::string &subfunction)
{
    return Tarntoc_util_add_function_data(toc, Tarntoc_util_new_function_data(name, subfunction));
}

int add_vendor(tarntoc_toc *toc, const std::string &name, const std::string &short_name)
{
    return Tarntoc_util_add_vendor_data(toc, Tarntoc_util_new_vendor_data(name, short_name));
}

int add_marketing(tarntoc_toc *toc, const std::string &name, int significance)
{
    return Tarntoc_util_add_marketing_data(toc, Tarntoc_util_new_marketing_data(name, name + " package", significance));
}

tarntoc_model *add_model(tarntoc_toc *toc, const std::string &name, int function,
                         const std::vector<std::string> &groups, const std::string &title, const std::string &alias)
{
    auto model = Tarntoc_util_new_model(name, alias, name + "_install", groups, title);
    // The reference is attached while the model is still held here. After the std::move below, the
    // local pointer is empty and only the returned one may be used.
    if (function >= 0)
        Tarntoc_util_add_function_data_reference(toc, model.get(), function);
    return Tarntoc_util_add_model(toc, std::move(model));
}

// The platform joins its model first and is then tied to the shared record, which raises that
// record's reference count. The result of the second step is not checked: with an index out of
// range the platform is returned without data.
tarntoc_platform *add_platform(tarntoc_toc *toc, tarntoc_model *model, int platform_data)
{
    tarntoc_platform *platform = Tarntoc_util_add_platform(model, Tarntoc_util_new_platform());
    Tarntoc_util_add_platform_data_reference(toc, platform, platform_data);
    return platform;
}

tarntoc_version *add_version(tarntoc_toc *toc, tarntoc_platform *platform, const std::string &name,
                             const std::vector<std::pair<std::string, int>> &timing, const std::vector<int> &marketing)
{
    int at = Tarntoc_util_add_version(platform, Tarntoc_util_new_version(name));
    // Versions are kept in name order, so the new one need not be the last: adding "01000" after
    // "01001" puts it at 0. Only the returned position finds it.
    tarntoc_version *version = platform->versions[static_cast<size_t>(at)].get();
    for (const auto &[timing_name, vendor] : timing) {
        int slot = Tarntoc_util_add_timing_version(version, Tarntoc_util_new_timing_version(timing_name));
        Tarntoc_util_add_vendor_data_reference(toc, version->timing_versions[static_cast<size_t>(slot)].get(), vendor);
    }
    for (int index : marketing)
        Tarntoc_util_add_marketing_data_reference(toc, version, index);
    return version;
}

TocPtr numbered_toc(int count, const std::string &platform)
{
    TocPtr toc = new_toc();
    int data = add_platform_data(toc.get(), platform);
    for (int i = 0; i < count; ++i) {
        char name[16];
        // Padding to three digits makes name order equal number order for up to 1000 models;
        // beyond that "m1000" would sort before "m101". The buffer has room for any int.
        std::snprintf(name, sizeof name, "m%03d", i);
        tarntoc_model *model = add_model(toc.get(), name, -1);
        // All the models refer to the same platform record, so its reference count ends up equal
        // to count.
        add_version(toc.get(), add_platform(toc.get(), model, data), "01000");
    }
    return toc;
}

// The models are added as kt51, alu4, zfiles but listed as alu4, kt51, zfiles. kt51 has version
// 01001 on both platforms with different marketing packages, so mixing up the platforms shows in
// describe. Tests may rely on these exact contents.
TocPtr sample_toc()
{
    TocPtr toc = new_toc();
    tarntoc_toc *t = toc.get();
    Tarntoc_set_release(t, "r42");
    Tarntoc_set_modelsource(t, "KVL");
    Tarntoc_set_pip(t, "post_install.pl");
    int solaris = add_platform_data(t, "solaris");
    int x86 = add_platform_data(t, "x86_linux");
    int cpu = add_function(t, "Microprocessor", "8-bit");
    int alu = add_function(t, "Arithmetic", "ALU");
    int kelvane = add_vendor(t, "Kelvane Labs", "KVL");
    int other = add_vendor(t, "Other Vendor", "OTH");
    int pkg = add_marketing(t, "PKG-KT51", 1);
    int base = add_marketing(t, "BASE", 0);

    tarntoc_model *kt51 = add_model(t, "kt51", cpu, {"processors", "8bit"}, std::string(300, 'T'), "KT51A");
    tarntoc_platform *p = add_platform(t, kt51, solaris);
    add_version(t, p, "01000", {{"KT51-TYP", kelvane}, {"KT51-FAST", other}}, {pkg, base});
    add_version(t, p, "01001", {{"KT51-TYP", kelvane}}, {pkg});
    p = add_platform(t, kt51, x86);
    add_version(t, p, "01001", {{"KT51-TYP", kelvane}}, {base});

    tarntoc_model *a = add_model(t, "alu4", alu);
    add_version(t, add_platform(t, a, x86), "00100", {{"ALU-TYP", other}});

    tarntoc_model *files_only = add_model(t, "zfiles", -1);
    add_version(t, add_platform(t, files_only, solaris), "00001");
    return toc;
}

std::string toc_text(tarntoc_toc *toc, int *result)
{
    char *buffer = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&buffer, &size);
    int written = Tarntoc_write_toc(toc, stream);
    // The stream sets buffer and size reliably only when it is flushed or closed, so the close
    // must come before they are read. The buffer then belongs to this function and is released
    // with free.
    std::fclose(stream);
    std::string text(buffer, size);
    std::free(buffer);
    if (result)
        *result = written;
    return text;
}

TocPtr read_toc_text(const std::string &text, int *failed, const std::string &path)
{
    write_file(path, text);
    TocPtr toc(Tarntoc_open_toc(nullptr, path.c_str()));
    // Stored at once, so that a caller learns the reason even when the open fails and a null TOC
    // is returned below.
    if (failed)
        *failed = tarntoc_errno;
    if (!toc)
        return toc;
    // The body is empty because reading a model already adds it to the TOC. The loop ends at the
    // first null, whether from the end of the file or from an error; the error number tells which.
    while (Tarntoc_read_model(toc.get())) {
    }
    // Taken before the close, which could otherwise replace it. It overwrites the value stored
    // after the open.
    if (failed)
        *failed = tarntoc_errno;
    Tarntoc_close_toc(toc.get());
    return toc;
}

// Two TOCs whose shared tables are in a different order still give equal lines. A missing
// function, platform or vendor shows as "-". In sample_toc the last model starts with "model
// zfiles alias= install=zfiles_install title=A title function=- groups=done," since even an empty
// group list is stored with "done".
std::vector<std::string> describe(const tarntoc_toc *toc)
{
    std::vector<std::string> lines;
    for (const auto &model : toc->models) {
        std::string line = "model " + model->name + " alias=" + model->alias + " install=" + model->install_name +
                           " title=" + model->title + " function=" +
                           (model->function ? model->function->name + "/" + model->function->description : "-") +
                           " groups=";
        for (const std::string &group : model->groups)
            line += group + ",";
        lines.push_back(line);
        for (const auto &platform : model->platforms) {
            lines.push_back("  platform " + (platform->data ? platform->data->name : std::string("-")));
            for (const auto &version : platform->versions) {
                line = "    version " + version->name + " timing=";
                for (const auto &timing : version->timing_versions)
                    line += timing->name + "/" + (timing->vendor ? timing->vendor->name : "-") + ",";
                line += " marketing=";
                for (const marketing_data *record : version->marketing)
                    line += record->name + ",";
                lines.push_back(line);
            }
        }
    }
    return lines;
}

// Leaving the cursor alone means this can be called during a Tarntoc_next_model walk without
// moving it.
std::vector<std::string> model_names(const tarntoc_toc *toc)
{
    std::vector<std::string> names;
    for (const auto &model : toc->models)
        names.push_back(model->name);
    return names;
}

void write_file(const std::string &path, const std::string &text)
{
    // The temporary stream is closed at the end of this statement, so the file is complete on
    // return. An existing file is replaced, and binary mode keeps line ends as given. A missing
    // directory is not created and goes unreported.
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace toc_test
