#pragma once
// The window services that canvas commands reach: the clipboard, file dialogs and message boxes.
//
// Each is a small interface so that the commands stay portable: the Windows program implements them with
// the system clipboard, the common file dialogs and message boxes; tests give scripted ones. None of them
// is a member of the view: a command that needs one takes it as an argument.
#include <optional>
#include <string>
#include <vector>

#include "core/base/PixelBuffer.h"
#include "core/model/LayerTransform.h"

namespace ormolite::shell {

// An image taken from the clipboard: the pixels (one reference, owned by whoever holds this) and, when
// the clipboard still holds what this window put there, where the pixels stood when they were copied.
struct ClipboardImage {
    PixelBufferRef Pixels;
    std::optional<LayerTransform> Placement;
};

class ICanvasClipboard {
public:
    virtual ~ICanvasClipboard() = default;
    // Puts the image, remembering its placement; the caller keeps its reference. False when the
    // clipboard could not be had (another program holds it); nothing is put then.
    virtual bool Put(const PixelBufferPtr& pixels, const LayerTransform& placement) = 0;
    // The image on the clipboard; none when there is none or it cannot be read.
    virtual std::optional<ClipboardImage> Take() = 0;
    // Puts Unicode text; false when the clipboard could not be had.
    virtual bool PutText(const std::string& text) = 0;
};

// One filter of a file dialog: its description and its patterns ("*.png;*.jpg").
struct FileFilter {
    std::string Description;
    std::string Patterns;
};

// Dialogs and boxes are modal: each call returns when the person has answered. An empty title leaves the
// system's own.
class ICanvasDialogs {
public:
    virtual ~ICanvasDialogs() = default;
    // The files chosen to open (UTF-8 paths); empty when cancelled.
    virtual std::vector<std::string> ChooseFilesToOpen(const std::string& title, const std::vector<FileFilter>& filters,
                                                       bool many) = 0;
    // The path chosen to save to; none when cancelled. `defaultExtension` (without its dot; empty for
    // none) is added to a name typed without one; `suggestedName` may be empty. The dialog opens in
    // `folder` when one is given (the name was chosen as free there), else where the system chooses.
    virtual std::optional<std::string> ChooseFileToSave(const std::string& title,
                                                        const std::vector<FileFilter>& filters,
                                                        const std::string& suggestedName,
                                                        const std::string& defaultExtension,
                                                        const std::string& folder) = 0;
};

// The answer of a question box.
enum class MessageAnswer { Yes, No, Cancel };

// The icon of a message box: a notice or a failure.
enum class MessageIcon { Information, Error };

class ICanvasMessages {
public:
    virtual ~ICanvasMessages() = default;
    // A message with an OK button; the texts are already in the interface language.
    virtual void Inform(const std::string& title, const std::string& text, MessageIcon icon) = 0;
    // A question with Yes, No and Cancel buttons and the warning icon; closing the box answers Cancel.
    virtual MessageAnswer Ask(const std::string& title, const std::string& text) = 0;
};

}  // namespace ormolite::shell
