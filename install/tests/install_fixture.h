// install_fixture.h: what the installer's tests share: a library with the real unzip
// and perl wrappers, a medium of three models over two platforms with services, common
// files and one EDAV kit, and a run of the back end whose messages are recorded.
#ifndef KELINSTALL_TESTS_INSTALL_FIXTURE_H
#define KELINSTALL_TESTS_INSTALL_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelinstall.h"
#include "library_tree.h"
#include "medium.h"
#include "recording_handler.h"

namespace install_test {

// What each model's and platform's archives hold (paths relative to the library).
inline const char kModelDoc[] = "doc/kt51/kt51.txt";
inline const char kModelMdl[] = "models/kt51/x86_linux/kt5101000.mdl";
inline const char kSecondMdl[] = "models/kt52/x86_linux/kt5201000.mdl";
inline const char kSolarisMdl[] = "models/kt53/solaris/kt5302000.mdl";
inline const char kServiceKvd[] = "data/x86_linuxtavre01000.kvd";
inline const char kServiceLib[] = "lib/x86_linux.lib/libservice.txt";
inline const char kSolarisKvd[] = "data/solaristavre01000.kvd";
inline const char kCommonDvd[] = "data/admin01000.dvd";
inline const char kKitKvd[] = "data/x86_linuxcds01000.kvd";
inline const char kKitCommon[] = "lib/data/cds.txt";
inline const char kKitModel[] = "models/kt51/cds/kt51.v";

// The sample medium: m0 (kt51) and m1 (kt52) on x86_linux, m2 (kt53) on solaris; the
// services of both platforms, the common services, and the kit "cds" (its own archives
// and m0's).  m1 has no common archive.
void BuildSampleMedium(tavre_test::Medium &medium);

// The file's content, or "<missing>".
inline std::string ReadFile(const std::string &path)
{
    return tavre_test::ReadTextFile(path);
}
using tavre_test::FilesBelow;

class Installer : public ::testing::Test {
protected:
    Installer();
    void TearDown() override;

    // KepInit with the recording handler (and the event handler given), then KepExtract
    // of the medium into the library.  The result of KepExtract.
    int Extract(Kep_event_handler events = nullptr);
    // KepInstall of a model's version on a platform, with the kit list given.
    int InstallModel(const std::string &model, const std::string &platform, const std::vector<std::string> &kits = {},
                     const char *source = "KVL", const char *model_directory = "");
    int InstallTools(const std::string &platform, const std::vector<std::string> &kits = {});
    // The archives an install tried, in order: "Info: INSTALLING: " lines since the last
    // clear of the record.
    std::vector<std::string> ArchivesTried() const;

    // The library's unzip program, replaced by a script.
    void FakeUnzip(const std::string &body);

    tavre_test::LibraryTree tree{"library"};
    tavre_test::Medium medium{"cdrom"};
    char image[KEP_TEXT_SIZE] = "";
    char toc[KEP_TEXT_SIZE] = "";
};

}  // namespace install_test

#endif
