#include "shell/bridge/LiveBridge.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "core/automation/AiRules.h"
#include "core/automation/DocumentTools.h"
#include "core/base/Errors.h"
#include "core/base/Utf16.h"
#include "core/model/Localizer.h"
#include "core/project/DocumentFiles.h"
#include "core/workspace/SessionFiles.h"
#include "shell/bridge/LiveRequests.h"
#include "shell/bridge/McpHost.h"

namespace ormolite::shell {

namespace {

constexpr std::string_view GuideTail =
    ": run `ormolite` with no arguments (or send {\"tool\":\"guide\"}). It holds the rules the person set for "
    "working in this editor, and every tool. Then send this request again.";

bool OpensAsPsd(const std::optional<std::string>& path) {
    if (!path) return false;
    const SessionFiles::Kind kind = SessionFiles::KindOf(*path);
    return kind == SessionFiles::Kind::Psd || kind == SessionFiles::Kind::Psb;
}

LiveNotCarried NotCarried(const PsdNotes& notes) {
    LiveNotCarried kinds;
    for (const auto& [kind, count] : notes.Counts()) kinds.emplace_back(TextKeyOf(kind), count);
    return kinds;
}

}  // namespace

const std::string& LiveBridge::ReadGuideFirst() {
    static const std::string text = "Read the guide first" + std::string(GuideTail);
    return text;
}

const std::string& LiveBridge::RulesChanged() {
    static const std::string text = "The rules have changed since you read the guide; read it again" + std::string(GuideTail);
    return text;
}

LiveBridge::LiveBridge(ILiveWindow& window, std::unique_ptr<BasicEditorServices> services, const AiRules* rules,
                       std::filesystem::path workFolder, std::ostream* log)
    : window_(window),
      services_(std::move(services)),
      // A request's save of a PSD that could not carry everything leaves the tab unsaved, as the
      // window's own does.
      session_(*services_, false, EditorSession::LossySave::ReadsUnsaved),
      tools_(session_),
      server_(tools_, McpHost::Version(), rules, [] { return std::string(Localizer::Text(TextKey::AiWorkflow)); }),
      rules_(rules),
      workFolder_(std::move(workFolder)),
      log_(log) {
    if (rules_) rules_->Ensure();
    LiveRequests::Prune(workFolder_, 0);
}

LiveBridge::~LiveBridge() { Dispose(); }

void LiveBridge::Dispose() {
    if (disposed_) return;
    disposed_ = true;
    shared_->Stopping->Raise();
    for (const std::shared_ptr<LivePending>& pending : shared_->Queue.TakeAll()) pending->Cancel();
    before_.clear();
    tabs_.clear();
    session_.Dispose();
}

bool LiveBridge::Busy() const {
    return (window_.HasDocument() && !window_.CanEdit()) || window_.HoldsMouseCapture() || window_.HasDialog();
}

void LiveBridge::Drain(Wake wake) {
    if (disposed_) return;
    if (wake == Wake::Timer) timerSet_ = false;
    else if (timerSet_) return;  // the window's turn comes first; the timer runs the next request
    if (shared_->Queue.Empty()) {
        window_.KillRetryTimer();
        return;
    }
    if (Busy()) {
        window_.SetRetryTimer();
        timerSet_ = true;
        return;
    }
    window_.KillRetryTimer();
    while (std::shared_ptr<LivePending> pending = shared_->Queue.TryPop()) {
        if (!pending->TryRun()) continue;  // its client left before it ran
        try {
            std::optional<LiveRequest> request;
            std::string answer;
            try {
                request.emplace(LiveRequest::Read(pending->TakeLine()));
                answer = Run(*request);
            } catch (const std::exception& failure) {
                const std::string description = std::string(KindNameOf(failure)) + ": " + ValidUtf8(failure.what());
                if (log_) {
                    *log_ << ("live request failed: " + description + "\n");
                    log_->flush();
                }
                // A line that could not even be read is answered in the simple form.
                answer = request ? LiveRequests::Answer(*request, description, true)
                                 : LiveRequests::Simple(false, description, {});
            }
            pending->Complete(std::move(answer));
        } catch (...) {
            // Not even the error answer could be made (no memory): the client still gets one line.
            pending->Complete(LiveRequests::Simple(false, "Internal error.", {}));
        }
        break;
    }
    if (!shared_->Queue.Empty()) {
        // A busy view waits for the retry timer; an idle one lets the window draw this request's result
        // and take its input before the next.
        if (Busy()) window_.SetRetryTimer();
        else window_.SetTurnTimer();
        timerSet_ = true;
    }
    window_.Invalidate();
}

std::string LiveBridge::Run(std::string_view line) { return Run(LiveRequest::Read(std::string(line))); }

std::string LiveBridge::Run(const LiveRequest& request) {
    const std::optional<CalledTool>& called = request.Called();
    if (called && !request.IsJsonRpc()) {
        const auto version = rules_ ? rules_->Version() : std::filesystem::file_time_type{};
        if (called->Tool == "guide") {
            guideRead_ = true;
            guideVersion_ = version;
        } else if (!guideRead_) {
            return LiveRequests::Answer(request, ReadGuideFirst(), true);
        } else if (version != guideVersion_) {
            return LiveRequests::Answer(request, RulesChanged(), true);
        }
    }
    if (called && (called->Tool == "undo" || called->Tool == "redo")) {
        const double steps = called->Steps ? std::clamp(*called->Steps, 1.0, double(MostSteps)) : 1.0;
        return Step(request, called->Tool == "undo", int32_t(steps));
    }

    Fill();
    std::string answer;
    try {
        answer = LiveRequests::Handle(server_, rules_, request, workFolder_);
        Apply(called ? std::optional<std::string>(called->Tool) : std::nullopt);
    } catch (...) {
        before_.clear();
        throw;
    }
    before_.clear();
    return answer;
}

std::string LiveBridge::StepsText(bool undo, int32_t done) {
    if (done <= 0) return undo ? "Nothing to undo." : "Nothing to redo.";
    return std::string(undo ? "Undid " : "Redid ") + std::to_string(done) + " step(s).";
}

std::string LiveBridge::Step(const LiveRequest& request, bool undo, int32_t count) {
    int32_t done = 0;
    while (done < count) {
        if (undo) {
            if (!window_.CanUndo()) break;
            window_.Undo();
        } else {
            if (!window_.CanRedo()) break;
            window_.Redo();
        }
        ++done;
    }
    return LiveRequests::Answer(request, StepsText(undo, done), false);
}

std::optional<LiveTabId> LiveBridge::TabOf(const EditorSession::Open& entry) const {
    for (const auto& [open, tab] : tabs_)
        if (open.get() == &entry) return tab;
    return std::nullopt;
}

void LiveBridge::SetTab(const EditorSession::OpenPtr& entry, LiveTabId tab) {
    for (auto& [open, known] : tabs_)
        if (open == entry) {
            known = tab;
            return;
        }
    tabs_.emplace_back(entry, tab);
}

void LiveBridge::ForgetTab(const EditorSession::Open& entry) {
    std::erase_if(tabs_, [&](const auto& pair) { return pair.first.get() == &entry; });
}

const LiveBridge::Mirrored* LiveBridge::Before(const EditorSession::Open& entry) const {
    for (const Mirrored& mirrored : before_)
        if (mirrored.Entry.get() == &entry) return &mirrored;
    return nullptr;
}

int32_t LiveBridge::IndexOf(LiveTabId tab) {
    window_.Stash();
    const std::vector<LiveTab> tabs = window_.Tabs();
    for (size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i].Id == tab) return int32_t(i);
    return -1;
}

void LiveBridge::Fill() {
    window_.Stash();
    const std::vector<LiveTab> tabs = window_.Tabs();
    const std::vector<EditorSession::OpenPtr> entries = session_.Documents();
    // Entries that a tool closed are no longer the session's; forget their tabs.
    std::erase_if(tabs_, [&](const auto& pair) { return std::find(entries.begin(), entries.end(), pair.first) == entries.end(); });

    // Documents whose tab the person closed, or which never got one, leave the session (listed first,
    // closed afterwards).
    std::vector<EditorSession::OpenPtr> stale;
    for (const EditorSession::OpenPtr& entry : entries) {
        const std::optional<LiveTabId> tab = TabOf(*entry);
        if (!tab || std::none_of(tabs.begin(), tabs.end(), [&](const LiveTab& t) { return t.Id == *tab; }))
            stale.push_back(entry);
    }
    for (const EditorSession::OpenPtr& entry : stale) {
        session_.Close(*entry);
        ForgetTab(*entry);
    }

    const int32_t active = window_.ActiveTab();
    EditorSession::OpenPtr activeEntry;
    const std::vector<EditorSession::OpenPtr> open = session_.Documents();
    for (size_t i = 0; i < tabs.size(); ++i) {
        const LiveTab& tab = tabs[i];
        if (!tab.Document) continue;
        EditorSession::OpenPtr entry;
        for (const EditorSession::OpenPtr& candidate : open)
            if (TabOf(*candidate) == tab.Id) {
                entry = candidate;
                break;
            }
        if (!entry) {
            entry = session_.Add(tab.Document, tab.Title, tab.Path);
            SetTab(entry, tab.Id);
        }
        // The window's active layer is the first chosen one (the others were added to it).
        const std::optional<Guid> primary =
            !tab.Chosen.empty() ? std::optional<Guid>(tab.Chosen.front()) : EditorSession::TopmostLayer(tab.Document.get());
        const DocumentHistory& history = *entry->History;
        const bool mirrored = entry->Document == tab.Document && entry->Selection == tab.Selection &&
                              entry->ActiveLayer == primary && entry->Path == tab.Path && entry->Title == tab.Title &&
                              history.IsModified() == tab.Modified && history.Depth() == 0 &&
                              history.UndoEntries().empty() && history.RedoEntries().empty();
        if (!mirrored) {
            entry->Document = tab.Document;
            entry->Path = tab.Path;
            entry->Title = tab.Title;
            entry->ActiveLayer = primary;
            if (entry->Selection != tab.Selection) {
                entry->Selection = tab.Selection;
                entry->Feather = 0;
            }
            // The session's steps of earlier requests are forgotten; this history releases nothing. It
            // carries the tab's unsaved mark, so the document answer says what the tab's "*" says.
            entry->History->Clear(tab.Document);
            if (tab.Modified) entry->History->MarkUnsaved();
        }
        // The tab's file as the tab last read or wrote it, whoever saved it (the window or a request).
        entry->Stamp = tab.Stamp;
        // Whether the request replaced the tab's file is asked of this request alone; the tab keeps the
        // answer of the earlier ones.
        entry->FileReplaced = false;
        entry->NotCarried = {};
        before_.push_back({entry, tab.Document, entry->History->SavedRevision()});
        if (int32_t(i) == active) activeEntry = entry;
    }
    if (activeEntry) session_.SetCurrentId(activeEntry->Id);
}

void LiveBridge::CloseRemovedDocuments(const std::vector<EditorSession::OpenPtr>& before,
                                       const std::vector<EditorSession::OpenPtr>& now) {
    for (const EditorSession::OpenPtr& entry : before) {
        if (std::find(now.begin(), now.end(), entry) != now.end()) continue;
        const std::optional<LiveTabId> tab = TabOf(*entry);
        if (!tab) continue;
        const int32_t index = IndexOf(*tab);
        if (index >= 0) {
            window_.SwitchTo(index);
            window_.Close();
        }
        ForgetTab(*entry);
    }
}

void LiveBridge::Apply(const std::optional<std::string>& tool) {
    const std::string name = "AI: " + (tool ? *tool : std::string("edit"));
    const EditorSession::OpenPtr noted = session_.Current();
    std::vector<EditorSession::OpenPtr> before;
    for (const Mirrored& mirrored : before_) before.push_back(mirrored.Entry);
    const std::vector<EditorSession::OpenPtr> now = session_.Documents();
    CloseRemovedDocuments(before, now);

    // What the window refused to take; the request is answered as failed once the rest is written back.
    std::vector<std::string> refused;
    for (const EditorSession::OpenPtr& entry : now) {
        if (const std::optional<LiveTabId> tab = TabOf(*entry)) {
            const Mirrored* was = Before(*entry);
            if (was && was->Document == entry->Document) continue;  // the request did not change it
            const int32_t index = IndexOf(*tab);
            if (index < 0) continue;
            window_.SwitchTo(index);
            // A view that kept another tab shown must not have this document written into that one.
            if (window_.ActiveTab() != index || !window_.ApplyAutomation(name, entry->Document, entry->ActiveLayer))
                refused.push_back(entry->Title);
        } else if (window_.Open(entry->Document, entry->Path, entry->Title, OpensAsPsd(entry->Path),
                                !entry->History->IsModified())) {
            // A document the request opened or made becomes a tab of its own, without an undo step; changed
            // by the request (or saved where the file could not carry it all), it reads unsaved from the
            // start, as the session says, so closing it asks.
            const int32_t active = window_.ActiveTab();
            if (active >= 0) {
                window_.Stash();
                const std::vector<LiveTab> tabs = window_.Tabs();
                if (size_t(active) < tabs.size()) SetTab(entry, tabs[size_t(active)].Id);
            }
        } else {
            // The view released the refused document's pixels: the entry is tied to no tab, and the next
            // refresh drops it.
            refused.push_back(entry->Title);
        }
    }

    // One reading of the tabs serves the selections and the tab to end on: setting a selection moves none.
    window_.Stash();
    const std::vector<LiveTab> tabs = window_.Tabs();
    for (const EditorSession::OpenPtr& entry : now) {
        const std::optional<LiveTabId> tab = TabOf(*entry);
        if (!tab) continue;
        for (const LiveTab& t : tabs) {
            if (t.Id != *tab) continue;
            if (t.Selection != entry->Selection) window_.SetSelection(t.Id, entry->Selection);
            // A save the request made is the tab's: it saves there next time, and it reads saved only when
            // its file holds what it shows. A batch taken back gave the entry its path and saved state
            // again; a save it made to the tab's own file still counts, the file holding something else,
            // and so does a save of another document over that file. Whether the path is new is a question
            // of names, not files: the same target spelled another way is no new path, but a save to the
            // file a link at the tab's path opens is (the next save writes that name, not the link).
            // A save whose file could not carry everything is told even where nothing else moved (a tab that
            // read unsaved before it): the tab says what the file lacks while it reads unsaved for it.
            const Mirrored* was = Before(*entry);
            const bool moved = entry->Path && (!t.Path || !DocumentFiles::SameTarget(*entry->Path, *t.Path));
            const bool modified = entry->History->IsModified();
            const bool lossy = modified && !entry->NotCarried.Empty();
            const bool wrote = moved || lossy || (was && was->Saved != entry->History->SavedRevision());
            if (entry->Path && wrote)
                window_.NoteSaved(t.Id, *entry->Path, !modified, lossy ? NotCarried(entry->NotCarried) : LiveNotCarried());
            // A write that was not the tab's own left something else in its file (another document's save,
            // a generated picture): closing the tab then says so and offers another name.
            if (entry->FileReplaced) window_.NoteReplaced(t.Id);
            // Its file as the request's saves left it noted: the tab's next save judges by it.
            if (entry->Stamp != t.Stamp) window_.NoteStamp(t.Id, entry->Stamp);
        }
    }

    if (noted) {
        if (const std::optional<LiveTabId> tab = TabOf(*noted)) {
            for (size_t i = 0; i < tabs.size(); ++i)
                if (tabs[i].Id == *tab) window_.SwitchTo(int32_t(i));
        }
    }
    if (!refused.empty()) {
        std::string names;
        for (const std::string& title : refused) names += (names.empty() ? "'" : ", '") + title + "'";
        throw InvalidOperationError("The window was busy and did not take the request's changes to " + names +
                                    "; send the request again.");
    }
}

}  // namespace ormolite::shell
