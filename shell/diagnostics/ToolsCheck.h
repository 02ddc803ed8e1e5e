#pragma once
// ToolsCheck: the self-test's scripted drive of the canvas view. It opens the self-test image as a
// document in a view it is given and plays a fixed script of tool choices, pointer presses and moves,
// keys and menu commands, checking after each step that the view, the document and the history are in
// the state a person would expect. Each expectation carries a fixed English sentence naming the
// behaviour that went missing; the sentences that did not hold are the findings.
//
// Portable: the view may draw through any backend (the software one in tests, Direct2D in --selftest),
// the command table runs behind the given command host and the menu bar over the given native menus,
// so the whole script runs natively. A failed expectation adds its sentence and the script goes on; an
// exception ends the script with one "threw: " entry, never leaves Run.
//
// The view must be freshly made, sized, and hold no document; the check opens tabs in it and leaves
// them for its owner to dispose with the view. The test image stays the caller's: the check copies it.
#include <cstdint>
#include <functional>
#include <span>
#include <iosfwd>
#include <string>
#include <tuple>
#include <vector>

#include "core/base/EquatableList.h"
#include "core/base/PixelBuffer.h"
#include "core/base/Record.h"
#include "core/model/CanvasDocument.h"

namespace ormolite {
class IGlyphSource;
}

namespace ormolite::shell {

class CanvasView;
class ICommandHost;
class INativeMenus;
class MenuBar;

class ToolsCheck {
public:
    struct Result {
        int32_t Checks = 0;               // expectations evaluated
        EquatableList<std::string> Errors;  // in order, then at most one "threw: " entry
        // Expectations this system could not judge, each as its sentence, ": " and why (a system without
        // any font the text layers draw with): counted among the checks, neither failed nor passed.
        EquatableList<std::string> Unmeasured;

        bool Passed() const { return Errors.IsEmpty(); }

        static constexpr std::string_view TypeName = "Result";
        static constexpr auto Members() {
            return std::tuple{RecordMember("Checks", &Result::Checks), RecordMember("Errors", &Result::Errors),
                              RecordMember("Unmeasured", &Result::Unmeasured)};
        }
        friend bool operator==(const Result&, const Result&) = default;
        std::string ToString() const;
    };

    // The window's in-memory image drop: PNG bytes dropped onto the tab strip's new-tab place, as the
    // document-file flows take them (a new tab holding the decoded image).
    using ImageDrop = std::function<void(std::span<const uint8_t> png)>;

    // Runs the whole script in `view`; exceptions are written to `err` and end the script.
    static Result Run(CanvasView& view, ICommandHost& host, INativeMenus& menus, const PixelBufferPtr& image,
                      const ImageDrop& drop, std::ostream& err);
    // The same over a menu bar that already stands (a window's own): its commands run the script's
    // menu commands.
    static Result Run(CanvasView& view, MenuBar& bar, const PixelBufferPtr& image, const ImageDrop& drop,
                      std::ostream& err);

    // The red byte of the layer's mask coverage at a fraction of its size (clamped to the pixels), or -1
    // without a mask.
    static int32_t Level(const ImageLayer& layer, double fx, double fy);
    // The number of pixels whose alpha is above 0.
    static int32_t Opaque(PixelBuffer& buffer);
    // Why the glyph source draws no text layer in the default font (neither Latin nor Hangul, fallbacks
    // included); empty when it draws.
    static std::string MissingTextFont(IGlyphSource& glyphs);
    // The visible letters of a text layer that the glyph source draws as nothing (no font it tries has
    // them), each once in the order met, as UTF-8; empty when every letter is drawn.
    static std::string EmptyGlyphs(IGlyphSource& glyphs, const LayerText& text);
};

}  // namespace ormolite::shell
