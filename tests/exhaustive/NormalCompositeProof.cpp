// The exhaustive check of the Normal paths: for every (source, source alpha, target, target alpha) byte
// quadruple, 2^32 of them, each NormalRow path this processor runs (with and without lowering the
// sample's colour to its alpha) gives exactly the bytes of Blending::CompositeAs<Normal> at coverage 1,
// and each path Normal takes below full coverage gives them at coverages 0.6, 0.5 and 0.9 (a lowered
// sample is one of the quadruples, so the unlowered run covers it).
// Then Multiply, Screen and Overlay over an opaque target, where their wide path computes in floats: every
// (source, source alpha, target) with target alpha 255, 2^24 of them, at the same coverages, at 1 and at
// a per-pixel coverage of every mask level, against Blending::CompositeAs of the mode.
// Normal under a mask read on its pixels (its own span, taking the mask's bytes) runs on the same
// quadruples with pixel p at level p % 256, at opacities 1 and 0.5.
// Built optimised and without sanitizers (it runs 2^32 reference composites) and run by ctest beside the
// unit tests; the unit tests hold the paths to the reference on a sample of the same space.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/render/Blending.h"
#include "core/render/SoftwareComposite.h"
#include "core/render/SoftwareMaskedComposite.h"

using namespace ormolite;

int main() {
    const std::vector<SoftwareComposite::NormalRowPath> paths = SoftwareComposite::NormalRowPaths();
    const std::vector<SoftwareComposite::SpanPath> coveragePaths = SoftwareComposite::NormalCoveragePaths();
    // 0.6 lands on no half; 0.5 and 0.9 land opaque samples exactly on halves, where the floats defer.
    constexpr double kCoverages[] = {0.6, 0.5, 0.9};
    // Under a mask read on its pixels, every level at these opacities (each quadruple meets one level).
    constexpr double kMaskOpacities[] = {1.0, 0.5};
    std::atomic<int> nextAlpha{0};
    std::atomic<long long> failures{0};
    auto work = [&] {
        // One row per (sa, ta) holding the 65536 (source colour, target colour) pairs, three to a pixel:
        // pair k = s * 256 + t sits in channel k % 3 of pixel k / 3. The channels are computed alike and
        // independently, and the alpha depends on sa and ta alone.
        constexpr int kPixels = (65536 + 2) / 3;
        std::vector<uint8_t> source(kPixels * 4), target(kPixels * 4), expected(kPixels * 4), row(kPixels * 4),
            partial(kPixels * 4);
        std::vector<uint8_t> reference(65536);  // the reference colour of each pair
        // A mask's levels, pixel p at level p % 256 (its red byte), for the masked span.
        std::vector<uint8_t> levels(kPixels * 4);
        for (int p = 0; p < kPixels; ++p) levels[size_t(p) * 4] = uint8_t(p % 256);
        for (int sa; (sa = nextAlpha.fetch_add(1)) < 256;) {
            for (int ta = 0; ta < 256; ++ta) {
                for (int k = 0; k < kPixels * 3; ++k) {
                    const int pair = k < 65536 ? k : 0;
                    source[size_t(k / 3) * 4 + size_t(k % 3)] = uint8_t(pair >> 8);
                    target[size_t(k / 3) * 4 + size_t(k % 3)] = uint8_t(pair & 255);
                }
                for (int p = 0; p < kPixels; ++p) {
                    source[size_t(p) * 4 + 3] = uint8_t(sa);
                    target[size_t(p) * 4 + 3] = uint8_t(ta);
                    std::memcpy(&expected[size_t(p) * 4], &target[size_t(p) * 4], 4);
                    Blending::CompositeAs<LayerBlendMode::Normal>(&expected[size_t(p) * 4], &source[size_t(p) * 4], 1.0);
                }
                for (int k = 0; k < 65536; ++k) reference[size_t(k)] = expected[size_t(k / 3) * 4 + size_t(k % 3)];
                const uint8_t alpha = expected[3];
                for (const double coverage : kCoverages) {
                    for (int p = 0; p < kPixels; ++p) {
                        std::memcpy(&partial[size_t(p) * 4], &target[size_t(p) * 4], 4);
                        Blending::CompositeAs<LayerBlendMode::Normal>(&partial[size_t(p) * 4], &source[size_t(p) * 4],
                                                                      coverage);
                    }
                    for (const auto& path : coveragePaths) {
                        row = target;
                        path.Function(row.data(), source.data(), nullptr, coverage, kPixels, false);
                        for (int p = 0; p < kPixels; ++p)
                            if (std::memcmp(&row[size_t(p) * 4], &partial[size_t(p) * 4], 4) != 0 &&
                                failures.fetch_add(1) < 10)
                                std::printf("%s at coverage %g: sa %d ta %d, pixel %d differs\n", path.Name, coverage,
                                            sa, ta, p);
                    }
                }
                for (const double opacity : kMaskOpacities) {
                    const SoftwareComposite::MaskedSpanFunction masked =
                        SoftwareComposite::MaskedSpanFor(LayerBlendMode::Normal, opacity);
                    if (!masked) continue;
                    for (int p = 0; p < kPixels; ++p) {
                        std::memcpy(&partial[size_t(p) * 4], &target[size_t(p) * 4], 4);
                        Blending::CompositeAs<LayerBlendMode::Normal>(&partial[size_t(p) * 4], &source[size_t(p) * 4],
                                                                      (double(p % 256) / 255) * opacity);
                    }
                    row = target;
                    masked(row.data(), source.data(), levels.data(), opacity, kPixels, false);
                    for (int p = 0; p < kPixels; ++p)
                        if (std::memcmp(&row[size_t(p) * 4], &partial[size_t(p) * 4], 4) != 0 &&
                            failures.fetch_add(1) < 10)
                            std::printf("masked at opacity %g: sa %d ta %d, pixel %d differs\n", opacity, sa, ta, p);
                }
                for (const auto& path : paths) {
                    for (bool lower : {false, true}) {
                        row = target;
                        path.Function(row.data(), source.data(), kPixels, lower);
                        for (int p = 0, k = 0; p < kPixels; ++p) {
                            const uint8_t* got = &row[size_t(p) * 4];
                            bool same = got[3] == alpha;
                            for (int c = 0; c < 3 && k < 65536; ++c, ++k) {
                                // Lowered, source colour s becomes min(s, sa): the reference of that pair.
                                const int s = k >> 8;
                                const int from = lower && s > sa ? (sa << 8) | (k & 255) : k;
                                same = same && got[c] == reference[size_t(from)];
                            }
                            if (!same && failures.fetch_add(1) < 10)
                                std::printf("%s%s: sa %d ta %d, pixel %d differs\n", path.Name, lower ? " (lowered)" : "",
                                            sa, ta, p);
                        }
                    }
                }
            }
        }
    };
    // One row per (mode, sa) holding the 65536 (source colour, target colour) pairs as above, over an
    // opaque target.
    constexpr LayerBlendMode kOverOpaque[] = {LayerBlendMode::Multiply, LayerBlendMode::Screen, LayerBlendMode::Overlay};
    std::atomic<int> nextRow{0};
    std::atomic<long long> overOpaqueFailures{0};
    auto overOpaque = [&] {
        constexpr int kPixels = (65536 + 2) / 3;
        std::vector<uint8_t> source(kPixels * 4), target(kPixels * 4), expected(kPixels * 4), row(kPixels * 4);
        std::vector<double> levels(kPixels);
        for (int p = 0; p < kPixels; ++p) levels[size_t(p)] = (p % 256) / 255.0;
        for (int job; (job = nextRow.fetch_add(1)) < 3 * 256;) {
            const LayerBlendMode mode = kOverOpaque[job / 256];
            const int sa = job % 256;
            for (int k = 0; k < kPixels * 3; ++k) {
                const int pair = k < 65536 ? k : 0;
                source[size_t(k / 3) * 4 + size_t(k % 3)] = uint8_t(pair >> 8);
                target[size_t(k / 3) * 4 + size_t(k % 3)] = uint8_t(pair & 255);
            }
            for (int p = 0; p < kPixels; ++p) {
                source[size_t(p) * 4 + 3] = uint8_t(sa);
                target[size_t(p) * 4 + 3] = 255;
            }
            const SoftwareComposite::SpanFunction span = SoftwareComposite::SpanFor(mode);
            for (int round = 0; round < 5; ++round) {
                const bool perPixel = round == 4;
                const double coverage = perPixel ? 0 : (round < 3 ? kCoverages[round] : 1.0);
                for (int p = 0; p < kPixels; ++p) {
                    std::memcpy(&expected[size_t(p) * 4], &target[size_t(p) * 4], 4);
                    Blending::Composite(mode, &expected[size_t(p) * 4], &source[size_t(p) * 4],
                                        perPixel ? levels[size_t(p)] : coverage);
                }
                row = target;
                span(row.data(), source.data(), perPixel ? levels.data() : nullptr, coverage, kPixels, false);
                for (int p = 0; p < kPixels; ++p)
                    if (std::memcmp(&row[size_t(p) * 4], &expected[size_t(p) * 4], 4) != 0 &&
                        overOpaqueFailures.fetch_add(1) < 10)
                        std::printf("%d over opaque at coverage %s: sa %d, pixel %d differs\n", int(mode),
                                    perPixel ? "per pixel" : std::to_string(coverage).c_str(), sa, p);
            }
        }
    };
    std::vector<std::thread> threads;
    const unsigned count = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned k = 0; k < count; ++k) threads.emplace_back(work);
    for (std::thread& t : threads) t.join();
    const long long normalFailures = failures.load();
    threads.clear();
    for (unsigned k = 0; k < count; ++k) threads.emplace_back(overOpaque);
    for (std::thread& t : threads) t.join();
    failures += overOpaqueFailures.load();
    std::printf("Multiply, Screen and Overlay over opaque targets at coverages");
    for (const double coverage : kCoverages) std::printf(" %g", coverage);
    std::printf(", 1 and every mask level checked on all 2^24 inputs: %lld differences\n", overOpaqueFailures.load());
    for (const auto& path : paths) std::printf("%s ", path.Name);
    std::printf("at coverage 1 and ");
    for (const auto& path : coveragePaths) std::printf("%s ", path.Name);
    std::printf("at coverages");
    for (const double coverage : kCoverages) std::printf(" %g", coverage);
    std::printf(" checked on all 2^32 inputs, and under a mask at opacities");
    for (const double opacity : kMaskOpacities) std::printf(" %g", opacity);
    std::printf(": %lld differences\n", normalFailures);
    return failures.load() == 0 ? 0 : 1;
}
