// The progress and stop request of long computations: the kernels the window runs as background jobs
// stop when asked (before they start, or after their first report), never hand out a result then, and
// give the very bytes of a run without a progress when nobody asks them to stop.
#include "core/base/WorkProgress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <vector>

#include "core/base/ParallelFor.h"
#include "core/edit/LayerFilters.h"
#include "core/edit/PixelCommands.h"
#include "core/edit/SpotHeal.h"
#include "core/kernels/ContentAwareFillKernel.h"
#include "core/render/PixelFilters.h"
#include "tests/PixelPatterns.h"
#include "tests/TestSupport.h"

namespace ormolite {
namespace {

using testing::ExpectThrow;
using testing::LiveBufferCheck;
using testing::PatternImage;
using testing::PixelBytes;

// Cancels itself at its first report, and counts the reports.
class CancelAtFirstReport final : public WorkProgress {
public:
    int Reports = 0;

protected:
    void Reported(double) noexcept override {
        ++Reports;
        Cancel();
    }
};

// Keeps every share reported, from whichever thread reports it.
class Recording final : public WorkProgress {
public:
    std::vector<double> Shares;

protected:
    void Reported(double fraction) noexcept override {
        std::lock_guard guard(lock_);
        Shares.push_back(fraction);
    }

private:
    std::mutex lock_;
};

TEST(WorkProgressTest, TheShareOnlyGrowsAndStaysWithinOne) {
    WorkProgress progress;
    EXPECT_EQ(progress.Fraction(), 0);
    progress.Report(0.25);
    progress.Report(0.1);
    progress.Report(std::nan(""));
    EXPECT_DOUBLE_EQ(progress.Fraction(), 0.25);
    progress.Report(7);
    EXPECT_DOUBLE_EQ(progress.Fraction(), 1);
    EXPECT_FALSE(progress.Cancelled());
    WorkProgress::ThrowIfCancelled(&progress);
    WorkProgress::ThrowIfCancelled(nullptr);
    progress.Cancel();
    auto error = ExpectThrow<OperationCancelledError>([&] { WorkProgress::ThrowIfCancelled(&progress); });
    EXPECT_STREQ(error.what(), "The operation was cancelled.");
    EXPECT_STREQ(error.KindName(), "OperationCanceledException");
}

// One long kernel of the window's jobs, run on a pattern with a progress (or none).
struct Long {
    const char* Name;
    std::function<PixelBufferRef(const PixelBufferPtr&, WorkProgress*)> Run;
};

const Long Kernels[] = {
    {"MotionBlurAtAnAngle",
     [](const PixelBufferPtr& p, WorkProgress* w) { return PixelFilters::MotionBlur(p, 40, 33, w); }},
    {"GaussianBlurBoxes", [](const PixelBufferPtr& p, WorkProgress* w) { return PixelFilters::GaussianBlur(p, 9, w); }},
    {"LayerFilterApplyWithSelection",
     [](const PixelBufferPtr& p, WorkProgress* w) {
         ImageLayer layer;
         layer.Image = p;
         layer.Transform = LayerTransform{Point{0, 0}, Size{double(p->Width()), double(p->Height())}};
         const auto selection = DocumentSelection::Rectangle(Rect{10, 10, 200, 150});
         ImageLayer filtered = LayerFilters::Apply(layer, FilterKind::MotionBlur,
                                                   FilterSettings{}.WithDistance(30).WithAngle(120), selection, w);
         return PixelBufferRef::Adopt(filtered.Image);
     }},
    {"ContentAwareFill",
     [](const PixelBufferPtr& p, WorkProgress* w) {
         ImageLayer layer;
         layer.Image = p;
         layer.Transform = LayerTransform{Point{0, 0}, Size{double(p->Width()), double(p->Height())}};
         auto filled = PixelCommands::ContentAwareFill(layer, DocumentSelection::Rectangle(Rect{90, 60, 40, 30}), w);
         return filled ? PixelBufferRef::Adopt(filled->Image) : PixelBufferRef();
     }},
};

class LongKernelTable : public ::testing::TestWithParam<Long> {};

TEST_P(LongKernelTable, AProgressNobodyCancelsChangesNoByteAndEndsWhole) {
    LiveBufferCheck live;
    PixelBufferRef source = PatternImage(300, 200, 5);
    PixelBufferRef plain = GetParam().Run(source.Get(), nullptr);
    Recording progress;
    PixelBufferRef watched = GetParam().Run(source.Get(), &progress);
    ASSERT_TRUE(plain.Get() && watched.Get());
    EXPECT_EQ(PixelBytes(*watched), PixelBytes(*plain));
    EXPECT_DOUBLE_EQ(progress.Fraction(), 1);
    ASSERT_FALSE(progress.Shares.empty());
    for (double share : progress.Shares) EXPECT_TRUE(share > 0 && share <= 1) << share;
}

TEST_P(LongKernelTable, ACancelBeforeTheStartOrAfterTheFirstReportStopsIt) {
    LiveBufferCheck live;
    PixelBufferRef source = PatternImage(300, 200, 5);
    const std::vector<uint8_t> before = PixelBytes(*source);
    WorkProgress cancelled;
    cancelled.Cancel();
    ExpectThrow<OperationCancelledError>([&] { GetParam().Run(source.Get(), &cancelled); });
    EXPECT_EQ(cancelled.Fraction(), 0) << "nothing was done";

    // One thread, so the units run one after another and the stop is seen at the next of them.
    SetParallelism(1);
    CancelAtFirstReport early;
    ExpectThrow<OperationCancelledError>([&] { GetParam().Run(source.Get(), &early); });
    SetParallelism(0);
    EXPECT_EQ(early.Reports, 1) << "no unit ran after the stop was seen";
    EXPECT_LT(early.Fraction(), 1);
    EXPECT_EQ(PixelBytes(*source), before) << "the source is only read";
}

INSTANTIATE_TEST_SUITE_P(Kernels, LongKernelTable, ::testing::ValuesIn(Kernels),
                         [](const ::testing::TestParamInfo<Long>& info) { return std::string(info.param.Name); });

// The fill kernel's own answer: it looks before each level and says it stopped.
TEST(WorkProgressTest, TheFillKernelAnswersCancelledBetweenLevels) {
    PixelBufferRef image = PatternImage(64, 48, 9);
    std::vector<uint8_t> mask(size_t(64) * 48, 0);
    for (int y = 10; y < 30; ++y)
        for (int x = 20; x < 44; ++x) mask[size_t(y) * 64 + x] = 255;
    CancelAtFirstReport early;
    EXPECT_EQ(PixelKernels::ContentAwareFill(image->Data(), uint64_t(image->Stride()), mask.data(), 64, 64, 48, nullptr,
                                             nullptr, &early),
              PixelKernels::StatusCancelled);
    EXPECT_EQ(early.Reports, 1);
}

}  // namespace
}  // namespace ormolite
