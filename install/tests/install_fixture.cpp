// The installer tests' medium, library and back-end run.

#include "install_fixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using tavre_test::Medium;
using tavre_test::ZipMember;

namespace install_test {

void BuildSampleMedium(Medium &medium)
{
    // An install asks for a model by the second name given here, m0, which is also the stem of its
    // archives; the first, kt51, shows up in the unpacked paths.
    medium.AddModel({"kt51", "m0", {{"x86_linux", {"01000"}}}});
    medium.AddModel({"kt52", "m1", {{"x86_linux", {"01000"}}}});
    medium.AddModel({"kt53", "m2", {{"solaris", {"02000"}}}});
    medium.SetPip("post_install.pl");
    medium.WriteToc();
    medium.WriteBanner("Kelvane", "Test models");
    medium.AddKit("cds", "A simulator kit");

    medium.AddArchive("common/models/m0.kzp", {ZipMember::File(kModelDoc, "kt51 notes\n")});
    medium.AddArchive("x86_linux/models/m0.kzp", {ZipMember::File(kModelMdl, "%MOD kt51 01000\n")});
    medium.AddArchive("x86_linux/models/m1.kzp", {ZipMember::File(kSecondMdl, "%MOD kt52 01000\n")});
    medium.AddArchive("solaris/models/m2.kzp", {ZipMember::File(kSolarisMdl, "%MOD kt53 02000\n")});
    medium.AddArchive("x86_linux/services/kvd1.kzp", {ZipMember::File(kServiceKvd, "%PLT x86_linux\n")});
    medium.AddArchive("x86_linux/services/kvd2.kzp", {ZipMember::File(kServiceLib, "service\n")});
    medium.AddArchive("solaris/services/kvd1.kzp", {ZipMember::File(kSolarisKvd, "%PLT solaris\n")});
    medium.AddArchive("common/services/doc.kzp", {ZipMember::File(kCommonDvd, "%MNU Manuals\n")});
    medium.AddArchive("x86_linux/edavs/cds/cds.kzp", {ZipMember::File(kKitKvd, "%PLT x86_linux\n")});
    medium.AddArchive("common/edavs/cds/cds.kzp", {ZipMember::File(kKitCommon, "kit\n")});
    // Tried when m0 is installed with the kit cds in the list. Its platform counterpart,
    // x86_linux/edavs/cds/m0.kzp, is tried as well but has no file here.
    medium.AddArchive("common/edavs/cds/m0.kzp", {ZipMember::File(kKitModel, "module kt51;\n")});
}

Installer::Installer()
{
    tavre::testing::clear_recorded_messages();
    tavre_test::InstallUnzipWrapper(tree);
    tavre_test::InstallPerlWrapper(tree);
    BuildSampleMedium(medium);
}

// The installer's state is global, so KepCleanup ends it here, also after a failed ASSERT and
// while the library and medium still exist.
void Installer::TearDown()
{
    KepCleanup();
}

// KepInit comes first so that KepExtract's messages are recorded. A test may call this again to
// start over with a changed medium.
int Installer::Extract(Kep_event_handler events)
{
    KepInit(events, tavre::testing::record_message);
    return KepExtract(tree.Root().c_str(), medium.Root().c_str(), "image", nullptr, image, toc);
}

namespace {

// The pointers borrow from words, which must stay alive and unchanged until the call that uses
// them returns.
std::vector<const char *> pointers(const std::vector<std::string> &words)
{
    std::vector<const char *> result;
    for (const std::string &word : words)
        result.push_back(word.c_str());
    return result;
}

}  // namespace

// The version is 01000 even for m2, whose entry in the table of contents says 02000; that install
// still returns KEP_OK.
int Installer::InstallModel(const std::string &model, const std::string &platform, const std::vector<std::string> &kits,
                            const char *source, const char *model_directory)
{
    std::vector<const char *> names = pointers(kits);
    return KepInstall(KEP_INSTALL_MODEL, model.c_str(), platform.c_str(), "01000", tree.Root().c_str(),
                      static_cast<int>(names.size()), names.data(), source, model_directory);
}

int Installer::InstallTools(const std::string &platform, const std::vector<std::string> &kits)
{
    std::vector<const char *> names = pointers(kits);
    return KepInstall(KEP_INSTALL_TOOLS, nullptr, platform.c_str(), nullptr, tree.Root().c_str(),
                      static_cast<int>(names.size()), names.data(), nullptr, nullptr);
}

std::vector<std::string> Installer::ArchivesTried() const
{
    const std::string prefix = "Info: INSTALLING: ";
    std::vector<std::string> tried;
    // Each such text is prefix, path and newline, and the final 1 drops the newline: for
    // common/services/doc.kzp, 42 - 18 - 1 = 23 characters remain.
    for (const std::string &text : tavre::testing::recorded_texts(KEP_LEVEL_TRACE, KEP_LEVEL_TRACE))
        if (text.compare(0, prefix.size(), prefix) == 0)
            tried.push_back(text.substr(prefix.size(), text.size() - prefix.size() - 1));
    return tried;
}

// Overwrites the wrapper that the constructor installed, so the real unzip is gone for the rest of
// the test.
void Installer::FakeUnzip(const std::string &body)
{
    tavre_test::WriteScript(tree.PlatformLibDir() + "/vx_unzip05201", body);
}

}  // namespace install_test
