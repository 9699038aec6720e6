// A camera's clock mapped to the host's from its latches.
#include "backend/camera_clock.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::microseconds;
using std::chrono::seconds;

const std::chrono::steady_clock::time_point kHostStart(seconds(1000));
const std::chrono::system_clock::time_point kUtcStart(seconds(1800000000));

// A latch at host time at (from kHostStart) with a window of 2 * halfUs, reading cameraUs,
// while UTC runs kUtcStart ahead of the host's monotonic clock's start.
ClockLatch LatchAt(microseconds at, int64_t cameraUs, int64_t halfUs)
{
    const auto middle = kHostStart + at;
    return ClockLatch{middle - microseconds(halfUs), middle + microseconds(halfUs), cameraUs,
                      kUtcStart + at};
}

double MicrosBetween(std::chrono::system_clock::time_point a,
                     std::chrono::system_clock::time_point b)
{
    return std::chrono::duration<double, std::micro>(a - b).count();
}

TEST(SdkClock, LatchesMapCameraTimesToTheHostsWithTheirErrorAndAStalledClockMapsNothing)
{
    // A camera clock that starts at 5 s and runs 50 ppm fast.
    const auto cameraAt = [](double hostSeconds) {
        return static_cast<int64_t>(5e6 + hostSeconds * 1e6 * (1 + 50e-6));
    };
    CameraClock clock;
    EXPECT_EQ(clock.Add(LatchAt(microseconds(0), cameraAt(0), 20)), LatchOutcome::Kept);
    EXPECT_FALSE(clock.Map(cameraAt(0)));
    EXPECT_EQ(clock.Add(LatchAt(microseconds(2000), cameraAt(0.002), 30)), LatchOutcome::Kept);
    // Before the drift is measured: the latch's half window, plus the assumed drift's share.
    std::optional<HostTime> mapped = clock.Map(cameraAt(1.002));
    ASSERT_TRUE(mapped);
    EXPECT_NEAR(MicrosBetween(mapped->utc, kUtcStart + seconds(1)), 2000, 60);
    EXPECT_NEAR(mapped->errorUs, 30 + 1e6 * kAssumedDriftPerSecond, 1);
    // Latches a minute apart measure the drift: the error is the window's and the drift's own.
    EXPECT_EQ(clock.Add(LatchAt(seconds(60), cameraAt(60), 25)), LatchOutcome::Kept);
    mapped = clock.Map(cameraAt(70));
    ASSERT_TRUE(mapped);
    EXPECT_NEAR(MicrosBetween(mapped->utc, kUtcStart + seconds(70)), 0, 2);
    EXPECT_NEAR(std::chrono::duration<double>(mapped->monotonic - kHostStart).count(), 70, 2e-6);
    EXPECT_NEAR(mapped->errorUs, 25 + 10e6 * (20 + 25) / 60e6, 0.1);
    // A latch value that does not advance is a register, not a clock: nothing maps after it.
    EXPECT_EQ(clock.Add(LatchAt(seconds(61), cameraAt(60), 25)), LatchOutcome::Stalled);
    EXPECT_FALSE(clock.Map(cameraAt(70)));
    EXPECT_EQ(clock.Add(LatchAt(seconds(62), cameraAt(62), 25)), LatchOutcome::Stalled);
}

} // namespace
