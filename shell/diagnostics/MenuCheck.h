#pragma once
// MenuCheck: the command table and the native menus end to end in a whole window. Every command of the
// canvas menu must exist; every native menu label must read as the interface language, in English and
// in Korean; every command that needs no person must run on a test document without an exception (two
// passes, each command meeting what the ones before it left); the last undo step must be named in
// Korean while the interface is Korean; a JPEG written from the document must read back at its size;
// an image put on the clipboard must come back with its placement.
//
// Portable over ISelfTestWindow. Problems are data in the result; an exception outside the guarded
// command runs leaves Run, after the interface language has been put back.
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "core/base/EquatableList.h"
#include "core/base/PixelBuffer.h"
#include "core/base/Record.h"
#include "core/model/TextTable.h"

namespace ormolite::shell {

class CanvasView;
class Command;
class ICanvasClipboard;
class ISelfTestWindow;

class MenuCheck {
public:
    struct Result {
        int32_t Items = 0;  // native labels checked, over both languages
        // "en: " or "ko: " and the label before its tab; then the undo-name line.
        EquatableList<std::string> Untranslated;
        int32_t CommandsRun = 0;  // distinct ids that ran at least once
        // English label texts ("&" kept) of the commands that need no person and never ran.
        EquatableList<std::string> NeverRan;
        // Missing canvas-menu commands and the exceptions of commands.
        EquatableList<std::string> Errors;
        std::string KoreanUndo;
        std::string Jpeg;       // "ok" or a reason
        std::string Clipboard;  // "ok", "unavailable" or a reason

        bool Passed() const {
            return Untranslated.IsEmpty() && NeverRan.IsEmpty() && Errors.IsEmpty() && Jpeg == "ok" &&
                   (Clipboard == "ok" || Clipboard == "unavailable");
        }

        static constexpr std::string_view TypeName = "Result";
        static constexpr auto Members() {
            return std::tuple{RecordMember("Items", &Result::Items), RecordMember("Untranslated", &Result::Untranslated),
                              RecordMember("CommandsRun", &Result::CommandsRun), RecordMember("NeverRan", &Result::NeverRan),
                              RecordMember("Errors", &Result::Errors), RecordMember("KoreanUndo", &Result::KoreanUndo),
                              RecordMember("Jpeg", &Result::Jpeg), RecordMember("Clipboard", &Result::Clipboard)};
        }
        friend bool operator==(const Result&, const Result&) = default;
        std::string ToString() const;
    };

    // The outcome when the window has no JPEG encoder: never "ok", so the check does not pass on it.
    static constexpr const char* NoJpegCodec = "this device has no JPEG encoder";

    // The whole check in `window`, which must be fresh and hold no document. The test image stays the
    // caller's.
    static Result Run(ISelfTestWindow& window, const PixelBufferPtr& image);

    // Tries to make the command enabled by choosing the layers from the top down; true when it is. The
    // last layer tried stays chosen.
    static bool Ready(const Command& command, CanvasView& view);
    // Whether the label reads as the language: "&" removed and trimmed; empty reads as none; each
    // language's own name reads as any; a text-key member name reads as none; otherwise Korean when it
    // holds a Hangul syllable, English when it holds none.
    static bool ReadsAs(std::string_view text, Language language);
    // The document rendered, written as JPEG through the window's codec and read back: "ok" or why not.
    static std::string JpegRoundTrip(ISelfTestWindow& window);
    // The image put on the clipboard at (3, 4) and taken back: "ok", "unavailable" or why not.
    static std::string ClipboardRoundTrip(ICanvasClipboard& clipboard, const PixelBufferPtr& image);
};

}  // namespace ormolite::shell
