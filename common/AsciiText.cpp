/*
 * Locale-free text helpers: lowercasing touches only A–Z, case-blind comparison checks lengths
 * first, 64-bit values are clamped into int32, and a signed leading decimal number is parsed with
 * a choice between wrapping modulo 2^32 and clamping.
 */
#include "common/AsciiText.h"

#include <algorithm>

namespace lumora {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string AsciiLowered(std::string text)
{
    for (char &c : text)
        c = AsciiLower(c);
    return text;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

int32_t ClampToInt32(int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

std::optional<int32_t> LeadingDecimalNumber(std::string_view text, NumberOverflow overflow)
{
    size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    if (at == text.size() || text[at] < '0' || text[at] > '9')
        return std::nullopt;
    if (overflow == NumberOverflow::Wrap) {
        uint32_t magnitude = 0;
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
            magnitude = magnitude * 10u + uint32_t(text[at] - '0');
        // Negation happens in unsigned arithmetic, so "-5" gives 0u - 5 = 4294967291, which
        // converts back to -5, and "4294967297" wraps to 1.
        return int32_t(negative ? 0u - magnitude : magnitude);
    }
    // Past INT32_MAX + 1 the digits cannot change the clamped result.
    int64_t magnitude = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        magnitude = std::min<int64_t>(magnitude * 10 + (text[at] - '0'), int64_t(INT32_MAX) + 1);
    return ClampToInt32(negative ? -magnitude : magnitude);
}

} // namespace lumora
