// The library-tree builder of the tests: lays out KVL_HOME trees with std::filesystem.

#include "library_tree.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace tavre_test {

namespace {

// Builds directory trees on disk for tests: the constructor fixes an absolute root and creates the
// standard directories, and the other methods add files and directories to it or beside it.
// Installing a model runs from its directory through WriteMdl, which composes the records, to
// WriteMdlLines and WriteTextFile, which put them on disk. Failures are reported with EXPECT, so
// the calling test goes on and a path may be returned for something that was not created. Nothing
// is cleared first, so files left in an existing tree stay there.
constexpr const char *kRootDirs[] = {"bin", "data", "doc", "lib", "models", "lib/x86_linux.lib", "lib/bin"};

std::string Absolute(const std::string &Path) { return fs::absolute(Path).lexically_normal().string(); }

void MakeDirs(const std::string &Path)
{
    // The error_code form reports failure without throwing; a directory that already exists is no
    // error.
    std::error_code ec;
    fs::create_directories(Path, ec);
    EXPECT_FALSE(ec) << "cannot create " << Path << ": " << ec.message();
}

std::string Lines(const std::vector<std::string> &Lines)
{
    // The last line gets its newline too, and an empty list gives an empty file.
    std::string text;
    for (const std::string &line : Lines)
        text += line + "\n";
    return text;
}

} // namespace

void WriteTextFile(const std::string &Path, const std::string &Text)
{
    fs::path parent = fs::path(Path).parent_path();
    // A bare file name has an empty parent path, so there is nothing to create.
    if (!parent.empty())
        MakeDirs(parent.string());
    std::ofstream out(Path, std::ios::binary | std::ios::trunc);
    out << Text;
    // Closed before the check so that errors from flushing the buffer show in the stream state as
    // well; a failed open is caught by the same check.
    out.close();
    EXPECT_TRUE(out.good()) << "cannot write " << Path;
}

std::string ReadTextFile(const std::string &Path)
{
    std::ifstream in(Path, std::ios::binary);
    if (!in)
        return "<missing>";
    // An empty file gives "", which keeps it apart from the marker for an unreadable one.
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> FilesBelow(const std::string &Dir)
{
    std::vector<std::string> files;
    std::error_code ec;
    // A missing directory sets ec at once and gives an empty list; an error on the way ends the
    // walk with what was found so far.
    for (auto it = fs::recursive_directory_iterator(Dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // is_directory() follows links, so the second test is needed to keep links to directories
        // in the list. Real directories are left out, even empty ones.
        if (!it->is_directory() || it->is_symlink())
            files.push_back(fs::relative(it->path(), Dir).string());
    }
    // Directory iteration has no fixed order; sorting lets tests compare the list directly.
    std::sort(files.begin(), files.end());
    return files;
}

std::string KvlModLine(const std::string &Physical, const std::string &Version, const std::vector<std::string> &Aliases)
{
    // No newline here, because the file writers add one per line. Physical "abc", version "01000"
    // and alias "x" give "%MOD abc 01000 x".
    std::string line = "%MOD " + Physical + " " + Version;
    for (const std::string &alias : Aliases)
        line += " " + alias;
    return line;
}

LibraryTree::LibraryTree(const std::string &Name) : Root_(Absolute(Name))
{
    for (const char *dir : kRootDirs)
        MakeDirs(Root_ + "/" + dir);
}

std::string LibraryTree::AddFoundry() const
{
    MakeDirs(FoundryDir());
    return FoundryDir();
}

std::string LibraryTree::AddSearchDir(const std::string &Name) const
{
    // Resolved against the working directory, not Root_; an absolute Name is kept.
    std::string dir = Absolute(Name);
    MakeDirs(dir);
    return dir;
}

void LibraryTree::RemoveDir(const std::string &Relative) const
{
    std::error_code ec;
    // Removes the contents too; a directory that is not there counts as removed.
    fs::remove_all(Root_ + "/" + Relative, ec);
    EXPECT_FALSE(ec) << "cannot remove " << Relative << ": " << ec.message();
}

std::string LibraryTree::AddModelDir(const std::string &SearchDir, const std::string &DirName) const
{
    std::string modelDir = SearchDir + "/" + DirName;
    MakeDirs(modelDir + "/x86_linux");
    return modelDir;
}

std::string LibraryTree::WriteMdlLines(const std::string &ModelDir, const std::string &Physical,
                                       const std::string &Version, const std::vector<std::string> &Lines) const
{
    std::string path = ModelDir + "/x86_linux/" + Physical + Version + ".mdl";
    // The parameter hides the helper function of the same name, hence the qualified call.
    WriteTextFile(path, tavre_test::Lines(Lines));
    return path;
}

std::string LibraryTree::WriteMdl(const std::string &ModelDir, const std::string &Physical, const std::string &Version,
                                  const MdlFile &Records) const
{
    // With the default records, "abc" and "01000" give "%MOD abc 01000" and "%MLB LFGT abc01000.so
    // vx_abc01000 0".
    std::string mod = "%MOD " + Physical + " " + Version;
    if (!Records.TemplateName.empty())
        mod += " " + Records.TemplateName;
    std::vector<std::string> lines{mod};
    if (Records.WithMlb) {
        std::string library = Records.LibraryFile.empty() ? Physical + Version + ".so" : Records.LibraryFile;
        std::string symbol = Records.EntrySymbol.empty() ? "vx_" + Physical + Version : Records.EntrySymbol;
        lines.push_back("%MLB " + Records.Letters + " " + library + " " + symbol + " 0");
    }
    if (!Records.LoaderFile.empty() && !Records.LoaderSymbol.empty())
        lines.push_back("%LLB " + Records.Letters + " " + Records.LoaderFile + " " + Records.LoaderSymbol + " 0");
    lines.insert(lines.end(), Records.ExtraLines.begin(), Records.ExtraLines.end());
    return WriteMdlLines(ModelDir, Physical, Version, lines);
}

std::string LibraryTree::InstallModel(const std::string &Physical, const std::string &Version,
                                      const MdlFile &Records) const
{
    std::string modelDir = AddModelDir(ModelsDir(), Physical);
    // Works on a copy because WriteMdl leaves an empty template name out, while an installed model
    // needs the physical name there.
    MdlFile records = Records;
    if (records.TemplateName.empty())
        records.TemplateName = Physical;
    WriteMdl(modelDir, Physical, Version, records);
    return modelDir;
}

std::string LibraryTree::WriteKvl(const std::string &Path, const std::vector<std::string> &Lines) const
{
    // RootKvl() is already absolute, so WriteRootKvl passes through here unchanged.
    std::string path = Absolute(Path);
    WriteTextFile(path, tavre_test::Lines(Lines));
    return path;
}

std::string LibraryTree::PlaceLibrary(const std::string &Library, const std::string &ModelDir,
                                      const std::string &FileName) const
{
    std::string dir = ModelDir.empty() ? PlatformLibDir() : ModelDir + "/x86_linux";
    MakeDirs(dir);
    std::string target = dir + "/" + FileName;
    // Copied beside the target and renamed over it: a library already loaded from the
    // target keeps its own file, which writing in place would change under it.
    std::string part = target + ".part";
    std::error_code ec;
    fs::copy_file(Library, part, fs::copy_options::overwrite_existing, ec);
    // Renames only after a complete copy, so ec still holds the first failure for the message
    // below.
    if (!ec)
        fs::rename(part, target, ec);
    EXPECT_FALSE(ec) << "cannot copy " << Library << " to " << target << ": " << ec.message();
    return target;
}

} // namespace tavre_test
