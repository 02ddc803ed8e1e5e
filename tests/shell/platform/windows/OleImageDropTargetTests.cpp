/*
 * Checks the OLE drop target against a scripted data object that serves global blocks by clipboard
 * format and virtual file contents by index, and records each GetData request. A drop must try
 * formats in a fixed order: file list, PNG, DIB, then file descriptors followed by one contents
 * request per index. It stops at the first format that yields something, passing paths to the file
 * callback or bytes to the image callback, with the drop point. Entering and hovering answer copy
 * only when the source allows copying and offers a usable format. Unreadable data reaches no
 * callback but the drop is still answered.
 */
#include "shell/platform/windows/OleImageDropTarget.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "shell/platform/ClipboardImages.h"
#include "tests/TestSupport.h"

namespace ormolite::shell {
namespace {

using DropData::Format;
using namespace std::string_view_literals;

// Copies the bytes into a movable global block for a medium; whoever receives the medium, or the
// stream made over it, frees the block. An empty vector gets a block with nothing copied.
HGLOBAL GlobalOf(const std::vector<uint8_t>& bytes) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (memory && !bytes.empty()) {
        std::memcpy(GlobalLock(memory), bytes.data(), bytes.size());
        GlobalUnlock(memory);
    }
    return memory;
}

// A data object as a drag source hands it over: global blocks by format, virtual files as global memory
// or as streams. It notes every GetData request by format name.
class TestDataObject final : public IDataObject {
public:
    // Bytes served per clipboard format; these are also the only formats QueryGetData reports.
    std::map<CLIPFORMAT, std::vector<uint8_t>> Blocks;
    // Contents per descriptor index; an index left out makes its request fail, which is how a
    // missing virtual file is staged.
    std::map<LONG, std::vector<uint8_t>> Files;
    // When set, contents come as streams if the request allows them, otherwise as global memory.
    bool FilesAsStreams = false;
    // One entry per GetData call in call order, named by Name or as "contents N".
    std::vector<std::string> Requests;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDataObject)) {
            *object = static_cast<IDataObject*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override { return --references_; }  // lives on the test's stack

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        *medium = STGMEDIUM{};
        // File contents are matched first because they are keyed by lindex, which the general path
        // requires to be -1.
        if (format->cfFormat == OleImageDropTarget::FileContentsFormat()) {
            Requests.push_back("contents " + std::to_string(format->lindex));
            const auto found = Files.find(format->lindex);
            if (found == Files.end()) return DV_E_FORMATETC;
            if (FilesAsStreams && (format->tymed & TYMED_ISTREAM)) {
                IStream* stream = nullptr;
                // TRUE hands the global block to the stream, so releasing the stream frees it.
                if (FAILED(CreateStreamOnHGlobal(GlobalOf(found->second), TRUE, &stream))) return E_OUTOFMEMORY;
                medium->tymed = TYMED_ISTREAM;
                medium->pstm = stream;
                return S_OK;
            }
            medium->tymed = TYMED_HGLOBAL;
            medium->hGlobal = GlobalOf(found->second);
            return S_OK;
        }
        Requests.push_back(Name(format->cfFormat));
        const auto found = Blocks.find(format->cfFormat);
        // Refuses blocks requested in another medium, for a single item or for another aspect, so
        // the target must ask in exactly the plain form to be served.
        if (found == Blocks.end() || !(format->tymed & TYMED_HGLOBAL) || format->lindex != -1 ||
            format->dwAspect != DVASPECT_CONTENT)
            return DV_E_FORMATETC;
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = GlobalOf(found->second);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        return Blocks.contains(format->cfFormat) ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

    // Short names used in the expected request lists; an unknown format shows its number.
    static std::string Name(CLIPFORMAT format) {
        if (format == CF_HDROP) return "files";
        if (format == CF_DIB) return "dib";
        if (format == OleImageDropTarget::FormatOf(Format::Png)) return "png";
        if (format == OleImageDropTarget::FormatOf(Format::VirtualFiles)) return "descriptors";
        return "format " + std::to_string(format);
    }

private:
    // Starts at one for the creator; Release never deletes because each object lives on a test's
    // stack.
    ULONG references_ = 1;
};

std::vector<uint8_t> DropFilesBlock(std::wstring_view names) {  // names joined by NULs, list NUL included
    // A 20-byte header whose first field gives the offset where the names begin, and which is
    // marked wide, followed by the UTF-16 names. For example, six characters make a 32-byte block.
    std::vector<uint8_t> block(20 + names.size() * 2, 0);
    block[0] = 20;
    block[16] = 1;  // wide
    if (!names.empty()) std::memcpy(block.data() + 20, names.data(), names.size() * 2);
    return block;
}

std::vector<uint8_t> DescriptorBlock(const std::vector<std::wstring>& names) {
    // The count goes in the first byte, then one 592-byte record per name, with the name written
    // 72 bytes into its record. Three names make 4 + 3 * 592 = 1780 bytes. A single byte holds the
    // count, so it stays below 256.
    std::vector<uint8_t> block(4 + names.size() * 592, 0);
    block[0] = uint8_t(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        std::memcpy(block.data() + 4 + i * 592 + 72, names[i].c_str(), names[i].size() * 2);
    return block;
}

// What the callbacks received, one line each, with the drop point.
struct Received {
    std::vector<std::string> Lines;
    std::map<std::string, std::vector<uint8_t>> Bytes;  // by line

    // Creates the target with callbacks that turn each call into a line. The file line lists the
    // paths after the point, and the image line says whether the bytes came encoded or as a DIB
    // and adds the name if there is one. The caller releases the returned target.
    OleImageDropTarget* Target() {
        return OleImageDropTarget::Create(
            [this](std::vector<std::string> paths, POINTL point) {
                std::string line = "files at " + std::to_string(point.x) + "," + std::to_string(point.y);
                for (const std::string& path : paths) line += " " + path;
                Lines.push_back(line);
            },
            [this](std::vector<uint8_t> bytes, bool encoded, std::optional<std::string> name, POINTL point) {
                std::string line = std::string(encoded ? "encoded" : "dib") + " at " + std::to_string(point.x) + "," +
                                   std::to_string(point.y) + (name ? " " + *name : "");
                Lines.push_back(line);
                // Keyed by line, so two images with the same line would keep only the later bytes;
                // each case gives its images distinct lines.
                Bytes[line] = std::move(bytes);
            });
    }
};

bool StartsWith(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& start) {
    return bytes.size() >= start.size() && std::equal(start.begin(), start.end(), bytes.begin());
}

TEST(OleImageDropTargetTest, ADropReachesTheCallbacksInTheFixedOrder) {
    // The list ends with the extra NUL a file list needs. The second name is not ASCII, and the
    // expected line shows it arriving as UTF-8.
    const std::vector<uint8_t> files = DropFilesBlock(L"C:\\in\\a.psd\0D:\\\uD55C.png\0\0"sv);
    const std::vector<uint8_t> png = ClipboardImages::Png(*ormolite::testing::Filled(2, 2, 10, 20, 30, 255));
    const std::vector<uint8_t> dib = ClipboardImages::Dib(*ormolite::testing::Filled(2, 2, 10, 20, 30, 255));
    // Three descriptors, but contents are served for indexes 0 and 2 only, so the middle name has
    // nothing behind it.
    const std::vector<uint8_t> descriptors = DescriptorBlock({L"mail\\first.jpg", L"second.png", L"third.gif"});
    const CLIPFORMAT pngFormat = OleImageDropTarget::FormatOf(Format::Png);
    const CLIPFORMAT descriptorFormat = OleImageDropTarget::FormatOf(Format::VirtualFiles);
    struct Case {
        const char* Name;
        std::map<CLIPFORMAT, std::vector<uint8_t>> Blocks;
        bool Streams;
        std::vector<std::string> Lines;
        std::vector<std::string> Requests;
    };
    // Later cases offer fewer formats, so their request lists show the fixed order growing: files,
    // png, dib, then descriptors with a contents request per index. Virtual file names arrive
    // without directory or extension, and the third file reaches the encoded callback even though
    // it holds DIB bytes.
    const Case cases[] = {
        {"files from Explorer go to the file flow and nothing else is tried",
         {{CF_HDROP, files}, {pngFormat, png}, {CF_DIB, dib}, {descriptorFormat, descriptors}}, false,
         {"files at 30,40 C:\\in\\a.psd D:\\\xED\x95\x9C.png"}, {"files"}},
        {"a browser's PNG and DIB: the PNG", {{pngFormat, png}, {CF_DIB, dib}}, false, {"encoded at 30,40"}, {"files", "png"}},
        {"a DIB alone", {{CF_DIB, dib}}, false, {"dib at 30,40"}, {"files", "png", "dib"}},
        {"virtual files in global memory, the missing one skipped", {{descriptorFormat, descriptors}}, false,
         {"encoded at 30,40 first", "encoded at 30,40 third"},
         {"files", "png", "dib", "descriptors", "contents 0", "contents 1", "contents 2"}},
        {"virtual files as streams", {{descriptorFormat, descriptors}}, true,
         {"encoded at 30,40 first", "encoded at 30,40 third"},
         {"files", "png", "dib", "descriptors", "contents 0", "contents 1", "contents 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TestDataObject data;
        data.Blocks = c.Blocks;
        // Index 1 is absent, so its request fails and that file is skipped while the others still
        // arrive.
        data.Files = {{0, png}, {2, dib}};
        data.FilesAsStreams = c.Streams;
        Received received;
        OleImageDropTarget* target = received.Target();
        // The source allows copy and move; the target narrows the answer to copy.
        DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
        EXPECT_EQ(target->DragEnter(&data, MK_LBUTTON, POINTL{30, 40}, &effect), S_OK);
        EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
        EXPECT_TRUE(target->Accepting());
        data.Requests.clear();  // DragEnter only asks QueryGetData
        effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
        EXPECT_EQ(target->Drop(&data, MK_LBUTTON, POINTL{30, 40}, &effect), S_OK);
        EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
        EXPECT_FALSE(target->Accepting());
        EXPECT_EQ(received.Lines, c.Lines);
        EXPECT_EQ(data.Requests, c.Requests);
        for (const auto& [line, bytes] : received.Bytes) {
            // Global blocks may be longer than what was written; the readers ignore the rest.
            const bool fromDib = line.starts_with("dib") || line.ends_with("third");
            EXPECT_TRUE(StartsWith(bytes, fromDib ? dib : png)) << line;
        }
        // Drops the reference from Create; the data object lives on the stack and needs no
        // release.
        target->Release();
    }
}

TEST(OleImageDropTargetTest, WhatCannotBeTakenShowsTheNoDropCursor) {
    const CLIPFORMAT pngFormat = OleImageDropTarget::FormatOf(Format::Png);
    struct Case {
        const char* Name;
        std::map<CLIPFORMAT, std::vector<uint8_t>> Blocks;
        DWORD Allowed;
        DWORD Effect;
    };
    // A move-only source is refused even when it offers a PNG, because only copy is answered. The
    // block's content is irrelevant here, since no drop happens.
    const Case cases[] = {
        {"text only", {{CF_UNICODETEXT, {'a', 0, 0, 0}}}, DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_NONE},
        {"a source that only moves", {{pngFormat, {1, 2, 3}}}, DROPEFFECT_MOVE, DROPEFFECT_NONE},
        {"a source that copies or links", {{pngFormat, {1, 2, 3}}}, DROPEFFECT_COPY | DROPEFFECT_LINK, DROPEFFECT_COPY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TestDataObject data;
        data.Blocks = c.Blocks;
        Received received;
        OleImageDropTarget* target = received.Target();
        DWORD effect = c.Allowed;
        EXPECT_EQ(target->DragEnter(&data, MK_LBUTTON, POINTL{1, 2}, &effect), S_OK);
        EXPECT_EQ(effect, c.Effect);
        effect = c.Allowed;
        // Hovering with other keys at another point repeats the answer given at entry.
        EXPECT_EQ(target->DragOver(MK_LBUTTON | MK_SHIFT, POINTL{3, 4}, &effect), S_OK);
        EXPECT_EQ(effect, c.Effect);
        EXPECT_EQ(target->DragLeave(), S_OK);
        EXPECT_FALSE(target->Accepting());
        effect = c.Allowed;
        // After DragLeave, hovering answers no drop whatever the source allows.
        EXPECT_EQ(target->DragOver(0, POINTL{3, 4}, &effect), S_OK);
        EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
        target->Release();
        // No drop took place, so neither callback ran.
        EXPECT_TRUE(received.Lines.empty());
    }
}

TEST(OleImageDropTargetTest, UnreadableDropsReachNoCallbackAndStillAnswer) {
    struct Case {
        const char* Name;
        std::map<CLIPFORMAT, std::vector<uint8_t>> Blocks;
    };
    // The cut file list is built without its ending NULs, so it runs past its 32-byte block. The
    // first descriptor block claims five items within five bytes, and the last one names none.
    const Case cases[] = {
        {"nothing the target takes", {{CF_UNICODETEXT, {'a', 0, 0, 0}}}},
        {"a file list that runs past its block", {{CF_HDROP, DropFilesBlock(L"C:\\cut")}}},
        {"descriptors past their block", {{OleImageDropTarget::FormatOf(Format::VirtualFiles), {5, 0, 0, 0, 1}}}},
        {"no virtual file named", {{OleImageDropTarget::FormatOf(Format::VirtualFiles), {0, 0, 0, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TestDataObject data;
        data.Blocks = c.Blocks;
        Received received;
        OleImageDropTarget* target = received.Target();
        DWORD effect = DROPEFFECT_COPY;
        EXPECT_EQ(target->DragEnter(&data, MK_LBUTTON, POINTL{0, 0}, &effect), S_OK);
        effect = DROPEFFECT_COPY;
        EXPECT_EQ(target->Drop(&data, MK_LBUTTON, POINTL{0, 0}, &effect), S_OK);
        // The drop still returns S_OK, and an effect of NONE tells the source that nothing was
        // taken.
        EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
        EXPECT_FALSE(target->Accepting());
        EXPECT_TRUE(received.Lines.empty());
        target->Release();
    }
}

TEST(OleImageDropTargetTest, AnswersAsAnIDropTarget) {
    Received received;
    OleImageDropTarget* target = received.Target();
    IDropTarget* asTarget = nullptr;
    // QueryInterface hands out the same object as an IDropTarget and adds a reference. The Release
    // below returns that reference, leaving the count at 1 from Create.
    ASSERT_EQ(target->QueryInterface(IID_IDropTarget, reinterpret_cast<void**>(&asTarget)), S_OK);
    EXPECT_EQ(asTarget, static_cast<IDropTarget*>(target));
    IDataObject* notOne = nullptr;
    // Any other interface is refused and the out pointer is nulled.
    EXPECT_EQ(target->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&notOne)), E_NOINTERFACE);
    EXPECT_EQ(notOne, nullptr);
    EXPECT_EQ(asTarget->Release(), 1u);
    // The window registers it the same way.
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    HWND window = CreateWindowExW(0, L"STATIC", L"drop test", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // RegisterDragDrop keeps a reference and RevokeDragDrop gives it back, so the final Release
    // reaching 0 shows the count balanced, and it frees the target.
    EXPECT_EQ(RegisterDragDrop(window, target), S_OK);
    EXPECT_EQ(RevokeDragDrop(window), S_OK);
    DestroyWindow(window);
    OleUninitialize();
    EXPECT_EQ(target->Release(), 0u);
}

}  // namespace
}  // namespace ormolite::shell
