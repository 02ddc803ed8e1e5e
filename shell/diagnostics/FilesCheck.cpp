/*
 * Drives a scripted round trip through the editor's file handling in a self-test window. It builds
 * a layered document from a test image, saves and reopens it as a project and as a PSD, and drops
 * images and projects onto the window. It also works the tabs, an automation close and a blank
 * canvas, then compares what comes back by structure and by rendered pixels. FilesRun carries the
 * window, its view, the paths in a fresh temporary folder and the collected error texts. Script
 * runs the stages in a fixed order, because each stage relies on the tabs and documents the one
 * before leaves open. Run catches any exception into the error list, removes the folder and
 * returns the findings.
 */
#include "shell/diagnostics/FilesCheck.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <system_error>
#include <typeinfo>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/edit/DocumentCommands.h"
#include "core/project/DocumentFiles.h"
#include "core/project/Png.h"
#include "core/render/LayerOrmolite.h"
#include "core/render/SoftwareBackend.h"
#include "core/workspace/BasicEditorServices.h"
#include "core/workspace/SessionFiles.h"
#include "shell/bridge/LiveBridge.h"
#include "shell/canvas/CanvasLiveWindow.h"
#include "shell/canvas/CanvasView.h"
#include "shell/canvas/FilterCommand.h"
#include "shell/chrome/MenuBar.h"
#include "shell/diagnostics/SelfTestWindow.h"

namespace ormolite::shell {

std::string FilesCheck::Result::ToString() const {
    return RecordPrinter(TypeName)
        .Field("Layers", Layers)
        .Field("MaximumDifference", MaximumDifference)
        .Field("Tabs", Tabs)
        .Field("Errors", Errors)
        .Field("Passed", Passed())
        .Finish();
}

// Both documents are rendered on the software backend, so the comparison does not depend on the
// device's GPU; differing sizes count as the largest difference, 255.
int32_t FilesCheck::MaximumDifference(const CanvasDocument& a, const CanvasDocument& b) {
    SoftwareRenderBackend backend;
    PixelBufferRef first = LayerOrmolite::Render(a, backend);
    PixelBufferRef second = LayerOrmolite::Render(b, backend);
    PixelBuffer& x = *first.Get();
    PixelBuffer& y = *second.Get();
    if (x.Width() != y.Width() || x.Height() != y.Height()) return 255;
    int32_t largest = 0;
    const size_t bytes = size_t(x.Width()) * 4;
    // The row loop stops once 255 is reached, since no byte pair can differ by more. Worked: bytes
    // 10 and 12 give 2.
    for (int32_t row = 0; row < x.Height() && largest < 255; ++row) {
        const uint8_t* p = x.Row(row).data();
        const uint8_t* q = y.Row(row).data();
        for (size_t i = 0; i < bytes; ++i) largest = std::max(largest, std::abs(int32_t(p[i]) - int32_t(q[i])));
    }
    return largest;
}

namespace {

// u8string yields char8_t units; copying them into a std::string keeps the same UTF-8 bytes for
// the string-based window and file calls.
std::string Utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

class FilesRun {
public:
    // All three paths lie in the run's own folder, so Run's cleanup removes every file the script
    // writes.
    FilesRun(ISelfTestWindow& window, const PixelBufferPtr& image, const std::filesystem::path& folder)
        : window_(window), view_(window.View()), image_(image), folder_(folder),
          project_(Utf8(folder / "round trip.orml")), png_(Utf8(folder / "dropped.png")),
          psd_(Utf8(folder / "round trip.psd")) {}

    // Moves the error texts out of the run into the result together with the measured counts.
    FilesCheck::Result Finish() {
        FilesCheck::Result result;
        result.Layers = layers_;
        result.MaximumDifference = difference_;
        result.Tabs = tabs_;
        result.Errors = EquatableList<std::string>(std::move(errors_));
        return result;
    }

    // Records the error as a finding and also writes it to err with the exception's kind name.
    void Threw(const std::exception& error, std::ostream& err) {
        errors_.push_back(std::string("threw: ") + error.what());
        err << "files check: " << KindNameOf(error) << ": " << error.what() << '\n';
    }

    // The stages share tabs and documents: ProjectRoundTrip needs SetUp's document, and
    // PsdRoundTrip reopens the project ProjectRoundTrip wrote. The final loop closes every tab
    // left open.
    void Script() {
        SetUp();
        ProjectRoundTrip();
        DropsAndTabs();
        BlankCanvas();
        PsdRoundTrip();
        while (view_.Document()) view_.Close();
    }

private:
    void Expect(bool condition, const std::string& message) {
        if (!condition) errors_.push_back(message);
    }
    int32_t TabCount() { return int32_t(view_.Tabs().size()); }
    // Saved means the view's history is not marked modified.
    bool Saved() const { return !view_.History().IsModified(); }
    int32_t LayerCount() const { return view_.Document() ? int32_t(view_.Document()->Layers.Count()) : 0; }
    // Each call copies the whole test image, so the documents the script makes never share
    // image_'s pixels.
    PixelBufferRef Copy() const {
        return PixelRegion::Copy(image_, PixelRect{0, 0, image_->Width(), image_->Height()});
    }

    // Builds the photo document with a mask, a new layer and a group. It then applies a Levels
    // adjustment whose first range has gamma 1.6 and whose three other ranges are identity. d1_
    // keeps this document and layers_ its layer count.
    void SetUp() {
        PixelBufferRef copy = Copy();
        CanvasDocumentPtr document = SessionFiles::FromImage(copy.Get(), "photo");
        static_cast<void>(copy.Detach());  // the document holds the reference now
        view_.Open(document, std::nullopt, std::string("photo"), false);
        MenuBar& bar = window_.Menus();
        bar.Run(540);  // Add Layer Mask
        bar.Run(520);  // New Layer
        bar.Run(524);  // Group Layers
        view_.ChooseTopImageLayer();
        view_.StartFilter(FilterCommand::Levels, true);
        std::vector<LevelRange> ranges{LevelRange{0, 1.6, 255, 0, 255}};
        for (int32_t i = 0; i < 3; ++i) ranges.push_back(LevelRange{0, 1, 255, 0, 255});
        LevelsSettings levels;
        levels.Ranges = EquatableList<LevelRange>(std::move(ranges));
        view_.SetFilterAdjustment(view_.FilterAdjustment().WithLevels(levels));
        view_.FinishFilter(true);
        d1_ = view_.Document();
        layers_ = LayerCount();
    }

    // Saving must clear the modified mark, and reopening must add a second tab and make it active.
    void ProjectRoundTrip() {
        window_.WriteProject(project_);
        Expect(Saved(), "saving left the document marked changed");
        Expect(window_.OpenPath(project_), "the saved project did not open");
        const int32_t tabs = TabCount();
        Expect(tabs == 2 && view_.ActiveTab() == 1,
               "the project opened in tab " + std::to_string(view_.ActiveTab()) + " of " + std::to_string(tabs));
        d2_ = view_.Document();
        if (!d1_ || !d2_) throw InvalidOperationError("the files check has no document to compare");
        Expect(d2_->Width == d1_->Width && d2_->Height == d1_->Height, "the canvas size changed");
        const int32_t count1 = d1_->Layers.Count(), count2 = d2_->Layers.Count();
        Expect(count1 == count2, std::to_string(count1) + " layers came back as " + std::to_string(count2));
        // Only the shorter list is walked, so a count mismatch, already reported, never indexes
        // past either list.
        for (int32_t i = 0; i < std::min(count1, count2); ++i) CompareLayers(*d1_->Layers[i], *d2_->Layers[i]);
        difference_ = FilesCheck::MaximumDifference(*d1_, *d2_);
        // Up to 1 level of rendered difference is tolerated for the project round trip.
        Expect(difference_ <= 1, "the reopened document draws differently, by up to " + std::to_string(difference_));
        // The reopened copy must start with no history, while the original keeps its own after
        // switching back.
        Expect(!view_.CanUndo(), "the reopened document has history it did not make");
        view_.SwitchTo(0);
        Expect(view_.ActiveTab() == 0 && view_.Document() == d1_, "switching back did not bring the first document back");
        Expect(view_.CanUndo(), "the first document lost its history in the switch");
        // From tab 0 of two, cycling forward by one must land on tab 1 and on d2_ itself.
        view_.CycleTabs(1);
        Expect(view_.ActiveTab() == 1 && view_.Document() == d2_, "Next Document did not go to the other tab");
    }

    // Structure is compared field by field; masks, pixels and folder membership only by presence,
    // since pixels are judged by rendering instead.
    void CompareLayers(const ImageLayer& a, const ImageLayer& b) {
        const std::string layer = "layer " + Quoted(a.Name);
        Expect(a.Name == b.Name, layer + " came back as " + Quoted(b.Name));
        Expect(a.IsGroup == b.IsGroup, layer + " changed whether it is a folder");
        Expect(a.Transform == b.Transform, layer + " moved");
        Expect(a.Adjustment == b.Adjustment, layer + "'s adjustment changed");
        Expect(a.Mask.has_value() == b.Mask.has_value(), layer + "'s mask was lost or gained");
        Expect((a.Image != nullptr) == (b.Image != nullptr), layer + "'s pixels were lost or gained");
        Expect(a.ParentId.has_value() == b.ParentId.has_value(), layer + " left or joined a folder");
    }

    void DropsAndTabs() {
        {
            std::ofstream file(DocumentFiles::PathOf(png_), std::ios::binary | std::ios::trunc);
            const std::vector<uint8_t> bytes = Png::Encode(*image_);
            file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            if (!file.flush()) throw IoError("The files check could not write " + png_ + ".");
        }
        const int32_t before = LayerCount();
        window_.Drop({png_});
        // An image dropped onto an open document must become one more layer and mark the document
        // changed.
        Expect(LayerCount() == before + 1, "a dropped image did not become a layer");
        Expect(!Saved(), "a dropped image did not mark the document changed");

        // A dropped project must open as a third tab at index 2.
        window_.Drop({project_});
        tabs_ = TabCount();
        Expect(tabs_ == 3 && view_.ActiveTab() == 2, "a dropped project did not open in a new tab");

        // After the automation close two tabs remain, so the two Close calls must leave the window
        // empty.
        AutomationClose();

        view_.Close();
        view_.Close();
        Expect(!view_.Document() && TabCount() == 0, "closing every tab left a document open");

        // An image dropped onto the empty window must open as a document titled "dropped", after
        // the file name.
        window_.Drop({png_});
        Expect(view_.Document() && view_.Title() == "dropped", "a dropped image opened as " + Quoted(view_.Title()));
    }

    // An automation request that closed the first tab's document: the bridge mirrors every tab into its
    // session, and the request's "after" no longer holds the first tab's entry.
    void AutomationClose() {
        // The first tab is kept so it can be shown to be gone from the window's tabs afterwards.
        const DocumentTabPtr first = view_.Tabs().at(0);
        CanvasLiveWindow live(view_);
        LiveBridge bridge(live, std::make_unique<BasicEditorServices>(), nullptr, folder_, nullptr);
        bridge.Fill();
        std::vector<EditorSession::OpenPtr> before;
        // Collects the session entries of the tab at index 0 as "before"; an empty "after" then
        // reports exactly those entries as removed.
        for (const EditorSession::OpenPtr& entry : bridge.Session().Documents())
            if (const std::optional<LiveTabId> tab = bridge.TabOf(*entry); tab && bridge.IndexOf(*tab) == 0)
                before.push_back(entry);
        bridge.CloseRemovedDocuments(before, {});
        const std::vector<DocumentTabPtr>& tabs = view_.Tabs();
        Expect(tabs.size() == 2 && std::find(tabs.begin(), tabs.end(), first) == tabs.end(),
               "an automation-closed document stayed in the window and could be registered again");
    }

    // Opens a blank 17 x 13 canvas at 144 pixels per inch. The first image must resize the canvas
    // to itself and replace the blank layer.
    void BlankCanvas() {
        view_.Close();
        view_.Open(DocumentCommands::New(17, 13, 144, std::nullopt), std::nullopt, std::nullopt, false);
        PixelBufferRef copy = Copy();
        const PixelBufferPtr added = copy.Get();
        std::vector<NamedImage> first;
        first.push_back(NamedImage{std::move(copy), "first"});
        view_.AddImages(std::move(first));
        const CanvasDocumentPtr& document = view_.Document();
        Expect(document && document->Width == image_->Width() && document->Height == image_->Height(),
               "the first image did not set the blank canvas size");
        Expect(document && document->Layers.Count() == 1 && document->Layers[0]->Image == added,
               "the first image left the blank layer behind");

        std::vector<NamedImage> oversized;
        oversized.push_back(NamedImage{PixelBuffer::Allocate(image_->Width() * 2, image_->Height()), "oversized"});
        view_.AddImages(std::move(oversized));
        const ImageLayerPtr active = view_.ActiveLayer();
        // Worked: for a 100 x 80 image the oversized one is 200 x 80, and fitting it to width 100
        // while keeping its ratio gives 100 x 40.
        Expect(active && active->Transform.Size.Width == double(image_->Width()) &&
                   active->Transform.Size.Height == image_->Height() * 0.5,
               "a later oversized image did not retain its ratio while fitting the canvas");
        view_.Close();
    }

    // Reopens the saved project and writes it as a PSD, which must then be its path and be marked
    // saved.
    void PsdRoundTrip() {
        Expect(window_.OpenPath(project_), "the project did not open again for the PSD check");
        const CanvasDocumentPtr d3 = view_.Document();
        window_.WriteProject(psd_);
        Expect(Saved() && view_.Path() == psd_, "saving as a PSD did not leave the document saved there");
        Expect(window_.OpenPath(psd_), "the saved PSD did not open");
        const CanvasDocumentPtr d4 = view_.Document();
        const int32_t tabs = TabCount();
        Expect(tabs == 2, "the PSD opened with " + std::to_string(tabs) + " tabs open");
        Expect(view_.Path() == psd_, "the opened PSD would not save back to itself");
        if (!d3 || !d4) throw InvalidOperationError("the files check has no document to compare");
        const int32_t count3 = d3->Layers.Count(), count4 = d4->Layers.Count();
        Expect(count3 == count4, std::to_string(count3) + " layers came back from the PSD as " + std::to_string(count4));
        std::vector<std::string> names3, names4;
        for (const ImageLayerPtr& layer : d3->Layers) names3.push_back(layer->Name);
        for (const ImageLayerPtr& layer : d4->Layers) names4.push_back(layer->Name);
        Expect(names3 == names4, "layer names changed through the PSD");
        const int32_t p = FilesCheck::MaximumDifference(*d3, *d4);
        // The PSD round trip tolerates up to 2 levels of rendered difference, against 1 for the
        // project.
        Expect(p <= 2, "the document draws differently after the PSD, by up to " + std::to_string(p));

        std::vector<NamedImage> import;
        import.push_back(NamedImage{Copy(), "PSD import"});
        view_.AddImages(std::move(import));
        const ImageLayerPtr active = view_.ActiveLayer();
        // An image imported into the PSD must be placed strictly smaller than the canvas in both
        // directions.
        Expect(active && active->Transform.Size.Width < d4->Width && active->Transform.Size.Height < d4->Height,
               "an image imported into a PSD was not inset inside the canvas");

        window_.Drop({psd_});
        Expect(TabCount() == 3 && view_.ActiveTab() == 2, "a dropped PSD did not open in a new tab");
    }

    ISelfTestWindow& window_;
    CanvasView& view_;
    PixelBufferPtr image_;
    std::filesystem::path folder_;
    std::string project_, png_, psd_;
    std::vector<std::string> errors_;
    int32_t layers_ = 0;
    // -1 until ProjectRoundTrip measures it, so a run that stopped earlier reports no difference.
    int32_t difference_ = -1;
    int32_t tabs_ = 0;
    // Compared by pointer when switching tabs, to show each tab brings back the same document
    // object.
    CanvasDocumentPtr d1_, d2_;
};

// A GUID without dashes gives each run its own folder under the temporary directory;
// create_directories throws on failure, which Run catches.
std::filesystem::path NewFolder() {
    std::string id = Guid::NewGuid().ToString();
    std::erase(id, '-');
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("ormolite-files-check-" + id);
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace

FilesCheck::Result FilesCheck::Run(ISelfTestWindow& window, const PixelBufferPtr& image, std::ostream& err) {
    std::filesystem::path folder;
    std::unique_ptr<FilesRun> run;
    FilesCheck::Result result;
    try {
        // An empty or missing image fails before any folder is made, so there is nothing to
        // remove.
        if (!image || image->Width() < 1 || image->Height() < 1) throw ArgumentError("the test image is empty");
        folder = NewFolder();
        run = std::make_unique<FilesRun>(window, image, folder);
        run->Script();
    } catch (const std::exception& error) {
        // Without a FilesRun there is no error list yet, so the error is written into a fresh
        // result instead.
        if (!run) {
            result.Errors = EquatableList<std::string>(std::vector<std::string>{std::string("threw: ") + error.what()});
            err << "files check: " << KindNameOf(error) << ": " << error.what() << '\n';
        } else {
            run->Threw(error, err);
        }
    }
    if (!folder.empty()) {
        // Removal failures are ignored through the error code, so cleanup cannot replace the
        // finding already recorded.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    return run ? run->Finish() : result;
}

}  // namespace ormolite::shell
