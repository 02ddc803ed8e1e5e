/*
 * Answers the family choice's questions about a DirectWrite font collection whose factory and
 * collection pointers are borrowed. FontOf turns a face into the family's first font matching its
 * weight and style, and caches the result per key, null results included. Writes checks that
 * font's character map. SystemFallbacks runs DirectWrite's system fallback over the letters run by
 * run, then adds GDI's font-mapper substitutes and the message font, keeping first-seen order
 * without duplicates. Families reads the collection's names once and keeps them. The COM helper
 * objects are built on the stack and are never freed through Release.
 */
#include "shell/platform/windows/DirectWriteFamilies.h"

#include <dwrite_2.h>

#include <algorithm>

#include "shell/platform/windows/Win32.h"

namespace ormolite::shell {

using Microsoft::WRL::ComPtr;

namespace {

// Encodes code points as UTF-16. Supplementary-plane values become surrogate pairs, for example
// U+1F600 gives 0xF600 >> 10 = 0x3D and 0xF600 & 0x3FF = 0x200, so D83D DE00. Lone surrogate
// values and values above 0x10FFFF are dropped, so the output can be shorter than the input.
std::wstring Utf16(std::u32string_view letters) {
    std::wstring text;
    for (const char32_t c : letters) {
        if (c >= 0x10000 && c <= 0x10FFFF) {
            text += wchar_t(0xD800 + ((c - 0x10000) >> 10));
            text += wchar_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else if (c < 0xD800 || (c > 0xDFFF && c < 0x10000)) {
            text += wchar_t(c);
        }
    }
    return text;
}

// Only the precomposed syllable block U+AC00 to U+D7A3 counts; separate jamo do not.
bool HasHangul(std::u32string_view letters) {
    return std::any_of(letters.begin(), letters.end(), [](char32_t c) { return c >= 0xAC00 && c <= 0xD7A3; });
}

// The letters as DirectWrite's fallback reads them: one paragraph, left to right, in one locale.
class LettersSource final : public IDWriteTextAnalysisSource {
public:
    // The reference count starts at 1 and Release never deletes, so the object must outlive every
    // DirectWrite call that is given it.
    LettersSource(std::wstring text, std::wstring locale) : text_(std::move(text)), locale_(std::move(locale)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (IsEqualIID(id, __uuidof(IUnknown)) || IsEqualIID(id, __uuidof(IDWriteTextAnalysisSource))) {
            *object = static_cast<IDWriteTextAnalysisSource*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override { return --references_; }  // lives on the caller's stack

    // Hands out the rest of the text from the position. Past the end it returns a null pointer and
    // length 0, which marks the end of the text.
    HRESULT STDMETHODCALLTYPE GetTextAtPosition(UINT32 position, const WCHAR** text, UINT32* length) override {
        *text = position < text_.size() ? text_.c_str() + position : nullptr;
        *length = position < text_.size() ? UINT32(text_.size() - position) : 0;
        return S_OK;
    }
    // Everything before the position counts as preceding text. At position 0, or beyond the end,
    // the pointer is null.
    HRESULT STDMETHODCALLTYPE GetTextBeforePosition(UINT32 position, const WCHAR** text, UINT32* length) override {
        *text = position > 0 && position <= text_.size() ? text_.c_str() : nullptr;
        *length = position <= text_.size() ? position : 0;
        return S_OK;
    }
    DWRITE_READING_DIRECTION STDMETHODCALLTYPE GetParagraphReadingDirection() override {
        return DWRITE_READING_DIRECTION_LEFT_TO_RIGHT;
    }
    // One locale covers every remaining unit, so a single answer spans the text from the position
    // to the end.
    HRESULT STDMETHODCALLTYPE GetLocaleName(UINT32 position, UINT32* length, const WCHAR** locale) override {
        *length = position < text_.size() ? UINT32(text_.size() - position) : 0;
        *locale = locale_.c_str();
        return S_OK;
    }
    // No number substitution, stated once for the whole remainder.
    HRESULT STDMETHODCALLTYPE GetNumberSubstitution(UINT32 position, UINT32* length,
                                                    IDWriteNumberSubstitution** substitution) override {
        *length = position < text_.size() ? UINT32(text_.size() - position) : 0;
        *substitution = nullptr;
        return S_OK;
    }

private:
    std::wstring text_, locale_;
    ULONG references_ = 1;
};

// The face GDI selects for a requested face: the installed face its font mapper substitutes.
std::string GdiFace(const std::wstring& requested, BYTE charset) {
    // An empty request yields an empty name without touching GDI.
    if (requested.empty()) return {};
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return {};
    // The charset argument steers GDI's font mapper; the name read back is the face GDI actually
    // selected, which can differ from the one requested.
    HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, charset, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, requested.c_str());
    std::wstring face;
    if (font) {
        HGDIOBJ previous = SelectObject(dc, font);
        wchar_t name[LF_FACESIZE]{};
        const int length = GetTextFaceW(dc, LF_FACESIZE, name);
        // wcsnlen bounds the copy to the buffer even if no terminator was written.
        if (length > 0) face.assign(name, wcsnlen(name, LF_FACESIZE));
        // The previous object is selected back before DeleteObject, because GDI fonts should not
        // be deleted while they are selected into a DC.
        SelectObject(dc, previous);
        DeleteObject(font);
    }
    DeleteDC(dc);
    return Win32::WideToUtf8(face);
}

// The face name from the non-client metrics' message font, or empty when SystemParametersInfoW
// fails.
std::wstring MessageFont() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    return SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0) ? metrics.lfMessageFont.lfFaceName
                                                                                        : L"";
}

}  // namespace

// Looks up the en-us index. When that lookup fails or finds nothing, index 0 (the first name) is
// used instead.
std::string DirectWriteFamilies::NameOf(IDWriteFontFamily* family) {
    ComPtr<IDWriteLocalizedStrings> names;
    if (!family || FAILED(family->GetFamilyNames(&names)) || !names) return {};
    UINT32 index = 0;
    BOOL exists = FALSE;
    if (FAILED(names->FindLocaleName(L"en-us", &index, &exists)) || !exists) index = 0;
    UINT32 length = 0;
    if (FAILED(names->GetStringLength(index, &length))) return {};
    // GetString writes a terminator, so the buffer has length + 1 units; the resize then drops the
    // terminator.
    std::wstring name(size_t(length) + 1, L'\0');
    if (FAILED(names->GetString(index, name.data(), length + 1))) return {};
    name.resize(length);
    return Win32::WideToUtf8(name);
}

// False with no collection or an empty name, as well as when the lookup fails or finds nothing.
bool DirectWriteFamilies::Installed(const std::string& family) {
    UINT32 index = 0;
    BOOL exists = FALSE;
    return collection_ && !family.empty() &&
           SUCCEEDED(collection_->FindFamilyName(Win32::Utf8ToWide(family).c_str(), &index, &exists)) && exists;
}

// The key joins weight, italic mark and family, for example "700i|Arial" or "400|Arial". Misses
// are stored as null pointers, so an absent family is looked up only once.
IDWriteFont* DirectWriteFamilies::FontOf(const TextFace& face) {
    const std::string key = std::to_string(face.Weight) + (face.Italic ? "i|" : "|") + face.Family;
    if (const auto found = fonts_.find(key); found != fonts_.end()) return found->second.Get();
    ComPtr<IDWriteFont> font;
    UINT32 index = 0;
    BOOL exists = FALSE;
    ComPtr<IDWriteFontFamily> family;
    if (collection_ && !face.Family.empty() &&
        SUCCEEDED(collection_->FindFamilyName(Win32::Utf8ToWide(face.Family).c_str(), &index, &exists)) && exists &&
        SUCCEEDED(collection_->GetFontFamily(index, &family))) {
        // Weights are clamped to 1..999 before the cast, for example 0 becomes 1 and 1200 becomes
        // 999.
        const auto weight = DWRITE_FONT_WEIGHT(std::clamp(face.Weight, 1, 999));
        if (FAILED(family->GetFirstMatchingFont(weight, DWRITE_FONT_STRETCH_NORMAL,
                                                face.Italic ? DWRITE_FONT_STYLE_ITALIC : DWRITE_FONT_STYLE_NORMAL, &font)))
            font.Reset();
    }
    return fonts_.emplace(key, std::move(font)).first->second.Get();
}

// False for no font, a symbol font or any letter without a glyph. An empty letter string with a
// font returns true.
bool DirectWriteFamilies::Writes(const TextFace& face, std::u32string_view letters) {
    IDWriteFont* font = FontOf(face);
    if (!font || font->IsSymbolFont()) return false;
    for (const char32_t c : letters) {
        BOOL has = FALSE;
        if (FAILED(font->HasCharacter(UINT32(c), &has)) || !has) return false;
    }
    return true;
}

std::vector<std::string> DirectWriteFamilies::DirectWriteFallbacks(const TextFace& face, std::u32string_view letters,
                                                                   const std::string& locale) {
    std::vector<std::string> found;
    ComPtr<IDWriteFactory2> factory;
    ComPtr<IDWriteFontFallback> fallback;
    // System fallback needs IDWriteFactory2; without it the list comes back empty.
    if (FAILED(factory_->QueryInterface(__uuidof(IDWriteFactory2), reinterpret_cast<void**>(factory.GetAddressOf()))) ||
        !factory || FAILED(factory->GetSystemFontFallback(&fallback)) || !fallback)
        return found;
    // The source and the text are both built by Utf16 from the same letters, so positions agree.
    // An empty locale reads as en-us.
    LettersSource source(Utf16(letters), Win32::Utf8ToWide(locale.empty() ? "en-us" : locale));
    const std::wstring text = Utf16(letters);
    const std::wstring family = Win32::Utf8ToWide(face.Family);
    const auto weight = DWRITE_FONT_WEIGHT(std::clamp(face.Weight, 1, 999));
    // Each MapCharacters call covers the longest run from the position that one font maps.
    // Stopping on failure or a zero length keeps the loop from spinning.
    for (UINT32 at = 0; at < text.size();) {
        UINT32 mapped = 0;
        ComPtr<IDWriteFont> font;
        FLOAT scale = 1;
        // Passing the collection as the base collection lets the requested family and weight take
        // part in the choice.
        if (FAILED(fallback->MapCharacters(&source, at, UINT32(text.size()) - at, collection_, family.c_str(), weight,
                                           face.Italic ? DWRITE_FONT_STYLE_ITALIC : DWRITE_FONT_STYLE_NORMAL,
                                           DWRITE_FONT_STRETCH_NORMAL, &mapped, &font, &scale)) ||
            mapped == 0)
            break;
        ComPtr<IDWriteFontFamily> owner;
        // The font can be null for a run no font covers; such runs are skipped but still advanced
        // over.
        if (font && SUCCEEDED(font->GetFontFamily(&owner))) {
            const std::string name = NameOf(owner.Get());
            if (!name.empty() && std::find(found.begin(), found.end(), name) == found.end()) found.push_back(name);
        }
        at += mapped;
    }
    return found;
}

// The order is DirectWrite's families, then GDI's substitute for the face's family, then the
// message font, then GDI's substitute for the message font. Empty names and duplicates are
// skipped.
std::vector<std::string> DirectWriteFamilies::SystemFallbacks(const TextFace& face, std::u32string_view letters,
                                                              const std::string& locale) {
    std::vector<std::string> found = DirectWriteFallbacks(face, letters, locale);
    // The rfind at 0 is a prefix test: "ko-kr" gives HANGUL_CHARSET, and so does any letter in the
    // Hangul syllable block.
    const bool korean = HasHangul(letters) || locale.rfind("ko", 0) == 0;
    const BYTE charset = korean ? HANGUL_CHARSET : DEFAULT_CHARSET;
    const std::wstring message = MessageFont();
    for (std::string name : {GdiFace(Win32::Utf8ToWide(face.Family), charset), Win32::WideToUtf8(message),
                             GdiFace(message, charset)})
        if (!name.empty() && std::find(found.begin(), found.end(), name) == found.end()) found.push_back(std::move(name));
    return found;
}

// The cache flag is set before reading, so a failed or empty read is not retried. Each call
// returns a copy of the list.
std::vector<std::string> DirectWriteFamilies::Families() {
    if (listed_) return families_;
    listed_ = true;
    const UINT32 count = collection_ ? collection_->GetFontFamilyCount() : 0;
    for (UINT32 i = 0; i < count; ++i) {
        ComPtr<IDWriteFontFamily> family;
        if (FAILED(collection_->GetFontFamily(i, &family))) continue;
        std::string name = NameOf(family.Get());
        // Names beginning with '@' are left out, as are empty names.
        if (!name.empty() && name[0] != '@') families_.push_back(std::move(name));
    }
    return families_;
}

}  // namespace ormolite::shell
