// The pipe side of the window's bridge without a pipe: a fake connection per client, the real serving
// and reading threads, and the test in the place of the UI thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/base/Errors.h"
#include "shell/bridge/LiveClient.h"
#include "shell/bridge/LiveQueue.h"

namespace ormolite::shell {
namespace {

using namespace std::chrono_literals;

// One client. Each Send arrives as one read; Leave ends the client's input and its reading of answers.
class FakeConnection final : public IPipeConnection {
public:
    void Send(std::string bytes) {
        std::lock_guard<std::mutex> guard(mutex_);
        incoming_.push_back(std::move(bytes));
        changed_.notify_all();
    }
    void Leave() {
        std::lock_guard<std::mutex> guard(mutex_);
        left_ = true;
        changed_.notify_all();
    }
    // Waits (up to 20 s) until `lines` answer lines have come.
    std::string Answers(size_t lines) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, 20s, [&] { return size_t(std::count(output_.begin(), output_.end(), '\n')) >= lines; });
        return output_;
    }
    size_t Unread() {
        std::lock_guard<std::mutex> guard(mutex_);
        return incoming_.size();
    }
    // Whether the serving let the connection go (it cancels it when it ends), waiting up to 20 s for it.
    bool LetGo() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, 20s, [&] { return cancelled_; });
    }
    bool Cancelled() {
        std::lock_guard<std::mutex> guard(mutex_);
        return cancelled_;
    }

    size_t Read(char* buffer, size_t capacity) override {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !incoming_.empty() || left_ || cancelled_; });
        if (cancelled_ || incoming_.empty()) return 0;
        const std::string& next = incoming_.front();
        const size_t n = std::min(capacity, next.size() - taken_);
        std::copy_n(next.data() + taken_, n, buffer);
        taken_ += n;
        if (taken_ == next.size()) {
            incoming_.pop_front();
            taken_ = 0;
        }
        return n;
    }
    void Write(std::string_view bytes) override {
        std::lock_guard<std::mutex> guard(mutex_);
        if (cancelled_ || left_) throw IoError("The pipe is being closed.");
        output_.append(bytes);
        changed_.notify_all();
    }
    void Cancel() noexcept override {
        std::lock_guard<std::mutex> guard(mutex_);
        cancelled_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> incoming_;
    size_t taken_ = 0;  // of the first piece
    std::string output_;
    bool left_ = false;
    bool cancelled_ = false;
};

// The UI thread's part: requests as they are queued.
class LiveClientTest : public ::testing::Test {
protected:
    LiveClientTest() {
        shared_->Wake = [this] {
            std::lock_guard<std::mutex> guard(mutex_);
            ++wakes_;
            woken_.notify_all();
        };
    }
    ~LiveClientTest() override {
        shared_->Stopping->Raise();
        for (auto& pending : shared_->Queue.TakeAll()) pending->Cancel();
        for (std::thread& thread : serving_)
            if (thread.joinable()) thread.join();
    }
    void Serve(FakeConnection& connection) {
        serving_.emplace_back([this, &connection] { LiveClient::Serve(connection, shared_); });
    }
    // The next queued request (none after 20 s).
    std::shared_ptr<LivePending> Next() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
            if (auto pending = shared_->Queue.TryPop()) return pending;
            woken_.wait_for(lock, 10ms);
        }
        return nullptr;
    }
    // Takes the next request and answers it with "answer to " + its line.
    std::string AnswerNext() {
        std::shared_ptr<LivePending> pending = Next();
        if (!pending || !pending->TryRun()) return "(none)";
        std::string line = pending->Line();
        pending->Complete("answer to " + line);
        return line;
    }
    void JoinAll() {
        for (std::thread& thread : serving_) thread.join();
        serving_.clear();
    }

    std::shared_ptr<LiveShared> shared_ = std::make_shared<LiveShared>();
    std::vector<std::thread> serving_;
    std::mutex mutex_;
    std::condition_variable woken_;
    int wakes_ = 0;
};

TEST_F(LiveClientTest, LinesSentTogetherAreAnsweredInOrderAndBlankLinesNever) {
    FakeConnection client;
    Serve(client);
    client.Send("\xEF\xBB\xBF\xEF\xBB\xBF{\"a\":1}\r\n  \n\r\n{\"b\":2}\r{\"c\":3}\n");
    EXPECT_EQ(AnswerNext(), "{\"a\":1}");
    EXPECT_EQ(AnswerNext(), "{\"b\":2}");
    EXPECT_EQ(AnswerNext(), "{\"c\":3}");
    EXPECT_EQ(client.Answers(3), "answer to {\"a\":1}\nanswer to {\"b\":2}\nanswer to {\"c\":3}\n");
    client.Leave();
    JoinAll();
    EXPECT_TRUE(shared_->Queue.Empty());
    EXPECT_GE(wakes_, 3);
}

TEST_F(LiveClientTest, TwoClientsAtOnceEachGetTheirOwnAnswersInOrder) {
    FakeConnection first, second;
    Serve(first);
    Serve(second);
    first.Send("1a\n1b\n");
    second.Send("2a\n2b\n");
    std::vector<std::string> run;
    for (int i = 0; i < 4; ++i) run.push_back(AnswerNext());
    // Each client's second line is queued only after its first was answered.
    EXPECT_TRUE(std::find(run.begin(), run.end(), "1a") < std::find(run.begin(), run.end(), "1b"));
    EXPECT_TRUE(std::find(run.begin(), run.end(), "2a") < std::find(run.begin(), run.end(), "2b"));
    EXPECT_EQ(first.Answers(2), "answer to 1a\nanswer to 1b\n");
    EXPECT_EQ(second.Answers(2), "answer to 2a\nanswer to 2b\n");
    first.Leave();
    second.Leave();
    JoinAll();
}

TEST_F(LiveClientTest, ARequestWhoseClientLeftBeforeItRanIsDropped) {
    FakeConnection client;
    client.Send("{\"tool\":\"render\"}\nnever queued\n");
    Serve(client);
    std::shared_ptr<LivePending> pending = Next();
    ASSERT_NE(pending, nullptr);
    client.Leave();
    JoinAll();  // the serving ends by itself
    EXPECT_EQ(pending->CurrentState(), LivePending::State::Dropped);
    EXPECT_FALSE(pending->TryRun());
    EXPECT_TRUE(pending->Line().empty());  // its memory went back at once
    EXPECT_TRUE(shared_->Queue.Empty());   // the line after it was never queued
}

TEST_F(LiveClientTest, ARequestTakenBeforeItsClientLeftRunsToItsEnd) {
    FakeConnection client;
    Serve(client);
    client.Send("x\n");
    std::shared_ptr<LivePending> pending = Next();
    ASSERT_TRUE(pending->TryRun());
    client.Leave();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(pending->CurrentState(), LivePending::State::Running);
    pending->Complete("late");  // written to a closed connection: fails quietly
    JoinAll();
}

TEST_F(LiveClientTest, StoppingEndsEveryClientWithoutAnAnswer) {
    FakeConnection waiting, idle;
    Serve(waiting);
    Serve(idle);
    waiting.Send("x\n");
    std::shared_ptr<LivePending> pending = Next();
    ASSERT_NE(pending, nullptr);
    shared_->Queue.Push(pending);  // still queued when the bridge stops
    shared_->Stopping->Raise();
    for (auto& p : shared_->Queue.TakeAll()) p->Cancel();
    JoinAll();
    EXPECT_EQ(waiting.Answers(0), "");
    EXPECT_EQ(idle.Answers(0), "");
}

TEST_F(LiveClientTest, AFloodingClientIsReadOnlyAsFastAsItIsServed) {
    FakeConnection client;
    Serve(client);
    constexpr int Lines = 200;
    for (int i = 0; i < Lines; ++i) client.Send("line " + std::to_string(i) + "\n");
    std::shared_ptr<LivePending> first = Next();
    ASSERT_NE(first, nullptr);
    std::this_thread::sleep_for(100ms);
    // One request queued, at most ChannelLines lines in the channel and one in the reader's hands.
    EXPECT_GE(client.Unread(), size_t(Lines) - 2 - LiveClient::ChannelLines);
    ASSERT_TRUE(first->TryRun());
    first->Complete("answer to " + first->Line());
    for (int i = 1; i < Lines; ++i) ASSERT_EQ(AnswerNext(), "line " + std::to_string(i));
    std::string expected;
    for (int i = 0; i < Lines; ++i) expected += "answer to line " + std::to_string(i) + "\n";
    EXPECT_EQ(client.Answers(Lines), expected);
    client.Leave();
    JoinAll();
}

TEST_F(LiveClientTest, ALineTooLongIsAnsweredInItsTurnAndTheNextIsServed) {
    FakeConnection client;
    Serve(client);
    client.Send("first\n");
    const std::string chunk(1 << 20, 'a');
    for (size_t sent = 0; sent <= LiveClient::LongestLine; sent += chunk.size()) client.Send(chunk);
    client.Send("\nafter\n");
    EXPECT_EQ(AnswerNext(), "first");
    EXPECT_EQ(AnswerNext(), "after");
    EXPECT_EQ(client.Answers(3), "answer to first\n" + LiveClient::TooLongAnswer() + "\nanswer to after\n");
    EXPECT_EQ(LiveClient::TooLongAnswer(),
              R"({"ok":false,"text":"The line is longer than 67108864 bytes; it was not read.","images":[]})");
    client.Leave();
    JoinAll();
}

// A client that completes no line while none of its requests waits or runs is let go after the idle
// time, so its place goes to another: one that sends nothing, and one that sends a byte now and then but
// never ends its line. One whose request runs longer than that, or whose line comes in pieces within it,
// is still served.
TEST_F(LiveClientTest, AClientThatCompletesNoLineForTheIdleTimeIsLetGo) {
    shared_->Times.Idle = 500ms;
    FakeConnection silent, dribbling, waiting, slow;
    Serve(silent);
    EXPECT_TRUE(silent.LetGo());
    EXPECT_EQ(silent.Answers(0), "");

    Serve(dribbling);
    std::thread dribbler([&dribbling, this] {
        for (auto until = std::chrono::steady_clock::now() + 20s; !dribbling.Cancelled() && std::chrono::steady_clock::now() < until;) {
            dribbling.Send("x");
            std::this_thread::sleep_for(shared_->Times.Idle / 5);
        }
    });
    EXPECT_TRUE(dribbling.LetGo()) << "a client that sends bytes but no line kept its place";
    dribbler.join();
    EXPECT_EQ(dribbling.Answers(0), "");
    EXPECT_TRUE(shared_->Queue.Empty());

    waiting.Send("long request\n");
    Serve(waiting);
    std::shared_ptr<LivePending> pending = Next();
    ASSERT_NE(pending, nullptr);
    ASSERT_TRUE(pending->TryRun());
    std::this_thread::sleep_for(3 * shared_->Times.Idle);  // the tool takes its time
    EXPECT_FALSE(waiting.Cancelled());
    pending->Complete("answer to " + pending->Line());
    EXPECT_EQ(waiting.Answers(1), "answer to long request\n");

    Serve(slow);
    for (const char* piece : {"{\"to", "ol\":", "\"rend", "er\"}"}) {
        slow.Send(piece);
        std::this_thread::sleep_for(shared_->Times.Idle / 20);
    }
    slow.Send("\n");
    EXPECT_EQ(AnswerNext(), "{\"tool\":\"render\"}");
    EXPECT_EQ(slow.Answers(1), "answer to {\"tool\":\"render\"}\n");
    // Answered, the two fall idle in turn.
    EXPECT_TRUE(waiting.LetGo());
    EXPECT_TRUE(slow.LetGo());
    JoinAll();
    EXPECT_TRUE(shared_->Queue.Empty());
}

TEST(LiveLineReaderTest, LinesFollowThePipesRules) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;  // "<too long>" for a skipped line
    };
    const Case cases[] = {
        {"a\nb\r\nc\rd", {"a", "b", "c", "d"}},
        {"\xEF\xBB\xBF\xEF\xBB\xBFx\n\xEF\xBB\xBFy", {"x", "y"}},
        {"x\xEF\xBB\xBFy\n", {"x\xEF\xBB\xBFy"}},           // only at the start
        {"\xFF\xFEx\n", {"\xEF\xBF\xBD\xEF\xBF\xBDx"}},   // no UTF-16 mark is looked for
        {std::string("\x80ok\n", 4), {"\xEF\xBF\xBDok"}},
        {" \t\n\r\n\xE3\x80\x80\n\xEF\xBB\xBF  \nz\n", {"z"}},   // blank lines, an ideographic space too
        {"0123456789\nshort\n01234567890123\nend", {"0123456789", "short", "<too long>", "end"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        std::string rest = c.bytes;
        LiveLineReader reader(
            [&rest](char* buffer, size_t capacity) {
                const size_t n = std::min<size_t>({capacity, rest.size(), 3});  // arrives a few bytes at a time
                std::copy_n(rest.data(), n, buffer);
                rest.erase(0, n);
                return n;
            },
            12);
        std::vector<std::string> lines;
        while (auto line = reader.Next()) lines.push_back(line->TooLong ? "<too long>" : line->Text);
        EXPECT_EQ(lines, c.lines) << c.bytes;
    }
}

TEST(LivePendingTest, EachRequestIsEitherRunOrDroppedNeverBoth) {
    for (int round = 0; round < 300; ++round) {
        auto pending = std::make_shared<LivePending>("x", nullptr);
        std::atomic<int> go{0};
        bool ran = false, dropped = false;
        std::thread ui([&] {
            while (go.load() == 0) {}
            ran = pending->TryRun();
        });
        std::thread client([&] {
            while (go.load() == 0) {}
            dropped = pending->TryDrop();
        });
        go = 1;
        ui.join();
        client.join();
        ASSERT_NE(ran, dropped) << round;
        ASSERT_EQ(pending->CurrentState(), ran ? LivePending::State::Running : LivePending::State::Dropped);
    }
}

TEST(LivePendingTest, TheFirstOfAnswerAndCancelWins) {
    auto waker = std::make_shared<LiveWaker>();
    LivePending answered("x", waker), cancelled("y", waker);
    EXPECT_FALSE(answered.Settled());
    answered.Complete("a");
    answered.Cancel();
    answered.Complete("b");
    EXPECT_EQ(answered.TakeAnswer(), "a");
    cancelled.Cancel();
    cancelled.Complete("c");
    EXPECT_TRUE(cancelled.Settled());
    EXPECT_EQ(cancelled.TakeAnswer(), std::nullopt);
}

TEST(LiveStopTest, HooksRunOnceUnlessDroppedAndLateOnesAtOnce) {
    auto stop = LiveStop::Make();
    int kept = 0, dropped = 0, late = 0;
    LiveStop::Hook keep = stop->OnRaise([&] { ++kept; });
    { LiveStop::Hook gone = stop->OnRaise([&] { ++dropped; }); }
    stop->Raise();
    stop->Raise();
    LiveStop::Hook after = stop->OnRaise([&] { ++late; });
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(dropped, 0);
    EXPECT_EQ(late, 1);
    EXPECT_TRUE(stop->Raised());
}

}  // namespace
}  // namespace ormolite::shell
