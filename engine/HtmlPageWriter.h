#pragma once
// The HTML page writer. A captured page becomes two layers: a picture of
// everything that is not upright text (painted and encoded as a JPEG file,
// PagePicture.h) and the upright text over it as absolutely positioned
// spans, one CSS class ("ft" + N) per font style. Turned text, painted into
// the picture, also lies over it as transparent text turned onto the painted
// runs (TurnedText.h). The page's links become an image map on the picture.
// What the writer carries from page to page is the caller's HtmlWriterState.
#include "engine/HtmlWriterState.h"
#include "engine/PagePicture.h"
#include "lumora_engine.h"
#include "surface/DrawSurface.h"
#include "surface/PageBlocks.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace lumora {

// The work of PDF_ConvertToHtmlFile with the settings given, the picture
// painted on the canvas: true when the page file and the picture were both
// written. The page object is consumed as PDF_ConvertToHtmlFile says.
bool ConvertToHtmlFile(HtmlWriterState &writer, PageObject &page, const HtmLink *links, const std::string &htmlPath,
                       const PageWriterSettings &settings, PictureCanvas &canvas);
// Its two halves, in this order: the picture taken out of the page, painted
// and encoded; then the page file written and the continuous-page offset
// advanced. Each is true when its file was written.
bool WritePagePicture(PageObject &page, const std::string &htmlPath, const PageWriterSettings &settings,
                      PictureCanvas &canvas);
// The picture half's first step alone: once the picture is taken out of the
// page, PaintAndEncode and WritePageText share nothing and may run at once.
PagePicture TakePictureOf(PageObject &page, const std::string &htmlPath, const PageWriterSettings &settings);
bool WritePageText(HtmlWriterState &writer, PageObject &page, const HtmLink *links, const std::string &htmlPath,
                   const PageWriterSettings &settings);

// Writes the page file of a painted page, consuming the page object's
// non-text blocks; false when the file could not be written completely.
bool WriteHtmlPage(HtmlWriterState &writer, PageObject &page, const HtmLink *links, const std::string &htmlPath,
                   const std::string &jpegPath, const PageWriterSettings &settings);

// Appends count UTF-16 units (little-endian) to the span text, as UTF-8 with
// every markup character escaped.
void AppendHtmlText(const uint8_t *units, int32_t count, std::string &spanText);

// Where a link's action text leads, before attribute escaping: for a go-to
// the page file "pg_%04d" + the extension that holds the page among the
// site's pages, the address for a URI, the text itself otherwise; empty for
// a go-to to a page the site does not hold and for an address that would
// run script.
std::string LinkTarget(std::string_view actionText, std::string_view htmlExtension, const SitePages &sitePages = {});

// A face name as it may stand in a style rule: every character that could
// end the declaration, the rule or the style element is left out.
std::string CssFaceName(std::string_view face);

} // namespace lumora
