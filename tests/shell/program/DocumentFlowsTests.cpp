/*
 * Tests DocumentFlows, which turns open, import, save, export, close and drop commands into file
 * dialogs, message boxes, sheets and tab changes. Each test builds documents in the canvas
 * fixture's View and queues what the user would choose in `dialogs.saves`, `dialogs.opens` and
 * `messages.answers`. It then calls one flow and checks the files in a temporary folder, each
 * tab's path, modified state and PSD flag, and the texts recorded in `messages.shown` and
 * `messages.questions`. Some tests attach a Chrome, so notices, JPEG options and the new-canvas
 * size go through sheets instead of message boxes. Language scopes fix the localized texts, which
 * the tests compare word for word.
 */
#include "shell/program/DocumentFlows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "core/base/Utf16.h"
#include "core/project/DocumentFiles.h"
#include "core/project/Png.h"
#include "core/project/ProjectException.h"
#include "core/psd/PsdExport.h"
#include "core/workspace/BasicEditorServices.h"
#include "core/workspace/SessionFiles.h"
#include "shell/chrome/Chrome.h"
#include "shell/chrome/JpegSheet.h"
#include "shell/chrome/SizeSheets.h"
#include "shell/platform/ClipboardImages.h"
#include "tests/Fixtures.h"
#include "tests/core/project/FileSpellings.h"
#include "tests/shell/canvas/CanvasTestSupport.h"
#include "tests/shell/chrome/ChromeFakes.h"
#include "tests/shell/program/FlowFakes.h"

namespace ormolite::shell {
namespace {

namespace fs = std::filesystem;
using namespace ormolite::shell::testing;
using ormolite::testing::PsdFixture;

// PNG decoding from the core; JPEG "encoding" that records its arguments; an installed-font list.
class TestServices final : public BasicEditorServices {
public:
    // Holds one entry per EncodeJpeg call, in call order. It is mutable because the override is
    // const, and tests compare it to check the size, quality and background the flow passed.
    mutable std::vector<std::string> jpegCalls;
    std::optional<std::vector<uint8_t>> EncodeJpeg(const PixelBuffer& pixels, double quality, double red, double green,
                                                   double blue) const override {
        // The entry is "WxH qQ R,G,B". For example, a 6 x 4 flattened document at quality 0.9 over
        // white gives "6x4 q0.9 1,1,1", as the export test expects.
        jpegCalls.push_back(std::to_string(pixels.Width()) + "x" + std::to_string(pixels.Height()) + " q" +
                            FormatDouble(quality) + " " + FormatDouble(red) + "," + FormatDouble(green) + "," +
                            FormatDouble(blue));
        // These fixed bytes are not a real JPEG. Tests compare the written file to them to show
        // the flow stores exactly what the encoder returned.
        return std::vector<uint8_t>{0xFF, 0xD8, 0x42, 0xFF, 0xD9};
    }
};

// Reads every byte in binary mode. If the file cannot be opened, the iterators meet at once and
// the vector is empty.
std::vector<uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Writes the bytes verbatim in binary mode and truncates any file already at that path.
void WriteAll(const fs::path& path, std::span<const uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Builds a solid picture of the given size and encodes it with the core's PNG encoder. Tests pass
// different red values so the pictures' pixels differ.
std::vector<uint8_t> PngOf(int32_t width, int32_t height, uint8_t red) {
    PixelBufferRef pixels = ormolite::testing::Filled(width, height, red, 0, 0, 255);
    return Png::Encode(*pixels.Get());
}

// Fixture whose View comes from CanvasFixture. Every test gets its own temporary folder and its
// own scripted dialogs and messages, which record what they were asked and answer from queues.
class DocumentFlowsTest : public CanvasFixture {
protected:
    // gtest makes a new fixture per test, so each test gets a fresh GUID-named folder under the
    // system temp directory and tests cannot see each other's files.
    fs::path folder = fs::temp_directory_path() / ("ormolite-flows-" + Guid::NewGuid().ToString());
    TestServices services;
    ScriptedDialogs dialogs;
    ScriptedMessages messages;
    // Kept in a unique_ptr so that TearDown can destroy it before the canvas fixture tears down
    // the View it was built on.
    std::unique_ptr<DocumentFlows> flows = std::make_unique<DocumentFlows>(*View, services, dialogs, messages);

    // The folder must exist before any helper writes into it.
    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override {
        // Destruction order matters: flows first, then the canvas fixture, and the folder last.
        // The error_code overload keeps a failed delete from throwing out of TearDown.
        flows.reset();
        CanvasFixture::TearDown();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // Names are UTF-8 whatever the system's code page.
    fs::path File(const std::string& name) const { return folder / DocumentFiles::PathOf(name); }
    // Gives the text form of the path that flows and dialogs take, built from the same UTF-8 name.
    std::string PathOf(const std::string& name) const { return PathText(File(name)); }
    // Writes a decodable PNG, 4 x 3 by default, and returns its path text. Callers that need the
    // size checked pass width and height.
    std::string Png(const std::string& name, int32_t width = 4, int32_t height = 3, uint8_t red = 200) {
        WriteAll(File(name), PngOf(width, height, red));
        return PathOf(name);
    }
    // Writes plain text under any name, so that every decoder the name's extension selects fails
    // on it. This drives the failure paths for each file kind.
    std::string Garbage(const std::string& name) {
        const std::string text = "this is not what the name says";
        WriteAll(File(name), std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
        return PathOf(name);
    }
    // A project file of one 6 x 5 pixel layer.
    std::string Project(const std::string& name) {
        // One 6 x 5 opaque blue layer. Tests that open this file check the tab and its title, not
        // the pixels.
        const CanvasDocumentPtr document = MakeDocument(6, 5, {PixelLayer("Base", 6, 5, Rgba{0, 0, 255, 255})});
        DocumentFiles::SaveProject(*document, std::nullopt, File(name));
        // Once the project file is written, the buffers that DocumentHistory::BuffersOf finds for
        // the document are released, because tests work only from the file.
        for (const PixelBufferPtr& buffer : DocumentHistory::BuffersOf(document.get())) buffer->Release();
        return PathOf(name);
    }
    // Counts the View's open tabs. An open, close or failed flow shows up here.
    size_t TabCount() { return View->Tabs().size(); }
    // A change of the active document that the history records.
    void Change() { View->AddLayer(); }
    // Collects the texts of shown messages in display order, for whole-vector comparison.
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& shown : messages.shown) texts.push_back(shown.text);
        return texts;
    }
};

// ---- Dialogs ----

TEST_F(DocumentFlowsTest, FilterStringsListEveryDialogsFiltersInOrderEndingInTwoNuls) {
    using D = DocumentFlows::Dialog;
    // The image pattern list appears inside several filters. It is kept once here so the expected
    // strings stay in step.
    const std::string images = "*.png;*.jpg;*.jpeg;*.tif;*.tiff;*.bmp;*.gif;*.heic";
    // A one-character string holding NUL. In these filter strings, each description and each
    // pattern list ends in one NUL, and the whole string ends in a second NUL.
    const std::string z(1, '\0');
    const struct {
        D dialog;
        std::string expected;
    } cases[] = {
        {D::Open, "All supported files (*.orml;*.psd;*.psb;" + images.substr(0) + ")" + z + "*.orml;*.psd;*.psb;" +
                      images + z + "Ormolite project (*.orml)" + z + "*.orml" + z + "PSD document (*.psd;*.psb)" + z +
                      "*.psd;*.psb" + z + "Images (" + images + ")" + z + images + z + z},
        {D::ImportImages, "Images (" + images + ")" + z + images + z + z},
        {D::SaveAsProject, "Ormolite project (*.orml)" + z + "*.orml" + z + "PSD document (*.psd)" + z + "*.psd" + z + z},
        {D::SaveAsOther, "PSD document (*.psd)" + z + "*.psd" + z + "Ormolite project (*.orml)" + z + "*.orml" + z + z},
        {D::ExportPsd, "PSD document (*.psd)" + z + "*.psd" + z + z},
        {D::ExportPng, "PNG image (*.png)" + z + "*.png" + z + z},
        {D::ExportJpeg, "JPEG image (*.jpg;*.jpeg)" + z + "*.jpg;*.jpeg" + z + z},
    };
    // With English active the descriptions compare literally. The Korean check below shows only
    // that the PNG description comes from the localizer and not a fixed English string.
    LanguageScope english(Language::English);
    for (const auto& c : cases) {
        const std::vector<FileFilter> filters = DocumentFlows::Filters(c.dialog);
        // The dialog's enum value is printed on failure, so a mismatch names its case.
        EXPECT_EQ(DocumentFlows::FilterString(filters), c.expected) << static_cast<int>(c.dialog);
    }
    LanguageScope korean(Language::Korean);
    const std::vector<FileFilter> filters = DocumentFlows::Filters(D::ExportPng);
    EXPECT_EQ(filters[0].Description, Localizer::Text(TextKey::FileTypePng, Language::Korean));
    EXPECT_NE(filters[0].Description, "PNG image");
}

// FileNameFrom strips the characters Windows refuses, including controls such as tab and \x01,
// keeps other scripts and spaces, and limits the name to 255 UTF-16 units.
TEST_F(DocumentFlowsTest, SuggestedNamesLoseTheCharactersWindowsRefusesAndStopAt255Units) {
    EXPECT_EQ(DocumentFlows::FileNameFrom("a:b*c?d\"e<f>g|h\\i/j\tk\x01l"), "abcdefghijkl");
    EXPECT_EQ(DocumentFlows::FileNameFrom("사진 1.2"), "사진 1.2");
    // The 254 'x' take 254 units. The emoji is a surrogate pair of two units, which would make
    // 256, so it is dropped whole rather than split, and nothing after it is kept either.
    const std::string longName = std::string(254, 'x') + "\U0001F600" + "tail";
    const std::string cut = DocumentFlows::FileNameFrom(longName);
    EXPECT_EQ(cut, std::string(254, 'x'));  // the pair would end at 256 units: it is left out whole
    // Plain ASCII is cut at exactly 255 units, one unit per character.
    EXPECT_EQ(Utf16Length(DocumentFlows::FileNameFrom(std::string(300, 'y'))), 255);
}

// A name for a tab whose file another write replaced: numbered past every name the folder has, bare or as
// a project or PSD (in the folder's own letter case rules), cleaned and short enough for its extension.
TEST_F(DocumentFlowsTest, FreeNamesAreNumberedPastEveryNameTheFolderHas) {
    // Each case lists files present in the folder, a title, and the free name expected for that
    // title.
    const struct {
        const char* name;
        std::vector<std::string> files;
        std::string title, expected;
    } cases[] = {
        {"nothing numbered yet", {"A.orml"}, "A", "A (2)"},
        {"taken as a project, a PSD and bare", {"A.orml", "A (2).orml", "A (3).psd", "A (4)"}, "A", "A (5)"},
        {"a picture of the name takes nothing", {"A (2).png"}, "A", "A (2)"},
        {"a gap is used", {"A (3).orml"}, "A", "A (2)"},
        {"a numbered title goes on from its number", {"A (2).orml"}, "A (2)", "A (3)"},
        {"past a taken number", {"A (2).orml", "A (3).orml"}, "A (2)", "A (4)"},
        {"not numbered so", {}, "A (x)", "A (x) (2)"},
        {"a title no name can carry whole", {}, "a:b*c", "abc (2)"},
        {"Korean", {"사진 (2).orml"}, "사진", "사진 (3)"},
    };
    // SCOPED_TRACE names the case on failure. Files are created before and removed after each
    // case, so every case sees only its own files.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Contents don't matter to FreeName; only the names in the folder count, so one byte is
        // enough.
        for (const std::string& file : c.files) WriteAll(File(file), std::vector<uint8_t>{1});
        EXPECT_EQ(DocumentFlows::FreeName(PathText(folder), c.title), c.expected);
        for (const std::string& file : c.files) fs::remove(File(file));
    }
    // Room is left for the number and the extension: the name stays within 255 units with either.
    const std::string longTitle(300, 'y');
    // 300 'y' cannot fit. Trimmed to 246, plus " (2)" (4 units), the name is 250 units, leaving
    // exactly 5 for ".orml" and 255 in all.
    const std::string first = DocumentFlows::FreeName(PathText(folder), longTitle);
    EXPECT_EQ(first, std::string(246, 'y') + " (2)");
    // With the "(2)" name now taken as a project, the next free name keeps the same 246-unit base
    // and takes "(3)".
    WriteAll(File(first + ".orml"), std::vector<uint8_t>{1});
    EXPECT_EQ(DocumentFlows::FreeName(PathText(folder), longTitle), std::string(246, 'y') + " (3)");
    // A folder that cannot be read takes no name.
    EXPECT_EQ(DocumentFlows::FreeName(PathText(folder / "missing"), "A"), "A (2)");
}

// Save on a document without a path falls back to Save As. Which filter comes first and which
// extension is suggested depends on whether the tab's path is a project.
TEST_F(DocumentFlowsTest, SaveOffersPsdFirstUnlessTheDocumentIsAProject) {
    LanguageScope english(Language::English);
    OpenDocument(8, 8, {PixelLayer("A", 8, 8)});
    flows->Save();  // never saved: Save As with PSD first, cancelled
    // Only one dialog was asked, and it was a save dialog.
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_TRUE(dialogs.asked[0].save);
    EXPECT_EQ(dialogs.asked[0].filters[0].Patterns, "*.psd");
    EXPECT_EQ(dialogs.asked[0].extension, "psd");
    EXPECT_EQ(dialogs.asked[0].suggested, "Untitled");

    // The scripted save dialog returns the next queued path. Queuing one here lets the following
    // SaveAs write the file.
    dialogs.saves.push_back(PathOf("kept.orml"));
    flows->SaveAs();
    EXPECT_TRUE(fs::exists(folder / "kept.orml"));
    EXPECT_EQ(View->Path(), PathOf("kept.orml"));
    flows->SaveAs();  // now a project: project first, its name suggested
    ASSERT_EQ(dialogs.asked.size(), 3u);
    EXPECT_EQ(dialogs.asked[2].filters[0].Patterns, "*.orml");
    EXPECT_EQ(dialogs.asked[2].extension, "orml");
    EXPECT_EQ(dialogs.asked[2].suggested, "kept");

    // Nothing is queued, so both export dialogs are cancelled. Only what they were asked is
    // checked: PNG for the PNG export, and the tab's name suggested for the PSD export.
    flows->ExportPng();
    flows->ExportPsd();
    EXPECT_EQ(dialogs.asked[3].extension, "png");
    EXPECT_EQ(dialogs.asked[4].extension, "psd");
    EXPECT_EQ(dialogs.asked[4].suggested, "kept");
}

// ---- Opening ----

TEST_F(DocumentFlowsTest, OpensEachKindAsATab) {
    // Project files with lower- and upper-case extensions, a picture whose name has an inner dot,
    // and PSD and PSB copies with mixed-case extensions.
    const std::string project = Project("work.orml");
    const std::string upperProject = Project("WORK2.ORML");
    const std::string picture = Png("photo.final.png", 7, 3);
    fs::copy_file(PsdFixture("2layers.psd"), folder / "Two.Psd");
    fs::copy_file(PsdFixture("2layers.psb"), folder / "big.PSB");
    // keptPath is the path the tab keeps for later saves. It is empty for a PSB and for a picture,
    // so Save on those must ask where to write.
    const struct {
        std::string path;
        std::optional<std::string> keptPath;
        bool psd;
        std::string title;
    } cases[] = {
        {project, project, false, "work"},
        {upperProject, upperProject, false, "WORK2"},
        {PathOf("Two.Psd"), PathOf("Two.Psd"), true, "Two"},
        {PathOf("big.PSB"), std::nullopt, true, "big"},  // Save must ask: PSB is not written
        {picture, std::nullopt, false, "photo.final"},
    };
    // Each open adds a tab and makes it the one shown, so View reflects the case just opened. A
    // freshly opened file is never modified.
    for (const auto& c : cases) {
        ASSERT_TRUE(flows->OpenPath(c.path)) << c.path;
        EXPECT_EQ(View->Path(), c.keptPath) << c.path;
        EXPECT_EQ(View->OpenedAsPsd(), c.psd) << c.path;
        EXPECT_EQ(View->Title(), c.title) << c.path;
        EXPECT_FALSE(View->History().IsModified()) << c.path;
    }
    // Each case opened a tab of its own.
    EXPECT_EQ(TabCount(), std::size(cases));
    EXPECT_TRUE(messages.shown.empty()) << messages.shown[0].text;
    // The picture is one layer of its own size at 72 pixels per inch, named after the file.
    const CanvasDocument& image = *View->Document();
    EXPECT_EQ(image.Width, 7);
    EXPECT_EQ(image.Height, 3);
    EXPECT_EQ(image.Resolution, 72);
    ASSERT_EQ(image.Layers.Count(), 1u);
    EXPECT_EQ(image.Layers[0]->Name, "photo.final");
}

// The document is changed first, so the test can show that a failed open leaves the tab modified
// as well as untouched.
TEST_F(DocumentFlowsTest, AFileThatCannotBeOpenedIsReportedAndNothingIsLost) {
    OpenDocument(8, 8, {PixelLayer("A", 8, 8)});
    Change();
    // A snapshot of the View, compared after each failed open to show nothing changed.
    const ViewState before = ViewState::Of(*View);
    const struct {
        std::string path;
        Language language;
        std::string text;
    } cases[] = {
        {Garbage("broken.orml"), Language::English,
         "broken.orml could not be opened.\n\nIt is not a Ormolite project, or it is damaged."},
        {Garbage("broken.psd"), Language::English,
         "broken.psd could not be opened.\n\nIt is not a PSD this program can read, or it is damaged."},
        {Garbage("broken.png"), Language::English, "broken.png could not be opened.\n\nThe image could not be read."},
        {PathOf("absent.png"), Language::English, "absent.png could not be opened.\n\nThe image could not be read."},
        // Wider than a document may be: refused from the header, before its pixels are taken.
        {Png("wide.png", 30'001, 1), Language::English,
         "wide.png could not be opened.\n\nIt is larger than a project may be."},
        {Garbage("깨짐.png"), Language::Korean, ""},
    };
    // messages.shown is cleared per case, so exactly one error box is expected for each failed
    // open. The tab count stays 1 throughout.
    for (const auto& c : cases) {
        LanguageScope language(c.language);
        messages.shown.clear();
        EXPECT_FALSE(flows->OpenPath(c.path));
        ASSERT_EQ(messages.shown.size(), 1u) << c.path;
        EXPECT_EQ(messages.shown[0].title, Localizer::Text(TextKey::AppTitle));
        // For Korean, the expected text is built the same way as English: the localized
        // cannot-open line with the file name, a blank line, and the localized unreadable-image
        // reason.
        const std::string expected =
            c.language == Language::English
                ? c.text
                : Localizer::Format(TextKey::ErrorCannotOpen, "깨짐.png") + "\n\n" +
                      std::string(Localizer::Text(TextKey::ErrorImageUnreadable));
        EXPECT_EQ(messages.shown[0].text, expected);
        EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);
        EXPECT_EQ(TabCount(), 1u);
        EXPECT_EQ(ViewState::Of(*View), before) << c.path;
        EXPECT_TRUE(View->History().IsModified());
    }
    // This confirms the Korean table differs from English, so the Korean case really tests the
    // localized text.
    EXPECT_NE(Localizer::Text(TextKey::ErrorCannotOpen, Language::Korean),
              Localizer::Text(TextKey::ErrorCannotOpen, Language::English));
}

TEST_F(DocumentFlowsTest, ReportDetailsFollowTheProjectErrorsKind) {
    LanguageScope english(Language::English);
    const struct {
        TextKey key;
        std::string path;
        std::function<void()> raise;
        std::string text;
    } cases[] = {
        {TextKey::ErrorCannotOpen, "/a/new.orml", [] { throw ProjectException::UnsupportedVersion(9); },
         "new.orml could not be opened.\n\nIt was saved in a newer format (9) than this version reads."},
        {TextKey::ErrorCannotOpen, "/a/p.orml", [] { throw ProjectException::MissingImage("layer.png"); },
         "p.orml could not be opened.\n\nAn image it refers to is missing."},
        {TextKey::ErrorCannotOpen, "/a/p.jpg", [] { throw ProjectException::MissingImage("not an image"); },
         "p.jpg could not be opened.\n\nThe image could not be read."},
        {TextKey::ErrorCannotOpen, "/a/huge.png", [] { throw ProjectException::TooLarge("40000 x 40000"); },
         "huge.png could not be opened.\n\nIt is larger than a project may be."},
        {TextKey::ErrorCannotOpen, "/a/x.PSB", [] { throw ProjectException::Invalid("PSD: bad"); },
         "x.PSB could not be opened.\n\nIt is not a PSD this program can read, or it is damaged."},
        // A failed save gives its reason.
        {TextKey::ErrorCannotSave, "/a/out.psd", [] { throw IoError("The disk is full."); },
         "out.psd could not be saved.\n\nThe disk is full."},
        {TextKey::ErrorCannotSave, "/a/out.orml", [] { throw AccessDeniedError("Access to /a/out.orml is denied."); },
         "out.orml could not be saved.\n\nAccess to /a/out.orml is denied."},
        {TextKey::ErrorCannotSave, "/a/big.orml", [] { throw ProjectException::TooLarge("40000 x 40000"); },
         "big.orml could not be saved.\n\nIt is larger than a project may be."},
    };
    // Each case throws its error, and the caught std::exception goes to ReportText together with
    // the case's key and path.
    for (const auto& c : cases) {
        try {
            c.raise();
        } catch (const std::exception& error) {
            EXPECT_EQ(DocumentFlows::ReportText(c.key, c.path, error), c.text);
        }
    }
}

// Opens PSD fixtures until one produces a notice about what could not be imported exactly, then
// checks that notice's icon and opening text.
TEST_F(DocumentFlowsTest, PsdNoticesAfterOpeningAndQuietShowsNothing) {
    LanguageScope english(Language::English);
    // Fixtures whose import cannot carry everything.
    std::string noted;
    for (const char* name : {"artboard-bgcolor.psd", "clip-adjustment.psd", "advanced-blending.psd"}) {
        messages.shown.clear();
        ASSERT_TRUE(flows->OpenPath(PathText(PsdFixture(name))));
        if (!messages.shown.empty()) {
            noted = name;
            break;
        }
    }
    ASSERT_FALSE(noted.empty()) << "no fixture gave a notice";
    ASSERT_EQ(messages.shown.size(), 1u);
    const std::string& text = messages.shown[0].text;
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Information);
    // rfind with position 0 tests for a prefix: the file name, the opened-notice sentence, a blank
    // line, and a bullet before the first note.
    EXPECT_EQ(text.rfind(noted + " is open, but some of it could not come across exactly:\n\n\u2022 ", 0), 0u) << text;

    // The fifth constructor argument makes a quiet flow. The opens below show no message, whether
    // they succeed or fail.
    DocumentFlows quiet(*View, services, dialogs, messages, true);
    messages.shown.clear();
    const size_t tabs = TabCount();
    EXPECT_TRUE(quiet.OpenPath(PathText(PsdFixture(noted))));
    EXPECT_FALSE(quiet.OpenPath(Garbage("bad.orml")));
    EXPECT_TRUE(messages.shown.empty());
    // Only the PSD opened. The garbage project failed silently and added no tab.
    EXPECT_EQ(TabCount(), tabs + 1);
}

// ShowNotes shows nothing when the notes are empty, even with a missing font given. With a
// FontMissing note, the fonts are listed on an indented "Not installed:" line.
TEST_F(DocumentFlowsTest, NoticesWithoutNotesShowNothingEvenWithMissingFonts) {
    const std::vector<std::string> fonts{"MissingSans"};
    flows->ShowNotes(PsdNotes{}, TextKey::PsdNotesOpened, "/x/a.psd", fonts);
    EXPECT_TRUE(messages.shown.empty());
    PsdNotes notes;
    notes.Note(PsdNote::FontMissing);
    LanguageScope english(Language::English);
    flows->ShowNotes(notes, TextKey::PsdNotesOpened, "/x/a.psd", fonts);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.shown[0].text.find("\n   Not installed: MissingSans"), std::string::npos);
}

// Import reads every chosen file, reports each one that fails, and adds the rest as layers in a
// single undo step.
TEST_F(DocumentFlowsTest, ImportAddsTheImagesThatDecodeInOneStep) {
    OpenDocument(20, 20, {PixelLayer("Base", 20, 20)});
    const size_t steps = View->History().UndoEntries().size();
    // dialogs.opens takes one list per open dialog, here a multi-selection of three files with a
    // garbage file in the middle.
    dialogs.opens.push_back({Png("one.png"), Garbage("two.png"), Png("three.png")});
    LanguageScope english(Language::English);
    flows->ImportImages();
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_TRUE(dialogs.asked[0].many);
    EXPECT_EQ(Texts(), std::vector<std::string>{"two.png could not be opened.\n\nThe image could not be read."});
    // Two layers were added, yet the history grew by exactly one entry.
    EXPECT_EQ(View->History().UndoEntries().size(), steps + 1);
    ASSERT_EQ(View->Document()->Layers.Count(), 3u);
    // Layer 0 is Base. Imported layers follow in selection order and are named after their files
    // without the extension.
    EXPECT_EQ(View->Document()->Layers[1]->Name, "one");
    EXPECT_EQ(View->Document()->Layers[2]->Name, "three");

    // Without a document there is nothing to import into: no dialog.
    View->Close();
    // With no document open, ImportImages returns before asking, so the dialog count stays at one.
    flows->ImportImages();
    EXPECT_EQ(dialogs.asked.size(), 1u);
}

// ---- Saving and exporting ----

TEST_F(DocumentFlowsTest, SavesWriteTheKindTheNameSaysAndMarkTheTabSaved) {
    // Each case writes the same document under a new name. The kind of file written and the tab's
    // state after the save are checked.
    OpenDocument(8, 8, {PixelLayer("A", 8, 8, Rgba{255, 0, 0, 255})});
    Change();
    const struct {
        std::string name;
        bool project;
    } cases[] = {{"doc.psd", false}, {"doc.orml", true}, {"doc.data", true}, {"DOC2.PSD", false}};
    for (const auto& c : cases) {
        // The document is changed before every write, so each successful Write must clear
        // IsModified itself.
        Change();
        ASSERT_TRUE(flows->Write(PathOf(c.name))) << c.name;
        const std::vector<uint8_t> bytes = ReadAll(File(c.name));
        ASSERT_GE(bytes.size(), 4u);
        // A project starts with the ZIP signature "PK", and a PSD starts with "8BPS".
        if (c.project)
            EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 2), "PK") << c.name;
        else
            EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "8BPS") << c.name;
        EXPECT_FALSE(View->History().IsModified()) << c.name;
        EXPECT_EQ(View->Path(), PathOf(c.name));
        // The tab's PSD flag follows the kind just written, so the next Save writes that kind
        // again.
        EXPECT_EQ(View->OpenedAsPsd(), !c.project);
    }
    // The PSD is the exporter's own bytes, byte for byte.
    const fs::path copy = folder / "direct.psd";
    // The document hasn't changed since the DOC2.PSD write, so exporting it directly must give
    // identical bytes.
    PsdExport::Save(*View->Document(), copy);
    EXPECT_EQ(ReadAll(copy), ReadAll(folder / "DOC2.PSD"));
    EXPECT_TRUE(messages.shown.empty());
    // Nothing temporary is left beside the files.
    for (const auto& entry : fs::directory_iterator(folder)) {
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
        EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
    }
}

TEST_F(DocumentFlowsTest, APsdThatCannotCarryEverythingIsWrittenButLeavesTheTabUnsaved) {
    LanguageScope english(Language::English);
    // The top layer clips to the bottom one past a layer between them: the PSD bakes that clipping.
    const ImageLayerPtr bottom = PixelLayer("Bottom", 8, 8);
    const ImageLayerPtr middle = PixelLayer("Middle", 8, 8);
    ImageLayer top = *PixelLayer("Top", 8, 8);
    top.MaskSourceId = bottom->Id;
    OpenDocument(8, 8, {bottom, middle, std::make_shared<const ImageLayer>(top)});
    View->SetResolution(144);  // a change that leaves the layers as they are
    ASSERT_TRUE(View->History().IsModified());
    ASSERT_TRUE(View->Document()->Layers[2]->MaskSourceId);
    dialogs.saves.push_back(PathOf("lossy.psd"));
    flows->Save();
    EXPECT_TRUE(fs::exists(folder / "lossy.psd"));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text.rfind("lossy.psd is saved, but some of it could not go across exactly:\n\n", 0), 0u);
    // The PSD is on disk, but the tab stays modified and keeps no path, so a later Save or close
    // still asks.
    EXPECT_TRUE(View->History().IsModified());
    EXPECT_EQ(View->Path(), std::nullopt);
    // Closing still asks; Yes writes it again, tells what was left out and that nothing closed, and keeps
    // the tab, still unsaved.
    messages.answers.push_back(MessageAnswer::Yes);
    dialogs.saves.push_back(PathOf("lossy.psd"));
    // ConfirmDiscard returns false even though the file was written again, because the save still
    // left things out.
    EXPECT_FALSE(flows->ConfirmDiscard());
    EXPECT_EQ(messages.questions.size(), 1u);
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[1].text.rfind("lossy.psd is saved, but some of it could not go across exactly:\n\n", 0), 0u);
    EXPECT_TRUE(messages.shown[1].text.ends_with("\n\nNothing was closed, so what was left out is not lost: Save As "
                                                 "an Ormolite project (.orml) keeps all of it, or close again and "
                                                 "answer No to close without it."))
        << messages.shown[1].text;
    EXPECT_TRUE(View->History().IsModified());
    // No closes it.
    messages.answers.push_back(MessageAnswer::No);
    // Answering No discards the changes, and ConfirmDiscard returns true.
    EXPECT_TRUE(flows->ConfirmDiscard());
}

TEST_F(DocumentFlowsTest, FailedSavesReportAndKeepTheTabAndTheOldFile) {
    LanguageScope english(Language::English);
    // The tab has a path (old.orml), which lets the test show that failed writes keep it.
    OpenDocument(8, 8, {PixelLayer("A", 8, 8)}, PathOf("old.orml"));
    Change();
    fs::create_directories(folder / "taken.psd");  // a folder where the file would go
    const std::vector<uint8_t> old{1, 2, 3};
    // An existing PSB with known bytes. It must survive both the Write and the export below.
    WriteAll(folder / "keep.psb", old);
    const struct {
        std::string name;
        std::string text;
        std::string reason;  // a word of the reason the box gives
    } cases[] = {
        {"taken.psd", "taken.psd could not be saved.\n\n", "taken.psd"},
        // PSD data under a PSB name would be misread.
        {"keep.psb", "keep.psb could not be saved.\n\n", "A PSB file cannot be written"},
    };
    for (const auto& c : cases) {
        messages.shown.clear();
        // Each Write fails and shows one error box. The box starts with the cannot-save line, and
        // the reason, checked after that line, contains the given words.
        EXPECT_FALSE(flows->Write(PathOf(c.name)));
        ASSERT_EQ(Texts().size(), 1u);
        EXPECT_EQ(Texts()[0].rfind(c.text, 0), 0u) << Texts()[0];
        EXPECT_NE(Texts()[0].find(c.reason, c.text.size()), std::string::npos) << Texts()[0];
        EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);
        EXPECT_TRUE(View->History().IsModified());
        // The tab keeps its old path and project kind after the failure.
        EXPECT_EQ(View->Path(), PathOf("old.orml"));
        EXPECT_FALSE(View->OpenedAsPsd());
    }
    EXPECT_TRUE(fs::is_directory(folder / "taken.psd"));
    EXPECT_EQ(ReadAll(folder / "keep.psb"), old);
    dialogs.saves.push_back(PathOf("keep.psb"));
    // Export as PSD to the PSB name is refused too, and the old bytes stay.
    flows->ExportPsd();
    EXPECT_EQ(ReadAll(folder / "keep.psb"), old);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
    // Only the taken.psd folder and keep.psb remain: the failed writes left no other file, and
    // old.orml was never created.
    EXPECT_EQ(left.size(), 2u);
}

TEST_F(DocumentFlowsTest, ExportsWritePicturesWithoutTouchingTheTab) {
    OpenDocument(6, 4, {PixelLayer("A", 6, 4, Rgba{0, 128, 0, 255})}, PathOf("doc.orml"));
    Change();
    // Four queued paths, taken in order by the four dialogs below.
    dialogs.saves = {PathOf("out.png"), PathOf("typed.bmp"), PathOf("out.psd"), PathOf("out.jpg")};
    flows->ExportPng();
    // The second PNG export is typed as .bmp, yet it must still hold PNG bytes.
    flows->ExportPng();
    flows->ExportPsd();
    flows->ExportJpeg();  // without the chrome: quality 0.9 over white, then the dialog
    // The expected PNG is the flattened document encoded directly.
    PixelBufferRef flat = SessionFiles::Flatten(*View->Document());
    const std::vector<uint8_t> png = Png::Encode(*flat.Get());
    EXPECT_EQ(ReadAll(folder / "out.png"), png);
    EXPECT_EQ(ReadAll(folder / "typed.bmp"), png);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ReadAll(folder / "out.psd").data()), 4), "8BPS");
    EXPECT_EQ(ReadAll(folder / "out.jpg"), (std::vector<uint8_t>{0xFF, 0xD8, 0x42, 0xFF, 0xD9}));
    // Without a chrome, one JPEG call is made with quality 0.9 and a white background (1,1,1). The
    // dialog's suggested extension is "jpg".
    EXPECT_EQ(services.jpegCalls, std::vector<std::string>{"6x4 q0.9 1,1,1"});
    EXPECT_EQ(dialogs.asked.back().extension, "jpg");
    // Exports leave the tab's path, modified state and PSD flag as they were.
    EXPECT_EQ(View->Path(), PathOf("doc.orml"));
    EXPECT_TRUE(View->History().IsModified());
    EXPECT_FALSE(View->OpenedAsPsd());
    EXPECT_TRUE(messages.shown.empty());
}

// The window's own Save and Export as PSD over the file of another tab, the path spelled another way: that
// tab reads unsaved (its file holds the other document now), the saved tab reads saved, and every tab that
// reads saved is what its file holds. The first tab (layers Paper and Ink) was saved to A as the file
// dialog writes the path.
TEST_F(DocumentFlowsTest, SavingOverAnotherTabsFileLeavesThatTabUnsaved) {
    // A Case either saves or exports over the file the first tab was saved to.
    struct Case {
        const char* name;
        const char* file;
        bool exported;  // Export as PSD, else Save
    };
    const Case cases[] = {{"saved there", "A.orml", false}, {"exported there as a PSD", "A.psd", true}};
    // SameFileSpellings gives different spellings of one file path. Every spelling is tried with
    // both the save and the export, each on a fresh folder and fresh tabs.
    for (const ormolite::testing::FileSpelling& spelling : ormolite::testing::SameFileSpellings()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(spelling.Name) + ", " + c.name);
            OpenDocument(8, 6, {PixelLayer("Paper", 8, 6), PixelLayer("Ink", 8, 6)});
            // The first tab is saved with the spelling SystemSpelling gives.
            ASSERT_TRUE(flows->Write(ormolite::testing::SystemSpelling(folder, c.file)));
            OpenDocument(4, 4, {PixelLayer("Other", 4, 4)});
            Change();
            const std::string spelled = spelling.Spell(folder, c.file);
            if (c.exported) {
                dialogs.saves.push_back(spelled);
                flows->ExportPsd();
            } else {
                ASSERT_TRUE(flows->Write(spelled));
            }
            ASSERT_EQ(TabCount(), 2u);
            // The first tab must read unsaved, because its file now holds the second tab's
            // document.
            EXPECT_TRUE(View->Tabs()[0]->History->IsModified());
            // After Save, the second tab reads saved. After an export it stays modified, since
            // exports don't mark the tab saved.
            EXPECT_EQ(View->Tabs()[1]->History->IsModified(), c.exported);
            for (const DocumentTabPtr& tab : View->Tabs()) {
                // Any tab that reads saved and has a project path must match what its file holds.
                if (tab->Path && !tab->History->IsModified() && DocumentFlows::IsProject(*tab->Path)) {
                    EXPECT_TRUE(ormolite::testing::FileHolds(*tab->Path, *tab->Document)) << *tab->Path;
                }
            }
            // Tabs are closed and the folder is recreated, so the next combination starts empty.
            View->CloseAllTabs();
            fs::remove_all(folder);
            fs::create_directories(folder);
        }
    }
    EXPECT_TRUE(messages.shown.empty());
}

// The window's exports tell the tabs the file they wrote by the path a save keeps: an export through a
// folder that is not there and "..", or through the file itself and "..", names nothing once written, and
// the tab opened through a link to the file it replaced kept reading saved.
TEST_F(DocumentFlowsTest, AnExportThroughDotDotTellsATabOpenedThroughALink) {
    // The test creates a symbolic link, so it is skipped on Windows.
    if (fs::path::preferred_separator == '\\') GTEST_SKIP() << "The link is made elsewhere than Windows.";
    // Two routes to real/a.orml with "..": one through a folder that does not exist, and one
    // through the file itself.
    for (const char* through : {"missing/..", "a.orml/.."}) {
        SCOPED_TRACE(through);
        fs::create_directories(folder / "real");
        OpenDocument(8, 6, {PixelLayer("Paper", 8, 6)});
        ASSERT_TRUE(flows->Write(PathOf("real/a.orml")));
        // link.orml points at real/a.orml. MarkSaved then makes the first tab read saved under the
        // link's path.
        fs::create_symlink(File("real/a.orml"), File("link.orml"));
        View->MarkSaved(PathOf("link.orml"));
        ASSERT_FALSE(View->History().IsModified());
        OpenDocument(4, 4, {PixelLayer("Other", 4, 4)});
        // The export goes to real/<route>/a.orml, a spelling that differs from the link.
        dialogs.saves.push_back(PathOf("real/" + std::string(through) + "/a.orml"));
        flows->ExportPng();
        ASSERT_EQ(TabCount(), 2u);
        // After the export, the first tab is expected to read unsaved.
        EXPECT_TRUE(View->Tabs()[0]->History->IsModified());
        View->CloseAllTabs();
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    EXPECT_TRUE(messages.shown.empty());
}

// ---- Unsaved changes and closing ----

TEST_F(DocumentFlowsTest, ConfirmDiscardAnswers) {
    LanguageScope english(Language::English);
    // Each row gives whether the document changed and has a path, the answer queued, whether Save
    // As returns a path, and the expected result and file state.
    const struct {
        bool changed;
        bool path;
        std::optional<MessageAnswer> answer;  // none: no prompt expected
        bool saveChosen;
        bool result;
        bool written;
    } cases[] = {
        {false, false, std::nullopt, false, true, false},
        {true, false, MessageAnswer::No, false, true, false},
        {true, false, MessageAnswer::Cancel, false, false, false},
        {true, true, MessageAnswer::Yes, false, true, true},
        {true, false, MessageAnswer::Yes, false, false, false},  // Save As cancelled
        {true, false, MessageAnswer::Yes, true, true, true},
    };
    // The index gives each case its own file name and labels failures.
    int index = 0;
    for (const auto& c : cases) {
        const std::string path = PathOf("c" + std::to_string(index++) + ".orml");
        OpenDocument(4, 4, {PixelLayer("A", 4, 4)}, c.path ? std::optional<std::string>(path) : std::nullopt);
        if (c.changed) Change();
        const std::string title = View->Title();
        messages.questions.clear();
        if (c.answer) messages.answers.push_back(*c.answer);
        // Only when saveChosen is set does the Save As dialog return the path. Otherwise the
        // dialog is cancelled.
        if (c.saveChosen) dialogs.saves.push_back(path);
        EXPECT_EQ(flows->ConfirmDiscard(), c.result) << index;
        EXPECT_EQ(messages.questions.size(), c.answer ? 1u : 0u) << index;
        if (c.answer) {
            // The question names the tab's title.
            EXPECT_EQ(messages.questions[0], "Save the changes to " + title + " before closing it?");
        }
        EXPECT_EQ(fs::exists(path), c.written) << index;
        // The document stays modified exactly when it was changed and nothing was written.
        EXPECT_EQ(View->History().IsModified(), c.changed && !c.written) << index;
    }
}

// Undoing back to the state last opened or saved counts as unchanged, so neither ConfirmDiscard
// nor Close asks a question.
TEST_F(DocumentFlowsTest, UndoBackToTheSavedStateCountsAsNoChange) {
    ASSERT_TRUE(flows->OpenPath(Project("p.orml")));
    Change();
    View->Undo();
    EXPECT_TRUE(flows->ConfirmDiscard());
    ASSERT_TRUE(flows->OpenPath(Png("i.png")));
    Change();
    Change();
    View->Undo();
    View->Undo();
    // Close removes the picture's tab without asking, leaving only the project's tab.
    flows->Close();
    EXPECT_TRUE(messages.questions.empty());
    EXPECT_EQ(TabCount(), 1u);
}

TEST_F(DocumentFlowsTest, CloseAndCloseTabAskForTheTabTheyClose) {
    OpenDocument(4, 4, {PixelLayer("A", 4, 4)});
    OpenDocument(4, 4, {PixelLayer("B", 4, 4)});
    Change();
    // B is shown and changed. The first Close gets Cancel and keeps both tabs; the second gets No
    // and closes B.
    messages.answers = {MessageAnswer::Cancel, MessageAnswer::No};
    flows->Close();
    EXPECT_EQ(TabCount(), 2u);
    flows->Close();
    EXPECT_EQ(TabCount(), 1u);
    EXPECT_EQ(View->Document()->Layers[0]->Name, "A");
    OpenDocument(4, 4, {PixelLayer("C", 4, 4)});
    // Two questions in all: the two Close calls on B.
    flows->CloseTab(0);  // unchanged: closes without asking
    EXPECT_EQ(TabCount(), 1u);
    EXPECT_EQ(View->Document()->Layers[0]->Name, "C");
    EXPECT_EQ(messages.questions.size(), 2u);
    // An index past the last tab is ignored.
    flows->CloseTab(5);  // no such tab: nothing
    EXPECT_EQ(TabCount(), 1u);
}

// A and C are changed and B is not, so only two questions are asked. ConfirmDiscardAll checks the
// tabs but closes none.
TEST_F(DocumentFlowsTest, ConfirmDiscardAllAsksPerChangedTabAndStopsAtCancel) {
    OpenDocument(4, 4, {PixelLayer("A", 4, 4)});
    Change();
    OpenDocument(4, 4, {PixelLayer("B", 4, 4)});
    OpenDocument(4, 4, {PixelLayer("C", 4, 4)});
    Change();
    messages.answers = {MessageAnswer::No, MessageAnswer::No};
    EXPECT_TRUE(flows->ConfirmDiscardAll());
    EXPECT_EQ(messages.questions.size(), 2u);
    EXPECT_EQ(TabCount(), 3u);  // the caller closes the window

    messages.questions.clear();
    // Cancel on the first changed tab stops the walk. That tab, index 0, is left shown.
    messages.answers = {MessageAnswer::Cancel};
    EXPECT_FALSE(flows->ConfirmDiscardAll());
    EXPECT_EQ(messages.questions.size(), 1u);
    EXPECT_EQ(View->ActiveTab(), 0);

    // A busy view cannot show the changed tab: no prompt, the window stays.
    View->SwitchTo(1);
    // While a mesh warp is in progress, ConfirmDiscardAll returns false and asks nothing.
    View->BeginMeshWarp();
    ASSERT_TRUE(View->MeshWarping());
    messages.questions.clear();
    EXPECT_FALSE(flows->ConfirmDiscardAll());
    EXPECT_TRUE(messages.questions.empty());
    View->CancelMeshWarp();
}

// ---- Drops ----

TEST_F(DocumentFlowsTest, FilesDroppedOnAnEmptyWindow) {
    const std::string project = Project("p.orml");
    const std::string a = Png("a.png"), b = Png("b.png");
    // A project among the dropped files opens first, whatever the order. The images then become
    // its layers.
    flows->Drop({a, project, b});
    ASSERT_EQ(TabCount(), 1u);  // the project opens first; both images become its layers in one step
    EXPECT_EQ(View->Title(), "p");
    // Both layers are added in the history's single entry.
    EXPECT_EQ(View->History().UndoEntries().size(), 1u);
    ASSERT_EQ(View->Document()->Layers.Count(), 3u);
    EXPECT_EQ(View->Document()->Layers[1]->Name, "a");

    View->Close();
    flows->Drop({a, b});
    ASSERT_EQ(TabCount(), 1u);  // the first image opens as a tab, the second becomes its layer
    EXPECT_EQ(View->Title(), "a");
    ASSERT_EQ(View->Document()->Layers.Count(), 2u);
    EXPECT_EQ(View->Document()->Layers[1]->Name, "b");

    View->Close();
    LanguageScope english(Language::English);
    // When the first image fails, the second has nothing to land on. Only the failure is reported.
    flows->Drop({Garbage("x.png"), a});
    EXPECT_EQ(TabCount(), 0u);  // the first image failed: the rest has nothing to land on
    EXPECT_EQ(Texts(), std::vector<std::string>{"x.png could not be opened.\n\nThe image could not be read."});
}

TEST_F(DocumentFlowsTest, DropDestinationsChooseTheTabOrNewTabs) {
    const std::string a = Png("a.png"), b = Png("b.png");
    OpenDocument(10, 10, {PixelLayer("First", 10, 10)});
    OpenDocument(10, 10, {PixelLayer("Second", 10, 10)});
    // WithTab(0) switches to that tab and adds the image there as a layer.
    flows->Drop({a}, DropDestination{}.WithTab(0));
    EXPECT_EQ(View->ActiveTab(), 0);
    EXPECT_EQ(View->Document()->Layers.Count(), 2u);

    // WithNewTab opens each image as its own tab. The garbage file gives one error, and the last
    // tab opened ("b") is shown, making four tabs.
    flows->Drop({a, b, Garbage("c.png")}, DropDestination{}.WithNewTab(true));
    ASSERT_EQ(TabCount(), 4u);
    EXPECT_EQ(View->Title(), "b");
    EXPECT_EQ(messages.shown.size(), 1u);

    flows->Drop({b}, DropDestination{});  // the canvas: a layer of the tab shown
    EXPECT_EQ(TabCount(), 4u);
    EXPECT_EQ(View->Document()->Layers.Count(), 2u);
    // ToString spells the two fields, with the bool written as "False".
    EXPECT_EQ(DropDestination{}.WithTab(2).ToString(), "DropDestination { Tab = 2, NewTab = False }");
}

TEST_F(DocumentFlowsTest, DroppedImageDataBecomesALayerOrATab) {
    LanguageScope english(Language::English);
    // The same kind of image data as PNG bytes and as a DIB built from a 3 x 2 buffer.
    const std::vector<uint8_t> png = PngOf(5, 5, 90);
    PixelBufferRef pixels = ormolite::testing::Filled(3, 2, 10, 20, 30, 255);
    const std::vector<uint8_t> dib = ClipboardImages::Dib(*pixels.Get());
    // The DIB bytes are already built, so the buffer reference is no longer needed.
    pixels.Reset();

    // With no document open, the data opens as a tab. With no name given, the title is "Paste".
    flows->DropImage(png, true, DropDestination{}, std::nullopt);  // no document: a tab named "Paste"
    ASSERT_EQ(TabCount(), 1u);
    EXPECT_EQ(View->Title(), "Paste");
    // A name of only spaces also falls back to "Paste". The DIB's 3 x 2 size is kept as the
    // layer's.
    flows->DropImage(dib, false, DropDestination{}, std::string("  "));
    ASSERT_EQ(View->Document()->Layers.Count(), 2u);
    EXPECT_EQ(View->Document()->Layers[1]->Name, "Paste");
    EXPECT_EQ(View->Document()->Layers[1]->Image->Width(), 3);
    // A new-tab drop with a real name uses it as the tab's title.
    flows->DropImage(png, true, DropDestination{}.WithNewTab(true), std::string("attachment"));
    EXPECT_EQ(TabCount(), 2u);
    EXPECT_EQ(View->Title(), "attachment");

    // Unreadable data: standard error only, nothing added.
    const ViewState before = ViewState::Of(*View);
    const std::vector<uint8_t> junk{1, 2, 3, 4, 5};
    // Junk data is dropped both ways. Neither changes the View, and neither shows a message box.
    flows->DropImage(junk, true, DropDestination{}, std::nullopt);
    flows->DropImage(junk, false, DropDestination{}, std::nullopt);
    EXPECT_EQ(ViewState::Of(*View), before);
    EXPECT_TRUE(messages.shown.empty());
    {
        LanguageScope korean(Language::Korean);
        flows->DropImage(png, true, DropDestination{}, std::nullopt);
        EXPECT_EQ(View->Document()->Layers.Count(), 2u);
        // The Korean fallback name is the plain form of the localized Paste command text.
        EXPECT_EQ(View->Document()->Layers[1]->Name, Localizer::Plain(Localizer::Text(TextKey::CommandPaste)));
    }
}

// Drops are refused while a modal dialog or a sheet is open, so nothing lands under a dialog the
// user is answering.
TEST_F(DocumentFlowsTest, DropsWaitForNothingWhileADialogOrSheetIsOpen) {
    OpenDocument(10, 10, {PixelLayer("A", 10, 10)});
    const std::string a = Png("a.png");
    const std::vector<uint8_t> png = PngOf(2, 2, 1);
    // A drop that arrives while the save dialog runs is refused, by either road.
    bool modal = false;
    // The scripted dialog runs this while it is open, so the drops arrive mid-dialog.
    dialogs.during = [&] {
        modal = flows->InModal();
        flows->Drop({a});
        flows->Drop({a}, DropDestination{}.WithNewTab(true));
        flows->DropImage(png, true, DropDestination{}, std::nullopt);
    };
    // No path is queued, so Save As is cancelled. InModal was true inside the dialog and is false
    // again after it.
    flows->SaveAs();
    EXPECT_TRUE(modal);
    EXPECT_FALSE(flows->InModal());
    EXPECT_EQ(TabCount(), 1u);
    EXPECT_EQ(View->Document()->Layers.Count(), 1u);

    // And while a sheet is open.
    FakeView chromeView;
    FakeHost host;
    FixedMeasure measure;
    // A Chrome built from fakes so sheets can be opened and answered in the test.
    Chrome chrome{chromeView, host, measure, [] {}, [](int32_t) { return true; }};
    flows->SetChrome(&chrome);
    // Any open sheet makes AcceptsDrops false, and drops are ignored.
    chrome.Open(std::make_shared<NoticeSheet>("t", "x"));
    EXPECT_FALSE(flows->AcceptsDrops());
    flows->Drop({a});
    flows->DropImage(png, true, DropDestination{}, std::nullopt);
    EXPECT_EQ(View->Document()->Layers.Count(), 1u);
    // With the sheet closed, drops are accepted again and the layer is added.
    chrome.Cancel(*chrome.OpenSheets().back());
    EXPECT_TRUE(flows->AcceptsDrops());
    flows->Drop({a});
    EXPECT_EQ(View->Document()->Layers.Count(), 2u);
    // The flow is detached before the chrome is disposed.
    flows->SetChrome(nullptr);
    chrome.Dispose();
}

// ---- With the chrome ----

TEST_F(DocumentFlowsTest, WithTheChromeNoticesJpegAndNewAreSheets) {
    LanguageScope english(Language::English);
    FakeView chromeView;
    FakeHost host;
    FixedMeasure measure;
    Chrome chrome{chromeView, host, measure, [] {}, [](int32_t) { return true; }};

    // NewCanvas needs the chrome for its size sheet. Without one it does nothing.
    flows->NewCanvas();  // no chrome yet: nothing
    EXPECT_EQ(TabCount(), 0u);
    flows->SetChrome(&chrome);
    flows->NewCanvas();
    ASSERT_EQ(chrome.OpenSheets().size(), 1u);
    auto* sized = dynamic_cast<NewCanvasSheet*>(chrome.OpenSheets()[0].get());
    ASSERT_NE(sized, nullptr);
    // The sheet starts at 1920 x 1080. The edited size becomes the new tab's document size when
    // the sheet is accepted.
    EXPECT_EQ(sized->CanvasWidth, 1920);
    EXPECT_EQ(sized->CanvasHeight, 1080);
    sized->CanvasWidth = 300;
    sized->CanvasHeight = 200;
    chrome.Accept(*sized);
    ASSERT_EQ(TabCount(), 1u);
    EXPECT_EQ(View->Document()->Width, 300);
    EXPECT_EQ(View->Document()->Height, 200);

    PsdNotes notes;
    notes.Note(PsdNote::ClippingBaked);
    // With a chrome attached, notes open as a sheet titled with the saved-notice line rather than
    // showing a message box.
    flows->ShowNotes(notes, TextKey::PsdNotesSaved, PathOf("n.psd"));
    ASSERT_EQ(chrome.OpenSheets().size(), 1u);
    EXPECT_EQ(chrome.OpenSheets()[0]->Title(), "n.psd is saved, but some of it could not go across exactly:");
    EXPECT_TRUE(messages.shown.empty());
    chrome.Cancel(*chrome.OpenSheets()[0]);

    // ExportJpeg first opens the JPEG sheet. Accepting it asks the save dialog, then encodes with
    // the sheet's quality over white.
    flows->ExportJpeg();
    ASSERT_EQ(chrome.OpenSheets().size(), 1u);
    auto* jpeg = dynamic_cast<JpegSheet*>(chrome.OpenSheets()[0].get());
    ASSERT_NE(jpeg, nullptr);
    dialogs.saves.push_back(PathOf("sheet.jpg"));
    jpeg->Quality = 0.5;
    chrome.Accept(*jpeg);
    EXPECT_EQ(ReadAll(folder / "sheet.jpg"), (std::vector<uint8_t>{0xFF, 0xD8, 0x42, 0xFF, 0xD9}));
    ASSERT_FALSE(services.jpegCalls.empty());
    EXPECT_EQ(services.jpegCalls.back(), "300x200 q0.5 1,1,1");
    // Detached before disposal, as in the drop test.
    flows->SetChrome(nullptr);
    chrome.Dispose();
}

}  // namespace
}  // namespace ormolite::shell
