// A GenICam camera's clock, latched between two readings of the host's.
#include "genicam/genicam_clock.h"

#include <chrono>

namespace {

struct LatchFeatures {
    const char *latch;
    const char *value;
    const char *tickFrequency;
};

const LatchFeatures kLatchFeatures[] = {
    {"TimestampLatch", "TimestampLatchValue", "TimestampTickFrequency"},
    {"GevTimestampControlLatch", "GevTimestampValue", "GevTimestampTickFrequency"},
};

bool Has(ArvDevice *device, const char *feature)
{
    ArvGcNode *node = arv_device_get_feature(device, feature);
    if (node == nullptr || !ARV_IS_GC_FEATURE_NODE(node))
        return false;
    GError *error = nullptr;
    const bool implemented = arv_gc_feature_node_is_implemented(ARV_GC_FEATURE_NODE(node), &error);
    if (error != nullptr)
        g_error_free(error);
    return implemented;
}

// Microseconds in one tick of the camera's clock.
double MicrosPerTick(ArvDevice *device, const char *tickFrequency)
{
    if (!Has(device, tickFrequency))
        return 1e-3;
    GError *error = nullptr;
    const gint64 hertz = arv_device_get_integer_feature_value(device, tickFrequency, &error);
    if (error != nullptr) {
        g_error_free(error);
        return 1e-3;
    }
    return hertz > 0 ? 1e6 / static_cast<double>(hertz) : 1e-3;
}

} // namespace

LatchOutcome LatchGenicamClock(ArvDevice *device, CameraClock *clock)
{
    const LatchFeatures *features = nullptr;
    for (const LatchFeatures &candidate : kLatchFeatures) {
        if (features == nullptr && Has(device, candidate.latch) && Has(device, candidate.value))
            features = &candidate;
    }
    if (features == nullptr)
        return LatchOutcome::Unsupported;
    ClockLatch latch;
    GError *error = nullptr;
    latch.before = std::chrono::steady_clock::now();
    latch.utc = std::chrono::system_clock::now();
    arv_device_execute_command(device, features->latch, &error);
    latch.after = std::chrono::steady_clock::now();
    if (error == nullptr) {
        const gint64 ticks = arv_device_get_integer_feature_value(device, features->value, &error);
        latch.cameraUs = static_cast<int64_t>(static_cast<double>(ticks) *
                                              MicrosPerTick(device, features->tickFrequency));
    }
    if (error != nullptr) {
        g_error_free(error);
        return LatchOutcome::Unsupported;
    }
    return clock->Add(latch);
}
