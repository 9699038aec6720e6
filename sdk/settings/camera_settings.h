// The settings that every backend takes from the environment when the factory opens:
// CAMERA_SDK_CAMERA, CAMERA_SDK_FEATURES (Name=Value pairs separated by ';', written in order),
// CAMERA_SDK_SAVE_WAIT_MS, CAMERA_SDK_FRAME_TIMEOUT, CAMERA_SDK_SAVE_AS and CAMERA_SDK_TRIGGER,
// read through the grammar of settings/setting_grammar.h. Their meaning, defaults and ranges:
// docs/configuration.md.
#ifndef JAI_FACTORY_CAMERA_SETTINGS_H
#define JAI_FACTORY_CAMERA_SETTINGS_H

#include "settings/setting_grammar.h"

#include <cstdint>
#include <string>
#include <vector>

struct FeatureSetting {
    std::string name;
    std::string value;
};

constexpr double kDefaultFrameTimeoutSeconds = 5;
// How long a save's replace waits for a program that holds the target open, and the longest
// wait that CAMERA_SDK_SAVE_WAIT_MS may set.
constexpr uint32_t kDefaultSaveWaitMs = 1000;
constexpr uint32_t kMaxSaveWaitMs = 60000;

// What starts each capture's frame (CAMERA_SDK_TRIGGER): the camera's own frame rate, or a
// trigger while the camera is kept acquiring between captures (layers/armed_stream.h).
enum class TriggerChoice { Off, Software, Hardware };

struct CameraSettings {
    std::string cameraId; // empty: every camera
    std::vector<FeatureSetting> features;
    uint32_t saveWaitMs = kDefaultSaveWaitMs;
    double frameTimeoutSeconds = kDefaultFrameTimeoutSeconds;
    bool saveRaw = false; // CAMERA_SDK_SAVE_AS=raw: images keep the camera's samples
    TriggerChoice trigger = TriggerChoice::Off;
};

// The feature writes that arm the frame-start trigger around the user's own: the selector
// before them (written only where the camera has it), the mode and source after them.
struct TriggerWrites {
    std::vector<FeatureSetting> before;
    std::vector<FeatureSetting> after;
};
TriggerWrites TriggerFeatureWrites(TriggerChoice trigger);

// Reads the variables through lookup; returns the refusal line of the first malformed one
// (ConfigProblem), empty when all are well formed. A hardware trigger needs its source among
// the features, and one that is not Software.
std::string ParseCameraSettings(const VariableLookup &lookup, CameraSettings *settings);

#endif
