#pragma once
// McpHost: what the program is when started with --mcp: a Model Context Protocol server on standard
// input and output for an assistant that starts the program as a child process.
//
// Headless, the host builds its own services, editor session, tool set and server in this process and
// serves standard input on the main thread until it ends; its documents exist only here, and closing the
// session when the input ends releases their pixels. Unless told to stay headless, it first looks for an
// open editor window of the same user (300 ms) and, when one is there, relays every line to it instead,
// also when every place of the window's pipe is taken then: the relay waits for a place and never serves
// in a session of its own that nobody sees. A relay works in one window for its whole run, the one its
// first connection reached: the documents an assistant names (doc1, doc2) are that window's, so a window
// started after it closed never gets the relay's lines. Standard error carries status lines only; the
// protocol uses standard input and output.
#include <chrono>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "shell/platform/PipeConnection.h"

namespace ormolite {
class AiRules;
class LineReader;
}  // namespace ormolite

namespace ormolite::shell {

class McpHost {
public:
    // How long the host waits for an open window's pipe to accept it.
    static constexpr std::chrono::milliseconds WindowConnectTime{300};
    // How long the relay waits for a place in a window whose places are all taken, for each request that
    // finds none: shorter than the minute in which assistants commonly give up on an answer.
    static constexpr std::chrono::milliseconds PlaceWaitTime{30'000};
    // The JSON-RPC error code of the answer to a request that found the window busy.
    static constexpr int WindowBusyCode = -32000;

    // Serves the process's standard streams; 0 when the input ends. Failures leave it.
    static int Run(bool headless);
    // The headless server over the given streams: writes the ready line to `error`, serves `input` until
    // it ends and answers on `output`. `error` is also the log of unexpected tool failures.
    static int Serve(LineReader& input, std::ostream& output, std::ostream& error, const AiRules& rules);

    // An attempt to connect to the window's pipe within the given time (the platform's).
    using Connect = std::function<WindowPipeAttempt(std::chrono::milliseconds)>;
    // A connection to the window's pipe for the relay: within WindowConnectTime when a place is free;
    // when the window is there but every place is taken, says so on `error` and waits up to `wait` for
    // one. Busy when none came free, Absent when the window is gone.
    static WindowPipeAttempt Reach(const Connect& connect, std::ostream& error, std::chrono::milliseconds wait);
    // A new connection to the window's pipe, as Reach gives it.
    using Reconnect = std::function<WindowPipeAttempt()>;
    // The relay to an open window: passes each line of `input` that is not blank to the window's pipe and
    // the window's answer line back to `output`, one at a time, in order, until the input ends or the
    // window closes ("the window closed" on `error`). `pipe` is the connection made when the host started,
    // none when every place was taken then; `window` is the process that serves it, held by the caller for
    // the whole relay (none when the system could not tell it). The relay's ready line goes to `error` once
    // it has a connection. An empty answer line (the window's answer to a notification) is not passed on.
    // A line past the input's bound, or one that is not JSON, is answered here, as the headless server
    // answers it. A request that finds the window busy is answered with a JSON-RPC error (WindowBusyCode)
    // that says so, and the next line tries again. Other failures to write to the pipe leave it.
    //
    // Connecting again: a line goes over `reconnect`'s connection when the relay has none, and once more
    // when the connection ends before any byte of an answer (the window lets an idle client go, having
    // neither read nor run the line). The first connection the relay has fixes its window, and a new
    // connection is used only when that same window, still running, serves it. When the window has ended,
    // when the pipe's name is gone, or when a new connection is served by another window (one started
    // since, whose doc1 is another document), the window has closed: the new connection is closed with
    // nothing written to it and the line goes nowhere. A window the system could not tell is never
    // connected to again.
    static void Relay(LineReader& input, std::ostream& output, std::ostream& error, IPipeConnection* pipe,
                      const IPipeServer* window, const Reconnect& reconnect);
    // The answer to a request line that found every place of the window taken, or none for a
    // notification.
    static std::optional<std::string> BusyAnswer(const std::string& line);
    // The program's version: the build's version text without build metadata, or "0.0.0-dev".
    static std::string Version();
};

}  // namespace ormolite::shell
