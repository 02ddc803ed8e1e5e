#include "shell/platform/windows/DirectWriteTextMeasure.h"

#include <cmath>
#include <optional>

#include "core/base/Errors.h"
#include "shell/platform/windows/GraphicsDevice.h"
#include "shell/platform/windows/StartupTrace.h"
#include "shell/platform/windows/Win32.h"

namespace ormolite::shell {

using Microsoft::WRL::ComPtr;

namespace {

// DirectWrite refuses negative and NaN layout sizes; an empty box lays out as nothing.
float LayoutLength(float length) { return std::isfinite(length) && length > 0 ? length : 0.0f; }

// Reads back what a layout draws: each glyph run's glyph indices against the characters they stand for.
// A character whose glyphs are all the empty glyph (index 0) is drawn as a box.
class GlyphRunReader final : public IDWriteTextRenderer {
public:
    // Each missing character is kept once, in the order first seen. U+FFFD stands for a run that
    // had an empty glyph but came without its characters.
    std::u32string Missing;

    // IDWritePixelSnapping is answered too, since the renderer interface derives from it.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (IsEqualIID(id, __uuidof(IUnknown)) || IsEqualIID(id, __uuidof(IDWritePixelSnapping)) ||
            IsEqualIID(id, __uuidof(IDWriteTextRenderer))) {
            *object = static_cast<IDWriteTextRenderer*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override { return --references_; }  // lives on the caller's stack

    // Snapping off, an identity transform and one pixel per DIP: drawing only reports runs and
    // alters nothing.
    HRESULT STDMETHODCALLTYPE IsPixelSnappingDisabled(void*, BOOL* disabled) override {
        *disabled = TRUE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCurrentTransform(void*, DWRITE_MATRIX* transform) override {
        *transform = DWRITE_MATRIX{1, 0, 0, 1, 0, 0};
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPixelsPerDip(void*, FLOAT* pixels) override {
        *pixels = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DrawGlyphRun(void*, FLOAT, FLOAT, DWRITE_MEASURING_MODE, const DWRITE_GLYPH_RUN* run,
                                           const DWRITE_GLYPH_RUN_DESCRIPTION* description, IUnknown*) override {
        if (!run || !run->glyphIndices) return S_OK;
        const UINT32 glyphs = run->glyphCount;
        if (!description || !description->string || !description->clusterMap) {
            // Without the characters, an empty glyph still means a box somewhere in the run.
            for (UINT32 g = 0; g < glyphs; ++g)
                if (run->glyphIndices[g] == 0) {
                    // U+FFFD is added at most once per such run, but several runs can each add
                    // one.
                    Missing += U'\uFFFD';
                    break;
                }
            return S_OK;
        }
        const UINT32 length = description->stringLength;
        for (UINT32 i = 0; i < length;) {
            // The character (a surrogate pair counts as one) and the glyphs of its cluster.
            char32_t c = description->string[i];
            UINT32 units = 1;
            // A high surrogate followed by a low one forms one code point, for example D83D DE00
            // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A lone high surrogate stays as its
            // own unit value.
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length) {
                const char32_t low = description->string[i + 1];
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    units = 2;
                }
            }
            // The cluster map gives each text position its cluster's first glyph. The cluster ends
            // at the next differing map value, or at the run's glyph count for the last cluster.
            // For example, a map {0, 0, 2} with 3 glyphs gives the first two characters glyphs
            // 0..1.
            const UINT32 first = description->clusterMap[i];
            UINT32 next = glyphs;
            for (UINT32 j = i + 1; j < length; ++j)
                if (description->clusterMap[j] != first) {
                    next = description->clusterMap[j];
                    break;
                }
            // A cluster with no glyphs is not counted as missing. Otherwise every glyph in the
            // cluster must be index 0.
            bool empty = first < glyphs && next > first;
            for (UINT32 g = first; empty && g < next && g < glyphs; ++g) empty = run->glyphIndices[g] == 0;
            if (empty && !Unseen(c) && Missing.find(c) == std::u32string::npos) Missing += c;
            i += units;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DrawUnderline(void*, FLOAT, FLOAT, const DWRITE_UNDERLINE*, IUnknown*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DrawStrikethrough(void*, FLOAT, FLOAT, const DWRITE_STRIKETHROUGH*, IUnknown*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DrawInlineObject(void*, FLOAT, FLOAT, IDWriteInlineObject*, BOOL, BOOL, IUnknown*) override {
        return S_OK;
    }

private:
    // Blanks and controls draw nothing whatever glyph they get.
    static bool Unseen(char32_t c) { return c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0x200B || c == 0xFEFF || c == 0x3000; }

    ULONG references_ = 1;
};

}  // namespace

// Only the factory is made here; it throws on failure.
DirectWriteTextMeasure::DirectWriteTextMeasure() {
    const HRESULT made = DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                             reinterpret_cast<IUnknown**>(factory_.GetAddressOf()));
    if (FAILED(made) || !factory_) throw InvalidOperationError("DWriteCreateFactory failed: " + HexCode(made));
}

const std::vector<std::string>& DirectWriteTextMeasure::Fallbacks(const std::string& locale) {
    static const std::vector<std::string> korean = {"Malgun Gothic", "Gulim", "Dotum", "NanumGothic",
                                                    "NanumBarunGothic", "Noto Sans CJK KR", "UnDotum"};
    static const std::vector<std::string> others = {"Segoe UI", "Tahoma", "Arial", "Liberation Sans", "DejaVu Sans",
                                                    "Noto Sans"};
    // A case-sensitive prefix test: "ko-kr" gets the Korean list, while "KO-kr" and "en-us" get
    // the other one.
    return locale.rfind("ko", 0) == 0 ? korean : others;
}

const std::wstring& DirectWriteTextMeasure::InstalledFamily(const std::string& family, const std::string& locale) {
    // The key is family and locale, for example "Segoe UI|ko-kr". The returned reference stays
    // valid because unordered_map values keep their addresses.
    const std::string key = family + "|" + locale;
    if (const auto found = families_.find(key); found != families_.end()) return found->second;
    // If the collection cannot be loaded this throws and caches nothing, so the next call tries
    // again.
    if (!collection_) {
        const HRESULT listed = factory_->GetSystemFontCollection(&collection_, FALSE);
        if (FAILED(listed) || !collection_)
            throw InvalidOperationError("GetSystemFontCollection failed: " + HexCode(listed));
        catalogue_ = std::make_unique<DirectWriteFamilies>(factory_.Get(), collection_.Get());
        standIns_ = std::make_unique<StandInFamilies>(*catalogue_, std::vector<std::string>{});
        StartupTrace::Mark("system font collection");
    }
    // The choice is made for weight 400, upright, with the locale's fallback list and sample text.
    const std::optional<std::string> chosen = FamilyChoice::Choose(
        *catalogue_, TextFace{family, 400, false}, Fallbacks(locale), FamilyChoice::LanguageSample(locale), locale);
    StartupTrace::Mark(("interface family for " + key + ": " + chosen.value_or("none")).c_str());
    // When nothing is chosen, the requested name is kept as it is.
    return families_.emplace(key, Win32::Utf8ToWide(chosen ? *chosen : family)).first->second;
}

IDWriteTextFormat* DirectWriteTextMeasure::FormatOf(const TextFormat& format) {
    const std::string key = format.ToString();
    if (const auto found = formats_.find(key); found != formats_.end()) return found->second.Get();

    // The size is checked only on a cache miss. This rejects zero, negatives, infinities and NaN,
    // since NaN fails the > 0 test.
    if (!(format.Size > 0) || !std::isfinite(format.Size))
        throw ArgumentOutOfRangeError("format", "a text format needs a positive size");
    const std::wstring& family = InstalledFamily(format.Family, format.Locale);
    const std::wstring locale = Win32::Utf8ToWide(format.Locale);
    ComPtr<IDWriteTextFormat> made;
    // The style is always normal; the weight is cast as given.
    const HRESULT created = factory_->CreateTextFormat(
        family.c_str(), nullptr, static_cast<DWRITE_FONT_WEIGHT>(format.Weight), DWRITE_FONT_STYLE_NORMAL,
        DWRITE_FONT_STRETCH_NORMAL, format.Size, locale.c_str(), &made);
    if (FAILED(created) || !made) throw InvalidOperationError("CreateTextFormat failed: " + HexCode(created));
    made->SetTextAlignment(format.Align == TextAlign::Centre ? DWRITE_TEXT_ALIGNMENT_CENTER
                                                             : DWRITE_TEXT_ALIGNMENT_LEADING);
    made->SetParagraphAlignment(format.Paragraph == ParagraphAlign::Centre ? DWRITE_PARAGRAPH_ALIGNMENT_CENTER
                                                                           : DWRITE_PARAGRAPH_ALIGNMENT_NEAR);
    made->SetWordWrapping(format.Wrap ? DWRITE_WORD_WRAPPING_WRAP : DWRITE_WORD_WRAPPING_NO_WRAP);
    // The raw pointer is taken before the move; the map's ComPtr keeps the format alive.
    IDWriteTextFormat* pointer = made.Get();
    formats_.emplace(key, std::move(made));
    return pointer;
}

ComPtr<IDWriteTextLayout> DirectWriteTextMeasure::Layout(std::string_view text, const TextFormat& format,
                                                         float maxWidth, float maxHeight) {
    IDWriteTextFormat* made = FormatOf(format);
    const std::wstring wide = Win32::Utf8ToWide(text);
    ComPtr<IDWriteTextLayout> layout;
    const HRESULT created = factory_->CreateTextLayout(wide.c_str(), static_cast<UINT32>(wide.size()), made,
                                                       LayoutLength(maxWidth), LayoutLength(maxHeight), &layout);
    if (FAILED(created) || !layout) throw InvalidOperationError("CreateTextLayout failed: " + HexCode(created));
    const TextFace face{Win32::WideToUtf8(InstalledFamily(format.Family, format.Locale)), format.Weight, false};
    std::unordered_map<char32_t, std::wstring>& standIns = standInFor_[std::to_string(face.Weight) + "|" + face.Family];
    for (UINT32 i = 0; i < wide.size();) {
        char32_t c = wide[i];
        UINT32 units = 1;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(wide[i + 1]) - 0xDC00);
            units = 2;
        }
        if (c > 0x20) {
            auto found = standIns.find(c);
            if (found == standIns.end()) found = standIns.emplace(c, StandInFor(face, c)).first;
            // The range is in UTF-16 units, so a surrogate pair gets a range of length 2.
            if (!found->second.empty()) layout->SetFontFamilyName(found->second.c_str(), DWRITE_TEXT_RANGE{i, units});
        }
        i += units;
    }
    return layout;
}

std::wstring DirectWriteTextMeasure::StandInFor(const TextFace& face, char32_t c) {
    const char32_t one[] = {c};
    const std::u32string_view letter(one, 1);
    if (catalogue_->Writes(face, letter)) return {};
    // The listed families are few and mostly installed; the rule's last step tries every installed family,
    // which under Wine cost a quarter of a second of start-up for the drop-down arrow alone.
    for (const std::string& locale : {std::string("en-us"), std::string("ko-kr")})
        for (const std::string& family : Fallbacks(locale))
            if (catalogue_->Writes(face.WithFamily(family), letter)) return Win32::Utf8ToWide(family);
    // Every result goes to the start-up trace, with the code point written in decimal.
    const std::optional<std::string> standIn = standIns_->For(face, c);
    StartupTrace::Mark(("stand-in for U+" + std::to_string(uint32_t(c)) + ": " + standIn.value_or("none")).c_str());
    return standIn ? Win32::Utf8ToWide(*standIn) : std::wstring();
}

std::u32string DirectWriteTextMeasure::MissingGlyphs(std::string_view text, const TextFormat& format) {
    // Empty text has nothing missing and builds no layout.
    if (text.empty()) return {};
    // Unbounded, so that every character is laid out and none is cut off by the box.
    const ComPtr<IDWriteTextLayout> layout = Layout(text, format, 100000, 100000);
    GlyphRunReader reader;
    // If drawing fails, a single U+FFFD reports that something is missing without naming what.
    if (FAILED(layout->Draw(nullptr, &reader, 0, 0))) return U"\uFFFD";
    return reader.Missing;
}

// Width and height of the laid-out text; bad box sizes are turned into 0 by LayoutLength. Throws
// if any DirectWrite step fails.
Size DirectWriteTextMeasure::Measure(std::string_view text, const TextFormat& format, float maxWidth,
                                     float maxHeight) {
    const ComPtr<IDWriteTextLayout> layout = Layout(text, format, maxWidth, maxHeight);
    DWRITE_TEXT_METRICS metrics{};
    const HRESULT read = layout->GetMetrics(&metrics);
    if (FAILED(read)) throw InvalidOperationError("GetMetrics failed: " + HexCode(read));
    return {metrics.width, metrics.height};
}

}  // namespace ormolite::shell
