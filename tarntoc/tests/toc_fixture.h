// toc_fixture.h: builders of catalogue fixtures shared by the catalogue's tests.
#ifndef TARNTOC_TESTS_TOC_FIXTURE_H
#define TARNTOC_TESTS_TOC_FIXTURE_H

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tarntoc.h"
#include "tarntoc_util.h"

namespace toc_test {

struct TocFree {
    void operator()(tarntoc_toc *toc) const { Tarntoc_free_toc(&toc); }
};
using TocPtr = std::unique_ptr<tarntoc_toc, TocFree>;

TocPtr new_toc();

// Shared records: platforms, functions, vendors and marketing packages; indices as added.
int add_platform_data(tarntoc_toc *toc, const std::string &name);
int add_function(tarntoc_toc *toc, const std::string &name, const std::string &subfunction);
int add_vendor(tarntoc_toc *toc, const std::string &name, const std::string &short_name);
int add_marketing(tarntoc_toc *toc, const std::string &name, int significance);

// A model with a reference to function `function` (-1: none).
tarntoc_model *add_model(tarntoc_toc *toc, const std::string &name, int function,
                         const std::vector<std::string> &groups = {}, const std::string &title = "A title",
                         const std::string &alias = "");
tarntoc_platform *add_platform(tarntoc_toc *toc, tarntoc_model *model, int platform_data);
// A version with timing versions (name, vendor index) and marketing references.
tarntoc_version *add_version(tarntoc_toc *toc, tarntoc_platform *platform, const std::string &name,
                             const std::vector<std::pair<std::string, int>> &timing = {},
                             const std::vector<int> &marketing = {});

// A TOC of `count` models m000, m001, ..., each with the version 01000 on `platform`.
TocPtr numbered_toc(int count, const std::string &platform);

// A TOC of three models over two platforms, with groups, an alias, a 300-character title
// and a model without function.
TocPtr sample_toc();

// The TOC as its text file; the result of the writer in *result.
std::string toc_text(tarntoc_toc *toc, int *result = nullptr);
// Opens a TOC file holding `text` (written to `path`) and reads every model; *failed
// gets the error number of the first failing read (0: none).
TocPtr read_toc_text(const std::string &text, int *failed = nullptr, const std::string &path = "test.toc");
// Every model of the TOC with its platforms, versions, timing versions (with vendor) and
// marketing packages, one line each, by name rather than by table position.
std::vector<std::string> describe(const tarntoc_toc *toc);
// Names of the models in list order, walked without the cursor.
std::vector<std::string> model_names(const tarntoc_toc *toc);

void write_file(const std::string &path, const std::string &text);
std::string read_file(const std::string &path);

}  // namespace toc_test

#endif
