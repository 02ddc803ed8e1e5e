/*
 * Declares the MCP tools that create, open, save, export, list, choose and close documents, step
 * their histories, resize the canvas, render and list fonts. Argument descriptors declared once at
 * file scope give both the schema a tool advertises and the reading of its arguments, so the two
 * cannot disagree. Each handler is a lambda that captures the McpTools by reference, resolves its
 * document with Doc (the current one when none is named), reads its arguments, changes the session
 * through Edit or SessionFiles, and answers with DocumentDescription::Described or a short text. A
 * ToolException thrown anywhere in a handler becomes the tool's refusal, and an Edit that throws
 * takes no history step.
 */
#include "core/automation/DocumentTools.h"

// The document tools: creating, opening, saving, exporting, listing, choosing and closing documents,
// stepping through their histories, the canvas size, get_document, render and the font list. Files go in
// and out through SessionFiles, which checks every path before anything is created on disk.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/automation/AssistantRendering.h"
#include "core/workspace/BasicEditorServices.h"
#include "core/automation/DocumentDescription.h"
#include "core/automation/McpTools.h"
#include "core/automation/ToolArgument.h"
#include "core/automation/ToolVocabulary.h"
#include "core/base/Limits.h"
#include "core/edit/DocumentCommands.h"
#include "core/base/Ascii.h"
#include "core/base/Errors.h"
#include "core/base/Utf16.h"
#include "core/workspace/SessionFiles.h"

namespace ormolite {

namespace {

// list_fonts answers with at most this many families, whatever the filter matches.
constexpr size_t kMaxFonts = 300;

// The anchor names of resize_canvas; the position is the anchor number (column = n mod 3, row = n div 3).
constexpr std::array<std::string_view, 9> kAnchorNames{"top_left", "top",         "top_right",
                                                       "left",     "center",      "right",
                                                       "bottom_left", "bottom",   "bottom_right"};
// Read gives the name, defaulting to "center", and Find turns it into its index; for example
// "bottom_right" is 8, column 8 mod 3 = 2 and row 8 div 3 = 2.
constexpr ChoiceArgument Anchor{.Name = "anchor",
                                .Sentence = "Default center.",
                                .Words = kAnchorNames,
                                .Refusal = {.Lead = "'anchor' is not one of ", .Commas = true}};

// Ordinal containment without regard to (ASCII) letter case.
bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
    // std::search on an empty part returns text.begin(), which equals text.end() only when text is
    // empty too; the part.empty() test makes an empty part match every text, the empty one
    // included.
    auto it = std::search(text.begin(), text.end(), part.begin(), part.end(),
                          [](char a, char b) { return AsciiLower(a) == AsciiLower(b); });
    return it != text.end() || part.empty();
}

// Read without a range, so any number given is taken as the resolution.
constexpr NumberArgument Resolution{
    .Name = "resolution", .Sentence = "Pixels per inch, for print. Default 72.", .Default = 72};
// Read only for a JPEG.
constexpr NumberArgument Quality{
    .Name = "quality", .Sentence = "JPEG quality 0\u2013100. Default 90.", .Min = 0, .Max = 100, .Default = 90};
// One descriptor for undo and redo alike.
// A transparent background makes a canvas with nothing on it.
constexpr ColourArgument Background{.Name = "background", .Sentence = "Background fill."};
// Step raises anything below 1 to 1, so steps 0 or a negative count still take one step.
constexpr IntegerArgument Steps{.Name = "steps", .Sentence = "How many. Default 1.", .Default = 1};
// A size is checked whole, after both sides are read, so each side is read as given.
constexpr IntegerArgument NewWidth{.Name = "width", .Sentence = "Canvas width in pixels."};
constexpr IntegerArgument NewHeight{.Name = "height", .Sentence = "Canvas height in pixels."};
// Width and height are not checked here; the resize command judges the size inside the edit.
constexpr IntegerArgument ResizedWidth{.Name = "width", .Sentence = "New width."};
constexpr IntegerArgument ResizedHeight{.Name = "height", .Sentence = "New height."};

// A path argument as given, refused before anything else looks at it when it holds a NUL character
// ("notes.txt\u0000.orml" would replace notes.txt) or is not a full path.
std::optional<std::string> PathArgument(const ToolArguments& arguments) { return arguments.Path("path"); }

// PathArgument is called only for its refusals (a NUL character or a path that is not full); its
// value is dropped and the required string is read again.
std::string RequiredPath(const ToolArguments& arguments) {
    PathArgument(arguments);
    return arguments.Required("path");
}

// One line per open document, the current one marked, ended with CR LF; the trailing line end is
// trimmed off the whole answer.
std::string ListDocuments(const EditorSession& session) {
    std::vector<EditorSession::OpenPtr> documents = session.Documents();
    if (documents.empty()) return "No documents are open.";
    const std::optional<std::string>& current = session.CurrentId();
    std::string text;
    for (const EditorSession::OpenPtr& open : documents) {
        const CanvasDocument& document = *open->Document;
        text += open->Id + ": " + open->Title + ", " + SessionFiles::SizeText(document.Width, document.Height) + ", " +
                std::to_string(document.Layers.Count()) + " layers";
        if (current && *current == open->Id) text += " (current)";
        if (open->Path) text += ", " + *open->Path;
        text += "\r\n";
    }
    return std::string(TrimWhiteSpace(text));
}

ToolResult NewDocument(EditorSession& session, const ToolArguments& arguments) {
    int32_t width = NewWidth.Required(arguments);
    int32_t height = NewHeight.Required(arguments);
    // The size is refused before any other argument is read, so a bad size is reported even when
    // the background or resolution are also wrong.
    if (!DocumentCommands::IsValidSize(width, height))
        throw ToolException(SessionFiles::SizeText(width, height) + " is not a canvas size this editor allows (up to " +
                            std::to_string(Limits::MaxSide) + " a side).");
    Rgba background = Background.Read(arguments, Rgba::White());
    double resolution = Resolution.Read(arguments);
    std::optional<Rgba> fill;
    // A fully transparent background leaves the fill empty, so the new document's layer starts
    // with nothing painted.
    if (background.A != 0) fill = background;
    CanvasDocumentPtr document = DocumentCommands::New(width, height, resolution, fill);
    std::optional<std::string> name = arguments.String("name");
    EditorSession::OpenPtr open =
        session.Add(std::move(document), name && !IsBlank(*name) ? *name : std::string("Untitled"), std::nullopt);
    return DocumentDescription::Described(*open, "Created " + open->Id + ", " + SessionFiles::SizeText(width, height) + ".");
}


ToolResult OpenDocument(EditorSession& session, const ToolArguments& arguments) {
    std::string path = RequiredPath(arguments);
    // Opening registers the document with the session; the summary names the path, the new id, and
    // any notes about content not carried exactly.
    SessionFiles::Opened opened = SessionFiles::Open(session, path);
    return DocumentDescription::Described(*opened.Open, "Opened " + path + " as " + opened.Open->Id + "." +
                                                            DocumentTools::NoticeList(opened.Notes));
}

ToolResult SaveDocument(EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments) {
    std::optional<std::string> given = PathArgument(arguments);
    std::string path;
    // A blank path counts as none and falls back to the path the document was last opened or saved
    // at; a document with neither is refused.
    if (given && !IsBlank(*given))
        path = *given;
    else if (open.Path)
        path = *open.Path;
    else
        throw ToolException("'path' is required the first time a document is saved.");
    // The extension is checked before any render or write, so a PNG or JPEG path is refused with a
    // pointer to export_image.
    if (!SessionFiles::SavedKind(path))
        throw ToolException("save_document writes .psd or .orml; use export_image for PNG or JPEG.");
    // A render of the document like the render tool's (the composite): the effects it builds stay for
    // the next.
    const EffectRendering::Frame frame(open.EffectViewer, open.Document);
    const PsdNotes notes = SessionFiles::Save(session, open, path);
    return ToolResult::Text("Saved " + open.Id + " to " + path + "." + DocumentTools::NoticeList(notes));
}

ToolResult ExportImage(EditorSession& session, const EditorSession::Open& open, const ToolArguments& arguments) {
    std::string path = RequiredPath(arguments);
    const std::optional<SessionFiles::Picture> picture = SessionFiles::ExportedPicture(path);
    if (!picture) throw ToolException("export_image writes .png, .jpg or .jpeg.");
    double quality = 0;
    // Quality is read only for JPEG and scaled from 0–100 to 0–1 (90 becomes 0.9); a PNG export
    // passes 0.
    if (*picture == SessionFiles::Picture::Jpeg)
        quality = Quality.Read(arguments) / 100.0;
    const CanvasDocument& document = *open.Document;
    // One frame of the document for all of its bands: the effects one band builds stay for the next, and
    // for the next render or export.
    const EffectRendering::Frame frame(open.EffectViewer, open.Document);
    const std::optional<size_t> written = SessionFiles::Export(session, document, path, quality);
    // Export gives no byte count when it cannot write JPEG here, and that is the only way this
    // handler reports the failure.
    if (!written) throw ToolException("JPEG is not available here; export a .png.");
    return ToolResult::Text("Exported " + SessionFiles::SizeText(document.Width, document.Height) + " to " + path + " (" +
                            std::to_string(*written / 1024) + " KB).");
}

ToolResult ResizeCanvas(EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments) {
    int32_t width = ResizedWidth.Required(arguments);
    int32_t height = ResizedHeight.Required(arguments);
    const auto anchorNumber = static_cast<int32_t>(*Anchor.Find(Anchor.Read(arguments, "center")));
    // The edit runs under one history step named "Canvas Size"; the lambda returns the resized
    // document, or none when there is nothing to change.
    session.Edit(open, "Canvas Size", [&](const CanvasDocumentPtr& document) -> CanvasDocumentPtr {
        CanvasDocumentPtr resized = DocumentCommands::ResizeCanvas(document, width, height, anchorNumber, std::nullopt);
        // The command gives none for the canvas's own size too; that is an allowed size with nothing to
        // change, answered like any other resize without a history step.
        if (!resized && !(DocumentCommands::IsValidSize(width, height) && document->Width == width &&
                          document->Height == height))
            throw ToolException(SessionFiles::SizeText(width, height) + " is not a canvas size this editor allows.");
        return resized;
    });
    // The summary names the requested size, which for an unchanged canvas is its current size.
    return DocumentDescription::Described(open, "Canvas is now " + SessionFiles::SizeText(width, height) + ".");
}

}  // namespace

ToolResult DocumentTools::Render(const EditorSession::Open& open, const ToolArguments& arguments) {
    // Prepare reads and checks the layer, region, size and background arguments before any
    // rendering starts, so a bad argument is refused without drawing.
    AssistantRendering::Plan plan = AssistantRendering::Prepare(open, arguments);
    // One frame of the document for all of the picture's bands: the effects one band builds stay for the
    // next, and for the next render.
    const EffectRendering::Frame frame(open.EffectViewer, open.Document);
    std::vector<uint8_t> picture = AssistantRendering::Picture(plan);
    ToolResult result;
    // The answer holds two pieces, the plan's text summary first and then the PNG picture.
    result.Content.push_back(ToolContent::OfText(AssistantRendering::Summary(plan)));
    result.Content.push_back(ToolContent::Png(std::make_shared<const std::vector<uint8_t>>(std::move(picture))));
    return result;
}

ToolResult DocumentTools::Step(EditorSession::Open& open, int32_t steps, bool undo) {
    const int32_t wanted = std::max(steps, 1);
    int32_t done = 0;
    // Steps are taken one at a time and the loop stops at the first step the history cannot take,
    // so asking for 5 with 2 available undoes 2.
    while (done < wanted) {
        std::optional<HistorySnapshot> snapshot = undo ? open.History->Undo() : open.History->Redo();
        if (!snapshot) break;
        // Each snapshot replaces the shown document and its active layer together, so the active
        // layer always matches the document it was recorded with.
        open.Document = snapshot->Document;
        open.ActiveLayer = snapshot->ActiveLayerId;
        ++done;
    }
    // When nothing moved, only the text is answered, with no description.
    if (done == 0) return ToolResult::Text(StepsText(undo, done));
    return DocumentDescription::Described(open, StepsText(undo, done));
}

std::string DocumentTools::StepsText(bool undo, int32_t done) {
    if (done <= 0) return undo ? "Nothing to undo." : "Nothing to redo.";
    // Example: done 1 gives "Undid 1 step." and done 3 with redo gives "Redid 3 steps."
    return std::string(undo ? "Undid" : "Redid") + " " + std::to_string(done) + " step" + (done == 1 ? "" : "s") + ".";
}

void DocumentTools::Register(McpTools& tools) {
    // One shared optional "document" property, naming the document by id or title, is added to
    // every tool that acts on a single document.
    const ToolSchema::Property& document = ToolVocabulary::DocumentProperty();

    tools.Add(ToolDefinition::Make(
        "new_document",
        "Create a new document and make it current. Starts with one background layer filled with 'background' "
        "(white by default; \"transparent\" for none).",
        ToolSchema::Build({NewWidth.Property(true),
                           NewHeight.Property(true),
                           Background.Property(),
                           Resolution.Property(),
                           ToolSchema::Of("name", "string", "A title for the document.")}),
        [&tools](const ToolArguments& args) { return NewDocument(tools.Session(), args); }));

    tools.Add(ToolDefinition::Make(
        "open_document", "Open a .orml project, a .psd/.psb, or an image (PNG, JPEG\u2026) as a new current document.",
        ToolSchema::Build({ToolSchema::Of("path", "string", "Full path of the file.", true)}),
        [&tools](const ToolArguments& args) { return OpenDocument(tools.Session(), args); }));

    tools.Add(ToolDefinition::Make(
        "save_document",
        "Save the document as a layered file: .psd (opens in other editors) or .orml (this editor's own). Without "
        "'path' it saves where it was last opened or saved.",
        ToolSchema::Build({ToolSchema::Of("path", "string", "Where to save; the extension picks the format."), document}),
        [&tools](const ToolArguments& args) {
            // The document is resolved before any argument is read, so an unknown document is
            // refused first.
            EditorSession::OpenPtr open = tools.Doc(args);
            return SaveDocument(tools.Session(), *open, args);
        }));

    tools.Add(ToolDefinition::Make(
        "export_image", "Write the flattened picture as PNG (keeps transparency) or JPEG (over white).",
        ToolSchema::Build({ToolSchema::Of("path", "string", "Where to write; .png, .jpg or .jpeg.", true),
                           Quality.Property(), document}),
        [&tools](const ToolArguments& args) {
            EditorSession::OpenPtr open = tools.Doc(args);
            return ExportImage(tools.Session(), *open, args);
        }));

    tools.Add(ToolDefinition::Make(
        "list_documents", "List the open documents and which one is current.", ToolSchema::Build({}),
        [&tools](const ToolArguments&) { return ToolResult::Text(ListDocuments(tools.Session())); }));

    tools.Add(ToolDefinition::Make(
        "select_document", "Make an open document the current one.",
        ToolSchema::Build({ToolSchema::Of("document", "string", "Its id or title.", true)}),
        [&tools](const ToolArguments& args) {
            // The named document is required here rather than defaulting to the current one; an
            // unknown id or title is refused by Get.
            EditorSession::OpenPtr open = tools.Session().Get(args.Required("document"));
            tools.Session().SetCurrentId(open->Id);
            return DocumentDescription::Described(*open, open->Id + " is current.");
        }));

    tools.Add(ToolDefinition::Make(
        "close_document", "Close a document, discarding unsaved changes.", ToolSchema::Build({document}),
        [&tools](const ToolArguments& args) {
            EditorSession::OpenPtr open = tools.Doc(args);
            // The close discards unsaved changes without asking; the answer is built from the id
            // held here afterwards.
            tools.Session().Close(*open);
            return ToolResult::Text("Closed " + open->Id + ".");
        }));

    tools.Add(ToolDefinition::Make(
        "get_document",
        "Describe the document: size, and every layer from top to bottom with its id, kind, placement, opacity, "
        "blend mode, clipping, mask, effects, text and adjustment. Use the ids in other tools.",
        ToolSchema::Build({document}),
        [&tools](const ToolArguments& args) { return ToolResult::Text(DocumentDescription::Describe(*tools.Doc(args))); }));

    const ToolSchema::Property region = ToolVocabulary::PlainBox.Object("region", "Only this part of the canvas.");
    ToolSchema::Property background = ToolSchema::Of("background", "string", "What shows through transparency. Default checker.");
    // These four words are the only values the schema advertises for the render background.
    background.Values = std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{"checker", "white", "black", "transparent"});
    tools.Add(ToolDefinition::Make(
        "render",
        "Look at the document as a PNG \u2014 or only some layers, with some hidden, or a region. Call this after "
        "changes to check the result. 'zoom' enlarges a region pixel for pixel (2 = each canvas pixel twice as "
        "wide) to inspect detail.",
        ToolSchema::Build(
            {ToolSchema::Of("layer", "string", "Show only this layer (id or name); a group shows with everything in it."),
             ToolSchema::Strings("layers", "Show only these layers, together.", false),
             ToolSchema::Strings("hide", "Hide these layers for this look.", false), region,
             ToolSchema::Of("max_size", "integer", "Longest side of the returned image. Default 1024."),
             ToolSchema::Of("zoom", "number",
                      "Canvas pixels to image pixels, 0.05\u201316, instead of max_size: 4 shows each pixel 4\u00D74."),
             background, document}),
        [&tools](const ToolArguments& args) { return Render(*tools.Doc(args), args); }));

    // Undo and redo advertise the same two arguments and differ only in the direction passed to
    // Step.
    const std::vector<ToolSchema::Property> stepArguments{Steps.Property(), document};
    tools.Add(ToolDefinition::Make("undo", "Undo the last change (or several).", ToolSchema::Build(stepArguments),
                                          [&tools](const ToolArguments& args) {
                                              EditorSession::OpenPtr open = tools.Doc(args);
                                              return Step(*open, Steps.Read(args), true);
                                          }));
    tools.Add(ToolDefinition::Make("redo", "Redo what was undone.", ToolSchema::Build(stepArguments),
                                          [&tools](const ToolArguments& args) {
                                              EditorSession::OpenPtr open = tools.Doc(args);
                                              return Step(*open, Steps.Read(args), false);
                                          }));

    tools.Add(ToolDefinition::Make(
        "resize_canvas", "Change the canvas size without scaling the layers; 'anchor' says which part stays put.",
        ToolSchema::Build({ResizedWidth.Property(true), ResizedHeight.Property(true), Anchor.Property(), document}),
        [&tools](const ToolArguments& args) {
            EditorSession::OpenPtr open = tools.Doc(args);
            return ResizeCanvas(tools.Session(), *open, args);
        }));

    tools.Add(ToolDefinition::Make(
        "list_fonts", "List installed font families, optionally only those containing 'query'.",
        ToolSchema::Build({ToolSchema::Of("query", "string", "Part of a family name, e.g. \"Gothic\" or \"Serif\".")}),
        [&tools](const ToolArguments& args) {
            std::vector<std::string> families = tools.Session().Services().FontFamilies();
            std::optional<std::string> query = args.String("query");
            std::string answer;
            size_t taken = 0;
            for (const std::string& family : families) {
                // An absent or blank query lists every family; otherwise a family is kept when it
                // contains the query, ignoring ASCII case.
                if (query && !IsBlank(*query) && !ContainsIgnoringCase(family, *query)) continue;
                // The cap is tested before a family is added, so the list stops at exactly
                // kMaxFonts entries, joined by line feeds with none after the last.
                if (taken == kMaxFonts) break;
                if (taken++ > 0) answer += '\n';
                answer += family;
            }
            return ToolResult::Text(taken == 0 ? "No fonts found." : answer);
        }));
}

// Gives an empty string when there are no notes, so the summary it is appended to ends as it was;
// otherwise it begins with a blank so it joins the summary's sentence.
std::string DocumentTools::NoticeList(const PsdNotes& notes) {
    if (notes.Empty()) return {};
    std::string text = " Not carried exactly: ";
    bool first = true;
    for (PsdNote kind : notes.Reported()) {
        if (!first) text += ", ";
        first = false;
        // Each reported kind is written with its count after a multiplication sign, the kinds
        // separated by commas and the list ended with a full stop.
        text += ToString(kind) + " \u00D7" + std::to_string(notes.Count(kind));
    }
    return text + ".";
}

}  // namespace ormolite
