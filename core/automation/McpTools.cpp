/*
 * Builds the tool registry and runs tools by name. The full constructor has each tool group append
 * its definitions through Add, and the second constructor takes a ready list. Call scans the list
 * in order. OnDocument turns a plain function into a handler that finds its document anew on every
 * call.
 */
#include "core/automation/McpTools.h"

#include <string>

#include "core/automation/BatchTool.h"
#include "core/automation/DocumentTools.h"
#include "core/automation/EffectTools.h"
#include "core/automation/LayerTools.h"
#include "core/automation/MaskTool.h"
#include "core/automation/PixelTools.h"
#include "core/automation/ReferenceTools.h"
#include "core/automation/SelectionTools.h"

namespace ormolite {

McpTools::McpTools(EditorSession& session) : session_(&session) {
    // The groups in tools/list order.
    DocumentTools::Register(*this);
    LayerTools::Register(*this);  // with the text tools after add_image
    MaskTool::Register(*this);
    EffectTools::Register(*this);
    SelectionTools::Register(*this);
    PixelTools::Register(*this);
    BatchTool::Register(*this);
    ReferenceTools::Register(*this);
}

McpTools::McpTools(EditorSession& session, std::vector<ToolDefinition> tools)
    : session_(&session), tools_(std::move(tools)) {}

void McpTools::Add(ToolDefinition tool) { tools_.push_back(std::move(tool)); }

// The scan stops at the first match, so a later definition that repeats a name is never reached.
ToolResult McpTools::Call(std::string_view name, const ToolArguments& arguments) const {
    for (const ToolDefinition& tool : tools_)
        if (tool.Name == name) return tool.Invoke(arguments);
    throw ToolException("No tool '" + std::string(name) + "'.");
}

ToolHandler McpTools::OnDocument(DocumentTool tool) {
    // The handler keeps a pointer to this tool set and must not outlive it. The document is
    // resolved when the handler runs, not when it is made.
    return [this, tool](const ToolArguments& arguments) {
        EditorSession::OpenPtr open = Doc(arguments);
        return tool(*session_, *open, arguments);
    };
}

EditorSession::OpenPtr McpTools::Doc(const ToolArguments& arguments) const {
    return session_->Get(arguments.String("document"));
}

}  // namespace ormolite
