// The UI side of the window's pipe against a fake window: tabs with their own histories, the view's
// busy state and the retry timer. The bridge runs the real tool set.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/automation/AiRules.h"
#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/model/DocumentHistory.h"
#include "core/project/JsonValue.h"
#include "core/automation/McpServer.h"
#include "core/automation/McpTools.h"
#include "core/workspace/BasicEditorServices.h"
#include "core/workspace/SessionFiles.h"
#include "shell/bridge/LiveBridge.h"
#include "shell/bridge/LiveRequests.h"
#include "tests/TestSupport.h"

namespace ormolite::shell {
namespace {

namespace fs = std::filesystem;

// Like the view, each tab's history owns the buffers of its documents: a document the bridge hands over
// (written back or opened) comes with its references, and closing the tab releases them.
class FakeWindow final : public ILiveWindow {
public:
    struct Tab {
        LiveTab State;
        std::unique_ptr<DocumentHistory> History = std::make_unique<DocumentHistory>(2000, int64_t(1) << 40, true);
        bool Psd = false;
    };
    ~FakeWindow() override {
        for (Tab& tab : tabs) tab.History->Clear(tab.State.Document);
    }

    std::vector<Tab> tabs;
    int32_t active = -1;
    bool canEdit = true;
    bool capture = false;
    enum class Timer { None, Retry, Turn } timer = Timer::None;
    bool dialog = false;
    bool refuseOpen = false;    // like a view held by something: the document's buffers are released
    bool refuseSwitch = false;  // like a view held by something: the shown tab stays shown
    int invalidated = 0;
    std::vector<std::string> calls;  // what the bridge asked of the window, in order
    std::function<void()> onApply;   // runs inside ApplyAutomation (a failure there, say)
    int handSteps = 0;               // steps of the person's own below the history's, undone first

    LiveTabId AddTab(CanvasDocumentPtr document, std::string title) {
        Tab tab;
        tab.State.Id = nextId_++;
        tab.State.Document = std::move(document);
        tab.State.Title = std::move(title);
        tabs.push_back(std::move(tab));
        active = int32_t(tabs.size()) - 1;
        return tabs.back().State.Id;
    }
    Tab& Active() { return tabs.at(size_t(active)); }
    std::vector<std::string> UndoNames(size_t index) {
        std::vector<std::string> names;
        for (const auto& entry : tabs.at(index).History->UndoEntries()) names.push_back(entry.Name.DisplayText());
        return names;
    }

    bool HasDocument() const override { return active >= 0 && tabs[size_t(active)].State.Document != nullptr; }
    bool CanEdit() const override { return canEdit; }
    bool HoldsMouseCapture() const override { return capture; }
    bool HasDialog() const override { return dialog; }
    bool CanUndo() const override { return active >= 0 && (handSteps > 0 || tabs[size_t(active)].History->CanUndo()); }
    bool CanRedo() const override { return active >= 0 && tabs[size_t(active)].History->CanRedo(); }
    void Undo() override {
        if (handSteps > 0 && !Active().History->CanUndo()) --handSteps;
        else Take(Active().History->Undo());
    }
    void Redo() override { Take(Active().History->Redo()); }
    void Stash() override {}
    std::vector<LiveTab> Tabs() const override {
        std::vector<LiveTab> states;
        for (const Tab& tab : tabs) states.push_back(tab.State);
        return states;
    }
    int32_t ActiveTab() const override { return active; }
    bool Open(CanvasDocumentPtr document, std::optional<std::string> path, std::string title, bool psd,
              bool saved) override {
        calls.push_back("Open " + title + (psd ? " psd" : "") + (saved ? "" : " unsaved"));
        if (refuseOpen) {
            DocumentHistory(1, 1, true).Clear(document);
            return false;
        }
        AddTab(std::move(document), std::move(title));
        tabs.back().State.Path = std::move(path);
        tabs.back().Psd = psd;
        if (!saved) tabs.back().History->MarkUnsaved();
        tabs.back().State.Modified = !saved;
        return true;
    }
    void SwitchTo(int32_t index) override {
        calls.push_back("SwitchTo " + std::to_string(index));
        if (!refuseSwitch) active = index;
    }
    void Close() override {
        calls.push_back("Close " + Active().State.Title);
        Active().History->Clear(Active().State.Document);
        tabs.erase(tabs.begin() + active);
        active = tabs.empty() ? -1 : std::min<int32_t>(active, int32_t(tabs.size()) - 1);
    }
    void SetSelection(LiveTabId tab, std::shared_ptr<const DocumentSelection> selection) override {
        calls.push_back("SetSelection " + std::to_string(tab));
        for (Tab& t : tabs)
            if (t.State.Id == tab) t.State.Selection = std::move(selection);
    }
    bool ApplyAutomation(const std::string& name, CanvasDocumentPtr document, std::optional<Guid> activeLayer) override {
        calls.push_back("Apply " + name);
        if (onApply) onApply();
        Tab& tab = Active();
        tab.History->Begin(name, tab.State.Document, tab.State.Chosen.empty() ? std::nullopt : std::optional<Guid>(tab.State.Chosen.back()));
        tab.State.Document = std::move(document);
        tab.State.Chosen = activeLayer ? std::vector<Guid>{*activeLayer} : std::vector<Guid>{};
        tab.History->End(tab.State.Document, activeLayer);
        return true;
    }
    void NoteReplaced(LiveTabId tab) override {
        calls.push_back("NoteReplaced " + std::to_string(tab));
        for (Tab& t : tabs)
            if (t.State.Id == tab) t.History->MarkUnsaved();
    }
    void NoteStamp(LiveTabId tab, const std::optional<FileStamp>& stamp) override {
        for (Tab& t : tabs)
            if (t.State.Id == tab) t.State.Stamp = stamp;
    }
    void NoteSaved(LiveTabId tab, const std::string& path, bool unchanged, const LiveNotCarried& notCarried) override {
        calls.push_back("NoteSaved " + std::to_string(tab) + (unchanged ? "" : " changed") +
                        (notCarried.empty() ? "" : " not carried"));
        for (Tab& t : tabs)
            if (t.State.Id == tab) {
                t.State.Path = path;
                if (unchanged) t.History->MarkSaved();
                else t.History->MarkUnsaved();
                t.State.Modified = t.History->IsModified();
            }
    }
    void SetRetryTimer() override { timer = Timer::Retry; }
    void SetTurnTimer() override { timer = Timer::Turn; }
    void KillRetryTimer() override { timer = Timer::None; }
    void Invalidate() override { ++invalidated; }

private:
    void Take(const std::optional<HistorySnapshot>& snapshot) {
        if (!snapshot) return;
        Active().State.Document = snapshot->Document;
        Active().State.Chosen = snapshot->ActiveLayerId ? std::vector<Guid>{*snapshot->ActiveLayerId} : std::vector<Guid>{};
    }
    LiveTabId nextId_ = 1;
};

CanvasDocumentPtr Picture(const std::string& name) {
    return SessionFiles::FromImage(testing::Filled(4, 3, 200, 10, 10, 255).Detach(), name);
}

std::string Call(const std::string& tool, const std::string& arguments = "{}") {
    return R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")" + tool + R"(","arguments":)" + arguments + "}}";
}
std::string SimpleCall(const std::string& tool, const std::string& arguments = "{}") {
    return R"({"tool":")" + tool + R"(","arguments":)" + arguments + "}";
}
// The text of an answer of either form, and whether it reports success.
std::pair<bool, std::string> Outcome(const std::string& answer) {
    const JsonValue value = JsonValue::Parse(answer);
    if (const auto ok = value.Find("ok")) return {ok->GetBool(), std::string(value.Find("text")->GetString())};
    const JsonValue result = *value.Find("result");
    return {!result.Find("isError")->GetBool(), std::string(result.Find("content")->Items()[0].Find("text")->GetString())};
}

class LiveBridgeTest : public ::testing::Test {
protected:
    LiveBridgeTest() {
        fs::create_directories(folder_);
        bridge_ = std::make_unique<LiveBridge>(window_, std::make_unique<BasicEditorServices>(), &rules_, folder_ / "ormolite-ai", &log_);
    }
    ~LiveBridgeTest() override {
        bridge_.reset();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    std::string Run(const std::string& line) { return bridge_->Run(line); }
    void ReadGuide() { ASSERT_TRUE(Outcome(Run(R"({"tool":"guide"})")).first); }

    testing::LiveBufferCheck live_;  // checked last, after the window and the bridge are gone
    fs::path folder_ = fs::temp_directory_path() / ("ormolite-bridge-" + Guid::NewGuid().ToString());
    AiRules rules_{folder_ / "ai-rules.md", [] { return std::string("Rules."); }};
    FakeWindow window_;
    std::ostringstream log_;
    std::unique_ptr<LiveBridge> bridge_;
};

TEST_F(LiveBridgeTest, SimpleRequestsWaitForTheGuideAndForItAgainAfterTheRulesChange) {
    window_.AddTab(Picture("Photo"), "Photo");
    EXPECT_TRUE(fs::exists(folder_ / "ai-rules.md"));  // made with the default text when the bridge starts

    const auto refused = Outcome(Run(SimpleCall("add_layer")));
    EXPECT_EQ(refused, std::make_pair(false, LiveBridge::ReadGuideFirst()));
    EXPECT_EQ(LiveBridge::ReadGuideFirst(),
              "Read the guide first: run `ormolite` with no arguments (or send {\"tool\":\"guide\"}). It holds the rules "
              "the person set for working in this editor, and every tool. Then send this request again.");
    EXPECT_TRUE(bridge_->Session().Documents().empty());  // nothing ran, not even the refresh
    EXPECT_TRUE(window_.UndoNames(0).empty());
    // JSON-RPC is never held to the rule.
    EXPECT_TRUE(Outcome(Run(Call("add_layer"))).first);

    ReadGuide();
    EXPECT_TRUE(Outcome(Run(SimpleCall("add_layer"))).first);
    EXPECT_EQ(window_.UndoNames(0), (std::vector<std::string>{"AI: add_layer", "AI: add_layer"}));

    // The person saves a change to the rules: simple requests wait for the guide again.
    std::ofstream(folder_ / "ai-rules.md") << "Only blue.";
    fs::last_write_time(folder_ / "ai-rules.md", fs::last_write_time(folder_ / "ai-rules.md") + std::chrono::seconds(5));
    EXPECT_EQ(Outcome(Run(SimpleCall("get_document"))), std::make_pair(false, LiveBridge::RulesChanged()));
    EXPECT_TRUE(Outcome(Run(Call("get_document"))).first);
    const auto guide = Outcome(Run(SimpleCall("guide", R"({"topic":"design"})")));  // any guide request counts
    EXPECT_TRUE(guide.first);
    EXPECT_TRUE(Outcome(Run(SimpleCall("get_document"))).first);
}

TEST_F(LiveBridgeTest, UndoAndRedoActOnTheWindowsHistory) {
    window_.AddTab(Picture("Photo"), "Photo");
    const CanvasDocumentPtr start = window_.Active().State.Document;
    ReadGuide();
    EXPECT_EQ(Outcome(Run(SimpleCall("undo"))), std::make_pair(true, std::string("Nothing to undo.")));
    EXPECT_EQ(Outcome(Run(SimpleCall("redo"))), std::make_pair(true, std::string("Nothing to redo.")));

    Run(SimpleCall("add_layer"));
    Run(SimpleCall("add_layer"));
    EXPECT_EQ(window_.Active().State.Document->Layers.Count(), 3);
    EXPECT_EQ(Outcome(Run(SimpleCall("undo", R"({"steps":5})"))), std::make_pair(true, std::string("Undid 2 step(s).")));
    EXPECT_EQ(window_.Active().State.Document, start);
    EXPECT_EQ(Outcome(Run(SimpleCall("redo"))), std::make_pair(true, std::string("Redid 1 step(s).")));
    EXPECT_EQ(window_.Active().State.Document->Layers.Count(), 2);

    // A JSON-RPC undo without an id is carried out all the same, and answered with id null.
    EXPECT_EQ(Run(R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"undo"}})"),
              R"({"jsonrpc":"2.0","id":null,"result":{"content":[{"type":"text","text":"Undid 1 step(s)."}],"isError":false}})");
    EXPECT_EQ(window_.Active().State.Document, start);
}

TEST_F(LiveBridgeTest, StepsAreRoundedAndHeldToOneToAThousand) {
    window_.AddTab(Picture("Photo"), "Photo");
    window_.handSteps = 1200;  // the person's own
    const struct {
        std::string steps;
        std::string answer;
    } cases[] = {{"0", "Undid 1 step(s)."},   {"-3", "Undid 1 step(s)."},    {"2.5", "Undid 2 step(s)."},
                 {"3.5", "Undid 4 step(s)."}, {"\"7\"", "Undid 1 step(s)."}, {"5000", "Undid 1000 step(s)."},
                 {"1e999", "Undid 191 step(s)."}};
    for (const auto& c : cases)
        EXPECT_EQ(Outcome(Run(Call("undo", R"({"steps":)" + c.steps + "}"))).second, c.answer) << c.steps;
}

TEST_F(LiveBridgeTest, AChangeToAnotherTabIsRecordedThereAndTheViewEndsOnTheCurrentDocument) {
    window_.AddTab(Picture("One"), "One");
    window_.AddTab(Picture("Two"), "Two");
    window_.SwitchTo(0);
    window_.calls.clear();
    EXPECT_TRUE(Outcome(Run(Call("add_layer", R"({"document":"doc2","name":"Ink"})"))).first);
    EXPECT_EQ(window_.calls, (std::vector<std::string>{"SwitchTo 1", "Apply AI: add_layer", "SwitchTo 0"}));
    EXPECT_EQ(window_.UndoNames(0), std::vector<std::string>{});
    EXPECT_EQ(window_.UndoNames(1), std::vector<std::string>{"AI: add_layer"});
    EXPECT_EQ(window_.tabs[1].State.Document->Layers.Count(), 2);
    EXPECT_EQ(window_.active, 0);
}

TEST_F(LiveBridgeTest, RequestsThatFailOrChangeNothingRecordNoStep) {
    window_.AddTab(Picture("Photo"), "Photo");
    const CanvasDocumentPtr start = window_.Active().State.Document;
    for (const std::string& line : {Call("get_document"), Call("render"), Call("add_layer", R"({"opacity":"x"})"),
                                    Call("no_such_tool"), std::string(R"({"jsonrpc":"2.0","id":3,"method":"ping"})"),
                                    Call("delete_layers", R"({"layers":["nope"]})")}) {
        Run(line);
        EXPECT_EQ(window_.Active().State.Document, start) << line;
        EXPECT_TRUE(window_.UndoNames(0).empty()) << line;
    }
}

TEST_F(LiveBridgeTest, ABatchIsOneStepAndNewDocumentsOpenTabs) {
    window_.AddTab(Picture("Photo"), "Photo");
    EXPECT_TRUE(Outcome(Run(Call("batch", R"({"calls":[{"tool":"add_layer"},{"tool":"add_layer"},{"tool":"add_layer"}]})"))).first);
    EXPECT_EQ(window_.UndoNames(0), std::vector<std::string>{"AI: batch"});
    EXPECT_EQ(window_.Active().State.Document->Layers.Count(), 4);

    window_.calls.clear();
    EXPECT_TRUE(Outcome(Run(Call("new_document", R"({"width":8,"height":6,"name":"Poster"})"))).first);
    EXPECT_EQ(window_.calls.front(), "Open Poster");
    ASSERT_EQ(window_.tabs.size(), 2u);
    EXPECT_EQ(window_.active, 1);
    EXPECT_TRUE(window_.UndoNames(1).empty());
    EXPECT_EQ(window_.tabs[1].State.Document->Width, 8);

    // The new tab keeps its id: the next request edits it by that id.
    EXPECT_TRUE(Outcome(Run(Call("add_layer", R"({"document":"doc2"})"))).first);
    EXPECT_EQ(window_.UndoNames(1), std::vector<std::string>{"AI: add_layer"});
}

// A batch through the pipe, whose session owns no buffers: the buffers its calls made and replaced go back
// as the batch runs, what the tab showed before stays the tab's and what it shows after becomes the tab's.
// Kept or taken back, the tab and its undo show live pixels, and nothing is left once the window and the
// bridge are gone (the fixture checks).
TEST_F(LiveBridgeTest, ABatchGivesBackWhatOnlyItsCallsMadeAndTheTabKeepsWhatItShows) {
    const std::string filter = R"({"tool":"apply_filter","arguments":{"layer":"Photo","filter":"add_noise"}})";
    const auto expectLive = [](const CanvasDocumentPtr& document) {
        for (const PixelBufferPtr& buffer : DocumentHistory::BuffersOf(document.get())) {
            ASSERT_FALSE(buffer->IsReleased());
            uint32_t sum = 0;
            for (uint8_t byte : buffer->Row(0)) sum += byte;
            EXPECT_GT(sum, 0u);
        }
    };
    for (const bool takenBack : {false, true}) {
        SCOPED_TRACE(takenBack ? "taken back" : "kept");
        window_.AddTab(Picture("Photo"), "Photo");
        const CanvasDocumentPtr start = window_.Active().State.Document;
        // The layer the tab showed is among the documents between calls before the filters replace it.
        std::string calls = R"({"tool":"add_layer"},)" + filter + "," + filter + "," + filter;
        if (takenBack) calls += R"(,{"tool":"get_document","arguments":{"document":"nowhere"}})";
        EXPECT_EQ(Outcome(Run(Call("batch", R"({"calls":[)" + calls + "]}"))).first, !takenBack);
        EXPECT_EQ(window_.Active().State.Document == start, takenBack);
        expectLive(window_.Active().State.Document);
        if (!takenBack) {
            window_.Undo();
            EXPECT_EQ(window_.Active().State.Document, start);
            expectLive(start);
        }
        window_.Close();
    }
}

TEST_F(LiveBridgeTest, ClosedDocumentsCloseTheirTabsAndOtherTabsKeepTheirIds) {
    window_.AddTab(Picture("One"), "One");
    window_.AddTab(Picture("Two"), "Two");
    window_.AddTab(Picture("Three"), "Three");
    Run(Call("list_documents"));
    // The person closes the first tab between two requests.
    window_.SwitchTo(0);
    window_.Close();
    const std::string listed = Outcome(Run(Call("list_documents"))).second;
    EXPECT_EQ(listed.find("doc1"), std::string::npos);
    EXPECT_NE(listed.find("doc2: Two"), std::string::npos);
    EXPECT_NE(listed.find("doc3: Three"), std::string::npos);

    // A changed document closed by the request: its tab closes without a prompt.
    window_.calls.clear();
    EXPECT_TRUE(Outcome(Run(Call("close_document", R"({"document":"doc3"})"))).first);
    EXPECT_EQ(window_.calls, (std::vector<std::string>{"SwitchTo 1", "Close Three", "SwitchTo 0"}));
    ASSERT_EQ(window_.tabs.size(), 1u);
    EXPECT_EQ(window_.tabs[0].State.Title, "Two");
}

TEST_F(LiveBridgeTest, SelectionsGoBackToTheirTabs) {
    window_.AddTab(Picture("Photo"), "Photo");
    EXPECT_TRUE(Outcome(Run(Call("select", R"({"shape":"rectangle","x":0,"y":0,"width":2,"height":2})"))).first);
    ASSERT_NE(window_.Active().State.Selection, nullptr);
    EXPECT_EQ(window_.Active().State.Selection, bridge_->Session().Current()->Selection);
    // The same selection object again: nothing to copy.
    window_.calls.clear();
    Run(Call("get_document"));
    EXPECT_EQ(window_.calls, std::vector<std::string>{"SwitchTo 0"});
}

TEST_F(LiveBridgeTest, DrainWaitsWhileTheViewIsBusyAndAnswersEveryRequest) {
    using Timer = FakeWindow::Timer;
    window_.AddTab(Picture("Photo"), "Photo");
    auto pending = std::make_shared<LivePending>(Call("add_layer"), nullptr);
    auto dropped = std::make_shared<LivePending>(Call("add_layer"), nullptr);
    auto after = std::make_shared<LivePending>(Call("list_documents"), nullptr);
    ASSERT_TRUE(dropped->TryDrop());
    for (const auto& p : {pending, dropped, after}) bridge_->Shared()->Queue.Push(p);

    window_.capture = true;  // the person drags
    bridge_->Drain();
    EXPECT_EQ(window_.timer, Timer::Retry);
    EXPECT_FALSE(pending->Settled());
    window_.capture = false;
    window_.canEdit = false;  // an unfinished edit holds the document
    bridge_->Drain(LiveBridge::Wake::Timer);
    EXPECT_EQ(window_.timer, Timer::Retry);
    EXPECT_FALSE(pending->Settled());
    window_.canEdit = true;
    window_.dialog = true;  // a sheet is open on the shown tab
    bridge_->Drain(LiveBridge::Wake::Timer);
    EXPECT_FALSE(pending->Settled());
    window_.dialog = false;
    bridge_->Drain();  // a wake-up message while the retry timer is set leaves the request to the timer
    EXPECT_FALSE(pending->Settled());
    bridge_->Drain(LiveBridge::Wake::Timer);
    EXPECT_TRUE(Outcome(*pending->TakeAnswer()).first);
    EXPECT_EQ(window_.timer, Timer::Turn);
    EXPECT_FALSE(after->Settled());
    bridge_->Drain(LiveBridge::Wake::Timer);
    EXPECT_FALSE(dropped->Settled());  // its client left: never run, and it took no turn
    EXPECT_TRUE(after->Settled());
    EXPECT_EQ(window_.timer, Timer::None);
    EXPECT_EQ(window_.UndoNames(0), std::vector<std::string>{"AI: add_layer"});
    EXPECT_GT(window_.invalidated, 0);
}

// Each request is one turn of the window's loop, so the window draws and takes input between two
// requests however many clients queued theirs at once: the other clients' wake-up messages, which reach
// the window before its drawing and input, run nothing, and the turn timer (delivered after both) runs
// the next request. A request that leaves the view busy makes the next wait for the retry timer.
TEST_F(LiveBridgeTest, OneRequestRunsPerTurnOfTheWindow) {
    using Timer = FakeWindow::Timer;
    window_.AddTab(Picture("Photo"), "Photo");
    std::vector<std::shared_ptr<LivePending>> queued;
    for (int i = 0; i < 3; ++i) {
        queued.push_back(std::make_shared<LivePending>(Call("add_layer", R"({"name":"L)" + std::to_string(i) + R"("})"), nullptr));
        bridge_->Shared()->Queue.Push(queued.back());
    }
    const auto settled = [&] {
        std::vector<bool> states;
        for (const auto& p : queued) states.push_back(p->Settled());
        return states;
    };
    // Three clients, three wake-up messages, one request.
    for (int i = 0; i < 3; ++i) bridge_->Drain();
    EXPECT_EQ(settled(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(window_.timer, Timer::Turn);
    EXPECT_EQ(window_.invalidated, 1);  // the first result is drawn before the next request runs

    bridge_->Drain(LiveBridge::Wake::Timer);
    EXPECT_EQ(settled(), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(window_.timer, Timer::Turn);
    window_.canEdit = false;  // the person started an edit in the window's turn
    bridge_->Drain(LiveBridge::Wake::Timer);
    EXPECT_EQ(window_.timer, Timer::Retry);
    EXPECT_EQ(settled(), (std::vector<bool>{true, true, false}));
    window_.canEdit = true;
    bridge_->Drain(LiveBridge::Wake::Timer);
    EXPECT_EQ(settled(), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(window_.timer, Timer::None);
    EXPECT_EQ(window_.UndoNames(0), (std::vector<std::string>{"AI: add_layer", "AI: add_layer", "AI: add_layer"}));

    // With the queue empty again, the next client's wake-up runs its request at once.
    auto next = std::make_shared<LivePending>(Call("list_documents"), nullptr);
    bridge_->Shared()->Queue.Push(next);
    bridge_->Drain();
    EXPECT_TRUE(next->Settled());
    EXPECT_EQ(window_.timer, Timer::None);
}

TEST_F(LiveBridgeTest, AFailureWhileRunningIsAnsweredAndTheNextRequestRuns) {
    window_.AddTab(Picture("Photo"), "Photo");
    window_.onApply = [] { throw InvalidOperationError("The view refused the edit."); };
    auto failing = std::make_shared<LivePending>(SimpleCall("add_layer"), nullptr);
    auto next = std::make_shared<LivePending>(Call("list_documents"), nullptr);
    bridge_->Shared()->Queue.Push(failing);
    bridge_->Shared()->Queue.Push(next);
    // The guide-first rule answers before anything runs; read the guide, then fail inside the write-back.
    bridge_->Run(R"({"tool":"guide"})");
    bridge_->Drain();
    EXPECT_EQ(*failing->TakeAnswer(),
              R"({"ok":false,"text":"InvalidOperationException: The view refused the edit.","images":[]})");
    bridge_->Drain(LiveBridge::Wake::Timer);
    EXPECT_TRUE(Outcome(*next->TakeAnswer()).first);
    EXPECT_NE(log_.str().find("InvalidOperationException: The view refused the edit."), std::string::npos);
}

TEST_F(LiveBridgeTest, WithoutADocumentAnOpenDialogStillHoldsRequests) {
    // The New sheet is open on an empty window: a document made now would open under it.
    auto pending = std::make_shared<LivePending>(Call("new_document", R"({"width":8,"height":6})"), nullptr);
    bridge_->Shared()->Queue.Push(pending);
    window_.dialog = true;
    bridge_->Drain();
    EXPECT_FALSE(pending->Settled());
    EXPECT_TRUE(window_.tabs.empty());
    window_.dialog = false;
    bridge_->Drain(LiveBridge::Wake::Timer);  // the retry timer set while the sheet was open
    EXPECT_TRUE(Outcome(*pending->TakeAnswer()).first);
    EXPECT_EQ(window_.tabs.size(), 1u);
}

// A window that refuses what the bridge hands it: the request is answered as failed, and nothing the window
// did not take is left tied to a tab, so later requests and the person's tabs go on unharmed.
TEST_F(LiveBridgeTest, WhatTheWindowRefusesIsReportedAndNeverReachesAnotherTab) {
    window_.AddTab(Picture("Photo"), "Photo");
    ReadGuide();

    // Run raises; the drain answers the client with the failure.
    const auto refusal = [&](const std::string& line) -> std::string {
        try {
            Run(line);
        } catch (const InvalidOperationError& error) {
            return error.what();
        }
        ADD_FAILURE() << "no failure: " << line;
        return {};
    };
    window_.refuseOpen = true;
    const std::string openText = refusal(SimpleCall("new_document", R"({"width":8,"height":6,"name":"Poster"})"));
    EXPECT_NE(openText.find("did not take the request's changes to 'Poster'"), std::string::npos) << openText;
    ASSERT_EQ(window_.tabs.size(), 1u);
    window_.refuseOpen = false;
    // The next edit changes only the person's tab, with its own pixels, and the tab stays whole.
    const CanvasDocumentPtr photo = window_.tabs[0].State.Document;
    EXPECT_TRUE(Outcome(Run(SimpleCall("add_layer", R"({"name":"Ink"})"))).first);
    EXPECT_EQ(window_.UndoNames(0), std::vector<std::string>{"AI: add_layer"});
    const CanvasDocumentPtr& now = window_.tabs[0].State.Document;
    EXPECT_EQ(now->Width, photo->Width);
    ASSERT_EQ(now->Layers.Count(), 2);
    EXPECT_EQ(now->Layers[0]->Id, photo->Layers[0]->Id);
    for (const PixelBufferPtr& buffer : DocumentHistory::BuffersOf(now.get())) EXPECT_FALSE(buffer->IsReleased());
    const std::string listed = Outcome(Run(SimpleCall("list_documents"))).second;
    EXPECT_EQ(listed.find("Poster"), std::string::npos) << listed;

    // A change to another tab (doc3: the refused document had doc2) while the shown one cannot be left is
    // not written into the shown one.
    window_.AddTab(Picture("Other"), "Other");
    window_.SwitchTo(0);
    const CanvasDocumentPtr shown = window_.tabs[0].State.Document;
    const CanvasDocumentPtr other = window_.tabs[1].State.Document;
    window_.refuseSwitch = true;
    const std::string renameText = refusal(SimpleCall("update_layer", R"({"document":"doc3","layer":"Other","opacity":0.5})"));
    EXPECT_NE(renameText.find("changes to 'Other'"), std::string::npos) << renameText;
    EXPECT_EQ(window_.tabs[0].State.Document, shown);
    EXPECT_EQ(window_.tabs[1].State.Document, other);
    EXPECT_EQ(window_.UndoNames(0), std::vector<std::string>{"AI: add_layer"});
    EXPECT_TRUE(window_.UndoNames(1).empty());
}

TEST_F(LiveBridgeTest, DisposingCancelsWaitingRequests) {
    auto pending = std::make_shared<LivePending>(Call("list_documents"), nullptr);
    bridge_->Shared()->Queue.Push(pending);
    bridge_->Dispose();
    EXPECT_TRUE(bridge_->Shared()->Stopping->Raised());
    EXPECT_TRUE(pending->Settled());
    EXPECT_EQ(pending->TakeAnswer(), std::nullopt);
    bridge_->Drain();  // nothing after disposal
}

TEST_F(LiveBridgeTest, AnswerImagesOfAnEarlierRunAreDeletedAtStart) {
    bridge_.reset();
    fs::create_directories(folder_ / "ormolite-ai");
    std::ofstream(folder_ / "ormolite-ai" / "render-old.png") << "x";
    std::ofstream(folder_ / "ormolite-ai" / "keep.txt") << "x";
    bridge_ = std::make_unique<LiveBridge>(window_, std::make_unique<BasicEditorServices>(), &rules_, folder_ / "ormolite-ai", &log_);
    EXPECT_FALSE(fs::exists(folder_ / "ormolite-ai" / "render-old.png"));
    EXPECT_TRUE(fs::exists(folder_ / "ormolite-ai" / "keep.txt"));
}

// Undo and redo on the window's history count the same steps as the undo tool on a session's, and are
// answered in the pipe's own words: "Undid 2 step(s).", where the tool says "Undid 2 steps.".
TEST_F(LiveBridgeTest, UndoIsAnsweredInThePipesWordsWithTheUndoToolsCount) {
    window_.AddTab(Picture("Photo"), "Photo");
    BasicEditorServices services;
    EditorSession session(services, true);
    McpTools tools(session);
    McpServer headless(tools, "1", nullptr, nullptr);
    session.Add(Picture("Photo"), "Photo", std::nullopt);
    const std::string calls[] = {Call("undo"),      Call("add_layer"), Call("add_layer"), Call("add_layer"),
                                 Call("undo", R"({"steps":2})"), Call("redo"), Call("undo", R"({"steps":9})"),
                                 Call("redo", R"({"steps":3})"), Call("redo")};
    for (const std::string& call : calls) {
        if (call.find("_layer") != std::string::npos) {
            ASSERT_TRUE(Outcome(Run(call)).first);
            ASSERT_TRUE(Outcome(*headless.Handle(call, nullptr)).first);
            continue;
        }
        std::string tool = Outcome(*headless.Handle(call, nullptr)).second;
        tool = tool.substr(0, tool.find('\n'));
        for (const char* plural : {" steps.", " step."})
            if (const size_t at = tool.rfind(plural); at != std::string::npos && at + std::strlen(plural) == tool.size())
                tool = tool.substr(0, at) + " step(s).";
        EXPECT_EQ(Outcome(Run(call)).second, tool) << call;
    }
    session.Dispose();
}

// Only tabs that changed since the last request are copied into the session again; whatever the person
// changed in a tab meanwhile reaches the request.
TEST_F(LiveBridgeTest, TabsAreCopiedInOnlyWhenTheyChanged) {
    window_.AddTab(Picture("One"), "One");
    window_.AddTab(Picture("Two"), "Two");
    Run(Call("list_documents"));
    const std::vector<EditorSession::OpenPtr> entries = bridge_->Session().Documents();
    ASSERT_EQ(entries.size(), 2u);
    const Guid oneRevision = entries[0]->History->Revision();
    ASSERT_TRUE(Outcome(Run(Call("add_layer", R"({"document":"doc2"})"))).first);
    Run(Call("list_documents"));
    EXPECT_EQ(entries[0]->History->Revision(), oneRevision);  // untouched: neither copied nor cleared
    EXPECT_TRUE(entries[1]->History->UndoEntries().empty());  // the request's step is the tab's now
    EXPECT_EQ(entries[1]->Document, window_.tabs[1].State.Document);

    const CanvasDocumentPtr other = Picture("Other");
    struct Change {
        std::string name;
        std::function<void(LiveTab&)> make;
        std::function<bool(const EditorSession::Open&)> seen;
    };
    const Change changes[] = {
        {"document", [&](LiveTab& t) { window_.tabs[1].History->Clear(t.Document); t.Document = other; },
         [&](const EditorSession::Open& e) { return e.Document == other; }},
        {"title", [](LiveTab& t) { t.Title = "Renamed"; }, [](const EditorSession::Open& e) { return e.Title == "Renamed"; }},
        {"path", [](LiveTab& t) { t.Path = "/work/two.orml"; },
         [](const EditorSession::Open& e) { return e.Path == std::optional<std::string>("/work/two.orml"); }},
        {"modified", [](LiveTab& t) { t.Modified = true; }, [](const EditorSession::Open& e) { return e.History->IsModified(); }},
        {"saved", [](LiveTab& t) { t.Modified = false; }, [](const EditorSession::Open& e) { return !e.History->IsModified(); }},
    };
    for (const Change& change : changes) {
        change.make(window_.tabs[1].State);
        Run(Call("list_documents"));
        EXPECT_TRUE(change.seen(*entries[1])) << change.name;
        EXPECT_EQ(entries[0]->History->Revision(), oneRevision) << change.name;
    }
    // The chosen layers, on a document of two layers: the first chosen is the active one.
    ASSERT_TRUE(Outcome(Run(Call("add_layer", R"({"document":"doc2"})"))).first);
    const Guid bottom = window_.tabs[1].State.Document->Layers[0]->Id, top = window_.tabs[1].State.Document->Layers[1]->Id;
    for (const std::vector<Guid>& chosen : {std::vector<Guid>{bottom, top}, std::vector<Guid>{top, bottom}}) {
        window_.tabs[1].State.Chosen = chosen;
        Run(Call("list_documents"));
        EXPECT_EQ(entries[1]->ActiveLayer, chosen.front());
    }
}

}  // namespace
}  // namespace ormolite::shell
