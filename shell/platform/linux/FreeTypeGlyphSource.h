#pragma once
// The glyph source of the Linux program (the tests and the headless automation server): fontconfig
// finds families and lists them, FreeType reads metrics, outlines and the raw "GPOS" and "kern" tables.
// It behaves as the Windows glyph source does: a family that no installed font has gives the fixed
// metrics (0.9, 0.25, 0) and glyphs from the fallback fonts, tried in order, then from the installed family
// that the stand-in rule (core/text/FamilyChoice.h) chooses through fontconfig; a character that no font
// has gives advance 0.5 and no figures; every answer is cached for the life of the instance.
//
// Used from one thread at a time; none of the caches is locked.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/text/FontKerning.h"
#include "core/text/FamilyChoice.h"
#include "core/text/GlyphSource.h"
#include "shell/platform/FontFamilyName.h"
#include "shell/platform/GlyphCache.h"

struct FT_LibraryRec_;
struct _FcConfig;
struct _FcPattern;

namespace ormolite::shell {

class FreeTypeGlyphSource final : public IGlyphSource, public IFamilyCatalogue {
public:
    // Families tried, in order, for characters that a face lacks. NanumGothic comes first so that Korean
    // text renders whatever face it asks for.
    static const std::vector<std::string>& DefaultFallbacks();

    // Throws an invalid-operation error when FreeType or fontconfig cannot be started.
    FreeTypeGlyphSource();
    explicit FreeTypeGlyphSource(std::vector<std::string> fallbacks);
    ~FreeTypeGlyphSource() override;
    FreeTypeGlyphSource(const FreeTypeGlyphSource&) = delete;
    FreeTypeGlyphSource& operator=(const FreeTypeGlyphSource&) = delete;

    // One instance for the whole process, made on first use.
    static FreeTypeGlyphSource& Shared();

    FontMetricsEm Metrics(const TextFace& face) override;
    GlyphShape Glyph(const TextFace& face, int32_t codePoint) override;
    double Kerning(const TextFace& face, int32_t left, int32_t right) override;
    std::optional<std::string> DrawnWith(const TextFace& face, std::string_view text) override;

    // The family catalogue over fontconfig: a family is installed when fontconfig's match for it is of
    // that family; the system's fallback is fontconfig's sorted list for the letters' character set and the
    // locale's language.
    bool Installed(const std::string& family) override;
    bool Writes(const TextFace& face, std::u32string_view letters) override;
    std::vector<std::string> SystemFallbacks(const TextFace& face, std::u32string_view letters,
                                             const std::string& locale) override;
    std::vector<std::string> Families() override;

    // The installed families sorted by Shown (case-insensitively); the same list object on later calls
    // with the same flag.
    FontFamilyList Families(bool korean);

    // The font file a face resolves to (empty when it does not resolve); for diagnostics and tests.
    std::string ResolvedFile(const TextFace& face);

private:
    struct FontFile;
    FontFile* Resolve(const TextFace& face);
    void AskForOutlinesOf(const TextFace& face, _FcPattern* pattern) const;
    FontFile* OpenFile(const std::string& path, int index);
    std::optional<GlyphShape> GlyphFrom(const TextFace& face, int32_t codePoint);
    static uint32_t GlyphIndex(FontFile& file, int32_t codePoint);

    FT_LibraryRec_* library_ = nullptr;
    _FcConfig* config_ = nullptr;
    std::vector<std::string> fallbacks_;
    std::unordered_map<std::string, std::unique_ptr<FontFile>> files_;  // by path and face index
    std::unordered_map<TextFace, FontFile*, TextFaceHash> faces_;           // null: did not resolve
    GlyphCache glyphs_;
    FontFamilyList families_[2];
    StandInFamilies standIns_{*this, fallbacks_};
};

}  // namespace ormolite::shell
