#pragma once
// The outline file: the document's bookmarks as text lines that the site
// generator reads back to build its bookmark tree.
//
// One line per item, in document order (an item, its descendants, then its
// next sibling):
//   level tabs, the title, then "<>,page,left,top,right,bottom,zoom,
//   changeLeft,changeTop,changeZoom" when the item has a destination,
//   then a line feed.
// The title is UTF-8 and never empty (a lone space stands for no title), and
// it holds no line break, tab or "<>," that would upset the line's reading.
#include <PDFDoc.h>

#include "lumora_engine.h"

#include <string>

namespace lumora {

// The outline file of the handle (lumora_engine.h names its type), in its own folder; empty when that folder
// cannot be made.
std::string OutlineFilePath(const EngineHandleRecord &handle);

// A PDF text string (UTF-16 with its byte order mark, UTF-8 with its mark,
// or PDFDocEncoding) as UTF-8, up to its first zero character.
std::string DecodedPdfText(std::string_view bytes);

// The lines of the items under the catalog's "Outlines" entry (a reference
// or a dictionary); empty when the outline has no items.
std::string OutlineText(PDFDoc &document, const Object &outlinesEntry);

// Writes the lines into a new file at path (never through a link there).
// True when every line reached the file; otherwise no file is left behind.
bool WriteOutlineFile(const std::string &lines, const std::string &path);

} // namespace lumora
