#pragma once
// Stand-ins for what the command table and the menu bar reach outside the canvas view: native menus kept
// as a tree in memory (with Win32's rules: enabling and checking by id search submenus too, a submenu's
// item answers -1, destroying a menu destroys its submenus), the file flows, a clipboard, message boxes
// and the host that hands them out.
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Utf16.h"
#include "shell/chrome/CommandHost.h"
#include "shell/chrome/MenuBar.h"
#include "shell/chrome/Sheet.h"

namespace ormolite::shell::testing {

class FakeMenus final : public INativeMenus {
public:
    struct Item {
        int32_t Id = 0;  // 0 for a separator, -1 for a submenu
        std::string Text;
        NativeMenu Submenu = 0;
        bool Enabled = true;
        bool Checked = false;
    };
    struct Menu {
        bool IsBar = false;
        std::vector<Item> Items;
    };

    std::map<NativeMenu, Menu> Menus;
    NativeMenu Bar = 0;
    int32_t Redraws = 0;
    int32_t TextChanges = 0;
    // What Track answers, and what it saw: the popup's items as they stood when it was shown.
    int32_t TrackAnswer = 0;
    int32_t Tracks = 0;
    std::vector<Item> TrackedItems;
    std::optional<std::pair<int32_t, int32_t>> TrackedAt;

    NativeMenu CreateBar() override { return Make(true); }
    NativeMenu CreatePopup() override { return Make(false); }
    void AppendItem(NativeMenu menu, int32_t id, const std::string& text) override {
        Menus.at(menu).Items.push_back({id, text});
    }
    void AppendSeparator(NativeMenu menu) override { Menus.at(menu).Items.push_back({}); }
    void AppendSubmenu(NativeMenu menu, NativeMenu submenu, const std::string& text) override {
        Menus.at(menu).Items.push_back({-1, text, submenu});
    }
    void SetItemText(NativeMenu menu, int32_t position, int32_t id, const std::string& text) override {
        Item& item = Menus.at(menu).Items.at(position);
        item.Id = id;
        item.Text = text;
        item.Submenu = 0;
        ++TextChanges;
    }
    void EnableItem(NativeMenu menu, int32_t id, bool enabled) override {
        if (Item* item = ById(menu, id)) item->Enabled = enabled;
    }
    void CheckItem(NativeMenu menu, int32_t id, bool checked) override {
        if (Item* item = ById(menu, id)) item->Checked = checked;
    }
    int32_t ItemCount(NativeMenu menu) override {
        auto found = Menus.find(menu);
        return found == Menus.end() ? 0 : static_cast<int32_t>(found->second.Items.size());
    }
    int32_t ItemId(NativeMenu menu, int32_t position) override { return Menus.at(menu).Items.at(position).Id; }
    NativeMenu SubmenuAt(NativeMenu menu, int32_t position) override { return Menus.at(menu).Items.at(position).Submenu; }
    std::string ItemText(NativeMenu menu, int32_t position) override {
        // GetMenuStringW's buffer of 512 units keeps 511 of them.
        const std::string& text = Menus.at(menu).Items.at(position).Text;
        return Utf16Length(text) <= 511 ? text : text.substr(0, Utf8OffsetOfUtf16Index(text, 511));
    }
    void SetBar(NativeMenu bar) override { Bar = bar; }
    void RedrawBar() override { ++Redraws; }
    void Destroy(NativeMenu menu) override {
        auto found = Menus.find(menu);
        if (found == Menus.end()) return;
        const std::vector<Item> items = found->second.Items;
        Menus.erase(found);
        for (const Item& item : items)
            if (item.Submenu != 0) Destroy(item.Submenu);
    }
    int32_t Track(NativeMenu popup, int32_t x, int32_t y) override {
        ++Tracks;
        TrackedItems = Menus.at(popup).Items;
        TrackedAt = {x, y};
        return TrackAnswer;
    }

    // The item with the id in the menu or its submenus, depth first, as Win32 finds it by command.
    Item* ById(NativeMenu menu, int32_t id) {
        auto found = Menus.find(menu);
        if (found == Menus.end()) return nullptr;
        for (Item& item : found->second.Items) {
            if (item.Id == id) return &item;
            if (item.Submenu != 0)
                if (Item* inner = ById(item.Submenu, id)) return inner;
        }
        return nullptr;
    }
    // The submenu of `menu` whose title is `title`.
    NativeMenu SubmenuTitled(NativeMenu menu, const std::string& title) {
        for (const Item& item : Menus.at(menu).Items)
            if (item.Submenu != 0 && item.Text == title) return item.Submenu;
        return 0;
    }

private:
    NativeMenu Make(bool bar) {
        const NativeMenu handle = next_++;
        Menus[handle] = Menu{bar, {}};
        return handle;
    }
    NativeMenu next_ = 0x100;
};

class FakeFlows final : public IDocumentFlows {
public:
    std::vector<std::string> Calls;
    bool DiscardAnswer = true;

    void NewCanvas() override { Calls.push_back("NewCanvas"); }
    void Open() override { Calls.push_back("Open"); }
    void ImportImages() override { Calls.push_back("ImportImages"); }
    void Close() override { Calls.push_back("Close"); }
    void Save() override { Calls.push_back("Save"); }
    void SaveAs() override { Calls.push_back("SaveAs"); }
    void ExportPng() override { Calls.push_back("ExportPng"); }
    void ExportJpeg() override { Calls.push_back("ExportJpeg"); }
    void ExportPsd() override { Calls.push_back("ExportPsd"); }
    bool ConfirmDiscardAll() override {
        Calls.push_back("ConfirmDiscardAll");
        return DiscardAnswer;
    }
};

// A clipboard that can be held by "another program" (Opens false). What was put stays as the test's
// own reference, so the picture can be compared after the copy's buffer is gone.
class FakeClipboard final : public ICanvasClipboard {
public:
    bool Opens = true;
    std::vector<PixelBufferRef> Images;
    std::vector<LayerTransform> Placements;
    std::vector<std::string> Texts;
    // Take answers a new copy of this image each time (none when absent).
    std::function<std::optional<ClipboardImage>()> Source;

    bool Put(const PixelBufferPtr& pixels, const LayerTransform& placement) override {
        if (!Opens) return false;
        Images.push_back(PixelBufferRef::RetainOf(pixels));
        Placements.push_back(placement);
        return true;
    }
    std::optional<ClipboardImage> Take() override { return Opens && Source ? Source() : std::nullopt; }
    bool PutText(const std::string& text) override {
        if (!Opens) return false;
        Texts.push_back(text);
        return true;
    }
};

class FakeMessages final : public ICanvasMessages {
public:
    std::vector<std::pair<std::string, std::string>> Shown;  // (title, text)
    void Inform(const std::string& title, const std::string& text, MessageIcon) override { Shown.emplace_back(title, text); }
    MessageAnswer Ask(const std::string& title, const std::string& text) override {
        Shown.emplace_back(title, text);
        return MessageAnswer::Cancel;
    }
};

class FakeCommandHost final : public ICommandHost {
public:
    explicit FakeCommandHost(std::filesystem::path rulesFile = {})
        : rules_(std::move(rulesFile), [] { return std::string("Be kind to layers."); }) {}

    FakeFlows Flows;
    FakeClipboard Board;
    FakeMessages Boxes;
    Chrome* SheetChrome = nullptr;
    std::vector<std::string> Calls;
    std::vector<std::filesystem::path> Opened;
    bool Background = false;
    int32_t BackgroundQuestions = 0;
    std::shared_ptr<Sheet> LayerStyle;

    IDocumentFlows& Files() override { return Flows; }
    ICanvasClipboard& Clipboard() override { return Board; }
    ICanvasMessages& Messages() override { return Boxes; }
    Chrome* SheetHost() override { return SheetChrome; }
    std::shared_ptr<Sheet> MakeLayerStyleSheet(Chrome&) override {
        Calls.push_back("LayerStyle");
        return LayerStyle;
    }
    void Quit() override { Calls.push_back("Quit"); }
    void CheckForUpdates() override { Calls.push_back("CheckForUpdates"); }
    const AiRules& Rules() override { return rules_; }
    void OpenInNotepad(const std::filesystem::path& file) override { Opened.push_back(file); }
    bool BackgroundRemovalAvailable() override {
        ++BackgroundQuestions;
        return Background;
    }

private:
    AiRules rules_;
};

}  // namespace ormolite::shell::testing
