#pragma once
// Readable names for the cases of parameterized suites, so that test lists
// and filters name a case by what it is rather than by its bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

namespace lumora::test {

// A case name may hold letters, digits and '_' only; anything else becomes '_'.
inline std::string CaseName(std::string_view text)
{
    std::string name(text);
    for (char &c : name) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!allowed)
            c = '_';
    }
    return name.empty() ? "_" : name;
}

// "Plus45_5", "Minus360", "Minus1e_20".
inline std::string AngleCaseName(double degrees)
{
    char digits[32];
    std::snprintf(digits, sizeof digits, "%g", std::fabs(degrees));
    return (std::signbit(degrees) ? "Minus" : "Plus") + CaseName(digits);
}

// For case structs with a `name` member.
struct NamedCase {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case> &info) const
    {
        return CaseName(info.param.name);
    }
};

} // namespace lumora::test
