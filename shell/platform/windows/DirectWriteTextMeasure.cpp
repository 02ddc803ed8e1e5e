#include "shell/platform/windows/DirectWriteTextMeasure.h"

#include <cmath>

#include "core/base/Errors.h"
#include "shell/platform/windows/GraphicsDevice.h"
#include "shell/platform/windows/Win32.h"

namespace ormolite::shell {

using Microsoft::WRL::ComPtr;

namespace {

// DirectWrite refuses negative and NaN layout sizes; an empty box lays out as nothing.
float LayoutLength(float length) { return std::isfinite(length) && length > 0 ? length : 0.0f; }

// The face GDI selects for a requested face: the installed face its font mapper substitutes.
std::wstring GdiFace(const std::wstring& requested, BYTE charset) {
    if (requested.empty()) return {};
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return {};
    HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, charset, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, requested.c_str());
    std::wstring face;
    if (font) {
        HGDIOBJ previous = SelectObject(dc, font);
        wchar_t name[LF_FACESIZE]{};
        const int length = GetTextFaceW(dc, LF_FACESIZE, name);
        if (length > 0) face.assign(name, wcsnlen(name, LF_FACESIZE));
        SelectObject(dc, previous);
        DeleteObject(font);
    }
    DeleteDC(dc);
    return face;
}

std::wstring FamilyName(IDWriteFontCollection* collection, UINT32 index) {
    ComPtr<IDWriteFontFamily> family;
    ComPtr<IDWriteLocalizedStrings> names;
    UINT32 length = 0;
    if (FAILED(collection->GetFontFamily(index, &family)) || FAILED(family->GetFamilyNames(&names)) ||
        FAILED(names->GetStringLength(0, &length)))
        return {};
    std::wstring name(length + 1, L'\0');
    if (FAILED(names->GetString(0, name.data(), length + 1))) return {};
    name.resize(length);
    return name;
}

bool Writes(IDWriteFontCollection* collection, UINT32 index, char32_t letter) {
    ComPtr<IDWriteFontFamily> family;
    ComPtr<IDWriteFont> font;
    BOOL has = FALSE;
    return SUCCEEDED(collection->GetFontFamily(index, &family)) &&
           SUCCEEDED(family->GetFirstMatchingFont(DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
                                                  DWRITE_FONT_STYLE_NORMAL, &font)) &&
           !font->IsSymbolFont() && SUCCEEDED(font->HasCharacter(letter, &has)) && has;
}

}  // namespace

DirectWriteTextMeasure::DirectWriteTextMeasure() {
    const HRESULT made = DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                             reinterpret_cast<IUnknown**>(factory_.GetAddressOf()));
    if (FAILED(made) || !factory_) throw InvalidOperationError("DWriteCreateFactory failed: " + HexCode(made));
}

const std::wstring& DirectWriteTextMeasure::InstalledFamily(const std::string& family, const std::string& locale) {
    const std::string key = family + "|" + locale;
    if (const auto found = families_.find(key); found != families_.end()) return found->second;
    if (!collection_) {
        const HRESULT listed = factory_->GetSystemFontCollection(&collection_, FALSE);
        if (FAILED(listed) || !collection_)
            throw InvalidOperationError("GetSystemFontCollection failed: " + HexCode(listed));
    }
    // A stand-in must write the language's letters: Hangul for Korean, Latin otherwise.
    const bool korean = locale.rfind("ko", 0) == 0;
    const char32_t letter = korean ? U'\uAC00' : U'a';
    const BYTE charset = korean ? HANGUL_CHARSET : DEFAULT_CHARSET;
    auto usable = [&](const std::wstring& name) {
        UINT32 index = 0;
        BOOL exists = FALSE;
        return !name.empty() && SUCCEEDED(collection_->FindFamilyName(name.c_str(), &index, &exists)) && exists &&
               Writes(collection_.Get(), index, letter);
    };
    std::wstring chosen = Win32::Utf8ToWide(family);
    UINT32 index = 0;
    BOOL exists = FALSE;
    if (FAILED(collection_->FindFamilyName(chosen.c_str(), &index, &exists)) || !exists) {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof(metrics);
        const std::wstring message =
            SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0) ? metrics.lfMessageFont.lfFaceName
                                                                                          : L"";
        // The system's font mapper knows which installed face stands in for a missing one.
        std::wstring found;
        for (const std::wstring& candidate : {GdiFace(chosen, charset), message, GdiFace(message, charset)})
            if (usable(candidate)) {
                found = candidate;
                break;
            }
        // Last, the first family that writes the letters (not a symbol font).
        for (UINT32 i = 0; found.empty() && i < collection_->GetFontFamilyCount(); ++i)
            if (Writes(collection_.Get(), i, letter)) found = FamilyName(collection_.Get(), i);
        if (!found.empty()) chosen = found;
    }
    return families_.emplace(key, std::move(chosen)).first->second;
}

IDWriteTextFormat* DirectWriteTextMeasure::FormatOf(const TextFormat& format) {
    const std::string key = format.ToString();
    if (const auto found = formats_.find(key); found != formats_.end()) return found->second.Get();

    if (!(format.Size > 0) || !std::isfinite(format.Size))
        throw ArgumentOutOfRangeError("format", "a text format needs a positive size");
    const std::wstring& family = InstalledFamily(format.Family, format.Locale);
    const std::wstring locale = Win32::Utf8ToWide(format.Locale);
    ComPtr<IDWriteTextFormat> made;
    const HRESULT created = factory_->CreateTextFormat(
        family.c_str(), nullptr, static_cast<DWRITE_FONT_WEIGHT>(format.Weight), DWRITE_FONT_STYLE_NORMAL,
        DWRITE_FONT_STRETCH_NORMAL, format.Size, locale.c_str(), &made);
    if (FAILED(created) || !made) throw InvalidOperationError("CreateTextFormat failed: " + HexCode(created));
    made->SetTextAlignment(format.Align == TextAlign::Centre ? DWRITE_TEXT_ALIGNMENT_CENTER
                                                             : DWRITE_TEXT_ALIGNMENT_LEADING);
    made->SetParagraphAlignment(format.Paragraph == ParagraphAlign::Centre ? DWRITE_PARAGRAPH_ALIGNMENT_CENTER
                                                                           : DWRITE_PARAGRAPH_ALIGNMENT_NEAR);
    made->SetWordWrapping(format.Wrap ? DWRITE_WORD_WRAPPING_WRAP : DWRITE_WORD_WRAPPING_NO_WRAP);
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
    return layout;
}

Size DirectWriteTextMeasure::Measure(std::string_view text, const TextFormat& format, float maxWidth,
                                     float maxHeight) {
    const ComPtr<IDWriteTextLayout> layout = Layout(text, format, maxWidth, maxHeight);
    DWRITE_TEXT_METRICS metrics{};
    const HRESULT read = layout->GetMetrics(&metrics);
    if (FAILED(read)) throw InvalidOperationError("GetMetrics failed: " + HexCode(read));
    return {metrics.width, metrics.height};
}

}  // namespace ormolite::shell
