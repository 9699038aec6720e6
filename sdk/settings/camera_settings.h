// The settings that every backend takes from the environment when the factory opens:
// CAMERA_SDK_CAMERA, CAMERA_SDK_FEATURES (Name=Value pairs separated by ';', written in order),
// CAMERA_SDK_SAVE_WAIT_MS, CAMERA_SDK_FRAME_TIMEOUT and CAMERA_SDK_SAVE_AS, read through the
// grammar of settings/setting_grammar.h. Their meaning, defaults and ranges: docs/configuration.md.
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

struct CameraSettings {
    std::string cameraId; // empty: every camera
    std::vector<FeatureSetting> features;
    uint32_t saveWaitMs = kDefaultSaveWaitMs;
    double frameTimeoutSeconds = kDefaultFrameTimeoutSeconds;
    bool saveRaw = false; // CAMERA_SDK_SAVE_AS=raw: images keep the camera's samples
};

// Reads the variables through lookup; returns the refusal line of the first malformed one
// (ConfigProblem), empty when all are well formed.
std::string ParseCameraSettings(const VariableLookup &lookup, CameraSettings *settings);

#endif
