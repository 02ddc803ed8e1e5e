#pragma once
// AppCommands: the editor's hundred commands and the eight menus of the menu bar, built once per window.
//
// Every command acts through the canvas view (which records each change as one undo step under its own
// name, or refuses while an interaction holds the document) or through the window's host (file flows,
// clipboard, message boxes, the sheet host). The table keeps no state of its own: every enabled test,
// dynamic label and check mark is computed from the view when it is asked. Two tests recur:
//   idle      no filter or adjustment preview, adjustment-layer edit or background removal is open;
//   editable  a document is open and nothing holds it (CanvasView::CanEdit).
// Commands of one family (the adjustments, the filters, the transform modes, the rotations) share one
// test object, so they compare equal in that member.
//
// The view and the host are borrowed and must outlive the commands.
#include <array>
#include <string>
#include <vector>

#include "shell/canvas/FilterCommand.h"
#include "shell/chrome/Command.h"
#include "shell/chrome/CommandHost.h"

namespace ormolite::shell {

class CanvasView;

struct CommandTable {
    // In the table's own order (shortcut matching and menus do not depend on it).
    std::vector<Command> Commands;
    // File, Edit, Image, Layer, Select, Filter, View, Help.
    std::vector<MenuSubmenu> Menus;
};

class AppCommands {
public:
    // Levels to Grain: each gives command 300 + f (Image > Adjustments) and 510 + f (New Adjustment Layer).
    static constexpr std::array<FilterCommand, 6> Adjustments = {
        FilterCommand::Levels,   FilterCommand::Curves,      FilterCommand::HueSaturation,
        FilterCommand::Exposure, FilterCommand::GradientMap, FilterCommand::Grain};
    // The Filter menu's filters and its Distort submenu: command 600 + f each.
    static constexpr std::array<FilterCommand, 4> Filters = {FilterCommand::GaussianBlur, FilterCommand::MotionBlur,
                                                             FilterCommand::AddNoise, FilterCommand::LensCorrection};
    static constexpr std::array<FilterCommand, 5> DistortFilters = {FilterCommand::Pinch, FilterCommand::Spherize,
                                                                    FilterCommand::Twirl, FilterCommand::Wave,
                                                                    FilterCommand::PolarCoordinates};

    static CommandTable Create(CanvasView& view, ICommandHost& host);

    // The canvas's right-click menu, a new list each time; the menu bar shows it with enabled states,
    // dynamic labels and check marks as in the bar.
    static MenuEntries CanvasMenu(bool hasSelection);
    // Edit > Transform, the one list the Edit menu and the canvas menu share.
    static const MenuEntries& TransformEntries();

    // What Copy AI Instructions puts on the clipboard, in the current language ("\n" line ends).
    static std::string AiGuideText();
    // The About box's text in the current language, with the program's version.
    static std::string AboutText();
};

}  // namespace ormolite::shell
