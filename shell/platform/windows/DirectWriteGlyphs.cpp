#include "shell/platform/windows/DirectWriteGlyphs.h"

#include <algorithm>

#include "core/base/Errors.h"
#include "shell/platform/windows/GraphicsDevice.h"
#include "shell/platform/windows/Win32.h"

namespace ormolite::shell {

using Microsoft::WRL::ComPtr;

namespace {

// Outlines are asked for at this em size so that the float coordinates keep their precision; they are
// scaled back to em in single precision (the FreeType source on Linux does the same).
constexpr float EmSize = 2048;

// Receives a glyph run's outline as DirectWrite hands it over (cubic Beziers and lines, y downwards) and
// keeps it as figures in em.
class OutlineCollector final : public IDWriteGeometrySink {
public:
    // Finished figures in em, filled as DirectWrite ends each figure.
    std::vector<GlyphFigure> Figures;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (IsEqualIID(id, __uuidof(IUnknown)) || IsEqualIID(id, __uuidof(ID2D1SimplifiedGeometrySink))) {
            *object = static_cast<IDWriteGeometrySink*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override { return --references_; }  // lives on the caller's stack

    // Fill mode and segment flags are ignored; only geometry is kept.
    void STDMETHODCALLTYPE SetFillMode(D2D1_FILL_MODE) override {}
    void STDMETHODCALLTYPE SetSegmentFlags(D2D1_PATH_SEGMENT) override {}
    // Starts a new figure: the start point is converted to em and earlier segments are discarded.
    void STDMETHODCALLTYPE BeginFigure(D2D1_POINT_2F start, D2D1_FIGURE_BEGIN) override {
        open_ = true;
        start_ = Em(start);
        segments_.clear();
    }
    void STDMETHODCALLTYPE AddLines(const D2D1_POINT_2F* points, UINT32 count) override {
        // Points that arrive outside an open figure are dropped.
        if (!open_) return;
        for (UINT32 i = 0; i < count; ++i) segments_.push_back(GlyphSegment::Line(Em(points[i])));
    }
    void STDMETHODCALLTYPE AddBeziers(const D2D1_BEZIER_SEGMENT* beziers, UINT32 count) override {
        if (!open_) return;
        for (UINT32 i = 0; i < count; ++i)
            segments_.push_back(GlyphSegment::Curve(Em(beziers[i].point1), Em(beziers[i].point2), Em(beziers[i].point3)));
    }
    void STDMETHODCALLTYPE EndFigure(D2D1_FIGURE_END) override {
        // A figure without segments is dropped. The clear after the move leaves segments_ empty
        // whatever state the move left it in.
        if (open_ && !segments_.empty())
            Figures.push_back({start_, std::make_shared<const std::vector<GlyphSegment>>(std::move(segments_))});
        segments_.clear();
        open_ = false;
    }
    HRESULT STDMETHODCALLTYPE Close() override { return S_OK; }

private:
    // Divides by the request size, so at EmSize 2048 a coordinate of 1024 becomes 0.5 em. The
    // product is taken in float before widening to double.
    static Point Em(D2D1_POINT_2F p) {
        constexpr float scale = 1.0f / EmSize;
        return {double(p.x * scale), double(p.y * scale)};
    }

    ULONG references_ = 1;
    bool open_ = false;
    Point start_;
    std::vector<GlyphSegment> segments_;
};

}  // namespace

const std::vector<std::string>& DirectWriteGlyphs::Fallbacks() {
    // A function-local static, built on first call and shared by every instance.
    static const std::vector<std::string> fallbacks = {"Malgun Gothic", "Segoe UI Symbol", "Segoe UI Emoji"};
    return fallbacks;
}

// Throws if the factory or the system collection cannot be made. The catalogue receives raw
// pointers owned by this object's ComPtrs.
DirectWriteGlyphs::DirectWriteGlyphs() {
    const HRESULT made = DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                             reinterpret_cast<IUnknown**>(factory_.GetAddressOf()));
    if (FAILED(made) || !factory_) throw InvalidOperationError("DWriteCreateFactory failed: " + HexCode(made));
    // FALSE: the collection is not checked for newly installed fonts.
    const HRESULT listed = factory_->GetSystemFontCollection(&collection_, FALSE);
    if (FAILED(listed) || !collection_) throw InvalidOperationError("GetSystemFontCollection failed: " + HexCode(listed));
    catalogue_ = std::make_unique<DirectWriteFamilies>(factory_.Get(), collection_.Get());
    standIns_ = std::make_unique<StandInFamilies>(*catalogue_, Fallbacks());
}

DirectWriteGlyphs& DirectWriteGlyphs::Shared() {
    // If the constructor throws, the static is left uninitialised and the next call tries again.
    static DirectWriteGlyphs* shared = new DirectWriteGlyphs();  // lives for the process
    return *shared;
}

void DirectWriteGlyphs::Dispose() {
    standIns_.reset();
    catalogue_.reset();
    faces_.clear();
    collection_.Reset();
    factory_.Reset();
}

// Faces are cached on first request, failures included.
DirectWriteGlyphs::Face* DirectWriteGlyphs::Resolve(const TextFace& face) {
    auto found = faces_.find(face);
    // A cached failure returns null at once.
    if (found != faces_.end()) return found->second ? &*found->second : nullptr;
    std::optional<Face> resolved;
    // The immediately invoked lambda lets each failed step return early and leave resolved empty.
    if (collection_) [&] {
        UINT32 index = 0;
        BOOL exists = FALSE;
        if (FAILED(collection_->FindFamilyName(Win32::Utf8ToWide(face.Family).c_str(), &index, &exists)) || !exists) return;
        ComPtr<IDWriteFontFamily> family;
        if (FAILED(collection_->GetFontFamily(index, &family))) return;
        ComPtr<IDWriteFont> font;
        const auto weight = DWRITE_FONT_WEIGHT(std::clamp(face.Weight, 1, 999));
        if (FAILED(family->GetFirstMatchingFont(weight, DWRITE_FONT_STRETCH_NORMAL,
                                                face.Italic ? DWRITE_FONT_STYLE_ITALIC : DWRITE_FONT_STYLE_NORMAL, &font)))
            return;
        ComPtr<IDWriteFontFace> fontFace;
        if (FAILED(font->CreateFontFace(&fontFace))) return;
        DWRITE_FONT_METRICS metrics{};
        fontFace->GetMetrics(&metrics);
        Face f;
        f.Pointer = fontFace;
        // At least 1, so a zero units-per-em value cannot divide by zero.
        f.UnitsPerEm = std::max<double>(metrics.designUnitsPerEm, 1);
        // Design units become em, for example an ascent of 1536 in a 2048-unit font gives 0.75.
        f.Metrics = {metrics.ascent / f.UnitsPerEm, metrics.descent / f.UnitsPerEm, metrics.lineGap / f.UnitsPerEm};
        resolved = std::move(f);
    }();
    // Empty results are stored too. unordered_map keeps element addresses across rehashing, so the
    // returned pointer stays valid while the entry exists.
    auto& stored = faces_.emplace(face, std::move(resolved)).first->second;
    return stored ? &*stored : nullptr;
}

FontMetricsEm DirectWriteGlyphs::Metrics(const TextFace& face) {
    const Face* resolved = Resolve(face);
    return resolved ? resolved->Metrics : FontMetricsEm::Unresolved();
}

GlyphShape DirectWriteGlyphs::Glyph(const TextFace& face, int32_t codePoint) {
    return glyphs_.Get(face, codePoint, Fallbacks(), [this](const TextFace& f, int32_t c) { return GlyphFrom(f, c); },
                       standIns_.get());
}

std::optional<std::string> DirectWriteGlyphs::DrawnWith(const TextFace& face, std::string_view text) {
    return standIns_ ? standIns_->DrawnWith(face, text) : std::nullopt;
}

// Returns nullopt when the face is unresolved or lacks the character (glyph index 0), so the
// caller can try other families. A present glyph without an outline, such as a blank, keeps its
// advance but has the missing shape.
std::optional<GlyphShape> DirectWriteGlyphs::GlyphFrom(const TextFace& face, int32_t codePoint) {
    Face* resolved = Resolve(face);
    if (!resolved) return std::nullopt;
    const uint16_t index = GlyphIndex(*resolved, codePoint);
    if (index == 0) return std::nullopt;
    // 0.5 em is kept only if the design metrics cannot be read; otherwise, for example, an advance
    // of 1024 in 2048 units gives 0.5.
    double advance = 0.5;
    DWRITE_GLYPH_METRICS metrics{};
    if (SUCCEEDED(resolved->Pointer->GetDesignGlyphMetrics(&index, 1, &metrics, FALSE)))
        advance = metrics.advanceWidth / resolved->UnitsPerEm;
    OutlineCollector collector;
    // One glyph at the origin. The two FALSE arguments ask for an upright, left-to-right run.
    const FLOAT advances[1] = {0};
    // On failure the figures collected so far are discarded so that no partial outline is kept.
    if (FAILED(resolved->Pointer->GetGlyphRunOutline(EmSize, &index, advances, nullptr, 1, FALSE, FALSE, &collector)))
        collector.Figures.clear();
    if (collector.Figures.empty()) return GlyphShape::Missing().WithAdvance(advance);
    return GlyphShape{advance, std::make_shared<const std::vector<GlyphFigure>>(std::move(collector.Figures))};
}

// Returns 0 when the face is unresolved or either character is not in the font.
double DirectWriteGlyphs::Kerning(const TextFace& face, int32_t left, int32_t right) {
    Face* resolved = Resolve(face);
    if (!resolved) return 0;
    const uint16_t l = GlyphIndex(*resolved, left), r = GlyphIndex(*resolved, right);
    if (l == 0 || r == 0) return 0;
    // The flag is set first, so fonts without usable tables are read only once.
    if (!resolved->KerningRead) {
        resolved->KerningRead = true;
        resolved->Kerning = FontKerning::Read(Table(resolved->Pointer.Get(), "GPOS"), Table(resolved->Pointer.Get(), "kern"),
                                              resolved->UnitsPerEm);
    }
    return resolved->Kerning ? resolved->Kerning->Pair(l, r) : 0;
}

// Indices are cached per face, including 0 for characters the font lacks and for failed lookups.
uint16_t DirectWriteGlyphs::GlyphIndex(Face& face, int32_t codePoint) {
    auto found = face.Indices.find(codePoint);
    if (found != face.Indices.end()) return found->second;
    const UINT32 point = UINT32(codePoint);
    UINT16 index = 0;
    if (FAILED(face.Pointer->GetGlyphIndices(&point, 1, &index))) index = 0;
    face.Indices.emplace(codePoint, index);
    return index;
}

// The tag is four letters plus the terminator, for example "GPOS". The bytes are copied because
// the table pointer is valid only until ReleaseFontTable; a missing table gives an empty vector.
std::vector<uint8_t> DirectWriteGlyphs::Table(IDWriteFontFace* face, const char (&tag)[5]) {
    const UINT32 name = DWRITE_MAKE_OPENTYPE_TAG(tag[0], tag[1], tag[2], tag[3]);
    const void* data = nullptr;
    UINT32 size = 0;
    void* context = nullptr;
    BOOL exists = FALSE;
    std::vector<uint8_t> bytes;
    if (SUCCEEDED(face->TryGetFontTable(name, &data, &size, &context, &exists)) && exists) {
        if (data) bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        face->ReleaseFontTable(context);
    }
    return bytes;
}

// With a null locale, index 0 (the first name) is read. A missing locale or a failed read gives
// nullopt.
std::optional<std::string> DirectWriteGlyphs::Localized(IDWriteLocalizedStrings* names, const wchar_t* locale) {
    UINT32 index = 0;
    if (locale) {
        BOOL exists = FALSE;
        if (FAILED(names->FindLocaleName(locale, &index, &exists)) || !exists) return std::nullopt;
    }
    UINT32 length = 0;
    if (FAILED(names->GetStringLength(index, &length))) return std::nullopt;
    std::wstring text(size_t(length) + 1, L'\0');
    if (FAILED(names->GetString(index, text.data(), length + 1))) return std::nullopt;
    text.resize(length);
    return Win32::WideToUtf8(text);
}

// Slot 1 holds the Korean list and slot 0 the other. Once built, a slot is returned as the same
// shared object, even when it is empty.
FontFamilyList DirectWriteGlyphs::Families(bool korean) {
    FontFamilyList& cached = families_[korean ? 1 : 0];
    if (cached) return cached;
    auto list = std::make_shared<std::vector<FontFamilyName>>();
    const UINT32 count = collection_ ? collection_->GetFontFamilyCount() : 0;
    for (UINT32 i = 0; i < count; ++i) {
        ComPtr<IDWriteFontFamily> family;
        ComPtr<IDWriteLocalizedStrings> names;
        if (FAILED(collection_->GetFontFamily(i, &family)) || FAILED(family->GetFamilyNames(&names))) continue;
        std::optional<std::string> name = Localized(names.Get(), L"en-us");
        if (!name) name = Localized(names.Get(), nullptr);
        if (!name || name->empty() || (*name)[0] == '@') continue;
        // With the Korean flag, Shown is the ko-kr name when the family has one; otherwise it is
        // the English name, or the first name when there is no English one.
        std::optional<std::string> shown = korean ? Localized(names.Get(), L"ko-kr") : std::nullopt;
        list->push_back({shown ? *shown : *name, *name});
    }
    // The user's culture orders the names, case ignored; equal names keep their collection order.
    std::stable_sort(list->begin(), list->end(), [](const FontFamilyName& a, const FontFamilyName& b) {
        const std::wstring x = Win32::Utf8ToWide(a.Shown), y = Win32::Utf8ToWide(b.Shown);
        // Only CSTR_LESS_THAN counts as less, so a failed comparison (0) leaves the two names in
        // their current order.
        return CompareStringEx(LOCALE_NAME_USER_DEFAULT, NORM_IGNORECASE, x.c_str(), int(x.size()), y.c_str(),
                               int(y.size()), nullptr, nullptr, 0) == CSTR_LESS_THAN;
    });
    cached = std::move(list);
    return cached;
}

}  // namespace ormolite::shell
