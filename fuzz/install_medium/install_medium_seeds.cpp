// Writes the seed corpus of fuzz_install_medium into the directory given: media as
// install_medium.h describes them, from a complete installation of two models to media
// whose archives, version-data files, documentation data and table of contents name
// places outside the library, hold NUL and control bytes, or name the tool's own files in
// data/.  One seed carries a table of contents as the catalogue writes it, so that the
// fuzzer also edits that text.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "install_medium.h"
#include "library_tree.h"
#include "medium.h"

namespace fs = std::filesystem;

namespace {

const std::string kToc = "@@toc\n"
                         "platform x86_linux\n"
                         "model kt51 m0 x86_linux:01000,01001\n"
                         "model kt52 m1 x86_linux:01000\n"
                         "pip post_install.pl\n"
                         "kit cds A simulator kit\n";

const std::string kModels = "@@zip x86_linux/models/m0.kzp\n"
                            "@f 644 models/kt51/x86_linux/kt5101000.mdl\n"
                            "%MOD kt51 01000\n"
                            "@f 644 models/kt51/x86_linux/kt5101001.mdl\n"
                            "%MOD kt51 01001\n"
                            "@@zip x86_linux/models/m1.kzp\n"
                            "@f 644 models/kt52/x86_linux/kt5201000.mdl\n"
                            "%MOD kt52 01000\n";

const std::string kServices = "@@zip x86_linux/services/kvd.kzp\n"
                              "@f 644 data/x86_linuxtavre01000.kvd\n"
                              "%PLT x86_linux\n"
                              "%DIR lib/cache\n"
                              "%LVL kt5101001.mdl models/kt51/x86_linux/kt51.mdl\n"
                              "%MPC VX_UNZIP 05201 lib/x86_linux.lib/vx_unzip05201\n"
                              "%MOD kellib 01000\n"
                              "%CMD lib/templates/start.tmpl bin/start /opt/kt51\n"
                              "@f 644 lib/templates/start.tmpl\n"
                              "#!/bin/sh\n"
                              "exec TARGET/bin/kt51\n"
                              "@@zip common/services/doc.kzp\n"
                              "@f 644 data/admin01000.dvd\n"
                              "%DVR guide01000.pdf doc/kt51/guide.pdf\n"
                              "%MNU kt51 \"Guide\" doc/kt51/guide.pdf\n"
                              "@f 644 doc/kt51/guide01000.pdf\n"
                              "guide\n";

struct Seed {
    const char *name;
    std::string text;
};

// The complete medium's table of contents as the catalogue writes it.
std::string written_toc()
{
    std::string pattern = (fs::temp_directory_path() / "install-medium-seeds-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        std::abort();
    std::string text;
    {
        tavre_test::Medium medium(pattern + "/medium");
        medium.AddPlatform("x86_linux", "x86_linux");
        medium.AddModel({"kt51", "m0", {{"x86_linux", {"01000", "01001"}}}});
        medium.AddModel({"kt52", "m1", {{"x86_linux", {"01000"}}}});
        medium.SetPip(fuzz_install::kPipName);
        medium.WriteToc();
        text = tavre_test::ReadTextFile(medium.Path("vx_toc.dat"));
    }
    fs::remove_all(pattern);
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    const Seed seeds[] = {
        {"complete", kToc + kModels + kServices},
        {"written_toc", kToc + "@@rawtoc\n" + written_toc() + kModels + kServices},
        {"two_models_listed", kToc + "@@list\nkt51\nkt52\n" + kModels + kServices},
        {"chosen_platform_and_kit", kToc + "@@args\n-edav cds -platform x86_linux\n" + kModels + kServices +
                                        "@@zip common/edavs/cds/cds.kzp\n@f 644 lib/cds/cds.tcl\nset x 1\n"
                                        "@@zip x86_linux/edavs/cds/m0.kzp\n@f 644 models/kt51/cds/kt51.v\nmodule\n"},
        // Members that leave the staging directory or the library, each its own way: the
        // first three are refused by the member list, the others by the walk into place.
        {"member_parent", kToc + kServices + "@@zip x86_linux/models/m0.kzp\n@f 644 ../escape.txt\nx\n"},
        {"member_absolute", kToc + kServices + "@@zip x86_linux/models/m0.kzp\n@f 644 @OUT@/absolute.txt\nx\n"},
        {"member_link", kToc + kServices + "@@zip x86_linux/models/m0.kzp\n@l models/kt51 @OUT@\n"},
        {"member_through_links", kToc + kModels +
                                     "@@zip x86_linux/services/through.kzp\n"
                                     "@f 644 doc/shared/through.txt\nx\n"
                                     "@@zip x86_linux/services/up.kzp\n"
                                     "@d models/up/sub\n"
                                     "@f 666 models/up/up.txt\nx\n"},
        {"member_modes", kToc + kServices +
                             "@@zip x86_linux/models/m0.kzp\n"
                             "@f 7777 models/kt51/x86_linux/kt5101000.mdl\n%MOD kt51 01000\n"
                             "@d models/kt51/open\n"},
        // Version data and documentation data that name places outside.
        {"records_outside", kToc + kModels +
                                "@@zip x86_linux/services/kvd.kzp\n"
                                "@f 644 data/x86_linuxtavre01000.kvd\n"
                                "%PLT x86_linux\n"
                                "%DIR ../made_by_dir\n"
                                "%DIR doc/shared/made_by_dir\n"
                                "%DIR @OUT@/made_by_dir\n"
                                "%LVL ../../../../../../sentinel/keep.txt models/kt51/x86_linux/kt51.mdl\n"
                                "%LNK @OUT@/keep.txt lib/outside\n"
                                "%LNK keep.txt doc/shared/keep.txt\n"
                                "%LNK ../up models/up/../link\n"
                                "%CMD ../../sentinel/keep.txt bin/copied x\n"
                                "%CMD lib/t.tmpl models/up/generated x\n"
                                "@f 644 lib/t.tmpl\nTARGET\n"
                                "@@zip common/services/doc.kzp\n"
                                "@f 644 data/admin01000.dvd\n"
                                "%DVR ../../../sentinel/keep.txt doc/kt51/guide.pdf\n"
                                "%DVO guide01000.pdf doc/shared/guide.pdf\n"
                                "%LNK x @OUT@/doc_link\n"},
        // Records, member names and a list file holding NUL and control bytes ("\xHH"), which
        // a check that compares whole names with ".." lets past: each aims beside the library.
        {"records_control", kToc + kModels +
                                "@@zip x86_linux/services/kvd.kzp\n"
                                "@f 644 data/x86_linuxtavre01000.kvd\n"
                                "%PLT x86_linux\n"
                                "%DIR ..\\x00/made_outside\n"
                                "%DIR lib/..\\x01/..\\x00/made_outside\n"
                                "%LNK keep.txt ..\\x00/../../sentinel/keep.txt\n"
                                "%LNK ..\\x00/../../sentinel lib/escape\\x0a\n"
                                "%LVL kt5101001.mdl models/kt51/..\\x00/../../..\\x00/sentinel/sub/keep.txt\n"
                                "%CMD lib/t.tmpl ..\\x00/../../sentinel/generated x\n"
                                "%MOD kt51\\x00 01000\\x1b\n"
                                "@f 644 lib/t.tmpl\nTARGET\n"
                                "@@zip common/services/doc.kzp\n"
                                "@f 644 data/admin01000.dvd\n"
                                "%DVR guide01000.pdf ..\\x00/../../sentinel/keep.txt\n"
                                "%LNK ..\\x00/.. lib/hop\n"},
        {"member_control", kToc + kServices +
                               "@@zip x86_linux/models/m0.kzp\n"
                               "@f 644 models/kt51/x86_linux/kt5101000.mdl\n%MOD kt51 01000\n"
                               "@f 644 models/..\\x00/../../sentinel/escape.txt\nx\n"
                               "@f 644 models/kt51/x86_linux/new\\x0aline.mdl\nx\n"
                               "@f 644 models/kt51/x86_linux/tab\\x09and\\x20space\\x7f.mdl\nx\n"
                               "@d lib/..\\x00\n"
                               "@l models/kt51/x86_linux/up\\x00 ../../..\n"},
        {"list_control", kToc + kModels + kServices + "@@list\nkt51\\x00/../../sentinel\nkt\\x0a51\nkt52\\x01\n"},
        // Members that name the tool's own files in data/: a journal that would remove a
        // tree beside the library, a purge record, the lock, a temporary and a stage.
        {"member_reserved", kToc + kModels + kServices +
                                "@@zip x86_linux/services/own.kzp\n"
                                "@f 644 data/vx_admin.journal\n"
                                "# vx_admin journal 1\nverb\tpurge\nstage\tdata/.tavre-stage.planted\n"
                                "remove\tmodels/up/sentinel\t\nend\n"
                                "@f 644 data/vx_purge.pending\nremove ..\\x00/../../sentinel\n"
                                "@f 600 data/vx_admin.lock\n1\n"
                                "@f 644 data/.tavre-tmp.x86_linux.kvl.AAAAAA\nx\n"
                                "@d data/.tavre-stage.planted\n"},
        // Names of the table of contents that become parts of archive paths.
        {"unsafe_toc_names", "@@toc\n"
                             "platform x86_linux ../x86_linux\n"
                             "model kt51 ../m0 x86_linux:01000,../../01001\n"
                             "model kt52 @OUT@/m1 x86_linux:01000\n"
                             "pip ../post_install.pl\n"
                             "@@list\nkt51\nkt52\n" +
                                 kModels},
        // A model source that installs into the models directory.
        {"ip_source", kToc + "source IP\n" + kModels + kServices},
        // A medium of tools only: its platform has no model.
        {"tools_only", "@@toc\nplatform x86_linux\npip post_install.pl\n" + kServices},
        // A kit medium: every EDAV is installed and the tools copied for export.
        {"kit_medium", kToc + "@@banner\n%VND Kelvane\n%PID pemb\n%TTL Kit\n" + kModels + kServices +
                           "@@file x86_linux/vx_admin\ntool\n@@file x86_linux/vx_unzip\nunzip\n"},
        // An archive name that unzip would take as a wildcard.
        {"wildcard_service", kToc + kModels + kServices +
                                 "@@file x86_linux/services/s*\nnot a zip\n"
                                 "@@zip x86_linux/services/sneaky.kzp\n@f 644 ../sneaky.txt\nx\n"},
    };
    for (const Seed &seed : seeds) {
        std::ofstream out(std::string(argv[1]) + "/" + seed.name, std::ios::binary | std::ios::trunc);
        out << seed.text;
        if (!out)
            return 1;
    }
    return 0;
}
