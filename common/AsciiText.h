#pragma once
// Text rules that must not follow the C locale: ASCII case, decimal numbers,
// 32-bit limits.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumora {

char AsciiLower(char c);
std::string AsciiLowered(std::string text);
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

int32_t ClampToInt32(int64_t value);

// What a number beyond 32 bits becomes.
enum class NumberOverflow {
    Clamp, // held to INT32_MIN..INT32_MAX
    Wrap,  // taken modulo 2^32, as unsigned C arithmetic does
};

// The decimal number at the start of the text: an optional sign, then
// digits (no leading white space). Nothing when no digit follows the sign.
std::optional<int32_t> LeadingDecimalNumber(std::string_view text, NumberOverflow overflow);

} // namespace lumora
