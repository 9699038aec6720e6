// A camera's clock read against the host's, so that each frame's timestamp can be given on the
// host's clocks.
//
// A latch reads the camera's clock between two readings of the host's monotonic clock, and the
// host's UTC within the same window. From two latches on, a camera time maps to the host's
// monotonic clock and to UTC: from the latest latch, with the drift measured between the first
// latch and the latest. Its error bound is the latest latch's half window plus the drift's
// share: the drift's own uncertainty over the time since that latch, taken as
// kAssumedDriftPerSecond until latches span kMinDriftSpanSeconds. A camera whose clock does
// not advance with the host's between two latches maps nothing from then on: its latch value
// is a plain register, not a counter. Any thread may call; one mutex.
#ifndef JAI_FACTORY_CAMERA_CLOCK_H
#define JAI_FACTORY_CAMERA_CLOCK_H

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

// A camera crystal's drift against the host's, as a bound, before it is measured (100 ppm).
constexpr double kAssumedDriftPerSecond = 100e-6;
constexpr double kMinDriftSpanSeconds = 10;

// A frame's time on the host's clocks.
struct HostTime {
    std::chrono::steady_clock::time_point monotonic;
    std::chrono::system_clock::time_point utc;
    double errorUs; // the true time lies within this many microseconds either side
};

struct ClockLatch {
    std::chrono::steady_clock::time_point before; // the host's monotonic clock before the latch
    std::chrono::steady_clock::time_point after;  // and after it
    int64_t cameraUs;                             // the camera's clock, latched in between
    std::chrono::system_clock::time_point utc;    // the host's UTC, read in between
};

// What became of a latch.
enum class LatchOutcome {
    Kept,
    Unsupported, // the camera cannot latch its clock, or did not answer
    Stalled,     // the camera's clock did not advance since the previous latch
};

class CameraClock {
  public:
    LatchOutcome Add(const ClockLatch &latch);
    // The host's times of cameraUs; none before two latches or after a stall.
    std::optional<HostTime> Map(int64_t cameraUs) const;

  private:
    mutable std::mutex mutex_;
    int latches_ = 0;
    bool stalled_ = false;
    ClockLatch first_{};
    ClockLatch last_{};
};

#endif
