#include "shell/chrome/ChromeTexts.h"

#include "core/model/Localizer.h"

namespace ormolite::shell {

std::string_view ChromeTextOf(ChromeText text) {
    const bool korean = Localizer::Current() == Language::Korean;
    switch (text) {
        case ChromeText::NothingToExport:
            return korean ? "내보낼 것이 없습니다. 이미지를 JPEG로 인코딩하지 못했습니다."
                          : "There is nothing to export: the image could not be encoded as JPEG.";
        case ChromeText::ClipboardNotOpened:
            return korean ? "다른 프로그램이 클립보드를 쓰고 있어 잘라내지 못했습니다. 픽셀은 그대로 있습니다."
                          : "The clipboard is in use by another program, so nothing was cut. The pixels are still there.";
    }
    return {};
}

}  // namespace ormolite::shell
