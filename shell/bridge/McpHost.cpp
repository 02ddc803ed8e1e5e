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
#include "core/project/JsonValue.h"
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
    McpServer server(tools, Version(), &rules, [] { return std::string(Localizer::Text(TextKey::AiWorkflow)); },
                     ThisPlatform().LineEnd());
    error << "ormolite MCP server " << Version() << " ready" << ThisPlatform().LineEnd();
    error.flush();
    server.Run(input, output, &error);
    return 0;
}

void McpHost::Relay(LineReader& input, std::ostream& output, std::ostream& error, IPipeConnection& pipe,
                    const Reconnect& reconnect) {
    const char* lineEnd = ThisPlatform().LineEnd();
    error << "ormolite MCP server " << Version() << " ready, working in the open window" << lineEnd;
    error.flush();
    IPipeConnection* window = &pipe;
    std::unique_ptr<IPipeConnection> again;  // the connection made after the window let the first go
    size_t heard = 0;                        // bytes of the current answer read so far
    // The window's answers: UTF-8 lines, as long as a tool makes them (pictures as Base64).
    const auto answersOf = [&heard](IPipeConnection& connection) {
        return LiveLineReader::Utf8Lines(
            [&heard, &connection](char* buffer, size_t capacity) {
                const size_t read = connection.Read(buffer, capacity);
                heard += read;
                return read;
            },
            SIZE_MAX);
    };
    LineReader answers = answersOf(*window);
    const auto answer = [&output](const std::string& line) {
        output.write(line.data(), static_cast<std::streamsize>(line.size()));
        output.put('\n');
        output.flush();
    };
    const auto windowClosed = [&] {
        error << "the window closed" << lineEnd;
        error.flush();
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
        // The client speaks JSON-RPC; the window would answer a line that is not JSON in the pipe's simple
        // form, which the client cannot read, so such a line is answered here as the headless server does.
        try {
            static_cast<void>(JsonValue::Parse(std::string_view(*line)));
        } catch (const JsonError& failure) {
            answer(McpServer::ParseError(failure));
            continue;
        }
        line->push_back('\n');
        for (bool connectedAgain = false;;) {
            heard = 0;
            bool closed = false;
            std::optional<std::string> reply;
            try {
                window->Write(*line);
                reply = answers.ReadLine();
                closed = !reply;
            } catch (const PipeClosedError&) {
                closed = true;
            }
            if (!closed) {
                if (!reply->empty()) answer(*reply);
                break;
            }
            // The window lets a client go that has sent nothing for a while, and then has neither read nor
            // run the line. Once it has begun to answer, or when no window takes a new connection, the
            // window itself has closed.
            if (heard == 0 && !connectedAgain) {
                if (std::unique_ptr<IPipeConnection> next = reconnect()) {
                    again = std::move(next);
                    window = again.get();
                    answers = answersOf(*window);
                    connectedAgain = true;
                    continue;
                }
            }
            windowClosed();
            return;
        }
    }
}

int McpHost::Run(bool headless) {
    ThisPlatform().PrepareStandardStreams();
    LineReader input(ReadStandardInput, McpServer::LongestRequestLine);
    int code = 0;
    // An open window of this user gets the requests, so that the assistant edits what the person sees;
    // the decision is made once: a window that opens later is never used.
    std::unique_ptr<IPipeConnection> window = headless ? nullptr : ThisPlatform().ConnectWindowPipe(WindowConnectTime);
    if (window)
        Relay(input, std::cout, std::cerr, *window, [] { return ThisPlatform().ConnectWindowPipe(WindowConnectTime); });
    else code = Serve(input, std::cout, std::cerr, ProcessRules());
    std::cout.flush();
    return code;
}

}  // namespace ormolite::shell
