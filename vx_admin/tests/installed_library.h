// Test helper: a library whose models are installed as the purge and the checks see them:
// its table of contents data/vx_toc.dat, the platform's descriptor file, and per version a
// description file models/<model>/<platform>/<model><version>.mdl that names the model's
// own versioned library <model><version>.so beside it.
#ifndef VX_ADMIN_TESTS_INSTALLED_LIBRARY_H
#define VX_ADMIN_TESTS_INSTALLED_LIBRARY_H

#include <string>
#include <vector>

#include "library_tree.h"
#include "test_files.h"
#include "toc_fixture.h"

struct InstalledModel {
    std::string name;
    std::string platform;
    std::vector<std::string> versions;
};

// The model's description file and library of one version.
inline std::string installed_mdl(const tavre_test::LibraryTree &tree, const std::string &model,
                                 const std::string &platform, const std::string &version)
{
    return tree.Root() + "/models/" + model + "/" + platform + "/" + model + version + ".mdl";
}
inline std::string installed_so(const tavre_test::LibraryTree &tree, const std::string &model,
                                const std::string &platform, const std::string &version)
{
    return tree.Root() + "/models/" + model + "/" + platform + "/" + model + version + ".so";
}

// Installs the models (a model may come once per platform) and writes the table of
// contents that lists them.
inline void install_models(const tavre_test::LibraryTree &tree, const std::vector<InstalledModel> &models)
{
    toc_test::TocPtr toc = toc_test::new_toc();
    int function = toc_test::add_function(toc.get(), "Processor", "8-bit");
    for (const InstalledModel &installed : models) {
        int platform = -1;
        if (!Tarntoc_util_find_platform_data(toc.get(), installed.platform, &platform))
            platform = toc_test::add_platform_data(toc.get(), installed.platform);
        tarntoc_model *model = Tarntoc_util_find_model(toc.get(), installed.name);
        if (!model)
            model = toc_test::add_model(toc.get(), installed.name, function);
        tarntoc_platform *record = toc_test::add_platform(toc.get(), model, platform);
        for (const std::string &version : installed.versions) {
            toc_test::add_version(toc.get(), record, version);
            write_file(installed_mdl(tree, installed.name, installed.platform, version),
                       "%MOD " + installed.name + " " + version + "\n%MLB LFGT " + installed.name + version +
                           ".so vx_" + installed.name + version + " 0\n");
            write_file(installed_so(tree, installed.name, installed.platform, version), "library\n");
        }
    }
    write_file(tree.Root() + "/data/vx_toc.dat", toc_test::toc_text(toc.get()));
    write_file(tree.Root() + "/data/x86_linuxtavre01000.kvd", "%PLT x86_linux\n%DES x86_linux Linux\n");
}

#endif
