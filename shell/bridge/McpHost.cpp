#include "shell/bridge/McpHost.h"

#include <cstdio>
#include <iostream>

#include "core/workspace/BasicEditorServices.h"
#include "core/workspace/EditorSession.h"
#include "core/automation/LineReader.h"
#include "core/automation/McpServer.h"
#include "core/automation/McpTools.h"
#include "core/base/Errors.h"
#include "core/model/Localizer.h"
#include "shell/bridge/RulesLocation.h"
#ifdef ORMOLITE_LINUX_SERVICES
#include "shell/platform/linux/LinuxEditorServices.h"
#elif defined(_WIN32)
#include "shell/platform/windows/ShellEditorServices.h"
#endif

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>
#endif

namespace ormolite::shell {

namespace {

#ifdef _WIN32
constexpr const char* kErrorLineEnd = "\r\n";
#else
constexpr const char* kErrorLineEnd = "\n";
#endif

// Standard input as it arrives: one request line must be answered before the client sends the next, so
// a read hands over whatever the pipe holds instead of waiting to fill the buffer (as fread would).
size_t ReadStandardInput(char* buffer, size_t capacity) {
#ifdef _WIN32
    int n = _read(0, buffer, static_cast<unsigned>(capacity > 1u << 30 ? 1u << 30 : capacity));
    if (n < 0) throw IoError("Standard input could not be read.");
    return static_cast<size_t>(n);
#else
    for (;;) {
        ssize_t n = ::read(STDIN_FILENO, buffer, capacity);
        if (n >= 0) return static_cast<size_t>(n);
        if (errno != EINTR) throw IoError(std::string("Standard input could not be read: ") + std::strerror(errno) + ".");
    }
#endif
}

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
#ifdef ORMOLITE_LINUX_SERVICES
    LinuxEditorServices services;
#elif defined(_WIN32)
    ShellEditorServices services;
#else
    BasicEditorServices services;
#endif
    // This process is the only holder of its documents, so its histories release their buffers.
    EditorSession session(services, true);
    McpTools tools(session);
    McpServer server(tools, Version(), &rules, [] { return std::string(Localizer::Text(TextKey::AiWorkflow)); });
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
#else
    // A client that closes its end of our standard output makes the next write fail (EPIPE); the server
    // then ends normally instead of being killed by the signal.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    LineReader input(ReadStandardInput);
    int code = Serve(input, std::cout, std::cerr, ProcessRules());
    std::cout.flush();
    return code;
}

}  // namespace ormolite::shell
