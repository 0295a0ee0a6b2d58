// What the HTML page writer carries from page to page: font classes, the
// settings a page is written with, the messages.
#include "engine/HtmlWriterState.h"

#include "settings/SettingsStore.h"

#include <cstdio>
#include <utility>

namespace lumora {

FontStyle FontStyle::Of(const TextBlock &text)
{
    // A null face is stored as an empty name, through FaceOf.
    return FontStyle{text.size, std::string(FaceOf(text)), text.colour, text.italic, text.bold};
}

bool FontStyle::Matches(const TextBlock &text) const
{
    // Face is compared last, after the cheap integer fields, so most mismatches end before any
    // string comparison.
    return size == text.size && colour == text.colour && italic == text.italic && bold == text.bold &&
           face == FaceOf(text);
}

// Because a null face reads as empty here, a block with no face and a block with an empty face
// fall into the same style.
std::string_view FaceOf(const TextBlock &text) { return text.face ? text.face : ""; }

std::string_view UnitsOf(const TextBlock &text)
{
    if (!text.text || text.count <= 0)
        return {};
    // The count is in UTF-16 units of two bytes each, so a count of 3 gives a 6-byte view; a null
    // text or a count of zero or less gives an empty view.
    return std::string_view(reinterpret_cast<const char *>(text.text), size_t(text.count) * 2);
}

bool SameSpotAndText(const TextBlock &a, const TextBlock &b)
{
    return a.x == b.x && a.y == b.y && UnitsOf(a) == UnitsOf(b);
}

bool SameFontStyle(const TextBlock &a, const TextBlock &b)
{
    return a.size == b.size && a.colour == b.colour && a.italic == b.italic && a.bold == b.bold &&
           FaceOf(a) == FaceOf(b);
}

int FontClassTable::Find(const TextBlock &text) const
{
    // Add never stores a matching style twice, so the first match is the only one.
    for (size_t i = 0; i < styles_.size(); ++i)
        if (styles_[i].Matches(text))
            return int(i);
    return -1;
}

int FontClassTable::Add(const TextBlock &text)
{
    if (const int found = Find(text); found >= 0)
        return found;
    styles_.push_back(FontStyle::Of(text));
    return int(styles_.size() - 1);
}

std::optional<int32_t> SitePages::FileNumberOf(int32_t pdfPage) const
{
    // With first 5 and last 20, page 7 gives file 3 (7 − 5 + 1); page 4, page 21 and page 0 give
    // nothing. The difference is taken in 64 bits.
    if (pdfPage < first || pdfPage > last || pdfPage < 1)
        return std::nullopt;
    return int32_t(int64_t(pdfPage) - first + 1);
}

void HtmlWriterState::Report(const std::string &message) const
{
    if (messages)
        messages(message);
    else
        std::fprintf(stderr, "%s\n", message.c_str());
}

PageWriterSettings PageWriterSettings::Read()
{
    namespace profile = settings::profile;
    PageWriterSettings read;
    read.background = uint32_t(settings::Read(profile::CHTMLPage::m_clBackground));
    read.jpegQuality = settings::Read(profile::CRasterImage::m_iJPGQuality);
    // Each stored flag counts as on when it is non-zero.
    read.grayscale = settings::Read(profile::CRasterImage::m_bGrayscale) != 0;
    read.removePictures = settings::Read(profile::m_bRemovePics::Flag) != 0;
    read.checkSpaces = settings::Read(profile::QUILLON::CheckSpaces) != 0;
    read.charSpaces = settings::Read(settings::config::QUILLON::CharSpaces);
    return read;
}

} // namespace lumora
