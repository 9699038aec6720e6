// Converted images saved as baseline TIFF files.
#ifndef JAI_FACTORY_TIFF_WRITER_H
#define JAI_FACTORY_TIFF_WRITER_H

#include <Jai_Factory.h>

#include "backend/frame_metadata.h"
#include "saving/new_file_in_place.h"

#include <chrono>

// Saves image (grey or RGB, 8 or 16 bits) as an uncompressed TIFF to fileName
// (saving/tiff_encoding.h), with the tags that say what it is from metadata, null when there
// is none; the file is put in place as saving/new_file_in_place.h says, with a temporary name
// from namer and a wait of up to saveWait for a program that holds fileName open.
J_STATUS_TYPE SaveTiff(const J_IMAGE_RECORD &image, const FrameMetadata *metadata,
                       const char *fileName, const TemporaryNamer &namer,
                       std::chrono::milliseconds saveWait);

#endif
