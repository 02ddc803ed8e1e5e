#pragma once
// The installed families as DirectWrite's system collection has them, answering the questions of the
// family choice (core/text/FamilyChoice.h) for the chrome's texts and the glyph source's stand-ins.
//
// "Writes" looks at the font that will draw: the family's first font matching the weight and style, and
// its character map. The system's own fallback is DirectWrite's (IDWriteFontFallback, Windows 8.1 and
// later), then the face that GDI's font mapper puts in place of the family, then the message font (what
// Windows draws its own dialogs with). The fonts matched are kept for the life of the object. UI thread
// only (one thread at a time).
#include <string>
#include <unordered_map>
#include <vector>

#include <windows.h>
#include <dwrite.h>
#include <wrl/client.h>

#include "core/text/FamilyChoice.h"

namespace ormolite::shell {

class DirectWriteFamilies final : public IFamilyCatalogue {
public:
    // Both must outlive the object (the glyph source and the text measurer own theirs).
    DirectWriteFamilies(IDWriteFactory* factory, IDWriteFontCollection* collection)
        : factory_(factory), collection_(collection) {}

    bool Installed(const std::string& family) override;
    bool Writes(const TextFace& face, std::u32string_view letters) override;
    std::vector<std::string> SystemFallbacks(const TextFace& face, std::u32string_view letters,
                                             const std::string& locale) override;
    std::vector<std::string> Families() override;

    // The family's English name (its first name when it has no English one); empty when it has no name.
    static std::string NameOf(IDWriteFontFamily* family);

private:
    // The font the face draws with, null when its family is not installed or has no matching font.
    IDWriteFont* FontOf(const TextFace& face);
    std::vector<std::string> DirectWriteFallbacks(const TextFace& face, std::u32string_view letters,
                                                  const std::string& locale);

    IDWriteFactory* factory_;
    IDWriteFontCollection* collection_;
    std::unordered_map<std::string, Microsoft::WRL::ComPtr<IDWriteFont>> fonts_;
    std::vector<std::string> families_;
    bool listed_ = false;
};

}  // namespace ormolite::shell
