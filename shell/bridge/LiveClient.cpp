#include "shell/bridge/LiveClient.h"

#include <cstring>
#include <deque>
#include <thread>
#include <utility>

#include "core/base/Utf16.h"
#include "shell/bridge/LiveRequests.h"

namespace ormolite::shell {

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// The lines read but not yet queued, and how the two threads of a client tell each other they are done;
// guarded by the client's waker.
struct Channel {
    std::deque<LiveLineReader::Line> lines;
    size_t bytes = 0;
    bool complete = false;   // the client's input ended (it left)
    bool abandoned = false;  // the serving ended; the reader stops
};

void ReadLines(IPipeConnection& connection, LiveWaker& waker, Channel& channel, const LiveStop& stop) noexcept {
    try {
        LiveLineReader reader([&connection](char* buffer, size_t capacity) { return connection.Read(buffer, capacity); },
                              LiveClient::LongestLine);
        while (!stop.Raised()) {
            std::optional<LiveLineReader::Line> line = reader.Next();
            if (!line) break;
            const size_t size = line->Text.size();
            const bool taken = waker.WaitThen(
                [&] {
                    return channel.abandoned || stop.Raised() || channel.lines.empty() ||
                           (channel.lines.size() < LiveClient::ChannelLines && channel.bytes + size <= LiveClient::ChannelBytes);
                },
                [&] {
                    if (channel.abandoned || stop.Raised()) return false;
                    channel.bytes += size;
                    channel.lines.push_back(std::move(*line));
                    return true;
                });
            if (!taken) break;
            waker.Notify();
        }
    } catch (...) {
        // A broken connection, or no memory for the line: the client is done either way.
    }
    waker.Change([&] { channel.complete = true; });
}

}  // namespace

LineReader LiveLineReader::Utf8Lines(LineReader::Source source, size_t longestLine) {
    // A UTF-8 mark put in front settles the reader's choice of encoding before the other end's bytes
    // arrive; a mark that end sends itself then reads as U+FEFF.
    return LineReader(
        [source = std::move(source), marked = false](char* buffer, size_t capacity) mutable -> size_t {
            if (!marked && capacity >= ByteOrderMark.size()) {
                marked = true;
                std::memcpy(buffer, ByteOrderMark.data(), ByteOrderMark.size());
                return ByteOrderMark.size();
            }
            return source(buffer, capacity);
        },
        longestLine);
}

LiveLineReader::LiveLineReader(LineReader::Source source, size_t longestLine)
    : reader_(Utf8Lines(std::move(source), longestLine)) {}

std::optional<LiveLineReader::Line> LiveLineReader::Next() {
    for (;;) {
        std::optional<std::string> text;
        try {
            text = reader_.ReadLine();
        } catch (const LongLineError&) {
            return Line{std::string(), true};
        }
        if (!text) return std::nullopt;
        size_t start = 0;
        while (text->compare(start, ByteOrderMark.size(), ByteOrderMark) == 0) start += ByteOrderMark.size();
        if (start > 0) text->erase(0, start);
        if (IsBlank(*text)) continue;
        return Line{std::move(*text), false};
    }
}

std::string LiveClient::TooLongAnswer() { return LiveRequests::Simple(false, LongLineError(LongestLine).Message(), {}); }

void LiveClient::Serve(IPipeConnection& connection, const std::shared_ptr<LiveShared>& shared) noexcept {
    const LiveStop& stop = *shared->Stopping;
    std::shared_ptr<LiveWaker> waker;
    Channel channel;
    std::thread reader;
    {
        std::optional<LiveStop::Hook> hook;
        try {
            waker = std::make_shared<LiveWaker>();
            hook.emplace(shared->Stopping->OnRaise([waker, &connection] {
                connection.Cancel();
                waker->Notify();
            }));
            reader = std::thread(ReadLines, std::ref(connection), std::ref(*waker), std::ref(channel), std::cref(stop));
            for (;;) {
                // Nothing of this client waits or runs now: a client that completes no line for the idle
                // time gives its place up to the clients waiting in the system's queue. Only whole lines
                // count, so a client that dribbles bytes holds no place for longer than one that is silent.
                if (!waker->WaitFor(shared->Times.Idle,
                                    [&] { return stop.Raised() || !channel.lines.empty() || channel.complete; }))
                    break;
                std::optional<LiveLineReader::Line> line = waker->WaitThen(
                    [&] { return stop.Raised() || !channel.lines.empty() || channel.complete; },
                    [&]() -> std::optional<LiveLineReader::Line> {
                        if (stop.Raised() || channel.lines.empty()) return std::nullopt;
                        LiveLineReader::Line next = std::move(channel.lines.front());
                        channel.lines.pop_front();
                        channel.bytes -= next.Text.size();
                        return next;
                    });
                if (!line) break;
                waker->Notify();  // there is room in the channel again
                if (line->TooLong) {
                    connection.Write(TooLongAnswer() + "\n");
                    continue;
                }

                auto pending = std::make_shared<LivePending>(std::move(line->Text), waker);
                shared->Queue.Push(pending);
                if (shared->Wake) shared->Wake();
                waker->Wait([&] { return pending->Settled() || channel.complete || stop.Raised(); });
                // The client left first: unless the UI thread has taken the request, it never runs, and
                // nothing that client sent after it runs either.
                if (!pending->Settled() && pending->TryDrop()) break;
                waker->Wait([&] { return pending->Settled() || stop.Raised(); });
                if (stop.Raised()) break;
                std::optional<std::string> answer = pending->TakeAnswer();
                if (!answer) break;  // cancelled: the bridge stops
                answer->push_back('\n');
                connection.Write(*answer);
            }
        } catch (...) {
            // A client that left or broke its connection, or no memory for its answer: its serving ends.
        }
        if (waker) waker->Change([&] { channel.abandoned = true; });
        connection.Cancel();
        if (reader.joinable()) reader.join();
    }  // the stop hook goes before the connection does
}

}  // namespace ormolite::shell
