#pragma once
// WindowsDialogs: the common file dialogs and message boxes behind the window's file flows, and the two
// calls through which the main window hands drops to them.
//
// The dialogs are the classic OPENFILENAMEW ones, owned by the main window, with the filter string the
// flows build (DocumentFlows::FilterString), no initial folder and no title of their own; they never change
// the process's current folder. Boxes carry the caption and texts the flows give, in the interface
// language. Both are modal: they run their own message loop, so the window keeps painting and the flows
// count themselves busy meanwhile (DocumentFlows::InModal).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <windows.h>
#include <shellapi.h>

#include "shell/canvas/CanvasServices.h"

namespace ormolite::shell {


class WindowsDialogs final : public ICanvasDialogs, public ICanvasMessages {
public:
    // The file-name buffers, in UTF-16 units: one path, or a folder and the names chosen in it.
    static constexpr size_t PathUnits = 32'768;
    static constexpr size_t SelectionUnits = 65'536;

    explicit WindowsDialogs(HWND owner = nullptr) : owner_(owner) {}
    void SetOwner(HWND owner) noexcept { owner_ = owner; }

    std::vector<std::string> ChooseFilesToOpen(const std::string& title, const std::vector<FileFilter>& filters,
                                               bool many) override;
    std::optional<std::string> ChooseFileToSave(const std::string& title, const std::vector<FileFilter>& filters,
                                                const std::string& suggestedName, const std::string& defaultExtension,
                                                const std::string& folder) override;
    void Inform(const std::string& title, const std::string& text, MessageIcon icon) override;
    MessageAnswer Ask(const std::string& title, const std::string& text) override;

    // ---- The pieces, for the tests ----
    // What the save dialog's file buffer starts with: the name, in the folder when one is given (a path
    // too long for the buffer gives the name alone).
    static std::wstring SuggestedText(const std::string& name, const std::string& folder);
    // The filters as the dialog takes them: UTF-16, NUL-separated, ending in two NULs.
    static std::wstring FilterText(const std::vector<FileFilter>& filters);
    // The dialog's flags: every dialog OFN_EXPLORER, OFN_PATHMUSTEXIST and OFN_NOCHANGEDIR, then
    // OFN_OVERWRITEPROMPT to save, OFN_FILEMUSTEXIST to open, and OFN_ALLOWMULTISELECT for several.
    static DWORD DialogFlags(bool save, bool many);
    // The answer of a multi-file dialog's buffer: NUL-terminated strings ending with an empty one; one
    // string is the full path, more are a folder and names in it. UTF-8 paths in the dialog's order.
    static std::vector<std::string> Selection(std::wstring_view buffer);
    // MB_OK with the icon of the kind.
    static UINT InformStyle(MessageIcon icon);
    // MessageBoxW's result as an answer: IDYES, IDNO, anything else (IDCANCEL, a closed box, failure) Cancel.
    static MessageAnswer AnswerOf(int result);

private:
    HWND owner_;
};

}  // namespace ormolite::shell
