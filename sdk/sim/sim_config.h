// The simulated camera's settings, parsed from the SIMCAM_ variables (their meaning, defaults
// and ranges: docs/configuration.md) through the grammar of settings/setting_grammar.h.
#ifndef JAI_FACTORY_SIM_CONFIG_H
#define JAI_FACTORY_SIM_CONFIG_H

#include "backend/camera_backend.h"
#include "settings/failure_points.h"
#include "settings/setting_grammar.h"

#include <cstdint>
#include <string>

// The range of SIMCAM_FPS and of the feature AcquisitionFrameRate.
constexpr double kMinFramesPerSecond = 0.001;
constexpr double kMaxFramesPerSecond = 100000;
// The range of SIMCAM_EXPOSURE_US and of the feature ExposureTime, and of SIMCAM_LINE_PERIOD.
constexpr double kMaxExposureUs = 10000000;
constexpr double kMinLinePeriodSeconds = 0.0001;
constexpr double kMaxLinePeriodSeconds = 86400;

// What starts a frame while the trigger is on.
enum class SimTriggerSource { Software, Line0 };

struct SimConfig {
    uint32_t cameraCount = 1;
    int64_t width = 1280;
    int64_t height = 1024;
    uint32_t pixelFormat = J_PF_BAYER_RG8;
    double framesPerSecond = 30;
    FailureSet failures = 0;
    uint64_t lostAfterFrames = 0; // the camera goes away after this many frames; 0: never
    double lostForSeconds = 5;    // and comes back after this long
    double exposureUs = 0;
    double linePeriodSeconds = 0; // pulses on Line0 this far apart; 0: none
    bool triggerOn = false;       // TriggerMode
    SimTriggerSource triggerSource = SimTriggerSource::Line0;
};

struct ParsedSimConfig {
    bool ok;
    SimConfig config;  // when ok
    std::string error; // when not ok, the refusal line, e.g. SIMCAM_FPS: "abc" is not a number
};

// Reads the SIMCAM_ variables through lookup; touches nothing else. Reports the first
// malformed variable.
ParsedSimConfig ParseSimConfig(const VariableLookup &lookup);

// The raw format that name names (pixel_formats.cpp), as SIMCAM_PIXEL_FORMAT takes it;
// returns the problem ("not a pixel format ...") for any other name, empty when it is known.
std::string FindSimPixelFormat(const std::string &name, uint32_t *format);

#endif
