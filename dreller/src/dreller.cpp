// dreller.cpp - the export of models as a new installation image.
//
// Owns the export's flow (drell_main), its component entries and its archive list:
// which version-data, documentation-data and model description files are read, which
// files they name, which ".kzp" archive of the image each file goes to, the writing of
// each archive by the library's zip program and the rewriting of model archives so that
// their members are relative to the models directory.  The files at the image root come
// from vxqgen.cpp.
//
// Never changes the tool's working directory and never starts a shell: the zip and unzip
// programs run as children with argument vectors, in the directory each run needs, the
// list of files on the zip program's standard input.  Every message goes to the export's
// output.

#include "dreller.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

#include "dreller_utils.h"
#include "subs_lines.h"
#include "subs_library.h"
#include "subs_remove.h"
#include "tarntoc.h"
#include "tarntoc_files.h"
#include "tarntoc_platform.h"
#include "vxqgen.h"

#ifndef DRELLER_ZIP_FALLBACK
#define DRELLER_ZIP_FALLBACK ""
#endif

std::vector<DrellArchive> drell_archives;

const char *const drell_default_components[15] = {
    "general.kvd", "tavre.kvd", "km.kvd",  "cpipe.kvd",   "iputils.kvd", "admin.dvd", "vxb.dvd",   "readme.dvd",
    "cds.kvd",     "qsim.kvd",  "mti.kvd", "systemc.kvd", "ruk.kvd",     "zyl.kvd",   "other.kvd",
};

namespace {

// The simulator-interface kits: a component whose name without its extension is one of
// these is a kit.
constexpr const char *kits[] = {"cds", "qsim", "mti", "systemc", "ruk", "zyl", "other"};

// The zip program's location when the library has none: a site setting, none by default.
constexpr const char zip_fallback[] = DRELLER_ZIP_FALLBACK;

bool is_kit(const std::string &name)
{
    return std::find(std::begin(kits), std::end(kits), name) != std::end(kits);
}

bool is_directory(const std::string &path)
{
    return Tarntoc_files_is_directory(path);
}

// Whether path names a file that can be read (through the library's door when it lies in
// the library).
bool readable(const std::string &path)
{
    int fd = Tarntoc_files_open_fd(path);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool is_absolute(const std::string &path)
{
    return !path.empty() && path[0] == '/';
}

// The path taken from the working directory when it is relative.
std::string absolute_path(const std::string &path)
{
    if (is_absolute(path))
        return path;
    std::string cwd;
    if (char *here = ::getcwd(nullptr, 0)) {
        cwd = here;
        std::free(here);
    }
    return cwd + "/" + path;
}

// The image directory this export made, until the export ends: a failed export removes
// it, so that no half-written image is ever taken for a medium.
std::string created_image;
void (*fatal_exit_before_export)(int status) = nullptr;

void remove_created_image()
{
    if (created_image.empty())
        return;
    const std::string image = created_image;
    created_image.clear();
    drell_message("  removing incomplete image directory: %s\n", image.c_str());
    if (subs_remove_tree(image) != 0)
        drell_message("Warning: Cannot remove incomplete image directory: %s\n", image.c_str());
}

// A fatal message of the session library ends the process while the image TOC is
// generated: the image goes first.
void fatal_exit_during_export(int status)
{
    remove_created_image();
    if (fatal_exit_before_export)
        fatal_exit_before_export(status);
}

// Up to and including the last '/', or nothing.
std::string directory_part(const std::string &path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Without the last '/' and what follows it.
std::string parent_of(const std::string &path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string file_part(const std::string &path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool has_control(const std::string &text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// Splits a record line at white space into at most five words: the key and four values.
std::vector<std::string> record_words(const std::string &line)
{
    std::vector<std::string> words;
    std::size_t pos = 0;
    while (words.size() < 5) {
        pos = line.find_first_not_of(" \t\r\n\v\f", pos);
        if (pos == std::string::npos)
            break;
        std::size_t end = line.find_first_of(" \t\r\n\v\f", pos);
        if (end == std::string::npos)
            end = line.size();
        words.push_back(line.substr(pos, end - pos));
        pos = end;
    }
    return words;
}

std::string upper(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Reads every record line of a version-data, documentation-data or description file: a
// line beginning with '%' that holds a key and at least one value.  visit(line number,
// key in upper case, words) returns 0 to go on or a code that ends the read.  9 when the
// file cannot be opened (after "Error: Cannot open <what> file: %s\n").
template <class Visit>
int read_records(const std::string &path, const char *what, const std::string &shown, Visit &&visit)
{
    FILE *stream = Tarntoc_files_open(path);
    if (!stream) {
        drell_message("Error: Cannot open %s file: %s\n", what, shown.c_str());
        return DRELL_E_PARSE;
    }
    drell_message("  parsing %s: %s\n", what, shown.c_str());
    SubsLineReader reader(stream);
    std::string line;
    int result = DRELL_OK;
    SubsLineReader::Result read;
    while (result == DRELL_OK && (read = reader.next(line)) == SubsLineReader::Line) {
        if (line.empty() || line[0] != '%')
            continue;
        std::vector<std::string> words = record_words(line);
        if (words.size() < 2)
            continue;
        result = visit(static_cast<int>(reader.line_number()), upper(words[0]), words);
    }
    std::fclose(stream);
    if (result == DRELL_OK && (read == SubsLineReader::TooLong || read == SubsLineReader::Error)) {
        drell_message("Error: Cannot read %s file: %s\n", what, shown.c_str());
        result = DRELL_E_PARSE;
    }
    return result;
}

// One file that a record names: checked, then added to its archive.  A record that lacks
// the word naming its file, or whose word leads out of the directory it is relative to,
// adds nothing and is reported.
struct RecordFile {
    const std::string &source;  // the file holding the record, as shown
    int line;
    const std::string &key;

    // words: the words of the record that make up the path; path: the path built.
    int add(const std::string &archive, const std::string &check_root, const std::vector<std::string> &words,
            const std::string &path) const
    {
        for (const std::string &word : words) {
            if (word.empty()) {
                drell_message("*** Warning: %s record without a file name ignored.\n             Specified (line %d): "
                              "%s\n",
                              key.c_str(), line, source.c_str());
                return DRELL_OK;
            }
            if (drell_leaves_directory(word)) {
                drell_message("*** Warning: %s file outside its directory left out: %s\n             Specified (line "
                              "%d): %s\n",
                              key.c_str(), word.c_str(), line, source.c_str());
                return DRELL_OK;
            }
        }
        drell_test(check_root, path, key, source, line);
        return drell_add_zipfile(archive, path);
    }
};

const std::string &word(const std::vector<std::string> &words, std::size_t i)
{
    static const std::string none;
    return i < words.size() ? words[i] : none;
}

// The directories a model is looked for in: each entry of KVL_PATH (a relative one made
// absolute with the working directory), then root/foundry.
std::vector<std::string> export_search_path(const std::string &root)
{
    std::vector<std::string> dirs;
    const char *kvl_path = std::getenv("KVL_PATH");
    std::string path = kvl_path ? kvl_path : "";
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        std::string entry = path.substr(start, end - start);
        if (!entry.empty())
            dirs.push_back(drell_normal_path(absolute_path(entry)));
        start = end + 1;
    }
    dirs.push_back(root + "/foundry");
    return dirs;
}

// The archive's directory exists or is made; false after "Error: Cannot create
// directory: %s\n".
bool archive_directory(const std::string &archive_path)
{
    std::string directory = parent_of(archive_path);
    if (directory.empty() || drell_ensure_dir(directory))
        return true;
    drell_message("Error: Cannot create directory: %s\n", directory.c_str());
    return false;
}

std::string library_program_dir(const std::string &root)
{
    return root + "/" + Tarntoc_own_platform_lib_dir();
}

// The zip program: the library's newest, else the site's fallback; empty after "Error:
// Cannot locate zip executable in: %s\n".
std::string zip_program(const std::string &root)
{
    std::string program = drell_find_program(library_program_dir(root), "vx_zip");
    if (program.empty() && zip_fallback[0] && ::access(zip_fallback, X_OK) == 0)
        program = zip_fallback;
    if (program.empty())
        drell_message("Error: Cannot locate zip executable in: %s\n", library_program_dir(root).c_str());
    return program;
}

// What a library that is not exportable lacks, as one sentence: the kit directory, and
// of the programs an export runs or copies into the image those it cannot find, so that
// its administrator learns at once all that is to be added.
std::string missing_for_export(const std::string &root, const std::string &platform, int no_install)
{
    std::vector<std::string> missing = {"a kit directory (obi_kit, dravik_kit, qtr or ruzd)"};
    const std::string programs = library_program_dir(root);
    if (drell_find_program(programs, "vx_zip").empty() && !(zip_fallback[0] && ::access(zip_fallback, X_OK) == 0))
        missing.push_back("the zip program (vx_zip in " + programs + ")");
    if (drell_find_program(programs, "vx_unzip").empty())
        missing.push_back("the unzip program (vx_unzip in " + programs + ")");
    const DrellPlatform *row = drell_find_platform(platform);
    std::string tools = row ? root + "/lib/" + row->architecture + ".lib" : programs;
    if (!no_install && drell_newest(tools, "vx_admin", "").empty())
        missing.push_back("the administration tool (vx_admin in " + tools + ")");
    std::string text = "The library lacks ";
    for (std::size_t i = 0; i < missing.size(); ++i)
        text += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
    return text + ".";
}

// A child that did not start, reported; its code.
int start_failure(const DrellRun &run, const std::string &program, const std::string &directory, int exec_code)
{
    switch (run.child.failure) {
    case SubsChildFailure::Pipe:
        drell_message("Error: Pipe creation failed.\n");
        return DRELL_E_VERSIONED;
    case SubsChildFailure::Fork:
        drell_message("Error: Fork failed.\n");
        return DRELL_E_VERSIONED;
    case SubsChildFailure::Directory:
        drell_message("Error: Cannot change to directory: %s\n", directory.c_str());
        return DRELL_E_VERSIONED;
    default:
        drell_message("Error: Cannot execute %s: %s\n", program.c_str(), std::strerror(run.child.error));
        return exec_code;
    }
}

std::string joined_lines(const std::vector<std::string> &names)
{
    std::string text;
    for (const std::string &name : names)
        text += name + "\n";
    return text;
}

// The export proper; drell_main only keeps exceptions from crossing its C boundary.
int export_image(const std::string &root, const std::string &image_given, const std::string &title,
                 const std::string &vendor, const std::string &platform, const std::vector<std::string> &components,
                 int no_cross, int no_install, int no_docs, int no_edavs, int no_topdocs, int mode,
                 const std::vector<std::string> &model_names, int kit_flag)
{
    drell_archives.clear();
    drell_use_library(root);
    if (mode != 0) {
        drell_message("Error: Export mode %d is not supported.\n", mode);
        return DRELL_E_PARSE;
    }
    if (!drell_find_platform(platform)) {
        drell_message("Error: Unknown platform: %s\n", platform.c_str());
        return DRELL_E_COPY;
    }
    if (kit_flag && !drell_exportable(root.c_str())) {
        drell_message("Error: Source KVL_HOME directory is not exportable\n");
        drell_message("%s\n", missing_for_export(root, platform, no_install).c_str());
        return DRELL_E_NOT_EXPORTABLE;
    }

    // 2. Version-data and documentation-data files.
    drell_message("\nDrelling from directory %s\n", root.c_str());
    drell_message("\nParsing KVD, DVD Files...\n");
    std::vector<DrellComponent> entries;
    if (int result = drell_components(root, platform, components, no_docs, no_edavs, entries))
        return result;
    std::vector<std::string> queued;
    for (const DrellComponent &entry : entries) {
        int result = entry.kind == DRELL_DOC_DATA ? drell_parse_dvd_file(root, entry)
                                                  : drell_parse_kvd_file(root, entry, platform, queued);
        if (result)
            return result;
    }

    // 3. Model description files.
    drell_message("\nParsing MDL Files...\n");
    std::vector<DrellModel> models;
    if (int result = drell_model_list(root, platform, model_names, models))
        return result;
    const std::string services = platform + "/services/services.kzp";
    for (std::size_t i = 0; i < models.size(); ++i) {
        std::string index = std::to_string(i);
        // Without kits, a model's kit files stay out with the kits.
        std::string cds = no_edavs ? std::string() : "common/edavs/cds/m" + index + ".kzp";
        if (int result = drell_parse_mdl_file(root, models[i].mdl, platform, platform + "/models/m" + index + ".kzp",
                                              services, cds))
            return result;
    }
    for (const std::string &mdl : queued)
        if (int result = drell_parse_mdl_file(root, mdl, platform, services, services, no_edavs ? "" : services))
            return result;

    // 4. Vendor data.
    if (!vendor.empty()) {
        std::string directory = root + "/vendor_data/" + vendor;
        if (vendor == "." || vendor.find('/') != std::string::npos || drell_leaves_directory(vendor) ||
            has_control(vendor)) {
            // The name still goes into the banner; it just cannot name a directory.
            drell_message("*** Warning: Vendor name cannot name a vendor data directory: %s\n"
                          "             No vendor data directory will be included. Continuing.\n",
                          vendor.c_str());
        } else if (!is_directory(directory)) {
            drell_message("*** Warning: Vendor data directory not found: %s\n"
                          "             No vendor data directory will be included. Continuing.\n",
                          directory.c_str());
        } else if (int result = drell_add_zipfile("common/services/vendor.kzp", "vendor_data/" + vendor)) {
            return result;
        }
    }

    // 5. The image directory.
    const std::string image = absolute_path(image_given);
    drell_message("\nBuild Image Directory: %s\n", image.c_str());
    struct stat st;
    if (::lstat(image.c_str(), &st) == 0) {
        drell_message("Error: image_path directory already exists: %s\n", image.c_str());
        return DRELL_E_DIRECTORY;
    }
    drell_create_dir(image);
    if (!is_directory(image)) {
        drell_message("Error: Cannot create image_path directory: %s\n", image.c_str());
        return DRELL_E_DIRECTORY;
    }
    created_image = image;

    // 6. The image's table of contents, generated through sessions of the library's own
    // session library.
    drell_message("\nGenerating Image TOC File...\n");
    ::setenv("KVL_HOME", root.c_str(), 1);
    if (int result = drell_generate_toc(root, kit_flag, no_install, image, platform, models))
        return result;

    // 7. The standard files.
    drell_message("\nWriting Standard Image Boilerplate Files...\n");
    if (int result = drell_boilerplate(root, kit_flag, no_cross, no_install, no_topdocs, image, vendor, title,
                                       platform, entries))
        return result;

    // 8. The archives.
    drell_message("\nGenerating Image Zip Files...\n");
    for (const DrellArchive &archive : drell_archives) {
        // A zip program often ends before it is polled: the interrupt is looked at here too.
        if (drell_interrupted()) {
            drell_message("Error: Export interrupted.\n");
            return DRELL_INTERRUPTED;
        }
        std::string path = image + "/" + archive.name;
        drell_message("  writing zip file: %s\n", path.c_str());
        if (int result = drell_zip(root, path, archive.files)) {
            drell_message("Error: Zip failed (status=%d): %s\n", result, path.c_str());
            return result;
        }
        if (!drell_strmatch("*/models/m*.kzp", archive.name.c_str()))
            continue;
        if (!kit_flag && !is_absolute(*archive.files.begin()))
            continue;
        drell_message("\n  re-writing zip file \"%s\" to relocate contents\n", path.c_str());
        if (int result = drell_fix_kvlpath_zipfile(root, path, archive.files)) {
            drell_message("Error: Fail to complete re-writing of zip file.\n");
            return result;
        }
    }
    return DRELL_OK;
}

std::vector<std::string> text_list(const char *const *texts)
{
    std::vector<std::string> list;
    for (; texts && *texts; ++texts)
        list.emplace_back(*texts);
    return list;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The archive list

int drell_add_zipfile(const std::string &archive, const std::string &file)
{
    if (archive.empty()) {
        drell_message("Internal Error: Empty or NULL zipfile passed to drell_add_zipfile().\n");
        return DRELL_E_PARSE;
    }
    if (file.empty()) {
        drell_message("Internal Error: Empty or NULL file passed to drell_add_zipfile().\n");
        return DRELL_E_PARSE;
    }
    // The zip program reads its list one name per line.
    if (file.find_first_of("\r\n") != std::string::npos) {
        drell_message("Error: File name with a line break cannot be archived: %s\n", file.c_str());
        return DRELL_E_PARSE;
    }
    auto found = std::find_if(drell_archives.begin(), drell_archives.end(),
                              [&](const DrellArchive &a) { return a.name == archive; });
    if (found == drell_archives.end()) {
        drell_archives.push_back({archive, {}});
        found = drell_archives.end() - 1;
    }
    found->files.insert(file);
    return DRELL_OK;
}

// ---------------------------------------------------------------------------------------
// Component entries and their files

int drell_components(const std::string &root, const std::string &platform, const std::vector<std::string> &components,
                     bool no_docs, bool no_edavs, std::vector<DrellComponent> &entries)
{
    drell_use_library(root);
    std::vector<std::string> list = components;
    if (list.empty())
        list.assign(std::begin(drell_default_components), std::end(drell_default_components));
    const std::string data = root + "/data";
    bool missing = false;
    for (const std::string &name : list) {
        std::size_t dot = name.rfind('.');
        std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
        std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
        DrellComponent entry{name, "", "", DRELL_BASE_DATA, ""};
        std::string found;
        if (is_kit(stem)) {
            if (no_edavs)
                continue;
            found = drell_newest(data, platform + stem, ".kvd");
            if (found.empty())
                continue;  // the library has no such kit for the platform
            entry.kind = DRELL_EDAV_KIT;
            entry.base = stem;
            entry.archive = platform + "/edavs/" + stem + "/" + stem + ".kzp";
        } else if (extension == ".kvd") {
            found = drell_newest(data, platform + stem, ".kvd");
            if (found.empty()) {
                drell_message("Error: KVD file '%s' not found in %s/data\n", (platform + name).c_str(), root.c_str());
                missing = true;
                continue;
            }
            entry.base = "kvd" + std::to_string(entries.size() + 1);
            entry.archive = platform + "/services/" + entry.base + ".kzp";
        } else if (extension == ".dvd") {
            if (no_docs)
                continue;
            found = drell_newest(data, stem, ".dvd");
            if (found.empty()) {
                drell_message("Error: DVD file '%s' not found in %s/data\n", name.c_str(), root.c_str());
                missing = true;
                continue;
            }
            entry.kind = DRELL_DOC_DATA;
            entry.base = "doc";
            entry.archive = "common/services/doc.kzp";
        } else {
            continue;  // neither version data nor documentation data
        }
        entry.file = "data/" + found;
        entries.push_back(entry);
    }
    if (missing) {
        drell_message("Error: Errors while determining versioned configuration file names.\n");
        return DRELL_E_VERSIONED;
    }
    return DRELL_OK;
}

int drell_parse_kvd_file(const std::string &root, const DrellComponent &entry, const std::string &platform,
                         std::vector<std::string> &queued)
{
    drell_use_library(root);
    const std::string &archive = entry.archive;
    if (int result = drell_add_zipfile(archive, entry.file))
        return result;
    if (entry.kind == DRELL_EDAV_KIT)
        if (int result = drell_add_zipfile(archive, "data/" + entry.base + ".dat"))
            return result;
    return read_records(
        root + "/" + entry.file, "KVD", entry.file,
        [&](int line, const std::string &key, const std::vector<std::string> &words) {
            RecordFile record{entry.file, line, key};
            const std::string &w1 = word(words, 1), &w2 = word(words, 2), &w3 = word(words, 3);
            if (key == "%DIR" || key == "%CMD" || key == "%LVF")
                return record.add(archive, root, {w1}, w1);
            if (key == "%UVO" || key == "%UVR" || key == "%MPC")
                return record.add(archive, root, {w3}, w3);
            if (key == "%LVL" || key == "%LNK")
                return record.add(archive, root, {w1, w2}, directory_part(w2) + w1);
            if (key == "%MOD") {
                if (w2.empty() || w1.find('/') != std::string::npos || w2.find('/') != std::string::npos ||
                    drell_leaves_directory(w1)) {
                    drell_message("*** Warning: %%MOD record does not name a model version: %s %s\n"
                                  "             Specified (line %d): %s\n",
                                  w1.c_str(), w2.c_str(), line, entry.file.c_str());
                    return DRELL_OK;
                }
                std::string mdl = "models/" + w1 + "/" + platform + "/" + w1 + w2 + ".mdl";
                if (drell_test(root, mdl, "non-simulation MDL", entry.file, line) == 0 &&
                    std::find(queued.begin(), queued.end(), mdl) == queued.end())
                    queued.push_back(mdl);
            }
            return DRELL_OK;
        });
}

int drell_parse_dvd_file(const std::string &root, const DrellComponent &entry)
{
    drell_use_library(root);
    const std::string &archive = entry.archive;
    if (int result = drell_add_zipfile(archive, entry.file))
        return result;
    return read_records(root + "/" + entry.file, "DVD", entry.file,
                        [&](int line, const std::string &key, const std::vector<std::string> &words) {
                            RecordFile record{entry.file, line, key};
                            const std::string &w1 = word(words, 1), &w2 = word(words, 2);
                            if (key == "%DVO" || key == "%DVR" || key == "%LNK")
                                return record.add(archive, root, {w1, w2}, directory_part(w2) + w1);
                            if (key == "%DIR")
                                return record.add(archive, root, {w1}, w1);
                            return DRELL_OK;
                        });
}

// ---------------------------------------------------------------------------------------
// Models

int drell_model_list(const std::string &root, const std::string &platform, const std::vector<std::string> &names,
                     std::vector<DrellModel> &models)
{
    drell_use_library(root);
    const std::vector<std::string> search_path = export_search_path(root);
    const std::string foundry = root + "/foundry";
    bool failed = false;
    for (const std::string &entry : names) {
        std::size_t colon = entry.find(':');
        DrellModel model{entry.substr(0, colon), colon == std::string::npos ? "" : entry.substr(colon + 1), ""};
        // Model names and versions become paths: they may not lead out of the model's
        // directory.
        if (model.name.empty() || model.name.find('/') != std::string::npos || drell_leaves_directory(model.name) ||
            model.version.find('/') != std::string::npos || has_control(entry)) {
            drell_message("Error: Invalid model name: %s\n", entry.c_str());
            failed = true;
            continue;
        }
        std::string directory;
        for (const std::string &dir : search_path)
            if (is_directory(dir + "/" + model.name + "/" + platform)) {
                directory = dir;
                break;
            }
        if (directory.empty()) {
            drell_message("Error: %s version of %s does not exist in any of the\ndirectory paths specified in the "
                          "KVL_PATH environment variable,\nthe 'models' directory or the 'foundry' directory relative "
                          "to KVL_HOME.\n",
                          platform.c_str(), model.name.c_str());
            failed = true;
            continue;
        }
        std::string platform_dir = directory + "/" + model.name + "/" + platform;
        std::string file;
        if (!model.version.empty()) {
            file = model.name + model.version + ".mdl";
            struct stat st;
            if (!Tarntoc_files_stat(platform_dir + "/" + file, st) || !S_ISREG(st.st_mode))
                file.clear();
        } else {
            for (const std::string &path : drell_get_all_file_list(directory + "/" + model.name, platform, "*")) {
                std::string name = file_part(path);
                if (name.compare(0, model.name.size(), model.name) == 0 && name.size() > 4 &&
                    name.compare(name.size() - 4, 4, ".mdl") == 0 && name > file)
                    file = name;
            }
        }
        if (file.empty()) {
            drell_message("Error: %s MDL file not found in %s\n",
                          (model.version.empty() ? model.name : model.name + model.version + ".mdl").c_str(),
                          platform_dir.c_str());
            failed = true;
            continue;
        }
        model.mdl = directory == foundry ? "foundry/" + model.name + "/" + platform + "/" + file
                                         : platform_dir + "/" + file;
        models.push_back(model);
    }
    if (failed) {
        drell_message("Error: Errors during MDL file accumulation.\n");
        return DRELL_E_MISSING;
    }
    return DRELL_OK;
}

int drell_parse_mdl_file(const std::string &root, const std::string &mdl, const std::string &platform,
                         const std::string &model_archive, const std::string &services_archive,
                         const std::string &cds_archive)
{
    drell_use_library(root);
    const bool full = is_absolute(mdl);
    const std::string path = full ? mdl : root + "/" + mdl;
    const std::string platform_dir = parent_of(mdl);
    const std::string model_dir = directory_part(platform_dir);
    const DrellPlatform *row = drell_find_platform(platform);
    const std::string library = "lib/" + std::string(row ? row->architecture : platform.c_str()) + ".lib/";
    // Model files are checked under the root only when the .mdl file was named relative
    // to it; library files always are.
    const std::string model_root = full ? std::string() : root;

    if (int result = drell_add_zipfile(model_archive, mdl))
        return result;
    return read_records(
        path, "MDL", mdl, [&](int line, const std::string &key, const std::vector<std::string> &words) {
            RecordFile record{mdl, line, key};
            const std::string &w1 = word(words, 1), &w2 = word(words, 2);
            if (key == "%CMD" || key == "%DOC" || key == "%FMD" || key == "%MMT" || key == "%TMD" || key == "%TMF" ||
                key == "%XRF" || key == "%FXD" || key == "%TMT")
                return record.add(model_archive, model_root, {w1}, model_dir + w1);
            if (key == "%TLB")
                return record.add(model_archive, model_root, {w2}, model_dir + platform + "/" + w2);
            if (key == "%FMO")
                return record.add(model_archive, model_root, {w1}, model_dir + platform + "/" + w1);
            if (key == "%EXE" || key == "%LLB")
                return record.add(services_archive, root, {w2}, library + w2);
            if (key == "%LDB" || key == "%SCC")
                return record.add(services_archive, root, {w1}, library + w1);
            if (key == "%CLB" || key == "%MLB") {
                std::string own = platform_dir + "/" + w2;
                std::string own_path = full ? own : root + "/" + own;
                if (!w2.empty() && !drell_leaves_directory(w2) && readable(own_path))
                    return record.add(model_archive, model_root, {w2}, own);
                return record.add(services_archive, root, {w2}, library + w2);
            }
            if (key == "%CCL")
                return record.add(services_archive, root, {w2}, "lib/data/" + w2);
            if (key == "%SRC") {
                if (int result = record.add(model_archive, model_root, {w1, w2}, model_dir + w1 + "/" + w2))
                    return result;
                if (w1 == "verilog" && !cds_archive.empty())
                    return record.add(cds_archive, root, {w2}, "special/cds/verilog/tavre/" + w2);
                return DRELL_OK;
            }
            if (key == "%MFV" && w1 != "1.0") {
                drell_message("Error: Incompatible MDL Format \"%s\": %s\n", w1.c_str(), mdl.c_str());
                return DRELL_E_PARSE;
            }
            return DRELL_OK;
        });
}

// ---------------------------------------------------------------------------------------
// Writing archives

int drell_zip(const std::string &root, const std::string &archive_path, const std::set<std::string> &files)
{
    drell_use_library(root);
    if (!archive_directory(archive_path))
        return DRELL_E_DIRECTORY;
    if (!is_directory(root)) {
        drell_message("Error: Cannot change to directory: %s\n", root.c_str());
        return DRELL_E_VERSIONED;
    }
    std::string zip = zip_program(root);
    if (zip.empty())
        return DRELL_E_MISSING;
    std::string list = joined_lines(std::vector<std::string>(files.begin(), files.end()));
    DrellRun run = drell_run(zip, {zip, archive_path, "-ruqg1", "-@"}, root, &list);
    if (!run.child.started)
        return start_failure(run, zip, root, DRELL_E_MISSING);
    if (run.child.input_error) {
        drell_message("Error: Pipe write failed.\n");
        return DRELL_E_VERSIONED;
    }
    return run.status();
}

int drell_fix_kvlpath_zipfile(const std::string &root, const std::string &archive_path,
                              const std::set<std::string> &files)
{
    drell_use_library(root);
    // 1. A fresh directory that only this user can enter: the files unpacked there keep
    // their archived modes, less group and other write, and are zipped again from there.
    DrellTempDir temp;
    if (!temp.made()) {
        drell_message("Error: Cannot create temporary working directory: %s\n", temp.path().c_str());
        return DRELL_E_TOC;
    }
    drell_message("  creating temp directory: %s\n", temp.path().c_str());
    drell_message("  changing current directory to: %s\n", temp.path().c_str());

    // 2. Unpack the archive there.
    std::string unzip = drell_find_program(library_program_dir(root), "vx_unzip");
    if (unzip.empty()) {
        drell_message("Error: Cannot locate unzip executable in: %s\n", library_program_dir(root).c_str());
        return DRELL_E_MISSING;
    }
    drell_message("  executing command: \"%s -qq %s\"\n", unzip.c_str(), archive_path.c_str());
    // Directories the unpacking makes would otherwise be world-writable in the image, and
    // in every library that installs it.
    DrellRun unpacked = drell_run(unzip, {unzip, "-qq", archive_path}, temp.path(), nullptr, 022);
    if (!unpacked.ok()) {
        if (!unpacked.child.started)
            start_failure(unpacked, unzip, temp.path(), DRELL_E_TOC);
        drell_message("Error: Failed to recover zipfile: %s\n", archive_path.c_str());
        return DRELL_E_TOC;
    }

    // 3. The models directory: where the first description file lies, less the model's
    // own two levels, as the zip program stored it.
    auto first = std::find_if(files.begin(), files.end(),
                              [](const std::string &file) { return drell_strmatch("*.mdl", file.c_str()); });
    if (first == files.end()) {
        drell_message("Internal Error: Unable to setup rename operation.\n");
        return DRELL_E_TOC;
    }
    std::string models_dir;
    if (drell_strmatch("foundry/*", first->c_str())) {
        models_dir = "foundry";
    } else {
        std::string path = *first;
        if (path.size() > 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':')
            path.erase(0, 2);
        if (path.empty() || (path[0] != '/' && path[0] != '\\')) {
            drell_message("Internal Error: Unexpected format of full file path: %s\n", first->c_str());
            return DRELL_E_TOC;
        }
        for (int level = 0; level < 3; ++level)
            path = parent_of(path);
        models_dir = path.empty() ? path : path.substr(1);
    }
    std::string directory = models_dir.empty() ? temp.path() : temp.path() + "/" + models_dir;

    // 4. Zip everything there again, in place of the old archive.
    drell_message("  moving to directory \"%s\"\n", directory.c_str());
    if (!is_directory(directory)) {
        drell_message("Error: Cannot change to directory: %s\n", directory.c_str());
        return DRELL_E_MISSING;
    }
    if (::unlink(archive_path.c_str()) != 0) {
        drell_message("Error: Cannot remove file: %s\n", archive_path.c_str());
        return DRELL_E_MISSING;
    }
    std::string zip = zip_program(root);
    if (zip.empty())
        return DRELL_E_MISSING;
    // What "*" would name there: every entry that does not begin with '.'.
    std::vector<std::string> entries;
    for (const std::string &path : drell_get_all_file_list(directory, "", "*")) {
        std::string name = file_part(path);
        if (name[0] != '.')
            entries.push_back(name);
    }
    std::sort(entries.begin(), entries.end());
    std::string list = joined_lines(entries);
    DrellRun zipped = drell_run(zip, {zip, archive_path, "-rugq1", "-@"}, directory, &list);
    if (!zipped.ok()) {
        if (!zipped.child.started)
            start_failure(zipped, zip, directory, DRELL_E_MISSING);
        drell_message("Error: Failure during zip of relocated model files.\n");
        return DRELL_E_MISSING;
    }
    // 5. The temporary directory goes with `temp`.
    return DRELL_OK;
}

// ---------------------------------------------------------------------------------------
// The C interface

int drell_exportable(const char *root)
{
    if (!root)
        return 0;
    SubsLibrary library;
    if (!library.open(root))
        return 0;
    struct stat st;
    for (const char *kit : {"obi_kit", "dravik_kit", "qtr", "ruzd"})
        if (library.stat(kit, st, SubsLast::FollowBeneath) && S_ISDIR(st.st_mode))
            return 1;
    return 0;
}

int drell_main(const char *root, const char *image_path, const char *title, const char *vendor,
               const char *const * /*product_ids*/, const char *platform, const char *const *components,
               int no_cross, int no_install, int no_docs, int no_edavs, int no_topdocs, int mode,
               const char *const *models, int kit_flag)
{
    if (!root || !*root || !image_path || !*image_path || !platform || !models) {
        drell_message("Internal Error: Missing argument to drell_main().\n");
        return DRELL_E_PARSE;
    }
    int result = DRELL_E_PARSE;
    created_image.clear();
    fatal_exit_before_export = tarntoc_fatal_exit;
    tarntoc_fatal_exit = fatal_exit_during_export;
    try {
        // The zip and unzip programs run in other directories: a relative root would
        // name another library there.
        result = export_image(absolute_path(root), image_path, title ? title : "", vendor ? vendor : "", platform,
                              text_list(components), no_cross, no_install, no_docs, no_edavs, no_topdocs, mode,
                              text_list(models), kit_flag);
    } catch (const std::bad_alloc &) {
        drell_message("Error: Out of memory during the export.\n");
    } catch (...) {
        drell_message("Internal Error: Unexpected failure during the export.\n");
    }
    tarntoc_fatal_exit = fatal_exit_before_export;
    drell_archives.clear();
    if (result != DRELL_OK)
        remove_created_image();
    created_image.clear();
    return result;
}
