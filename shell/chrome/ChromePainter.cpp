#include "shell/chrome/ChromePainter.h"

#include "core/base/Record.h"

namespace ormolite::shell {

std::string Colour::ToString() const {
    return RecordPrinter("Colour").Field("R", R).Field("G", G).Field("B", B).Field("A", A).Finish();
}

std::string TextFormat::ToString() const {
    return RecordPrinter("TextFormat")
        .Field("Family", Family)
        .Field("Locale", Locale)
        .Field("Weight", Weight)
        .Field("Size", Size)
        .Field("Align", Align == TextAlign::Centre ? "Centre" : "Leading")
        .Field("Paragraph", Paragraph == ParagraphAlign::Centre ? "Centre" : "Near")
        .Field("Wrap", Wrap)
        .Finish();
}

}  // namespace ormolite::shell
