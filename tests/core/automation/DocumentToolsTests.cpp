#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/workspace/BasicEditorServices.h"
#include "core/automation/DocumentDescription.h"
#include "core/automation/DocumentTools.h"
#include "core/automation/McpTools.h"
#include "core/edit/DocumentCommands.h"
#include "core/base/Utf16.h"
#include "core/project/DocumentFiles.h"
#include "core/project/JsonReader.h"
#include "core/project/Png.h"
#include "core/project/ProjectException.h"
#include "core/workspace/SessionFiles.h"
#include "tests/Fixtures.h"
#include "tests/TestSupport.h"
#include "tests/core/automation/ToolTestSupport.h"
#include "tests/core/project/FileSpellings.h"
#include "tests/core/project/PackageFixtures.h"
#include "tests/core/psd/PsdTestBytes.h"

namespace ormolite {
namespace {

namespace fs = std::filesystem;
using testing::Filled;
using testing::LiveBufferCheck;
using testing::Quoted;
using testing::RefusalOf;
using testing::Utf8;

void WriteFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A UTF-8 path as a JSON string literal.
std::string QuotedPath(const std::string& path) { return Quoted(DocumentFiles::PathOf(path)); }

// A session over pictures of its own with the full tool set, for tests that make several in a loop: Call
// answers as the tool does, Text expects success and gives the answer's text.
struct ToolSession {
    testing::PictureServices Services;
    EditorSession Session{Services, true};
    McpTools Tools{Session};

    ToolResult Call(const std::string& name, const std::string& arguments) {
        const JsonValue value = JsonValue::Parse(arguments);
        return Tools.Call(name, ToolArguments(&value));
    }
    std::string Text(const std::string& name, const std::string& arguments) {
        const ToolResult result = Call(name, arguments);
        EXPECT_FALSE(result.IsError) << name << ": " << *result.Content[0].Text;
        return *result.Content[0].Text;
    }
};

// A session over the core's own services with the full tool set, and a scratch folder of its own.
class DocumentToolsTest : public ::testing::Test {
protected:
    DocumentToolsTest() {
        folder_ = fs::temp_directory_path() /
                  ("ormolite-doctools-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    ~DocumentToolsTest() override { fs::remove_all(folder_); }

    ToolResult Call(const std::string& name, const std::string& arguments = "{}") {
        JsonValue value = JsonValue::Parse(arguments);
        return tools_.Call(name, ToolArguments(&value));
    }
    // The text of a successful call.
    std::string Text(const std::string& name, const std::string& arguments = "{}") {
        ToolResult result = Call(name, arguments);
        EXPECT_FALSE(result.IsError);
        return result.Content.empty() || !result.Content[0].Text ? std::string() : *result.Content[0].Text;
    }
    // The first line of a document answer.
    std::string Summary(const std::string& name, const std::string& arguments = "{}") {
        std::string text = Text(name, arguments);
        return text.substr(0, text.find('\n'));
    }
    std::string Refusal(const std::string& name, const std::string& arguments = "{}") {
        return RefusalOf([&] { Call(name, arguments); });
    }
    // The folder's entries, names only, sorted.
    std::vector<std::string> Entries(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(Utf8(entry.path().filename()));
        std::sort(names.begin(), names.end());
        return names;
    }

    LiveBufferCheck live_;
    BasicEditorServices services_;
    EditorSession session_{services_, true};
    McpTools tools_{session_};
    fs::path folder_;
};

TEST_F(DocumentToolsTest, DocumentToolsLeadTheListInOrder) {
    const std::vector<std::string> expected{"new_document",   "open_document",   "save_document",  "export_image",
                                            "list_documents", "select_document", "close_document", "get_document",
                                            "render",         "undo",            "redo",           "resize_canvas",
                                            "list_fonts"};
    ASSERT_GE(tools_.Tools().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(tools_.Tools()[i].Name, expected[i]);
}

TEST_F(DocumentToolsTest, NewDocumentChecksItsSizeAndFills) {
    EXPECT_EQ(Refusal("new_document", R"({"height":10})"), "'width' is required.");
    EXPECT_EQ(Refusal("new_document", "{}"), "'width' is required.");
    EXPECT_EQ(Refusal("new_document", R"({"width":10})"), "'height' is required.");
    struct Case {
        const char* arguments;
        const char* message;
    };
    const Case refused[] = {
        {R"({"width":30000,"height":3334})", "30000\u00D73334 is not a canvas size this editor allows (up to 30000 a side)."},
        {R"({"width":0,"height":10})", "0\u00D710 is not a canvas size this editor allows (up to 30000 a side)."},
        {R"({"width":30001,"height":1})", "30001\u00D71 is not a canvas size this editor allows (up to 30000 a side)."},
        {R"({"width":-5,"height":"7"})", "-5\u00D77 is not a canvas size this editor allows (up to 30000 a side)."},
        {R"({"width":"wide","height":10})", "'width' should be a number."},
        {R"({"width":10,"height":"NaN"})", "'height' should be a number."},
        {R"({"width":"","height":"tall"})", "'width' should be a number."},
    };
    for (const Case& c : refused) EXPECT_EQ(Refusal("new_document", c.arguments), c.message) << c.arguments;
    EXPECT_TRUE(session_.Documents().empty());

    // The largest allowed height at the widest side; transparent, so no pixels are made.
    EXPECT_EQ(Summary("new_document", R"({"width":30000,"height":3333,"background":"transparent"})"),
              "Created doc1, 30000\u00D73333.");
    const CanvasDocument& big = *session_.Current()->Document;
    EXPECT_EQ(big.Layers.Count(), 1);
    EXPECT_EQ(big.Layers[0]->Image, nullptr);

    EXPECT_EQ(Summary("new_document", R"({"width":3,"height":2,"resolution":300,"name":"Poster"})"),
              "Created doc2, 3\u00D72.");
    EditorSession::OpenPtr poster = session_.Current();
    EXPECT_EQ(poster->Title, "Poster");
    EXPECT_EQ(poster->Document->Resolution, 300);
    EXPECT_EQ(testing::GetPixel(*poster->Document->Layers[0]->Image, 2, 1), Rgba::White());
    EXPECT_FALSE(poster->History->CanUndo());  // making a document is no history step

    Text("new_document", R"({"width":2,"height":2,"background":"#FF000080"})");
    PixelBufferPtr red = session_.Current()->Document->Layers[0]->Image;
    EXPECT_EQ(testing::GetPixel(*red, 0, 0), (Rgba{128, 0, 0, 128}));
    EXPECT_EQ(session_.Current()->Title, "Untitled");
}

TEST_F(DocumentToolsTest, ListSelectAndCloseDocuments) {
    EXPECT_EQ(Text("list_documents"), "No documents are open.");
    Text("new_document", R"({"width":4,"height":3,"name":"One"})");
    Text("new_document", R"({"width":5,"height":6,"name":"Two"})");
    session_.Get("doc1")->Path = "/tmp/one.orml";
    EXPECT_EQ(Text("list_documents"),
              "doc1: One, 4\u00D73, 1 layers, /tmp/one.orml\r\ndoc2: Two, 5\u00D76, 1 layers (current)");

    EXPECT_EQ(Refusal("select_document"), "'document' is required.");
    EXPECT_EQ(Refusal("select_document", R"({"document":"doc9"})"), "No open document is called 'doc9'. Open ones: doc1, doc2.");
    EXPECT_EQ(Summary("select_document", R"({"document":"one"})"), "doc1 is current.");  // a title, any case
    EXPECT_EQ(session_.CurrentId(), "doc1");

    EXPECT_EQ(Refusal("close_document", R"({"document":"doc7"})"), "No open document is called 'doc7'. Open ones: doc1, doc2.");
    EXPECT_EQ(Text("close_document"), "Closed doc1.");
    EXPECT_EQ(Text("list_documents"), "doc2: Two, 5\u00D76, 1 layers (current)");
    EXPECT_EQ(Text("close_document", R"({"document":"doc2"})"), "Closed doc2.");

    const std::string none = "No document is open. Call new_document or open_document first.";
    for (const char* tool : {"close_document", "get_document", "undo", "redo", "save_document"})
        EXPECT_EQ(Refusal(tool), none) << tool;
    EXPECT_EQ(Refusal("resize_canvas", R"({"width":5,"height":5})"), none);
}

TEST_F(DocumentToolsTest, GetDocumentAnswersTheDescriptionAlone) {
    Text("new_document", R"({"width":8,"height":6})");
    Text("new_document", R"({"width":2,"height":2})");
    EXPECT_EQ(Text("get_document", R"({"document":"doc1"})"), DocumentDescription::Describe(*session_.Get("doc1")));
    EXPECT_EQ(Text("get_document"), DocumentDescription::Describe(*session_.Get("doc2")));
    EXPECT_EQ(Refusal("get_document", R"({"document":"nope"})"), "No open document is called 'nope'. Open ones: doc1, doc2.");
}

TEST_F(DocumentToolsTest, ResizeCanvasIsOneStepAndUndoRedoWalkIt) {
    Text("new_document", R"({"width":10,"height":10})");
    EditorSession::OpenPtr open = session_.Current();
    EXPECT_EQ(Refusal("resize_canvas", R"({"height":5})"), "'width' is required.");
    EXPECT_EQ(Refusal("resize_canvas", R"({"width":5})"), "'height' is required.");
    EXPECT_EQ(Refusal("resize_canvas", R"({"width":true,"height":5})"), "'width' should be a number.");
    EXPECT_EQ(Refusal("resize_canvas", R"({"width":5,"height":5,"anchor":"Center"})"),
              "'anchor' is not one of top_left, top, top_right, left, center, right, bottom_left, bottom, bottom_right.");
    EXPECT_EQ(Refusal("resize_canvas", R"({"width":0,"height":5})"), "0\u00D75 is not a canvas size this editor allows.");
    EXPECT_EQ(Refusal("resize_canvas", R"({"width":30000,"height":30000})"),
              "30000\u00D730000 is not a canvas size this editor allows.");
    EXPECT_FALSE(open->History->CanUndo());

    // The canvas's own size is allowed: the usual answer, and no step.
    EXPECT_EQ(Summary("resize_canvas", R"({"width":10,"height":10})"), "Canvas is now 10\u00D710.");
    EXPECT_FALSE(open->History->CanUndo());

    EXPECT_EQ(Summary("resize_canvas", R"({"width":20,"height":14,"anchor":"bottom_right"})"), "Canvas is now 20\u00D714.");
    EXPECT_EQ(open->History->UndoName(), "Canvas Size");
    EXPECT_EQ(open->Document->Width, 20);
    EXPECT_EQ(open->Document->Layers[0]->Transform.Origin, (Point{10, 4}));
    EXPECT_EQ(Summary("resize_canvas", R"({"width":12,"height":12,"anchor":"top_left"})"), "Canvas is now 12\u00D712.");
    EXPECT_EQ(open->Document->Layers[0]->Transform.Origin, (Point{10, 4}));

    EXPECT_EQ(Summary("undo"), "Undid 1 step.");
    EXPECT_EQ(open->Document->Width, 20);
    EXPECT_EQ(Summary("redo", R"({"steps":0})"), "Redid 1 step.");
    EXPECT_EQ(Text("redo"), "Nothing to redo.");
    EXPECT_EQ(Summary("undo", R"({"steps":5})"), "Undid 2 steps.");
    EXPECT_EQ(open->Document->Width, 10);
    EXPECT_EQ(Text("undo", R"({"steps":-3})"), "Nothing to undo.");
    EXPECT_EQ(Summary("redo", R"({"steps":2})"), "Redid 2 steps.");
    EXPECT_EQ(open->Document->Width, 12);
    // The answer after the summary is the description of the document as it now is.
    std::string answer = Text("undo");
    EXPECT_EQ(answer, "Undid 1 step.\n" + DocumentDescription::Describe(*open));
    EXPECT_NE(answer.find("\"width\": 20"), std::string::npos);
}

TEST_F(DocumentToolsTest, OpenDocumentReadsImagesAndRefusesWhatItCannot) {
    const fs::path missing = folder_ / "missing.png";
    EXPECT_EQ(Refusal("open_document", "{}"), "'path' is required.");
    EXPECT_EQ(Refusal("open_document", "{\"path\":" + Quoted(missing) + "}"), "No file at " + Utf8(missing) + ".");
    EXPECT_EQ(Refusal("open_document", "{\"path\":" + Quoted(folder_) + "}"), "No file at " + Utf8(folder_) + ".");

    PixelBufferRef pixels = Filled(3, 2, 10, 20, 30, 255);
    std::vector<uint8_t> png = Png::Encode(*pixels);
    const fs::path image = folder_ / fs::path(u8"\uD55C\uAE00 photo.PNG");
    WriteFile(image, std::string(png.begin(), png.end()));
    EXPECT_EQ(Summary("open_document", "{\"path\":" + Quoted(image) + "}"), "Opened " + Utf8(image) + " as doc1.");
    EditorSession::OpenPtr open = session_.Current();
    EXPECT_EQ(open->Title, "\uD55C\uAE00 photo");
    EXPECT_FALSE(open->Path);  // an image is not a layered file: the first save asks for a path
    const CanvasDocument& document = *open->Document;
    EXPECT_EQ(document.Width, 3);
    EXPECT_EQ(document.Resolution, 72);
    ASSERT_EQ(document.Layers.Count(), 1);
    EXPECT_EQ(document.Layers[0]->Name, "\uD55C\uAE00 photo");
    EXPECT_EQ(document.Layers[0]->Transform, (LayerTransform{{0, 0}, {3, 2}}));
    EXPECT_EQ(testing::GetPixel(*document.Layers[0]->Image, 2, 1), (Rgba{10, 20, 30, 255}));
    EXPECT_EQ(Refusal("save_document"), "'path' is required the first time a document is saved.");

    // Not a PNG: the core's own services decode nothing else, with the PNG reader's error.
    const fs::path jpeg = folder_ / "photo.jpg";
    WriteFile(jpeg, std::string("\xFF\xD8\xFF\xE0 not really", 15));
    EXPECT_THROW(Call("open_document", "{\"path\":" + Quoted(jpeg) + "}"), ProjectException);

    const fs::path psb = folder_ / "layers.PSB";
    WriteFile(psb, "8BPS");
    EXPECT_THROW(Call("open_document", "{\"path\":" + Quoted(psb) + "}"), ProjectException);
    EXPECT_EQ(session_.Documents().size(), 1u);
}

TEST_F(DocumentToolsTest, OpenDocumentReadsPsdAndPsbWithTheirNotices) {
    const fs::path fixture = testing::PsdFixture("blend-modes/divide.psd");
    ASSERT_TRUE(fs::exists(fixture)) << "missing test input " << fixture;
    const fs::path psd = folder_ / "divide.psd", psb = folder_ / "divide.PSB";
    // The fixtures are read-only; copies that keep that attribute could not be deleted on Windows.
    for (const fs::path& copy : {psd, psb}) {
        fs::copy_file(fixture, copy);
        fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add);
    }

    // The notice list follows the summary: one entry per kind, in the order first reported.
    EXPECT_EQ(Summary("open_document", "{\"path\":" + Quoted(psd) + "}"),
              "Opened " + Utf8(psd) + " as doc1. Not carried exactly: BlendModeReplaced \u00D73.");
    EditorSession::OpenPtr open = session_.Current();
    EXPECT_EQ(open->Title, "divide");
    EXPECT_EQ(open->Path, Utf8(psd));
    EXPECT_EQ(open->Document->Layers.Count(), 3);

    // A .psb (any case) opens with no path, so its first save asks for one.
    EXPECT_EQ(Summary("open_document", "{\"path\":" + Quoted(psb) + "}"),
              "Opened " + Utf8(psb) + " as doc2. Not carried exactly: BlendModeReplaced \u00D73.");
    EXPECT_FALSE(session_.Current()->Path);

    const fs::path notPsd = folder_ / "text.psd";
    WriteFile(notPsd, "hello, this is not a PSD");
    EXPECT_THROW(Call("open_document", "{\"path\":" + Quoted(notPsd) + "}"), ProjectException);
    EXPECT_EQ(session_.Documents().size(), 2u);
}

TEST_F(DocumentToolsTest, FromImageNamesItsLayerAndTakesTheImage) {
    PixelBufferPtr image = Filled(5, 4, 1, 2, 3, 255).Detach();
    CanvasDocumentPtr document = SessionFiles::FromImage(image, "  ");
    EXPECT_EQ(document->Layers[0]->Name, "Image");
    EXPECT_EQ(document->Layers[0]->Image, image);
    EXPECT_EQ(document->Layers[0]->Transform.Sampling, LayerSampling::High);
    EXPECT_EQ(document->Width, 5);
    EXPECT_EQ(document->Height, 4);
    session_.Add(document, "owned", std::nullopt);  // the session releases the image
}

TEST_F(DocumentToolsTest, ProjectsSaveAndOpenWithTheSameDescription) {
    Text("new_document", R"({"width":6,"height":5,"name":"Poster","background":"#336699"})");
    Text("resize_canvas", R"({"width":8,"height":5,"anchor":"left"})");
    EditorSession::OpenPtr open = session_.Current();
    EXPECT_TRUE(open->History->IsModified());

    const fs::path project = folder_ / "made" / "Poster.ORML";
    EXPECT_EQ(Text("save_document", "{\"path\":" + Quoted(project) + "}"), "Saved doc1 to " + Utf8(project) + ".");
    EXPECT_TRUE(fs::is_regular_file(project));
    EXPECT_EQ(Entries(folder_ / "made"), std::vector<std::string>{"Poster.ORML"});  // no temporary file left
    EXPECT_EQ(open->Path, Utf8(project));
    EXPECT_FALSE(open->History->IsModified());
    const std::string saved = DocumentDescription::Describe(*open);

    // Without a path it saves where it saved last.
    Text("resize_canvas", R"({"width":9,"height":5})");
    EXPECT_EQ(Text("save_document"), "Saved doc1 to " + Utf8(project) + ".");
    Text("undo");
    EXPECT_TRUE(open->History->IsModified());
    EXPECT_EQ(Text("save_document"), "Saved doc1 to " + Utf8(project) + ".");
    EXPECT_EQ(DocumentDescription::Describe(*open), saved);

    EXPECT_EQ(Text("close_document"), "Closed doc1.");
    EXPECT_EQ(Summary("open_document", "{\"path\":" + Quoted(project) + "}"), "Opened " + Utf8(project) + " as doc2.");
    EditorSession::OpenPtr reopened = session_.Current();
    EXPECT_EQ(reopened->Title, "Poster");
    EXPECT_EQ(reopened->Path, Utf8(project));
    std::string expected = saved;
    expected.replace(expected.find("\"doc1\""), 6, "\"doc2\"");
    EXPECT_EQ(Text("get_document"), expected);
    EXPECT_EQ(testing::GetPixel(*reopened->Document->Layers[0]->Image, 3, 2), (Rgba{0x33, 0x66, 0x99, 255}));

    // A damaged package is the project error, and opens nothing.
    const fs::path broken = folder_ / "broken.orml";
    WriteFile(broken, "PK not really a package");
    EXPECT_THROW(Call("open_document", "{\"path\":" + Quoted(broken) + "}"), ProjectException);
    EXPECT_EQ(session_.Documents().size(), 1u);
}

TEST_F(DocumentToolsTest, SaveRefusalsLeaveNothingBehind) {
    Text("new_document", R"({"width":4,"height":4})");
    const fs::path nested = folder_ / "new" / "deeper";
    struct Case {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"picture.PNG", "save_document writes .psd or .orml; use export_image for PNG or JPEG."},
        {"noextension", "save_document writes .psd or .orml; use export_image for PNG or JPEG."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Refusal("save_document", "{\"path\":" + Quoted(nested / c.name) + "}"), c.message) << c.name;
        EXPECT_EQ(Entries(folder_), std::vector<std::string>{}) << c.name;  // no folder was made for it
    }
    EXPECT_FALSE(session_.Current()->Path);
}

// A PSD save makes the folder, writes a file other programs open, marks the document saved at that path,
// and lists what the file could not carry.
TEST_F(DocumentToolsTest, SavesPsdFilesWithTheirNotices) {
    Text("new_document", R"({"width":3,"height":2,"background":"#336699"})");
    EditorSession::OpenPtr open = session_.Current();
    const fs::path path = folder_ / "made" / "picture.psd";
    EXPECT_EQ(Text("save_document", "{\"path\":" + Quoted(path) + "}"), "Saved doc1 to " + Utf8(path) + ".");
    EXPECT_EQ(open->Path, Utf8(path));
    EXPECT_FALSE(open->History->IsModified());
    std::vector<uint8_t> bytes = testing::FileBytes(path);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "8BPS");
    EXPECT_EQ(Entries(folder_ / "made"), std::vector<std::string>{"picture.psd"});

    ImageLayer grain;
    grain.Name = "grain";
    grain.Adjustment = LayerAdjustment(AdjustmentKind::Grain);
    std::vector<ImageLayerPtr> layers(open->Document->Layers.begin(), open->Document->Layers.end());
    layers.push_back(std::make_shared<const ImageLayer>(grain));
    layers.push_back(std::make_shared<const ImageLayer>(grain.WithId(Guid::NewGuid())));
    open->Document = std::make_shared<const CanvasDocument>(open->Document->WithLayers(EquatableList<ImageLayerPtr>(layers)));
    EXPECT_EQ(Text("save_document"), "Saved doc1 to " + Utf8(path) + ". Not carried exactly: GrainDropped \u00d72.");
}

// A document reads saved only while the file its path names holds it, however the paths were written: a
// batch taken back after a save to its file, a save of its own, another document saved over its file
// (plainly or in a batch taken back). "First" (with a layer L2) was saved to A.orml as the system writes
// the path; "Second" has no file. After each, every document that reads saved is what its file holds
// when opened again.
TEST_F(DocumentToolsTest, ADocumentReadsSavedOnlyWhileTheFileItsPathNamesHoldsIt) {
    struct Case {
        const char* name;
        const char* saved;  // the document saved to the file, spelled another way
        bool takenBack;     // the calls are a batch that a failing call takes back
        bool firstUnsaved;
    };
    const Case cases[] = {
        {"a batch saving the first there is taken back", "First", true, true},
        {"the first saved there", "First", false, false},
        {"the second saved there", "Second", false, true},
        {"a batch saving the second there is taken back", "Second", true, true},
    };
    for (const testing::FileSpelling& spelling : testing::SameFileSpellings()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(spelling.Name) + ", " + c.name);
            const std::string path = testing::SystemSpelling(folder_, "A.orml");
            const std::string spelled = spelling.Spell(folder_, "A.orml");
            Text("new_document", R"({"width": 6, "height": 4, "name": "First"})");
            Text("add_layer", R"({"name": "L2"})");
            const EditorSession::OpenPtr first = session_.Current();
            EXPECT_EQ(Text("save_document", "{\"path\": " + QuotedPath(path) + "}"), "Saved " + first->Id + " to " + path + ".");
            Text("new_document", R"({"width": 3, "height": 3, "name": "Second"})");
            const EditorSession::OpenPtr second = session_.Current();

            const EditorSession::OpenPtr saved = session_.Get(c.saved);
            std::vector<std::pair<std::string, std::string>> calls;  // tool and arguments
            if (saved == first) calls.emplace_back("delete_layers", R"({"document": "First", "layers": ["L2"]})");
            calls.emplace_back("save_document", R"({"document": ")" + std::string(c.saved) + R"(", "path": )" +
                                                    QuotedPath(spelled) + "}");
            if (c.takenBack) {
                ASSERT_TRUE(Call("batch", testing::FailingBatch(calls)).IsError);
            } else {
                for (const auto& [tool, arguments] : calls) {
                    const std::string answer = Text(tool, arguments);
                    if (tool == "save_document") {
                        EXPECT_EQ(answer, "Saved " + saved->Id + " to " + spelled + ".");
                    }
                }
            }
            EXPECT_EQ(first->History->IsModified(), c.firstUnsaved);
            for (const EditorSession::OpenPtr& open : session_.Documents()) {
                if (open->Path && !open->History->IsModified()) {
                    EXPECT_TRUE(testing::FileHolds(*open->Path, *open->Document)) << open->Id;
                }
            }

            session_.Dispose();
            fs::remove_all(folder_);
            fs::create_directories(folder_);
        }
    }
}

// Every file a tool writes tells the documents whose paths open it, whatever the two paths look like: a
// link standing at the owner's path, letter case folded beyond ASCII (one file on Windows), a picture
// generated over the owner's project. Plainly and inside a batch that is taken back. After each, every
// document that reads saved is what its file holds when opened again, and the owner reads unsaved
// exactly when its path opens the file written (unless its own save made that its file).
TEST(SharedFileWritesTest, EveryWriteTellsTheDocumentsWhosePathsOpenTheFile) {
    const fs::path folder = fs::temp_directory_path() / ("ormolite-shared-writes-" + Guid::NewGuid().ToString());
    for (const testing::SharedFileWrite& write : testing::SharedFileWrites()) {
        for (const bool takenBack : {false, true}) {
            SCOPED_TRACE(std::string(write.Name) + ", " + testing::WriterName(write.Writer) +
                         (takenBack ? ", in a batch taken back" : ""));
            fs::create_directories(folder);
            LiveBufferCheck live;
            ToolSession tools;
            EditorSession& session = tools.Session;
            const auto call = [&tools](const std::string& name, const std::string& arguments) { return tools.Call(name, arguments); };
            const auto text = [&tools](const std::string& name, const std::string& arguments) { return tools.Text(name, arguments); };
            const std::string owned = PathText(folder / DocumentFiles::PathOf(write.Owner));
            const std::string written = PathText(folder / DocumentFiles::PathOf(write.Written));

            text("new_document", R"({"width": 6, "height": 4, "name": "Owner"})");
            text("add_layer", R"({"name": "L2"})");
            text("save_document", "{\"path\": " + QuotedPath(write.Link ? written : owned) + "}");
            if (write.Link) {
                fs::create_directories(fs::path(owned).parent_path());
                fs::create_symlink(DocumentFiles::PathOf(written), DocumentFiles::PathOf(owned));
                text("close_document", "{}");
                text("open_document", "{\"path\": " + QuotedPath(owned) + "}");
            }
            const EditorSession::OpenPtr owner = session.Current();
            ASSERT_EQ(owner->Path, owned);
            ASSERT_FALSE(owner->History->IsModified());
            text("new_document", R"({"width": 3, "height": 3, "name": "Another"})");
            const std::string another = session.Current()->Id;

            const auto calls = testing::WriteCalls(write.Writer, owner->Id, another, QuotedPath(written));
            if (takenBack) {
                EXPECT_TRUE(call("batch", testing::FailingBatch(calls)).IsError);
            } else {
                for (const auto& [tool, arguments] : calls) text(tool, arguments);
            }

            for (const EditorSession::OpenPtr& open : session.Documents()) {
                if (open->Path && !open->History->IsModified()) {
                    EXPECT_TRUE(testing::FileHolds(*open->Path, *open->Document)) << open->Id;
                }
            }
            if (write.Writer != testing::FileWriter::Owner || takenBack) {
                EXPECT_EQ(owner->Path, owned);
                EXPECT_EQ(owner->History->IsModified(), testing::OpenOneFile(owned, written));
            }
            if (write.Link || std::string_view(write.Owner) == write.Written) {
                EXPECT_TRUE(testing::OpenOneFile(owned, written));
            }

            session.Dispose();
            fs::remove_all(folder);
        }
    }
}

// Two documents of one file (the second opened from its path or through a link) and the first saved to
// it: a save of what the file held (the first unchanged since it was opened, or changed and undone back)
// leaves the second reading saved and its file its own, as it is what the file holds; a save of other
// content leaves it unsaved and its file replaced. Plainly, in a batch that is kept and in one taken back.
// Two loads of one file never compare equal, so the second read unsaved after any save of the first.
TEST(SharedFileWritesTest, ASaveOfWhatTheFileHeldLeavesTheOtherDocumentsOfTheFile) {
    enum class First { Unchanged, ChangedAndUndone, Changed };
    enum class Run { Plainly, Kept, TakenBack };
    const struct {
        const char* name;
        First first;
    } changes[] = {{"unchanged", First::Unchanged},
                   {"changed and undone", First::ChangedAndUndone},
                   {"changed", First::Changed}};
    const fs::path folder = fs::temp_directory_path() / ("ormolite-rewrites-" + Guid::NewGuid().ToString());
    for (const bool link : {false, true}) {
        if (link && fs::path::preferred_separator == '\\') continue;  // the test makes links elsewhere
        for (const auto& change : changes) {
            for (const Run run : {Run::Plainly, Run::Kept, Run::TakenBack}) {
                SCOPED_TRACE(std::string(change.name) + (link ? ", the second through a link" : "") +
                             (run == Run::Kept ? ", in a batch kept" : run == Run::TakenBack ? ", in a batch taken back" : ""));
                fs::create_directories(folder);
                LiveBufferCheck live;
                ToolSession tools;
                EditorSession& session = tools.Session;
                const std::string file = PathText(folder / "A.orml");
                const std::string linked = PathText(folder / "link.orml");
                {
                    ToolSession maker;
                    maker.Text("new_document", R"({"width": 6, "height": 4, "name": "A"})");
                    maker.Text("save_document", "{\"path\": " + QuotedPath(file) + "}");
                }
                if (link) fs::create_symlink(DocumentFiles::PathOf(file), DocumentFiles::PathOf(linked));
                tools.Text("open_document", "{\"path\": " + QuotedPath(file) + "}");
                const EditorSession::OpenPtr first = session.Current();
                tools.Text("open_document", "{\"path\": " + QuotedPath(link ? linked : file) + "}");
                const EditorSession::OpenPtr second = session.Current();
                ASSERT_FALSE(*first->Document == *second->Document);  // two loads: no value compares them
                if (change.first != First::Unchanged) tools.Text("add_layer", R"({"document":")" + first->Id + R"("})");
                if (change.first == First::ChangedAndUndone) tools.Text("undo", R"({"document":")" + first->Id + R"("})");

                const std::string save = R"({"document":")" + first->Id + R"(","path":)" + QuotedPath(file) + "}";
                if (run == Run::Plainly) {
                    tools.Text("save_document", save);
                } else {
                    std::vector<std::pair<std::string, std::string>> calls{{"save_document", save}};
                    if (run == Run::Kept)
                        EXPECT_FALSE(tools.Call("batch", R"({"calls":[{"tool":"save_document","arguments":)" + save + "}]}").IsError);
                    else
                        EXPECT_TRUE(tools.Call("batch", testing::FailingBatch(calls)).IsError);
                }

                const bool replaced = change.first == First::Changed;
                const std::string described = tools.Text("get_document", R"({"document":")" + second->Id + R"("})");
                EXPECT_NE(described.find(replaced ? "\"unsaved_changes\": true" : "\"unsaved_changes\": false"),
                          std::string::npos) << described;
                EXPECT_EQ(second->FileReplaced, replaced);
                for (const EditorSession::OpenPtr& open : session.Documents()) {
                    if (open->Path && !open->History->IsModified()) {
                        EXPECT_TRUE(testing::FileHolds(*open->Path, *open->Document)) << open->Id;
                    }
                }
                session.Dispose();
                fs::remove_all(folder);
            }
        }
    }
}

// A save counts as a rewrite only while the file is what the saving document last read or wrote there,
// judged from the file itself: the first opened from A.orml (6 px wide), then the file changed by another
// program (its own project, 10 px wide with two layers, renamed over A.orml as programs save, or written
// into it in place), then the second opened from it (10 px), then the first saved to it unchanged. The
// file then holds the first's 6 px and the second is in no file: it reads unsaved, its file replaced.
// With nothing outside, or with the second's own unchanged save of A.orml before the first's, both
// hold what the file holds and the second reads saved. Plainly, in a batch kept and in one taken back.
TEST(SharedFileWritesTest, ASaveOverAFileAnotherProgramChangedLeavesTheOtherDocumentsUnsaved) {
    enum class Meanwhile { Nothing, RenamedOver, WrittenInPlace, SavedByTheSecond };
    enum class Run { Plainly, Kept, TakenBack };
    const struct {
        const char* name;
        Meanwhile meanwhile;
        bool secondUnsaved;
    } cases[] = {
        {"nothing outside", Meanwhile::Nothing, false},
        {"another program renamed its project over the file", Meanwhile::RenamedOver, true},
        {"another program wrote its project into the file", Meanwhile::WrittenInPlace, true},
        {"the second saved the file unchanged first", Meanwhile::SavedByTheSecond, false},
    };
    const fs::path folder = fs::temp_directory_path() / ("ormolite-outside-writes-" + Guid::NewGuid().ToString());
    for (const auto& c : cases) {
        for (const Run run : {Run::Plainly, Run::Kept, Run::TakenBack}) {
            SCOPED_TRACE(std::string(c.name) +
                         (run == Run::Kept ? ", in a batch kept" : run == Run::TakenBack ? ", in a batch taken back" : ""));
            fs::create_directories(folder);
            LiveBufferCheck live;
            ToolSession tools;
            EditorSession& session = tools.Session;
            const std::string file = PathText(folder / "A.orml");
            const std::string outside = PathText(folder / "outside.orml");
            {
                ToolSession maker;
                maker.Text("new_document", R"({"width": 6, "height": 4, "name": "A"})");
                maker.Text("save_document", "{\"path\": " + QuotedPath(file) + "}");
                maker.Text("new_document", R"({"width": 10, "height": 4, "name": "Outside"})");
                maker.Text("add_layer", R"({"name": "L2"})");
                maker.Text("save_document", "{\"path\": " + QuotedPath(outside) + "}");
            }
            tools.Text("open_document", "{\"path\": " + QuotedPath(file) + "}");
            const EditorSession::OpenPtr first = session.Current();
            if (c.meanwhile == Meanwhile::RenamedOver) {
                fs::rename(DocumentFiles::PathOf(outside), DocumentFiles::PathOf(file));
            } else if (c.meanwhile == Meanwhile::WrittenInPlace) {
                const std::string bytes = [&] {
                    std::ifstream in(DocumentFiles::PathOf(outside), std::ios::binary);
                    return std::string(std::istreambuf_iterator<char>(in), {});
                }();
                std::ofstream(DocumentFiles::PathOf(file), std::ios::binary | std::ios::trunc) << bytes;
            }
            tools.Text("open_document", "{\"path\": " + QuotedPath(file) + "}");
            const EditorSession::OpenPtr second = session.Current();
            const bool changed = c.meanwhile == Meanwhile::RenamedOver || c.meanwhile == Meanwhile::WrittenInPlace;
            ASSERT_EQ(second->Document->Width, changed ? 10 : 6);
            if (c.meanwhile == Meanwhile::SavedByTheSecond)
                tools.Text("save_document", R"({"document":")" + second->Id + R"(","path":)" + QuotedPath(file) + "}");

            const std::string save = R"({"document":")" + first->Id + R"(","path":)" + QuotedPath(file) + "}";
            if (run == Run::Plainly) {
                tools.Text("save_document", save);
            } else {
                std::vector<std::pair<std::string, std::string>> calls{{"save_document", save}};
                if (run == Run::Kept)
                    EXPECT_FALSE(tools.Call("batch", R"({"calls":[{"tool":"save_document","arguments":)" + save + "}]}").IsError);
                else
                    EXPECT_TRUE(tools.Call("batch", testing::FailingBatch(calls)).IsError);
            }

            EXPECT_TRUE(testing::FileHolds(file, *first->Document));
            const std::string described = tools.Text("get_document", R"({"document":")" + second->Id + R"("})");
            EXPECT_NE(described.find(c.secondUnsaved ? "\"unsaved_changes\": true" : "\"unsaved_changes\": false"),
                      std::string::npos) << described;
            EXPECT_EQ(second->FileReplaced, c.secondUnsaved);
            EXPECT_FALSE(first->History->IsModified());
            for (const EditorSession::OpenPtr& open : session.Documents()) {
                if (open->Path && !open->History->IsModified()) {
                    EXPECT_TRUE(testing::FileHolds(*open->Path, *open->Document)) << open->Id;
                }
            }
            session.Dispose();
            fs::remove_all(folder);
        }
    }
}

// Every write tells the documents the file it wrote, by the path it kept: a target through a folder that
// is not there and "..", or through the file itself and "..", names nothing once written, and a document
// opened through a link to that file kept reading saved while its path opened what the write put there.
// Each tool that writes (a generated picture's "save_to", an export, another document's save) through each
// target to the file of a document opened through each kind of link, plainly, in a batch that is kept and
// in one taken back: every document that reads saved is what its file holds when opened again, and the
// linked document reads unsaved.
TEST(WrittenTargetsTest, EveryDocumentThatReadsSavedIsWhatItsFileHolds) {
    if (fs::path::preferred_separator == '\\') GTEST_SKIP() << "The links are made elsewhere than Windows.";
    enum class Writer { Generator, Export, Save };
    const struct {
        const char* name;
        Writer writer;
        const char* file;  // the linked document's file, in real/: a picture's export needs a picture's name
    } writers[] = {
        {"generate_image save_to", Writer::Generator, "a.orml"},
        {"export_image", Writer::Export, "a.png"},
        {"save_document", Writer::Save, "a.orml"},
    };
    const struct {
        const char* name;
        std::string (*spell)(const std::string& real, const std::string& file);
    } targets[] = {
        {"through a missing folder and \"..\"", [](const std::string& real, const std::string& file) { return real + "/missing/../" + file; }},
        {"through the file itself and \"..\"", [](const std::string& real, const std::string& file) { return real + "/" + file + "/../" + file; }},
        {"plain", [](const std::string& real, const std::string& file) { return real + "/" + file; }},
    };
    const struct {
        const char* name;
        const char* opened;  // the linked document's path in the folder
    } links[] = {
        {"a link at the file's name", "link.orml"},
        {"a link to that link", "link2.orml"},
        {"a relative link", "relative.orml"},
    };
    enum class Run { Plainly, Kept, TakenBack };
    const Run runs[] = {Run::Plainly, Run::Kept, Run::TakenBack};
    const fs::path folder = fs::temp_directory_path() / ("ormolite-written-targets-" + Guid::NewGuid().ToString());
    for (const auto& writer : writers) {
        for (const auto& target : targets) {
            for (const auto& link : links) {
                for (const Run run : runs) {
                    SCOPED_TRACE(std::string(writer.name) + ", " + target.name + ", " + link.name +
                                 (run == Run::Kept ? ", in a batch kept" : run == Run::TakenBack ? ", in a batch taken back" : ""));
                    fs::create_directories(folder / "real");
                    LiveBufferCheck live;
                    ToolSession tools;
                    EditorSession& session = tools.Session;
                    const auto call = [&tools](const std::string& name, const std::string& arguments) { return tools.Call(name, arguments); };
                    const auto text = [&tools](const std::string& name, const std::string& arguments) { return tools.Text(name, arguments); };
                    const std::string real = PathText(folder / "real"), file = real + "/" + writer.file;
                    text("new_document", R"({"width": 6, "height": 4, "name": "Linked"})");
                    text("add_layer", R"({"name": "L2"})");
                    text("save_document", "{\"path\": " + QuotedPath(real + "/a.orml") + "}");
                    if (file != real + "/a.orml") fs::rename(real + "/a.orml", file);
                    fs::create_symlink(file, folder / "link.orml");
                    fs::create_symlink(folder / "link.orml", folder / "link2.orml");
                    fs::create_symlink(fs::path("real") / writer.file, folder / "relative.orml");
                    text("close_document", "{}");
                    const std::string opened = PathText(folder / link.opened);
                    text("open_document", "{\"path\": " + QuotedPath(opened) + "}");
                    const EditorSession::OpenPtr linked = session.Current();
                    ASSERT_FALSE(linked->History->IsModified());
                    text("new_document", R"({"width": 3, "height": 3, "name": "Writer"})");

                    const std::string written = QuotedPath(target.spell(real, writer.file));
                    std::pair<std::string, std::string> write;
                    switch (writer.writer) {
                        case Writer::Generator:
                            write = {"generate_image", R"({"prompt": "p", "add_layer": false, "save_to": )" + written + "}"};
                            break;
                        case Writer::Export: write = {"export_image", "{\"path\": " + written + "}"}; break;
                        case Writer::Save: write = {"save_document", "{\"path\": " + written + "}"}; break;
                    }
                    if (run == Run::Plainly) {
                        text(write.first, write.second);
                    } else if (run == Run::Kept) {
                        text("batch", R"({"calls": [{"tool": ")" + write.first + R"(", "arguments": )" + write.second + "}]}");
                    } else {
                        EXPECT_TRUE(call("batch", testing::FailingBatch({write})).IsError);
                    }

                    EXPECT_EQ(linked->Path, opened);
                    EXPECT_TRUE(linked->History->IsModified());
                    for (const EditorSession::OpenPtr& open : session.Documents()) {
                        if (open->Path && !open->History->IsModified()) {
                            EXPECT_TRUE(testing::FileHolds(*open->Path, *open->Document)) << open->Id;
                        }
                    }
                    session.Dispose();
                    fs::remove_all(folder);
                }
            }
        }
    }
}

// A save through a link and "..": the file written is the one the system reads at that path (".." leaves
// the link's target, not the link), the answer names the path as given, opening that path again gives
// the document, and nothing is written beside the link. An export the same.
TEST_F(DocumentToolsTest, ASaveThroughALinkAndDotDotWritesTheFileThePathNames) {
    if (fs::path::preferred_separator == '\\') GTEST_SKIP() << "Windows takes \"..\" by the names, before any link.";
    fs::create_directories(folder_ / "a" / "b" / "c");
    fs::create_directory_symlink(folder_ / "a" / "b" / "c", folder_ / "lnk");
    Text("new_document", R"({"width": 5, "height": 4, "name": "Linked"})");
    Text("add_layer", R"({"name": "Ink"})");
    const std::string project = Utf8(folder_ / "lnk" / ".." / "X.orml"), picture = Utf8(folder_ / "lnk" / ".." / "X.png");
    EXPECT_EQ(Text("save_document", "{\"path\": " + Quoted(project) + "}"), "Saved doc1 to " + project + ".");
    EXPECT_TRUE(Text("export_image", "{\"path\": " + Quoted(picture) + "}").starts_with("Exported 5\u00d74 to " + picture));
    EXPECT_EQ(Entries(folder_), (std::vector<std::string>{"a", "lnk"}));
    EXPECT_EQ(Entries(folder_ / "a" / "b"), (std::vector<std::string>{"X.orml", "X.png", "c"}));
    EXPECT_TRUE(Entries(folder_ / "a" / "b" / "c").empty());
    EXPECT_EQ(session_.Current()->Path, project);
    EXPECT_FALSE(session_.Current()->History->IsModified());
    EXPECT_TRUE(testing::FileHolds(project, *session_.Current()->Document));
    EXPECT_EQ(Summary("open_document", "{\"path\": " + Quoted(project) + "}"), "Opened " + project + " as doc2.");
    EXPECT_EQ(session_.Current()->Document->Layers.Count(), 2);
}

// Paths with a NUL character are refused before anything looks at them: the system would end the path
// there, after the extension was checked on the whole text.
TEST_F(DocumentToolsTest, PathsWithANulCharacterAreRefused) {
    const fs::path notes = folder_ / "notes.txt";
    WriteFile(notes, "keep");
    PixelBufferRef pixels = Filled(1, 1, 1, 2, 3, 255);
    std::vector<uint8_t> png = Png::Encode(*pixels);
    WriteFile(folder_ / "x.png", std::string(png.begin(), png.end()));
    Text("new_document", R"({"width":2,"height":2})");
    auto withNul = [](const fs::path& path, const char* tail) {
        std::string quoted = Quoted(path);
        return "{\"path\":" + quoted.substr(0, quoted.size() - 1) + "\\u0000" + tail + "\"}";
    };
    struct Case {
        const char* tool;
        std::string arguments;
    };
    const Case cases[] = {
        {"save_document", withNul(notes, ".orml")},
        {"export_image", withNul(notes, ".png")},
        {"open_document", withNul(folder_ / "x.png", "")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Refusal(c.tool, c.arguments), "'path' cannot contain a NUL character.") << c.tool;
    std::ifstream in(notes, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "keep");
    EXPECT_EQ(Entries(folder_), (std::vector<std::string>{"notes.txt", "x.png"}));
    EXPECT_EQ(session_.Documents().size(), 1u);
}

// A file is looked at before it is read whole: its size against the limit, then its first bytes.
TEST_F(DocumentToolsTest, ImageFilesAreCheckedBeforeTheyAreRead) {
    struct Case {
        const char* name;
        uint64_t size;
        std::string bytes;
        ProjectErrorKind kind;
        std::string message;
    };
    const Case cases[] = {
        {"huge.png", 3ull << 30, "", ProjectErrorKind::TooLarge,
         "This project exceeds the supported canvas, layer, file-size, or 100-megapixel limit (huge.png is 3221225472 bytes)."},
        {"just-over.png", DocumentFiles::MaxImageFileBytes + 1, "", ProjectErrorKind::TooLarge,
         "This project exceeds the supported canvas, layer, file-size, or 100-megapixel limit (just-over.png is 536870913 bytes)."},
        {"notes.png", 0, "plain text, no picture", ProjectErrorKind::MissingImage,
         "An image inside the project is missing or damaged (not an image). The current document has not been replaced."},
        {"empty.png", 0, "", ProjectErrorKind::MissingImage,
         "An image inside the project is missing or damaged (not an image). The current document has not been replaced."},
    };
    for (const Case& c : cases) {
        const fs::path path = folder_ / c.name;
        WriteFile(path, c.bytes);
        if (c.size) fs::resize_file(path, c.size);  // sparse: costs no disk
        ProjectException error = testing::ExpectThrow<ProjectException>([&] { Call("open_document", "{\"path\":" + Quoted(path) + "}"); });
        EXPECT_EQ(error.Kind(), c.kind) << c.name;
        EXPECT_EQ(error.Message(), c.message) << c.name;
        fs::remove(path);
    }
    EXPECT_TRUE(session_.Documents().empty());
}

// Manifests that are not JSON in the ways a damaged or foreign file is not: the project error that
// answers them carries no byte that is not UTF-8, and nothing after the top-level value is ignored.
TEST_F(DocumentToolsTest, DamagedManifestsAnswerWithValidText) {
    Text("new_document", R"({"width":2,"height":2,"background":"transparent","name":"Base"})");
    const fs::path base = folder_ / "base.orml";
    Text("save_document", "{\"path\":" + Quoted(base) + "}");
    std::string manifest;
    {
        std::unique_ptr<ZipReader> archive = ZipReader::Open(base);
        std::vector<uint8_t> bytes = archive->Read("manifest.json", *archive->EntrySize("manifest.json"));
        manifest.assign(bytes.begin(), bytes.end());
    }
    std::string badName = manifest;
    badName.insert(badName.find("\"Base") + 1, "\xFF");
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"smart quotes", "{\u201Cformat\u201D: 1}"},
        {"a byte that is not UTF-8 in a name", badName},
        {"a UTF-16 byte-order mark", "\xFF\xFE" + manifest},
        {"a NUL byte after the value", manifest + std::string("\0{}", 3)},
        {"text after the value", manifest + " {}"},
    };
    for (const Case& c : cases) {
        const fs::path path = folder_ / "damaged.orml";
        fs::remove(path);
        std::vector<uint8_t> bytes(c.text.begin(), c.text.end());
        testing::WriteZip(path, {{"manifest.json", bytes}});
        ProjectException error = testing::ExpectThrow<ProjectException>([&] { Call("open_document", "{\"path\":" + Quoted(path) + "}"); });
        EXPECT_EQ(error.Kind(), ProjectErrorKind::Invalid) << c.name;
        EXPECT_TRUE(IsValidUtf8(error.Message())) << c.name << ": " << error.Message();
    }
    // The manifest itself still opens.
    testing::WriteZip(folder_ / "again.orml", {{"manifest.json", std::vector<uint8_t>(manifest.begin(), manifest.end())}});
    EXPECT_EQ(Summary("open_document", "{\"path\":" + Quoted(folder_ / "again.orml") + "}"),
              "Opened " + Utf8(folder_ / "again.orml") + " as doc2.");
}

}  // namespace
}  // namespace ormolite
