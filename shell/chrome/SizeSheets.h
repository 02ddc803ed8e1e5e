#pragma once
// The three sheets that choose a pixel size: New Canvas (File > New), Canvas Size (the canvas grows or
// shrinks around an anchor, new area filled with a chosen colour) and Image Size (the pixels are
// resampled, or only the resolution changes). An invalid size never reaches the view: the accept button
// is disabled, Enter leaves the sheet open, and a warning note names the limits. Nothing is remembered
// between openings.
#include <cstdint>
#include <functional>
#include <string>

#include "shell/chrome/Chrome.h"
#include "shell/chrome/ChromeView.h"
#include "shell/chrome/Sheet.h"
#include "shell/chrome/SizeDraft.h"

namespace ormolite::shell {

class NewCanvasSheet final : public Sheet {
public:
    using CreateAction = std::function<void(int32_t width, int32_t height)>;
    // File > New opens it at 1920 x 1080.
    NewCanvasSheet(double width, double height, CreateAction create)
        : CanvasWidth(width), CanvasHeight(height), create_(std::move(create)) {}

    std::string Title() const override;
    double Width() const override { return 360; }
    void Content(SheetLayout& layout) override;
    void Accept() override;
    void Cancel() override {}
    bool CanAccept() const override;
    TextKey AcceptLabel() const override { return TextKey::DialogCreate; }

    double CanvasWidth, CanvasHeight;

private:
    CreateAction create_;
};

class CanvasSizeSheet final : public Sheet {
public:
    enum class Extension : int32_t { Transparent = 0, Foreground = 1, Background = 2, White = 3, Black = 4 };
    static TextKey ExtensionName(Extension extension);

    // The draft starts at the document's size (1 x 1 without one); the chrome shows the popup list.
    CanvasSizeSheet(IChromeView& view, Chrome& chrome);

    std::string Title() const override;
    double Width() const override { return 380; }
    void Content(SheetLayout& layout) override;
    void Accept() override;
    void Cancel() override {}
    bool CanAccept() const override { return Draft.Valid(); }

    SizeDraft Draft;
    // The cell of the 3 x 3 grid, in reading order, where the old canvas stays.
    int32_t Anchor = 4;
    Extension Fill = Extension::Transparent;

private:
    void AnchorGrid(SheetLayout& layout, const Rect& row);
    void ChooseExtension();

    IChromeView& view_;
    Chrome& chrome_;
};

class ImageSizeSheet final : public Sheet {
public:
    explicit ImageSizeSheet(IChromeView& view);

    std::string Title() const override;
    double Width() const override { return 380; }
    void Content(SheetLayout& layout) override;
    void Accept() override;
    void Cancel() override {}
    bool CanAccept() const override { return !Resample || Draft.Valid(); }

    SizeDraft Draft;
    // Pixels per inch, held to 1..9600.
    double Resolution = 72;
    bool Resample = true;

private:
    IChromeView& view_;
};

}  // namespace ormolite::shell
