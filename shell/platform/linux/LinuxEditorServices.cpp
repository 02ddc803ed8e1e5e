#include "shell/platform/linux/LinuxEditorServices.h"

#include "shell/platform/linux/FreeTypeGlyphSource.h"

namespace ormolite::shell {

std::shared_ptr<IGlyphSource> LinuxEditorServices::Glyphs() const {
    // The shared source lives for the whole process: the pointer owns nothing.
    return std::shared_ptr<IGlyphSource>(std::shared_ptr<void>(), &FreeTypeGlyphSource::Shared());
}

std::vector<std::string> LinuxEditorServices::FontFamilies() const {
    std::vector<std::string> names;
    for (const FontFamilyName& family : *FreeTypeGlyphSource::Shared().Families(false)) names.push_back(family.Name);
    return names;
}

}  // namespace ormolite::shell
