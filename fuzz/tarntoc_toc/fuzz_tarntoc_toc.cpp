// Feeds arbitrary bytes to the table-of-contents reader as a TOC file, then merges what
// was read into a second TOC and dumps both: whatever the reader accepts must be safe for
// every later step.
//
// Both TOCs then make a round trip.  Writing drops the shared records nothing refers to
// (and a file carries no core services), so the first text written is the normal form of
// what was read: that text must read back whole (every model, no error) into a TOC that
// says what the written one said, field by field, and writes again to the same bytes
// (unless versions of one name change places, see described()).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tarntoc.h"

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

// Ends the run as a finding, showing both, unless the two texts are the same.
void require_same(const std::string &expected, const std::string &found, const char *what)
{
    if (expected == found)
        return;
    std::fprintf(stderr, "%s differs:\n--- expected\n%s\n--- found\n%s\n", what, expected.c_str(), found.c_str());
    std::abort();
}

// The TOC as Tarntoc_write_toc writes it.
std::string written(tarntoc_toc *toc)
{
    char *buffer = nullptr;
    size_t length = 0;
    FILE *stream = open_memstream(&buffer, &length);
    require(stream != nullptr);
    const int result = Tarntoc_write_toc(toc, stream);
    std::fclose(stream);
    std::string text(buffer, length);
    std::free(buffer);
    require(result == TARNTOC_OK);
    return text;
}

template <class Rec>
const std::string &name_of(const Rec *record)
{
    static const std::string none = "<none>";
    return record ? record->name : none;
}

// Texts of a description, each with its length, so that no two descriptions run
// together; a line break inside a text counts as the blank a TOC file holds in its place.
class Description {
public:
    Description &operator<<(std::string text)
    {
        std::replace(text.begin(), text.end(), '\r', ' ');
        std::replace(text.begin(), text.end(), '\n', ' ');
        Text_ += std::to_string(text.size()) + ':' + text + ' ';
        return *this;
    }
    Description &operator<<(const char *label)
    {
        Text_ += label;
        return *this;
    }
    Description &operator<<(long value)
    {
        Text_ += std::to_string(value) + ' ';
        return *this;
    }
    const std::string &Text() const { return Text_; }

private:
    std::string Text_;
};

std::string described(const tarntoc_version &version)
{
    Description out;
    out << "\n  version " << version.name;
    for (const auto &timing : version.timing_versions)
        out << timing->name << name_of(timing->vendor);
    out << "marketing ";
    for (const marketing_data *record : version.marketing)
        out << name_of(record);
    return out.Text();
}

// What a TOC file carries of the TOC: the header's texts, the shared tables it writes and
// every model with its platforms, versions, timing versions and marketing packages.
// Versions of one name in one platform, which a file may hold, are read back in another
// order among themselves: their descriptions are taken sorted.
std::string described(const tarntoc_toc *toc)
{
    Description out;
    out << toc->release << toc->model_source << toc->install_pip;
    out << "\nplatforms ";
    for (const auto &r : toc->platform_table)
        out << r->name << r->description << r->lib_name << r->install_name << long(r->regenerate);
    out << "\nfunctions ";
    for (const auto &r : toc->function_table)
        out << r->name << r->description;
    out << "\nvendors ";
    for (const auto &r : toc->vendor_table)
        out << r->name << r->description;
    out << "\nmarketing ";
    for (const auto &r : toc->marketing_table)
        out << r->name << r->description << long(r->significance);
    for (const auto &model : toc->models) {
        out << "\nmodel " << model->name << model->alias << model->install_name << model->title << "groups ";
        for (const std::string &group : model->groups) {
            if (group == TARNTOC_GROUPS_END)
                break;
            out << group;
        }
        out << "function " << name_of(model->function) << (model->function ? model->function->description : "");
        for (const auto &platform : model->platforms) {
            out << "\n platform " << name_of(platform->data);
            std::vector<std::string> versions;
            for (const auto &version : platform->versions)
                versions.push_back(described(*version));
            std::sort(versions.begin(), versions.end());
            for (const std::string &version : versions)
                out << version.c_str();
        }
    }
    return out.Text();
}

// Whether a platform of the TOC holds two versions of one name.
bool repeats_a_version(const tarntoc_toc *toc)
{
    for (const auto &model : toc->models)
        for (const auto &platform : model->platforms)
            for (size_t i = 1; i < platform->versions.size(); ++i)
                if (platform->versions[i]->name == platform->versions[i - 1]->name)
                    return true;
    return false;
}

// Opens the text as a TOC file and reads its models; none when the header is refused.
// `complete` tells whether the reading ended at the end of the file rather than at an error.
tarntoc_toc *read(std::vector<char> &bytes, bool &complete)
{
    complete = false;
    FILE *stream = fmemopen(bytes.data(), bytes.size(), "r");
    if (!stream)
        return nullptr;
    tarntoc_toc *toc = Tarntoc_open_toc_stream(stream, nullptr, "fuzz.toc");
    if (!toc)
        return nullptr;
    while (Tarntoc_read_model(toc)) {
    }
    complete = tarntoc_errno == TARNTOC_OK;
    Tarntoc_close_toc(toc);
    return toc;
}

void round_trip(tarntoc_toc *toc)
{
    const std::string first = written(toc);
    std::vector<char> bytes(first.begin(), first.end());
    bool complete = false;
    tarntoc_toc *again = read(bytes, complete);
    require(again != nullptr && complete);
    require_same(described(toc), described(again), "the TOC read back");
    const std::string second = written(again);
    Tarntoc_free_toc(&again);
    if (!repeats_a_version(toc))
        require_same(first, second, "the TOC written again");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    std::vector<char> bytes(data, data + size);
    bool complete = false;
    tarntoc_toc *toc = read(bytes, complete);
    if (!toc)
        return 0;

    tarntoc_toc *merged = Tarntoc_new_toc();
    for (tarntoc_model *model = Tarntoc_next_model(toc, 1); model; model = Tarntoc_next_model(toc, 0))
        for (const auto &platform : model->platforms)
            for (const auto &version : platform->versions)
                Tarntoc_merge_version(merged, version.get());
    if (FILE *sink = std::fopen("/dev/null", "w")) {
        Tarntoc_dump_toc(sink, toc, 1, 0);
        Tarntoc_dump_toc(sink, merged, 1, 0);
        std::fclose(sink);
    }
    round_trip(toc);
    round_trip(merged);
    Tarntoc_free_toc(&merged);
    Tarntoc_free_toc(&toc);
    return 0;
}
