// dreller.h: the export of models as a new installation image (module dreller.cpp).
//
// drell_main turns selected models of a library, with the library's support files,
// documentation and simulator-interface kits (EDAVs), into a directory that the
// installer back end accepts as a CD image: ".kzp" archives written by the library's zip
// program, and at the image root the table of contents and start files (vxqgen.h).
// Every message goes to the export's output (standard output; dreller_utils.h), warnings
// included; the result is 0 or a numeric code.  The tool's working directory never
// changes; the zip and unzip programs run as children in the directory they need.
#ifndef DRELLER_H
#define DRELLER_H

#ifdef __cplusplus
#include <map>
#include <set>
#include <string>
#include <vector>
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Exports the models (model names, each optionally followed by ':' and a version; a
// null-terminated array) of the library at root for the platform into the new directory
// image_path.  title and vendor may be none; product_ids (null-terminated, may be none)
// are accepted for the image's caller and not written; components (null-terminated)
// replace the built-in list of version-data files when given.  mode must be 0.  With
// kit_flag the library must be exportable and every model archive is relocated.  0 or
// an error code (dreller_utils.h), or the zip program's exit status.
int drell_main(const char *root, const char *image_path, const char *title, const char *vendor,
               const char *const *product_ids, const char *platform, const char *const *components, int no_cross,
               int no_install, int no_docs, int no_edavs, int no_topdocs, int mode, const char *const *models,
               int kit_flag);

// 1 when at least one of root/obi_kit, root/dravik_kit, root/qtr and root/ruzd exists.
int drell_exportable(const char *root);

#ifdef __cplusplus
}

// ---- Component entries -----------------------------------------------------------------

enum DrellKind {
    DRELL_BASE_DATA = 1,  // a base version-data file: <platform>/services/kvd<n>.kzp
    DRELL_DOC_DATA = 2,   // a documentation-data file: common/services/doc.kzp
    DRELL_EDAV_KIT = 3,   // a simulator-interface kit: <platform>/edavs/<kit>/<kit>.kzp
};

struct DrellComponent {
    std::string name;      // as listed ("general.kvd", "admin.dvd", "cds.kvd")
    std::string base;      // archive base: "kvd<n>", "doc" or the kit's name
    std::string file;      // the resolved file, relative to the library root ("data/...")
    DrellKind kind;
    std::string archive;   // the archive, relative to the image
};

// The built-in list of version-data files, in order.
extern const char *const drell_default_components[15];

// ---- The archive list ------------------------------------------------------------------

// Archives in the order of their first mention, each with its files sorted in byte order
// and without duplicates.  Paths are relative to the library root, or absolute for the
// files of a model found along KVL_PATH.
struct DrellArchive {
    std::string name;           // relative to the image
    std::set<std::string> files;
};
extern std::vector<DrellArchive> drell_archives;

// Adds file to archive; 0, or 9 after "Internal Error: Empty or NULL zipfile passed to
// drell_add_zipfile().\n" or "...file passed...", or for a name with a line break, which
// the zip program's list could not carry.
int drell_add_zipfile(const std::string &archive, const std::string &file);

// ---- One exported model ----------------------------------------------------------------

struct DrellModel {
    std::string name;
    std::string version;  // as given after ':'; empty when none was
    std::string mdl;      // relative to the root ("foundry/..."), or absolute
};

// ---- Steps of the export -------------------------------------------------------------

// The component entries of a list (the built-in one when components is empty) for the
// platform, their files resolved in root/data; 0 or 3 after the messages of the files not
// found.  Kits without a file of the platform are left out.
int drell_components(const std::string &root, const std::string &platform, const std::vector<std::string> &components,
                     bool no_docs, bool no_edavs, std::vector<DrellComponent> &entries);

// Parses one component's file into its archive; 0 or 9.  The .mdl files that its %MOD
// records name (relative to the root) are appended to queued once each.
int drell_parse_kvd_file(const std::string &root, const DrellComponent &entry, const std::string &platform,
                         std::vector<std::string> &queued);
int drell_parse_dvd_file(const std::string &root, const DrellComponent &entry);

// The .mdl file of each model of the list along the export's search path (KVL_PATH, then
// root/foundry); 0 or 4 after the messages of the models not found.
int drell_model_list(const std::string &root, const std::string &platform, const std::vector<std::string> &names,
                     std::vector<DrellModel> &models);

// Parses a model's .mdl file (relative to the root unless absolute): its files into
// model_archive, the library's files into services_archive, and a verilog source's copy
// for the cds kit into cds_archive (none when empty); 0 or 9.
int drell_parse_mdl_file(const std::string &root, const std::string &mdl, const std::string &platform,
                         const std::string &model_archive, const std::string &services_archive,
                         const std::string &cds_archive);

// Writes the archive archive_path (absolute) from the files (relative to root, or
// absolute) with the library's zip program run in root; 0, 2, 3, 4 or the zip program's
// status (128 + the signal when a signal ended it).
int drell_zip(const std::string &root, const std::string &archive_path, const std::set<std::string> &files);

// Rewrites a model archive so that its members are relative to the models directory
// that held the model: <model>/<platform>/... and <model>/...; 0, 1, 3 or 4.
int drell_fix_kvlpath_zipfile(const std::string &root, const std::string &archive_path,
                              const std::set<std::string> &files);

#endif  // __cplusplus

#endif
