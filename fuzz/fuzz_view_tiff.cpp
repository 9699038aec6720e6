// Fuzz target: capture-view's TIFF reading, analysis and reduction, with arbitrary file bytes
// (a watched folder may hold anything).
#include "display_image.h"
#include "frame_analysis.h"
#include "tiff_file.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    TiffImage image;
    std::string error;
    if (!ParseTiff(bytes, &image, &error))
        return 0;
    const FrameAnalysis analysis = AnalyseFrame(image);
    DisplayRequest request;
    request.maxWidth = 7;
    request.maxHeight = 5;
    request.range = DisplayRange::Auto;
    RenderDisplay(image, analysis, request);
    request.mosaic = MosaicView::Grey;
    request.range = DisplayRange::Full;
    RenderDisplay(image, analysis, request);
    return 0;
}
