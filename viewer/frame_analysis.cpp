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

// One row's brightness: a colour pixel's samples weighted 1:2:1.
template <typename Read>
void RowBrightness(const TiffImage &image, const Read &read, uint32_t y, std::vector<uint32_t> *row)
{
    const int samples = image.samplesPerPixel;
    size_t index = static_cast<size_t>(y) * image.width * samples;
    for (uint32_t x = 0; x < image.width; ++x, index += samples) {
        (*row)[x] = samples == 1 ? read(index)
                                 : (read(index) + 2 * read(index + 1) + read(index + 2) + 2) / 4;
    }
}

// The mean of the squared differences to the right and lower neighbour step pixels away, on
// a 0..255 scale. Rows are made once each and kept while a lower row needs them.
template <typename Read>
double GradientEnergy(const TiffImage &image, const Read &read, uint32_t step)
{
    if (image.width <= step || image.height <= step)
        return 0.0;
    std::vector<std::vector<uint32_t>> rows(step + 1, std::vector<uint32_t>(image.width));
    for (uint32_t y = 0; y < step; ++y)
        RowBrightness(image, read, y, &rows[y]);
    uint64_t energy = 0;
    for (uint32_t y = 0; y + step < image.height; ++y) {
        const std::vector<uint32_t> &here = rows[y % (step + 1)];
        std::vector<uint32_t> &below = rows[(y + step) % (step + 1)];
        RowBrightness(image, read, y + step, &below);
        for (uint32_t x = 0; x + step < image.width; ++x) {
            const int64_t right = static_cast<int64_t>(here[x + step]) - here[x];
            const int64_t down = static_cast<int64_t>(below[x]) - here[x];
            energy += static_cast<uint64_t>(right * right + down * down);
        }
    }
    const double terms = static_cast<double>(image.width - step) * (image.height - step);
    const double scale = 255.0 / image.maxSampleValue;
    return static_cast<double>(energy) / terms * scale * scale;
}

template <typename Read> FrameAnalysis Analyse(const TiffImage &image, const Read &read)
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
    analysis.focus = GradientEnergy(image, read, MosaicPattern(image).empty() ? 1 : 2);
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
