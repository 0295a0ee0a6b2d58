// The language and description a document's site pages declare, read from
// its catalog and information dictionary.
#include "engine/DocumentTraits.h"

#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <functional>

namespace lumora {
namespace {

using test::PdfBuilder;
using test::TempDir;

// Each case builds a one-page document, opens it and compares both traits. The language comes only
// from the catalog's /Lang, and one that is malformed or not a string gives an empty language. The
// description is the Subject, or else the Title with its whitespace folded: the escaped line break
// and the two spaces in "Report\n  2024" become the single space of "Report 2024".
TEST(DocumentTraitsTest, ComeFromTheCatalogsLanguageAndTheSubjectElseTheTitle)
{
    struct Case {
        const char *name;
        std::function<void(PdfBuilder &)> build;
        DocumentTraits expected;
    };
    // Adds the entries as an object of their own and points the trailer's /Info at it by object
    // number.
    const auto info = [](PdfBuilder &pdf, const std::string &entries) {
        pdf.AddTrailerEntry("/Info " + std::to_string(pdf.AddObject("<< " + entries + " >>")) + " 0 R");
    };
    const Case cases[] = {
        {"nothing said", [](PdfBuilder &) {}, {}},
        {"language and subject",
         [&](PdfBuilder &pdf) {
             pdf.AddCatalogEntry("/Lang (de-CH)");
             info(pdf, "/Subject (Annual report) /Title (Report)");
         },
         {"de-CH", "Annual report"}},
        {"title only", [&](PdfBuilder &pdf) { info(pdf, "/Title (Report\\n  2024)"); }, {"", "Report 2024"}},
        {"UTF-16 subject",
         [&](PdfBuilder &pdf) { info(pdf, "/Subject <FEFF00DC0062006500720020>"); },
         {"", "\xC3\x9C"
              "ber"}},
        {"malformed language", [](PdfBuilder &pdf) { pdf.AddCatalogEntry("/Lang (en US)"); }, {}},
        {"language that is no string", [](PdfBuilder &pdf) { pdf.AddCatalogEntry("/Lang /en"); }, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder and builder per case, so no entry of one case leaks into the next.
        TempDir dir;
        PdfBuilder pdf;
        pdf.AddPage(200, 100);
        c.build(pdf);
        const std::string path = dir.File("doc.pdf");
        pdf.Save(path);
        EngineHandle handle = PDF_Open(path.c_str(), nullptr, nullptr, 72);
        ASSERT_NE(handle, nullptr);
        // Read while the handle is still open, since PDF_Close ends it.
        const DocumentTraits traits = DocumentTraitsOf(handle);
        PDF_Close(handle);
        EXPECT_EQ(traits.language, c.expected.language);
        EXPECT_EQ(traits.description, c.expected.description);
    }
}

TEST(DocumentTraitsTest, AnInvalidHandleSaysNothing)
{
    // A null handle yields two empty strings rather than failing.
    const DocumentTraits traits = DocumentTraitsOf(nullptr);
    EXPECT_TRUE(traits.language.empty());
    EXPECT_TRUE(traits.description.empty());
}

} // namespace
} // namespace lumora
