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

const std::string ReadyLine = "ormolite MCP server " + McpHost::Version() + " ready, working in the open window";

// No window takes a new connection.
std::unique_ptr<IPipeConnection> NoWindow() { return nullptr; }

// Connections to a window that is still there, each a fresh pipe (the relay owns it); the answers name the
// connection, and the lines each connection received are kept here.
struct Reconnects {
    std::vector<std::vector<std::string>> received;
    size_t closeAfter = SIZE_MAX;
    bool closeAtOnce = false;  // each new connection ends before it answers
    McpHost::Reconnect Connect() {
        return [this]() -> std::unique_ptr<IPipeConnection> {
            const size_t index = received.size();
            received.emplace_back();
            const std::string name = "connection " + std::to_string(index + 2);
            auto pipe = std::make_unique<FakeWindowPipe>([this, index, name](const std::string& line) -> std::optional<std::string> {
                received[index].push_back(line);
                if (closeAtOnce) return std::nullopt;
                return name + ": " + line;
            });
            pipe->closeAfter = closeAfter;
            return pipe;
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
    McpHost::Relay(input, output, error, pipe, NoWindow);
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
    McpHost::Relay(input, output, error, pipe, NoWindow);
    EXPECT_EQ(output.str(), "ok {\"id\":1}\n");
    EXPECT_EQ(pipe.received.size(), 2u);  // nothing after the window left
    EXPECT_EQ(error.str(), ReadyLine + ThisPlatform().LineEnd() + "the window closed" + ThisPlatform().LineEnd());
}

TEST(McpHostRelayTest, AWindowThatClosedWhileTheRelayWaitedForInputEndsItWhenTheNextLineIsSent) {
    FakeWindowPipe pipe([](const std::string& line) -> std::optional<std::string> { return "ok " + line; });
    pipe.closeAfter = 1;
    LineReader input = LineReader::FromText("{\"id\":1}\n{\"id\":2}\n{\"id\":3}\n");
    std::ostringstream output, error;
    McpHost::Relay(input, output, error, pipe, NoWindow);
    EXPECT_EQ(output.str(), "ok {\"id\":1}\n");
    EXPECT_EQ(pipe.received.size(), 1u);
    EXPECT_EQ(error.str(), ReadyLine + ThisPlatform().LineEnd() + "the window closed" + ThisPlatform().LineEnd());

    // Any other failure to write is not the window closing: it leaves the relay (the program exits 1).
    FakeWindowPipe broken([](const std::string& line) -> std::optional<std::string> { return "ok " + line; });
    broken.failing = true;
    LineReader again = LineReader::FromText("{\"id\":1}\n");
    std::ostringstream quiet, log;
    EXPECT_THROW(McpHost::Relay(again, quiet, log, broken, NoWindow), IoError);
    EXPECT_EQ(quiet.str(), "");
}

TEST(McpHostRelayTest, ALineTooLongIsAnsweredWithoutTroublingTheWindow) {
    FakeWindowPipe pipe([](const std::string& line) -> std::optional<std::string> { return "ok " + line; });
    LineReader input = LineReader::FromText("{\"id\":1}\n" + std::string(40, 'x') + "\n{\"id\":2}\n", 32);
    std::ostringstream output, error;
    McpHost::Relay(input, output, error, pipe, NoWindow);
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
    Reconnects window;
    LineReader input = LineReader::FromText("{\"id\":1}\n{\"id\":2}\n{\"id\":3}\n");
    std::ostringstream output, error;
    McpHost::Relay(input, output, error, pipe, window.Connect());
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
    McpHost::Relay(more, answered, said, first, refusing.Connect());
    EXPECT_EQ(answered.str(), "ok {\"id\":1}\n");
    EXPECT_EQ(refusing.received.size(), 1u);
    EXPECT_EQ(said.str(), ReadyLine + ThisPlatform().LineEnd() + "the window closed" + ThisPlatform().LineEnd());
}

// The client speaks JSON-RPC: a line that is not JSON gets the headless server's parse error, never the
// window's simple answer, and the window never sees it.
TEST(McpHostRelayTest, ALineThatIsNotJsonIsAnsweredAsTheServerAnswersIt) {
    FakeWindowPipe pipe([](const std::string& line) -> std::optional<std::string> { return "ok " + line; });
    LineReader input = LineReader::FromText("hello\n{\"id\":1}\n{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/call\"\n");
    std::ostringstream output, error;
    McpHost::Relay(input, output, error, pipe, NoWindow);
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

}  // namespace
}  // namespace ormolite::shell
