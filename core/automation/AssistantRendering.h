#pragma once
// AssistantRendering: the picture that the render tool hands an assistant — the whole document, some
// layers alone or with some hidden, or a region of the canvas — scaled down to a size limit or enlarged
// pixel for pixel, laid on a backdrop and encoded as PNG, with one line saying how image pixels map back
// to canvas pixels.
//
// The work is split so that every refusal comes before any pixel work: Prepare reads and checks the
// arguments and settles the document to flatten, the region, the scale and the image size; Picture then
// renders the region and turns it into PNG bytes. Its pixels are exactly those of the whole canvas
// flattened (what an export shows) and cut to the region; the image's longer side never exceeds 4096
// pixels.
//
// Buffers: every function that answers a buffer hands the caller its one reference; everything made in
// between is released on every path, failures included. The documents made here are temporary copies
// that share the open document's pixel buffers and are never put in a history.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/workspace/EditorSession.h"
#include "core/automation/ToolArguments.h"
#include "core/model/CanvasDocument.h"
#include "core/base/PixelBuffer.h"

namespace ormolite {

class AssistantRendering {
public:
    static constexpr int32_t DefaultMaxSize = 1024;
    static constexpr int32_t LargestSide = 4096;

    struct Plan {
        CanvasDocumentPtr Document;  // the document to flatten: layer choice and hidden layers applied
        PixelRect Region;            // the part of the canvas shown, never empty
        double Scale = 1;            // image pixels per canvas pixel
        int32_t ImageWidth = 1;
        int32_t ImageHeight = 1;
        std::string Label;       // "doc1", "Layer 'Sky'" or "Layers 'a', 'b'"
        std::string Background;  // "checker" unless given
    };

    // Everything decided before pixels: the layers ("layer", "layers", "hide"), the region, the scale
    // ("zoom" or "max_size") and the image size. Tool refusals for names that match no layer, a region
    // that misses the canvas or lacks a member, and a zoom that is not above 0.
    static Plan Prepare(const EditorSession::Open& open, const ToolArguments& arguments);
    // The line of text before the picture.
    static std::string Summary(const Plan& plan);
    // The plan's region of the flattened canvas, scaled and laid on the backdrop, as PNG bytes. Only the
    // region is rendered; a picture smaller than the region is rendered, reduced, laid on its backdrop and
    // encoded band by band (BandBytes at a time) where the document allows it, so a large document is
    // never flattened whole beside its own pixels, nor its picture held beside the file. The bytes are
    // those of the whole canvas flattened, cut and scaled.
    static std::vector<uint8_t> Picture(const Plan& plan);
    static constexpr int64_t BandBytes = int64_t(8) << 20;

    // Lays the picture on the backdrop the word names (PreviewPictures::LayOnBackdrop): 255 for "white", 0
    // for "black", nothing at all for "transparent", and the checkerboard for any other word.
    // `firstRow` is the picture row the image's top row stands for, where it is a band of the picture.
    static void Backdrop(PixelBuffer& image, std::string_view background, int32_t firstRow = 0);
};

}  // namespace ormolite
