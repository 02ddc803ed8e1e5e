#pragma once
// The one operation through which text settings become a layer's pixels. A rendering changes size
// whenever the text, font or warp changes, so the new image is placed to keep the text's anchor (where
// the first baseline meets the alignment edge) on the same document point as before, or to put it on a
// point the caller names; the layer's rotation, flips, sampling and scale carry over.
#include <optional>

#include "core/model/CanvasDocument.h"
#include "core/base/Geometry.h"
#include "core/text/GlyphSource.h"
#include "core/model/LayerText.h"

namespace ormolite {

namespace TextPlacement {

// A copy of `layer` holding `text` rendered: Image and Text.Rendered are the new buffer (the returned
// layer owns its one reference), Text's anchor is where the rendering put it, Shape is cleared, and
// every other field is kept. The previous image is not released: documents and their history own it.
//  - with `at`: the layer comes back unrotated and unflipped at scale 1, its sampling kept, with the
//    anchor exactly at `at`;
//  - else, for a layer with an image and a text: shown at the scale of the old rendering, with the new
//    anchor where the old anchor stood in the document;
//  - else: the anchor lands on the transform's origin, at scale 1.
// Errors of rendering pass through; nothing is allocated then.
ImageLayer Set(const ImageLayer& layer, const LayerText& text, IGlyphSource& glyphs,
               std::optional<Point> at = std::nullopt);

}  // namespace TextPlacement

}  // namespace ormolite
