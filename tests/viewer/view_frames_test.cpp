// The view's own TIFF reading, and the reduction and measures that the page shows.
#include "display_image.h"
#include "frame_analysis.h"
#include "tiff_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// A one-strip TIFF in either byte order, with the tags the server writes.
struct TiffLayout {
    uint32_t width = 4;
    uint32_t height = 2;
    int samples = 1;
    int bits = 8;
    bool bigEndian = false;
    uint32_t maxSampleValue = 0; // 0: no MaxSampleValue tag
    std::string description = "frame_id=7 timestamp_us=1";
    std::vector<uint32_t> values; // every sample, in order
};

class TiffWriter {
  public:
    explicit TiffWriter(bool bigEndian) : bigEndian_(bigEndian) {}
    void Put(uint32_t value, int size)
    {
        for (int index = 0; index < size; ++index) {
            const int shift = bigEndian_ ? 8 * (size - 1 - index) : 8 * index;
            bytes += static_cast<char>((value >> shift) & 0xff);
        }
    }
    std::string bytes;

  private:
    bool bigEndian_;
};

std::string MakeTiff(const TiffLayout &layout)
{
    TiffWriter out(layout.bigEndian);
    out.bytes = layout.bigEndian ? std::string("MM\0*", 4) : std::string("II*\0", 4);
    const std::string text = layout.description + std::string(1, '\0');
    const uint32_t textAt = 8;
    const uint32_t bitsAt = textAt + static_cast<uint32_t>(text.size());
    const uint32_t pixelsAt = bitsAt + 6;
    const uint32_t pixelBytes = static_cast<uint32_t>(layout.values.size()) * (layout.bits / 8);
    const uint32_t directoryAt = pixelsAt + pixelBytes;
    out.Put(directoryAt, 4);
    out.bytes += text;
    for (int sample = 0; sample < 3; ++sample)
        out.Put(static_cast<uint32_t>(layout.bits), 2);
    for (const uint32_t value : layout.values)
        out.Put(value, layout.bits / 8);
    struct Tag {
        uint16_t tag, type;
        uint32_t count, value;
    };
    std::vector<Tag> tags = {
        {256, 4, 1, layout.width},
        {257, 4, 1, layout.height},
        {258, 3, static_cast<uint32_t>(layout.samples),
         layout.samples == 1 ? static_cast<uint32_t>(layout.bits) : bitsAt},
        {259, 3, 1, 1},
        {262, 3, 1, layout.samples == 3 ? 2u : 1u},
        {270, 2, static_cast<uint32_t>(text.size()), textAt},
        {273, 4, 1, pixelsAt},
        {277, 3, 1, static_cast<uint32_t>(layout.samples)},
        {278, 4, 1, layout.height},
        {279, 4, 1, pixelBytes},
    };
    if (layout.maxSampleValue != 0)
        tags.push_back({281, 3, 1, layout.maxSampleValue});
    out.Put(static_cast<uint32_t>(tags.size()), 2);
    for (const Tag &tag : tags) {
        out.Put(tag.tag, 2);
        out.Put(tag.type, 2);
        out.Put(tag.count, 4);
        // A SHORT in the entry sits in its first two bytes.
        if (tag.type == 3 && tag.count == 1) {
            out.Put(tag.value, 2);
            out.Put(0, 2);
        } else {
            out.Put(tag.value, 4);
        }
    }
    out.Put(0, 4);
    return out.bytes;
}

TiffImage Parsed(const TiffLayout &layout)
{
    TiffImage image;
    std::string error;
    EXPECT_TRUE(ParseTiff(MakeTiff(layout), &image, &error)) << error;
    return image;
}

TEST(ViewTiff, ReadsEitherByteOrderAndTheDescription)
{
    TiffLayout layout;
    layout.bits = 16;
    layout.bigEndian = true;
    layout.maxSampleValue = 4095;
    layout.description = "frame_id=7 timestamp_us=1 cfa_pattern=GRBG";
    layout.values = {0, 1, 4095, 258, 4000, 5, 6, 7};
    const TiffImage image = Parsed(layout);
    EXPECT_EQ(image.maxSampleValue, 4095u);
    EXPECT_EQ(image.Value("frame_id"), "7");
    EXPECT_EQ(MosaicPattern(image), "GRBG");
    const std::vector<uint32_t> read = WithSampleReader(image, [](const auto &sample) {
        std::vector<uint32_t> values;
        for (size_t index = 0; index < 8; ++index)
            values.push_back(sample(index));
        return values;
    });
    EXPECT_EQ(read, layout.values);
}

// Any file may be in a watched folder: every cut of a good file short of its directory's end,
// and bad tags, are refused without reading outside the bytes (AddressSanitizer watches this
// test).
TEST(ViewTiff, RefusesWhatItCannotShow)
{
    TiffLayout layout;
    layout.values.assign(8, 1);
    const std::string good = MakeTiff(layout);
    TiffImage image;
    std::string error;
    for (size_t length = 0; length + 4 < good.size(); ++length)
        EXPECT_FALSE(ParseTiff(good.substr(0, length), &image, &error)) << length;

    TiffLayout twelveBits = layout;
    twelveBits.bits = 12;
    EXPECT_FALSE(ParseTiff(MakeTiff(twelveBits), &image, &error));
    EXPECT_EQ(error, "its samples are neither 8 nor 16 bits");
    TiffLayout huge = layout;
    huge.width = 70000;
    EXPECT_FALSE(ParseTiff(MakeTiff(huge), &image, &error));
    TiffLayout short_ = layout;
    short_.height = 3; // one more row than the strip holds
    EXPECT_FALSE(ParseTiff(MakeTiff(short_), &image, &error));
}

TEST(ViewAnalysis, CountsSaturatedPixelsAndFindsTheAutoRange)
{
    TiffLayout layout;
    layout.width = 4;
    layout.height = 1;
    layout.samples = 3;
    // Pixels: dark, one sample at the top, middle grey, all at the top.
    layout.values = {0, 0, 0, 10, 255, 10, 128, 128, 128, 255, 255, 255};
    const FrameAnalysis analysis = AnalyseFrame(Parsed(layout));
    EXPECT_EQ(analysis.saturatedPixels, 2u);
    EXPECT_EQ(analysis.histogram[0], 3u);
    EXPECT_EQ(analysis.histogram[255], 4u);
    EXPECT_EQ(analysis.autoLow, 0u);
    EXPECT_EQ(analysis.autoHigh, 255u);

    // A sharp edge measures sharper than a ramp between the same values.
    TiffLayout sharp;
    sharp.values = {0, 0, 255, 255, 0, 0, 255, 255};
    TiffLayout ramp = sharp;
    ramp.values = {0, 85, 170, 255, 0, 85, 170, 255};
    EXPECT_GT(AnalyseFrame(Parsed(sharp)).focus, 2 * AnalyseFrame(Parsed(ramp)).focus);

    // A raw file of 12-bit counts saturates at its MaxSampleValue, not at 65535.
    TiffLayout raw;
    raw.bits = 16;
    raw.maxSampleValue = 4095;
    raw.values = {4095, 100, 100, 100, 100, 100, 100, 5000};
    EXPECT_EQ(AnalyseFrame(Parsed(raw)).saturatedPixels, 2u);
}

TEST(ViewDisplay, ReducesByBlockMeansWithinTheRoomGiven)
{
    TiffLayout layout;
    layout.width = 5;
    layout.height = 2;
    layout.values = {0, 10, 20, 30, 40, 1, 11, 21, 31, 41};
    const TiffImage image = Parsed(layout);
    const FrameAnalysis analysis = AnalyseFrame(image);
    DisplayRequest request;
    request.maxWidth = 3;
    request.maxHeight = 10;
    const DisplayImage display = RenderDisplay(image, analysis, request);
    EXPECT_EQ(display.factor, 2u);
    EXPECT_EQ(display.width, 3u);
    EXPECT_EQ(display.height, 1u);
    // (0+10+1+11)/4 rounds to 6; (20+30+21+31)/4 = 25.5 rounds up; the edge block is 2 pixels.
    EXPECT_EQ(display.pixels, (std::vector<uint8_t>{6, 26, 41}));

    request.range = DisplayRange::Auto;
    request.maxWidth = 5;
    const DisplayImage stretched = RenderDisplay(image, analysis, request);
    EXPECT_EQ(stretched.low, 0u);
    EXPECT_EQ(stretched.high, 41u);
    EXPECT_EQ(stretched.pixels[9], 255);
    EXPECT_EQ(stretched.pixels[2], 124); // 20 * 255 / 41, rounded
}

TEST(ViewDisplay, DemosaicsWholeCellsOrShowsTheMosaicAsGrey)
{
    TiffLayout layout;
    layout.width = 4;
    layout.height = 2;
    layout.description = "frame_id=1 timestamp_us=1 cfa_pattern=RGGB";
    layout.values = {200, 100, 210, 110, 50, 10, 60, 20};
    const TiffImage image = Parsed(layout);
    DisplayRequest request;
    request.maxWidth = 4; // room for every pixel, yet a cell is the smallest block
    request.maxHeight = 2;
    const DisplayImage colour = RenderDisplay(image, AnalyseFrame(image), request);
    EXPECT_EQ(colour.factor, 2u);
    EXPECT_EQ(colour.channels, 3);
    EXPECT_EQ(colour.pixels, (std::vector<uint8_t>{200, 75, 10, 210, 85, 20}));

    request.mosaic = MosaicView::Grey;
    const DisplayImage grey = RenderDisplay(image, AnalyseFrame(image), request);
    EXPECT_EQ(grey.factor, 1u);
    EXPECT_EQ(grey.pixels, (std::vector<uint8_t>{200, 100, 210, 110, 50, 10, 60, 20}));
}

} // namespace
