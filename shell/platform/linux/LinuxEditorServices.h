#pragma once
// LinuxEditorServices: the editor services of the Linux headless server. Glyphs and the font list come
// from the process's one FreeType/fontconfig glyph source; decoding, JPEG and the rest are still the
// core's defaults (PNG only).
#include <memory>
#include <string>
#include <vector>

#include "core/automation/BasicEditorServices.h"

namespace ormolite::shell {

class LinuxEditorServices final : public BasicEditorServices {
public:
    // FreeTypeGlyphSource::Shared(), made on first use; never none.
    std::shared_ptr<IGlyphSource> Glyphs() const override;
    // The installed families' English names, in the glyph source's order (sorted); a new list each call.
    std::vector<std::string> FontFamilies() const override;
};

}  // namespace ormolite::shell
