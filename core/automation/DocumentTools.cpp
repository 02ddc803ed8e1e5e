#include "core/automation/DocumentTools.h"

// The document tools: creating, opening, saving, exporting, listing, choosing and closing documents,
// stepping through their histories, the canvas size, get_document, render and the font list.
//
// Paths from arguments are outside input. Every check that can refuse a request (the extension, the
// format being available, the document existing) runs before anything is created on disk, and files
// are written through DocumentFiles (one atomic writer), so a failed write never leaves a new folder for
// a refused request or a truncated file where a good one stood.
#include <algorithm>
#include <array>
#include <span>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/automation/AssistantRendering.h"
#include "core/automation/BasicEditorServices.h"
#include "core/automation/DocumentDescription.h"
#include "core/automation/McpTools.h"
#include "core/automation/ToolVocabulary.h"
#include "core/base/Limits.h"
#include "core/edit/DocumentCommands.h"
#include "core/base/Ascii.h"
#include "core/base/Errors.h"
#include "core/base/Utf16.h"
#include "core/project/Png.h"
#include "core/project/DocumentFiles.h"
#include "core/psd/PsdExport.h"
#include "core/psd/PsdImport.h"
#include "core/render/LayerOrmolite.h"
#include "core/render/SoftwareBackend.h"

namespace ormolite {

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxFonts = 300;

// The anchor names of resize_canvas; the position is the anchor number (column = n mod 3, row = n div 3).
constexpr std::array<std::string_view, 9> kAnchorNames{"top_left", "top",         "top_right",
                                                       "left",     "center",      "right",
                                                       "bottom_left", "bottom",   "bottom_right"};

// Ordinal containment without regard to (ASCII) letter case.
bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
    auto it = std::search(text.begin(), text.end(), part.begin(), part.end(),
                          [](char a, char b) { return AsciiLower(a) == AsciiLower(b); });
    return it != text.end() || part.empty();
}

ToolSchema::Property Property(std::string name, const char* type, std::string description, bool required = false) {
    ToolSchema::Property p;
    p.Name = std::move(name);
    p.Type = type;
    p.Description = std::move(description);
    p.Required = required;
    return p;
}

// A path argument as given, refused before anything else looks at it when it holds a NUL character
// ("notes.txt\u0000.orml" would replace notes.txt) or is not a full path.
std::optional<std::string> PathArgument(const ToolArguments& arguments) { return arguments.Path("path"); }

std::string RequiredPath(const ToolArguments& arguments) {
    PathArgument(arguments);
    return arguments.Required("path");
}

std::string SizeText(int64_t width, int64_t height) {
    return std::to_string(width) + "\u00D7" + std::to_string(height);
}

int32_t RequiredInt(const ToolArguments& arguments, std::string_view name) {
    std::optional<int32_t> value = arguments.Int(name);
    if (!value) throw ToolException("'" + std::string(name) + "' is required.");
    return *value;
}

std::string ListDocuments(const EditorSession& session) {
    std::vector<EditorSession::OpenPtr> documents = session.Documents();
    if (documents.empty()) return "No documents are open.";
    const std::optional<std::string>& current = session.CurrentId();
    std::string text;
    for (const EditorSession::OpenPtr& open : documents) {
        const CanvasDocument& document = *open->Document;
        text += open->Id + ": " + open->Title + ", " + SizeText(document.Width, document.Height) + ", " +
                std::to_string(document.Layers.Count()) + " layers";
        if (current && *current == open->Id) text += " (current)";
        if (open->Path) text += ", " + *open->Path;
        text += "\r\n";
    }
    return std::string(TrimWhiteSpace(text));
}

ToolResult NewDocument(EditorSession& session, const ToolArguments& arguments) {
    int32_t width = RequiredInt(arguments, "width");
    int32_t height = RequiredInt(arguments, "height");
    if (!DocumentCommands::IsValidSize(width, height))
        throw ToolException(SizeText(width, height) + " is not a canvas size this editor allows (up to " +
                            std::to_string(Limits::MaxSide) + " a side).");
    Rgba background = arguments.Colour("background").value_or(Rgba::White());
    double resolution = arguments.Number("resolution").value_or(72.0);
    std::optional<Rgba> fill;
    if (background.A != 0) fill = background;
    CanvasDocumentPtr document = DocumentCommands::New(width, height, resolution, fill);
    std::optional<std::string> name = arguments.String("name");
    EditorSession::OpenPtr open =
        session.Add(std::move(document), name && !IsBlank(*name) ? *name : std::string("Untitled"), std::nullopt);
    return DocumentDescription::Described(*open, "Created " + open->Id + ", " + SizeText(width, height) + ".");
}


ToolResult OpenDocument(EditorSession& session, const ToolArguments& arguments) {
    std::string path = RequiredPath(arguments);
    std::error_code error;
    if (!fs::is_regular_file(DocumentFiles::PathOf(path), error)) throw ToolException("No file at " + path + ".");
    const std::string extension = DocumentFiles::Extension(path);
    const std::string title = DocumentFiles::Stem(path);
    CanvasDocumentPtr document;
    std::optional<std::string> savedPath;
    std::string notices;
    if (extension == ".orml") {
        document = DocumentFiles::OpenProject(DocumentFiles::PathOf(path));
        savedPath = path;
    } else if (extension == ".psd" || extension == ".psb") {
        // No installed fonts are passed: type layers keep their PostScript-derived family names.
        PsdImportResult imported = PsdImport::Read(DocumentFiles::ReadPsd(DocumentFiles::PathOf(path)), std::nullopt);
        document = std::move(imported.Document);
        notices = DocumentTools::NoticeList(imported.Notes);
        // A .psb has no path: the program writes .psd only, so its first save asks for one.
        if (extension == ".psd") savedPath = path;
    } else {
        std::vector<uint8_t> bytes = DocumentFiles::ReadImage(DocumentFiles::PathOf(path));
        PixelBufferRef image = session.Services().DecodeImage(bytes);
        document = DocumentTools::FromImage(image.Get(), title);
        static_cast<void>(image.Detach());  // the document holds it now
    }
    EditorSession::OpenPtr open = session.Add(std::move(document), title, std::move(savedPath));
    return DocumentDescription::Described(*open, "Opened " + path + " as " + open->Id + "." + notices);
}

ToolResult SaveDocument(EditorSession::Open& open, const ToolArguments& arguments) {
    std::optional<std::string> given = PathArgument(arguments);
    std::string path;
    if (given && !IsBlank(*given))
        path = *given;
    else if (open.Path)
        path = *open.Path;
    else
        throw ToolException("'path' is required the first time a document is saved.");
    // The format is settled before the folder is made, so a refused request leaves nothing behind.
    const std::string extension = DocumentFiles::Extension(path);
    if (extension != ".psd" && extension != ".orml")
        throw ToolException("save_document writes .psd or .orml; use export_image for PNG or JPEG.");
    const std::filesystem::path target = DocumentFiles::PathOf(path);
    PsdNotes notes;
    if (extension == ".psd") {
        DocumentFiles::EnsureFolder(target);
        notes = PsdExport::Save(*open.Document, target);
    } else {
        DocumentFiles::SaveProject(*open.Document, open.ActiveLayer, target);
    }
    open.Path = path;
    open.History->MarkSaved();
    return ToolResult::Text("Saved " + open.Id + " to " + path + "." + DocumentTools::NoticeList(notes));
}

ToolResult ExportImage(EditorSession& session, const EditorSession::Open& open, const ToolArguments& arguments) {
    std::string path = RequiredPath(arguments);
    const std::string extension = DocumentFiles::Extension(path);
    const bool png = extension == ".png";
    if (!png && extension != ".jpg" && extension != ".jpeg")
        throw ToolException("export_image writes .png, .jpg or .jpeg.");
    const CanvasDocument& document = *open.Document;
    std::vector<uint8_t> bytes;
    {
        PixelBufferRef image = DocumentTools::Flatten(document);
        if (png) {
            bytes = Png::Encode(*image);
        } else {
            double quality = std::min(std::max(arguments.Number("quality").value_or(90.0), 0.0), 100.0) / 100.0;
            std::optional<std::vector<uint8_t>> jpeg = session.Services().EncodeJpeg(*image, quality, 1, 1, 1);
            if (!jpeg) throw ToolException("JPEG is not available here; export a .png.");
            bytes = std::move(*jpeg);
        }
    }
    DocumentFiles::Export(DocumentFiles::PathOf(path), bytes);
    return ToolResult::Text("Exported " + SizeText(document.Width, document.Height) + " to " + path + " (" +
                            std::to_string(bytes.size() / 1024) + " KB).");
}

ToolResult ResizeCanvas(EditorSession& session, EditorSession::Open& open, const ToolArguments& arguments) {
    int32_t width = RequiredInt(arguments, "width");
    int32_t height = RequiredInt(arguments, "height");
    std::string anchorName = arguments.String("anchor").value_or("center");
    auto anchor = std::find(kAnchorNames.begin(), kAnchorNames.end(), anchorName);
    if (anchor == kAnchorNames.end()) {
        std::string message = "'anchor' is not one of ";
        for (size_t i = 0; i < kAnchorNames.size(); ++i) message.append(i > 0 ? ", " : "").append(kAnchorNames[i]);
        throw ToolException(message + ".");
    }
    const auto anchorNumber = static_cast<int32_t>(anchor - kAnchorNames.begin());
    session.Edit(open, "Canvas Size", [&](const CanvasDocumentPtr& document) -> CanvasDocumentPtr {
        CanvasDocumentPtr resized = DocumentCommands::ResizeCanvas(document, width, height, anchorNumber, std::nullopt);
        // The command gives none for the canvas's own size too; that is an allowed size with nothing to
        // change, answered like any other resize without a history step.
        if (!resized && !(DocumentCommands::IsValidSize(width, height) && document->Width == width &&
                          document->Height == height))
            throw ToolException(SizeText(width, height) + " is not a canvas size this editor allows.");
        return resized;
    });
    return DocumentDescription::Described(open, "Canvas is now " + SizeText(width, height) + ".");
}

}  // namespace

CanvasDocumentPtr DocumentTools::FromImage(const PixelBufferPtr& image, std::string_view name) {
    if (!image) throw ArgumentNullError("An image is required.", "image");
    if (!DocumentCommands::IsValidSize(image->Width(), image->Height()))
        throw ToolException(SizeText(image->Width(), image->Height()) +
                            " is not a canvas size this editor allows (up to " + std::to_string(Limits::MaxSide) +
                            " a side).");
    ImageLayer layer;
    layer.Name = IsBlank(name) ? std::string("Image") : std::string(name);
    layer.Image = image;
    layer.Transform = LayerTransform{{0, 0}, {static_cast<double>(image->Width()), static_cast<double>(image->Height())}};
    CanvasDocument document;
    document.Width = image->Width();
    document.Height = image->Height();
    document.Resolution = 72;
    document.Layers = EquatableList<ImageLayerPtr>({std::make_shared<const ImageLayer>(std::move(layer))});
    return std::make_shared<const CanvasDocument>(std::move(document));
}

PixelBufferRef DocumentTools::Flatten(const CanvasDocument& document) {
    SoftwareRenderBackend backend;
    return LayerOrmolite::Render(document, backend);
}

ToolResult DocumentTools::Render(const EditorSession::Open& open, const ToolArguments& arguments) {
    AssistantRendering::Plan plan = AssistantRendering::Prepare(open, arguments);
    std::vector<uint8_t> picture;
    {
        PixelBufferRef flattened = Flatten(*plan.Document);
        picture = AssistantRendering::Picture(*flattened, plan);
    }
    ToolResult result;
    result.Content.push_back(ToolContent::OfText(AssistantRendering::Summary(plan)));
    result.Content.push_back(ToolContent::Png(std::make_shared<const std::vector<uint8_t>>(std::move(picture))));
    return result;
}

ToolResult DocumentTools::Step(EditorSession::Open& open, int32_t steps, bool undo) {
    const int32_t wanted = std::max(steps, 1);
    int32_t done = 0;
    while (done < wanted) {
        std::optional<HistorySnapshot> snapshot = undo ? open.History->Undo() : open.History->Redo();
        if (!snapshot) break;
        open.Document = snapshot->Document;
        open.ActiveLayer = snapshot->ActiveLayerId;
        ++done;
    }
    if (done == 0) return ToolResult::Text(undo ? "Nothing to undo." : "Nothing to redo.");
    return DocumentDescription::Described(open, std::string(undo ? "Undid" : "Redid") + " " + std::to_string(done) + " step" +
                               (done == 1 ? "" : "s") + ".");
}

void DocumentTools::Register(McpTools& tools) {
    const ToolSchema::Property& document = ToolVocabulary::DocumentProperty();

    tools.Add(ToolDefinition::Make(
        "new_document",
        "Create a new document and make it current. Starts with one background layer filled with 'background' "
        "(white by default; \"transparent\" for none).",
        ToolSchema::Build({Property("width", "integer", "Canvas width in pixels.", true),
                           Property("height", "integer", "Canvas height in pixels.", true),
                           ToolSchema::Colour("background", "Background fill.", false),
                           Property("resolution", "number", "Pixels per inch, for print. Default 72."),
                           Property("name", "string", "A title for the document.")}),
        [&tools](const ToolArguments& args) { return NewDocument(tools.Session(), args); }));

    tools.Add(ToolDefinition::Make(
        "open_document", "Open a .orml project, a .psd/.psb, or an image (PNG, JPEG\u2026) as a new current document.",
        ToolSchema::Build({Property("path", "string", "Full path of the file.", true)}),
        [&tools](const ToolArguments& args) { return OpenDocument(tools.Session(), args); }));

    tools.Add(ToolDefinition::Make(
        "save_document",
        "Save the document as a layered file: .psd (opens in other editors) or .orml (this editor's own). Without "
        "'path' it saves where it was last opened or saved.",
        ToolSchema::Build({Property("path", "string", "Where to save; the extension picks the format."), document}),
        [&tools](const ToolArguments& args) {
            EditorSession::OpenPtr open = tools.Doc(args);
            return SaveDocument(*open, args);
        }));

    tools.Add(ToolDefinition::Make(
        "export_image", "Write the flattened picture as PNG (keeps transparency) or JPEG (over white).",
        ToolSchema::Build({Property("path", "string", "Where to write; .png, .jpg or .jpeg.", true),
                           Property("quality", "number", "JPEG quality 0\u2013100. Default 90."), document}),
        [&tools](const ToolArguments& args) {
            EditorSession::OpenPtr open = tools.Doc(args);
            return ExportImage(tools.Session(), *open, args);
        }));

    tools.Add(ToolDefinition::Make(
        "list_documents", "List the open documents and which one is current.", ToolSchema::Build({}),
        [&tools](const ToolArguments&) { return ToolResult::Text(ListDocuments(tools.Session())); }));

    tools.Add(ToolDefinition::Make(
        "select_document", "Make an open document the current one.",
        ToolSchema::Build({Property("document", "string", "Its id or title.", true)}),
        [&tools](const ToolArguments& args) {
            EditorSession::OpenPtr open = tools.Session().Get(args.Required("document"));
            tools.Session().SetCurrentId(open->Id);
            return DocumentDescription::Described(*open, open->Id + " is current.");
        }));

    tools.Add(ToolDefinition::Make(
        "close_document", "Close a document, discarding unsaved changes.", ToolSchema::Build({document}),
        [&tools](const ToolArguments& args) {
            EditorSession::OpenPtr open = tools.Doc(args);
            tools.Session().Close(*open);
            return ToolResult::Text("Closed " + open->Id + ".");
        }));

    tools.Add(ToolDefinition::Make(
        "get_document",
        "Describe the document: size, and every layer from top to bottom with its id, kind, placement, opacity, "
        "blend mode, clipping, mask, effects, text and adjustment. Use the ids in other tools.",
        ToolSchema::Build({document}),
        [&tools](const ToolArguments& args) { return ToolResult::Text(DocumentDescription::Describe(*tools.Doc(args))); }));

    ToolSchema::Property region = Property("region", "object", "Only this part of the canvas.");
    region.Properties = std::make_shared<const std::vector<ToolSchema::Property>>(std::vector<ToolSchema::Property>{
        Property("x", "number", "Left.", true), Property("y", "number", "Top.", true),
        Property("width", "number", "Width.", true), Property("height", "number", "Height.", true)});
    ToolSchema::Property background = Property("background", "string", "What shows through transparency. Default checker.");
    background.Values = std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{"checker", "white", "black", "transparent"});
    tools.Add(ToolDefinition::Make(
        "render",
        "Look at the document as a PNG \u2014 or only some layers, with some hidden, or a region. Call this after "
        "changes to check the result. 'zoom' enlarges a region pixel for pixel (2 = each canvas pixel twice as "
        "wide) to inspect detail.",
        ToolSchema::Build(
            {Property("layer", "string", "Show only this layer (id or name); a group shows with everything in it."),
             ToolSchema::Strings("layers", "Show only these layers, together.", false),
             ToolSchema::Strings("hide", "Hide these layers for this look.", false), region,
             Property("max_size", "integer", "Longest side of the returned image. Default 1024."),
             Property("zoom", "number",
                      "Canvas pixels to image pixels, 0.05\u201316, instead of max_size: 4 shows each pixel 4\u00D74."),
             background, document}),
        [&tools](const ToolArguments& args) { return Render(*tools.Doc(args), args); }));

    const std::vector<ToolSchema::Property> stepArguments{Property("steps", "integer", "How many. Default 1."), document};
    tools.Add(ToolDefinition::Make("undo", "Undo the last change (or several).", ToolSchema::Build(stepArguments),
                                          [&tools](const ToolArguments& args) {
                                              EditorSession::OpenPtr open = tools.Doc(args);
                                              return Step(*open, args.Int("steps").value_or(1), true);
                                          }));
    tools.Add(ToolDefinition::Make("redo", "Redo what was undone.", ToolSchema::Build(stepArguments),
                                          [&tools](const ToolArguments& args) {
                                              EditorSession::OpenPtr open = tools.Doc(args);
                                              return Step(*open, args.Int("steps").value_or(1), false);
                                          }));

    ToolSchema::Property anchor = Property("anchor", "string", "Default center.");
    anchor.Values = std::make_shared<const std::vector<std::string>>(kAnchorNames.begin(), kAnchorNames.end());
    tools.Add(ToolDefinition::Make(
        "resize_canvas", "Change the canvas size without scaling the layers; 'anchor' says which part stays put.",
        ToolSchema::Build({Property("width", "integer", "New width.", true),
                           Property("height", "integer", "New height.", true), anchor, document}),
        [&tools](const ToolArguments& args) {
            EditorSession::OpenPtr open = tools.Doc(args);
            return ResizeCanvas(tools.Session(), *open, args);
        }));

    tools.Add(ToolDefinition::Make(
        "list_fonts", "List installed font families, optionally only those containing 'query'.",
        ToolSchema::Build({Property("query", "string", "Part of a family name, e.g. \"Gothic\" or \"Serif\".")}),
        [&tools](const ToolArguments& args) {
            std::vector<std::string> families = tools.Session().Services().FontFamilies();
            std::optional<std::string> query = args.String("query");
            std::string answer;
            size_t taken = 0;
            for (const std::string& family : families) {
                if (query && !IsBlank(*query) && !ContainsIgnoringCase(family, *query)) continue;
                if (taken == kMaxFonts) break;
                if (taken++ > 0) answer += '\n';
                answer += family;
            }
            return ToolResult::Text(taken == 0 ? "No fonts found." : answer);
        }));
}

std::string DocumentTools::NoticeList(const PsdNotes& notes) {
    if (notes.Empty()) return {};
    std::string text = " Not carried exactly: ";
    bool first = true;
    for (PsdNote kind : notes.Reported()) {
        if (!first) text += ", ";
        first = false;
        text += ToString(kind) + " \u00D7" + std::to_string(notes.Count(kind));
    }
    return text + ".";
}

}  // namespace ormolite
