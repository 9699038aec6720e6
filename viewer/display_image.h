// A frame reduced to the page's size as 8-bit display pixels, which the page draws on a canvas
// as they come: no image encoder on either side.
#ifndef CAPTURE_VIEWER_DISPLAY_IMAGE_H
#define CAPTURE_VIEWER_DISPLAY_IMAGE_H

#include "frame_analysis.h"
#include "tiff_file.h"

#include <cstdint>
#include <vector>

enum class DisplayRange {
    Full, // 0..maxSampleValue onto 0..255
    Auto, // the frame's 0.1 % and 99.9 % points onto 0..255
};

enum class MosaicView {
    Demosaic, // each block's red, green and blue samples averaged apart
    Grey,     // the mosaic's samples as they are
};

struct DisplayRequest {
    uint32_t maxWidth = 0; // the largest picture the page has room for
    uint32_t maxHeight = 0;
    DisplayRange range = DisplayRange::Full;
    MosaicView mosaic = MosaicView::Demosaic;
};

struct DisplayImage {
    uint32_t width = 0;
    uint32_t height = 0;
    int channels = 1; // 1 (grey) or 3 (RGB)
    // Each display pixel is the rounded mean of a factor x factor block of the file's pixels
    // (cut short at the right and bottom edges).
    uint32_t factor = 1;
    uint32_t low = 0; // the sample values shown as 0 and 255
    uint32_t high = 0;
    std::vector<uint8_t> pixels; // row after row, channels interleaved
};

// The smallest whole factor that fits the frame into the request (a demosaiced mosaic's is
// even, so that every block holds whole 2x2 cells), the block means, then the range.
DisplayImage RenderDisplay(const TiffImage &image, const FrameAnalysis &analysis,
                           const DisplayRequest &request);

#endif
