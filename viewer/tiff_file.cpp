// The TIFF reader: the header, the first directory's tags, then the strips copied together.
#include "tiff_file.h"

#include <algorithm>
#include <cstring>

namespace {

// The tags the parser reads; any other tag in the directory is skipped.
const uint16_t kImageWidth = 256;
const uint16_t kImageLength = 257;
const uint16_t kBitsPerSample = 258;
const uint16_t kCompression = 259;
const uint16_t kImageDescription = 270;
const uint16_t kMake = 271;
const uint16_t kModel = 272;
const uint16_t kStripOffsets = 273;
const uint16_t kSamplesPerPixel = 277;
const uint16_t kRowsPerStrip = 278;
const uint16_t kStripByteCounts = 279;
const uint16_t kMaxSampleValue = 281;
const uint16_t kPlanarConfiguration = 284;

// Only ASCII, SHORT and LONG values are read: a numeric tag of another type fails, and a text tag
// of another type gives empty text.
const uint16_t kTypeAscii = 2;
const uint16_t kTypeShort = 3;
const uint16_t kTypeLong = 4;

// Larger than any camera's frame; keeps a hostile header from asking for huge buffers.
const uint32_t kMaxSide = 1u << 16;

// Reads an unsigned value of 1 to 4 bytes in the file's byte order; Read checks no bounds, so
// callers call Has first.
class Reader {
  public:
    Reader(const std::string &bytes, bool bigEndian) : bytes_(bytes), bigEndian_(bigEndian) {}

    bool Has(uint64_t offset, uint64_t count) const
    {
        // offset is checked first, so the subtraction cannot wrap, and count is compared with what
        // remains, so offset + count is never computed and cannot overflow.
        return offset <= bytes_.size() && count <= bytes_.size() - offset;
    }
    uint32_t Read(uint64_t offset, int size) const
    {
        uint32_t value = 0;
        for (int index = 0; index < size; ++index) {
            const uint32_t byte = static_cast<unsigned char>(bytes_[offset + index]);
            // Bytes 01 02 read as a 2-byte value give 0x0102 big-endian and 0x0201 little-endian.
            value |= bigEndian_ ? byte << (8 * (size - 1 - index)) : byte << (8 * index);
        }
        return value;
    }

  private:
    const std::string &bytes_;
    bool bigEndian_;
};

// One directory entry: its values are read through Values().
struct Entry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    uint64_t valueOffset; // where the values are: in the entry itself when they fit
};

// SHORT counts 2 bytes and LONG 4; any other type counts 1, which is right for ASCII.
int TypeSize(uint16_t type) { return type == kTypeShort ? 2 : type == kTypeLong ? 4 : 1; }

bool Values(const Reader &reader, const Entry &entry, std::vector<uint32_t> *values)
{
    if (entry.type != kTypeShort && entry.type != kTypeLong)
        return false;
    const int size = TypeSize(entry.type);
    // count is widened before multiplying, so a count near 2^32 times 4 cannot wrap the byte
    // length.
    if (!reader.Has(entry.valueOffset, static_cast<uint64_t>(entry.count) * size))
        return false;
    values->resize(entry.count);
    for (uint32_t index = 0; index < entry.count; ++index)
        (*values)[index] =
            reader.Read(entry.valueOffset + static_cast<uint64_t>(index) * size, size);
    return true;
}

bool Single(const Reader &reader, const Entry &entry, uint32_t *value)
{
    std::vector<uint32_t> values;
    if (!Values(reader, entry, &values) || values.empty())
        return false;
    *value = values[0];
    return true;
}

// The value is cut at its first NUL; the wrong type or a value outside the file gives empty text
// and does not refuse the file.
std::string Text(const std::string &bytes, const Reader &reader, const Entry &entry)
{
    if (entry.type != kTypeAscii || !reader.Has(entry.valueOffset, entry.count))
        return "";
    std::string text = bytes.substr(entry.valueOffset, entry.count);
    const size_t end = text.find('\0');
    return end == std::string::npos ? text : text.substr(0, end);
}

// Splits on spaces into key=value words and drops words with no = or with = first: "gain=2 x
// exp=10" gives (gain, 2) and (exp, 10).
std::vector<std::pair<std::string, std::string>> SplitDescription(const std::string &text)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(start, end - start);
        const size_t equals = word.find('=');
        if (equals != std::string::npos && equals > 0)
            pairs.emplace_back(word.substr(0, equals), word.substr(equals + 1));
        start = end + 1;
    }
    return pairs;
}

// Sets the message and returns false, so a caller refuses in one statement.
bool Refuse(std::string *error, const std::string &why)
{
    *error = why;
    return false;
}

} // namespace

// A repeated key gives its first value; a missing key gives empty text, the same as an empty
// value.
std::string TiffImage::Value(const std::string &key) const
{
    for (const auto &pair : description) {
        if (pair.first == key)
            return pair.second;
    }
    return "";
}

bool ParseTiff(const std::string &bytes, TiffImage *image, std::string *error)
{
    // II or MM marks the byte order, then 42 follows in that order; 8 bytes hold the mark, the 42
    // and the first directory's offset.
    if (bytes.size() < 8 ||
        !(bytes.compare(0, 4, "II*\0", 4) == 0 || bytes.compare(0, 4, "MM\0*", 4) == 0))
        return Refuse(error, "not a TIFF file");
    const bool bigEndian = bytes[0] == 'M';
    const Reader reader(bytes, bigEndian);
    // Only the first directory is read; any later ones are ignored.
    const uint64_t directory = reader.Read(4, 4);
    if (!reader.Has(directory, 2))
        return Refuse(error, "its directory lies outside the file");
    const uint32_t entryCount = reader.Read(directory, 2);
    // Each entry is 12 bytes: tag 2, type 2, count 4, and a value or offset 4.
    if (!reader.Has(directory + 2, static_cast<uint64_t>(entryCount) * 12))
        return Refuse(error, "its directory lies outside the file");

    TiffImage parsed;
    // Used when the tag is absent: no compression, samples interleaved, and rowsPerStrip 0, which
    // becomes one strip for the whole image below.
    uint32_t compression = 1;
    uint32_t planar = 1;
    uint32_t rowsPerStrip = 0;
    bool hasMaxSample = false;
    std::vector<uint32_t> bits;
    std::vector<uint32_t> stripOffsets;
    std::vector<uint32_t> stripCounts;
    for (uint32_t index = 0; index < entryCount; ++index) {
        const uint64_t at = directory + 2 + static_cast<uint64_t>(index) * 12;
        Entry entry{static_cast<uint16_t>(reader.Read(at, 2)),
                    static_cast<uint16_t>(reader.Read(at + 2, 2)), reader.Read(at + 4, 4), at + 8};
        // Values of up to 4 bytes sit in the entry itself; larger ones sit at the offset stored
        // there: two SHORTs stay inline, three do not.
        if (static_cast<uint64_t>(entry.count) * TypeSize(entry.type) > 4)
            entry.valueOffset = reader.Read(at + 8, 4);
        bool readable = true;
        switch (entry.tag) {
        case kImageWidth:
            readable = Single(reader, entry, &parsed.width);
            break;
        case kImageLength:
            readable = Single(reader, entry, &parsed.height);
            break;
        case kBitsPerSample:
            readable = Values(reader, entry, &bits);
            break;
        case kCompression:
            readable = Single(reader, entry, &compression);
            break;
        case kSamplesPerPixel: {
            uint32_t samples = 0;
            readable = Single(reader, entry, &samples);
            parsed.samplesPerPixel = static_cast<int>(samples);
            break;
        }
        case kRowsPerStrip:
            readable = Single(reader, entry, &rowsPerStrip);
            break;
        case kStripOffsets:
            readable = Values(reader, entry, &stripOffsets);
            break;
        case kStripByteCounts:
            readable = Values(reader, entry, &stripCounts);
            break;
        case kMaxSampleValue:
            readable = Single(reader, entry, &parsed.maxSampleValue);
            // Set even when the read fails; the file is refused then anyway.
            hasMaxSample = true;
            break;
        case kPlanarConfiguration:
            readable = Single(reader, entry, &planar);
            break;
        case kImageDescription:
            parsed.description = SplitDescription(Text(bytes, reader, entry));
            break;
        case kMake:
            parsed.make = Text(bytes, reader, entry);
            break;
        case kModel:
            parsed.model = Text(bytes, reader, entry);
            break;
        default:
            break;
        }
        // A known numeric tag of the wrong type, or with values outside the file, refuses the
        // file; unknown tags and text tags never do.
        if (!readable)
            return Refuse(error, "tag " + std::to_string(entry.tag) + " cannot be read");
    }

    // kMaxSide keeps each side within 65536, so a header alone cannot ask for a huge buffer.
    if (parsed.width == 0 || parsed.height == 0 || parsed.width > kMaxSide ||
        parsed.height > kMaxSide)
        return Refuse(error, "its size is missing or too large");
    if (compression != 1)
        return Refuse(error, "it is compressed");
    if (parsed.samplesPerPixel != 1 && parsed.samplesPerPixel != 3)
        return Refuse(error, "it has neither 1 nor 3 samples a pixel");
    if (planar != 1 && parsed.samplesPerPixel > 1)
        return Refuse(error, "its colour planes are apart");
    // BitsPerSample gives either one value for all samples or one for each: 3 samples accept 1 or
    // 3 values.
    if (bits.size() != 1 && bits.size() != static_cast<size_t>(parsed.samplesPerPixel))
        return Refuse(error, "its bits per sample do not match its samples");
    parsed.bitsPerSample = bits.empty() ? 1 : static_cast<int>(bits[0]);
    for (const uint32_t sampleBits : bits) {
        if (sampleBits != bits[0])
            return Refuse(error, "its samples differ in depth");
    }
    if (parsed.bitsPerSample != 8 && parsed.bitsPerSample != 16)
        return Refuse(error, "its samples are neither 8 nor 16 bits");
    // A missing, zero or too-large MaxSampleValue falls back to full scale for the depth, while a
    // stated 4095 in 16-bit samples is kept.
    const uint32_t fullScale = parsed.bitsPerSample == 8 ? 255 : 65535;
    if (!hasMaxSample || parsed.maxSampleValue == 0 || parsed.maxSampleValue > fullScale)
        parsed.maxSampleValue = fullScale;

    // 640 wide, with 3 samples of 16 bits, gives 640*3*2 = 3840 bytes a row.
    const uint64_t rowBytes =
        static_cast<uint64_t>(parsed.width) * parsed.samplesPerPixel * (parsed.bitsPerSample / 8);
    if (rowsPerStrip == 0 || rowsPerStrip > parsed.height)
        rowsPerStrip = parsed.height;
    // Rounds up: 480 rows at 100 rows a strip gives 5 strips, the last with 80 rows.
    const uint64_t stripCount = (parsed.height + rowsPerStrip - 1) / rowsPerStrip;
    if (stripOffsets.size() != stripCount || stripCounts.size() != stripCount)
        return Refuse(error, "its strips do not cover its rows");
    // The pixels cannot be larger than the whole file, so this bound comes before the resize.
    if (rowBytes * parsed.height > bytes.size())
        return Refuse(error, "it is shorter than its pixels");
    parsed.pixels.resize(rowBytes * parsed.height);
    for (uint64_t strip = 0; strip < stripCount; ++strip) {
        const uint64_t rows =
            std::min<uint64_t>(rowsPerStrip, parsed.height - strip * rowsPerStrip);
        const uint64_t size = rows * rowBytes;
        // A strip's stated byte count may exceed what its rows need; only the bytes the rows need
        // are copied.
        if (stripCounts[strip] < size || !reader.Has(stripOffsets[strip], size))
            return Refuse(error, "a strip lies outside the file");
        // Strips go back to back, rowsPerStrip rows apart, into one row-major buffer.
        std::memcpy(&parsed.pixels[strip * rowsPerStrip * rowBytes], &bytes[stripOffsets[strip]],
                    size);
    }
    // Afterwards 16-bit samples are always low byte first: those from big-endian files have each
    // byte pair swapped.
    if (parsed.bitsPerSample == 16 && bigEndian) {
        for (size_t index = 0; index + 1 < parsed.pixels.size(); index += 2)
            std::swap(parsed.pixels[index], parsed.pixels[index + 1]);
    }
    *image = std::move(parsed);
    return true;
}
