#pragma once
// BatchTool: the batch tool, several tool calls run in order as one unit. Every document open when the
// batch starts gets one outer history step named "Batch", inside which the calls' own steps fold, so a
// changed document records one entry that one undo takes back. Unless the caller asks to keep going, the
// first failed call puts everything back: documents, active layers, selections and feathers as they were
// and documents the batch opened closed again. The same happens, before the failure goes on to the
// server, when a call fails in a way that is not a tool's answer (out of memory and the like), so no
// outer step is ever left open. Files the calls wrote stay written: a batch taken back names them after
// "Nothing it did was kept.", and each document whose file they replaced reads unsaved.
//
// Buffers: a document's history owns a reference of every buffer the document shows, but the documents
// between two calls are held by no history entry. After every call the batch notes the buffers the call
// brought into each starting document, and gives back, once, the reference of each the call dropped that
// the document no longer shows and its history holds no more (not in its start or any snapshot, learned
// once per batch: the entries cannot change while the step is open); the end gives back the rest by the
// same rule. In a session whose histories own nothing (the window's bridge) a document the batch opens is
// treated alike, with nothing held but what it shows: a kept batch leaves what it shows for its new tab to
// take, a batch taken back gives back everything it showed. So a batch holds what its documents keep, not
// what its calls made, and no document ever loses pixels it shows: another document showing the buffer
// holds a reference of its own.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/workspace/EditorSession.h"
#include "core/automation/ToolArguments.h"
#include "core/automation/ToolDefinition.h"
#include "core/base/Guid.h"
#include "core/base/Record.h"
#include "core/model/CanvasDocument.h"
#include "core/model/DocumentSelection.h"

namespace ormolite {

class McpTools;

class BatchTool {
public:
    static void Register(McpTools& tools);

    // One open document as the batch found it.
    struct Before {
        EditorSession::OpenPtr Open;  // compared by identity, printed as its id
        CanvasDocumentPtr Document;
        std::optional<Guid> Active;
        std::shared_ptr<const DocumentSelection> Selection;
        double Feather = 0;

        static constexpr std::string_view TypeName = "Before";
        static constexpr auto Members() {
            return std::tuple{RecordMember("Open", &Before::Open).PrintedBy(PrintOpen),
                              RecordMember("Document", &Before::Document), RecordMember("Active", &Before::Active),
                              RecordMember("Selection", &Before::Selection), RecordMember("Feather", &Before::Feather)};
        }
        friend bool operator==(const Before& a, const Before& b) { return MembersEqual(a, b); }
        uint64_t Hash() const { return MembersHash(*this); }
        std::string ToString() const { return PrintMembers(*this).Finish(); }

    private:
        static void PrintOpen(std::string& out, const EditorSession::OpenPtr& open);
    };

    // The batch tool's handler.
    static ToolResult Batch(McpTools& tools, const ToolArguments& arguments);
    // One element of "calls": its tool's name ("?" when it names none) and its result. Refusals and the
    // failures an assistant can act on (input/output, access, invalid operation or argument, format,
    // JSON) become error results; any other failure passes on.
    static std::pair<std::string, ToolResult> Run(McpTools& tools, const JsonValue& call);
};

}  // namespace ormolite
