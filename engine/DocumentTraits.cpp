/*
 * Reads the catalog's language and the information dictionary's subject or title from an open
 * document into DocumentTraits. Each text is decoded as PDF text and put on one line; the
 * description is also shortened to kLongestDescription bytes. The title is read only when the
 * subject comes out empty, and any exception gives empty traits through Guarded.
 */
#include "engine/DocumentTraits.h"

#include "engine/EngineHandle.h"
#include "engine/Outline.h"

#include <goo/GooString.h>

#include <algorithm>

namespace lumora {

namespace {

// A null string, as for an entry the document lacks, gives empty text.
std::string DecodedString(const GooString *text)
{
    if (!text)
        return {};
    return DecodedPdfText(std::string_view(text->c_str(), size_t(text->getLength())));
}

// Line breaks and runs of blanks as single spaces, without blanks at either end.
std::string OneLine(const std::string &text)
{
    std::string line;
    for (const char c : text) {
        // Control bytes, space and DEL count as blanks, while bytes from 0x80 up are kept, so
        // UTF-8 passes untouched: " a\n\tb " becomes "a b".
        const bool blank = uint8_t(c) <= ' ' || c == 0x7F;
        if (!blank)
            line.push_back(c);
        else if (!line.empty() && line.back() != ' ')
            line.push_back(' ');
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

// Cut at a character boundary, never inside a UTF-8 sequence.
std::string Shortened(std::string text)
{
    if (text.size() <= kLongestDescription)
        return text;
    size_t cut = kLongestDescription;
    // Steps back over continuation bytes (10xxxxxx) so the cut lands on a sequence's first byte,
    // which goes with the rest.
    while (cut > 0 && (uint8_t(text[cut]) & 0xC0) == 0x80)
        --cut;
    text.resize(cut);
    return text;
}

std::string CatalogLanguage(PDFDoc &document)
{
    Object catalog = document.getXRef()->getCatalog();
    // Without a catalog dictionary the language stays empty.
    if (!catalog.isDict())
        return {};
    const Object language = catalog.dictLookup("Lang");
    return language.isString() ? LanguageTag(OneLine(DecodedString(language.getString()))) : std::string();
}

std::string InfoText(PDFDoc &document, const char *key)
{
    const std::unique_ptr<GooString> text = document.getDocInfoStringEntry(key);
    return Shortened(OneLine(DecodedString(text.get())));
}

} // namespace

DocumentTraits DocumentTraitsOf(EngineHandle handle)
{
    return Guarded<DocumentTraits>({}, [&] {
        DocumentTraits traits;
        if (!IsValidHandle(handle) || !handle->document || !handle->document->isOk())
            return traits;
        PDFDoc &document = *handle->document;
        traits.language = CatalogLanguage(document);
        traits.description = InfoText(document, "Subject");
        // A subject of blanks only counts as missing, since OneLine empties it.
        if (traits.description.empty())
            traits.description = InfoText(document, "Title");
        return traits;
    });
}

} // namespace lumora
