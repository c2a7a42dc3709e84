// tarntoc_generate.h: table-of-contents entries generated from the models installed in a
// library (module tarntoc_generate.cpp).
//
// Tarntoc_generate_toc (tarntoc.h) is the entry; the functions below are its steps, and
// the pieces that the purge shares: finding a model's directory, the version-data files
// (.kvd) of a platform, the non-simulation products they name, the platform records a
// descriptor file describes, and the session of the session library with its messages.
// Everything that names "the platform" means the tool's own platform (tarntoc_platform.h).
#ifndef TARNTOC_GENERATE_H
#define TARNTOC_GENERATE_H

#include <string>
#include <vector>

#include "tarntoc_records.h"

// The directories of a library root that hold installed models, in search order.
constexpr const char *Tarntoc_model_locations[] = {"models", "foundry"};

// The product word of a platform's descriptor files: <platform>tavre<5 digits>.kvd holds
// the "%PLT" and "%DES" records of the platform.
constexpr const char *TARNTOC_DESCRIPTOR_WORD = "tavre";

// A model that a version-data file's "%MOD" record names: the product of a tool, not a
// simulation model.
struct Tarntoc_nonsim_model {
    std::string model;
    std::string version;
};

// Adds TOC entries for the installed models of the library at `root` (all models, or the
// named one at `version`), after removing the TOC's records of the tool's platform.
// Without a version the newest one is created in the session and every other installed
// version is recorded from its description file.  0, 16 (interrupted), 17 (the named
// model failed, or every model that was tried failed) or 18 (no binding).
int Tarntoc_util_generate_toc(tarntoc_toc *toc, const std::string &root, const std::string &model,
                              const std::string &version, int search_path, int all_platforms);

// 1 and the directory that holds the model's own directory, or 0.  With `search_path`
// the entries of KVL_PATH come first, then <root>/models and <root>/foundry.
int Tarntoc_generate_locate_model(const std::string &root, const std::string &model, std::string &directory,
                                  int search_path);

// The version-data files of <root>/data whose names begin with `prefix`, newest of each
// product only, in descending byte order, as full paths; their number.
int Tarntoc_generate_list_of_kvd_files(const std::string &root, const std::string &prefix,
                                       std::vector<std::string> &list);

// The models named by the "%MOD" records of the files; their number.
int Tarntoc_generate_list_of_nonsimulation_models(const std::vector<std::string> &files,
                                                  std::vector<Tarntoc_nonsim_model> &list);

// Index of the platform's platform_data, added from its descriptor file when the TOC has
// none (regenerate 1); -1 when no descriptor describes it.
int Tarntoc_generate_add_platform_data(tarntoc_toc *toc, const std::string &platform);

// Removes every platform record of the tool's platform from the TOC, and every model
// left without platforms; releases their references.  No file is touched.
void Tarntoc_generate_purge_platform(tarntoc_toc *toc);

// Binds the session library into tvx_EP; reports the failure at level 1.
bool Tarntoc_tavre_provide();

// Drains the session's messages into the message handler; 1 when a fatal one was met.
int Tarntoc_tavre_messages();

#endif
