// The simulated camera's writable features.
#include "sim/sim_features.h"

#include "settings/setting_grammar.h"

#include <limits>

namespace {

// The range of the features Width and Height.
const int64_t kMaxDimension = std::numeric_limits<uint32_t>::max();

const char *const kFeatures[] = {
    "Width",           "Height",      "PixelFormat",   "AcquisitionFrameRate", "ExposureTime",
    "TriggerSelector", "TriggerMode", "TriggerSource", "TriggerSoftware"};

} // namespace

std::string SetSimFeature(const std::string &feature, const std::string &value, SimConfig *config)
{
    size_t choice = 0;
    if (feature == "Width")
        return ParseInteger(value, 1, kMaxDimension, &config->width);
    if (feature == "Height")
        return ParseInteger(value, 1, kMaxDimension, &config->height);
    if (feature == "PixelFormat")
        return FindSimPixelFormat(value, &config->pixelFormat);
    if (feature == "AcquisitionFrameRate")
        return ParseNumber(value, kMinFramesPerSecond, kMaxFramesPerSecond,
                           &config->framesPerSecond);
    if (feature == "ExposureTime")
        return ParseNumber(value, 0, kMaxExposureUs, &config->exposureUs);
    if (feature == "TriggerSelector")
        return ParseChoice(value, {"FrameStart"}, &choice);
    if (feature == "TriggerMode") {
        const std::string problem = ParseChoice(value, {"Off", "On"}, &choice);
        config->triggerOn = problem.empty() ? choice == 1 : config->triggerOn;
        return problem;
    }
    if (feature == "TriggerSource") {
        const std::string problem = ParseChoice(value, {"Software", "Line0"}, &choice);
        if (problem.empty())
            config->triggerSource = static_cast<SimTriggerSource>(choice);
        return problem;
    }
    if (feature == "TriggerSoftware")
        return "a command, not a value";
    return "no such feature (the simulated camera writes Width, Height, PixelFormat, "
           "AcquisitionFrameRate, ExposureTime, TriggerSelector, TriggerMode, TriggerSource)";
}

bool IsSimFeature(const std::string &feature)
{
    for (const char *name : kFeatures) {
        if (feature == name)
            return true;
    }
    return false;
}
