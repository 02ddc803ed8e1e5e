#include "shell/chrome/ChromeTexts.h"

#include "core/model/Localizer.h"

namespace ormolite::shell {

std::string_view ChromeTextOf(ChromeText text) {
    const bool korean = Localizer::Current() == Language::Korean;
    switch (text) {
        case ChromeText::NothingToExport:
            return korean ? "내보낼 것이 없습니다. 이미지를 JPEG로 인코딩하지 못했습니다."
                          : "There is nothing to export: the image could not be encoded as JPEG.";
    }
    return {};
}

}  // namespace ormolite::shell
