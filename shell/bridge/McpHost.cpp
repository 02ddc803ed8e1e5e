#include "shell/bridge/McpHost.h"

#include <cstdio>
#include <iostream>

#include "core/workspace/BasicEditorServices.h"
#include "core/workspace/EditorSession.h"
#include "core/automation/LineReader.h"
#include "core/automation/McpServer.h"
#include "core/automation/McpTools.h"
#include "core/base/Errors.h"
#include "core/base/Utf16.h"
#include "core/model/Localizer.h"
#include "core/project/JsonWriter.h"
#include "shell/bridge/LiveClient.h"
#include "shell/bridge/RulesLocation.h"
#include "shell/platform/Platform.h"

namespace ormolite::shell {

namespace {

// Standard input as it arrives: one request line must be answered before the client sends the next, so
// a read hands over whatever the pipe holds instead of waiting to fill the buffer (as fread would).
size_t ReadStandardInput(char* buffer, size_t capacity) { return ThisPlatform().ReadStandardInput(buffer, capacity); }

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
    // Declared in this order so that the session closes its documents before the services go.
    const std::unique_ptr<BasicEditorServices> services = ThisPlatform().MakeEditorServices();
    // This process is the only holder of its documents, so its histories release their buffers.
    EditorSession session(*services, true);
    McpTools tools(session);
    McpServer server(tools, Version(), &rules, [] { return std::string(Localizer::Text(TextKey::AiWorkflow)); });
    error << "ormolite MCP server " << Version() << " ready" << ThisPlatform().LineEnd();
    error.flush();
    server.Run(input, output, &error);
    return 0;
}

void McpHost::Relay(LineReader& input, std::ostream& output, std::ostream& error, IPipeConnection& pipe) {
    const char* lineEnd = ThisPlatform().LineEnd();
    error << "ormolite MCP server " << Version() << " ready, working in the open window" << lineEnd;
    error.flush();
    // The window's answers: UTF-8 lines, as long as a tool makes them (pictures as Base64).
    LineReader answers = LiveLineReader::Utf8Lines([&pipe](char* buffer, size_t capacity) { return pipe.Read(buffer, capacity); },
                                                   SIZE_MAX);
    const auto answer = [&output](const std::string& line) {
        output.write(line.data(), static_cast<std::streamsize>(line.size()));
        output.put('\n');
        output.flush();
    };
    for (;;) {
        std::optional<std::string> line;
        try {
            line = input.ReadLine();
        } catch (const LongLineError& failure) {
            // Never sent: the window would refuse it too, and the client expects the server's answer.
            answer(McpServer::Error(nullptr, -32600, failure.Message()));
            continue;
        }
        if (!line) return;
        if (IsBlank(*line)) continue;
        line->push_back('\n');
        const auto windowClosed = [&] {
            error << "the window closed" << lineEnd;
            error.flush();
        };
        try {
            pipe.Write(*line);
        } catch (const PipeClosedError&) {
            // The window closed while the relay waited for input: it ends as when the window closes
            // while an answer is awaited, not as a failure.
            windowClosed();
            return;
        }
        std::optional<std::string> reply = answers.ReadLine();
        if (!reply) {
            windowClosed();
            return;
        }
        if (!reply->empty()) answer(*reply);
    }
}

int McpHost::Run(bool headless) {
    ThisPlatform().PrepareStandardStreams();
    LineReader input(ReadStandardInput, McpServer::LongestRequestLine);
    int code = 0;
    // An open window of this user gets the requests, so that the assistant edits what the person sees;
    // the decision is made once: a window that opens later is never used.
    std::unique_ptr<IPipeConnection> window = headless ? nullptr : ThisPlatform().ConnectWindowPipe(WindowConnectTime);
    if (window) Relay(input, std::cout, std::cerr, *window);
    else code = Serve(input, std::cout, std::cerr, ProcessRules());
    std::cout.flush();
    return code;
}

}  // namespace ormolite::shell
