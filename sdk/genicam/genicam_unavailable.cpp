// The GenICam backend's choice in a library built without Aravis: it always fails.
#include "genicam/genicam_backend.h"

#include "settings/setting_grammar.h"

J_STATUS_TYPE MakeGenicamBackend(const char *variable, const std::string &value,
                                 std::unique_ptr<CameraBackend> *, std::string *error)
{
    *error = ConfigProblem(variable, value, "is not built into this library");
    return J_ST_NOT_AVAILABLE;
}
