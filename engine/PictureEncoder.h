#pragma once
// Paints and encodes page pictures on a thread of its own, so that the
// conversion job's worker captures and writes the next page meanwhile and a
// page costs about the longer of the two rather than their sum.
//
// What the picture thread touches, and why that is safe beside a worker that
// captures: each picture is painted onto a bitmap of its own, never the page
// surface; the page object being captured is per thread, so the picture's
// primitives paint (SurfaceState.h); the font face cache is locked
// (PlatformFont.h), the faces themselves are guarded by cairo and FreeType;
// the font name mapping is not used, the recorded faces are mapped already.
// The page's blocks are the picture's own (TakePagePicture).
#include "engine/HtmlPageWriter.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace lumora {

class PictureEncoder {
public:
    // Pictures handed over and not yet written, at most: one being encoded
    // and one waiting keep both cores busy, and memory stays that of two
    // pages however long the document.
    static constexpr std::size_t kPicturesInFlight = 2;

    explicit PictureEncoder(std::size_t picturesInFlight = kPicturesInFlight);
    // Writes every picture handed over, then ends the thread.
    ~PictureEncoder();
    PictureEncoder(const PictureEncoder &) = delete;
    PictureEncoder &operator=(const PictureEncoder &) = delete;

    // Hands a page's picture over; waits while the pictures in flight are
    // at their limit. The thread starts with the first picture; when it
    // cannot start, the picture is written before the return.
    void Submit(PagePicture picture, int32_t page);

    // Waits until every picture handed over is written; the pages whose
    // pictures failed since the last call, in the order they were handed over.
    std::vector<int32_t> Finish();

private:
    struct Pending {
        PagePicture picture;
        int32_t page;
    };

    void Run();
    void Written(int32_t page, bool ok);

    const std::size_t limit_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Pending> waiting_;
    std::size_t inFlight_ = 0;
    std::vector<int32_t> failed_;
    bool ending_ = false;
    std::thread thread_;
};

// PDF_ConvertToHtmlFile for the conversion job: the page file is written
// before the return, the picture is handed to the encoder (its failure
// comes out of Finish). True when the page file was written.
bool ConvertToHtmlFileHandingOver(PictureEncoder &pictures, PageObject &page, const HtmLink *links,
                                  const std::string &htmlPath);

} // namespace lumora
