// The standard-input host's relay to an open window, over a fake pipe whose "window" answers each line
// as it arrives.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/automation/LineReader.h"
#include "core/base/Errors.h"
#include "shell/bridge/McpHost.h"
#include "shell/platform/PipeConnection.h"
#include "shell/platform/Platform.h"

namespace ormolite::shell {
namespace {

class FakeWindowPipe final : public IPipeConnection {
public:
    // The window's answer line for a request line (without line ends); none closes the pipe instead.
    explicit FakeWindowPipe(std::function<std::optional<std::string>(const std::string&)> answer) : answer_(std::move(answer)) {}

    size_t Read(char* buffer, size_t capacity) override {
        const size_t n = std::min(capacity, outgoing_.size());
        std::copy_n(outgoing_.data(), n, buffer);
        outgoing_.erase(0, n);
        return n;  // 0 once the window closed and everything was read
    }
    void Write(std::string_view bytes) override {
        if (failing) throw IoError("The pipe could not be written.");
        if (closed_) throw PipeClosedError("The other end of the pipe has closed it.");
        incoming_.append(bytes);
        for (size_t end; (end = incoming_.find('\n')) != std::string::npos;) {
            const std::string line = incoming_.substr(0, end);
            incoming_.erase(0, end + 1);
            received.push_back(line);
            if (std::optional<std::string> reply = answer_(line)) outgoing_ += *reply + "\n";
            else closed_ = true;
            if (received.size() == closeAfter) closed_ = true;
        }
    }
    void Cancel() noexcept override {}

    std::vector<std::string> received;
    // The window answers this many lines, then closes while the relay waits for its input.
    size_t closeAfter = SIZE_MAX;
    // Every write fails, though the window is there.
    bool failing = false;

private:
    std::function<std::optional<std::string>(const std::string&)> answer_;
    std::string incoming_, outgoing_;
    bool closed_ = false;
};

// A window's process, as the platform holds it.
class FakeServer final : public IPipeServer {
public:
    explicit FakeServer(uint64_t id, bool running = true) : id_(id), running_(running) {}
    uint64_t Id() const override { return id_; }
    bool Running() const override { return running_; }

private:
    uint64_t id_;
    bool running_;
};

const std::string ReadyLine = "ormolite MCP server " + McpHost::Version() + " ready, working in the open window";

// No window takes a new connection.
WindowPipeAttempt NoWindow() { return {}; }

// Connections to a window that is still there, each a fresh pipe (the relay owns it); the answers name the
// connection, and the lines each connection received are kept here.
struct Reconnects {
    std::vector<std::vector<std::string>> received;
    size_t closeAfter = SIZE_MAX;
    bool closeAtOnce = false;  // each new connection ends before it answers
    // Attempts that find every place taken, before the others connect.
    size_t busyAttempts = 0;
    // The window that serves the new connections; none when the system cannot tell it.
    std::optional<uint64_t> server = 1;
    // No window serves the pipe's name any more.
    bool absent = false;
    McpHost::Reconnect Connect() {
        return [this]() -> WindowPipeAttempt {
            if (busyAttempts > 0) {
                --busyAttempts;
                return {WindowPipeState::Busy, nullptr};
            }
            if (absent) return {};
            const size_t index = received.size();
            received.emplace_back();
            const std::string name = "connection " + std::to_string(index + 2);
            auto pipe = std::make_unique<FakeWindowPipe>([this, index, name](const std::string& line) -> std::optional<std::string> {
                received[index].push_back(line);
                if (closeAtOnce) return std::nullopt;
                return name + ": " + line;
            });
            pipe->closeAfter = closeAfter;
            return {WindowPipeState::Connected, std::move(pipe), server ? std::make_unique<FakeServer>(*server) : nullptr};
        };
    }
};

TEST(McpHostRelayTest, LinesGoToTheWindowOneAtATimeAndItsAnswersComeBack) {
    FakeWindowPipe pipe([](const std::string& line) -> std::optional<std::string> {
        if (line.find("\"id\"") == std::string::npos) return "";  // a notification: an empty answer line
        return "{\"answer\":" + line + "}";
    });
    LineReader input = LineReader::FromText(
        "\xEF\xBB\xBF{\"id\":1}\r\n   \n\n{\"method\":\"notifications/initialized\"}\r{\"id\":2,\"x\":\"\xED\x95\x9C\"}");
    std::ostringstream output, error;
    McpHost::Relay(input, output, error, &pipe, nullptr, NoWindow);
    EXPECT_EQ(pipe.received, (std::vector<std::string>{"{\"id\":1}", "{\"method\":\"notifications/initialized\"}",
                                                        "{\"id\":2,\"x\":\"\xED\x95\x9C\"}"}));
    EXPECT_EQ(output.str(), "{\"answer\":{\"id\":1}}\n{\"answer\":{\"id\":2,\"x\":\"\xED\x95\x9C\"}}\n");
    EXPECT_EQ(error.str(), ReadyLine + ThisPlatform().LineEnd());
}

TEST(McpHostRelayTest, TheWindowClosingEndsTheRelay) {
    FakeWindowPipe pipe([](const std::string& line) -> std::optional<std::string> {
        if (line == "{\"id\":2}") return std::nullopt;
        return "ok " + line;
    });
    LineReader input = LineReader::FromText("{\"id\":1}\n{\"id\":2}\n{\"id\":3}\n");
    std::ostringstream output, error;
    McpHost::Relay(input, output, error, &pipe, nullptr, NoWindow);
    EXPECT_EQ(output.str(), "ok {\"id\":1}\n");
    EXPECT_EQ(pipe.received.size(), 2u);  // nothing after the window left
    EXPECT_EQ(error.str(), ReadyLine + ThisPlatform().LineEnd() + "the window closed" + ThisPlatform().LineEnd());
}

TEST(McpHostRelayTest, AWindowThatClosedWhileTheRelayWaitedForInputEndsItWhenTheNextLineIsSent) {
    FakeWindowPipe pipe([](const std::string& line) -> std::optional<std::string> { return "ok " + line; });
    pipe.closeAfter = 1;
    LineReader input = LineReader::FromText("{\"id\":1}\n{\"id\":2}\n{\"id\":3}\n");
    std::ostringstream output, error;
    McpHost::Relay(input, output, error, &pipe, nullptr, NoWindow);
    EXPECT_EQ(output.str(), "ok {\"id\":1}\n");
    EXPECT_EQ(pipe.received.size(), 1u);
    EXPECT_EQ(error.str(), ReadyLine + ThisPlatform().LineEnd() + "the window closed" + ThisPlatform().LineEnd());

    // Any other failure to write is not the window closing: it leaves the relay (the program exits 1).
    FakeWindowPipe broken([](const std::string& line) -> std::optional<std::string> { return "ok " + line; });
    broken.failing = true;
    LineReader again = LineReader::FromText("{\"id\":1}\n");
    std::ostringstream quiet, log;
    EXPECT_THROW(McpHost::Relay(again, quiet, log, &broken, nullptr, NoWindow), IoError);
    EXPECT_EQ(quiet.str(), "");
}

TEST(McpHostRelayTest, ALineTooLongIsAnsweredWithoutTroublingTheWindow) {
    FakeWindowPipe pipe([](const std::string& line) -> std::optional<std::string> { return "ok " + line; });
    LineReader input = LineReader::FromText("{\"id\":1}\n" + std::string(40, 'x') + "\n{\"id\":2}\n", 32);
    std::ostringstream output, error;
    McpHost::Relay(input, output, error, &pipe, nullptr, NoWindow);
    EXPECT_EQ(pipe.received, (std::vector<std::string>{"{\"id\":1}", "{\"id\":2}"}));
    EXPECT_EQ(output.str(), "ok {\"id\":1}\n"
                            "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32600,\"message\":\"The line is longer than 32 "
                            "bytes; it was not read.\"}}\n"
                            "ok {\"id\":2}\n");
}

// The window lets a client go that has sent nothing for a while: the next line then goes over a new
// connection, once, and the client sees nothing of it. A window that ends the new connection too, or
// that began its answer before it closed, has closed.
TEST(McpHostRelayTest, AConnectionTheWindowLetGoIsMadeAgainForTheNextLine) {
    FakeWindowPipe pipe([](const std::string& line) -> std::optional<std::string> { return "connection 1: " + line; });
    pipe.closeAfter = 1;  // then the window lets it go while the relay waits for its input
    const FakeServer home(1);
    Reconnects window;
    LineReader input = LineReader::FromText("{\"id\":1}\n{\"id\":2}\n{\"id\":3}\n");
    std::ostringstream output, error;
    McpHost::Relay(input, output, error, &pipe, &home, window.Connect());
    EXPECT_EQ(output.str(), "connection 1: {\"id\":1}\nconnection 2: {\"id\":2}\nconnection 2: {\"id\":3}\n");
    EXPECT_EQ(window.received, (std::vector<std::vector<std::string>>{{"{\"id\":2}", "{\"id\":3}"}}));
    EXPECT_EQ(error.str(), ReadyLine + ThisPlatform().LineEnd());

    // The new connection ends at once as well: one attempt per line, then the window has closed.
    FakeWindowPipe first([](const std::string& line) -> std::optional<std::string> { return "ok " + line; });
    first.closeAfter = 1;
    Reconnects refusing;
    refusing.closeAtOnce = true;
    LineReader more = LineReader::FromText("{\"id\":1}\n{\"id\":2}\n{\"id\":3}\n");
    std::ostringstream answered, said;
    McpHost::Relay(more, answered, said, &first, &home, refusing.Connect());
    EXPECT_EQ(answered.str(), "ok {\"id\":1}\n");
    EXPECT_EQ(refusing.received.size(), 1u);
    EXPECT_EQ(said.str(), ReadyLine + ThisPlatform().LineEnd() + "the window closed" + ThisPlatform().LineEnd());
}

// A relay works in the window its first connection reached, and only there: once that window has gone,
// the pipe's name may be served by a window started since, whose doc1 and doc2 are other documents. A
// new connection is used only when the same window, still running, serves it; otherwise the relay ends
// as its window closing does, and the line reaches no window.
TEST(McpHostRelayTest, AConnectionIsMadeAgainOnlyIntoTheRelaysOwnWindow) {
    using Lines = std::vector<std::vector<std::string>>;
    struct Case {
        const char* name;
        std::optional<uint64_t> first;  // the window of the relay's first connection, when told
        bool firstRuns;
        std::optional<uint64_t> next;  // the window of a new connection, when told
        bool absent;                   // no window serves the name
        Lines received;                // by the new connections
    };
    const std::string two = "{\"id\":2}", three = "{\"id\":3}";
    const Case cases[] = {
        {"its own window, after an idle let-go", 1, true, 1, false, {{two, three}}},
        {"another window under the name", 1, true, 2, false, {{}}},
        {"a window that cannot be told", 1, true, std::nullopt, false, {{}}},
        {"its window ended, though the new one has its id", 1, false, 1, false, {}},
        {"a first window that could not be told", std::nullopt, true, 1, false, {}},
        {"no window under the name", 1, true, 1, true, {}},
    };
    const std::string end = ThisPlatform().LineEnd();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        FakeWindowPipe pipe([](const std::string& line) -> std::optional<std::string> { return "connection 1: " + line; });
        pipe.closeAfter = 1;  // let go while the relay waits for its input
        std::optional<FakeServer> home;
        if (test.first) home.emplace(*test.first, test.firstRuns);
        Reconnects window;
        window.server = test.next;
        window.absent = test.absent;
        LineReader input = LineReader::FromText("{\"id\":1}\n" + two + "\n" + three + "\n");
        std::ostringstream output, error;
        McpHost::Relay(input, output, error, &pipe, home ? &*home : nullptr, window.Connect());
        EXPECT_EQ(window.received, test.received);
        const bool works = !test.received.empty() && !test.received[0].empty();
        EXPECT_EQ(output.str(), works ? "connection 1: {\"id\":1}\nconnection 2: " + two + "\nconnection 2: " + three + "\n"
                                      : "connection 1: {\"id\":1}\n");
        EXPECT_EQ(error.str(), ReadyLine + end + (works ? "" : "the window closed" + end));
    }

    // A relay that started while every place was taken: its first connection fixes its window.
    Reconnects window;
    window.busyAttempts = 1;
    window.server = 7;
    window.closeAfter = 1;
    McpHost::Reconnect connect = [&window, inner = window.Connect()] {
        WindowPipeAttempt attempt = inner();
        if (attempt.Connection) window.server = 8;  // that window goes, another takes the name
        return attempt;
    };
    LineReader input = LineReader::FromText("{\"id\":1}\n" + two + "\n" + three + "\n");
    std::ostringstream output, error;
    McpHost::Relay(input, output, error, nullptr, nullptr, connect);
    EXPECT_EQ(window.received, (Lines{{two}, {}}));
    EXPECT_EQ(output.str(), "{\"jsonrpc\":\"2.0\",\"id\":1,\"error\":{\"code\":-32000,\"message\":\"The open window is busy: all 8 "
                            "of its places for assistants are taken; send the request again later.\"}}\n"
                            "connection 2: " + two + "\n");
    EXPECT_EQ(error.str(), ReadyLine + end + "the window closed" + end);
}

// The client speaks JSON-RPC: a line that is not JSON gets the headless server's parse error, never the
// window's simple answer, and the window never sees it.
TEST(McpHostRelayTest, ALineThatIsNotJsonIsAnsweredAsTheServerAnswersIt) {
    FakeWindowPipe pipe([](const std::string& line) -> std::optional<std::string> { return "ok " + line; });
    LineReader input = LineReader::FromText("hello\n{\"id\":1}\n{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/call\"\n");
    std::ostringstream output, error;
    McpHost::Relay(input, output, error, &pipe, nullptr, NoWindow);
    EXPECT_EQ(pipe.received, std::vector<std::string>{"{\"id\":1}"});
    std::istringstream lines(output.str());
    std::vector<std::string> answers;
    for (std::string line; std::getline(lines, line);) answers.push_back(line);
    ASSERT_EQ(answers.size(), 3u) << output.str();
    EXPECT_EQ(answers[1], "ok {\"id\":1}");
    for (size_t i : {size_t(0), size_t(2)}) {
        EXPECT_EQ(answers[i].rfind("{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32700,\"message\":\"Parse error: ", 0), 0u)
            << answers[i];
    }
}

// Every place of the window taken: the relay never serves by itself. A request that finds no place is
// answered with an error that says the window is busy (a notification with nothing), and each next line
// tries again; the ready line comes with the first connection.
TEST(McpHostRelayTest, ARequestThatFindsTheWindowBusyIsAnsweredSoAndTheNextTriesAgain) {
    Reconnects window;
    window.busyAttempts = 3;
    LineReader input = LineReader::FromText(
        "{\"jsonrpc\":\"2.0\",\"id\":\"a\",\"method\":\"initialize\"}\n{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
        "[1]\n{\"id\":4}\n{\"id\":5}\n");
    std::ostringstream output, error;
    McpHost::Relay(input, output, error, nullptr, nullptr, window.Connect());
    const std::string busy = "\"error\":{\"code\":-32000,\"message\":\"The open window is busy: all 8 of its places for assistants "
                             "are taken; send the request again later.\"}}\n";
    EXPECT_EQ(output.str(), "{\"jsonrpc\":\"2.0\",\"id\":\"a\"," + busy + "{\"jsonrpc\":\"2.0\",\"id\":null," + busy +
                                "connection 2: {\"id\":4}\nconnection 2: {\"id\":5}\n");
    EXPECT_EQ(window.received, (std::vector<std::vector<std::string>>{{"{\"id\":4}", "{\"id\":5}"}}));
    EXPECT_EQ(error.str(), ReadyLine + ThisPlatform().LineEnd());

    // Let go for idleness, the relay finds the window busy: that request is answered so, the session goes on.
    FakeWindowPipe pipe([](const std::string& line) -> std::optional<std::string> { return "connection 1: " + line; });
    pipe.closeAfter = 1;
    Reconnects full;
    full.busyAttempts = 1;
    LineReader more = LineReader::FromText("{\"id\":1}\n{\"id\":2}\n{\"id\":3}\n");
    std::ostringstream answered, said;
    const FakeServer home(1);
    McpHost::Relay(more, answered, said, &pipe, &home, full.Connect());
    EXPECT_EQ(answered.str(), "connection 1: {\"id\":1}\n{\"jsonrpc\":\"2.0\",\"id\":2," + busy + "connection 2: {\"id\":3}\n");
    EXPECT_EQ(said.str(), ReadyLine + ThisPlatform().LineEnd());

    // The window goes while the relay has no connection: it has closed.
    Reconnects gone;
    gone.busyAttempts = 1;
    LineReader last = LineReader::FromText("{\"id\":1}\n{\"id\":2}\n{\"id\":3}\n");
    std::ostringstream heard, told;
    McpHost::Relay(last, heard, told, nullptr, nullptr, [connect = gone.Connect(), calls = 0]() mutable {
        return ++calls == 1 ? connect() : WindowPipeAttempt{};
    });
    EXPECT_EQ(heard.str(), "{\"jsonrpc\":\"2.0\",\"id\":1," + busy);
    EXPECT_EQ(told.str(), "the window closed" + std::string(ThisPlatform().LineEnd()));
}

// Reaching the window: at once when a place is free; when every place is taken, a status line and one
// longer wait, which ends in a place, in a busy window (said so too) or in no window.
TEST(McpHostRelayTest, TheRelayWaitsForAPlaceAndSaysSo) {
    using std::chrono::milliseconds;
    const std::string end = ThisPlatform().LineEnd();
    const std::string waiting = "every place in the open window is taken; waiting for one" + end;
    const std::string stayedBusy = "no place in the open window came free; the request is answered that the window is busy" + end;
    struct Case {
        std::vector<WindowPipeState> attempts;
        WindowPipeState result;
        std::string said;
    };
    const Case cases[] = {
        {{WindowPipeState::Connected}, WindowPipeState::Connected, ""},
        {{WindowPipeState::Absent}, WindowPipeState::Absent, ""},
        {{WindowPipeState::Busy, WindowPipeState::Connected}, WindowPipeState::Connected, waiting},
        {{WindowPipeState::Busy, WindowPipeState::Busy}, WindowPipeState::Busy, waiting + stayedBusy},
        {{WindowPipeState::Busy, WindowPipeState::Absent}, WindowPipeState::Absent, waiting},
    };
    for (const Case& test : cases) {
        std::vector<milliseconds> asked;
        std::ostringstream error;
        WindowPipeAttempt reached = McpHost::Reach(
            [&](milliseconds timeout) {
                const WindowPipeState state = test.attempts.at(asked.size());
                asked.push_back(timeout);
                WindowPipeAttempt attempt{state, nullptr};
                if (state == WindowPipeState::Connected)
                    attempt.Connection = std::make_unique<FakeWindowPipe>([](const std::string&) { return std::nullopt; });
                return attempt;
            },
            error, milliseconds(4321));
        EXPECT_EQ(reached.State, test.result);
        EXPECT_EQ(reached.Connection != nullptr, test.result == WindowPipeState::Connected);
        EXPECT_EQ(error.str(), test.said);
        std::vector<milliseconds> expected{McpHost::WindowConnectTime};
        if (test.attempts.size() > 1) expected.push_back(milliseconds(4321));
        EXPECT_EQ(asked, expected);
    }
}

}  // namespace
}  // namespace ormolite::shell
