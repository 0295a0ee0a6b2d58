#pragma once
// Small documents that cost without end: the inputs the page bounds are for.
#include "support/PdfBuilder.h"

#include <string>

namespace lumora::test {

// One page whose form draws the next form twice, `depth` forms deep: the
// work doubles with every level, so 30 levels take hours in 7 KB. Pages of
// a line of text may come before it.
inline PdfBuilder FormFanOut(int depth, int textPagesBefore = 0)
{
    PdfBuilder pdf;
    const std::string font = pdf.AddFont("Helvetica");
    for (int page = 1; page <= textPagesBefore; ++page)
        pdf.AddPage(200, 100, "BT /" + font + " 12 Tf 20 50 Td (Quick) Tj ET");
    int form = pdf.AddStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 1 1 re f");
    for (int level = 1; level <= depth; ++level)
        form = pdf.AddStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /C " +
                                 std::to_string(form) + " 0 R >> >>",
                             "/C Do /C Do");
    pdf.AddResource("XObject", "Fan", std::to_string(form) + " 0 R");
    pdf.AddPage(200, 200, "/Fan Do");
    return pdf;
}

// One page of the given size in points, with a line drawn on it.
inline PdfBuilder PageOfPoints(double width, double height)
{
    PdfBuilder pdf;
    pdf.AddPage(width, height, "0 0 m 100 100 l S");
    return pdf;
}

// One page of pageSide points square that draws a grey image of imageSide
// pixels `draws` times, each time drawSize points square: a few KB of file
// for any number of huge images on the page.
inline PdfBuilder ImageDrawnManyTimes(int imageSide, int draws, double drawSize, double pageSide = 612)
{
    PdfBuilder pdf;
    const std::string image = pdf.AddImage(ImageSpec::FlateGray(imageSide, imageSide, 0x80));
    std::string content;
    for (int i = 0; i < draws; ++i)
        content += DrawImageOp(image, (i % 10) * 2, (i / 10) * 2, drawSize, drawSize);
    pdf.AddPage(pageSide, pageSide, content);
    return pdf;
}

} // namespace lumora::test
