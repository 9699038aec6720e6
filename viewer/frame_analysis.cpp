// The histogram, the saturated pixels, the focus measure and the auto-contrast points.
#include "frame_analysis.h"

#include <vector>

namespace {

// The 0.1 % and 99.9 % points from each value's count.
void Percentiles(const std::vector<uint64_t> &counts, uint64_t total, FrameAnalysis *analysis)
{
    const uint64_t lowRank = total / 1000;
    const uint64_t highRank = total - total / 1000;
    uint64_t seen = 0;
    bool lowFound = false;
    for (size_t value = 0; value < counts.size(); ++value) {
        seen += counts[value];
        if (!lowFound && seen > lowRank) {
            analysis->autoLow = static_cast<uint32_t>(value);
            lowFound = true;
        }
        if (seen >= highRank) {
            analysis->autoHigh = static_cast<uint32_t>(value);
            return;
        }
    }
    analysis->autoHigh = static_cast<uint32_t>(counts.size() - 1);
}

// Brightness of the pixel at index (its first sample's index): a colour pixel's samples
// weighted 1:2:1.
template <typename Read>
uint32_t Brightness(const Read &read, size_t index, int samplesPerPixel)
{
    if (samplesPerPixel == 1)
        return read(index);
    return (read(index) + 2 * read(index + 1) + read(index + 2) + 2) / 4;
}

template <typename Read>
FrameAnalysis Analyse(const TiffImage &image, const Read &read)
{
    FrameAnalysis analysis;
    const int samples = image.samplesPerPixel;
    const uint32_t maximum = image.maxSampleValue;
    std::vector<uint64_t> counts(static_cast<size_t>(maximum) + 1, 0);
    const size_t pixelCount = static_cast<size_t>(image.width) * image.height;
    for (size_t pixel = 0; pixel < pixelCount; ++pixel) {
        bool saturated = false;
        for (int sample = 0; sample < samples; ++sample) {
            // A deep file without MaxSampleValue may hold nothing above it; one with it
            // should not, and a value above it counts as saturated.
            uint32_t value = read(pixel * samples + sample);
            if (value >= maximum) {
                value = maximum;
                saturated = true;
            }
            ++counts[value];
        }
        analysis.saturatedPixels += saturated ? 1 : 0;
    }
    for (size_t value = 0; value < counts.size(); ++value)
        analysis.histogram[value * kHistogramBins / counts.size()] += counts[value];
    Percentiles(counts, pixelCount * samples, &analysis);

    // Same-colour neighbours in a mosaic are two pixels apart.
    const uint32_t step = MosaicPattern(image).empty() ? 1 : 2;
    const double scale = 255.0 / maximum;
    double energy = 0.0;
    uint64_t terms = 0;
    for (uint32_t y = 0; y + step < image.height; ++y) {
        const size_t row = static_cast<size_t>(y) * image.width;
        for (uint32_t x = 0; x + step < image.width; ++x) {
            const double here = Brightness(read, (row + x) * samples, samples) * scale;
            const double right = Brightness(read, (row + x + step) * samples, samples) * scale;
            const double below =
                Brightness(read, (row + static_cast<size_t>(step) * image.width + x) * samples,
                           samples) * scale;
            energy += (right - here) * (right - here) + (below - here) * (below - here);
            ++terms;
        }
    }
    analysis.focus = terms == 0 ? 0.0 : energy / static_cast<double>(terms);
    return analysis;
}

} // namespace

std::string MosaicPattern(const TiffImage &image)
{
    if (image.samplesPerPixel != 1)
        return "";
    const std::string pattern = image.Value("cfa_pattern");
    if (pattern == "RGGB" || pattern == "GRBG" || pattern == "GBRG" || pattern == "BGGR")
        return pattern;
    return "";
}

FrameAnalysis AnalyseFrame(const TiffImage &image)
{
    return WithSampleReader(image, [&image](const auto &read) { return Analyse(image, read); });
}
