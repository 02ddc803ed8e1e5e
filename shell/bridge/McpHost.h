#pragma once
// McpHost: what the program is when started with --mcp: a Model Context Protocol server on standard
// input and output for an assistant that starts the program as a child process.
//
// Headless, the host builds its own services, editor session, tool set and server in this process and
// serves standard input on the main thread until it ends; its documents exist only here, and closing the
// session when the input ends releases their pixels. Unless told to stay headless, it first looks for an
// open editor window of the same user (300 ms) and, when one answers, relays every line to it instead.
// Standard error carries the status line only; the protocol uses standard input and output.
#include <chrono>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

namespace ormolite {
class AiRules;
class LineReader;
}  // namespace ormolite

namespace ormolite::shell {

class IPipeConnection;

class McpHost {
public:
    // How long the host waits for an open window's pipe to accept it.
    static constexpr std::chrono::milliseconds WindowConnectTime{300};

    // Serves the process's standard streams; 0 when the input ends. Failures leave it.
    static int Run(bool headless);
    // The headless server over the given streams: writes the ready line to `error`, serves `input` until
    // it ends and answers on `output`. `error` is also the log of unexpected tool failures.
    static int Serve(LineReader& input, std::ostream& output, std::ostream& error, const AiRules& rules);
    // A new connection to the window's pipe, or none when no window takes one.
    using Reconnect = std::function<std::unique_ptr<IPipeConnection>()>;
    // The relay to an open window, over its connected pipe: writes the relay's ready line to `error`, then
    // passes each line of `input` that is not blank to the pipe and the window's answer line back to
    // `output`, one at a time, in order, until the input ends or the window closes the pipe ("the window
    // closed" on `error`). An empty answer line (the window's answer to a notification) is not passed
    // on. A line past the input's bound, or one that is not JSON, is answered here, as the headless server
    // answers it. When the connection ends before any byte of an answer (the window lets an idle client
    // go), the line is sent once more over `reconnect`'s new connection; when that gives none, or the
    // connection ends again, the window has closed. Other failures to write to the pipe leave it.
    static void Relay(LineReader& input, std::ostream& output, std::ostream& error, IPipeConnection& pipe,
                      const Reconnect& reconnect);
    // The program's version: the build's version text without build metadata, or "0.0.0-dev".
    static std::string Version();
};

}  // namespace ormolite::shell
