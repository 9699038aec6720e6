// The newest open factory's settings for the image calls.
#include "entry/image_call_settings.h"

#include "settings/camera_settings.h"

#include <atomic>
#include <cstdint>

namespace {

std::atomic<FailureSet> imageCallFailures{0};
std::atomic<uint32_t> saveWaitMs{kDefaultSaveWaitMs};
std::atomic<bool> saveRaw{false};

} // namespace

void RefreshImageCallSettings(const Registry &registry)
{
    const bool none = registry.factories.empty();
    imageCallFailures = none ? 0 : registry.factories.rbegin()->second.failures;
    saveWaitMs = none ? kDefaultSaveWaitMs : registry.factories.rbegin()->second.saveWaitMs;
    saveRaw = !none && registry.factories.rbegin()->second.saveRaw;
}

bool ImageCallFails(FailurePoint point) { return Fails(imageCallFailures, point); }

std::chrono::milliseconds ImageSaveWait() { return std::chrono::milliseconds(saveWaitMs.load()); }

SaveAs ImageSaveAs() { return saveRaw ? SaveAs::Raw : SaveAs::Converted; }
