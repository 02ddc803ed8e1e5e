#pragma once
// OleImageDropTarget: the window's IDropTarget. Files and images dragged onto the window from other
// programs arrive here through OLE; the target tells the drag source whether it can take them (always as
// a copy: it never moves or links) and, on the drop, hands what it read to the window's two callbacks
// with the drop's screen point.
//
// What is taken, and in which order, is DropData's (DropData::Order, DropData::Deliver): a file list
// (CF_HDROP), then "PNG" bytes, then a CF_DIB, then virtual files ("FileGroupDescriptorW" and one
// "FileContents" each, as global memory or a stream of at most DropData::MaxVirtualFileBytes). This
// class only asks the data object for global blocks and streams.
//
// Every IDropTarget method answers S_OK. A drop whose data cannot be read, or whose callback fails,
// writes "OLE drop failed: " and the reason to standard error and keeps the effect it had reached; a
// virtual file that cannot be read writes "OLE drop skipped a file: " and the reason, and the others
// still arrive. OLE calls the target on the window's thread, inside the drag source's modal loop; the
// callbacks run inside Drop, so a drop is applied before Drop returns.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>
#include <ole2.h>

#include "shell/platform/DropData.h"

namespace ormolite::shell {

class OleImageDropTarget final : public IDropTarget {
public:
    using FilesCallback = std::function<void(std::vector<std::string> paths, POINTL point)>;
    // `encoded`: the bytes are an image file; otherwise a packed DIB. `name`: a virtual file's name
    // without extension.
    using ImageCallback =
        std::function<void(std::vector<uint8_t> bytes, bool encoded, std::optional<std::string> name, POINTL point)>;

    // A new target with one reference, which the caller releases (or hands to RegisterDragDrop and
    // releases after RevokeDragDrop).
    static OleImageDropTarget* Create(FilesCallback onFiles, ImageCallback onImage);

    // The clipboard format each kind of data is asked for in.
    static CLIPFORMAT FormatOf(DropData::Format format);
    static CLIPFORMAT FileContentsFormat();

    // Whether the drag now over the window carries something the target takes.
    bool Accepting() const noexcept { return accepting_; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IDropTarget
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;

private:
    OleImageDropTarget(FilesCallback onFiles, ImageCallback onImage)
        : onFiles_(std::move(onFiles)), onImage_(std::move(onImage)) {}
    ~OleImageDropTarget() = default;

    std::atomic<ULONG> references_{1};
    FilesCallback onFiles_;
    ImageCallback onImage_;
    bool accepting_ = false;
};

}  // namespace ormolite::shell
