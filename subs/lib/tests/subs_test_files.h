// Small file helpers of the tavre_subs tests.
#ifndef TAVRE_SUBS_TEST_FILES_H
#define TAVRE_SUBS_TEST_FILES_H

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace subs_test {

// Replaces earlier content; the directory must exist already, since the stream creates none.
inline void write_file(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
inline std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace subs_test

#endif
