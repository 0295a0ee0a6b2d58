/*
 * Builds the fixed text at the top of every converted HTML page: the document type and saved-from
 * lines, the opening html and head tags with a checked language, and the description, viewport,
 * icon and title elements, each returned as text for the caller to join.
 */
#include "engine/PageHead.h"

#include "surface/TextEncoding.h"

#include <algorithm>

namespace lumora {

std::string SavedFromComment() { return "<!-- saved from url=(0052)" + std::string(kSavedFromAddress) + " -->"; }

std::string PageHeadLines()
{
    return "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\n" + SavedFromComment() + "\n";
}

std::string_view CharsetMeta() { return "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"; }

std::string LanguageTag(std::string_view text)
{
    constexpr size_t kLongestPart = 8;
    size_t partLength = 0;
    bool firstPart = true;
    for (const char c : text) {
        if (c == '-' && partLength > 0) {
            partLength = 0;
            firstPart = false;
            continue;
        }
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        // A leading hyphen or a doubled one reaches this test and, being no letter, rejects the
        // text: "de-CH" passes, "1de" and "en--US" give empty.
        if (!(letter || (digit && !firstPart)) || ++partLength > kLongestPart)
            return {};
    }
    // A trailing hyphen leaves partLength at zero, so "en-" is rejected, as is empty text.
    return partLength > 0 ? std::string(text) : std::string();
}

std::string HeadStart(std::string_view lineBreak, std::string_view language)
{
    const std::string tag = LanguageTag(language);
    // The checked tag holds only letters, digits and hyphens, so it goes into the quoted attribute
    // unescaped.
    std::string head = "<html lang=\"" + (tag.empty() ? std::string(kFallbackLanguage) : tag) + "\">";
    head += lineBreak;
    head += "<head>";
    head += lineBreak;
    head += CharsetMeta();
    head += lineBreak;
    return head;
}

std::string DescriptionMeta(std::string_view description, std::string_view lineBreak)
{
    return DescriptionMetaOfMarkup(EscapeMarkup(std::string(description), true), lineBreak);
}

std::string DescriptionMetaOfMarkup(std::string_view markup, std::string_view lineBreak)
{
    if (markup.empty())
        return {};
    return "<meta name=\"description\" content=\"" + std::string(markup) + "\">" + std::string(lineBreak);
}

std::string ViewportMeta(int32_t width, std::string_view lineBreak)
{
    // A width of zero or below is written as width=1.
    return "<meta name=\"viewport\" content=\"width=" + std::to_string(std::max(width, 1)) + "\">" +
           std::string(lineBreak);
}

std::string IconLink() { return "<link rel=\"icon\" type=\"image/png\" href=\"" + std::string(kSiteIconName) + "\">"; }

std::string TitleElement(std::string_view title)
{
    return "<title>" + EscapeMarkup(std::string(title), true) + "</title>";
}

} // namespace lumora
