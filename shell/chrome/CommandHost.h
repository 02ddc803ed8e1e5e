#pragma once
// What the command table asks of the window besides the canvas view: the document-file flows, the
// clipboard, message boxes, the sheet host and the few Help actions that leave the program.
//
// Interfaces so that the whole table runs and is tested without a window: the Windows program implements
// them with its file flows, the system clipboard, MessageBoxW, ShellExecuteW and PostQuitMessage; the
// tests give recording ones. Each operation is one flow the window already owns, so a command only
// decides which flow to start, never how it works inside.
#include <filesystem>
#include <memory>

#include "core/automation/AiRules.h"
#include "shell/canvas/CanvasServices.h"

namespace ormolite::shell {

class Chrome;
class Sheet;

// The window's document-file flows, one operation per File command. Each shows its own dialogs, prompts
// and failures.
class IDocumentFlows {
public:
    virtual ~IDocumentFlows() = default;
    virtual void NewCanvas() = 0;
    virtual void Open() = 0;
    virtual void ImportImages() = 0;
    virtual void Close() = 0;
    virtual void Save() = 0;
    virtual void SaveAs() = 0;
    virtual void ExportPng() = 0;
    virtual void ExportJpeg() = 0;
    virtual void ExportPsd() = 0;
    // Asks about every tab with unsaved changes; false when the person cancelled.
    virtual bool ConfirmDiscardAll() = 0;
};

class ICommandHost {
public:
    virtual ~ICommandHost() = default;

    virtual IDocumentFlows& Files() = 0;
    // The one clipboard of the window, shared by Cut, Copy, Copy Merged, Paste and Copy AI Instructions.
    virtual ICanvasClipboard& Clipboard() = 0;
    virtual ICanvasMessages& Messages() = 0;
    // The chrome whose sheet stack dialog commands push on; none until the window has made it, and
    // commands that open a sheet do nothing meanwhile.
    virtual Chrome* SheetHost() = 0;
    // The layer style sheet over this window's view; none while the program has no such sheet.
    virtual std::shared_ptr<Sheet> MakeLayerStyleSheet(Chrome& chrome) = 0;
    // Ends the message loop with exit code 0 (the window posts the quit message).
    virtual void Quit() = 0;
    // Fetches the release feed and tells the person what it found.
    virtual void CheckForUpdates() = 0;
    // The person's rules file for assistants.
    virtual const AiRules& Rules() = 0;
    // Opens a text file in Notepad; what the shell answers is not examined.
    virtual void OpenInNotepad(const std::filesystem::path& file) = 0;
    // Whether background removal has its segmentation model; asked once, while the table is built.
    virtual bool BackgroundRemovalAvailable() = 0;
};

}  // namespace ormolite::shell
