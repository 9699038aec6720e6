// Parsing of benchmark settings, and raw frames of the simulated camera's pattern.
#include "bench_setting.h"

#include "image/pixel_formats.h"
#include "sim/sim_pattern.h"

#include <limits>

namespace {

// The part of text before separator, which is removed from text with it; false when absent.
bool TakeField(std::string *text, char separator, std::string *field)
{
    // Without the separator the text is left as it was, so a failed call consumes nothing.
    const size_t at = text->find(separator);
    if (at == std::string::npos)
        return false;
    *field = text->substr(0, at);
    // Erasing through at + 1 drops the separator too, so the next call starts on the following
    // field.
    text->erase(0, at + 1);
    return true;
}

} // namespace

bool ParseBenchSetting(const std::string &text, BenchSetting *setting, std::string *error)
{
    const std::string usage =
        "setting \"" + text + "\" is not WIDTHxHEIGHT:FORMAT:FPS[:raw][:software][:exposure=US]";
    // The appended ":" ends the last field, so FPS and each option end in a separator as TakeField
    // needs. For "640x480:Mono8:200" the four takes give "640", "480", "Mono8" and "200", and rest
    // is then empty, so the option loop below does not run.
    std::string rest = text + ":";
    std::string width;
    std::string height;
    std::string format;
    std::string fps;
    if (!TakeField(&rest, 'x', &width) || !TakeField(&rest, ':', &height) ||
        !TakeField(&rest, ':', &format) || !TakeField(&rest, ':', &fps)) {
        *error = usage;
        return false;
    }
    Variables variables = {{"SIMCAM_WIDTH", width},
                           {"SIMCAM_HEIGHT", height},
                           {"SIMCAM_PIXEL_FORMAT", format},
                           {"SIMCAM_FPS", fps}};
    std::string label = width + "x" + height + " " + format + " at " + fps + " fps";
    bool saveRaw = false;
    bool software = false;
    std::string option;
    const std::string exposurePrefix = "exposure=";
    // An empty option, as in "640x480:Mono8:200::raw", matches no branch and is rejected.
    while (TakeField(&rest, ':', &option)) {
        // A second "raw" or "software" fails its own test and also misses the exposure prefix, so
        // a repeat of either is an error.
        if (option == "raw" && !saveRaw) {
            saveRaw = true;
            variables.emplace_back("CAMERA_SDK_SAVE_AS", "raw");
            label += " saved raw";
        } else if (option == "software" && !software) {
            software = true;
            variables.emplace_back("CAMERA_SDK_TRIGGER", "software");
            label += " with software triggers";
        } else if (option.compare(0, exposurePrefix.size(), exposurePrefix) == 0) {
            const std::string exposure = option.substr(exposurePrefix.size());
            variables.emplace_back("SIMCAM_EXPOSURE_US", exposure);
            label += ", exposure " + exposure + " us";
        } else {
            *error = usage;
            return false;
        }
    }
    // The library's parser reads the four SIMCAM_ values through this lookup, which returns null
    // for a name not in the list.
    const ParsedSimConfig parsed = ParseSimConfig([&variables](const char *name) -> const char * {
        for (const auto &variable : variables) {
            if (variable.first == name)
                return variable.second.c_str();
        }
        return nullptr;
    });
    if (!parsed.ok) {
        *error = "setting \"" + text + "\": " + parsed.error;
        return false;
    }
    // Width and height must fit in int32 before the casts to uint32. ImageBytes must also give a
    // byte count for the format. MakeRawFrame relies on this and does not check the size again.
    const int64_t largest = std::numeric_limits<int32_t>::max();
    uint32_t frameBytes = 0;
    if (parsed.config.width < 1 || parsed.config.height < 1 || parsed.config.width > largest ||
        parsed.config.height > largest ||
        !ImageBytes(*FindPixelFormat(parsed.config.pixelFormat),
                    static_cast<uint32_t>(parsed.config.width),
                    static_cast<uint32_t>(parsed.config.height), &frameBytes)) {
        *error = "setting \"" + text + "\": no frame of that size";
        return false;
    }
    // *setting is written only here, so a failed parse leaves it as it was.
    setting->label = label;
    setting->variables = variables;
    setting->config = parsed.config;
    setting->saveRaw = saveRaw;
    setting->softwareTrigger = software;
    return true;
}

double FrameWaitMs(const BenchSetting &setting)
{
    // For example, a software trigger with a 2000 us exposure gives 2000 / 1000 = 2 ms, and 200
    // fps without one gives 1000 / 200 = 5 ms.
    return setting.softwareTrigger ? setting.config.exposureUs / 1000
                                   : 1000.0 / setting.config.framesPerSecond;
}

std::vector<std::string> DefaultBenchSettings()
{
    return {"640x480:Mono8:200", "1280x1024:BayerRG8:100", "2448x2048:BayerRG8:30",
            "4096x3000:BayerRG16:10"};
}

void MakeRawFrame(const SimConfig &config, uint64_t frameId, RawFrame *frame)
{
    const PixelFormatInfo &format = *FindPixelFormat(config.pixelFormat);
    const uint32_t width = static_cast<uint32_t>(config.width);
    const uint32_t height = static_cast<uint32_t>(config.height);
    uint32_t bytes = 0;
    // For configs that passed ParseBenchSetting this size has already been checked.
    ImageBytes(format, width, height, &bytes);
    // The byte count is rounded up to whole 16-bit words. For example, 3 bytes take (3 + 1) / 2 =
    // 2 words.
    frame->samples.assign((size_t{bytes} + 1) / 2, 0);
    // This is one row of samples, a scratch buffer for the renderer.
    std::vector<uint16_t> rowSamples(size_t{width} * format.samplesPerPixel);
    uint8_t *bytesOut = reinterpret_cast<uint8_t *>(frame->samples.data());
    RenderSimPattern(format, width, height, frameId, rowSamples.data(), bytesOut);
    frame->record = J_IMAGE_RECORD{};
    frame->record.pixelFormat = config.pixelFormat;
    frame->record.width = width;
    frame->record.height = height;
    frame->record.imageSize = bytes;
    // The record points into frame->samples, so it stays valid only while that vector is neither
    // resized nor reassigned nor destroyed.
    frame->record.buffer = bytesOut;
    frame->record.frameId = frameId;
}
