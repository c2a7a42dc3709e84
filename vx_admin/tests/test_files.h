// Test helper: small files in the test's working directory.
#ifndef VX_ADMIN_TESTS_TEST_FILES_H
#define VX_ADMIN_TESTS_TEST_FILES_H

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

// Writes content to path, making its directory first.
inline void write_file(const std::string &path, const std::string &content)
{
    std::filesystem::path p(path);
    if (p.has_parent_path())
        std::filesystem::create_directories(p.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string current_directory()
{
    return std::filesystem::current_path().string();
}

#endif
