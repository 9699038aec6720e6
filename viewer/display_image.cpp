// Reducing a frame to display pixels: block means in the file's units, then a table from
// sample values to 0..255.
#include "display_image.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

// Rounds up, so a part block at the right or bottom edge still gets a display pixel: CeilDivide(5,
// 2) is 3.
uint32_t CeilDivide(uint32_t value, uint32_t divisor) { return (value + divisor - 1) / divisor; }

// value -> round((value - low) * 255 / (high - low)), clamped to 0..255.
std::vector<uint8_t> RangeTable(uint32_t maximum, uint32_t low, uint32_t high)
{
    // One entry for every sample value from 0 to maximum, so Reduce can look up any block mean
    // once it is clamped to maximum.
    std::vector<uint8_t> table(static_cast<size_t>(maximum) + 1);
    const uint64_t span = high - low;
    // Adding span before dividing by 2 * span rounds to the nearest value. With low 0 and high 41,
    // value 20 gives (10200 + 41) / 82 = 124. The last branch only runs when low < value < high,
    // so span is never 0 there.
    for (uint32_t value = 0; value <= maximum; ++value) {
        if (value <= low)
            table[value] = 0;
        else if (value >= high)
            table[value] = 255;
        else
            table[value] = static_cast<uint8_t>(((value - low) * 510ull + span) / (2 * span));
    }
    return table;
}

// The colour (0 red, 1 green, 2 blue) of each cell of a mosaic's 2x2 block, row by row.
std::array<int, 4> MosaicColours(const std::string &pattern)
{
    std::array<int, 4> colours{};
    // Any letter other than R or G counts as blue; MosaicPattern only ever yields RGGB, GRBG, GBRG
    // or BGGR.
    for (size_t cell = 0; cell < 4; ++cell)
        colours[cell] = pattern[cell] == 'R' ? 0 : pattern[cell] == 'G' ? 1 : 2;
    return colours;
}

// read takes an index into the interleaved samples and returns that sample's value.
template <typename Read>
void Reduce(const TiffImage &image, const Read &read, const std::string &pattern,
            const std::vector<uint8_t> &table, DisplayImage *display)
{
    const uint32_t factor = display->factor;
    const int inChannels = image.samplesPerPixel;
    const int outChannels = display->channels;
    // RenderDisplay passes a pattern only when it demosaics; a colour file's pattern is empty.
    const bool demosaic = !pattern.empty() && outChannels == 3;
    const std::array<int, 4> colours = demosaic ? MosaicColours(pattern) : std::array<int, 4>{};
    // These accumulators hold a single display row, width times channels of them, and are cleared
    // for each row.
    std::vector<uint64_t> sums(static_cast<size_t>(display->width) * outChannels);
    std::vector<uint32_t> counts(sums.size());
    // Each column's first sum, worked out once instead of a division per pixel.
    std::vector<size_t> columnSum(image.width);
    // With factor 2 in RGB, column 3 falls in block 1, so its sums start at offset 3.
    for (uint32_t x = 0; x < image.width; ++x)
        columnSum[x] = static_cast<size_t>(x / factor) * outChannels;
    for (uint32_t outY = 0; outY < display->height; ++outY) {
        std::fill(sums.begin(), sums.end(), 0);
        std::fill(counts.begin(), counts.end(), 0);
        // The last band of rows is cut short at the bottom edge.
        const uint32_t yEnd = std::min(image.height, (outY + 1) * factor);
        for (uint32_t y = outY * factor; y < yEnd; ++y) {
            const size_t row = static_cast<size_t>(y) * image.width;
            for (uint32_t x = 0; x < image.width; ++x) {
                const size_t out = columnSum[x];
                const size_t in = (row + x) * inChannels;
                if (demosaic) {
                    // The pixel's place in its 2x2 cell picks its colour. This needs an even
                    // factor so that blocks hold whole cells. For RGGB 200,100/50,10, green is
                    // (100 + 50) / 2 = 75.
                    const size_t colour = out + colours[(y & 1) * 2 + (x & 1)];
                    sums[colour] += read(in);
                    ++counts[colour];
                    continue;
                }
                for (int channel = 0; channel < outChannels; ++channel) {
                    sums[out + channel] += read(in + channel);
                    ++counts[out + channel];
                }
            }
        }
        uint8_t *target = &display->pixels[static_cast<size_t>(outY) * sums.size()];
        for (size_t index = 0; index < sums.size(); ++index) {
            // A block cut short by an odd edge can lack a colour: it takes the block's green.
            size_t source = index;
            // index - index % 3 + 1 is the green slot of the same display pixel.
            if (counts[source] == 0)
                source = index - index % 3 + 1;
            // Treating a zero count as 1 keeps the division defined.
            const uint64_t count = std::max<uint32_t>(counts[source], 1);
            // Rounds half up: (20 + 30 + 21 + 31 + 2) / 4 = 26.
            const uint64_t mean = (sums[source] + count / 2) / count;
            // The clamp covers samples above maxSampleValue, since the table ends there.
            target[index] = table[std::min<uint64_t>(mean, table.size() - 1)];
        }
    }
}

} // namespace

DisplayImage RenderDisplay(const TiffImage &image, const FrameAnalysis &analysis,
                           const DisplayRequest &request)
{
    DisplayImage display;
    const std::string pattern = MosaicPattern(image);
    const bool demosaic = !pattern.empty() && request.mosaic == MosaicView::Demosaic;
    // A mosaic shown as grey stays one channel.
    display.channels = image.samplesPerPixel == 3 || demosaic ? 3 : 1;
    const uint32_t maxWidth = std::max<uint32_t>(request.maxWidth, 1);
    const uint32_t maxHeight = std::max<uint32_t>(request.maxHeight, 1);
    // The larger ratio wins: a 5x2 frame into 3x10 gives max(2, 1) = 2.
    display.factor =
        std::max(CeilDivide(image.width, maxWidth), CeilDivide(image.height, maxHeight));
    // An odd factor goes up by one, so factor 1 becomes 2 and blocks keep whole cells.
    if (demosaic)
        display.factor += display.factor % 2;
    display.width = CeilDivide(image.width, display.factor);
    display.height = CeilDivide(image.height, display.factor);
    display.low = 0;
    display.high = image.maxSampleValue;
    if (request.range == DisplayRange::Auto) {
        display.low = analysis.autoLow;
        // Keeps high above low, so a flat frame still has a nonzero span.
        display.high = std::max(analysis.autoHigh, analysis.autoLow + 1);
    }
    display.pixels.resize(static_cast<size_t>(display.width) * display.height * display.channels);
    const std::vector<uint8_t> table = RangeTable(image.maxSampleValue, display.low, display.high);
    // WithSampleReader picks the reader for the file's sample size; the 0 returned is thrown away.
    WithSampleReader(image, [&](const auto &read) {
        Reduce(image, read, demosaic ? pattern : std::string(), table, &display);
        return 0;
    });
    return display;
}
