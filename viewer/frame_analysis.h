// What the page shows of a frame beside its picture, measured once as the frame arrives, over
// all of its samples in the file's own units.
#ifndef CAPTURE_VIEWER_FRAME_ANALYSIS_H
#define CAPTURE_VIEWER_FRAME_ANALYSIS_H

#include "tiff_file.h"

#include <array>
#include <cstdint>
#include <string>

const int kHistogramBins = 256;

struct FrameAnalysis {
    // Every sample counted in one of 256 equal bins over 0..maxSampleValue (a colour file's
    // three samples of a pixel each).
    std::array<uint64_t, kHistogramBins> histogram{};
    // Pixels with a sample at maxSampleValue: the sensor or the conversion clipped them.
    uint64_t saturatedPixels = 0;
    // Gradient energy: the mean of the squared differences between each pixel and its right
    // and lower neighbours, of the same colour in a raw mosaic, on the pixels' brightness put on
    // a 0..255 scale. Higher is sharper; it compares frames of one scene.
    double focus = 0.0;
    // The samples' 0.1 % and 99.9 % points, for auto contrast.
    uint32_t autoLow = 0;
    uint32_t autoHigh = 0;
};

// The raw mosaic's pattern (RGGB, GRBG, GBRG or BGGR) where the file says it holds one, else
// an empty string.
std::string MosaicPattern(const TiffImage &image);

FrameAnalysis AnalyseFrame(const TiffImage &image);

#endif
