#pragma once
// A headless session with the whole tool set, for the tests of the tools: calls by name with JSON text,
// refusals checked to leave the document, its history and its selection as they were, and the
// document's composite for sampling. ToolSessionOver<Services> serves with the given editor services
// (a fake generator, the Linux fonts); ToolSessionTest with the core's own.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "core/workspace/BasicEditorServices.h"
#include "core/workspace/EditorSession.h"
#include "core/automation/McpTools.h"
#include "core/project/JsonValue.h"
#include "core/workspace/SessionFiles.h"
#include "tests/TestSupport.h"
#include "tests/core/render/EmptyCacheBufferCheck.h"
#include "tests/core/automation/ToolTestSupport.h"

namespace ormolite::testing {

template <class Services>
class ToolSessionOver : public ::testing::Test {
protected:
    ~ToolSessionOver() override { session_.Dispose(); }

    // A document of w x h holding one layer "Photo" with the picture (the document takes its reference).
    void Start(const PixelBufferPtr& picture) { session_.Add(SessionFiles::FromImage(picture, "Photo"), "Photo", std::nullopt); }

    ToolResult Call(const std::string& name, const std::string& arguments) {
        JsonValue value = JsonValue::Parse(arguments);
        return tools_.Call(name, ToolArguments(&value));
    }
    std::string Text(const std::string& name, const std::string& arguments) {
        ToolResult result = Call(name, arguments);
        EXPECT_FALSE(result.IsError);
        return result.Content.empty() || !result.Content[0].Text ? std::string() : *result.Content[0].Text;
    }
    // The refusal, after checking that the document, its history and its selection did not change.
    std::string Refusal(const std::string& name, const std::string& arguments) {
        const CanvasDocumentPtr before = Open().Document;
        const std::string undo = Open().History->UndoName();
        const auto selection = Open().Selection;
        const double feather = Open().Feather;
        const std::string refusal = RefusalOf([&] { Call(name, arguments); });
        EXPECT_EQ(Open().Document, before) << name << " " << arguments;
        EXPECT_EQ(Open().History->UndoName(), undo) << name << " " << arguments;
        EXPECT_EQ(Open().Selection, selection) << name << " " << arguments;
        EXPECT_EQ(Open().Feather, feather) << name << " " << arguments;
        return refusal;
    }
    EditorSession::Open& Open() { return *session_.Current(); }
    const ImageLayer& Layer(int32_t index) { return *Open().Document->Layers[index]; }
    const ImageLayer& Top() { return Layer(Open().Document->Layers.Count() - 1); }

    // The document's composite.
    PixelBufferRef Composite() { return SessionFiles::Flatten(*Open().Document); }
    static std::array<uint8_t, 4> At(PixelBuffer& buffer, int32_t x, int32_t y) {
        const uint8_t* p = buffer.Row(y).data() + size_t(x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    // The selection member of get_document's description ("" when there is none).
    std::string SelectionDescribed() {
        const JsonValue described = JsonValue::Parse(Text("get_document", "{}"));
        const std::optional<JsonValue> selection = described.Find("selection");
        if (!selection) return "";
        std::string text;
        for (const auto& [name, value] : selection->Members())
            text += (text.empty() ? "" : " ") + std::string(name) + "=" +
                    (value.IsNumber() ? std::string(value.GetNumberText()) : value.GetBool() ? "true" : "false");
        return text;
    }

    EmptyCacheBufferCheck live_;  // first, so it counts before the session exists and judges after it is gone
    Services services_;
    EditorSession session_{services_, true};
    McpTools tools_{session_};
};

using ToolSessionTest = ToolSessionOver<BasicEditorServices>;

// A w x h opaque picture of one colour (premultiplied bytes given as they are stored).
inline PixelBufferPtr Plain(int32_t width, int32_t height, std::array<uint8_t, 4> colour) {
    PixelBufferPtr buffer = PixelBuffer::Allocate(width, height).Detach();
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) std::copy(colour.begin(), colour.end(), buffer->Row(y).data() + size_t(x) * 4);
    return buffer;
}

// Byte-for-byte equality of two buffers of the same size.
inline bool SamePixels(PixelBuffer& a, PixelBuffer& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int32_t y = 0; y < a.Height(); ++y)
        if (!std::equal(a.Row(y).data(), a.Row(y).data() + size_t(a.Width()) * 4, b.Row(y).data())) return false;
    return true;
}

}  // namespace ormolite::testing
