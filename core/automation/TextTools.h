#pragma once
// TextTools: add_text and edit_text, the tools that make and change live text layers, and the steps they
// share. A live text layer's pixels are the rendering of its settings (TextPlacement::Set) with the
// fonts of the session's glyph source; edit_text refuses a layer whose image is no longer that rendering.
//
// Character positions ("start", "end") count UTF-16 units, as everywhere in text settings: a Korean
// syllable is one, an emoji two. In the tool list these two follow add_image and precede add_shape (the
// layer group registers them there).
#include <string>
#include <string_view>

#include "core/workspace/EditorSession.h"
#include "core/automation/ToolArguments.h"
#include "core/model/LayerText.h"
#include "core/text/GlyphSource.h"

namespace ormolite {

class McpTools;

class TextTools {
public:
    // Adds add_text and edit_text to the tool set, in that order.
    static void Register(McpTools& tools);
    // A warp style by its member name without "_", " " and "-", in any case ("Arc Lower", "arc_lower"), or
    // by its number ("3"); anything else, numbers past the 16 styles included, is refused with
    // "'<text>' is not a warp style.".
    static TextWarpStyle WarpStyle(const std::string& text);

    // The glyph source of the session's services; "Text needs fonts, which this build of the server has
    // none of." when there is none.
    static std::shared_ptr<IGlyphSource> Glyphs(const EditorSession& session);
    // The settings with the style arguments ("font", "size", "bold", "weight", "italic", "color",
    // "align", "tracking", "leading", "warp") applied in that order; refuses settings out of range.
    static LayerText TextStyle(const LayerText& settings, const ToolArguments& arguments);
    // A layer name from the words: carriage returns removed, the first line trimmed and cut to 40
    // characters (UTF-16 units, never half a pair); "Text" when nothing is left.
    static std::string FirstLine(std::string_view text);
};

}  // namespace ormolite
