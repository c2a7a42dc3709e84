// vxqgen.h: the files at the root of an export image (module vxqgen.cpp).
//
// The image's table of contents, generated model by model from the installed library
// through the catalogue (one session of the session library per model), and the
// standard files that make the directory an installation medium: the tool and unzip
// program for each platform, the manuals and help documents, the start script (or
// AUTORUN.INF), banner.cfg, the kits' data files and the empty readme directory.
#ifndef VXQGEN_H
#define VXQGEN_H

#include <cstdio>
#include <string>
#include <vector>

#include "dreller.h"

// The vendor of the library's maker: an export naming it, in any case, is written as
// "Third Party Vendor" in the banner.
extern const char *const drell_own_vendor;

// Writes <image>/vx_toc.dat for the models (model i gets the install name "m<i>"); no
// file at all when any model fails.  0, 1 (a model or the write failed) or 2 (the file
// cannot be created).
int drell_generate_toc(const std::string &root, int kit_flag, int no_install, const std::string &image,
                       const std::string &platform, const std::vector<DrellModel> &models);

// Writes the standard files of the image, in order: tools, documents, start file,
// banner, kit data, readme.  0 or 1, 4, 5, 7.
int drell_boilerplate(const std::string &root, int kit_flag, int no_cross, int no_install, int no_topdocs,
                      const std::string &image, const std::string &vendor, const std::string &title,
                      const std::string &platform, const std::vector<DrellComponent> &components);

// Writes the C shell start script to stream.
void drell_gen_script(FILE *stream);

// Copies the prepared tool pairs <root>/.vxq_export/<platform>.vxq and .uzp of ibmrs,
// hp700, solaris and x86_linux to <image>/<platform>/vx_admin and vx_unzip; 0 when all
// four were copied, 4 when a pair is missing, 5 or 7 on failure.
int drell_xplatform_tools(const std::string &root, const std::string &image);

// Copies the newest vx_admin and vx_unzip of the platform's library directory to
// <image>/<platform>/; 0, 4 (a program is missing), 5 (copy failed) or 7 (directory).
int drell_copy_install_tools(const std::string &root, const std::string &image, const std::string &platform);

#endif
