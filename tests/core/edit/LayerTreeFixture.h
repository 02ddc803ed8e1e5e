#pragma once
// Small layer trees written as lists of named layers, a one-line picture of a tree, and the check of the
// tree rules that every layer command keeps.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/model/CanvasDocument.h"
#include "core/model/LayerAdjustment.h"

namespace ormolite::testing {

// One layer of a fixture tree; parent and clip name other layers of the same fixture.
struct FixtureLayer {
    std::string Name = {};
    std::string Parent = {};
    std::string Clip = {};
    bool Folder = false;
    bool Adjustment = false;
    PixelBufferPtr Image = {};
    LayerTransform Transform{{0, 0}, {10, 10}};
};

// A fixed id for a fixture name, so expectations can name layers.
inline Guid IdOf(const std::string& name) {
    std::array<uint8_t, 16> bytes{};
    bytes[0] = 0x7E;
    for (size_t i = 0; i < name.size() && i < 15; ++i) bytes[i + 1] = static_cast<uint8_t>(name[i]);
    return Guid(bytes);
}

inline ImageLayerPtr MakeLayer(const FixtureLayer& row) {
    ImageLayer layer;
    layer.Id = IdOf(row.Name);
    layer.Name = row.Name;
    layer.Transform = row.Transform;
    layer.IsGroup = row.Folder;
    layer.Image = row.Image;
    if (!row.Parent.empty()) layer.ParentId = IdOf(row.Parent);
    if (!row.Clip.empty()) layer.MaskSourceId = IdOf(row.Clip);
    if (row.Adjustment) layer.Adjustment = LayerAdjustment();
    return std::make_shared<const ImageLayer>(std::move(layer));
}

// A 100 x 100 document of the layers, bottom to top.
inline CanvasDocumentPtr Tree(const std::vector<FixtureLayer>& rows, int32_t width = 100, int32_t height = 100) {
    CanvasDocument doc;
    doc.Width = width;
    doc.Height = height;
    std::vector<ImageLayerPtr> layers;
    for (const FixtureLayer& row : rows) layers.push_back(MakeLayer(row));
    doc.Layers = EquatableList<ImageLayerPtr>(std::move(layers));
    return std::make_shared<const CanvasDocument>(std::move(doc));
}

// The tree bottom to top as "A B/F C~A": a layer's name, "[]" after a folder, "~" and its base's name
// when it is clipped, "/" and its folder's name when it has one; ids naming no layer show as "?".
inline std::string Picture(const CanvasDocument& doc) {
    std::unordered_map<Guid, std::string> names;
    for (const ImageLayerPtr& layer : doc.Layers) names.emplace(layer->Id, layer->Name);
    auto nameOf = [&](const Guid& id) {
        auto it = names.find(id);
        return it == names.end() ? std::string("?") : it->second;
    };
    std::string out;
    for (const ImageLayerPtr& layer : doc.Layers) {
        if (!out.empty()) out += ' ';
        out += layer->Name;
        if (layer->IsGroup) out += "[]";
        if (layer->MaskSourceId) out += "~" + nameOf(*layer->MaskSourceId);
        if (layer->ParentId) out += "/" + nameOf(*layer->ParentId);
    }
    return out;
}

// The rules of the layer tree: ids are unique; a parent is an existing folder; folders carry no image;
// no cycle of parents; among siblings a mask stands directly above its base or above other masks of the
// same base, and a base is neither a folder, nor clipped, nor an adjustment layer.
inline void ExpectTreeRules(const CanvasDocument& doc) {
    std::unordered_map<Guid, const ImageLayer*> byId;
    for (const ImageLayerPtr& layer : doc.Layers) {
        EXPECT_TRUE(byId.emplace(layer->Id, layer.get()).second) << "duplicate id " << layer->Name;
        if (layer->IsGroup) {
            EXPECT_FALSE(layer->Image) << "folder with an image " << layer->Name;
        }
    }
    std::map<std::string, const ImageLayer*> base;  // the open run per folder (key: parent id text)
    for (const ImageLayerPtr& layer : doc.Layers) {
        int steps = 0;
        for (const ImageLayer* p = layer.get(); p->ParentId; ++steps) {
            auto it = byId.find(*p->ParentId);
            ASSERT_NE(it, byId.end()) << layer->Name << "'s parent is missing";
            ASSERT_TRUE(it->second->IsGroup) << layer->Name << "'s parent is no folder";
            ASSERT_LT(steps, 256) << layer->Name << " is inside itself";
            p = it->second;
        }
        std::string key = layer->ParentId ? layer->ParentId->ToString() : std::string();
        const ImageLayer*& open = base[key];
        if (!layer->MaskSourceId) {
            open = layer->IsGroup ? nullptr : layer.get();
            continue;
        }
        EXPECT_FALSE(layer->IsGroup) << "clipped folder " << layer->Name;
        ASSERT_NE(open, nullptr) << layer->Name << " is clipped without a base below it";
        EXPECT_EQ(*layer->MaskSourceId, open->Id) << layer->Name << " is separated from its base";
        EXPECT_FALSE(open->Adjustment) << layer->Name << " is clipped to an adjustment layer";
    }
}

}  // namespace ormolite::testing
