#pragma once
// FilesCheck: the self-test's drive of the document files in a whole window. It builds a layered
// document through the menu commands and the canvas view, saves it as a project, opens it again in a
// second tab and compares the two layer by layer and pixel by pixel, switches tabs, drops an image and a
// project onto the window, closes a tab the way an automation request does, closes every tab, drops an
// image onto the empty window, adds images to a blank canvas, and finally saves the project as a PSD,
// opens that and compares again.
//
// Portable over ISelfTestWindow: the window's own flows read and write the files, so the run is the
// program's. Its files live in a folder of its own under the temporary folder ("ormolite-files-check-"
// and a new GUID), deleted at the end whatever happened. A failed condition is a finding and the run
// goes on; an exception ends the run with one "threw: " entry and never leaves Run.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <tuple>

#include "core/base/EquatableList.h"
#include "core/base/PixelBuffer.h"
#include "core/base/Record.h"
#include "core/model/CanvasDocument.h"

namespace ormolite::shell {

class ISelfTestWindow;

class FilesCheck {
public:
    struct Result {
        int32_t Layers = 0;              // of the first document after its set-up
        int32_t MaximumDifference = -1;  // between the first document and the reopened project
        int32_t Tabs = 0;                // after the dropped project opened
        EquatableList<std::string> Errors;  // in order, then at most one "threw: " entry

        bool Passed() const { return Errors.IsEmpty(); }

        static constexpr std::string_view TypeName = "Result";
        static constexpr auto Members() {
            return std::tuple{RecordMember("Layers", &Result::Layers),
                              RecordMember("MaximumDifference", &Result::MaximumDifference),
                              RecordMember("Tabs", &Result::Tabs), RecordMember("Errors", &Result::Errors)};
        }
        friend bool operator==(const Result&, const Result&) = default;
        std::string ToString() const;
    };

    // Runs the whole drive in `window`, which must be fresh and hold no document; the test image stays
    // the caller's (every document made from it holds a copy). Exceptions are written to `err`.
    static Result Run(ISelfTestWindow& window, const PixelBufferPtr& image, std::ostream& err);

    // The largest difference of one byte between the two documents' software renderings (premultiplied
    // R, G, B, A); 255 when they differ in size.
    static int32_t MaximumDifference(const CanvasDocument& a, const CanvasDocument& b);
};

}  // namespace ormolite::shell
