#pragma once
// DocumentTools: the document group of the tool set (new_document to list_fonts, the first 13 tools):
// creating, opening, saving, exporting, listing, choosing and closing documents, stepping through their
// histories, the canvas size, get_document, render and the font list; and the answer helpers other
// groups share.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/workspace/EditorSession.h"
#include "core/automation/ToolArguments.h"
#include "core/automation/ToolDefinition.h"
#include "core/model/CanvasDocument.h"
#include "core/psd/PsdNote.h"

namespace ormolite {

class McpTools;

class DocumentTools {
public:
    // Adds the group's tools to the tool set, in list order.
    static void Register(McpTools& tools);

    // The render tool over an open document: the summary line and the PNG picture (AssistantRendering).
    static ToolResult Render(const EditorSession::Open& open, const ToolArguments& arguments);
    // Undoes (or redoes) up to max(steps, 1) steps of the open document's history, stopping when there is
    // nothing more; answers "Nothing to undo." / "Nothing to redo." or the document answer.
    static ToolResult Step(EditorSession::Open& open, int32_t steps, bool undo);
    // The summary of `done` steps undone (redone): "Nothing to undo.", "Undid 1 step.", "Undid 2 steps.".
    // The window's bridge, which undoes on the window's own history, answers in its own form
    // ("Undid 2 step(s).", LiveBridge::StepsText).
    static std::string StepsText(bool undo, int32_t done);
    // What a PSD could not carry, as answers end with it: " Not carried exactly: " and one "Kind ×count"
    // per kind in the order each was first reported, joined with ", ", then "."; empty without notices.
    static std::string NoticeList(const PsdNotes& notes);
};

}  // namespace ormolite
