// How the parameterised tests name and print their cases: by the case's
// label where it has one (its name is then something else, such as a file
// name), else by its name; and a text case by its text, with what a test
// name cannot hold made `_`.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

namespace test_cases {

template <typename Case>
concept Named = requires(const Case& c) {
    std::string(c.name);
};
template <typename Case>
concept Labelled = requires(const Case& c) {
    std::string(c.label);
};

template <typename Case>
std::string name_of(const Case& c) {
    if constexpr (Labelled<Case>) {
        return std::string(c.label);
    } else if constexpr (Named<Case>) {
        return std::string(c.name);
    } else {
        std::string name(c);
        for (char& character : name)
            if (std::isalnum(static_cast<unsigned char>(character)) == 0) character = '_';
        return name;
    }
}

// What gtest shows of a case beside a failure. gtest finds it beside the
// case's type: a test file takes it with `using test_cases::PrintTo;` in the
// namespace where its cases are declared.
template <typename Case>
requires Named<Case> || Labelled<Case>
void PrintTo(const Case& c, std::ostream* out) {
    *out << name_of(c);
}

}  // namespace test_cases

// The name generator of every INSTANTIATE_TEST_SUITE_P whose cases have a
// name: CaseName().
struct CaseName {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        return test_cases::name_of(info.param);
    }
};
