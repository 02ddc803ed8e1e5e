/*
 * Builds layers and documents from plain arguments so tests can compare orders: TreeLayer fills a
 * layer's name, parent, group flag and clipping base, TreeDocument keeps the layers in the order
 * given, and TreeNames reads that order back.
 */
#pragma once
// Small layer trees for the workspace tests: pixel-less 10 x 10 layers on a 100 x 50 canvas.
#include <optional>
#include <string>
#include <vector>

#include "core/model/CanvasDocument.h"

namespace ormolite::testing {

inline ImageLayerPtr TreeLayer(const char* name, std::optional<Guid> parent = std::nullopt, bool group = false,
                               std::optional<Guid> clippedTo = std::nullopt) {
    ImageLayer layer;
    layer.Name = name;
    layer.Transform = LayerTransform{{0, 0}, {10, 10}};
    layer.ParentId = parent;
    layer.IsGroup = group;
    layer.MaskSourceId = clippedTo;
    // Answered as a const shared layer, the form a document's layer list holds.
    return std::make_shared<const ImageLayer>(std::move(layer));
}

inline CanvasDocument TreeDocument(std::vector<ImageLayerPtr> layers) {
    CanvasDocument document;
    document.Width = 100;
    document.Height = 50;
    document.Layers = EquatableList<ImageLayerPtr>(std::move(layers));
    return document;
}

// The layer names bottom first.
inline std::vector<std::string> TreeNames(const CanvasDocument& document) {
    std::vector<std::string> names;
    for (const ImageLayerPtr& layer : document.Layers) names.push_back(layer->Name);
    return names;
}

}  // namespace ormolite::testing
