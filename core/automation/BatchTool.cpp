#include "core/automation/BatchTool.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/automation/McpTools.h"
#include "core/base/Errors.h"
#include "core/base/Record.h"
#include "core/base/Utf16.h"
#include "core/project/DocumentFiles.h"
#include "core/project/ProjectException.h"
#include "core/project/WrittenFiles.h"

namespace ormolite {

namespace {

constexpr int32_t kLongestCallText = 1500;
// The most picture bytes one batch answer carries (a third more as Base64). Pictures are all an answer
// can grow by without end; past this a call's pictures are not added and the call fails instead.
constexpr size_t kMostPictureBytes = size_t(64) << 20;

// Raises the tool set's in-batch flag for its lifetime, so the flag comes down on every path.
class InBatch {
public:
    explicit InBatch(McpTools& tools) : tools_(tools) { tools_.SetInBatch(true); }
    ~InBatch() { tools_.SetInBatch(false); }
    InBatch(const InBatch&) = delete;
    InBatch& operator=(const InBatch&) = delete;

private:
    McpTools& tools_;
};

using BufferSet = std::unordered_set<const PixelBuffer*>;

void AddBuffers(std::vector<PixelBufferPtr>& out, const ImageLayerPtr& layer) {
    if (layer->Image) out.push_back(layer->Image);
    if (layer->Mask && layer->Mask->Coverage) out.push_back(layer->Mask->Coverage);
}

// The buffers of the layers that `from` has and `to` has not (the same layer object counts as kept), and
// those of the layers `to` has and `from` has not: what a call dropped and what it brought. A buffer
// dropped with one layer may still be shown by another.
void Changed(const CanvasDocument* from, const CanvasDocument* to, std::vector<PixelBufferPtr>& dropped,
             std::vector<PixelBufferPtr>& brought) {
    const int32_t fromCount = from ? from->Layers.Count() : 0, toCount = to ? to->Layers.Count() : 0;
    if (fromCount == toCount) {
        // Most calls change layers in their places: compared place by place, nothing is looked up.
        for (int32_t i = 0; i < fromCount; ++i) {
            if (from->Layers[i] == to->Layers[i]) continue;
            AddBuffers(dropped, from->Layers[i]);
            AddBuffers(brought, to->Layers[i]);
        }
        return;
    }
    std::unordered_set<const ImageLayer*> fromLayers, toLayers;
    for (int32_t i = 0; i < fromCount; ++i) fromLayers.insert(from->Layers[i].get());
    for (int32_t i = 0; i < toCount; ++i) toLayers.insert(to->Layers[i].get());
    for (int32_t i = 0; i < fromCount; ++i)
        if (!toLayers.contains(from->Layers[i].get())) AddBuffers(dropped, from->Layers[i]);
    for (int32_t i = 0; i < toCount; ++i)
        if (!fromLayers.contains(to->Layers[i].get())) AddBuffers(brought, to->Layers[i]);
}

BufferSet BuffersOf(const CanvasDocument* document) {
    BufferSet buffers;
    for (const PixelBufferPtr& buffer : DocumentHistory::BuffersOf(document)) buffers.insert(buffer.get());
    return buffers;
}

// Gives back the pixels of the documents between two calls, which no history entry records.
//
// A starting document's history owns one reference of every buffer the document shows, but while the
// batch's step is open no entry records the documents between two calls, so the history would never
// give back the reference of a buffer that only such a document held. A document opened inside the batch
// in a session whose histories own nothing (the window's bridge) has nobody's reference at all until its
// tab takes what it shows at the end. So, after every call, the buffers a call brought into a document
// (not those of its start) are noted, and each one a call dropped is given back, once, when the document
// no longer shows it and its history holds it no more (neither the start nor any snapshot: an undo or
// redo entry). The rule asks only that document, as its history's own Forget does: whichever other
// document shows the buffer was handed a reference of its own
// and gives it back itself; waiting for it would keep this history's reference for ever. In a session
// that owns no buffers the same rule releases what only the calls made and no tab will take: the tabs
// own what the documents showed at the start, and take what they show at the end; a document opened by
// a batch that is taken back gives back everything.
//
// While the step is open, the history's entries cannot change (its calls' steps fold into it, and undo
// and redo wait for it to close), so what it holds is learned once, at the first buffer a call dropped,
// and each call costs what it changed, not the size of the document or of its history.
class InBetween {
public:
    InBetween(const std::vector<BatchTool::Before>& befores, bool ownsBuffers) : ownsBuffers_(ownsBuffers) {
        for (const BatchTool::Before& before : befores) documents_.emplace_back(before.Open, before.Document);
    }

    // After a call: notes what each document brought in, and gives back what it dropped and nothing
    // holds.
    void AfterCall(const EditorSession& session) {
        if (!ownsBuffers_) {
            for (const EditorSession::OpenPtr& open : session.Documents())
                if (std::none_of(documents_.begin(), documents_.end(), [&](const Document& d) { return d.Open == open; }))
                    documents_.emplace_back(open, nullptr);
        }
        for (Document& document : documents_) Look(document);
    }

    // Once every step is closed (and, for a batch taken back, the documents put back and those it opened
    // closed): gives back every noted buffer that its document neither shows nor, by its history now,
    // holds. What is still held stays with the histories that hold it.
    void AtEnd(const EditorSession& session) {
        const std::vector<EditorSession::OpenPtr> open = session.Documents();
        for (Document& document : documents_) {
            if (document.Noted.empty()) continue;
            const bool closed = std::find(open.begin(), open.end(), document.Open) == open.end();
            const CanvasDocument* current = closed ? nullptr : document.Open->Document.get();
            const BufferSet shown = BuffersOf(current);
            std::vector<const PixelBuffer*> gone;
            for (const auto& [key, buffer] : document.Noted)
                if (!shown.contains(key)) gone.push_back(key);
            if (gone.empty()) continue;
            // The step closed, so the history may hold other steps now: asked afresh.
            const BufferSet held = document.Start ? document.Open->History->HeldBuffers(current) : BufferSet{};
            for (const PixelBuffer* key : gone)
                if (!held.contains(key)) GiveBack(document, key);
        }
        documents_.clear();
    }

private:
    struct Document {
        Document(EditorSession::OpenPtr open, CanvasDocumentPtr start)
            : Open(std::move(open)), Start(start), Last(start), StartBuffers(BuffersOf(start.get())) {}

        EditorSession::OpenPtr Open;
        CanvasDocumentPtr Start;  // none for a document the batch opened
        CanvasDocumentPtr Last;   // as the last look found it
        BufferSet StartBuffers;
        // What its history held as the step opened (its start and its entries); learned at the first need.
        // Empty for a document the batch opened, whose history owns nothing.
        std::optional<BufferSet> Held;
        // The buffers its calls brought in, of which the batch gives back the one reference.
        std::unordered_map<const PixelBuffer*, PixelBufferPtr> Noted;
    };

    static void Look(Document& document) {
        const CanvasDocumentPtr current = document.Open->Document;
        if (current == document.Last) return;
        std::vector<PixelBufferPtr> dropped, brought;
        Changed(document.Last.get(), current.get(), dropped, brought);
        document.Last = current;
        for (PixelBufferPtr& buffer : brought) {
            const PixelBuffer* key = buffer.get();
            if (!document.StartBuffers.contains(key)) document.Noted.try_emplace(key, std::move(buffer));
        }
        std::vector<const PixelBuffer*> gone;
        for (const PixelBufferPtr& buffer : dropped)
            if (document.Noted.contains(buffer.get())) gone.push_back(buffer.get());
        // Most calls drop nothing the batch made: the document is not walked.
        if (gone.empty()) return;
        if (!document.Held)
            document.Held = document.Start ? document.Open->History->HeldBuffers(document.Start.get()) : BufferSet{};
        std::erase_if(gone, [&](const PixelBuffer* key) { return document.Held->contains(key); });
        // A call drops a few buffers: each is looked for along the layers rather than the document's
        // buffers gathered into a set.
        std::optional<BufferSet> shown;
        if (gone.size() > 8) shown = BuffersOf(current.get());
        for (const PixelBuffer* key : gone)
            if (shown ? !shown->contains(key) : !Shows(current.get(), key)) GiveBack(document, key);
    }

    static bool Shows(const CanvasDocument* document, const PixelBuffer* key) {
        if (!document) return false;
        for (const ImageLayerPtr& layer : document->Layers)
            if (layer->Image.get() == key || (layer->Mask && layer->Mask->Coverage.get() == key)) return true;
        return false;
    }

    // Releases the noted buffer's one reference and forgets it, so that reference goes exactly once.
    static void GiveBack(Document& document, const PixelBuffer* key) {
        auto found = document.Noted.find(key);
        if (found == document.Noted.end()) return;  // dropped by two layers of one call
        PixelBufferPtr buffer = std::move(found->second);
        document.Noted.erase(found);
        PixelBufferRef released = PixelBufferRef::Adopt(std::move(buffer));
    }

    bool ownsBuffers_;
    std::vector<Document> documents_;
};

std::string TextOf(const ToolResult& result) {
    std::string text;
    bool first = true;
    for (const ToolContent& content : result.Content) {
        if (content.Type != "text") continue;
        if (!first) text += "\n";
        first = false;
        text += content.Text.value_or("");
    }
    if (Utf16Length(text) > kLongestCallText) text = Utf16Substring(text, 0, kLongestCallText) + "\u2026";
    return text;
}

// After "Nothing it did was kept.": the files the calls wrote, which stay written whatever the documents
// go back to; nothing when they wrote none.
std::string WrittenText(const std::vector<std::string>& written) {
    if (written.empty()) return {};
    std::string names;
    for (const std::string& path : written) names += (names.empty() ? "" : ", ") + path;
    return written.size() == 1 ? " The file it wrote stays written: " + names + "."
                               : " The files it wrote stay written: " + names + ".";
}

// A failure no call answers for, gone on to the server with the batch's own words after the failure's:
// the batch was undone and the files its calls wrote stay written. Its kind stays the failure's.
class UndoneBatchFailure final : public Error {
public:
    UndoneBatchFailure(std::string kind, std::string message) : Error(std::move(message)), kind_(std::move(kind)) {}
    const char* KindName() const noexcept override { return kind_.c_str(); }

private:
    std::string kind_;
};

// Raises `failure` again with the batch's words added to its text. A failure that has no text, or whose
// text cannot be made longer for want of memory, goes on as it was.
[[noreturn]] void RaiseUndone(const std::exception_ptr& failure, const std::vector<std::string>& written) {
    std::string kind, message;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        try {
            kind = KindNameOf(error);
            message = error.what();
            if (message.empty() || (message.back() != '.' && message.back() != '!' && message.back() != '?'))
                message += '.';
            message += " The batch was undone: nothing it did was kept." + WrittenText(written);
        } catch (...) {
            std::rethrow_exception(failure);
        }
    }
    throw UndoneBatchFailure(std::move(kind), std::move(message));
}

std::string TrimEnd(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    return text;
}

// What the file of one document holds, as the batch goes: its path and saved revision at the start, and
// what the last write to that file put there, by whichever document's save or export of the batch and
// through whichever spelling of the path. Taken back, the batch gives the document its path again, and it
// reads saved only when that file holds it.
struct Files {
    std::optional<std::string> Path;
    std::optional<FileStamp> Stamp;
    Guid Saved;
    bool Written = false;     // a call wrote the file Path names
    CanvasDocumentPtr Holds;  // the document it wrote there last; none for a picture

    explicit Files(const EditorSession::Open& open)
        : Path(open.Path), Stamp(open.Stamp), Saved(open.History->SavedRevision()) {}

    void Wrote(const std::string& path, const CanvasDocumentPtr& holds) {
        if (!Path || !DocumentFiles::SameFile(*Path, path)) return;
        Written = true;
        Holds = holds;
    }
    // Once the document is back as it was and its step closed: the path it had, and the saved state its
    // file gives it (the state it had, when no call wrote that file).
    void TakeBack(EditorSession::Open& open) const {
        // The stamp goes back with the path; under the same path it stays as the last write there left it
        // (a rewrite's, which the file still is).
        if (open.Path != Path) open.Stamp = Stamp;
        open.Path = Path;
        if (!Written) open.History->RestoreSaved(Saved);
        else if (Holds && (Holds == open.Document || *Holds == *open.Document)) open.History->MarkSaved();
        else open.History->MarkUnsaved();
    }
};

// Passes the session's writes to the batch's files while the batch runs, and stops on every path. The
// files written are kept in the order of their first write, each once, by the path it was written to
// (the writer's kept path; WrittenFiles): a batch that is taken back cannot take back its files, and says
// which they are.
class WatchWrites {
public:
    WatchWrites(EditorSession& session, std::vector<Files>& files, WrittenFiles& written) : session_(session) {
        session_.SetWriteWatcher([&files, &written](const std::string& path, const CanvasDocumentPtr& holds,
                                                    bool rewrite) {
            // A rewrite left the file holding what it held: no document's file changed.
            if (!rewrite)
                for (Files& file : files) file.Wrote(path, holds);
            written.Wrote(path);
        });
    }
    ~WatchWrites() { session_.SetWriteWatcher(nullptr); }
    WatchWrites(const WatchWrites&) = delete;
    WatchWrites& operator=(const WatchWrites&) = delete;

private:
    EditorSession& session_;
};

// Everything the batch leaves behind it once the calls are over: an undone batch puts the documents
// back, every outer step closes, and the in-between buffers go. Each part runs even when one before it
// fails (the first failure is raised at the end), so no history stays open.
void Finish(EditorSession& session, const std::vector<BatchTool::Before>& befores, const std::vector<Files>& files,
            const std::optional<std::string>& current, bool undo, InBetween& inBetween) {
    std::exception_ptr failure;
    auto attempt = [&](auto&& step) {
        try {
            step();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    };
    // A call that failed in a way no tool answers for may have changed a document after the last note.
    attempt([&] { inBetween.AfterCall(session); });
    if (undo) {
        std::unordered_set<const EditorSession::Open*> kept;
        for (const BatchTool::Before& before : befores) kept.insert(before.Open.get());
        for (const EditorSession::OpenPtr& open : session.Documents())
            if (!kept.contains(open.get())) attempt([&] { session.Close(*open); });
        for (const BatchTool::Before& before : befores) {
            before.Open->Document = before.Document;
            before.Open->ActiveLayer = before.Active;
            before.Open->Selection = before.Selection;
            before.Open->Feather = before.Feather;
        }
        if (current)
            for (const EditorSession::OpenPtr& open : session.Documents())
                if (open->Id == *current) session.SetCurrentId(current);
    }
    for (const BatchTool::Before& before : befores)
        attempt([&] { before.Open->History->End(before.Open->Document, before.Open->ActiveLayer); });
    if (undo)
        for (size_t i = 0; i < befores.size(); ++i) attempt([&] { files[i].TakeBack(*befores[i].Open); });
    attempt([&] { inBetween.AtEnd(session); });
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

void BatchTool::Before::PrintOpen(std::string& out, const EditorSession::OpenPtr& open) {
    if (open) out += open->Id;
}

std::pair<std::string, ToolResult> BatchTool::Run(McpTools& tools, const JsonValue& call) {
    const std::optional<JsonValue> tool = call.IsObject() ? call.Find("tool") : std::nullopt;
    if (!tool || !tool->IsString() || tool->GetString().empty())
        return {"?", ToolResult::Error("Each call is {\"tool\": name, \"arguments\": {\u2026}}.")};
    const std::string name(tool->GetString());
    if (name == "batch" || name == "undo" || name == "redo" || name == "close_document")
        return {name, ToolResult::Error(name + " cannot be inside a batch.")};
    const ToolArguments arguments(call.Find("arguments"));
    try {
        return {name, tools.Call(name, arguments)};
    } catch (const ToolException& error) {
        return {name, ToolResult::Error(error.Message())};
    } catch (const ProjectException& error) {
        return {name, ToolResult::Error(error.Message())};
    } catch (const IoError& error) {
        return {name, ToolResult::Error(std::string(error.KindName()) + ": " + error.Message())};
    } catch (const AccessDeniedError& error) {
        return {name, ToolResult::Error(std::string(error.KindName()) + ": " + error.Message())};
    } catch (const InvalidOperationError& error) {
        return {name, ToolResult::Error(std::string(error.KindName()) + ": " + error.Message())};
    } catch (const ArgumentError& error) {
        return {name, ToolResult::Error(std::string(error.KindName()) + ": " + error.Message())};
    } catch (const FormatError& error) {
        return {name, ToolResult::Error(std::string(error.KindName()) + ": " + error.Message())};
    } catch (const JsonError& error) {
        return {name, ToolResult::Error(std::string(error.KindName()) + ": " + error.Message())};
    }
}

ToolResult BatchTool::Batch(McpTools& tools, const ToolArguments& arguments) {
    if (tools.InBatch()) throw ToolException("A batch cannot contain another batch.");
    const std::optional<JsonValue> calls = arguments.Get("calls");
    if (!calls || !calls->IsArray() || calls->Items().empty())
        throw ToolException("'calls' is a list of {\"tool\": \u2026, \"arguments\": {\u2026}}.");
    const bool keepGoing = arguments.Bool("keep_going").value_or(false);

    EditorSession& session = tools.Session();
    std::vector<Before> befores;
    for (const EditorSession::OpenPtr& open : session.Documents())
        befores.push_back({open, open->Document, open->ActiveLayer, open->Selection, open->Feather});
    const std::optional<std::string> current = session.CurrentId();
    std::vector<Files> files;
    for (const Before& before : befores) files.emplace_back(*before.Open);
    for (const Before& before : befores) before.Open->History->Begin(HistoryName("Batch"), before.Document, before.Active);

    InBetween inBetween(befores, session.OwnsBuffers());
    WrittenFiles written;
    std::string lines;
    std::vector<ToolContent> images;
    size_t pictureBytes = 0;
    int32_t run = 0, failed = 0;
    std::string firstFailure;
    try {
        InBatch flag(tools);
        WatchWrites watch(session, files, written);
        for (const JsonValue& call : calls->Items()) {
            const int32_t number = ++run;
            auto [name, result] = Run(tools, call);
            // Given back now rather than at the end, so a batch holds what its documents keep, however
            // many calls it runs.
            inBetween.AfterCall(session);
            size_t callBytes = 0;
            for (const ToolContent& content : result.Content)
                if (content.Type != "text" && content.Data) callBytes += content.Data->size();
            if (callBytes > kMostPictureBytes - pictureBytes)
                result = ToolResult::Error("The batch's answer cannot hold this call's pictures: one answer holds at most "
                                           "64 MiB of pictures. Render smaller (max_size) or in another call.");
            else pictureBytes += callBytes;
            const std::string text = TextOf(result);
            lines += std::to_string(number) + ". " + name + (result.IsError ? ": FAILED \u2014 " : ": ") + text + "\r\n";
            for (const ToolContent& content : result.Content)
                if (content.Type != "text") images.push_back(content);
            if (result.IsError) {
                if (++failed == 1) firstFailure = "call " + std::to_string(number) + " (" + name + ") failed: " + text;
                if (!keepGoing) break;
            }
        }
    } catch (...) {
        // A failure no call answers for: the batch leaves no trace but its files, the histories stay
        // usable, and the failure goes on saying so.
        const std::exception_ptr failure = std::current_exception();
        try {
            Finish(session, befores, files, current, true, inBetween);
        } catch (...) {
        }
        RaiseUndone(failure, written.Paths());
    }
    const bool undone = failed > 0 && !keepGoing;
    Finish(session, befores, files, current, undone, inBetween);

    std::string head;
    if (undone) head = "The batch was undone: " + firstFailure + ". Nothing it did was kept." + WrittenText(written.Paths());
    else if (failed == 0) head = "Ran " + std::to_string(run) + " call" + (run == 1 ? "" : "s") + " as one step.";
    else
        head = "Ran " + std::to_string(run) + " calls as one step; " + std::to_string(failed) +
               " failed and the rest were kept.";
    ToolResult result = ToolResult::Text(TrimEnd(head + "\n" + lines));
    result.Content.insert(result.Content.end(), images.begin(), images.end());
    result.IsError = undone;
    return result;
}

void BatchTool::Register(McpTools& tools) {
    tools.Add(ToolDefinition::Make(
        "batch",
        "Run several tool calls as one: 'calls' is [{\"tool\": name, \"arguments\": {\u2026}}, \u2026], run in order. "
        "They make one undo step, and if one fails none of them takes effect \u2014 the documents go back as they "
        "were \u2014 and the answer says which call failed and why. Renders inside a batch come back as images, "
        "at most 64 MiB of them in one answer: a call whose pictures would go past that fails. "
        "undo, redo, close_document and batch cannot be inside one.",
        ToolSchema::Build({
            [] {
                ToolSchema::Property calls = ToolSchema::Of(
                    "calls", "array", "The calls, in order: [{\"tool\": \u2026, \"arguments\": {\u2026}}, \u2026].", true);
                calls.Items = "object";
                return calls;
            }(),
            ToolSchema::Of("keep_going", "boolean",
                           "Carry on past a failed call and keep what worked, instead of undoing everything. "
                           "Default false."),
        }),
        [&tools](const ToolArguments& arguments) { return Batch(tools, arguments); }));
}

}  // namespace ormolite
