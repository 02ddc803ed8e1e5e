#pragma once
// The "TySh" block written for a live text layer: the type transform (the layer's placement as a
// 2 x 3 matrix about the text anchor), a "TxLr" descriptor carrying the paragraph text and the text
// engine data, a warp descriptor and zero bounds. Other editors re-lay the text from these; the layer's
// pixels are written beside them, so a reader that ignores the block still shows the same picture.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/model/CanvasDocument.h"
#include "core/psd/EngineData.h"
#include "core/psd/PsdWriter.h"

namespace ormolite::PsdTypeBlock {

// The block, or none when the layer is not live text (no settings, no pixels, or an image that is no
// longer the text's own rendering).
std::optional<PsdBlockWriter> Writer(const ImageLayer& layer);

// The PostScript name written for a style: a few families by their known names, any other by its letters
// and digits ("ArialMT" when none are left), then the weight and italic suffix.
std::string PostScriptName(const LayerText& style);

// "warp" followed by the style's name; "warpNone" for no warp.
std::string WarpName(TextWarpStyle style);

// The text as the engine stores it (every line break one carriage return) and its character runs; the
// runs cover one more unit than the text, for the closing carriage return the engine data adds.
std::pair<std::string, std::vector<EngineData::StyleRun>> Paragraphs(const LayerText& text);

}  // namespace ormolite::PsdTypeBlock
