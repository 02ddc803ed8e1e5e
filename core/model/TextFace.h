#pragma once
// The face a text run asks for. It belongs to the document (every text layer names one); the text engine and
// the platform's glyph sources resolve it.
#include <cstdint>
#include <string>
#include <utility>

namespace ormolite {

// Selects a face; the glyph source resolves it (and falls back) as it sees fit. Families compare by
// ordinal equality, so "Arial" and "arial" are different faces.
struct TextFace {
    std::string Family;
    int32_t Weight = 400;
    bool Italic = false;

    TextFace WithFamily(std::string v) const { return {std::move(v), Weight, Italic}; }
    TextFace WithWeight(int32_t v) const { return {Family, v, Italic}; }
    TextFace WithItalic(bool v) const { return {Family, Weight, v}; }

    friend bool operator==(const TextFace&, const TextFace&) = default;
    uint64_t Hash() const;
    std::string ToString() const;
};

}  // namespace ormolite
