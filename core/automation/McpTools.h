#pragma once
// McpTools: the automation tool set, the registry of the tools an assistant sees in tools/list and
// calls with tools/call. It knows no tool itself: each tool group (one source and header per group, such
// as DocumentTools) registers its tools through Add, and the constructor calls the groups in the fixed
// order of the list, so a new group adds its own file and one line there. The list never changes after
// construction.
//
// Not thread-safe: one tool set serves one session on one thread.
#include <string_view>
#include <vector>

#include "core/workspace/EditorSession.h"
#include "core/automation/ToolArguments.h"
#include "core/automation/ToolDefinition.h"

namespace ormolite {

class McpTools {
public:
    // The full tool set over a session, which outlives it.
    explicit McpTools(EditorSession& session);
    // A tool set holding exactly these definitions over the session (tests of the server and the hosts).
    McpTools(EditorSession& session, std::vector<ToolDefinition> tools);
    McpTools(const McpTools&) = delete;
    McpTools& operator=(const McpTools&) = delete;

    // The session every tool acts on.
    EditorSession& Session() const noexcept { return *session_; }
    // True while a batch call runs; the batch tool raises and lowers it.
    bool InBatch() const noexcept { return inBatch_; }
    void SetInBatch(bool inBatch) noexcept { inBatch_ = inBatch; }

    // Appends a definition; tool groups call this while the tool set is being built, in list order.
    void Add(ToolDefinition tool);
    // The definitions in tools/list order.
    const std::vector<ToolDefinition>& Tools() const noexcept { return tools_; }
    // Runs the first tool of that name (exact, case-sensitive); "No tool '" + name + "'." when none.
    // Failures of the handler pass through unchanged.
    ToolResult Call(std::string_view name, const ToolArguments& arguments) const;

    // A tool's work on the document the call names (Doc) in the session.
    using DocumentTool = ToolResult (*)(EditorSession&, EditorSession::Open&, const ToolArguments&);
    // The handler that finds the call's document and runs `tool` on it.
    ToolHandler OnDocument(DocumentTool tool);

    // The document a tool acts on: its "document" argument (an id such as "doc2", or a title) resolved
    // by the session, the current document when it is absent or blank; the session's refusals otherwise.
    EditorSession::OpenPtr Doc(const ToolArguments& arguments) const;

private:
    EditorSession* session_;
    std::vector<ToolDefinition> tools_;
    bool inBatch_ = false;
};

}  // namespace ormolite
