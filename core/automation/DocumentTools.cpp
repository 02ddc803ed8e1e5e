// The document tools of McpTools: creating, opening, saving, exporting, listing, choosing and closing
// documents, stepping through their histories, the canvas size, get_document, render and the font list.
//
// Paths from arguments are outside input. Every check that can refuse a request (the extension, the
// format being available, the document existing) runs before anything is created on disk, and files
// are written to a temporary sibling that is moved over the target only once it is whole, so a failed
// write never leaves a new folder for a refused request or a truncated file where a good one stood.
#include <algorithm>
#include <array>
#include <span>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "core/automation/AssistantRendering.h"
#include "core/automation/BasicEditorServices.h"
#include "core/automation/DocumentDescription.h"
#include "core/automation/McpTools.h"
#include "core/edit/DocumentCommands.h"
#include "core/base/Errors.h"
#include "core/base/Utf16.h"
#include "core/project/Png.h"
#include "core/project/ProjectMapping.h"
#include "core/project/ProjectStore.h"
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

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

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

// Paths arrive as UTF-8 text; the platform's path type is built from UTF-8 explicitly so that Windows
// does not read the bytes in the ANSI code page.
fs::path PathOf(std::string_view utf8) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string Utf8Of(const fs::path& path) {
    std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

// The extension with its dot, ASCII letters lower-cased; "" when the name has none.
std::string ExtensionOf(std::string_view path) {
    std::string extension = Utf8Of(PathOf(path).extension());
    for (char& c : extension) c = AsciiLower(c);
    return extension;
}

// The file name without its extension.
std::string StemOf(std::string_view path) { return Utf8Of(PathOf(path).stem()); }

std::string IoMessage(std::string_view what, std::string_view path, const std::error_code& error) {
    return std::string(what) + " " + std::string(path) + ": " + error.message() + ".";
}

// The whole file; an IoError when it cannot be read.
std::vector<uint8_t> ReadAllBytes(std::string_view path) {
    std::ifstream in(PathOf(path), std::ios::binary);
    if (!in) throw IoError("Could not read " + std::string(path) + ".");
    std::vector<uint8_t> bytes;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size > 0) bytes.resize(static_cast<size_t>(size));
    if (size < 0 || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        throw IoError("Could not read " + std::string(path) + ".");
    return bytes;
}

// Creates the folders of the path's full form that are missing.
void EnsureFolder(std::string_view path) {
    std::error_code error;
    fs::path folder = fs::absolute(PathOf(path), error).parent_path();
    if (!error && !folder.empty()) fs::create_directories(folder, error);
    if (error) throw IoError(IoMessage("Could not make the folder of", path, error));
}

// Writes the bytes to a sibling "<path>.partial" and moves it over the path, replacing a file there;
// when anything fails, the sibling this call made is gone and a file already at the path is untouched.
// A sibling that cannot be made (something else already stands there) is left alone.
void WriteThroughSibling(std::string_view path, std::span<const uint8_t> bytes) {
    const fs::path target = PathOf(path);
    fs::path partial = target;
    partial += ".partial";
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out) throw IoError("Could not write " + std::string(path) + ".");
    try {
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) throw IoError("Could not write " + std::string(path) + ".");
        std::error_code error;
        fs::rename(partial, target, error);
        if (error) throw IoError(IoMessage("Could not write", path, error));
    } catch (...) {
        out.close();
        std::error_code ignored;
        fs::remove(partial, ignored);
        throw;
    }
}

// The project format version this program writes.
constexpr int32_t kProjectVersion = 7;

// Every buffer of the snapshot's maps, each once.
std::vector<PixelBufferPtr> BuffersOf(const ProjectSnapshot& snapshot) {
    std::vector<PixelBufferPtr> buffers;
    for (const LayerBufferMapPtr& map : {snapshot.Images, snapshot.Masks})
        if (map)
            for (const auto& entry : *map)
                if (entry.second && std::find(buffers.begin(), buffers.end(), entry.second) == buffers.end())
                    buffers.push_back(entry.second);
    return buffers;
}

// A project package as a document that holds one reference of each of its buffers. A loaded snapshot
// owns one reference of every buffer it decoded; those the document does not use (and all of them when
// mapping fails) are released here, so nothing is left owned by no one.
CanvasDocumentPtr LoadProject(const std::string& path) {
    ProjectSnapshot snapshot = ProjectStore::Load(PathOf(path));
    std::vector<PixelBufferPtr> loaded = BuffersOf(snapshot);
    CanvasDocumentPtr document;
    try {
        document = ProjectMapping::ToDocument(snapshot);
    } catch (...) {
        for (const PixelBufferPtr& buffer : loaded) buffer->Release();
        throw;
    }
    std::vector<PixelBufferPtr> used = DocumentHistory::BuffersOf(document.get());
    for (const PixelBufferPtr& buffer : loaded)
        if (std::find(used.begin(), used.end(), buffer) == used.end()) buffer->Release();
    return document;
}

void SaveProject(const EditorSession::Open& open, const std::string& path) {
    ProjectStore::Save(ProjectMapping::ToSnapshot(*open.Document, open.ActiveLayer, kProjectVersion), PathOf(path));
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
        throw ToolException(SizeText(width, height) + " is not a canvas size this editor allows (up to 30000 a side).");
    Rgba background = arguments.Colour("background").value_or(Rgba::White());
    double resolution = arguments.Number("resolution").value_or(72.0);
    std::optional<Rgba> fill;
    if (background.A != 0) fill = background;
    CanvasDocumentPtr document = DocumentCommands::New(width, height, resolution, fill);
    std::optional<std::string> name = arguments.String("name");
    EditorSession::OpenPtr open =
        session.Add(std::move(document), name && !IsBlank(*name) ? *name : std::string("Untitled"), std::nullopt);
    return McpTools::Described(*open, "Created " + open->Id + ", " + SizeText(width, height) + ".");
}

// PSD files join when the PSD reader and writer exist; until then both directions refuse clearly.
constexpr const char* kNoPsdReading =
    "PSD files cannot be opened in this build yet; open a .orml project or a PNG image.";
constexpr const char* kNoPsdWriting =
    "PSD files cannot be written in this build yet; save as .orml, or use export_image for PNG.";

ToolResult OpenDocument(EditorSession& session, const ToolArguments& arguments) {
    std::string path = arguments.Required("path");
    std::error_code error;
    if (!fs::is_regular_file(PathOf(path), error)) throw ToolException("No file at " + path + ".");
    const std::string extension = ExtensionOf(path);
    const std::string title = StemOf(path);
    CanvasDocumentPtr document;
    std::optional<std::string> savedPath;
    if (extension == ".orml") {
        document = LoadProject(path);
        savedPath = path;
    } else if (extension == ".psd" || extension == ".psb") {
        throw ToolException(kNoPsdReading);
    } else {
        std::vector<uint8_t> bytes = ReadAllBytes(path);
        PixelBufferRef image = session.Services().DecodeImage(bytes);
        document = McpTools::FromImage(image.Get(), title);
        static_cast<void>(image.Detach());  // the document holds it now
    }
    EditorSession::OpenPtr open = session.Add(std::move(document), title, std::move(savedPath));
    return McpTools::Described(*open, "Opened " + path + " as " + open->Id + ".");
}

ToolResult SaveDocument(EditorSession::Open& open, const ToolArguments& arguments) {
    std::optional<std::string> given = arguments.String("path");
    std::string path;
    if (given && !IsBlank(*given))
        path = *given;
    else if (open.Path)
        path = *open.Path;
    else
        throw ToolException("'path' is required the first time a document is saved.");
    // The format is settled before the folder is made, so a refused request leaves nothing behind.
    const std::string extension = ExtensionOf(path);
    if (extension == ".psd") throw ToolException(kNoPsdWriting);
    if (extension != ".orml")
        throw ToolException("save_document writes .psd or .orml; use export_image for PNG or JPEG.");
    EnsureFolder(path);
    SaveProject(open, path);
    open.Path = path;
    open.History->MarkSaved();
    return ToolResult::Text("Saved " + open.Id + " to " + path + ".");
}

ToolResult ExportImage(EditorSession& session, const EditorSession::Open& open, const ToolArguments& arguments) {
    std::string path = arguments.Required("path");
    const std::string extension = ExtensionOf(path);
    const bool png = extension == ".png";
    if (!png && extension != ".jpg" && extension != ".jpeg")
        throw ToolException("export_image writes .png, .jpg or .jpeg.");
    const CanvasDocument& document = *open.Document;
    std::vector<uint8_t> bytes;
    {
        PixelBufferRef image = McpTools::Flatten(document);
        if (png) {
            bytes = Png::Encode(*image);
        } else {
            double quality = std::min(std::max(arguments.Number("quality").value_or(90.0), 0.0), 100.0) / 100.0;
            std::optional<std::vector<uint8_t>> jpeg = session.Services().EncodeJpeg(*image, quality, 1, 1, 1);
            if (!jpeg) throw ToolException("JPEG is not available here; export a .png.");
            bytes = std::move(*jpeg);
        }
    }
    EnsureFolder(path);
    WriteThroughSibling(path, bytes);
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
    return McpTools::Described(open, "Canvas is now " + SizeText(width, height) + ".");
}

}  // namespace

ToolResult McpTools::Described(const EditorSession::Open& open, std::string_view summary) {
    return DocumentDescription::Described(open, summary);
}

std::string McpTools::Describe(const EditorSession::Open& open) { return DocumentDescription::Describe(open); }

CanvasDocumentPtr McpTools::FromImage(const PixelBufferPtr& image, std::string_view name) {
    if (!image) throw ArgumentNullError("An image is required.", "image");
    if (!DocumentCommands::IsValidSize(image->Width(), image->Height()))
        throw ToolException(SizeText(image->Width(), image->Height()) +
                            " is not a canvas size this editor allows (up to 30000 a side).");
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

PixelBufferRef McpTools::Flatten(const CanvasDocument& document) {
    SoftwareRenderBackend backend;
    return LayerOrmolite::Render(document, backend);
}

ToolResult McpTools::Render(const EditorSession::Open& open, const ToolArguments& arguments) {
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

ToolResult McpTools::Step(EditorSession::Open& open, int32_t steps, bool undo) {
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
    return Described(open, std::string(undo ? "Undid" : "Redid") + " " + std::to_string(done) + " step" +
                               (done == 1 ? "" : "s") + ".");
}

void McpTools::DefineDocumentTools() {
    const ToolSchema::Property& document = DocumentProperty();

    tools_.push_back(ToolDefinition::Make(
        "new_document",
        "Create a new document and make it current. Starts with one background layer filled with 'background' "
        "(white by default; \"transparent\" for none).",
        ToolSchema::Build({Property("width", "integer", "Canvas width in pixels.", true),
                           Property("height", "integer", "Canvas height in pixels.", true),
                           ToolSchema::Colour("background", "Background fill.", false),
                           Property("resolution", "number", "Pixels per inch, for print. Default 72."),
                           Property("name", "string", "A title for the document.")}),
        [this](const ToolArguments& args) { return NewDocument(*session_, args); }));

    tools_.push_back(ToolDefinition::Make(
        "open_document", "Open a .orml project, a .psd/.psb, or an image (PNG, JPEG\u2026) as a new current document.",
        ToolSchema::Build({Property("path", "string", "Full path of the file.", true)}),
        [this](const ToolArguments& args) { return OpenDocument(*session_, args); }));

    tools_.push_back(ToolDefinition::Make(
        "save_document",
        "Save the document as a layered file: .psd (opens in other editors) or .orml (this editor's own). Without "
        "'path' it saves where it was last opened or saved.",
        ToolSchema::Build({Property("path", "string", "Where to save; the extension picks the format."), document}),
        [this](const ToolArguments& args) {
            EditorSession::OpenPtr open = Doc(args);
            return SaveDocument(*open, args);
        }));

    tools_.push_back(ToolDefinition::Make(
        "export_image", "Write the flattened picture as PNG (keeps transparency) or JPEG (over white).",
        ToolSchema::Build({Property("path", "string", "Where to write; .png, .jpg or .jpeg.", true),
                           Property("quality", "number", "JPEG quality 0\u2013100. Default 90."), document}),
        [this](const ToolArguments& args) {
            EditorSession::OpenPtr open = Doc(args);
            return ExportImage(*session_, *open, args);
        }));

    tools_.push_back(ToolDefinition::Make(
        "list_documents", "List the open documents and which one is current.", ToolSchema::Build({}),
        [this](const ToolArguments&) { return ToolResult::Text(ListDocuments(*session_)); }));

    tools_.push_back(ToolDefinition::Make(
        "select_document", "Make an open document the current one.",
        ToolSchema::Build({Property("document", "string", "Its id or title.", true)}),
        [this](const ToolArguments& args) {
            EditorSession::OpenPtr open = session_->Get(args.Required("document"));
            session_->SetCurrentId(open->Id);
            return Described(*open, open->Id + " is current.");
        }));

    tools_.push_back(ToolDefinition::Make(
        "close_document", "Close a document, discarding unsaved changes.", ToolSchema::Build({document}),
        [this](const ToolArguments& args) {
            EditorSession::OpenPtr open = Doc(args);
            session_->Close(*open);
            return ToolResult::Text("Closed " + open->Id + ".");
        }));

    tools_.push_back(ToolDefinition::Make(
        "get_document",
        "Describe the document: size, and every layer from top to bottom with its id, kind, placement, opacity, "
        "blend mode, clipping, mask, effects, text and adjustment. Use the ids in other tools.",
        ToolSchema::Build({document}),
        [this](const ToolArguments& args) { return ToolResult::Text(Describe(*Doc(args))); }));

    ToolSchema::Property region = Property("region", "object", "Only this part of the canvas.");
    region.Properties = std::make_shared<const std::vector<ToolSchema::Property>>(std::vector<ToolSchema::Property>{
        Property("x", "number", "Left.", true), Property("y", "number", "Top.", true),
        Property("width", "number", "Width.", true), Property("height", "number", "Height.", true)});
    ToolSchema::Property background = Property("background", "string", "What shows through transparency. Default checker.");
    background.Values = std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{"checker", "white", "black", "transparent"});
    tools_.push_back(ToolDefinition::Make(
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
        [this](const ToolArguments& args) { return Render(*Doc(args), args); }));

    const std::vector<ToolSchema::Property> stepArguments{Property("steps", "integer", "How many. Default 1."), document};
    tools_.push_back(ToolDefinition::Make("undo", "Undo the last change (or several).", ToolSchema::Build(stepArguments),
                                          [this](const ToolArguments& args) {
                                              EditorSession::OpenPtr open = Doc(args);
                                              return Step(*open, args.Int("steps").value_or(1), true);
                                          }));
    tools_.push_back(ToolDefinition::Make("redo", "Redo what was undone.", ToolSchema::Build(stepArguments),
                                          [this](const ToolArguments& args) {
                                              EditorSession::OpenPtr open = Doc(args);
                                              return Step(*open, args.Int("steps").value_or(1), false);
                                          }));

    ToolSchema::Property anchor = Property("anchor", "string", "Default center.");
    anchor.Values = std::make_shared<const std::vector<std::string>>(kAnchorNames.begin(), kAnchorNames.end());
    tools_.push_back(ToolDefinition::Make(
        "resize_canvas", "Change the canvas size without scaling the layers; 'anchor' says which part stays put.",
        ToolSchema::Build({Property("width", "integer", "New width.", true),
                           Property("height", "integer", "New height.", true), anchor, document}),
        [this](const ToolArguments& args) {
            EditorSession::OpenPtr open = Doc(args);
            return ResizeCanvas(*session_, *open, args);
        }));

    tools_.push_back(ToolDefinition::Make(
        "list_fonts", "List installed font families, optionally only those containing 'query'.",
        ToolSchema::Build({Property("query", "string", "Part of a family name, e.g. \"Gothic\" or \"Serif\".")}),
        [this](const ToolArguments& args) {
            std::vector<std::string> families = session_->Services().FontFamilies();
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

}  // namespace ormolite
