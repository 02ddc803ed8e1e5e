#pragma once
// LiveClient: serving one client of the window's pipe, apart from the pipe itself (the platform hands
// over the connection). The line protocol:
// - A request is one line of UTF-8 (a line feed, a carriage return or both end it). No byte-order mark
//   is looked for: malformed bytes become U+FFFD, and U+FEFF characters at the start of each line are
//   removed. A line that is then empty or white space is never queued and never answered.
// - Every other line gets exactly one answer line (the answer and one line feed), in the order the
//   lines came: one request of a client is queued, answered and written before its next line is queued.
//   A client may send lines without waiting; they wait, read, in a bounded channel.
// - A line longer than LongestLine is not gathered: it is answered at its turn with a simple answer
//   ("ok" false, the reader's sentence) and the next line is served, as the standard-input server does.
//
// Threads: Serve runs on the platform's serving thread and starts one reading thread, which it joins
// before it returns. When the client's input ends while its request waits in the queue, the request is
// dropped (it never runs) and the serving ends; a request the UI thread already took runs to its end,
// and its answer goes to a closed connection, which fails quietly.
//
// Bounded memory per client: the line being read (at most LongestLine), the channel (at most
// ChannelBytes, or one line when that is longer, and ChannelLines lines: past that the reading thread
// stops reading, so a flooding client waits in its own writes), and one queued request.
//
// Bounded time per client: a client that completes no line for LiveTimes::Idle while none of its
// requests waits or runs is let go (its connection closes), however many bytes of a line it sends
// meanwhile; the platform's connection lets go of a client that takes no byte of its answer for
// LiveTimes::Unread. The platform serves at most MostClients at once.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/automation/LineReader.h"
#include "core/automation/McpServer.h"
#include "shell/bridge/LiveQueue.h"
#include "shell/platform/PipeConnection.h"

namespace ormolite::shell {

// The next request lines of a byte stream, by the pipe's rules (see above).
class LiveLineReader {
public:
    struct Line {
        std::string Text;      // empty when TooLong
        bool TooLong = false;  // the line passed the bound and was skipped
    };

    explicit LiveLineReader(LineReader::Source source, size_t longestLine);
    // A reader of UTF-8 lines that looks for no byte-order mark (so no first bytes switch it to UTF-16),
    // lines unchanged otherwise; the relay reads the window's answers with it.
    static LineReader Utf8Lines(LineReader::Source source, size_t longestLine);
    // The next line to queue, or none at the end of the stream.
    std::optional<Line> Next();

private:
    LineReader reader_;
};

class LiveClient {
public:
    static constexpr size_t LongestLine = McpServer::LongestRequestLine;
    static constexpr size_t ChannelLines = 64;
    static constexpr size_t ChannelBytes = LongestLine;
    // Clients served at once: each costs two threads and up to three lines' bound of memory. The others
    // wait in the system's queue of the pipe until one of these leaves.
    static constexpr size_t MostClients = 8;

    // The answer to a line past LongestLine.
    static std::string TooLongAnswer();

    // Serves the connection until the client's input ends, a request of it is dropped, writing fails,
    // the client stays idle past the shared idle time, or the bridge stops (then at once, also while the
    // UI thread runs its request). Never throws.
    static void Serve(IPipeConnection& connection, const std::shared_ptr<LiveShared>& shared) noexcept;
};

}  // namespace ormolite::shell
