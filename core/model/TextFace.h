#pragma once
// The face a text run asks for. It belongs to the document (every text layer names one); the text engine and
// the platform's glyph sources resolve it.
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "core/base/Record.h"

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

    static constexpr std::string_view TypeName = "TextFace";
    static constexpr auto Members() {
        return std::tuple{RecordMember("Family", &TextFace::Family), RecordMember("Weight", &TextFace::Weight), RecordMember("Italic", &TextFace::Italic)};
    }
    friend bool operator==(const TextFace& a, const TextFace& b) { return MembersEqual(a, b); }
    uint64_t Hash() const { return MembersHash(*this); }
    std::string ToString() const { return PrintMembers(*this).Finish(); }
};

}  // namespace ormolite
