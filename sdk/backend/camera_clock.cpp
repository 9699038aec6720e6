// The mapping of a camera's clock to the host's, from its latches.
#include "backend/camera_clock.h"

#include <cmath>

namespace {

using Micros = std::chrono::duration<double, std::micro>;

double HalfWindowUs(const ClockLatch &latch)
{
    return Micros(latch.after - latch.before).count() / 2;
}

// The middle of the latch's window on the host's monotonic clock, in microseconds of its epoch.
double MiddleUs(const ClockLatch &latch)
{
    return Micros(latch.before.time_since_epoch()).count() + HalfWindowUs(latch);
}

} // namespace

LatchOutcome CameraClock::Add(const ClockLatch &latch)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (stalled_)
        return LatchOutcome::Stalled;
    if (latches_ > 0 && latch.cameraUs <= last_.cameraUs) {
        stalled_ = true;
        return LatchOutcome::Stalled;
    }
    if (latches_ == 0)
        first_ = latch;
    last_ = latch;
    ++latches_;
    return LatchOutcome::Kept;
}

std::optional<HostTime> CameraClock::Map(int64_t cameraUs) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (stalled_ || latches_ < 2)
        return std::nullopt;
    const double cameraSpanUs = static_cast<double>(last_.cameraUs - first_.cameraUs);
    const bool measured = cameraSpanUs >= kMinDriftSpanSeconds * 1e6;
    // Host microseconds per camera microsecond, and how far that rate may be off.
    const double rate = measured ? (MiddleUs(last_) - MiddleUs(first_)) / cameraSpanUs : 1;
    const double rateBound = measured ? (HalfWindowUs(first_) + HalfWindowUs(last_)) / cameraSpanUs
                                      : kAssumedDriftPerSecond;
    const double sinceUs = static_cast<double>(cameraUs - last_.cameraUs);
    const double monotonicUs = MiddleUs(last_) + sinceUs * rate;
    const double utcOffsetUs = Micros(last_.utc.time_since_epoch()).count() - MiddleUs(last_);
    HostTime time;
    time.monotonic = std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(Micros(monotonicUs)));
    time.utc = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            Micros(monotonicUs + utcOffsetUs)));
    time.errorUs = HalfWindowUs(last_) + std::fabs(sinceUs) * rateBound;
    return time;
}
