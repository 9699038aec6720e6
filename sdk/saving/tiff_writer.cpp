// The save of a converted image as a TIFF file.
#include "saving/tiff_writer.h"

#include "image/pixel_formats.h"
#include "saving/tiff_encoding.h"

#include <cstdint>
#include <vector>

J_STATUS_TYPE SaveTiff(const J_IMAGE_RECORD &image, const FrameMetadata *metadata,
                       const char *fileName, const TemporaryNamer &namer,
                       std::chrono::milliseconds saveWait)
{
    const PixelFormatInfo *format = FindPixelFormat(image.pixelFormat);
    uint32_t pixelBytes = 0;
    if (image.buffer == nullptr || format == nullptr || !format->savable ||
        !ImageBytes(*format, image.width, image.height, &pixelBytes) ||
        image.imageSize < pixelBytes)
        return J_ST_INVALID_PARAMETER;
    const std::filesystem::path target(fileName);
    if (target.filename().empty())
        return J_ST_INVALID_PARAMETER;
    std::vector<uint8_t> header;
    if (!EncodeTiffHeader(image, metadata, *format, pixelBytes, &header))
        return J_ST_FILE_ERROR;
    return PlaceNewFile(fileName, {{header.data(), header.size()}, {image.buffer, pixelBytes}},
                        namer, saveWait);
}
