// The window's pipe on Windows (under Wine in CI): real instances, overlapped connections and the
// portable serving, with the test in the place of the window's UI thread.
#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <memory>
#include <mutex>
#include <vector>

#include "core/automation/LineReader.h"
#include "shell/bridge/McpHost.h"
#include "shell/platform/windows/LivePipe.h"
#include "shell/platform/windows/Win32.h"

namespace ormolite::shell {
namespace {

using namespace std::chrono_literals;

// The next answer line of a client (without its line feed); empty when the connection ended first.
std::string ReadLine(IPipeConnection& connection) {
    std::string line;
    char c = 0;
    while (connection.Read(&c, 1) == 1) {
        if (c == '\n') return line;
        line.push_back(c);
    }
    return line;
}

// A client's connection within `timeout`, none when it found none.
std::unique_ptr<IPipeConnection> Connect(std::chrono::milliseconds timeout) { return LivePipe::Connect(timeout).Connection; }

// What a client finds once the window has stopped listening. The stop reaches the listener on its own
// thread, so a client may still connect to the instance it listens on until then; such a client is let
// go unserved (its line gets no answer), and then the name goes.
WindowPipeState StateOnceStopped() {
    const auto until = std::chrono::steady_clock::now() + 10s;
    for (;;) {
        WindowPipeAttempt attempt = LivePipe::Connect(200ms);
        if (attempt.State == WindowPipeState::Absent || std::chrono::steady_clock::now() >= until) return attempt.State;
        if (attempt.State != WindowPipeState::Connected) continue;
        try {
            attempt.Connection->Write("after the stop\n");
        } catch (const std::exception&) {
        }
        EXPECT_EQ(ReadLine(*attempt.Connection), "") << "a client was served after the stop";
    }
}

class LivePipeTest : public ::testing::Test {
protected:
    LivePipeTest() {
        ui_ = std::thread([this] {
            while (!done_) {
                while (std::shared_ptr<LivePending> pending = shared_->Queue.TryPop())
                    if (pending->TryRun()) pending->Complete("answer to " + pending->Line());
                Sleep(2);
            }
        });
    }
    ~LivePipeTest() override {
        shared_->Stopping->Raise();
        for (auto& pending : shared_->Queue.TakeAll()) pending->Cancel();
        done_ = true;
        ui_.join();
    }

    std::shared_ptr<LiveShared> shared_ = std::make_shared<LiveShared>();
    std::atomic<bool> done_{false};
    std::thread ui_;
};

TEST_F(LivePipeTest, ClientsGetTheirOwnAnswersAndOneThatLeavesStopsNobody) {
    // (A second first instance of the name is refused on Windows; Wine does not refuse it.)
    const HANDLE first = LivePipe::Create(true);
    std::vector<std::string> log;
    LivePipe::Listen(first, shared_, [&log](const std::string& line) { log.push_back(line); });

    std::unique_ptr<IPipeConnection> a = Connect(2000ms), b = Connect(2000ms);
    ASSERT_TRUE(a && b);
    a->Write("one\ntwo\n");
    b->Write("\xEF\xBB\xBFthree\n\n");
    EXPECT_EQ(ReadLine(*a), "answer to one");
    EXPECT_EQ(ReadLine(*b), "answer to three");
    EXPECT_EQ(ReadLine(*a), "answer to two");

    {
        std::unique_ptr<IPipeConnection> halfway = Connect(2000ms);
        ASSERT_TRUE(halfway);
        halfway->Write("a line without its end");
    }  // killed mid-request
    {
        std::unique_ptr<IPipeConnection> gone = Connect(2000ms);
        ASSERT_TRUE(gone);
        gone->Write("{\"tool\":\"render\"}\n");
    }  // left before its answer
    std::unique_ptr<IPipeConnection> next = Connect(2000ms);
    ASSERT_TRUE(next);
    next->Write("after\n");
    EXPECT_EQ(ReadLine(*next), "answer to after");
    b->Write("four\n");
    EXPECT_EQ(ReadLine(*b), "answer to four");
    // A client that floods while another is served: both get every answer, in order.
    std::unique_ptr<IPipeConnection> flood = Connect(2000ms);
    ASSERT_TRUE(flood);
    std::thread flooder([&flood] {
        try {
            for (int i = 0; i < 500; ++i) flood->Write("flood " + std::to_string(i) + "\n");
        } catch (...) {
        }
    });
    b->Write("five\n");
    EXPECT_EQ(ReadLine(*b), "answer to five");
    int answered = 0;
    for (int i = 0; i < 500; ++i) answered += ReadLine(*flood) == "answer to flood " + std::to_string(i);
    flooder.join();
    EXPECT_EQ(answered, 500);
    EXPECT_TRUE(log.empty());

    // Stopping closes every connection without an answer, and no new client is accepted.
    shared_->Stopping->Raise();
    EXPECT_EQ(ReadLine(*a), "");
    // (The instances go as their serving threads end: a client still told busy waits and then finds none.)
    EXPECT_EQ(StateOnceStopped(), WindowPipeState::Absent);
}

// While every place is taken no instance listens: the next client waits in the system's queue and gets
// in when one of the others leaves.
TEST_F(LivePipeTest, AtMostSoManyClientsAreServedAndTheNextWaitsForAPlace) {
    LivePipe::Listen(LivePipe::Create(true), shared_, [](const std::string&) {});
    std::vector<std::unique_ptr<IPipeConnection>> clients;
    for (size_t i = 0; i < LiveClient::MostClients; ++i) {
        clients.push_back(Connect(2000ms));
        ASSERT_TRUE(clients.back()) << i;
        clients.back()->Write("hello " + std::to_string(i) + "\n");
        EXPECT_EQ(ReadLine(*clients.back()), "answer to hello " + std::to_string(i));
    }
    // Past the bound the system says the pipe is busy, not that there is none.
    const WindowPipeAttempt full = LivePipe::Connect(300ms);
    EXPECT_EQ(full.State, WindowPipeState::Busy) << "a client past the bound was served, or found no window";
    std::unique_ptr<IPipeConnection> next;
    std::thread waiting([&next] { next = Connect(20s); });
    clients.front().reset();  // one leaves
    waiting.join();
    ASSERT_TRUE(next) << "the waiting client never got the place";
    next->Write("after\n");
    EXPECT_EQ(ReadLine(*next), "answer to after");
    clients.back()->Write("again\n");  // the others are served as before
    EXPECT_EQ(ReadLine(*clients.back()), "answer to again");

    // However the clients come and go, the name keeps an instance: a client never finds it missing.
    std::atomic<bool> churning{true};
    std::atomic<int> missing{0};
    std::vector<std::thread> churn;
    for (int i = 0; i < 3; ++i)
        churn.emplace_back([&] {
            while (churning) {
                const WindowPipeAttempt attempt = LivePipe::Connect(0ms);
                missing += attempt.State == WindowPipeState::Absent;
            }
        });
    for (auto& client : clients) client.reset();
    next.reset();
    std::this_thread::sleep_for(500ms);
    churning = false;
    for (std::thread& thread : churn) thread.join();
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(LivePipe::Connect(2000ms).State, WindowPipeState::Connected);
    shared_->Stopping->Raise();
    EXPECT_EQ(StateOnceStopped(), WindowPipeState::Absent) << "the window stopped, yet the name was left";
}

// Clients that send nothing, and clients that send a byte now and then but never end a line, hold no
// place past the idle time: eight of them do not shut the next client out.
TEST_F(LivePipeTest, ClientsThatCompleteNoLineAreLetGo) {
    shared_->Times.Idle = 1000ms;
    LivePipe::Listen(LivePipe::Create(true), shared_, [](const std::string&) {});
    for (const bool dribble : {false, true}) {
        std::vector<std::unique_ptr<IPipeConnection>> holding;
        for (size_t i = 0; i < LiveClient::MostClients; ++i) {
            holding.push_back(Connect(5000ms));
            ASSERT_TRUE(holding.back()) << i;
        }
        std::atomic<bool> sending{dribble};
        std::thread dribbler([&] {
            while (sending) {
                for (auto& client : holding) {
                    try {
                        client->Write("{");
                    } catch (...) {
                    }
                }
                std::this_thread::sleep_for(shared_->Times.Idle / 5);
            }
        });
        const WindowPipeAttempt next = LivePipe::Connect(20s);
        sending = false;
        dribbler.join();
        ASSERT_EQ(next.State, WindowPipeState::Connected) << "clients that sent " << (dribble ? "bytes but no line" : "nothing")
                                                           << " kept every place";
        next.Connection->Write("served\n");
        EXPECT_EQ(ReadLine(*next.Connection), "answer to served");
        for (auto& client : holding) EXPECT_EQ(ReadLine(*client), "");  // their connections ended
    }
}

// With every place taken, the standard-input host's relay waits for one and then works in the window; a
// relay that gets none answers its requests that the window is busy. It never serves by itself. A relay
// let go for idleness waits in the same way when it comes back.
TEST_F(LivePipeTest, ARelayWaitsForAPlaceAndNeverServesByItself) {
    shared_->Times.Idle = 2000ms;  // long beside the holders' turns, also on a loaded machine
    LivePipe::Listen(LivePipe::Create(true), shared_, [](const std::string&) {});
    const McpHost::Connect connect = [](std::chrono::milliseconds timeout) { return LivePipe::Connect(timeout); };
    std::vector<std::unique_ptr<IPipeConnection>> holders;
    const auto hold = [&] {
        holders.push_back(Connect(5000ms));
        ASSERT_TRUE(holders.back());
    };
    // Holders that keep sending lines, so that none of them is let go for idleness.
    std::atomic<bool> holding{true};
    std::mutex holdersMutex;
    std::thread keeper([&] {
        while (holding) {
            {
                std::lock_guard<std::mutex> guard(holdersMutex);
                for (auto& holder : holders) {
                    try {
                        holder->Write("still here\n");
                        ReadLine(*holder);
                    } catch (...) {
                    }
                }
            }
            std::this_thread::sleep_for(shared_->Times.Idle / 8);
        }
    });
    {
        std::lock_guard<std::mutex> guard(holdersMutex);
        for (size_t i = 0; i < LiveClient::MostClients; ++i) hold();
    }
    const std::string end = "\r\n";
    const std::string ready = "ormolite MCP server " + McpHost::Version() + " ready, working in the open window" + end;
    const std::string waiting = "every place in the open window is taken; waiting for one" + end;

    // No place within the wait: the request is answered busy, and nothing serves it by itself.
    {
        WindowPipeAttempt first = connect(McpHost::WindowConnectTime);
        ASSERT_EQ(first.State, WindowPipeState::Busy);
        LineReader input = LineReader::FromText("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n");
        std::ostringstream output, error;
        McpHost::Relay(input, output, error, first.Connection.get(), first.Server.get(), [&] { return McpHost::Reach(connect, error, 1000ms); });
        EXPECT_EQ(output.str(), *McpHost::BusyAnswer("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}") + "\n");
        EXPECT_EQ(error.str(), waiting + "no place in the open window came free; the request is answered that the window is busy" + end);
    }

    // A place comes free while the relay waits: it works in the window. Then, let go for idleness while
    // its input is quiet and its place taken by another, it waits again when its next line comes.
    int reads = 0;
    std::thread freeing;
    LineReader input([&](char* buffer, size_t capacity) -> size_t {
        std::string piece;
        if (reads == 0) {
            // One holder leaves while the relay waits.
            freeing = std::thread([&] {
                std::this_thread::sleep_for(2000ms);
                std::lock_guard<std::mutex> guard(holdersMutex);
                holders.erase(holders.begin());
            });
            piece = "{\"id\":1}\n";
        } else if (reads == 1) {
            std::this_thread::sleep_for(3 * shared_->Times.Idle);  // the relay is let go
            freeing.join();
            {
                std::lock_guard<std::mutex> guard(holdersMutex);
                hold();  // its place goes to another
            }
            freeing = std::thread([&] {
                std::this_thread::sleep_for(2000ms);
                std::lock_guard<std::mutex> guard(holdersMutex);
                holders.erase(holders.begin());
            });
            piece = "{\"id\":2}\n";
        }
        ++reads;
        std::copy_n(piece.data(), std::min(piece.size(), capacity), buffer);
        return std::min(piece.size(), capacity);
    });
    std::ostringstream output, error;
    McpHost::Relay(input, output, error, nullptr, nullptr, [&] { return McpHost::Reach(connect, error, 20s); });
    if (freeing.joinable()) freeing.join();
    holding = false;
    keeper.join();
    EXPECT_EQ(output.str(), "answer to {\"id\":1}\nanswer to {\"id\":2}\n");
    EXPECT_EQ(error.str(), waiting + ready + waiting);
}

// The relay holds the process that serves its connection as its window: let go for idleness, it connects
// again into that same process and goes on as before.
TEST_F(LivePipeTest, ARelayLetGoForIdlenessGoesOnInItsWindow) {
    shared_->Times.Idle = 1000ms;
    LivePipe::Listen(LivePipe::Create(true), shared_, [](const std::string&) {});
    WindowPipeAttempt first = LivePipe::Connect(2000ms);
    ASSERT_EQ(first.State, WindowPipeState::Connected);
    ASSERT_TRUE(first.Server) << "the process serving the pipe was not told";
    EXPECT_EQ(first.Server->Id(), GetCurrentProcessId());
    EXPECT_TRUE(first.Server->Running());
    int reads = 0;
    LineReader input([&](char* buffer, size_t capacity) -> size_t {
        if (reads == 1) std::this_thread::sleep_for(3 * shared_->Times.Idle);  // the window lets the relay go
        const std::string piece = reads < 2 ? "{\"id\":" + std::to_string(reads + 1) + "}\n" : "";
        ++reads;
        std::copy_n(piece.data(), std::min(piece.size(), capacity), buffer);
        return std::min(piece.size(), capacity);
    });
    std::ostringstream output, error;
    int connects = 0;
    McpHost::Relay(input, output, error, first.Connection.get(), first.Server.get(), [&] {
        ++connects;
        return McpHost::Reach([](std::chrono::milliseconds timeout) { return LivePipe::Connect(timeout); }, error, 20s);
    });
    EXPECT_EQ(output.str(), "answer to {\"id\":1}\nanswer to {\"id\":2}\n");
    EXPECT_EQ(error.str(), "ormolite MCP server " + McpHost::Version() + " ready, working in the open window\r\n");
    EXPECT_EQ(connects, 1) << "the relay was not let go, or not connected again";
}

// A client that does not read its answer gives its place up after the unread time.
TEST_F(LivePipeTest, AClientThatReadsNoAnswerIsLetGo) {
    shared_->Times.Unread = 1000ms;
    LivePipe::Listen(LivePipe::Create(true), shared_, [](const std::string&) {});
    std::unique_ptr<IPipeConnection> next = Connect(2000ms);
    ASSERT_TRUE(next);
    // A request whose long answer the client does not read: after the unread time the connection ends
    // with the answer cut short, and its place is free again.
    const std::string request(8 << 20, 'r');
    next->Write(request + "\n");
    std::this_thread::sleep_for(4 * shared_->Times.Unread);
    std::string answer = ReadLine(*next);
    EXPECT_LT(answer.size(), request.size());
    std::unique_ptr<IPipeConnection> another = Connect(20s);
    ASSERT_TRUE(another);
    another->Write("small\n");
    EXPECT_EQ(ReadLine(*another), "answer to small");
}

TEST_F(LivePipeTest, OnlyTheCurrentUserIsAllowedIn) {
    const HANDLE pipe = LivePipe::Create(false);
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetSecurityInfo(pipe, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl, nullptr, &descriptor),
              DWORD(ERROR_SUCCESS));
    ASSERT_NE(acl, nullptr);
    EXPECT_EQ(acl->AceCount, 1);
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(acl, 0, &ace));
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);

    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    ASSERT_TRUE(GetTokenInformation(token, TokenUser, user.data(), size, &size));
    CloseHandle(token);
    EXPECT_TRUE(EqualSid(const_cast<DWORD*>(&allowed->SidStart), reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid));
    LocalFree(descriptor);
    CloseHandle(pipe);
}

}  // namespace
}  // namespace ormolite::shell
