// Test helper: the name of a parameterized test made of its case's name.
#ifndef VX_ADMIN_TESTS_CASE_NAME_H
#define VX_ADMIN_TESTS_CASE_NAME_H

#include <cctype>
#include <string>

#include <gtest/gtest.h>

// Every character that may not stand in a test name becomes '_'.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case> &info)
{
    std::string name = info.param.name;
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

#endif
