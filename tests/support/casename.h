#pragma once
// Names for the cases of a parameterised test: the case's own name with every
// character GoogleTest does not allow in a test name made an underscore.
//
//     INSTANTIATE_TEST_SUITE_P(Cases, MonthGrid, ::testing::ValuesIn(gridCases), caseName);

#include <gtest/gtest.h>

#include <cctype>
#include <string>

// For a table of cases that each have a `const char* name`.
struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        std::string name;
        for (const char* p = info.param.name; *p != 0; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    }
};
inline constexpr CaseName caseName{};
