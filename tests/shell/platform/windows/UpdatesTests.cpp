/*
 * Tests Updates::Fetch against StubServer, a loopback HTTP server that takes one connection on a
 * background thread and plays back a scripted answer. Each test builds a server, points Fetch at
 * its Address with TestLimits, and checks either the returned body or the IoError message.
 * TestLimits shortens the timeouts and permits plain HTTP to loopback. The cases are the body size
 * limit, the replacement of invalid UTF-8, the overall deadline against a slow sender, and the
 * https rule.
 */
#include "shell/platform/windows/Updates.h"

#include <gtest/gtest.h>

#include <winsock2.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "core/base/Errors.h"
#include "tests/TestSupport.h"

namespace ormolite::shell {
namespace {

using namespace std::chrono_literals;

// A one-connection HTTP server on 127.0.0.1 that answers with what the test scripts.
class StubServer {
public:
    using Answer = std::function<void(SOCKET client, const std::atomic<bool>& stop)>;

    // The address is zeroed, so the bind asks for port 0 and the system picks a free port, which
    // getsockname then reads back. This keeps repeated servers from clashing. Each instance calls
    // WSAStartup here and the matching WSACleanup in its destructor.
    explicit StubServer(Answer answer) {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        int length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        listen(listener_, 4);
        // The thread serves exactly one connection. It reads the request once and runs the
        // scripted answer. It then half-closes with SD_SEND, so the client sees the end of the
        // stream before the socket is closed.
        thread_ = std::thread([this, answer = std::move(answer)] {
            SOCKET client = accept(listener_, nullptr, nullptr);
            // When no client came, closing the listener in the destructor makes the pending accept
            // fail, and that ends the thread.
            if (client == INVALID_SOCKET) return;
            char request[4096];
            recv(client, request, sizeof request, 0);  // one small GET
            answer(client, stop_);
            shutdown(client, SD_SEND);
            closesocket(client);
        });
    }
    // stop_ is set before the listener closes, so a looping answer sees it and returns; join then
    // waits for the thread to finish before Winsock is cleaned up.
    ~StubServer() {
        stop_ = true;
        closesocket(listener_);
        thread_.join();
        WSACleanup();
    }
    std::string Address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/update.json"; }

    static void Send(SOCKET client, const std::string& bytes) { send(client, bytes.data(), static_cast<int>(bytes.size()), 0); }
    static Answer Body(std::string body) {
        return [body = std::move(body)](SOCKET client, const std::atomic<bool>&) {
            // Content-Length is the body's byte count, so a 65536-byte body announces exactly
            // 65536.
            Send(client, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                             "\r\nConnection: close\r\n\r\n" + body);
        };
    }

private:
    SOCKET listener_ = INVALID_SOCKET;
    unsigned short port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

Updates::Limits TestLimits() {
    Updates::Limits limits;
    // The 1 s read timeout is longer than the trickling test's half-second gaps, so only the 3 s
    // deadline can end that test.
    limits.ConnectTimeout = 2000ms;
    limits.ReadTimeout = 1000ms;
    limits.Deadline = 3000ms;
    limits.AllowPlainHttpToLoopback = true;
    return limits;
}

TEST(UpdatesTest, FetchReadsTheFeed) {
    const std::string feed = R"({"version":"1.2.0","page":"https://example.org/1.2"})";
    StubServer server(StubServer::Body(feed));
    EXPECT_EQ(Updates::Fetch(server.Address(), TestLimits()), feed);
}

TEST(UpdatesTest, FeedOfExactlyTheLimitIsTakenOneByteMoreIsNot) {
    {
        StubServer server(StubServer::Body(std::string(65536, ' ')));
        EXPECT_EQ(Updates::Fetch(server.Address(), TestLimits()).size(), 65536u);
    }
    StubServer server(StubServer::Body(std::string(65537, ' ')));
    EXPECT_STREQ(ormolite::testing::ExpectThrow<IoError>([&] { Updates::Fetch(server.Address(), TestLimits()); }).what(), "the update feed is too large");
}

TEST(UpdatesTest, InvalidUtf8BecomesReplacementCharacters) {
    // The lone 0xFF byte is not valid UTF-8, and the expected text has the three-byte replacement
    // character in its place.
    StubServer server(StubServer::Body("{\"version\":\"1\xFF\"}"));
    EXPECT_EQ(Updates::Fetch(server.Address(), TestLimits()), "{\"version\":\"1\xEF\xBF\xBD\"}");
}

TEST(UpdatesTest, TricklingServerCannotHoldTheWindowPastTheDeadline) {
    // A byte every half second never trips the per-read timeout; only the overall deadline ends it.
    StubServer server([](SOCKET client, const std::atomic<bool>& stop) {
        StubServer::Send(client, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n");
        // At most 120 bytes at 500 ms each is about a minute, and the announced 100000 bytes are
        // never reached. Once Fetch gives up, the server's destructor sets stop and the loop ends
        // after its current sleep.
        for (int i = 0; i < 120 && !stop; ++i) {
            StubServer::Send(client, " ");
            std::this_thread::sleep_for(500ms);
        }
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_STREQ(ormolite::testing::ExpectThrow<IoError>([&] { Updates::Fetch(server.Address(), TestLimits()); }).what(), "the update feed took too long");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);  // the deadline is 3 s; a generous bound
}

TEST(UpdatesTest, PlainHttpIsRefused) {
    Updates::Limits limits = TestLimits();
    limits.AllowPlainHttpToLoopback = false;
    // No server listens at this address, so the expected message shows that the scheme is refused
    // rather than a connection failing.
    EXPECT_STREQ(ormolite::testing::ExpectThrow<IoError>([&] { Updates::Fetch("http://127.0.0.1:9/update.json", limits); }).what(), "the update feed must come over https");
    // With the default limits, plain http is refused for any host.
    EXPECT_STREQ(ormolite::testing::ExpectThrow<IoError>([&] { Updates::Fetch("http://example.org/update.json"); }).what(), "the update feed must come over https");
    // The test allowance is for the loopback address only.
    EXPECT_STREQ(ormolite::testing::ExpectThrow<IoError>([&] { Updates::Fetch("http://example.org/update.json", TestLimits()); }).what(), "the update feed must come over https");
}

TEST(UpdatesTest, VersionOfADevelopmentBuild) {
    EXPECT_EQ(Updates::Version(), "0.0.0-dev");
}

}  // namespace
}  // namespace ormolite::shell
