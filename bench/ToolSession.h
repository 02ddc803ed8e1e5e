#pragma once
// An automation session of the benchmarks: the tool set over a session of its own, which closes its
// documents when it goes.
#include <string>

#include "core/automation/McpTools.h"
#include "core/project/JsonValue.h"
#include "core/workspace/BasicEditorServices.h"

namespace ormolite::bench {

struct ToolSession {
    BasicEditorServices services;
    EditorSession session{services, true};
    McpTools tools{session};

    ToolSession() = default;
    ToolSession(const ToolSession&) = delete;
    ToolSession& operator=(const ToolSession&) = delete;
    ~ToolSession() { session.Dispose(); }

    // Calls a tool with arguments given as JSON text.
    ToolResult Call(const std::string& name, const std::string& arguments) {
        const JsonValue value = JsonValue::Parse(arguments);
        return tools.Call(name, ToolArguments(&value));
    }
};

}  // namespace ormolite::bench
