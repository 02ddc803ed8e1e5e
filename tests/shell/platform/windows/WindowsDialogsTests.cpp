// The dialogs and boxes of the file flows as far as they run without a person: the filter text, the
// flags, the multi-file answer and the box styles and answers. A Save As through the real dialog stays a
// manual check. Shell drops go through the real HDROP block, read as the window reads it, into the flows.
#include "shell/platform/windows/WindowsDialogs.h"

#include <gtest/gtest.h>

#include <commdlg.h>
#include <shlobj.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/project/AtomicFile.h"
#include "core/project/Png.h"
#include "core/workspace/BasicEditorServices.h"
#include "shell/platform/windows/MainWindow.h"
#include "shell/program/DocumentFlows.h"
#include "tests/shell/canvas/CanvasTestSupport.h"

namespace ormolite::shell {
namespace {

using namespace std::string_literals;

TEST(WindowsDialogsTest, FilterTextIsTheFlowsFilterStringInUtf16) {
    testing::LanguageScope english(Language::English);
    const std::vector<FileFilter> filters = DocumentFlows::Filters(DocumentFlows::Dialog::SaveAsOther);
    // Each filter becomes "label (pattern)", a null, the pattern and a null, and one more null
    // ends the list. The s suffix keeps the embedded nulls in the compared strings.
    EXPECT_EQ(WindowsDialogs::FilterText(filters),
              L"PSD document (*.psd)\0*.psd\0Ormolite project (*.orml)\0*.orml\0\0"s);
    // A UTF-8 label must come out as UTF-16.
    const std::vector<FileFilter> korean{{"\xEC\x9D\xB4\xEB\xAF\xB8\xEC\xA7\x80", "*.png"}};
    EXPECT_EQ(WindowsDialogs::FilterText(korean), L"\uC774\uBBF8\uC9C0 (*.png)\0*.png\0\0"s);
}

TEST(WindowsDialogsTest, FlagsPerDialog) {
    // These are the flags every dialog shares.
    const DWORD common = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    // The first argument selects the save dialog, which asks before overwriting. Open dialogs
    // instead require the file to exist, and the second argument allows several files.
    EXPECT_EQ(WindowsDialogs::DialogFlags(true, false), common | OFN_OVERWRITEPROMPT);
    EXPECT_EQ(WindowsDialogs::DialogFlags(false, false), common | OFN_FILEMUSTEXIST);
    EXPECT_EQ(WindowsDialogs::DialogFlags(false, true), common | OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT);
    // Pins the size of OPENFILENAMEW as this build lays it out.
    EXPECT_EQ(sizeof(OPENFILENAMEW), 152u);
}

TEST(WindowsDialogsTest, MultiFileAnswers) {
    // Each buffer is filled the way the open dialog fills it: either one full path, or a folder
    // followed by file names. Each entry ends in a null, and an extra null ends the list.
    const struct {
        std::wstring buffer;
        std::vector<std::string> paths;
    } cases[] = {
        {L"C:\\pics\\one.png\0\0"s, {"C:\\pics\\one.png"}},
        {L"C:\\pics\0a.png\0\uC0AC\uC9C4.jpg\0\0"s, {"C:\\pics\\a.png", "C:\\pics\\\xEC\x82\xAC\xEC\xA7\x84.jpg"}},
        {L"C:\\\0a.png\0b.png\0\0"s, {"C:\\a.png", "C:\\b.png"}},
        {L"\0"s, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(WindowsDialogs::Selection(c.buffer), c.paths);
}

// The save dialog opens in the folder given by starting its file buffer with the path.
TEST(WindowsDialogsTest, TheSuggestedNameStandsInItsFolder) {
    EXPECT_EQ(WindowsDialogs::SuggestedText("A (2)", ""), L"A (2)");
    // Forward slashes in the folder become backslashes.
    EXPECT_EQ(WindowsDialogs::SuggestedText("A (2)", "C:/work/pics"), L"C:\\work\\pics\\A (2)");
    // A folder that already ends in a backslash gets no second one.
    EXPECT_EQ(WindowsDialogs::SuggestedText("\xEC\x82\xAC\xEC\xA7\x84 (2)", "C:\\"), L"C:\\\uC0AC\uC9C4 (2)");
    // A folder too long for the buffer leaves the name alone, where the system chooses.
    EXPECT_EQ(WindowsDialogs::SuggestedText("A (2)", "C:\\" + std::string(WindowsDialogs::PathUnits, 'x')), L"A (2)");
}

TEST(WindowsDialogsTest, BoxStylesAndAnswers) {
    EXPECT_EQ(WindowsDialogs::InformStyle(MessageIcon::Information), UINT(MB_OK | MB_ICONINFORMATION));
    EXPECT_EQ(WindowsDialogs::InformStyle(MessageIcon::Error), UINT(MB_OK | MB_ICONERROR));
    EXPECT_EQ(WindowsDialogs::AnswerOf(IDYES), MessageAnswer::Yes);
    EXPECT_EQ(WindowsDialogs::AnswerOf(IDNO), MessageAnswer::No);
    EXPECT_EQ(WindowsDialogs::AnswerOf(IDCANCEL), MessageAnswer::Cancel);
    // Any other result, such as 0, counts as Cancel.
    EXPECT_EQ(WindowsDialogs::AnswerOf(0), MessageAnswer::Cancel);  // the box could not be shown
}

// Dialogs and messages that choose nothing and cancel every question. boxes counts each Inform
// call.
class NoDialogs final : public ICanvasDialogs, public ICanvasMessages {
public:
    int boxes = 0;
    std::vector<std::string> ChooseFilesToOpen(const std::string&, const std::vector<FileFilter>&, bool) override {
        return {};
    }
    std::optional<std::string> ChooseFileToSave(const std::string&, const std::vector<FileFilter>&,
                                                const std::string&, const std::string&, const std::string&) override {
        return std::nullopt;
    }
    void Inform(const std::string&, const std::string&, MessageIcon) override { ++boxes; }
    MessageAnswer Ask(const std::string&, const std::string&) override { return MessageAnswer::Cancel; }
};

// A DROPFILES block as Explorer hands it to WM_DROPFILES.
HDROP ShellDrop(const std::vector<std::wstring>& paths) {
    // Each path ends with a null, and a last null ends the list.
    std::wstring list;
    for (const std::wstring& path : paths) list += path + L'\0';
    list += L'\0';
    // The header comes first, and the UTF-16 list follows at offset pFiles, as fWide states.
    const size_t bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
    // GMEM_ZEROINIT leaves the header's remaining fields zero.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    std::memcpy(reinterpret_cast<uint8_t*>(header) + sizeof(DROPFILES), list.data(), list.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    // The caller owns the block; the test below frees it with DragFinish once the names are read.
    return static_cast<HDROP>(memory);
}

class WindowsDropTest : public testing::CanvasFixture {};

TEST_F(WindowsDropTest, ShellDropsReachTheFlows) {
    // Each run gets a fresh folder named with a new Guid.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ormolite-drop-" + Guid::NewGuid().ToString());
    std::filesystem::create_directories(folder);
    // A 3 by 2 picture is encoded as PNG and written under a name outside ASCII.
    PixelBufferRef pixels = ormolite::testing::Filled(3, 2, 50, 60, 70, 255);
    const std::vector<uint8_t> png = Png::Encode(*pixels.Get());
    pixels.Reset();
    {
        std::ofstream out(folder / L"\uC0AC\uC9C4.png", std::ios::binary);
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
    BasicEditorServices services;
    NoDialogs dialogs;
    // The one NoDialogs object serves as both the dialogs and the messages of the flows.
    DocumentFlows flows(*View, services, dialogs, dialogs);
    const HDROP drop = ShellDrop({(folder / L"\uC0AC\uC9C4.png").wstring()});
    // The names are read back from the block the same way the main window reads a real drop.
    const std::vector<std::string> names = MainWindow::DroppedFiles(drop);
    DragFinish(drop);
    flows.Drop(names);
    ASSERT_EQ(View->Tabs().size(), 1u);
    // The tab takes its title from the file's name without its extension.
    EXPECT_EQ(View->Title(), "\xEC\x82\xAC\xEC\xA7\x84");
    // No box was shown, so the drop reported no error.
    EXPECT_EQ(dialogs.boxes, 0);
    View.reset();
    std::error_code ignored;
    // The error_code overload keeps a failed cleanup from throwing.
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace
}  // namespace ormolite::shell
