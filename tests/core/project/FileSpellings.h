#pragma once
// One file written in the several ways the system reads as that file, and whether a project file holds a
// document: for the tests that a document reads saved only while its file holds it, however its path
// was written.
#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/base/Ascii.h"
#include "core/model/CanvasDocument.h"
#include "core/model/DocumentHistory.h"
#include "core/project/AtomicFile.h"
#include "core/project/DocumentFiles.h"
#include "core/project/Png.h"
#include "core/workspace/BasicEditorServices.h"
#include "core/workspace/ImageGenerators.h"

namespace ormolite::testing {

// A way of writing the path of the file `name` in the folder `folder` (which exists).
struct FileSpelling {
    const char* Name;
    std::string (*Spell)(const std::filesystem::path& folder, const std::string& name);
};

// The file as the system itself writes its path (what a file dialog gives), and the spellings that name
// the same file: "." and "//", ".." after a folder that is not there, and where the system ignores them
// (Windows) forward slashes, other letter case, and the drive letter in the other case.
inline std::string SystemSpelling(const std::filesystem::path& folder, const std::string& name) {
    return PathText(folder / DocumentFiles::PathOf(name));
}

inline std::vector<FileSpelling> SameFileSpellings() {
    using Path = std::filesystem::path;
    std::vector<FileSpelling> spellings{
        {"as the system writes it", SystemSpelling},
        {"with \".\"", [](const Path& folder, const std::string& name) { return PathText(folder) + "/./" + name; }},
        {"with \"//\"", [](const Path& folder, const std::string& name) { return PathText(folder) + "//" + name; }},
        {"through a missing folder and \"..\"",
         [](const Path& folder, const std::string& name) { return PathText(folder) + "/x/../" + name; }},
    };
    if (Path::preferred_separator == '\\') {
        spellings.push_back({"with forward slashes", [](const Path& folder, const std::string& name) {
                                 return PathText((folder / DocumentFiles::PathOf(name)).generic_u8string());
                             }});
        spellings.push_back({"in other letter case", [](const Path& folder, const std::string& name) {
                                 std::string text = SystemSpelling(folder, name);
                                 for (char& c : text) c = IsAsciiUpper(c) ? AsciiLower(c) : AsciiUpper(c);
                                 return text;
                             }});
        spellings.push_back({"with the drive letter in the other case", [](const Path& folder, const std::string& name) {
                                 std::string text = SystemSpelling(folder, name);
                                 text[0] = IsAsciiUpper(text[0]) ? AsciiLower(text[0]) : AsciiUpper(text[0]);
                                 return text;
                             }});
    }
    return spellings;
}

// A write to a file that another document's path opens, though the two paths differ: a link standing at
// the document's path (elsewhere than Windows, where the test makes the link), letter case that the file
// system folds beyond ASCII (one file on Windows, two elsewhere), or the very path, written over by a
// picture. The document "Owner" keeps `Owner`; the write names `Written` (both in the test's folder).
enum class FileWriter {
    Another,   // another document saved there
    Owner,     // the owner itself, changed first, saved there
    Generator  // generate_image's "save_to": a picture where a project stood
};
struct SharedFileWrite {
    const char* Name;
    const char* Owner;
    const char* Written;
    bool Link;  // Owner is a link to Written, made by the test
    FileWriter Writer;
};

inline std::vector<SharedFileWrite> SharedFileWrites() {
    struct Place {
        const char *name, *owner, *written;
        bool link;
    };
    const Place places[] = {
        {"a link at the owner's path", "b/link.orml", "real/a.orml", true},
        {"the owner's own path", "A.orml", "A.orml", false},
        {"\u1EA3nh / \u1EA2NH", "\u1EA3nh.orml", "\u1EA2NH.orml", false},
        {"\u01C6a / \u01C4A", "\u01C6a.orml", "\u01C4A.orml", false},
        {"caf\u00E9 / CAF\u00C9", "caf\u00E9.orml", "CAF\u00C9.orml", false},
    };
    std::vector<SharedFileWrite> writes;
    for (const Place& place : places) {
        if (place.link && std::filesystem::path::preferred_separator == '\\') continue;
        writes.push_back({place.name, place.owner, place.written, place.link, FileWriter::Another});
        writes.push_back({place.name, place.owner, place.written, place.link, FileWriter::Owner});
        writes.push_back({place.name, place.owner, place.written, place.link, FileWriter::Generator});
    }
    return writes;
}

inline const char* WriterName(FileWriter writer) {
    switch (writer) {
        case FileWriter::Another: return "another document saved there";
        case FileWriter::Owner: return "the owner saved there";
        case FileWriter::Generator: return "a picture generated there";
    }
    return "";
}

// The calls (tool, arguments as JSON text) that make the write: `owner` and `another` are document ids,
// `path` the written path as a JSON string. The owner has a layer "L2" to lose before its own save.
inline std::vector<std::pair<std::string, std::string>> WriteCalls(FileWriter writer, const std::string& owner,
                                                                   const std::string& another,
                                                                   const std::string& path) {
    switch (writer) {
        case FileWriter::Another:
            return {{"save_document", R"({"document":")" + another + R"(","path":)" + path + "}"}};
        case FileWriter::Owner:
            return {{"delete_layers", R"({"document":")" + owner + R"(","layers":["L2"]})"},
                    {"save_document", R"({"document":")" + owner + R"(","path":)" + path + "}"}};
        case FileWriter::Generator:
            return {{"generate_image", R"({"prompt":"p","add_layer":false,"save_to":)" + path + "}"}};
    }
    return {};
}

// Whether two paths open one file now (both must exist).
inline bool OpenOneFile(const std::string& a, const std::string& b) {
    std::error_code error;
    return std::filesystem::equivalent(DocumentFiles::PathOf(a), DocumentFiles::PathOf(b), error) && !error;
}

// A generator that answers a 2 x 2 PNG, whatever it is asked.
class PictureGenerator final : public IImageGenerator {
public:
    std::string Name() const override { return "picture"; }
    std::vector<uint8_t> Generate(const std::string&, int32_t, int32_t) override {
        PixelBufferRef picture = PixelBuffer::Allocate(2, 2);
        return Png::Encode(*picture.Get());
    }
};

// The core's services with that generator.
class PictureServices final : public BasicEditorServices {
public:
    std::shared_ptr<IImageGenerator> ImageGenerator() const override { return std::make_shared<PictureGenerator>(); }
};

// The arguments of a `batch` that runs `calls` (tool and arguments as JSON text) and then a call that
// fails, so the batch is taken back after them.
inline std::string FailingBatch(const std::vector<std::pair<std::string, std::string>>& calls) {
    std::string batch = R"({"calls":[)";
    for (const auto& [tool, arguments] : calls) batch += R"({"tool":")" + tool + R"(","arguments":)" + arguments + "},";
    return batch + R"({"tool":"get_document","arguments":{"document":"nowhere"}}]})";
}

// Whether the project file at `path`, opened again, holds the document: the same size and the same layers
// (ids and names, bottom to top).
inline ::testing::AssertionResult FileHolds(const std::string& path, const CanvasDocument& document) {
    CanvasDocumentPtr reopened;
    try {
        reopened = DocumentFiles::OpenProject(DocumentFiles::PathOf(path));
    } catch (const std::exception& error) {
        return ::testing::AssertionFailure() << path << " could not be opened: " << error.what();
    }
    std::unordered_set<const PixelBuffer*> released;
    for (const PixelBufferPtr& buffer : DocumentHistory::BuffersOf(reopened.get()))
        if (released.insert(buffer.get()).second) buffer->Release();
    auto layers = [](const CanvasDocument& d) {
        std::string text = std::to_string(d.Width) + "x" + std::to_string(d.Height) + ":";
        for (const ImageLayerPtr& layer : d.Layers) text += " " + layer->Name + " (" + layer->Id.ToString() + ")";
        return text;
    };
    if (layers(*reopened) == layers(document)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << path << " holds " << layers(*reopened) << ", not " << layers(document);
}

}  // namespace ormolite::testing
