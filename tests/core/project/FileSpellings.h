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
