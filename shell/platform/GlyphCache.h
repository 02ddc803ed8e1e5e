#pragma once
// What the platforms' glyph sources (DirectWrite, FreeType) share: the glyph cache keyed by face and code
// point, and the order in which a glyph is looked for: the face itself, then each fallback family other
// than the face's own (names compared ignoring ASCII case), then the installed family that the stand-in
// rule chooses for the character (core/text/FamilyChoice.h), then the missing glyph. Every answer, the
// missing glyph included, is cached for the life of the cache. One thread at a time.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/text/FamilyChoice.h"
#include "core/text/GlyphSource.h"

namespace ormolite::shell {

struct TextFaceHash {
    size_t operator()(const TextFace& f) const { return size_t(f.Hash()); }
};

inline bool SameFamilyName(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

class GlyphCache {
public:
    // `from(face, codePoint)` gives the face's own glyph, or none when the face is unresolved or lacks it.
    // `standIns` may be null (no stand-ins beyond the listed fallbacks).
    template <class From>
    GlyphShape Get(const TextFace& face, int32_t codePoint, const std::vector<std::string>& fallbacks, From&& from,
                   StandInFamilies* standIns = nullptr) {
        Key key{face, codePoint};
        auto found = glyphs_.find(key);
        if (found != glyphs_.end()) return found->second;
        std::optional<GlyphShape> shape = from(face, codePoint);
        for (size_t i = 0; !shape && i < fallbacks.size(); ++i)
            if (!SameFamilyName(fallbacks[i], face.Family)) shape = from(face.WithFamily(fallbacks[i]), codePoint);
        if (!shape && standIns && codePoint >= 0)
            if (const std::optional<std::string> family = standIns->For(face, char32_t(codePoint)))
                shape = from(face.WithFamily(*family), codePoint);
        GlyphShape answer = shape ? *shape : GlyphShape::Missing();
        glyphs_.emplace(std::move(key), answer);
        return answer;
    }

private:
    struct Key {
        TextFace Face;
        int32_t CodePoint;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const { return size_t(k.Face.Hash() * 31 + uint64_t(uint32_t(k.CodePoint))); }
    };
    std::unordered_map<Key, GlyphShape, KeyHash> glyphs_;
};

}  // namespace ormolite::shell
