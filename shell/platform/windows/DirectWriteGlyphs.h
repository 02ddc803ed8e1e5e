#pragma once
// The Windows glyph source: font metrics, glyph outlines in em and pair kerning from the fonts installed
// on the machine, through DirectWrite's COM interfaces; and the list of installed families.
//
// Every answer is cached for the life of the instance (faces, failed faces included, glyphs, glyph
// indices, kerning readers, family lists): text layout asks for the same glyphs on every edit. Only
// starting DirectWrite can fail; every later failure becomes a fallback answer (the unresolved face's
// metrics, the fallback fonts, an installed family that writes the character, then the missing glyph,
// kerning 0). One thread at a time; nothing is locked.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <windows.h>
#include <dwrite.h>
#include <wrl/client.h>

#include "core/text/FontKerning.h"
#include "core/text/GlyphSource.h"
#include "shell/platform/FontFamilyName.h"
#include "shell/platform/GlyphCache.h"
#include "shell/platform/windows/DirectWriteFamilies.h"

namespace ormolite::shell {

class DirectWriteGlyphs final : public IGlyphSource {
public:
    // Families tried, in order, for characters that a face lacks.
    static const std::vector<std::string>& Fallbacks();

    // Invalid-operation errors "DWriteCreateFactory failed: 0x<code>" and
    // "GetSystemFontCollection failed: 0x<code>".
    DirectWriteGlyphs();
    ~DirectWriteGlyphs() override { Dispose(); }
    DirectWriteGlyphs(const DirectWriteGlyphs&) = delete;
    DirectWriteGlyphs& operator=(const DirectWriteGlyphs&) = delete;

    // The process's one instance, made on first use.
    static DirectWriteGlyphs& Shared();

    FontMetricsEm Metrics(const TextFace& face) override;
    GlyphShape Glyph(const TextFace& face, int32_t codePoint) override;
    double Kerning(const TextFace& face, int32_t left, int32_t right) override;
    std::optional<std::string> DrawnWith(const TextFace& face, std::string_view text) override;

    // The installed families sorted by Shown (case-insensitively, by the user's locale), families whose
    // name starts with "@" left out; the same list object on later calls with the same flag.
    FontFamilyList Families(bool korean);

    // Releases the resolved faces, the collection and the factory; the other caches stay.
    void Dispose();

private:
    // A resolved face with what is cached per font face: its glyph indices and its kerning reader.
    struct Face {
        Microsoft::WRL::ComPtr<IDWriteFontFace> Pointer;
        double UnitsPerEm = 1;
        FontMetricsEm Metrics;
        std::unordered_map<int32_t, uint16_t> Indices;  // 0: not in the font
        bool KerningRead = false;
        std::shared_ptr<FontKerning> Kerning;           // none: no usable table
    };
    Face* Resolve(const TextFace& face);
    std::optional<GlyphShape> GlyphFrom(const TextFace& face, int32_t codePoint);
    static uint16_t GlyphIndex(Face& face, int32_t codePoint);
    static std::vector<uint8_t> Table(IDWriteFontFace* face, const char (&tag)[5]);
    static std::optional<std::string> Localized(IDWriteLocalizedStrings* names, const wchar_t* locale);

    Microsoft::WRL::ComPtr<IDWriteFactory> factory_;
    Microsoft::WRL::ComPtr<IDWriteFontCollection> collection_;
    std::unordered_map<TextFace, std::optional<Face>, TextFaceHash> faces_;
    GlyphCache glyphs_;
    FontFamilyList families_[2];
    // Made with the collection and dropped before it: characters that neither a face nor the fallback
    // fonts have come from an installed family that writes them (Windows without Malgun Gothic, Wine).
    std::unique_ptr<DirectWriteFamilies> catalogue_;
    std::unique_ptr<StandInFamilies> standIns_;
};

}  // namespace ormolite::shell
