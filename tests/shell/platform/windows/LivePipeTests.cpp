// The window's pipe on Windows (under Wine in CI): real instances, overlapped connections and the
// portable serving, with the test in the place of the window's UI thread.
#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <memory>
#include <vector>

#include "shell/platform/windows/LivePipe.h"
#include "shell/platform/windows/Win32.h"

namespace ormolite::shell {
namespace {

using namespace std::chrono_literals;

// The next answer line of a client (without its line feed); empty when the connection ended first.
std::string ReadLine(PipeConnection& connection) {
    std::string line;
    char c = 0;
    while (connection.Read(&c, 1) == 1) {
        if (c == '\n') return line;
        line.push_back(c);
    }
    return line;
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

    std::unique_ptr<PipeConnection> a = LivePipe::Connect(2000ms), b = LivePipe::Connect(2000ms);
    ASSERT_TRUE(a && b);
    a->Write("one\ntwo\n");
    b->Write("\xEF\xBB\xBFthree\n\n");
    EXPECT_EQ(ReadLine(*a), "answer to one");
    EXPECT_EQ(ReadLine(*b), "answer to three");
    EXPECT_EQ(ReadLine(*a), "answer to two");

    {
        std::unique_ptr<PipeConnection> halfway = LivePipe::Connect(2000ms);
        ASSERT_TRUE(halfway);
        halfway->Write("a line without its end");
    }  // killed mid-request
    {
        std::unique_ptr<PipeConnection> gone = LivePipe::Connect(2000ms);
        ASSERT_TRUE(gone);
        gone->Write("{\"tool\":\"render\"}\n");
    }  // left before its answer
    std::unique_ptr<PipeConnection> next = LivePipe::Connect(2000ms);
    ASSERT_TRUE(next);
    next->Write("after\n");
    EXPECT_EQ(ReadLine(*next), "answer to after");
    b->Write("four\n");
    EXPECT_EQ(ReadLine(*b), "answer to four");
    // A client that floods while another is served: both get every answer, in order.
    std::unique_ptr<PipeConnection> flood = LivePipe::Connect(2000ms);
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
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(LivePipe::Connect(100ms) == nullptr);
}

// While every place is taken no instance listens: the next client waits in the system's queue and gets
// in when one of the others leaves.
TEST_F(LivePipeTest, AtMostSoManyClientsAreServedAndTheNextWaitsForAPlace) {
    LivePipe::Listen(LivePipe::Create(true), shared_, [](const std::string&) {});
    std::vector<std::unique_ptr<PipeConnection>> clients;
    for (size_t i = 0; i < LiveClient::MostClients; ++i) {
        clients.push_back(LivePipe::Connect(2000ms));
        ASSERT_TRUE(clients.back()) << i;
        clients.back()->Write("hello " + std::to_string(i) + "\n");
        EXPECT_EQ(ReadLine(*clients.back()), "answer to hello " + std::to_string(i));
    }
    EXPECT_TRUE(LivePipe::Connect(300ms) == nullptr) << "a client past the bound was served";
    std::unique_ptr<PipeConnection> next;
    std::thread waiting([&next] { next = LivePipe::Connect(20s); });
    clients.front().reset();  // one leaves
    waiting.join();
    ASSERT_TRUE(next) << "the waiting client never got the place";
    next->Write("after\n");
    EXPECT_EQ(ReadLine(*next), "answer to after");
    clients.back()->Write("again\n");  // the others are served as before
    EXPECT_EQ(ReadLine(*clients.back()), "answer to again");
}

// Clients that hold their connection without sending, or without reading their answer, give their
// place up after the shared times.
TEST_F(LivePipeTest, IdleClientsAndClientsThatReadNoAnswerAreLetGo) {
    shared_->Times.Idle = 1000ms;
    shared_->Times.Unread = 1000ms;
    LivePipe::Listen(LivePipe::Create(true), shared_, [](const std::string&) {});
    std::vector<std::unique_ptr<PipeConnection>> idle;
    for (size_t i = 0; i < LiveClient::MostClients; ++i) {
        idle.push_back(LivePipe::Connect(2000ms));
        ASSERT_TRUE(idle.back()) << i;
    }
    std::unique_ptr<PipeConnection> next = LivePipe::Connect(20s);
    ASSERT_TRUE(next) << "idle clients kept every place";
    for (auto& client : idle) EXPECT_EQ(ReadLine(*client), "");  // their connections ended

    // A request whose long answer the client does not read: after the unread time the connection ends
    // with the answer cut short, and its place is free again.
    const std::string request(8 << 20, 'r');
    next->Write(request + "\n");
    std::this_thread::sleep_for(4 * shared_->Times.Unread);
    std::string answer = ReadLine(*next);
    EXPECT_LT(answer.size(), request.size());
    std::unique_ptr<PipeConnection> another = LivePipe::Connect(20s);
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
