/*
 * Fills and runs the classic open and save dialogs and the message boxes for the file flows,
 * converting between the flows' UTF-8 text and the UTF-16 the Windows calls take. Each dialog call
 * builds its filter, caption and file buffer as local strings that outlive the modal call, points
 * an OPENFILENAMEW at them and reads the chosen paths back out of the buffer. The static helpers
 * do the converting and decoding on their own, so they can be tested without opening a dialog.
 */
#include "shell/platform/windows/WindowsDialogs.h"

#include <algorithm>

#include <commdlg.h>
#include <shellapi.h>

#include "shell/platform/windows/Win32.h"
#include "shell/program/DocumentFlows.h"

namespace ormolite::shell {

namespace {

// An empty text means "the system's own" (no title): a null pointer, not an empty string.
const wchar_t* OrNull(const std::wstring& text) { return text.empty() ? nullptr : text.c_str(); }

}  // namespace

std::wstring WindowsDialogs::FilterText(const std::vector<FileFilter>& filters) {
    return Win32::Utf8ToWide(DocumentFlows::FilterString(filters));
}

// Example: DialogFlags(true, false) gives OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR |
// OFN_OVERWRITEPROMPT.
DWORD WindowsDialogs::DialogFlags(bool save, bool many) {
    DWORD flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    flags |= save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST;
    if (many) flags |= OFN_ALLOWMULTISELECT;
    return flags;
}

std::vector<std::string> WindowsDialogs::Selection(std::wstring_view buffer) {
    std::vector<std::wstring> parts;
    size_t at = 0;
    // Splits at each NUL and stops at the first empty string, which marks the list's end. When the
    // whole 65,536-unit buffer is passed in, the NULs that fill the rest of it are never reached.
    while (at < buffer.size()) {
        const size_t end = buffer.find(L'\0', at);
        const std::wstring_view part = buffer.substr(at, end == std::wstring_view::npos ? std::wstring_view::npos : end - at);
        if (part.empty()) break;
        parts.emplace_back(part);
        if (end == std::wstring_view::npos) break;
        at = end + 1;
    }
    std::vector<std::string> paths;
    // One part means one file was chosen, and that part is already its full path. No parts (a
    // buffer that starts with NUL) gives no paths.
    if (parts.size() == 1) {
        paths.push_back(Win32::WideToUtf8(parts[0]));
        return paths;
    }
    // Example: the parts C:\pics, a.png and b.png give the paths C:\pics\a.png and C:\pics\b.png.
    for (size_t i = 1; i < parts.size(); ++i) {
        std::wstring path = parts[0];
        // A folder that is a drive root, such as C:\, already ends in a separator, so none is
        // added.
        if (!path.empty() && path.back() != L'\\' && path.back() != L'/') path += L'\\';
        paths.push_back(Win32::WideToUtf8(path + parts[i]));
    }
    return paths;
}

std::wstring WindowsDialogs::SuggestedText(const std::string& name, const std::string& folder) {
    std::wstring text = Win32::Utf8ToWide(name);
    if (folder.empty()) return text;
    // A path in the file buffer is where the dialog opens (an initial folder of its own would give way to
    // the last one the person chose once the same folder has been passed before).
    std::wstring path = Win32::Utf8ToWide(folder);
    std::replace(path.begin(), path.end(), L'/', L'\\');
    if (!path.empty() && path.back() != L'\\') path += L'\\';
    path += text;
    // Example: the name cat.png and the folder D:/art give D:\art\cat.png. The test is strict, so
    // the buffer keeps one unit for the terminating NUL.
    return path.size() < PathUnits ? path : text;
}

UINT WindowsDialogs::InformStyle(MessageIcon icon) {
    return MB_OK | (icon == MessageIcon::Error ? MB_ICONERROR : MB_ICONINFORMATION);
}

MessageAnswer WindowsDialogs::AnswerOf(int result) {
    if (result == IDYES) return MessageAnswer::Yes;
    if (result == IDNO) return MessageAnswer::No;
    return MessageAnswer::Cancel;
}

std::vector<std::string> WindowsDialogs::ChooseFilesToOpen(const std::string& title,
                                                           const std::vector<FileFilter>& filters, bool many) {
    const std::wstring filter = FilterText(filters);
    const std::wstring caption = Win32::Utf8ToWide(title);
    // The buffer starts filled with NULs, so the dialog opens with an empty name. Its size is what
    // nMaxFile tells the dialog it may write.
    std::wstring buffer(many ? SelectionUnits : PathUnits, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner_;
    dialog.lpstrFilter = filter.c_str();
    // The index is one-based, so the first filter is selected when the dialog opens.
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = static_cast<DWORD>(buffer.size());
    dialog.lpstrTitle = OrNull(caption);
    dialog.Flags = DialogFlags(false, many);
    // Cancelling and a failing dialog both give no paths.
    if (!GetOpenFileNameW(&dialog)) return {};
    // With a single choice the buffer holds one NUL-terminated full path, so it is read up to the
    // first NUL.
    if (!many) return {Win32::WideToUtf8(buffer.c_str())};
    return Selection(buffer);
}

std::optional<std::string> WindowsDialogs::ChooseFileToSave(const std::string& title,
                                                            const std::vector<FileFilter>& filters,
                                                            const std::string& suggestedName,
                                                            const std::string& defaultExtension,
                                                            const std::string& folder) {
    const std::wstring filter = FilterText(filters);
    const std::wstring caption = Win32::Utf8ToWide(title);
    const std::wstring extension = Win32::Utf8ToWide(defaultExtension);
    std::wstring buffer(PathUnits, L'\0');
    const std::wstring suggested = SuggestedText(suggestedName, folder);
    // The flows give a cleaned name of at most 255 units; the buffer keeps its terminating NUL anyway.
    suggested.copy(buffer.data(), std::min(suggested.size(), buffer.size() - 1));
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner_;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = static_cast<DWORD>(buffer.size());
    dialog.lpstrTitle = OrNull(caption);
    // An empty default extension becomes no extension, so nothing is appended to a typed name that
    // has none.
    dialog.lpstrDefExt = OrNull(extension);
    dialog.Flags = DialogFlags(true, false);
    if (!GetSaveFileNameW(&dialog)) return std::nullopt;
    return Win32::WideToUtf8(buffer.c_str());
}

void WindowsDialogs::Inform(const std::string& title, const std::string& text, MessageIcon icon) {
    MessageBoxW(owner_, Win32::Utf8ToWide(text).c_str(), Win32::Utf8ToWide(title).c_str(), InformStyle(icon));
}

MessageAnswer WindowsDialogs::Ask(const std::string& title, const std::string& text) {
    return AnswerOf(MessageBoxW(owner_, Win32::Utf8ToWide(text).c_str(), Win32::Utf8ToWide(title).c_str(),
                                MB_YESNOCANCEL | MB_ICONWARNING));
}

}  // namespace ormolite::shell
