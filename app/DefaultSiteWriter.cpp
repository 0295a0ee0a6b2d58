// The job's way to the site generator.
#include "app/ConversionJob.h"
#include "app/SiteGenerator.h"

namespace lumora::app {

namespace {

// Adapts the SiteWriter interface to the site generator's free functions, passing each call
// through and returning the generator's result unchanged.
class SiteGeneratorWriter final : public SiteWriter {
public:
    bool WriteFrameset(const std::string &folder, const std::string &baseName, int first, int last,
                       const DocumentTraits &document) override
    {
        return site::WriteFrameset(folder, baseName, first, last, document);
    }
    // The base name and page range are accepted for the interface but dropped; the generator needs
    // only the folder to append the home link.
    bool AppendHomeLink(const std::string &folder, const std::string &, int, int) override
    {
        return site::AppendHomeLink(folder);
    }
    bool AppendBookmarkTree(EngineHandle handle, const std::string &folder, const std::string &baseName, int first,
                            int last) override
    {
        return site::AppendBookmarkTree(handle, folder, baseName, first, last);
    }
    int FinishCharterPage(const std::string &folder, const std::string &baseName, int width, int height) override
    {
        return site::FinishCharterPage(folder, baseName, width, height);
    }
};

} // namespace

// Every caller gets the same writer, built on the first call; it holds no state, so sharing it
// across files is harmless.
SiteWriter &DefaultSiteWriter()
{
    static SiteGeneratorWriter writer;
    return writer;
}

} // namespace lumora::app
