// Reading the TIFF files that the capture server saves: baseline, uncompressed, 8 or 16 bits a
// sample, grey or RGB, in strips, in either byte order. Anything else is refused with a reason;
// a file in a watched folder may be anything, so every offset and count is checked against the
// file before it is used.
#ifndef CAPTURE_VIEWER_TIFF_FILE_H
#define CAPTURE_VIEWER_TIFF_FILE_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct TiffImage {
    uint32_t width = 0;
    uint32_t height = 0;
    int samplesPerPixel = 1; // 1 (grey, or a raw mosaic) or 3 (RGB)
    int bitsPerSample = 8;   // 8 or 16
    // The brightest value a sample can hold: MaxSampleValue where the file has it (a raw file
    // of 12-bit counts says 4095), else 255 or 65535.
    uint32_t maxSampleValue = 255;
    // ImageDescription's space-separated key=value pairs, in the file's order.
    std::vector<std::pair<std::string, std::string>> description;
    std::string make;
    std::string model;
    // The samples, interleaved, row after row without padding; 16-bit samples little-endian,
    // whatever the file's order.
    std::vector<uint8_t> pixels;

    // The description's value for key, or an empty string.
    std::string Value(const std::string &key) const;
};

// Calls use(read), where read(index) gives the sample at index (counted over all samples),
// chosen once for the file's depth so that loops over every sample stay fast.
template <typename Use> auto WithSampleReader(const TiffImage &image, const Use &use)
{
    const uint8_t *pixels = image.pixels.data();
    if (image.bitsPerSample == 8)
        return use([pixels](size_t index) -> uint32_t { return pixels[index]; });
    return use([pixels](size_t index) -> uint32_t {
        return pixels[2 * index] | static_cast<uint32_t>(pixels[2 * index + 1]) << 8;
    });
}

// Parses a whole file's bytes into *image; false with *error saying why not.
bool ParseTiff(const std::string &bytes, TiffImage *image, std::string *error);

#endif
