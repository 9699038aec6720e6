// The bytes of a baseline TIFF file in front of its pixels: header, directory (size, depth,
// layout and the tags that say what the image is, saving/image_tags.h) and the values too long
// for their entries. The pixels follow at once, uncompressed, in strips.
#ifndef JAI_FACTORY_TIFF_ENCODING_H
#define JAI_FACTORY_TIFF_ENCODING_H

#include <Jai_Factory.h>

#include "backend/frame_metadata.h"
#include "image/pixel_formats.h"

#include <cstdint>
#include <vector>

// Encodes image's header into *header for its pixelBytes of pixels in format, with metadata
// (null when there is none). False when the file would pass the 4 GiB that TIFF offsets reach.
bool EncodeTiffHeader(const J_IMAGE_RECORD &image, const FrameMetadata *metadata,
                      const PixelFormatInfo &format, uint32_t pixelBytes,
                      std::vector<uint8_t> *header);

#endif
