#pragma once
// LiveBridge: the UI side of the window's automation pipe. Requests that the pipe side queued
// (LiveClient, LiveQueue) run here one at a time, on the window's UI thread, which owns the documents.
//
// The tools never touch the window's tabs. Before each request the bridge refreshes its own editor
// session from the tabs (Fill); the tools then work on the session as in the headless server; afterwards
// the bridge writes every document the request changed back to its tab as one undo step named "AI: "
// and the tool's name, opens new documents as tabs, closes the tabs of closed documents and copies
// selections back (Apply). "undo" and "redo" act on the window's own history instead, and simple-form
// requests other than "guide" wait for a simple "guide" request since the rules file last changed.
//
// Documents are compared by identity, never by content: a tool that changed nothing leaves the very
// same document in the session, and nothing is written back. Mirroring copies no pixels; the session's
// histories release no buffers (the window's tabs own them, and take over what a request writes back or
// opens). What a request made and no tab takes, the request gives back itself: a batch, the states between
// its calls, and everything of a document it opened when it is taken back.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/automation/McpServer.h"
#include "core/automation/McpTools.h"
#include "core/workspace/BasicEditorServices.h"
#include "core/workspace/EditorSession.h"
#include "shell/bridge/LiveQueue.h"
#include "shell/bridge/LiveRequests.h"
#include "shell/bridge/LiveWindow.h"

namespace ormolite {
class AiRules;
}

namespace ormolite::shell {

class LiveBridge {
public:
    static constexpr int32_t RetryTimer = 7;
    static constexpr uint32_t RetryMilliseconds = 100;
    static constexpr int32_t MostSteps = 1000;       // undo or redo steps of one request

    // The answers of the guide-first rule.
    static const std::string& ReadGuideFirst();
    static const std::string& RulesChanged();

    // Makes the session and server over `services` (kept until disposal). `rules` may be none; the rules
    // file is created when missing. Answer images left in `workFolder` by an earlier run are deleted.
    // `log` receives the description of failures while running a request.
    LiveBridge(ILiveWindow& window, std::unique_ptr<BasicEditorServices> services, const AiRules* rules,
               std::filesystem::path workFolder, std::ostream* log);
    ~LiveBridge();
    LiveBridge(const LiveBridge&) = delete;
    LiveBridge& operator=(const LiveBridge&) = delete;

    // What the pipe side shares: the queue, the stop signal, the wake-up call (set it before serving).
    const std::shared_ptr<LiveShared>& Shared() const noexcept { return shared_; }
    EditorSession& Session() noexcept { return session_; }
    const McpServer& Server() const noexcept { return server_; }

    // What calls Drain: the pipe side's wake-up message, or the window's retry timer.
    enum class Wake { Message, Timer };
    // Runs the next queued request while the view is idle; when it is busy, sets the retry timer. One
    // request per call: while more wait, the turn timer calls again once the window has drawn and taken
    // the input that came meanwhile (the system delivers a timer message after both), and wake-up
    // messages that arrive before it run nothing. Every request taken gets an answer.
    void Drain(Wake wake = Wake::Message);
    // A document is open and the view cannot edit or show another tab, the window holds the mouse capture,
    // or a sheet or modal dialog of the window is open.
    bool Busy() const;
    // Runs one request line; its answer line.
    std::string Run(std::string_view line);
    // Runs one request, read once; its answer line.
    std::string Run(const LiveRequest& request);
    // Undoes (redoes) up to `count` steps of the active tab's history.
    std::string Step(const LiveRequest& request, bool undo, int32_t count);
    // The pipe's answer to undo and redo: "Undid 2 step(s).", or "Nothing to undo.". The tools' own undo
    // and redo count their steps in words instead (DocumentTools::StepsText).
    static std::string StepsText(bool undo, int32_t done);
    // Refreshes the session from the window's tabs. A tab whose entry already mirrors it (the same
    // document, selection, path, title, chosen layer and saved state, and no steps of a request since) is
    // left as it is: only the tabs the person or the last request changed are copied in.
    void Fill();
    // Writes the request's effects back into the window; `tool` names the history steps. Raises, once the
    // rest is written back, when the window refused a document.
    void Apply(const std::optional<std::string>& tool);
    // Closes the tabs of entries in `before` that are no longer in `now`.
    void CloseRemovedDocuments(const std::vector<EditorSession::OpenPtr>& before,
                               const std::vector<EditorSession::OpenPtr>& now);
    // The index of the tab in the window's tab list, -1 when it is gone.
    int32_t IndexOf(LiveTabId tab);
    // The tab an entry mirrors, none for a document that has no tab yet.
    std::optional<LiveTabId> TabOf(const EditorSession::Open& entry) const;

    // Stops the pipe side (its waits end, queued requests are cancelled and their clients get no answer)
    // and closes the session. Further calls do nothing.
    void Dispose();

private:
    void SetTab(const EditorSession::OpenPtr& entry, LiveTabId tab);
    void ForgetTab(const EditorSession::Open& entry);
    struct Mirrored {
        EditorSession::OpenPtr Entry;
        CanvasDocumentPtr Document;  // the tab's document the request began with
        Guid Saved;                  // the entry's saved revision then: a save moves it
    };
    const Mirrored* Before(const EditorSession::Open& entry) const;

    ILiveWindow& window_;
    std::unique_ptr<BasicEditorServices> services_;
    EditorSession session_;
    McpTools tools_;
    McpServer server_;
    const AiRules* rules_;
    std::filesystem::path workFolder_;
    std::ostream* log_;
    std::shared_ptr<LiveShared> shared_ = std::make_shared<LiveShared>();
    // What each entry held when the running request began; only between Fill and the end of Run.
    std::vector<Mirrored> before_;
    std::vector<std::pair<EditorSession::OpenPtr, LiveTabId>> tabs_;
    // A timer is set that will call Drain: until it does, wake-up messages leave the queue to it.
    bool timerSet_ = false;
    bool guideRead_ = false;
    std::filesystem::file_time_type guideVersion_{};
    bool disposed_ = false;
};

}  // namespace ormolite::shell
