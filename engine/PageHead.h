#pragma once
// The lines every HTML file of the converter begins with: the page writer's
// page files and the site generator's pages share them, so they are defined
// here once.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lumora {

// The address that the "saved from url" comment names. The comment announces
// its length in characters, "(0052)", so it must be exactly that long.
inline constexpr std::string_view kSavedFromAddress = "http://www.example.com/lumora/pdf-to-html-converter/";
static_assert(kSavedFromAddress.size() == 52);

// "<!-- saved from url=(0052)" + the address + " -->", without a line feed;
// the text a finished page can be searched for.
std::string SavedFromComment();

// The document type line and the "saved from" comment line, each ending in a
// line feed.
std::string PageHeadLines();

// Declares the page text's encoding; every head carries it right after
// "<head>", since the page text is UTF-8.
std::string_view CharsetMeta();

// What the pages of a site say about their document to readers and search
// engines. Empty fields where the document says nothing usable.
struct DocumentTraits {
    std::string language;    // a language tag, such as "de-CH"
    std::string description; // UTF-8 text
};

// The language a page is declared in when its document names none: the
// pages' own texts (titles, link names, the start page) are English.
inline constexpr std::string_view kFallbackLanguage = "en";

// The text as a language tag: letters and digits in parts of at most eight,
// joined by hyphens, the first part of letters only; empty when it is none.
std::string LanguageTag(std::string_view text);

// "<html lang=...>", "<head>" and the charset declaration, with lineBreak
// after each (the page files break lines there, the site pages do not). The
// language is the fallback's when empty.
std::string HeadStart(std::string_view lineBreak, std::string_view language = {});

// A description longer than this says no more to a search engine.
inline constexpr size_t kLongestDescription = 300;

// A meta description of the text, escaped, with lineBreak after it; empty
// for an empty text.
std::string DescriptionMeta(std::string_view description, std::string_view lineBreak);

// The same for a text that is already escaped as an attribute's value.
std::string DescriptionMetaOfMarkup(std::string_view markup, std::string_view lineBreak);

// Tells a phone to lay the page out as wide as it is, so that it shows the
// whole page fitted to its screen, as it shows any page that says nothing;
// browsers on a desktop ignore it.
std::string ViewportMeta(int32_t width, std::string_view lineBreak);

// The site's icon, a file the site holds beside its pages, so that a
// browser asks for no icon the site lacks.
inline constexpr std::string_view kSiteIconName = "pg_icon.png";

// The link to the site's icon.
std::string IconLink();

// "<title>" + the title, escaped as page text, + "</title>".
std::string TitleElement(std::string_view title);

} // namespace lumora
