/*
 * Implements the window's OLE drop target. DragEnter checks the data object for any format
 * DropData offers and records the result in accepting_. DragOver reuses that result, and DragLeave
 * and Drop clear it. Drop wraps the data object in a DataObjectOffer, which fetches global memory
 * blocks and streams on demand. DropData::Deliver picks what to read, and a Receiver forwards file
 * lists and images to the stored callbacks together with the drop point. Medium and the local
 * Unlock release the storage medium and the global lock on every exit, exceptions included.
 */
#include "shell/platform/windows/OleImageDropTarget.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>

#include "core/base/Errors.h"

namespace ormolite::shell {

namespace {

// Index -1 asks for the whole data rather than one item; the medium defaults to global memory.
FORMATETC Request(CLIPFORMAT format, LONG index = -1, DWORD media = TYMED_HGLOBAL) {
    return FORMATETC{format, nullptr, DVASPECT_CONTENT, index, media};
}

// A medium released on every path.
struct Medium {
    STGMEDIUM Value{};
    bool Held = false;
    ~Medium() {
        // Held is set only after GetData succeeds, so a failed request never releases a medium it
        // did not get.
        if (Held) ReleaseStgMedium(&Value);
    }
};

// The whole global block: GlobalSize bytes (a provider's block may be longer than what it wrote).
std::vector<uint8_t> Bytes(HGLOBAL memory, const std::string& what, int64_t limit) {
    const SIZE_T size = GlobalSize(memory);
    // Compared as unsigned 64-bit values, so the check cannot overflow for any block size.
    if (uint64_t(size) > uint64_t(limit))
        throw FormatError("The dropped " + what + " is larger than " + std::to_string(limit) + " bytes.");
    const void* data = GlobalLock(memory);
    // A block that cannot be locked yields no bytes rather than an error.
    if (!data) return {};
    struct Unlock {
        HGLOBAL Memory;
        ~Unlock() { GlobalUnlock(Memory); }
    } unlock{memory};
    const uint8_t* from = static_cast<const uint8_t*>(data);
    // The copy is taken while the lock is held; Unlock runs after it, as the function returns.
    return std::vector<uint8_t>(from, from + size);
}

// What the data object of one drop gives, as DropData asks for it.
class DataObjectOffer final : public DropData::Offer {
public:
    explicit DataObjectOffer(IDataObject* data) : data_(data) {}

    std::optional<std::vector<uint8_t>> Block(DropData::Format format) override {
        FORMATETC request = Request(OleImageDropTarget::FormatOf(format));
        Medium medium;
        if (FAILED(data_->GetData(&request, &medium.Value))) return std::nullopt;
        medium.Held = true;
        // A medium of another type is still released by Medium, and yields nothing.
        if (medium.Value.tymed != TYMED_HGLOBAL || !medium.Value.hGlobal) return std::nullopt;
        return Bytes(medium.Value.hGlobal, "data", std::numeric_limits<int32_t>::max());
    }

    std::optional<std::vector<uint8_t>> VirtualFile(int32_t index, const std::string& name) override {
        try {
            // `index` selects which virtual file's contents to fetch; either global memory or a
            // stream is accepted.
            FORMATETC request = Request(OleImageDropTarget::FileContentsFormat(), index, TYMED_HGLOBAL | TYMED_ISTREAM);
            Medium medium;
            if (FAILED(data_->GetData(&request, &medium.Value))) return std::nullopt;
            medium.Held = true;
            if (medium.Value.tymed == TYMED_HGLOBAL && medium.Value.hGlobal)
                return Bytes(medium.Value.hGlobal, "file " + name, DropData::MaxVirtualFileBytes);
            if (medium.Value.tymed == TYMED_ISTREAM && medium.Value.pstm) {
                IStream* stream = medium.Value.pstm;
                return DropData::ReadLimited(
                    [stream](std::span<uint8_t> chunk) -> int64_t {
                        ULONG got = 0;
                        // A failed Read reports 0 bytes, the same as the end of the stream.
                        if (FAILED(stream->Read(chunk.data(), ULONG(chunk.size()), &got))) return 0;
                        return int64_t(got);
                    },
                    name);
            }
            return std::nullopt;
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "OLE drop skipped a file: %s does not fit in memory\n", name.c_str());
        } catch (const Error& error) {
            std::fprintf(stderr, "OLE drop skipped a file: %s\n", error.what());
        }
        return std::nullopt;
    }

private:
    IDataObject* data_;
};

DWORD CopyWhenAllowed(bool accepting, const DWORD* allowed) {
    // The drop is offered as a copy only when accepting and the source allows copying; everything
    // else gets no effect.
    return accepting && allowed && (*allowed & DROPEFFECT_COPY) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

}  // namespace

OleImageDropTarget* OleImageDropTarget::Create(FilesCallback onFiles, ImageCallback onImage) {
    return new OleImageDropTarget(std::move(onFiles), std::move(onImage));
}

CLIPFORMAT OleImageDropTarget::FormatOf(DropData::Format format) {
    // Each format is registered once, on first use, and reused after that.
    static const CLIPFORMAT png = CLIPFORMAT(RegisterClipboardFormatW(L"PNG"));
    static const CLIPFORMAT descriptors = CLIPFORMAT(RegisterClipboardFormatW(L"FileGroupDescriptorW"));
    switch (format) {
        case DropData::Format::Files: return CF_HDROP;
        case DropData::Format::Png: return png;
        case DropData::Format::Dib: return CF_DIB;
        case DropData::Format::VirtualFiles: return descriptors;
    }
    // Reached only for a value outside the enumeration.
    return 0;
}

CLIPFORMAT OleImageDropTarget::FileContentsFormat() {
    static const CLIPFORMAT contents = CLIPFORMAT(RegisterClipboardFormatW(L"FileContents"));
    return contents;
}

HRESULT OleImageDropTarget::QueryInterface(REFIID id, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDropTarget)) {
        *object = static_cast<IDropTarget*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG OleImageDropTarget::AddRef() { return ++references_; }

ULONG OleImageDropTarget::Release() {
    const ULONG left = --references_;
    // `left` is returned from the local, because after delete no member may be touched.
    if (left == 0) delete this;
    return left;
}

HRESULT OleImageDropTarget::DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) {
    // Decided once per drag; a data object that offers nothing DropData takes makes the whole drag
    // refused.
    accepting_ = data && DropData::FirstOffered([data](DropData::Format format) {
                             FORMATETC request = Request(FormatOf(format));
                             return data->QueryGetData(&request) >= 0;  // S_FALSE counts, as any success
                         }).has_value();
    // `effect` is read as the source's allowed effects, then overwritten with the answer.
    if (effect) *effect = CopyWhenAllowed(accepting_, effect);
    return S_OK;
}

HRESULT OleImageDropTarget::DragOver(DWORD, POINTL, DWORD* effect) {
    if (effect) *effect = CopyWhenAllowed(accepting_, effect);
    return S_OK;
}

HRESULT OleImageDropTarget::DragLeave() {
    accepting_ = false;
    return S_OK;
}

HRESULT OleImageDropTarget::Drop(IDataObject* data, DWORD, POINTL point, DWORD* effect) {
    DWORD result = DROPEFFECT_NONE;
    try {
        if (data) {
            DataObjectOffer offer(data);
            const DropData::Receiver receiver{
                [&](std::vector<std::string> paths) {
                    if (onFiles_) onFiles_(std::move(paths), point);
                },
                [&](DropData::DroppedImage image) {
                    if (onImage_) onImage_(std::move(image.Bytes), image.Encoded, std::move(image.Name), point);
                }};
            // The result becomes a copy only when Deliver reports that something was handed over.
            if (DropData::Deliver(offer, receiver)) result = DROPEFFECT_COPY;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "OLE drop failed: %s\n", error.what());
    }
    // Cleared so that the next drag is judged afresh in DragEnter.
    accepting_ = false;
    if (effect) *effect = result;
    return S_OK;
}

}  // namespace ormolite::shell
