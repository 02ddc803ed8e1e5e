/*
 * Looks up the chrome's own texts and the paint-refusal notices in English or Korean, choosing the
 * language on every call, and fills the numbered marks of a template with arguments. The returned
 * views point at string literals, so they stay valid after the interface language changes.
 */
#include "shell/chrome/ChromeTexts.h"

#include "core/model/Localizer.h"

namespace ormolite::shell {

std::string_view ChromeTextOf(ChromeText text) {
    // Every language other than Korean gets the English text.
    const bool korean = Localizer::Current() == Language::Korean;
    switch (text) {
        case ChromeText::NothingToExport:
            return korean ? "내보낼 것이 없습니다. 이미지를 JPEG로 인코딩하지 못했습니다."
                          : "There is nothing to export: the image could not be encoded as JPEG.";
        case ChromeText::ClipboardNotOpened:
            return korean ? "다른 프로그램이 클립보드를 쓰고 있어 잘라내지 못했습니다. 픽셀은 그대로 있습니다."
                          : "The clipboard is in use by another program, so nothing was cut. The pixels are still there.";
        case ChromeText::WorkRunning: return korean ? "{0} 적용 중\u2026" : "Applying {0}\u2026";
        case ChromeText::WorkCancelled:
            return korean ? "{0}을(를) 취소했습니다. 문서는 그대로입니다." : "{0} was cancelled. The document is unchanged.";
        case ChromeText::WorkFailed:
            return korean ? "{0}을(를) 마치지 못했습니다: {1}" : "{0} could not finish: {1}";
        case ChromeText::RequestSaveNotCarried:
            return korean ? "AI 도우미의 요청으로 {0}을(를) 저장했지만 일부는 그대로 옮기지 못해 이 탭은 "
                            "저장하지 않은 상태로 남아 있습니다: {1}"
                          : "{0} was saved by an assistant's request, but some of it could not go across exactly, "
                            "so this tab still reads unsaved: {1}";
    }
    // Reached only for a value outside the listed enumerators, which gets an empty text.
    return {};
}

std::string ChromeFormat(ChromeText text, std::string_view first, std::string_view second) {
    std::string result(ChromeTextOf(text));
    // Only the first occurrence of the mark is replaced; a template without the mark is returned
    // unchanged and the argument is ignored.
    const auto put = [&](std::string_view mark, std::string_view value) {
        if (const size_t at = result.find(mark); at != std::string::npos) result.replace(at, mark.size(), value);
    };
    // For example, WorkFailed with "Blur" and "out of memory" gives "Blur could not finish: out of
    // memory"; WorkRunning has no "{1}", so its second argument is dropped.
    put("{0}", first);
    put("{1}", second);
    return result;
}

std::string_view PaintRefusalText(PaintRefusal refusal) {
    const bool korean = Localizer::Current() == Language::Korean;
    switch (refusal) {
        case PaintRefusal::NoLayer: return korean ? "칠할 레이어를 고르세요." : "Choose a layer to paint on.";
        case PaintRefusal::NotPixelLayer:
            return korean ? "폴더와 조정 레이어에는 픽셀이 없습니다. 픽셀 레이어를 고르세요."
                          : "Folders and adjustment layers hold no pixels: choose a pixel layer.";
        case PaintRefusal::NoCloneSource:
            return korean ? "먼저 Alt+클릭으로 복제 도장이 복사해 올 곳을 지정하세요."
                          : "Alt+click where the clone stamp should copy from first.";
        case PaintRefusal::NoPixels:
            return korean ? "이 레이어에는 아직 도구가 다룰 픽셀이 없습니다."
                          : "This layer has no pixels yet for the tool to work on.";
        case PaintRefusal::NoLayers:
            return korean ? "문서에 레이어가 없습니다. 레이어 > 새 레이어로 칠할 레이어를 추가하세요."
                          : "The document has no layers: add one to paint on (Layer > New Layer).";
    }
    // As above, a value outside the enumerators yields an empty text.
    return {};
}

}  // namespace ormolite::shell
