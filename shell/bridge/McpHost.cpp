#include "shell/bridge/McpHost.h"

#include <cstdio>
#include <iostream>

#include "core/automation/BasicEditorServices.h"
#include "core/automation/LineReader.h"
#include "core/automation/McpServer.h"
#include "core/automation/McpTools.h"
#include "shell/bridge/AssistantTexts.h"
#include "shell/bridge/RulesLocation.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace ormolite::shell {

namespace {

#ifdef _WIN32
constexpr const char* kErrorLineEnd = "\r\n";
#else
constexpr const char* kErrorLineEnd = "\n";
#endif

}  // namespace

std::string McpHost::Version() {
#ifdef ORMOLITE_VERSION
    std::string version = ORMOLITE_VERSION;
#else
    std::string version;
#endif
    if (auto plus = version.find('+'); plus != std::string::npos) version.erase(plus);
    return version.empty() ? "0.0.0-dev" : version;
}

int McpHost::Serve(LineReader& input, std::ostream& output, std::ostream& error, const AiRules& rules) {
    BasicEditorServices services;
    McpTools tools(services);
    McpServer server(tools, Version(), &rules, WorkflowText);
    error << "ormolite MCP server " << Version() << " ready" << kErrorLineEnd;
    error.flush();
    server.Run(input, output, &error);
    return 0;
}

int McpHost::Run(bool headless) {
    (void)headless;  // no window to relay to in this build
#ifdef _WIN32
    // Answers end with a single line feed and the input is decoded here: no text-mode translation.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    LineReader input = LineReader::FromFile(stdin);
    int code = Serve(input, std::cout, std::cerr, ProcessRules());
    std::cout.flush();
    return code;
}

}  // namespace ormolite::shell
