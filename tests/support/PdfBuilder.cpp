/*
 * Builds small PDF files as text for the tests. NewObject hands out object numbers in order, and
 * each add call records a spec or a fixed body under its number, so nothing is rendered until
 * Build. Build asks ObjectBodies for one body per number from 1 up, with fixed bodies winning over
 * generated ones and unused numbers left as null. It then lays the objects out, records their
 * offsets and appends the xref table, trailer and startxref, each of which can be deliberately
 * damaged. Save writes those bytes and may keep a copy named by their hash; the rest runs external
 * programs, encrypts with qpdf and makes self-removing temporary folders.
 */
#include "support/PdfBuilder.h"

#include "common/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

// The process environment, handed unchanged to the child that RunProgram spawns.
extern char **environ;

namespace lumora::test {

// ---------------------------------------------------------------------------
// Text helpers

std::string PdfNumber(double value)
{
    // Whole numbers below 1e15 in magnitude print as integers, so 612.0 gives "612"; the limit
    // keeps the cast to long long in range.
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return std::to_string(static_cast<long long>(value));
    // Other values get six decimals, then trailing zeros and a bare point are stripped: 0.5 prints
    // as "0.500000" and ends as "0.5".
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6f", value);
    std::string text = buffer;
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return text;
}

// Wraps bytes in parentheses as a literal string, escaping the parentheses, the backslash, CR and
// LF; all other bytes, non-ASCII included, are copied raw. For example, a(b becomes (a\(b).
std::string PdfLiteral(std::string_view bytes)
{
    std::string text = "(";
    for (char c : bytes) {
        switch (c) {
        case '(': text += "\\("; break;
        case ')': text += "\\)"; break;
        case '\\': text += "\\\\"; break;
        case '\r': text += "\\r"; break;
        case '\n': text += "\\n"; break;
        default: text += c;
        }
    }
    return text + ")";
}

std::string PdfName(std::string_view name)
{
    static const std::string_view kDelimiters = "()<>[]{}/%#";
    std::string text = "/";
    for (unsigned char c : name) {
        // Bytes outside printable ASCII and the delimiters, '#' among them, become '#' and two hex
        // digits, so "A B" is written as /A#20B.
        if (c < 0x21 || c > 0x7e || kDelimiters.find(static_cast<char>(c)) != std::string_view::npos) {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "#%02X", c);
            text += escaped;
        } else {
            text += static_cast<char>(c);
        }
    }
    return text;
}

namespace {

// Decodes UTF-8 leniently: a broken sequence gives U+FFFD for its first byte.
std::vector<char32_t> DecodeUtf8(std::string_view utf8)
{
    std::vector<char32_t> codePoints;
    size_t i = 0;
    while (i < utf8.size()) {
        auto lead = static_cast<unsigned char>(utf8[i]);
        // Length comes from the lead byte's high bits: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is
        // 3, 11110xxx is 4, and anything else, such as a stray continuation byte, is 0 and
        // therefore invalid.
        int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        char32_t value = length == 1 ? lead : length == 2 ? lead & 0x1f : length == 3 ? lead & 0x0f : lead & 0x07;
        // A sequence that would run past the end of the input counts as broken.
        bool valid = length > 0 && i + length <= utf8.size();
        for (int k = 1; valid && k < length; ++k) {
            auto next = static_cast<unsigned char>(utf8[i + k]);
            // Every following byte must have the form 10xxxxxx; each one adds six payload bits to
            // the value.
            valid = (next >> 6) == 2;
            value = (value << 6) | (next & 0x3f);
        }
        codePoints.push_back(valid ? value : U'\uFFFD');
        // On failure only the lead byte is consumed, and the next byte is retried as a new lead,
        // so "\xC3A" decodes to U+FFFD followed by 'A'.
        i += valid ? length : 1;
    }
    return codePoints;
}

bool IsAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Gives exactly four uppercase hex digits of the low 16 bits, as one UTF-16 code unit needs.
std::string Hex4(unsigned value)
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%04X", value & 0xffff);
    return buffer;
}

// An indirect reference; the generation is always 0, matching the "n 0 obj" headers that Build
// writes.
std::string RefText(int object) { return std::to_string(object) + " 0 R"; }

std::string RectText(const Rect &rect)
{
    // PDF rectangle order: left, bottom, right, top.
    return "[" + PdfNumber(rect.left) + " " + PdfNumber(rect.bottom) + " " + PdfNumber(rect.right) + " " +
           PdfNumber(rect.top) + "]";
}

std::string StreamBody(const std::string &dictEntries, const std::string &data)
{
    // /Length is the exact size of data; the newline before endstream is not counted in it.
    std::string body = "<< /Length " + std::to_string(data.size());
    if (!dictEntries.empty())
        body += " " + dictEntries;
    return body + " >>\nstream\n" + data + "\nendstream";
}

std::string ImageDictEntries(const ImageSpec &image)
{
    std::string entries = "/Type /XObject /Subtype /Image /Width " + std::to_string(image.width) + " /Height " +
                          std::to_string(image.height);
    // An image mask takes no colour space. extraEntries can add a filter or a decode array, as
    // FlateGray and Mask do.
    if (image.imageMask)
        entries += " /ImageMask true";
    else
        entries += " /ColorSpace " + image.colorSpace;
    entries += " /BitsPerComponent " + std::to_string(image.bitsPerComponent);
    if (image.dctEncoded)
        entries += " /Filter /DCTDecode";
    if (!image.extraEntries.empty())
        entries += " " + image.extraEntries;
    return entries;
}

} // namespace

// A hex string with the FEFF byte-order mark, then UTF-16BE. Code points above U+FFFF are split
// into a surrogate pair: U+1F600 minus 0x10000 is 0xF600, which gives D83D (0xD800 + 0x3D) and
// DE00 (0xDC00 + 0x200).
std::string PdfUtf16(std::string_view utf8)
{
    std::string text = "<FEFF";
    for (char32_t c : DecodeUtf8(utf8)) {
        if (c >= 0x10000) {
            c -= 0x10000;
            text += Hex4(0xD800 + (c >> 10)) + Hex4(0xDC00 + (c & 0x3ff));
        } else {
            text += Hex4(c);
        }
    }
    return text + ">";
}

std::string DrawImageOp(const std::string &resourceName, double x, double y, double width, double height)
{
    // Saves the graphics state, maps the unit square to width by height at (x, y), paints the
    // XObject and restores the state. For example, (Im1, 10, 20, 100, 50) gives "q 100 0 0 50 10
    // 20 cm /Im1 Do Q".
    return "q " + PdfNumber(width) + " 0 0 " + PdfNumber(height) + " " + PdfNumber(x) + " " + PdfNumber(y) + " cm /" +
           resourceName + " Do Q\n";
}

std::string InlineImage(const ImageSpec &image)
{
    // The inline form uses abbreviated keys (/W, /H, /IM, /CS, /BPC, /F /DCT). The data follows ID
    // after one space, with no length entry.
    std::string text = "BI /W " + std::to_string(image.width) + " /H " + std::to_string(image.height);
    if (image.imageMask)
        text += " /IM true";
    else
        text += " /CS " + image.colorSpace;
    text += " /BPC " + std::to_string(image.bitsPerComponent);
    if (image.dctEncoded)
        text += " /F /DCT";
    if (!image.extraEntries.empty())
        text += " " + image.extraEntries;
    return text + " ID " + image.data + "\nEI\n";
}

std::string RgbGradient(int width, int height)
{
    std::string pixels;
    pixels.reserve(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Red rises from left to right and green from top to bottom, while blue falls from 255
            // to 128 as red rises. A single column or row uses 255; with width 3 the middle
            // column's red is 255*1/2 = 127.
            pixels += static_cast<char>(width > 1 ? 255 * x / (width - 1) : 255);
            pixels += static_cast<char>(height > 1 ? 255 * y / (height - 1) : 255);
            pixels += static_cast<char>(255 - (width > 1 ? 255 * x / (width - 1) : 255) / 2);
        }
    }
    return pixels;
}

// ---------------------------------------------------------------------------
// Destinations, actions, images

Dest::Dest(Kind kind, int number, std::string text) : kind_(kind), number_(number), text_(std::move(text)) {}

// Page keeps a 1-based page number that DestText turns into that page's object reference. Object
// keeps a raw object number, and PageIndex writes its integer as it is.
Dest Dest::Page(int pageNumber) { return Dest(Kind::Page, pageNumber, {}); }
Dest Dest::Object(int objectNumber) { return Dest(Kind::Object, objectNumber, {}); }
Dest Dest::PageIndex(int index) { return Dest(Kind::PageIndex, index, {}); }
Dest Dest::Named(std::string name) { return Dest(Kind::Named, 0, std::move(name)); }
Dest Dest::Raw(std::string pdfText) { return Dest(Kind::Raw, 0, std::move(pdfText)); }

Dest &Dest::Xyz(double left, double top, double zoom)
{
    // The view text follows the page entry inside the destination array, as in [4 0 R /XYZ 0 792
    // 1].
    view_ = "/XYZ " + PdfNumber(left) + " " + PdfNumber(top) + " " + PdfNumber(zoom);
    return *this;
}

Dest &Dest::View(std::string viewText)
{
    view_ = std::move(viewText);
    return *this;
}

// text holds the file, URI, action name or raw PDF, depending on the kind. The GoTo and GoToR
// factories always supply the dest that ActionText dereferences.
Action::Action(Kind kind, std::string text, std::optional<Dest> dest)
    : kind_(kind), text_(std::move(text)), dest_(std::move(dest))
{}

Action Action::GoTo(Dest dest) { return Action(Kind::GoTo, {}, std::move(dest)); }
Action Action::GoToR(std::string file, Dest dest) { return Action(Kind::GoToR, std::move(file), std::move(dest)); }
Action Action::Launch(std::string file) { return Action(Kind::Launch, std::move(file), {}); }
Action Action::Uri(std::string uri) { return Action(Kind::Uri, std::move(uri), {}); }
Action Action::Named(std::string name) { return Action(Kind::Named, std::move(name), {}); }
Action Action::Raw(std::string pdfText) { return Action(Kind::Raw, std::move(pdfText), {}); }

ImageSpec ImageSpec::Rgb(int width, int height, std::string pixels)
{
    // Field order, as these factories use it: width, height, colour space, bits per component,
    // image mask, DCT-encoded, extra entries, data.
    return ImageSpec{width, height, "/DeviceRGB", 8, false, false, {}, std::move(pixels)};
}

ImageSpec ImageSpec::Gray(int width, int height, std::string pixels, int bitsPerComponent)
{
    return ImageSpec{width, height, "/DeviceGray", bitsPerComponent, false, false, {}, std::move(pixels)};
}

ImageSpec ImageSpec::FlateGray(int width, int height, uint8_t value)
{
    // Deflated a row at a time, so that the raw image is never in memory.
    z_stream zip{};
    // Maximum compression; the input is uniform rows of one grey value.
    deflateInit(&zip, Z_BEST_COMPRESSION);
    std::string row(static_cast<std::size_t>(width), static_cast<char>(value));
    std::string data;
    std::vector<unsigned char> chunk(1 << 16);
    for (int y = 0; y < height; ++y) {
        zip.next_in = reinterpret_cast<unsigned char *>(row.data());
        zip.avail_in = unsigned(row.size());
        // Only the last row finishes the stream, so the output is a single zlib stream whatever
        // the height.
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        do {
            zip.next_out = chunk.data();
            zip.avail_out = unsigned(chunk.size());
            deflate(&zip, flush);
            data.append(reinterpret_cast<const char *>(chunk.data()), chunk.size() - zip.avail_out);
        } while (zip.avail_out == 0);
    }
    deflateEnd(&zip);
    return ImageSpec{width, height, "/DeviceGray", 8, false, false, "/Filter /FlateDecode", std::move(data)};
}

ImageSpec ImageSpec::Mask(int width, int height, std::string bits, bool decodeInverted)
{
    // One bit per pixel with no colour space. decodeInverted adds /Decode [1 0], which swaps which
    // bit value paints.
    return ImageSpec{width, height, {}, 1, true, false, decodeInverted ? "/Decode [1 0]" : "", std::move(bits)};
}

ImageSpec ImageSpec::Jpeg(int width, int height, std::string jpegBytes, int components)
{
    // A components value of 1 means grey and anything else RGB. The JPEG bytes are embedded as
    // they are, under /DCTDecode.
    return ImageSpec{
        width, height, components == 1 ? "/DeviceGray" : "/DeviceRGB", 8, false, true, {}, std::move(jpegBytes)};
}

// ---------------------------------------------------------------------------
// Builder: adding things

PdfBuilder::PdfBuilder()
{
    // The first three numbers go to the catalog, the page tree and the single resources dictionary
    // that every page shares.
    catalogObject_ = NewObject();
    pagesObject_ = NewObject();
    resourcesObject_ = NewObject();
}

// Numbers only grow and are never reused; a number that never gets a body is written as null.
int PdfBuilder::NewObject() { return ++objectCount_; }

void PdfBuilder::SetVersion(std::string version) { version_ = std::move(version); }

// Reserves the page's own number and its content stream's number, then returns the new 1-based
// page number.
int PdfBuilder::AddPage(PageSpec spec)
{
    int object = NewObject();
    int contentObject = NewObject();
    pages_.push_back(PageRecord{object, contentObject, std::move(spec), {}});
    return PageCount();
}

int PdfBuilder::AddPage(double width, double height, std::string content)
{
    PageSpec spec;
    spec.mediaBox = {0, 0, width, height};
    spec.content = std::move(content);
    return AddPage(std::move(spec));
}

// These take 1-based page numbers; at() throws std::out_of_range for 0 or for a number past
// PageCount.
PageSpec &PdfBuilder::Page(int pageNumber) { return pages_.at(pageNumber - 1).spec; }
int PdfBuilder::PageCount() const { return static_cast<int>(pages_.size()); }
int PdfBuilder::PageObject(int pageNumber) const { return pages_.at(pageNumber - 1).object; }
std::string PdfBuilder::PageRef(int pageNumber) const { return RefText(PageObject(pageNumber)); }

std::string PdfBuilder::AddFont(std::string baseFont)
{
    FontSpec spec;
    spec.baseFont = std::move(baseFont);
    return AddFont(std::move(spec));
}

std::string PdfBuilder::AddFont(FontSpec spec)
{
    int fontObject = NewObject();
    std::string descriptorRef;
    // A descriptor is made only when flags are set, and it carries fixed metrics. For a composite
    // font the descriptor and WinCharSet go on the CIDFontType2 descendant while extraEntries go
    // on the Type0 font; a simple Type1 font carries all of them.
    if (spec.descriptorFlags) {
        int descriptor = NewObject();
        fixedBodies_[descriptor] = "<< /Type /FontDescriptor /FontName " + PdfName(spec.baseFont) + " /Flags " +
                                   std::to_string(*spec.descriptorFlags) +
                                   " /FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 800 /Descent -200"
                                   " /CapHeight 700 /StemV 80 >>";
        descriptorRef = " /FontDescriptor " + RefText(descriptor);
    }
    std::string winCharSet = spec.winCharSet ? " /WinCharSet " + std::to_string(*spec.winCharSet) : "";
    std::string extra = spec.extraEntries.empty() ? "" : " " + spec.extraEntries;

    if (spec.composite) {
        int descendant = NewObject();
        fixedBodies_[descendant] = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont " + PdfName(spec.baseFont) +
                                   " /CIDSystemInfo << /Registry (Adobe) /Ordering " + PdfLiteral(spec.cidOrdering) +
                                   " /Supplement 0 >>" + descriptorRef + " /DW 1000" + winCharSet + " >>";
        fixedBodies_[fontObject] = "<< /Type /Font /Subtype /Type0 /BaseFont " + PdfName(spec.baseFont) +
                                   " /Encoding /Identity-H /DescendantFonts [" + RefText(descendant) + "]" + extra +
                                   " >>";
    } else {
        std::string encoding = spec.encoding.empty() ? "" : " /Encoding " + PdfName(spec.encoding);
        fixedBodies_[fontObject] = "<< /Type /Font /Subtype /Type1 /BaseFont " + PdfName(spec.baseFont) + encoding +
                                   descriptorRef + winCharSet + extra + " >>";
    }
    // Resource names run F1, F2 and so on in call order. They are valid on every page because all
    // pages share one resources object.
    std::string name = "F" + std::to_string(++fontCount_);
    resources_["Font"][name] = RefText(fontObject);
    return name;
}

std::string PdfBuilder::AddImage(ImageSpec spec)
{
    // The image becomes a stream object, named Im1, Im2 and so on in call order.
    int object = AddStream(ImageDictEntries(spec), spec.data);
    std::string name = "Im" + std::to_string(++imageCount_);
    resources_["XObject"][name] = RefText(object);
    return name;
}

void PdfBuilder::AddResource(std::string category, std::string name, std::string pdfValue)
{
    // A repeated category and name replaces the earlier value, including one that AddFont or
    // AddImage made.
    resources_[std::move(category)][std::move(name)] = std::move(pdfValue);
}

void PdfBuilder::AddLink(int pageNumber, LinkSpec link)
{
    // The annotation's number goes into the page's /Annots list now; its body is rendered from
    // links_ when the file is built.
    int object = NewObject();
    pages_.at(pageNumber - 1).annotations.push_back(object);
    links_.emplace(object, std::move(link));
}

void PdfBuilder::AddLink(int pageNumber, Rect rect, Action action)
{
    LinkSpec link;
    link.rect = rect;
    link.action = std::move(action);
    AddLink(pageNumber, std::move(link));
}

void PdfBuilder::AddLink(int pageNumber, Rect rect, Dest dest)
{
    LinkSpec link;
    link.rect = rect;
    link.dest = std::move(dest);
    AddLink(pageNumber, std::move(link));
}

void PdfBuilder::AddNamedDest(std::string name, Dest dest, DestStore store, bool wrapInDictionary)
{
    // store chooses between the catalog's /Dests dictionary and the /Names name tree.
    // wrapInDictionary writes the destination as << /D ... >>.
    namedDests_[static_cast<int>(store)].push_back(NamedDest{std::move(name), std::move(dest), wrapInDictionary});
}

void PdfBuilder::SetOutline(std::vector<OutlineEntry> items, std::optional<int> rootCount)
{
    outline_.clear();
    // Each call takes a new outline root number and clears the records. Numbers handed out by an
    // earlier call stay allocated and are written as null.
    outlinesObject_ = NewObject();
    int visible = AddOutlineLevel(items, outlinesObject_, firstOutline_, lastOutline_);
    // rootCount, when given, replaces the computed root /Count.
    outlineCount_ = rootCount.value_or(visible);
}

// Adds one level of siblings and, depth first, their children. Returns how many
// items are visible from the parent: the siblings and the descendants of the
// open ones.
int PdfBuilder::AddOutlineLevel(const std::vector<OutlineEntry> &items, int parent, int &first, int &last)
{
    // Example: A is open with leaf children B and C, and D is closed with leaf child E. A gets
    // count 2, D gets -1, and the level returns 4 (A, B, C, D).
    first = last = 0;
    int visible = 0;
    size_t previous = outline_.size(); // index of the previous sibling, none yet
    bool hasPrevious = false;
    for (const OutlineEntry &item : items) {
        size_t index = outline_.size();
        OutlineRecord record;
        record.object = NewObject();
        record.parent = parent;
        record.item = item;
        // The stored copy drops its children, because each child gets its own record in the
        // recursion below.
        record.item.children.clear();
        outline_.push_back(std::move(record));

        int childFirst = 0, childLast = 0;
        // The recursion numbers children before the next sibling, so numbering is depth first. It
        // can also reallocate outline_, so the record is looked up again by index rather than held
        // by reference.
        int childVisible = AddOutlineLevel(item.children, outline_[index].object, childFirst, childLast);
        OutlineRecord &added = outline_[index];
        added.first = childFirst;
        added.last = childLast;
        // Leaves keep count 0, which OutlineItemText omits; a negative count marks a closed item.
        if (!item.children.empty())
            added.count = item.closed ? -childVisible : childVisible;

        if (hasPrevious) {
            outline_[previous].next = added.object;
            added.prev = outline_[previous].object;
        } else {
            first = added.object;
        }
        last = added.object;
        previous = index;
        hasPrevious = true;
        visible += 1 + (item.closed ? 0 : childVisible);
    }
    return visible;
}

int PdfBuilder::AddObject(std::string body)
{
    // A fixed body overrides whatever ObjectBodies would generate for the same number.
    int object = NewObject();
    fixedBodies_[object] = std::move(body);
    return object;
}

// Hands out a number with no body, for forward references; the object reads null until SetObject
// fills it.
int PdfBuilder::ReserveObject() { return NewObject(); }

void PdfBuilder::SetObject(int objectNumber, std::string body) { fixedBodies_[objectNumber] = std::move(body); }

int PdfBuilder::AddStream(std::string dictEntries, std::string data)
{
    return AddObject(StreamBody(dictEntries, data));
}

// Text is appended raw, after a space, just before the closing >> of the catalog or trailer.
void PdfBuilder::AddCatalogEntry(std::string entries) { catalogEntries_ += " " + entries; }
void PdfBuilder::AddTrailerEntry(std::string entries) { trailerEntries_ += " " + entries; }

// ---------------------------------------------------------------------------
// Builder: writing

std::string PdfBuilder::DestText(const Dest &dest) const
{
    switch (dest.kind_) {
    // Page kinds resolve through PageRef, which throws at build time for a page that was never
    // added.
    case Dest::Kind::Page: return "[" + PageRef(dest.number_) + " " + dest.view_ + "]";
    case Dest::Kind::Object: return "[" + RefText(dest.number_) + " " + dest.view_ + "]";
    case Dest::Kind::PageIndex: return "[" + std::to_string(dest.number_) + " " + dest.view_ + "]";
    // A named destination is written as a literal string.
    case Dest::Kind::Named: return PdfLiteral(dest.text_);
    case Dest::Kind::Raw: return dest.text_;
    }
    return "null";
}

std::string PdfBuilder::ActionText(const Action &action) const
{
    switch (action.kind_) {
    // GoToR writes the file as a literal string, and Named writes the action name as a name
    // object.
    case Action::Kind::GoTo: return "<< /S /GoTo /D " + DestText(*action.dest_) + " >>";
    case Action::Kind::GoToR:
        return "<< /S /GoToR /F " + PdfLiteral(action.text_) + " /D " + DestText(*action.dest_) + " >>";
    case Action::Kind::Launch: return "<< /S /Launch /F " + PdfLiteral(action.text_) + " >>";
    case Action::Kind::Uri: return "<< /S /URI /URI " + PdfLiteral(action.text_) + " >>";
    case Action::Kind::Named: return "<< /S /Named /N " + PdfName(action.text_) + " >>";
    case Action::Kind::Raw: return action.text_;
    }
    return "null";
}

std::string PdfBuilder::LinkText(const LinkSpec &link) const
{
    std::string text = "<< /Type /Annot /Subtype /Link /Rect " + RectText(link.rect);
    // /Border [0 0 w] sets the border width; 0 hides the border. /A and /Dest are both written
    // when both are set.
    if (link.borderWidth)
        text += " /Border [0 0 " + PdfNumber(*link.borderWidth) + "]";
    if (link.action)
        text += " /A " + ActionText(*link.action);
    if (link.dest)
        text += " /Dest " + DestText(*link.dest);
    if (!link.extraEntries.empty())
        text += " " + link.extraEntries;
    return text + " >>";
}

std::string PdfBuilder::ResourcesText() const
{
    // A fixed ProcSet comes first, then one sub-dictionary per category, such as /Font << /F1 4 0
    // R >>.
    std::string text = "<< /ProcSet [/PDF /Text /ImageB /ImageC /ImageI]";
    for (const auto &[category, entries] : resources_) {
        text += " " + PdfName(category) + " <<";
        for (const auto &[name, value] : entries)
            text += " " + PdfName(name) + " " + value;
        text += " >>";
    }
    return text + " >>";
}

std::string PdfBuilder::NamedDestsText(DestStore store) const
{
    // The list is copied so that sorting leaves the recorded order intact. stable_sort keeps
    // duplicate names in the order they were added, and names compare byte by byte.
    std::vector<NamedDest> dests = namedDests_[static_cast<int>(store)];
    // A name tree's leaf lists its keys in order; readers search it by halving.
    std::stable_sort(dests.begin(), dests.end(),
                     [](const NamedDest &a, const NamedDest &b) { return a.name < b.name; });
    std::string text;
    for (const NamedDest &entry : dests) {
        std::string value = DestText(entry.dest);
        if (entry.wrap)
            value = "<< /D " + value + " >>";
        // The /Dests dictionary is keyed by names, while name tree keys are strings.
        text += " " + (store == DestStore::CatalogDests ? PdfName(entry.name) : PdfLiteral(entry.name)) + " " + value;
    }
    return text;
}

std::string PdfBuilder::CatalogText() const
{
    std::string text = "<< /Type /Catalog /Pages " + RefText(pagesObject_);
    // /Outlines appears only after SetOutline, and each empty destination store is skipped.
    if (outlinesObject_)
        text += " /Outlines " + RefText(outlinesObject_);
    if (!namedDests_[static_cast<int>(DestStore::CatalogDests)].empty())
        text += " /Dests <<" + NamedDestsText(DestStore::CatalogDests) + " >>";
    if (!namedDests_[static_cast<int>(DestStore::NameTree)].empty())
        text += " /Names << /Dests << /Names [" + NamedDestsText(DestStore::NameTree) + " ] >> >>";
    return text + catalogEntries_ + " >>";
}

std::string PdfBuilder::OutlineItemText(const OutlineRecord &record) const
{
    const OutlineEntry &item = record.item;
    // rawTitle is used verbatim. Otherwise the title is written as UTF-16 when asked for or when
    // it holds any byte at or above 0x80, and as a literal string if not.
    std::string title = item.rawTitle                          ? *item.rawTitle
                        : (item.utf16 || !IsAscii(item.title)) ? PdfUtf16(item.title)
                                                               : PdfLiteral(item.title);
    std::string text = "<< /Title " + title + " /Parent " + RefText(record.parent);
    if (record.prev)
        text += " /Prev " + RefText(record.prev);
    if (record.next)
        text += " /Next " + RefText(record.next);
    if (record.first)
        text += " /First " + RefText(record.first) + " /Last " + RefText(record.last);
    if (record.count)
        text += " /Count " + std::to_string(record.count);
    if (item.dest)
        text += " /Dest " + DestText(*item.dest);
    if (item.goToDest)
        text += " /A << /S /GoTo /D " + DestText(*item.goToDest) + " >>";
    if (!item.extraEntries.empty())
        text += " " + item.extraEntries;
    return text + " >>";
}

std::vector<std::string> PdfBuilder::ObjectBodies() const
{
    // The vector is indexed by object number. Slot 0 is unused because xref entry 0 is the
    // free-list head, and numbers that get no body stay "null".
    std::vector<std::string> bodies(objectCount_ + 1, "null");
    bodies[catalogObject_] = CatalogText();

    std::string kids;
    for (const PageRecord &page : pages_)
        kids += (kids.empty() ? "" : " ") + RefText(page.object);
    // The page tree is flat, so /Count is simply the number of pages.
    bodies[pagesObject_] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages_.size()) + " >>";
    bodies[resourcesObject_] = ResourcesText();

    for (const PageRecord &page : pages_) {
        std::string text = "<< /Type /Page /Parent " + RefText(pagesObject_) + " /MediaBox " +
                           RectText(page.spec.mediaBox) + " /Resources " + RefText(resourcesObject_) + " /Contents " +
                           RefText(page.contentObject);
        if (page.spec.rotate)
            text += " /Rotate " + std::to_string(*page.spec.rotate);
        if (!page.annotations.empty()) {
            text += " /Annots [";
            for (int annotation : page.annotations)
                text += " " + RefText(annotation);
            text += " ]";
        }
        if (!page.spec.extraEntries.empty())
            text += " " + page.spec.extraEntries;
        bodies[page.object] = text + " >>";
        // Each page's content is an unfiltered stream under the number reserved in AddPage.
        bodies[page.contentObject] = StreamBody({}, page.spec.content);
    }
    for (const auto &[object, link] : links_)
        bodies[object] = LinkText(link);

    if (outlinesObject_) {
        std::string text = "<< /Type /Outlines";
        if (firstOutline_)
            text += " /First " + RefText(firstOutline_) + " /Last " + RefText(lastOutline_);
        bodies[outlinesObject_] = text + " /Count " + std::to_string(outlineCount_) + " >>";
        for (const OutlineRecord &record : outline_)
            bodies[record.object] = OutlineItemText(record);
    }
    // Fixed bodies come last so that they override generated ones; at() throws when SetObject
    // named a number that was never handed out.
    for (const auto &[object, body] : fixedBodies_)
        bodies.at(object) = body;
    return bodies;
}

std::string PdfBuilder::Build(Damage damage) const
{
    std::vector<std::string> bodies = ObjectBodies();
    // The second line's high bytes tell transfer tools that the file is binary.
    std::string file = "%PDF-" + version_ + "\n%\xE2\xE3\xCF\xD3\n";
    // Each object's offset is where its "n 0 obj" line starts, which is what the xref entry must
    // point to.
    std::vector<size_t> offsets(bodies.size(), 0);
    for (size_t object = 1; object < bodies.size(); ++object) {
        offsets[object] = file.size();
        file += std::to_string(object) + " 0 obj\n" + bodies[object] + "\nendobj\n";
    }
    // Truncated keeps half of the object bytes with no xref, and DropXref keeps every object but
    // leaves out the xref, the trailer and startxref.
    if (damage == Damage::Truncated)
        return file.substr(0, file.size() / 2);
    if (damage == Damage::DropXref)
        return file;

    size_t xrefOffset = file.size();
    // WrongXrefOffsets moves every entry 7 bytes forward, into the middle of its object's header
    // line.
    int shift = damage == Damage::WrongXrefOffsets ? 7 : 0;
    // One subsection covers numbers 0 to the last. Entry 0 is the free entry with generation
    // 65535, and every entry is exactly 20 bytes: 10 digits, space, 5 digits, space, type, space,
    // newline.
    file += "xref\n0 " + std::to_string(bodies.size()) + "\n0000000000 65535 f \n";
    for (size_t object = 1; object < bodies.size(); ++object) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offsets[object] + shift);
        file += entry;
    }
    // /Size is one more than the highest object number.
    file += "trailer\n<< /Size " + std::to_string(bodies.size()) + " /Root " + RefText(catalogObject_) +
            trailerEntries_ + " >>\n";
    // WrongStartxref points 3 bytes into the catalog object instead of at the xref keyword.
    size_t startxref = damage == Damage::WrongStartxref ? offsets[catalogObject_] + 3 : xrefOffset;
    file += "startxref\n" + std::to_string(startxref) + "\n%%EOF\n";
    return file;
}

namespace {

void WriteFile(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Write errors are checked only after close, which also flushes; any failure throws
    // std::runtime_error.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// With LUMORA_FIXTURE_COPIES naming a folder, every fixture a test saves is
// also kept there under a name made from its bytes: the fuzzer's seed corpus
// is what the tests build.
void KeepFixtureCopy(const std::string &bytes)
{
    const char *folder = std::getenv(kFixtureCopiesVariable);
    // Nothing is kept when the variable is unset or empty, or when there are no bytes.
    if (!folder || !*folder || bytes.empty())
        return;
    uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (unsigned char byte : bytes)
        hash = (hash ^ byte) * 1099511628211ull;
    char name[32];
    // Sixteen hex digits of the 64-bit hash, so byte-identical fixtures share one file and
    // overwrite it.
    std::snprintf(name, sizeof name, "/%016llx.pdf", static_cast<unsigned long long>(hash));
    WriteFile(folder + std::string(name), bytes);
}

} // namespace

void PdfBuilder::Save(const std::string &path, Damage damage) const
{
    std::string bytes = Build(damage);
    WriteFile(path, bytes);
    // The copy is kept only after the main write succeeds, because WriteFile throws on failure.
    KeepFixtureCopy(bytes);
}

// ---------------------------------------------------------------------------
// Programs and temporary directories

namespace {

// posix_spawn file actions, destroyed with the scope.
class SpawnActions {
public:
    // Ties the file actions' init and destroy to the object's lifetime; copying is deleted so
    // destroy runs once.
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions &) = delete;
    SpawnActions &operator=(const SpawnActions &) = delete;
    posix_spawn_file_actions_t *Get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    // Returns an empty string when the file cannot be opened.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

ProgramResult RunProgram(const std::vector<std::string> &argv)
{
    ProgramResult result;
    // Given no program, the result is returned untouched.
    if (argv.empty())
        return result;
    int pipeEnds[2];
    // O_CLOEXEC keeps both pipe ends out of the child. Only the dup2 copies on descriptors 1 and 2
    // stay open there, since dup2 clears close-on-exec on the copy.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        result.output = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    UniqueFd readEnd(pipeEnds[0]);
    UniqueFd writeEnd(pipeEnds[1]);

    SpawnActions actions;
    posix_spawn_file_actions_adddup2(actions.Get(), writeEnd.get(), STDOUT_FILENO);
    // stdout and stderr share the pipe, so their output is interleaved in the order it arrives.
    // stdin comes from /dev/null, so the child cannot wait on input.
    posix_spawn_file_actions_adddup2(actions.Get(), writeEnd.get(), STDERR_FILENO);
    posix_spawn_file_actions_addopen(actions.Get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    std::vector<char *> args;
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawnp looks args[0] up on PATH. The char pointers remain valid because argv outlives
    // the call.
    int spawnError = posix_spawnp(&pid, args[0], actions.Get(), nullptr, args.data(), environ);
    writeEnd.Close(); // so that the read below ends when the child exits
    if (spawnError != 0) {
        result.output = "cannot start " + argv[0] + ": " + std::strerror(spawnError);
        return result;
    }

    char buffer[4096];
    for (;;) {
        // Reads until end of file, retrying when a signal interrupts the read and stopping on any
        // other error.
        ssize_t count = ::read(readEnd.get(), buffer, sizeof buffer);
        if (count > 0)
            result.output.append(buffer, static_cast<size_t>(count));
        else if (count == 0 || errno != EINTR)
            break;
    }
    int status = 0;
    // waitpid is retried after EINTR. A child that did not exit normally, such as one killed by a
    // signal, reports -1.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string EncryptPdf(const std::string &input, const std::string &output, const std::string &userPassword,
                       const std::string &ownerPassword)
{
    // 256 asks qpdf for AES-256 encryption with the two passwords. An empty return means success;
    // otherwise the text carries the exit code and the output.
    ProgramResult run = RunProgram({"qpdf", "--encrypt", userPassword, ownerPassword, "256", "--", input, output});
    // qpdf exits with 3 when it succeeded with warnings.
    if (run.exitCode == 0 || run.exitCode == 3) {
        // The encrypted file, rather than the input, is kept as a fixture copy.
        KeepFixtureCopy(ReadFile(output));
        return {};
    }
    return "qpdf --encrypt failed (exit " + std::to_string(run.exitCode) + "): " + run.output;
}

TempDir::TempDir()
{
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/lumora-test-XXXXXX";
    // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable, NUL-terminated
    // buffer.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data()))
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    path_ = buffer.data();
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // Errors are ignored so that the destructor never throws.
    std::filesystem::remove_all(path_, ignored);
}

// Only joins the name onto the folder; nothing is created.
std::string TempDir::File(const std::string &name) const { return (path_ / name).string(); }

} // namespace lumora::test
