// The library the export's tests export from.

#include "export_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "dreller_utils.h"
#include "medium.h"
#include "subs_zip.h"
#include "testmodel_tree.h"

namespace fs = std::filesystem;
using tavre_test::WriteTextFile;

namespace export_test {

// Lays out everything before setting KVL_HOME and KVL_PATH. The variables belong to the process,
// so they outlast this object until another library is built or a test changes them.
ExportLibrary::ExportLibrary() : tree_("source")
{
    // Values inherited from the caller's shell would otherwise influence which models and files
    // the export finds.
    for (const char *name : {"KVL_CONFIG", "KVL_COMMAND"})
        unsetenv(name);
    const std::string root = tree_.Root();
    auto put = [&](const std::string &relative, const std::string &text) { WriteTextFile(root + "/" + relative, text); };

    fs::create_directories(root + "/qtr");  // what makes a library exportable

    // Version-data files of the platform, one of them in two versions.
    put("data/x86_linuxgeneral00900.kvd", "%PLT x86_linux\n%DIR old\n");
    // Besides entries that can be followed, this holds two awkward ones: data/missing.lvf is never
    // created here, and ../outside leads out of the root.
    put("data/x86_linuxgeneral01000.kvd",
        "# general files of the library\n"
        "%PLT x86_linux\n"
        "%DIR bin\n"
        "%LVL vx_admin02046 bin/vx_admin\n"
        "%UVR vxb 01000 lib/bin/vxb01000\n"
        "%LVF data/missing.lvf\n"
        "%DIR ../outside\n"
        "%MOD ktools 01000\n");
    put("data/x86_linuxtavre01000.kvd",
        "%PLT x86_linux\n%DES x86_linux Linux on 64-bit x86\n%CMD lib/templates/tavre.tpl data/tavre.cfg\n");
    // These name a platform and nothing else, so each is present as a version-data file without
    // bringing in files of its own.
    for (const char *product : {"km", "cpipe", "iputils"})
        put(std::string("data/x86_linux") + product + "01000.kvd", "%PLT x86_linux\n");
    put("data/admin01000.dvd", "%DVR admin01000.pdf doc/admin/admin.pdf\n%MNU Administration\n");
    put("data/vxb01000.dvd", "%MNU Browser\n");
    put("data/readme01000.dvd", "%MNU Readme\n");
    put("data/x86_linuxcds01000.kvd", "%PLT x86_linux\n%DIR special/cds/lib\n");
    put("data/cds.dat", "%ENM cds\n%DES Simulator kit\n");

    // The files they name.
    put("bin/vx_admin02046", "administration tool\n");
    put("lib/bin/vxb01000", "browser\n");
    put("lib/templates/tavre.tpl", "template\n");
    put("doc/admin/admin01000.pdf", "%PDF admin\n");
    put("special/cds/lib/cds.so", "kit library\n");
    put("special/cds/verilog/tavre/kt51.v", "module kt51_shell;\nendmodule\n");

    // The library's programs and its session library.
    tavre_test::InstallZipWrapper(tree_);
    tavre_test::InstallUnzipWrapper(tree_);
    // Prints each argument on its own line, so a test can see exactly how the tool was called.
    tavre_test::WriteScript(tree_.PlatformLibDir() + "/vx_admin02046",
                            "for a in \"$@\"; do echo \"vx_admin argument: $a\"; done\n");
    tree_.PlaceLibrary(TAVRE_SO, "", "libtavre.so");
    put("lib/x86_linux.lib/libtools.so", "tools library\n");
    put("lib/data/tmodel.ccl", "compiled cells\n");

    // kt51 in foundry, with its library, a document and a verilog source.
    tree_.AddFoundry();
    std::string kt51 = tree_.AddModelDir(tree_.FoundryDir(), "kt51");
    tavre_test::MdlFile records = tavre_test::MdlFile::Named("kt51");
    // The names recorded here have to agree with the files placed below: the library kt51.so, the
    // document doc/kt51.txt and the source verilog/kt51.v.
    records.LibraryFile = "kt51.so";
    records.EntrySymbol = "vx_kt5101000";
    records.ExtraLines = {"%MFV 1.0", "%DOC doc/kt51.txt", "%SRC verilog kt51.v"};
    tree_.WriteMdl(kt51, "kt51", "01000", records);
    tree_.PlaceLibrary(KT51_SO, kt51, "kt51.so");
    put("foundry/kt51/doc/kt51.txt", "kt51 notes\n");
    put("foundry/kt51/verilog/kt51.v", "module kt51;\nendmodule\n");

    // The test model in models (found through KVL_PATH), with a document and cell data.
    tavre_test::MdlFile tmodel;
    tmodel.ExtraLines = {"%DOC doc/tmodel.txt", "%CCL x tmodel.ccl"};
    tavre_test::AddTestModel(tree_, tavre_test::kTestModel, tmodel);
    put("models/tmodel/doc/tmodel.txt", "tmodel notes\n");

    // A tool's product: a model description whose files are the library's.
    tree_.WriteMdlLines(tree_.AddModelDir(tree_.ModelsDir(), "ktools"), "ktools", "01000",
                        {"%MOD ktools 01000", "%EXE x libtools.so"});

    // Documents: manuals, and the help directory's links to them beside a local file.
    put("doc/kelvane/manuals/user.pdf", "%PDF user\n");
    // A file beside the manual that is no PDF, to show what a search for PDF documents passes
    // over.
    put("doc/kelvane/manuals/notes.txt", "not a manual\n");
    put("doc/admin/help/local.pdf", "%PDF local\n");
    // A relative target is resolved from the link's own directory: from doc/admin/help, two steps
    // up is doc, which gives doc/kelvane/manuals/user.pdf. The link thus stays inside the library.
    fs::create_symlink("../../kelvane/manuals/user.pdf", root + "/doc/admin/help/user.pdf");

    put("vendor_data/Acme/logo.txt", "Acme\n");

    setenv("KVL_HOME", root.c_str(), 1);
    setenv("KVL_PATH", SearchDir().c_str(), 1);
}

std::string CurrentDirectory()
{
    return fs::current_path().string();
}

namespace {
// Kept at file level because the output hook is a plain function with no object to write into.
// This is why only one capture can be live at a time.
std::string captured;
void capture(const char *text)
{
    captured += text;
}
}  // namespace

CapturedOutput::CapturedOutput()
{
    // Emptied before the hook is set, so text from an earlier capture does not show up in this
    // one.
    captured.clear();
    drell_set_output(capture);
}

CapturedOutput::~CapturedOutput()
{
    drell_set_output(nullptr);
}

const std::string &CapturedOutput::Text() const
{
    // Gives the shared string itself, not a copy, so a caller that keeps the reference sees later
    // output without asking again.
    return captured;
}

void CapturedOutput::Clear()
{
    // Empties the string in place, so references handed out by Text() remain valid.
    captured.clear();
}

std::vector<std::string> ArchiveFiles(const std::string &path)
{
    SubsZipListing listing = subs_zip_list(path.c_str());
    // An unreadable archive gives a telling entry instead of an empty list, which a test could
    // mistake for an archive without files.
    if (listing.status != SubsZipStatus::Ok)
        return {"<unreadable: " + path + ">"};
    std::vector<std::string> names;
    // Directory members end in a slash. The test for an empty name comes first because back() may
    // not be called on an empty string.
    for (const SubsZipMember &member : listing.members)
        if (member.name.empty() || member.name.back() != '/')
            names.push_back(member.name);
    return names;
}

}  // namespace export_test
