#pragma once
// UiCheck: the self-test's drive of the real chrome in English and in Korean. It walks a whole window
// through every tool, the blur modes, mask editing, the sixteen filter and adjustment sheets, the four
// document sheets, the colour picker, a PSD notice, an adjustment layer and the empty window, and after
// each state reads every text the toolkit drew and every tooltip it registered in that frame: each must
// read as the language being checked. With a report folder it also saves screenshots of chosen states.
//
// What the chrome gets wrong is data, not an exception: "en: Move Tool" for an English text met in the
// Korean frames, "ko: 파일 drew empty boxes" for a text the device cannot write, "ko: no sheet opened
// for Curves" for a sheet that never appeared. The same line met in
// several states is listed once. Exceptions from the chrome, the view or the platform leave Run; the
// window (and with it the chrome, the menu bar and the view) is disposed on the way out all the same,
// and the interface language is put back.
//
// The program's windows draw in software what the device cannot (Wine registers neither Direct2D's
// Blend nor its Alpha Mask effect), so the self-test gives no reason below and every state is drawn and
// judged: a frame that fails is the check's failure. A caller whose window cannot draw some states may
// give the reason: a state whose frame fails is then left unchecked and named with that reason in
// `Unchecked`, its screenshot recorded as "(no frame)", neither failed nor passed.
//
// Portable: the window comes from the self-test device (Direct2D on Windows, the recording fake in the
// tests), so the whole walk runs natively; only the screenshots' pixels differ.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

#include "core/base/EquatableList.h"
#include "core/base/PixelBuffer.h"
#include "core/base/Record.h"
#include "core/model/TextTable.h"
#include "shell/diagnostics/SelfTestDevice.h"
#include "shell/diagnostics/SelfTestWindow.h"

namespace ormolite::shell {

class Ui;

class UiCheck {
public:
    struct Result {
        // Texts checked, over every state and both languages (a text drawn in two frames counts twice).
        int32_t Strings = 0;
        // Sorted, each line once: "<code>: <text>" for an untranslated text and the problem lines.
        EquatableList<std::string> Untranslated;
        // File names in the order taken; "<name> (no frame)" when there was no frame to capture.
        EquatableList<std::string> Screenshots;
        // "<states>: <reason>" for the states the device could not draw; empty when every state was drawn.
        std::string Unchecked;

        bool Passed() const { return Untranslated.IsEmpty(); }

        static constexpr std::string_view TypeName = "Result";
        static constexpr auto Members() {
            return std::tuple{RecordMember("Strings", &Result::Strings),
                              RecordMember("Untranslated", &Result::Untranslated),
                              RecordMember("Screenshots", &Result::Screenshots),
                              RecordMember("Unchecked", &Result::Unchecked)};
        }
        friend bool operator==(const Result&, const Result&) = default;
        std::string ToString() const;
    };

    // The window size the check draws at.
    static constexpr int32_t Width = 1280;
    static constexpr int32_t Height = 800;

    // The whole check in a window of the device, every state judged; raises when the device makes no
    // windows. `image` stays the caller's (the check opens copies); without `folder` no file is written.
    static Result Run(ISelfTestDevice& device, SurfaceFormat format, const PixelBufferPtr& image,
                      const std::optional<std::string>& folder);
    // The same walk in a window the caller made, with the chrome, holding no document yet. `missingEffects`
    // is why that window cannot draw masks and blend modes, empty when it can (as every window that draws
    // what its device lacks in software can).
    static Result Run(ISelfTestWindow& window, const PixelBufferPtr& image, const std::optional<std::string>& folder,
                      const std::string& missingEffects = {});

    // Checks the texts and tooltips of the toolkit's last frame against `language` and against the glyphs
    // that the toolkit's measurer draws them with; adds each failure to `failures` and returns how many
    // texts it checked. `drawn`, when given, keeps the glyph verdicts by format and text across frames.
    static int32_t Check(const Ui& ui, Language language, std::set<std::string>& failures,
                         std::map<std::string, bool>* drawn = nullptr);
    // Whether a text a person sees reads as `language` (texts without letters, the languages' own
    // names and the few texts both languages share read as either).
    static bool ReadsAs(std::string_view text, Language language);
    // Saves the window's back buffer as `name` in `folder` (replacing a file of that name) and returns
    // the name to record; "<name> (no frame)", writing nothing, when there is no frame.
    static std::string Screenshot(ISelfTestWindow& window, const std::string& folder, const std::string& name);

    // "en" or "ko": the prefix of every line and file name of that language.
    static std::string_view Code(Language language) noexcept;
};

}  // namespace ormolite::shell
