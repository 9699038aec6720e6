// The TIFF header, directory and long values in front of an image's pixels.
#include "saving/tiff_encoding.h"

#include "saving/image_tags.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

namespace {

const uint16_t kByte = 1;
const uint16_t kAscii = 2;
const uint16_t kShort = 3;
const uint16_t kLong = 4;
const uint16_t kRational = 5;
const uint32_t kStripBytes = 64 * 1024; // strips of about this size, at least one row each

// One directory entry; value holds its bytes in the machine's byte order, which is the
// file's.
struct TiffEntry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    std::vector<uint8_t> value;
};

template <typename T> void Append(std::vector<uint8_t> *bytes, T value)
{
    const size_t end = bytes->size();
    bytes->resize(end + sizeof value);
    std::memcpy(bytes->data() + end, &value, sizeof value);
}

TiffEntry Shorts(uint16_t tag, const std::vector<uint16_t> &values)
{
    TiffEntry entry{tag, kShort, static_cast<uint32_t>(values.size()), {}};
    for (const uint16_t value : values)
        Append(&entry.value, value);
    return entry;
}

TiffEntry Longs(uint16_t tag, const std::vector<uint32_t> &values)
{
    TiffEntry entry{tag, kLong, static_cast<uint32_t>(values.size()), {}};
    for (const uint32_t value : values)
        Append(&entry.value, value);
    return entry;
}

TiffEntry Bytes(uint16_t tag, const std::vector<uint8_t> &values)
{
    return TiffEntry{tag, kByte, static_cast<uint32_t>(values.size()), values};
}

// TIFF/EP's colour codes of a CFA pattern such as "RGGB": 0 red, 1 green, 2 blue.
std::vector<uint8_t> CfaColours(const std::string &pattern)
{
    std::vector<uint8_t> colours;
    for (const char colour : pattern)
        colours.push_back(colour == 'R' ? 0 : colour == 'G' ? 1 : 2);
    return colours;
}

TiffEntry Short(uint16_t tag, uint32_t value)
{
    return Shorts(tag, {static_cast<uint16_t>(value)});
}

TiffEntry Long(uint16_t tag, uint32_t value) { return Longs(tag, {value}); }

TiffEntry Rational(uint16_t tag, uint32_t numerator, uint32_t denominator)
{
    TiffEntry entry{tag, kRational, 1, {}};
    Append(&entry.value, numerator);
    Append(&entry.value, denominator);
    return entry;
}

TiffEntry Ascii(uint16_t tag, const std::string &text)
{
    TiffEntry entry{tag, kAscii, static_cast<uint32_t>(text.size() + 1), {}};
    entry.value.assign(text.begin(), text.end());
    entry.value.push_back(0);
    return entry;
}

bool HostIsLittleEndian()
{
    const uint16_t probe = 1;
    uint8_t firstByte = 0;
    std::memcpy(&firstByte, &probe, 1);
    return firstByte == 1;
}

} // namespace

bool EncodeTiffHeader(const J_IMAGE_RECORD &image, const FrameMetadata *metadata,
                      const PixelFormatInfo &format, uint32_t pixelBytes,
                      std::vector<uint8_t> *header)
{
    const uint32_t rowBytes = pixelBytes / image.height;
    const uint32_t rowsPerStrip = std::max(1u, std::min(image.height, kStripBytes / rowBytes));
    const uint32_t stripCount = (image.height - 1) / rowsPerStrip + 1;
    const uint32_t fullStripBytes = rowsPerStrip * rowBytes;
    std::vector<uint32_t> stripByteCounts(stripCount, fullStripBytes);
    stripByteCounts.back() = pixelBytes - (stripCount - 1) * fullStripBytes;
    const uint32_t bits = 8 * format.bytesPerSample;
    const uint32_t photometric = format.samplesPerPixel == 1 ? 1 : 2; // BlackIsZero or RGB
    const ImageTexts texts = DescribeImage(image, metadata);
    // In ascending tag order, as TIFF requires; a text that is not known has no tag.
    std::vector<TiffEntry> entries = {
        Long(256, image.width),                                                     // ImageWidth
        Long(257, image.height),                                                    // ImageLength
        Shorts(258, std::vector<uint16_t>(format.samplesPerPixel, uint16_t(bits))), // BitsPerSample
        Short(259, 1),                 // Compression: none
        Short(262, photometric),       // PhotometricInterpretation
        Ascii(270, texts.description), // ImageDescription
    };
    if (!texts.make.empty())
        entries.push_back(Ascii(271, texts.make)); // Make
    if (!texts.model.empty())
        entries.push_back(Ascii(272, texts.model)); // Model
    const size_t stripOffsetsEntry = entries.size();
    entries.insert(
        entries.end(),
        {
            Longs(273, std::vector<uint32_t>(stripCount, 0)), // StripOffsets, filled in below
            Short(277, format.samplesPerPixel),               // SamplesPerPixel
            Long(278, rowsPerStrip),                          // RowsPerStrip
            Longs(279, stripByteCounts),                      // StripByteCounts
        });
    if (texts.maxSampleValue != 0) // MaxSampleValue
        entries.push_back(Shorts(
            281, std::vector<uint16_t>(format.samplesPerPixel, uint16_t(texts.maxSampleValue))));
    entries.insert(entries.end(), {
                                      Rational(282, 72, 1), // XResolution
                                      Rational(283, 72, 1), // YResolution
                                      Short(284, 1),        // PlanarConfiguration: interleaved
                                      Short(296, 2),        // ResolutionUnit: inch
                                      Ascii(305, texts.software), // Software
                                  });
    if (!texts.dateTime.empty())
        entries.push_back(Ascii(306, texts.dateTime)); // DateTime
    if (!texts.cfaPattern.empty()) {
        entries.push_back(Shorts(33421, {2, 2}));                      // CFARepeatPatternDim
        entries.push_back(Bytes(33422, CfaColours(texts.cfaPattern))); // CFAPattern
    }
    // The 8-byte header, the directory, then each long value at an even offset.
    uint64_t end = 8 + 2 + 12 * entries.size() + 4;
    std::vector<uint64_t> valueOffsets(entries.size(), 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].value.size() > 4) {
            valueOffsets[i] = end;
            end += (entries[i].value.size() + 1) / 2 * 2;
        }
    }
    const uint64_t pixelOffset = end;
    if (pixelOffset + pixelBytes > std::numeric_limits<uint32_t>::max())
        return false;
    std::vector<uint8_t> &stripOffsets = entries[stripOffsetsEntry].value;
    stripOffsets.clear();
    for (uint32_t strip = 0; strip < stripCount; ++strip)
        Append(&stripOffsets,
               static_cast<uint32_t>(pixelOffset + uint64_t{strip} * fullStripBytes));

    header->clear();
    header->reserve(static_cast<size_t>(pixelOffset));
    const char *byteOrder = HostIsLittleEndian() ? "II" : "MM";
    header->insert(header->end(), byteOrder, byteOrder + 2);
    Append<uint16_t>(header, 42);
    Append<uint32_t>(header, 8);
    Append(header, static_cast<uint16_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        const TiffEntry &entry = entries[i];
        Append(header, entry.tag);
        Append(header, entry.type);
        Append(header, entry.count);
        if (entry.value.size() > 4) {
            Append(header, static_cast<uint32_t>(valueOffsets[i]));
        } else {
            // A short value sits at the start of the 4-byte field.
            header->insert(header->end(), entry.value.begin(), entry.value.end());
            header->insert(header->end(), 4 - entry.value.size(), 0);
        }
    }
    Append<uint32_t>(header, 0); // no further directory
    for (const TiffEntry &entry : entries) {
        if (entry.value.size() > 4) {
            header->insert(header->end(), entry.value.begin(), entry.value.end());
            header->resize((header->size() + 1) / 2 * 2, 0);
        }
    }
    return true;
}
