/*
 * Runs the chrome's immediate-mode toolkit: between Begin and End, widgets draw through the
 * painter and record hit regions and field entries for the frame. End freezes those lists. The
 * pointer, key and character handlers that run between frames read only the frozen copies, so
 * input always refers to what was last drawn. Keyboard focus is a field id plus its edit text. A
 * field stays fresh until typed into, and only a typed field's text goes to its commit. Text
 * formats are rebuilt only when the language or scale changes.
 */
#include "shell/chrome/Ui.h"

#include <algorithm>
#include <cmath>

#include "core/base/Ascii.h"
#include "core/base/Errors.h"
#include "core/base/Record.h"
#include "core/base/Utf16.h"
#include "core/model/Localizer.h"
#include "shell/canvas/VirtualKeys.h"

namespace ormolite::shell {

std::string Ui::Hit::ToString() const {
    return RecordPrinter("Hit")
        .Field("Area", Area.ToString())
        .Field("Click", Click ? "Action" : "")
        .Field("Drag", Drag ? "Action" : "")
        .Field("Tooltip", Tooltip)
        .Field("DoubleClick", DoubleClick ? "Action" : "")
        .Field("Field", Field)
        .Finish();
}

std::string Ui::FieldEntry::ToString() const {
    return RecordPrinter("FieldEntry")
        .Field("Id", Id)
        .Field("Shown", Shown)
        .Field("Commit", Commit ? "Action" : "")
        .Field("Takes", Takes ? "Predicate" : "")
        .Field("Group", Group)
        .Finish();
}

Ui::Ui(ITextMeasure& measure, IChromeHost& host) : measure_(measure), host_(host) {}

IChromePainter& Ui::Painter() const {
    // painter_ is set only from Begin to End, so every drawing call outside a frame throws here.
    if (!painter_) throw InvalidOperationError("The toolkit draws only between Begin and End.");
    return *painter_;
}

// ---- Frame ----

void Ui::Begin(IChromePainter& painter, double scale) {
    painter_ = &painter;
    scale_ = scale;
    // Hits, fields, texts and tooltips describe one frame only; input keeps using the frozen lists
    // from the last End.
    hits_.clear();
    fields_.clear();
    texts_.clear();
    textKinds_.clear();
    tooltips_.clear();
    group_ = 0;
    const Language language = Localizer::Current();
    // One format per kind, indexed by the kind's value, rebuilt only on a change of language or
    // scale; formatBuilds_ counts the rebuilds.
    if (formatLanguage_ != language || formatScale_ != scale) {
        for (int32_t k = 0; k < 5; ++k) formats_[k] = MakeFormat(static_cast<FormatKind>(k), language, scale);
        formatLanguage_ = language;
        formatScale_ = scale;
        ++formatBuilds_;
    }
}

void Ui::End() {
    frozenHits_ = hits_;
    frozenFields_ = fields_;
    // A focused field that this frame did not draw loses focus without a commit.
    if (focus_ && !FrozenEntry(*focus_)) DropFocus();
    // The tooltip is drawn last, over everything else, only while nothing is dragged and after the
    // pointer has rested on the same hit for TooltipDelayMs.
    if (painter_ && hovered_ && hovered_->Tooltip && !dragged_ &&
        host_.Milliseconds() - hoverSince_ >= TooltipDelayMs)
        Tooltip(*hovered_->Tooltip, pointer_);
    painter_ = nullptr;
    group_ = 0;
}

TextFormat Ui::MakeFormat(FormatKind kind, Language language, double scale) {
    TextFormat format;
    // Korean gets its own font family and locale; every other language shares the default pair.
    const bool korean = language == Language::Korean;
    format.Family = korean ? "Malgun Gothic" : "Segoe UI";
    format.Locale = korean ? "ko-kr" : "en-us";
    double size = 12;
    switch (kind) {
        case FormatKind::NormalCentred: format.Align = TextAlign::Centre; break;
        case FormatKind::Small: size = 10.5; break;
        case FormatKind::Strong: format.Weight = 600; break;
        case FormatKind::Paragraph:
            size = 11.5;
            format.Paragraph = ParagraphAlign::Near;
            format.Wrap = true;
            break;
        case FormatKind::Normal: break;
    }
    // Sizes are in points times the scale: Small at scale 1.5 is 15.75.
    format.Size = static_cast<float>(size * scale);
    return format;
}

// ---- Drawing primitives ----

void Ui::Fill(const Rect& area, const Colour& colour) { Painter().FillRectangle(area, colour); }

void Ui::Frame(const Rect& area, const Colour& colour, float width) {
    // Inset by half the stroke so the whole stroke stays inside the area; a 1-wide frame runs 0.5
    // inside each edge.
    Painter().DrawRectangle(Inset(area, width / 2.0), colour, width);
}

Rect Ui::Inset(const Rect& area, double d) {
    // Width and height stop at 0 when the inset exceeds half the area.
    return {area.X + d, area.Y + d, std::max(0.0, area.Width - 2 * d), std::max(0.0, area.Height - 2 * d)};
}

void Ui::Line(const Point& from, const Point& to, const Colour& colour, float width) {
    Painter().DrawLine(from, to, colour, width);
}

void Ui::Text(std::string_view text, const Rect& box, const Colour& colour, TextSize size, bool centred,
              bool untracked, bool rightAligned) {
    if (text.empty()) return;
    IChromePainter& painter = Painter();
    // Untracked text is drawn but not added to texts_.
    if (!untracked) {
        texts_.emplace_back(text);
        textKinds_.push_back(KindOf(size, centred));
    }
    Rect at = box;
    if (rightAligned) {
        const float w = Measure(text, size);
        // The box shrinks to the measured width, ending at the right edge, plus one point.
        at = {box.X + box.Width - w, box.Y, w + P(1), box.Height};
    }
    painter.DrawText(text, at, colour, Format(KindOf(size, centred)));
}

void Ui::Paragraph(std::string_view text, const Rect& box, const Colour& colour) {
    if (text.empty()) return;
    IChromePainter& painter = Painter();
    texts_.emplace_back(text);
    textKinds_.push_back(FormatKind::Paragraph);
    painter.DrawText(text, box, colour, Format(FormatKind::Paragraph));
}

float Ui::ParagraphHeight(std::string_view text, double width) {
    // The large height limit lets wrapped text report its full height at the given width.
    return static_cast<float>(
        measure_.Measure(text, Format(FormatKind::Paragraph), static_cast<float>(width), 10000).Height);
}

float Ui::Measure(std::string_view text, TextSize size) {
    // Large limits keep the text on one line, so this is its natural width.
    return static_cast<float>(measure_.Measure(text, Format(KindOf(size, false)), 10000, 1000).Width);
}

// ---- Hit regions and pointer ----

void Ui::AddHit(Hit hit) { hits_.push_back(std::make_shared<const Hit>(std::move(hit))); }

Ui::HitPtr Ui::HitAt(const Point& p) const {
    // Searched from the last drawn hit back, so the topmost region wins.
    for (auto it = frozenHits_.rbegin(); it != frozenHits_.rend(); ++it)
        if (Contains((*it)->Area, p)) return *it;
    return nullptr;
}

bool Ui::PointerDown(const Point& p, bool doubleClick) {
    pointer_ = p;
    const HitPtr hit = HitAt(p);
    // A press anywhere but the focused field commits that field before the press acts.
    if (focus_ && (!hit || hit->Field != focus_)) CommitFocus();
    if (!hit) return false;
    if (doubleClick && hit->DoubleClick) {
        hit->DoubleClick();
    } else if (hit->Drag) {
        dragged_ = hit;
        hit->Drag(p, false);
    } else {
        // anchor_ holds the pressed area only while Click runs; the guard resets it when Click
        // returns or throws.
        anchor_ = hit->Area;
        struct ClearAnchor {
            std::optional<Rect>& anchor;
            ~ClearAnchor() { anchor.reset(); }
        } clear{anchor_};
        if (hit->Click) hit->Click();
    }
    return true;
}

bool Ui::PointerMoved(const Point& p) {
    pointer_ = p;
    if (dragged_) {
        dragged_->Drag(p, false);
        return true;
    }
    HitPtr hit = HitAt(p);
    if (hit == hovered_) return false;
    // A hit rebuilt by a later frame at the same area counts as the same hover, so the tooltip
    // timer keeps running.
    if (hit && hovered_ && hit->Area == hovered_->Area) return false;
    hovered_ = std::move(hit);
    hoverSince_ = host_.Milliseconds();
    return true;
}

bool Ui::PointerUp(const Point& p) {
    if (!dragged_) return false;
    // dragged_ is cleared before the final Drag call, so that call sees no drag in progress.
    const HitPtr ended = std::move(dragged_);
    dragged_ = nullptr;
    ended->Drag(p, true);
    return true;
}

bool Ui::TooltipPending() const { return hovered_ && hovered_->Tooltip.has_value(); }

void Ui::Tooltip(const std::string& text, const Point& at) {
    const Size target = Painter().TargetSize();
    const double w = Measure(text, TextSize::Small) + P(12);
    double x = std::min(at.X + P(14), target.Width - w - P(4));
    x = std::max(0.0, x);
    double y = at.Y + P(18);
    if (y + P(22) > target.Height) y = at.Y - P(22) - P(6);
    const Rect box{x, y, w, P(22)};
    Fill(box, TooltipFill);
    Frame(box, Control, 1);
    Text(text, {x + P(6), y, w - P(6), P(22)}, Ink, TextSize::Small);
}

// ---- Keyboard focus ----

const Ui::FieldEntry* Ui::FrozenEntry(const std::string& id) const {
    for (const FieldEntry& entry : frozenFields_)
        if (entry.Id == id) return &entry;
    return nullptr;
}

std::optional<int64_t> Ui::FocusedGroup() const {
    if (!focus_) return std::nullopt;
    const FieldEntry* entry = FrozenEntry(*focus_);
    if (!entry) return std::nullopt;
    return entry->Group;
}

void Ui::Focus(const std::string& id, const std::string& shown) {
    // Focusing the field already focused keeps the text typed so far.
    if (focus_ == id) return;
    focus_ = id;
    edit_ = shown;
    fresh_ = true;
}

void Ui::CommitFocus() {
    if (!focus_) return;
    const std::string id = std::move(*focus_);
    focus_.reset();
    // A field still fresh was not typed into: its text is only what it showed, which may be older than
    // the value (Tab focuses the next field before the frame that shows the previous commit), so
    // handing it back would undo that commit or round the value to the digits shown.
    if (fresh_) return;
    // Copied: the commit may draw or change what the frozen list holds.
    if (const FieldEntry* entry = FrozenEntry(id)) {
        const auto commit = entry->Commit;
        if (commit) commit(edit_);
    }
}

void Ui::DropFocus() { focus_.reset(); }

bool Ui::Key(int32_t virtualKey, bool shift) {
    if (!focus_) return false;
    if (virtualKey == VirtualKey::Tab) {
        const std::string old = *focus_;
        const FieldEntry* entry = FrozenEntry(old);
        // A focused id missing from the frozen list walks group 0, but then finds no position and
        // ends with no focus.
        const int64_t group = entry ? entry->Group : 0;
        CommitFocus();
        // Tab walks the fields of the same group, in drawing order, wrapping at both ends.
        std::vector<const FieldEntry*> ring;
        int32_t position = -1;
        for (const FieldEntry& candidate : frozenFields_) {
            if (candidate.Group != group) continue;
            if (position < 0 && candidate.Id == old) position = static_cast<int32_t>(ring.size());
            ring.push_back(&candidate);
        }
        if (position >= 0) {
            const int32_t count = static_cast<int32_t>(ring.size());
            // Wraps both ways: in a ring of 3, Shift+Tab from position 0 gives (0 - 1 + 3) % 3 =
            // 2, the last field.
            const int32_t next = (position + (shift ? -1 : 1) + count) % count;
            Focus(ring[next]->Id, ring[next]->Shown);
        }
    } else if (virtualKey == VirtualKey::Enter) {
        CommitFocus();
    } else if (virtualKey == VirtualKey::Escape) {
        DropFocus();
    }
    return true;
}

// Finds the first field of the group in drawing order, or the last when last is set; false when
// the group drew no field.
bool Ui::FocusEdgeField(int64_t group, bool last) {
    const FieldEntry* edge = nullptr;
    for (const FieldEntry& candidate : frozenFields_) {
        if (candidate.Group != group) continue;
        edge = &candidate;
        if (!last) break;
    }
    if (!edge) return false;
    Focus(edge->Id, edge->Shown);
    return true;
}

bool Ui::Char(char16_t c) {
    if (!focus_) return false;
    // Backspace on a fresh field clears the whole shown text rather than one character.
    if (c == 8) {
        if (fresh_) {
            edit_.clear();
        } else if (!edit_.empty()) {
            // Remove the last character: step back over UTF-8 continuation bytes.
            size_t end = edit_.size() - 1;
            while (end > 0 && (static_cast<unsigned char>(edit_[end]) & 0xC0) == 0x80) --end;
            edit_.erase(end);
        }
        fresh_ = false;
        return true;
    }
    // Half of a surrogate pair is no character of its own; no field of the chrome takes one.
    if (c >= 0xD800 && c <= 0xDFFF) return true;
    const FieldEntry* entry = FrozenEntry(*focus_);
    // The field's own Takes decides which characters it accepts; others are swallowed, and true is
    // still returned.
    if (entry && entry->Takes && entry->Takes(c)) {
        // The first accepted character replaces the shown text instead of appending to it.
        if (fresh_) {
            edit_.clear();
            fresh_ = false;
        }
        // The limit counts UTF-16 units, not bytes; past it, characters are dropped.
        if (Utf16Length(edit_) < MaxFieldLength) AppendUtf8(edit_, static_cast<char32_t>(c));
    }
    return true;
}

// ---- Fields ----

void Ui::TextField(const Rect& box, const std::string& id, const std::string& shown,
                   std::function<void(const std::string&)> commit, std::function<bool(char16_t)> takes) {
    // Each field is stamped with the group current at drawing time, which Tab and FocusEdgeField
    // walk.
    fields_.push_back({id, shown, std::move(commit), std::move(takes), group_});
    AddHit({box, [this, id, shown] { Focus(id, shown); }, nullptr, std::nullopt, nullptr, id});
    const bool focused = focus_ == id;
    // Until the person types, the focused field follows its value: a field focused by Tab took the text
    // of the frame before the commit that Tab made.
    if (focused && fresh_) edit_ = shown;
    Fill(box, Well);
    if (focused)
        Frame(box, Accent, P(1.5));
    else
        Frame(box, Deep, 1);
    const std::string& text = focused ? edit_ : shown;
    const Rect textBox{box.X + P(6), box.Y, std::max(0.0, box.Width - P(12)), box.Height};
    // While fresh, an accent block lies behind the right-aligned text, since the first typed
    // character replaces it all.
    if (focused && fresh_ && !text.empty()) {
        const float w = Measure(text, TextSize::Normal);
        Fill({textBox.X + textBox.Width - w - P(1), box.Y + P(4), w + P(2), box.Height - P(8)}, AccentDim);
    }
    Text(text, textBox, Ink, TextSize::Normal, false, true, true);
    // Once typed into, a caret line is drawn just after the right-aligned text.
    if (focused && !fresh_) {
        const double x = textBox.X + textBox.Width + P(1);
        Line({x, box.Y + P(5)}, {x, box.Y + box.Height - P(5)}, Ink, 1);
    }
}

void Ui::Field(const Rect& box, const std::string& id, double value, int32_t digits,
               std::function<void(double)> commit) {
    // Text that does not parse commits nothing, so the value stays as it was.
    auto parse = [commit = std::move(commit)](const std::string& text) {
        if (const auto number = ParseNumber(text)) commit(*number);
    };
    // Digits, signs, comma and dot are the only characters a number field takes.
    auto takes = [](char16_t c) { return (c >= u'0' && c <= u'9') || c == u'+' || c == u',' || c == u'-' || c == u'.'; };
    TextField(box, id, FormatNumber(value, digits), std::move(parse), std::move(takes));
}

std::string Ui::FormatNumber(double value, int32_t digits) {
    if (digits < 0 || digits > 15) throw ArgumentOutOfRangeError("digits", "Digits must be 0 to 15.");
    // Rounded half to even at the given digits: 0.125 with 2 digits gives 12.5, which becomes 12,
    // so 0.12. At 1e16 and above a double has no fractional part, so rounding is skipped.
    if (std::fabs(value) < 1e16) {
        const double power = std::pow(10.0, digits);
        value = RoundHalfEven(value * power) / power;
    }
    if (value == 0) value = 0;  // no "-0"
    return FormatFixed(value, 0, digits);
}

std::optional<double> Ui::ParseNumber(std::string_view text) {
    std::string cleaned(text);
    // A comma counts as a decimal point, so "1,5" parses as 1.5.
    std::replace(cleaned.begin(), cleaned.end(), ',', '.');
    double number = 0;
    // Text that parses to infinity or NaN counts as no number.
    if (!TryParseDouble(TrimAscii(cleaned), number) || !std::isfinite(number))
        return std::nullopt;
    return number;
}

bool Ui::IsNumeric(std::string_view text) {
    // True when no character is a letter of the listed ranges, so empty text counts as numeric.
    // The ranges also take in Greek, Cyrillic and the common CJK ideographs. The multiplication
    // and division signs are left out of the Latin range and so are not letters.
    size_t at = 0;
    while (at < text.size()) {
        const char32_t c = DecodeUtf8At(text, at);
        // Letters of the scripts the interface shows: Latin (with its accented ranges) and Hangul.
        if ((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) ||
            (c >= 0x370 && c <= 0x3FF) || (c >= 0x400 && c <= 0x4FF) || (c >= 0x1100 && c <= 0x11FF) ||
            (c >= 0x3130 && c <= 0x318F) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0x4E00 && c <= 0x9FFF))
            return false;
    }
    return true;
}

}  // namespace ormolite::shell
