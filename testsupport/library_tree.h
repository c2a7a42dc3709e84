// A library directory tree (the KVL_HOME layout) laid out under the test's working
// directory: the seven directories of a complete product root, search directories,
// model directories with their platform directory, configuration (.kvl) files, model
// description (.mdl) files and copies of model library files.
#ifndef TAVRE_LIBRARY_TREE_H
#define TAVRE_LIBRARY_TREE_H

#include <string>
#include <vector>

namespace tavre_test {

// The records of one .mdl file.  The defaults describe a model that every application
// type may use, whose template name is its physical name and whose library file and
// entry symbol follow the usual naming.
struct MdlFile {
    std::string TemplateName;                   // third word of "%MOD"; "" for none
    std::string Letters = "LFGT";               // application letters of "%MLB"
    std::string LibraryFile;                    // "" for <physical><version>.so
    std::string EntrySymbol;                    // "" for vx_<physical><version>
    std::string LoaderFile, LoaderSymbol;       // a "%LLB" record when both are given
    std::vector<std::string> ExtraLines;        // appended as they stand
    bool WithMlb = true;

    static MdlFile Named(const std::string &TemplateName)
    {
        MdlFile records;
        records.TemplateName = TemplateName;
        return records;
    }
};

// "%MOD" line of a .kvl file: physical name, version and aliases.
std::string KvlModLine(const std::string &Physical, const std::string &Version,
                       const std::vector<std::string> &Aliases = {});

class LibraryTree {
public:
    // Creates <working directory>/<Name> with bin, data, doc, lib, models,
    // lib/x86_linux.lib and lib/bin.
    explicit LibraryTree(const std::string &Name = "kvl_home");

    // Absolute paths.
    const std::string &Root() const { return Root_; }
    std::string ModelsDir() const { return Root_ + "/models"; }
    std::string FoundryDir() const { return Root_ + "/foundry"; }
    std::string PlatformLibDir() const { return Root_ + "/lib/x86_linux.lib"; }
    std::string RootKvl() const { return Root_ + "/data/x86_linux.kvl"; }

    // Creates root/foundry and returns it.
    std::string AddFoundry() const;
    // Creates a search directory (for KVL_PATH) beside the root and returns its path.
    std::string AddSearchDir(const std::string &Name) const;
    // Removes a directory of the tree given relative to the root ("doc", "lib/bin").
    void RemoveDir(const std::string &Relative) const;

    // Creates SearchDir/DirName/x86_linux and returns the model directory.
    std::string AddModelDir(const std::string &SearchDir, const std::string &DirName) const;
    // Writes ModelDir/x86_linux/<Physical><Version>.mdl and returns its path.
    std::string WriteMdl(const std::string &ModelDir, const std::string &Physical, const std::string &Version,
                         const MdlFile &Records = MdlFile{}) const;
    // Writes the .mdl file with exactly these lines.
    std::string WriteMdlLines(const std::string &ModelDir, const std::string &Physical, const std::string &Version,
                              const std::vector<std::string> &Lines) const;
    // A model installed the usual way: root/models/<Physical> holding its .mdl file, whose
    // template name is the physical name unless Records names one.  Returns the model
    // directory.
    std::string InstallModel(const std::string &Physical, const std::string &Version,
                             const MdlFile &Records = MdlFile{}) const;

    // Writes a configuration file of these lines (Path relative to the working directory
    // or absolute) and returns its absolute path.
    std::string WriteKvl(const std::string &Path, const std::vector<std::string> &Lines) const;
    // The root configuration file data/x86_linux.kvl.
    std::string WriteRootKvl(const std::vector<std::string> &Lines) const { return WriteKvl(RootKvl(), Lines); }

    // Copies a model library (for instance a library built by the tests) into a model's
    // platform directory (ModelDir/x86_linux) or, with an empty ModelDir, into
    // lib/x86_linux.lib, under FileName.  Returns the copy's path.
    std::string PlaceLibrary(const std::string &Library, const std::string &ModelDir,
                             const std::string &FileName) const;

private:
    std::string Root_;
};

// Writes Text to Path (creating the parent directories); a failure fails the test.
void WriteTextFile(const std::string &Path, const std::string &Text);
// The file's content, or "<missing>" when it cannot be read.
std::string ReadTextFile(const std::string &Path);
// Every file below a directory (relative paths, sorted); links count as files.
std::vector<std::string> FilesBelow(const std::string &Dir);

} // namespace tavre_test

#endif
