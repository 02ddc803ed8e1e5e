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
    EditorSession session(*services, true, EditorSession::LossySave::ReadsSaved);
    McpTools tools(session);
    McpServer server(tools, Version(), &rules, [] { return std::string(Localizer::Text(TextKey::AiWorkflow)); },
                     ThisPlatform().LineEnd());
    error << "ormolite MCP server " << Version() << " ready" << ThisPlatform().LineEnd();
    error.flush();
    server.Run(input, output, &error);
    return 0;
}

WindowPipeAttempt McpHost::Reach(const Connect& connect, std::ostream& error, std::chrono::milliseconds wait) {
    WindowPipeAttempt attempt = connect(WindowConnectTime);
    if (attempt.State != WindowPipeState::Busy) return attempt;
    const char* lineEnd = ThisPlatform().LineEnd();
    error << "every place in the open window is taken; waiting for one" << lineEnd;
    error.flush();
    attempt = connect(wait);
    if (attempt.State == WindowPipeState::Busy) {
        error << "no place in the open window came free; the request is answered that the window is busy" << lineEnd;
        error.flush();
    }
    return attempt;
}

std::optional<std::string> McpHost::BusyAnswer(const std::string& line) {
    const JsonValue request = JsonValue::Parse(std::string_view(line));
    std::optional<JsonValue> id;
    if (request.IsObject()) {
        id = request.Find("id");
        if (!id) return std::nullopt;  // a notification gets no answer, busy or not
    }
    return McpServer::Error(id ? &*id : nullptr, WindowBusyCode,
                            "The open window is busy: all " + std::to_string(LiveClient::MostClients) +
                                " of its places for assistants are taken; send the request again later.");
}

void McpHost::Relay(LineReader& input, std::ostream& output, std::ostream& error, IPipeConnection* pipe,
                    const IPipeServer* window, const Reconnect& reconnect) {
    const char* lineEnd = ThisPlatform().LineEnd();
    bool ready = false;
    const auto connected = [&] {
        if (ready) return;
        ready = true;
        error << "ormolite MCP server " << Version() << " ready, working in the open window" << lineEnd;
        error.flush();
    };
    IPipeConnection* connection = pipe;      // none while the relay has no connection
    std::unique_ptr<IPipeConnection> again;  // a connection the relay made itself
    // The window the relay works in, fixed by its first connection, and held from then on so that no
    // window started later can pass for it.
    bool fixed = pipe != nullptr;
    const IPipeServer* home = window;
    std::unique_ptr<IPipeServer> found;  // the window, when the relay's own first connection fixed it
    const auto homeRuns = [&home] { return home && home->Running(); };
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
    std::optional<LineReader> answers;
    if (connection) {
        answers.emplace(answersOf(*connection));
        connected();
    }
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
            if (!connection) {
                // The relay's window has ended (or was never told apart): whatever serves the pipe's name
                // now may be another.
                if (fixed && !homeRuns()) {
                    windowClosed();
                    return;
                }
                WindowPipeAttempt attempt = reconnect();
                if (attempt.State == WindowPipeState::Busy) {
                    // Not a session of the relay's own: the assistant hears that the window is busy.
                    if (std::optional<std::string> busy = BusyAnswer(*line)) answer(*busy);
                    break;
                }
                if (!attempt.Connection) {
                    windowClosed();
                    return;
                }
                if (!fixed) {
                    fixed = true;
                    found = std::move(attempt.Server);
                    home = found.get();
                } else if (!attempt.Server || !homeRuns() || attempt.Server->Id() != home->Id()) {
                    // Another window took the pipe's name after the relay's closed: its documents are not
                    // the ones the assistant names, so it hears nothing, and the connection goes unused.
                    windowClosed();
                    return;
                }
                again = std::move(attempt.Connection);
                connection = again.get();
                answers.emplace(answersOf(*connection));
                connected();
            }
            heard = 0;
            bool closed = false;
            std::optional<std::string> reply;
            try {
                connection->Write(*line);
                reply = answers->ReadLine();
                closed = !reply;
            } catch (const PipeClosedError&) {
                closed = true;
            }
            if (!closed) {
                if (!reply->empty()) answer(*reply);
                break;
            }
            connection = nullptr;
            // The window lets a client go that has not sent a line for a while, and then has neither read
            // nor run the line. Once it has begun to answer, or when the line's new connection ends too,
            // the window itself has closed.
            if (heard == 0 && !connectedAgain) {
                connectedAgain = true;
                continue;
            }
            windowClosed();
            return;
        }
    }
}

int McpHost::Run(bool headless) {
    ThisPlatform().PrepareStandardStreams();
    LineReader input(ReadStandardInput, McpServer::LongestRequestLine);
    // An open window of this user gets the requests, so that the assistant edits what the person sees,
    // also when it is busy; the decision is made once: a window that opens later is never used.
    if (!headless) {
        const Connect connect = [](std::chrono::milliseconds timeout) { return ThisPlatform().ConnectWindowPipe(timeout); };
        WindowPipeAttempt window = connect(WindowConnectTime);
        if (window.State != WindowPipeState::Absent) {
            Relay(input, std::cout, std::cerr, window.Connection.get(), window.Server.get(),
                  [&connect] { return Reach(connect, std::cerr, PlaceWaitTime); });
            std::cout.flush();
            return 0;
        }
    }
    const int code = Serve(input, std::cout, std::cerr, ProcessRules());
    std::cout.flush();
    return code;
}

}  // namespace ormolite::shell
