// Test helper: the output of a vx_admin run compared with its golden file in golden/,
// with "@HEADER@" standing for the header the program prints first and "@DIR@" for the
// test's working directory (and any further texts the test names).
#ifndef VX_ADMIN_TESTS_CLI_GOLDEN_H
#define VX_ADMIN_TESTS_CLI_GOLDEN_H

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cli_runner.h"
#include "cmdline.h"
#include "messages.h"
#include "test_files.h"

// The header as the program prints it.
inline std::string printed_header()
{
    CaptureSink sink;
    TarnSink *saved = tarn_set_sink(&sink);
    print_header();
    tarn_set_sink(saved);
    return sink.messages;
}

inline ::testing::AssertionResult matches_cli_golden(const std::string &name, const std::string &output,
                                                     std::vector<std::pair<std::string, std::string>> tokens = {})
{
    tokens.emplace_back(printed_header(), "@HEADER@\n");
    tokens.emplace_back(current_directory(), "@DIR@");
    return tavre_test::matches_golden(std::string(VX_ADMIN_GOLDEN_DIR) + "/" + name + ".txt",
                                      tavre_test::normalize_output(output, tokens));
}

#endif
