// Fuzz target for the administration tool's readers of outside input.  The first byte
// of the input chooses the reader (0 configuration file, 1 version or documentation
// data, 2 banner, 3 model list, 4 filter pattern, 5 typed file name, 6 HelpFileTags,
// 7 a template of a generated file); the rest is the content.

#include "fileio.h"
#include "install.h"
#include "messages.h"
#include "utilities.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

namespace {

void read_configuration(const std::string &text)
{
    file_empty_kvl_tables();
    std::optional<std::size_t> after = file_read_kvl(text, "fuzz.kvl", "x86_linux");
    if (after && *after > text.size())
        __builtin_trap();
    std::string purged = text;
    kvl_comment_out_model(purged, "m1", "01000");
    if (purged.size() != text.size())
        __builtin_trap();
}

void read_version_data(const std::string &text)
{
    KvdList list;
    std::istringstream in(text);
    file_read_kvd_stream(list, in, "fuzz.kvd");
    for (const KvdRecord &record : list)
        if (record.values.empty() || record.values.size() > 4)
            __builtin_trap();
    file_dump_kvd(list);
}

void read_banner(const std::string &text)
{
    banner.emplace();
    std::istringstream in(text);
    install_read_banner_stream(in);
    if (banner->title.size() > 40)
        __builtin_trap();
}

void read_list_lines(const std::string &text)
{
    for (const ListLine &line : parse_model_list(text))
        if (line.name.find_first_of(" :,\t\r\n") != std::string::npos)
            __builtin_trap();
}

// What a configuration text names, found by the install's line-by-line look-up, is what
// the check of the whole text finds.
void check_configured(const std::string &text)
{
    KvlRecordSet wanted;
    wanted.add(KvlRecordKind::Model, "m1", "01000");
    wanted.add(KvlRecordKind::Program, "m1", "01000");
    KvlOldFile old;
    old.open_text(text);
    KvlRecordSet found;
    if (!kvl_find_records(old, wanted, found))
        return; // a line over the cap: the writers refuse such a text
    if (found.contains(KvlRecordKind::Model, "m1", "01000") != kvl_has_record(text, {"%MOD"}, "m1", "01000") ||
        found.contains(KvlRecordKind::Program, "M1", "01000") != kvl_has_record(text, {"%EXE", "%MPC"}, "m1", "01000"))
        __builtin_trap();
}

void rewrite_help_file_tags(const std::string &text)
{
    std::string rewritten = install_rewrite_help_file_tags(text);
    if (install_rewrite_help_file_tags(rewritten) != rewritten)
        __builtin_trap();
}

// A template and its replacement text: "replacement\ntemplate".
void fill_template(const std::string &text)
{
    std::size_t split = text.find('\n');
    std::string replacement = text.substr(0, split);
    std::string body = split == std::string::npos ? std::string() : text.substr(split + 1);
    std::string filled = install_fill_template(body, replacement);
    if (replacement.find("TARGET") == std::string::npos && body.find("TARGET") == std::string::npos && filled != body)
        __builtin_trap();
}

// A pattern typed into a filter, matched against a model name: "pattern\ntext".
void match_pattern(const std::string &text)
{
    std::size_t split = text.find('\n');
    std::string pattern = text.substr(0, split);
    std::string name = split == std::string::npos ? std::string() : text.substr(split + 1);
    _strmatch(pattern.c_str(), name.c_str());
}

// A file name typed by the user (only its first line, as a text field holds one).
void expand_name(const std::string &text)
{
    std::string name = text.substr(0, text.find_first_of(std::string("\n\0", 2)));
    std::optional<std::string> path = expand_filename(name.c_str());
    if (path && path->empty())
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    static CaptureSink dropped;
    dropped.messages.clear();
    dropped.warnings.clear();
    tarn_set_sink(&dropped);
    tarn_error_level = 2;
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    switch (data[0] % 8) {
    case 0:
        read_configuration(text);
        check_configured(text);
        break;
    case 1:
        read_version_data(text);
        break;
    case 2:
        read_banner(text);
        break;
    case 3:
        read_list_lines(text);
        break;
    case 4:
        match_pattern(text);
        break;
    case 5:
        expand_name(text);
        break;
    case 6:
        rewrite_help_file_tags(text);
        break;
    default:
        fill_template(text);
        break;
    }
    return 0;
}
