// The choice of the camera backend, made at J_Factory_Open.
#include "entry/backend_choice.h"

#include "genicam/genicam_backend.h"
#include "layers/configured_backend.h"
#include "layers/injected_failures.h"
#include "settings/camera_settings.h"
#include "settings/setting_grammar.h"
#include "sim/sim_backend.h"

namespace {

// The backend that CAMERA_SDK_BACKEND names, with its own configuration.
BackendChoice ChooseNamedBackend(const VariableLookup &lookup)
{
    const char *variable = "CAMERA_SDK_BACKEND";
    size_t backend = 0;
    const std::string problem = ReadChoice(lookup, variable, {"sim", "genicam"}, &backend);
    if (!problem.empty())
        return BackendChoice{J_ST_CONFIGURATION, nullptr, 0, problem};
    if (backend == 1) {
        BackendChoice choice{J_ST_SUCCESS, nullptr, 0, {}};
        choice.status = MakeGenicamBackend(variable, VariableValue(lookup, variable),
                                           &choice.backend, &choice.error);
        return choice;
    }
    const ParsedSimConfig parsed = ParseSimConfig(lookup);
    if (!parsed.ok)
        return BackendChoice{J_ST_CONFIGURATION, nullptr, 0, parsed.error};
    return BackendChoice{J_ST_SUCCESS, MakeSimBackend(parsed.config), parsed.config.failures, {}};
}

} // namespace

BackendChoice ChooseBackend(const VariableLookup &lookup)
{
    BackendChoice choice = ChooseNamedBackend(lookup);
    if (choice.status != J_ST_SUCCESS)
        return choice;
    CameraSettings settings;
    const std::string error = ParseCameraSettings(lookup, &settings);
    if (!error.empty())
        return BackendChoice{J_ST_CONFIGURATION, nullptr, 0, error};
    choice.backend =
        InjectFailures(ConfigureBackend(std::move(choice.backend), settings), choice.failures);
    choice.saveWaitMs = settings.saveWaitMs;
    choice.saveRaw = settings.saveRaw;
    return choice;
}
