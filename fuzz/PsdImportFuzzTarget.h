#pragma once
// What the PSD import fuzzer checks for one input, shared with the test that replays kept inputs.
#include <span>
#include <string>
#include <vector>

#include "core/project/ProjectException.h"
#include "core/psd/PsdFile.h"
#include "core/psd/PsdFormat.h"
#include "core/psd/PsdImport.h"
#include "core/render/EffectRendering.h"

namespace ormolite::fuzzing {

// The pixels an import of the file would hold at most: the canvas and every layer's window (a layer
// beyond the size limits keeps its canvas part only), in 64 bits.
inline int64_t ImportPixels(const PsdFile& file) {
    int64_t pixels = int64_t{file.Width} * file.Height;
    for (const auto& layer : file.Layers) {
        const int64_t w = layer.Rect.Width(), h = layer.Rect.Height();
        if (w > PsdLimits::CanvasSide || h > PsdLimits::CanvasSide || w * h > PsdLimits::CanvasArea)
            pixels += int64_t{file.Width} * file.Height;
        else
            pixels += w * h;
        if (layer.Mask) pixels += layer.Mask->Rect.Width() * layer.Mask->Rect.Height() + layer.Mask->RealRect.Width() * layer.Mask->RealRect.Height();
    }
    return pixels;
}

// Any bytes as a document: the import answers one or fails with the project error, and either way every
// buffer it made belongs to the document or is released. Files whose layers would hold more than 16
// million pixels are left out to keep the fuzzer quick (the import takes them like any other).
inline std::string CheckImportBytes(std::span<const uint8_t> bytes) {
    try {
        if (ImportPixels(PsdFile::Read(std::vector<uint8_t>(bytes.begin(), bytes.end()))) > 16'000'000) return {};
    } catch (const ProjectException&) {
        return {};
    }
    EffectRendering::ClearCache();
    const int32_t before = PixelBuffer::LiveCount();
    static const std::vector<std::string> fonts{"Arial", "Malgun Gothic", "Times New Roman"};
    try {
        PsdImportResult result = PsdImport::Read(std::vector<uint8_t>(bytes.begin(), bytes.end()), std::span<const std::string>(fonts));
        for (const ImageLayerPtr& layer : result.Document->Layers) {
            if (layer->Image) {
                if (layer->Image->IsReleased()) return "a layer's image was released";
                layer->Image->Release();
            }
            if (layer->Mask) {
                if (!layer->Mask->Coverage || layer->Mask->Coverage->IsReleased()) return "a mask has no coverage";
                layer->Mask->Coverage->Release();
            }
        }
    } catch (const ProjectException&) {
    }
    EffectRendering::ClearCache();
    if (PixelBuffer::LiveCount() != before) return "the import left buffers behind";
    return {};
}

}  // namespace ormolite::fuzzing
