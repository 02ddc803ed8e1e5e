#pragma once
// Sheet: the base of every in-window dialog; NoticeSheet, the simplest one; RectFractions.
//
// A sheet describes its content through SheetLayout rows, twice a frame (a measuring pass that sizes the
// sheet, then a drawing pass), so Content must produce the same rows in both passes; work that should
// happen once a frame looks at SheetLayout::Measuring. The chrome keeps the stack of open sheets, draws
// the frame around each (title, buttons) and routes Enter, Escape and Alt+P to the top one.
#include <functional>
#include <optional>
#include <string>

#include "core/base/Geometry.h"
#include "core/model/TextKey.h"

namespace ormolite::shell {

class SheetLayout;

class Sheet {
public:
    virtual ~Sheet() = default;

    // The heading, in the current interface language.
    virtual std::string Title() const = 0;
    // The width in DIPs.
    virtual double Width() const = 0;
    virtual void Content(SheetLayout& layout) = 0;
    // The OK button or Enter, once CanAccept holds; the chrome removes the sheet afterwards unless
    // StaysOpen then holds. An exception leaves the sheet open.
    virtual void Accept() = 0;
    // After Accept: its work did not go through (the person has been told why), and the sheet stays as it
    // was for another try.
    virtual bool StaysOpen() const { return false; }
    // The Cancel button or Escape; the chrome removes the sheet afterwards.
    virtual void Cancel() = 0;
    virtual bool CanAccept() const { return true; }
    // The sheet takes presses on the canvas (as document points).
    virtual bool UsesCanvas() const { return false; }
    virtual void CanvasPress(const Point& /*documentPoint*/, bool /*ctrl*/) {}
    // `travel` is the horizontal travel since the press, in DIPs.
    virtual void CanvasDrag(const Point& /*documentPoint*/, double /*travel*/, bool /*ctrl*/) {}
    virtual void CanvasRelease() {}
    // The Preview box's state; none: the sheet has no Preview box.
    virtual std::optional<bool> Preview() const { return std::nullopt; }
    virtual void SetPreview(std::optional<bool> /*value*/) {}
    // The Reset button's action; none: no Reset button.
    virtual std::function<void()> Reset() { return nullptr; }
    virtual TextKey AcceptLabel() const { return TextKey::DialogOk; }
    // The sheet has a Cancel button (Escape closes it either way).
    virtual bool Cancellable() const { return true; }
    // The filter sheet follows the canvas view's preview session instead of being opened by a command.
    virtual bool FollowsFilterSession() const { return false; }
};

// A message with only an OK button, such as the notes after a PSD is opened or written.
class NoticeSheet final : public Sheet {
public:
    NoticeSheet(std::string title, std::string text) : title_(std::move(title)), text_(std::move(text)) {}

    std::string Title() const override { return title_; }
    const std::string& Text() const { return text_; }
    double Width() const override { return 500; }
    void Content(SheetLayout& layout) override;
    void Accept() override {}
    void Cancel() override {}
    bool Cancellable() const override { return false; }

private:
    std::string title_;
    std::string text_;
};

struct RectFractions {
    // Where p lies in r as fractions of its size, each limited to 0..1; a side below 1 pixel divides by 1.
    static Point Of(const Rect& r, const Point& p);
};

}  // namespace ormolite::shell
