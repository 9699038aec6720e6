// Parsing of CAMERA_SDK_CAMERA, CAMERA_SDK_FEATURES, CAMERA_SDK_FRAME_TIMEOUT,
// CAMERA_SDK_SAVE_WAIT_MS, CAMERA_SDK_SAVE_AS and CAMERA_SDK_TRIGGER.
#include "settings/camera_settings.h"

#include "settings/setting_grammar.h"

namespace {

const char *const kFeaturesVariable = "CAMERA_SDK_FEATURES";
const double kMinFrameTimeoutSeconds = 0.001;
const double kMaxFrameTimeoutSeconds = 86400;

// Returns the problem with item (trimmed, not blank), empty when it is one Name=Value pair.
std::string ParseFeatureItem(const std::string &item, std::vector<FeatureSetting> *features)
{
    const size_t equals = item.find('=');
    if (equals == std::string::npos)
        return ConfigProblem(kFeaturesVariable, item, "has no '=' (Name=Value;...)");
    const std::string name = Trimmed(item.substr(0, equals));
    if (name.empty())
        return ConfigProblem(kFeaturesVariable, item, "has no feature name");
    features->push_back(FeatureSetting{name, Trimmed(item.substr(equals + 1))});
    return {};
}

// The refusal of a hardware trigger whose source the features do not choose, empty when
// they choose one other than Software (the last write of TriggerSource counts).
std::string HardwareSourceProblem(const std::vector<FeatureSetting> &features)
{
    const FeatureSetting *source = nullptr;
    for (const FeatureSetting &feature : features) {
        if (feature.name == "TriggerSource")
            source = &feature;
    }
    if (source == nullptr)
        return ConfigProblem("CAMERA_SDK_TRIGGER", "hardware",
                             "needs the camera's input in CAMERA_SDK_FEATURES (such as "
                             "TriggerSource=Line1)");
    if (source->value == "Software")
        return ConfigProblem("CAMERA_SDK_TRIGGER", "hardware",
                             "needs a line, not TriggerSource=Software, in CAMERA_SDK_FEATURES "
                             "(use CAMERA_SDK_TRIGGER=software for software triggers)");
    return {};
}

} // namespace

TriggerWrites TriggerFeatureWrites(TriggerChoice trigger)
{
    TriggerWrites writes;
    if (trigger == TriggerChoice::Off)
        return writes;
    writes.before.push_back(FeatureSetting{"TriggerSelector", "FrameStart"});
    writes.after.push_back(FeatureSetting{"TriggerMode", "On"});
    if (trigger == TriggerChoice::Software)
        writes.after.push_back(FeatureSetting{"TriggerSource", "Software"});
    return writes;
}

std::string ParseCameraSettings(const VariableLookup &lookup, CameraSettings *settings)
{
    CameraSettings parsed;
    parsed.cameraId = Trimmed(VariableValue(lookup, "CAMERA_SDK_CAMERA"));
    for (const std::string &item : SplitList(VariableValue(lookup, kFeaturesVariable), ';')) {
        const std::string problem = ParseFeatureItem(item, &parsed.features);
        if (!problem.empty())
            return problem;
    }
    int64_t saveWaitMs = parsed.saveWaitMs;
    std::string problem =
        ReadInteger(lookup, "CAMERA_SDK_SAVE_WAIT_MS", 0, kMaxSaveWaitMs, &saveWaitMs);
    if (problem.empty())
        problem = ReadNumber(lookup, "CAMERA_SDK_FRAME_TIMEOUT", kMinFrameTimeoutSeconds,
                             kMaxFrameTimeoutSeconds, &parsed.frameTimeoutSeconds);
    size_t saveAs = 0;
    if (problem.empty())
        problem = ReadChoice(lookup, "CAMERA_SDK_SAVE_AS", {"converted", "raw"}, &saveAs);
    size_t trigger = 0;
    if (problem.empty())
        problem =
            ReadChoice(lookup, "CAMERA_SDK_TRIGGER", {"off", "software", "hardware"}, &trigger);
    parsed.trigger = static_cast<TriggerChoice>(trigger);
    if (problem.empty() && parsed.trigger == TriggerChoice::Hardware)
        problem = HardwareSourceProblem(parsed.features);
    if (!problem.empty())
        return problem;
    parsed.saveWaitMs = static_cast<uint32_t>(saveWaitMs);
    parsed.saveRaw = saveAs == 1;
    *settings = parsed;
    return {};
}
