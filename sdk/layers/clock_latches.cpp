// The thread that latches a stream's camera clock between captures.
#include "layers/clock_latches.h"

#include <cstdio>

namespace {

// The camera's clock must advance between the two latches of a new stream.
const auto kNewStreamLatchGap = std::chrono::milliseconds(2);
const auto kLatchPeriod = std::chrono::minutes(1);
// How often a due latch looks again whether a capture still waits.
const auto kCaptureRecheck = std::chrono::milliseconds(10);

} // namespace

void ClockLatches::Start() { thread_ = std::thread(&ClockLatches::Run, this); }

void ClockLatches::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

void ClockLatches::LatchNewStream()
{
    LatchOutcome outcome = host_->LatchClock();
    if (outcome == LatchOutcome::Kept) {
        std::this_thread::sleep_for(kNewStreamLatchGap);
        outcome = host_->LatchClock();
    }
    if (outcome == LatchOutcome::Stalled)
        std::fprintf(stderr,
                     "Jai_Factory: %s: the camera's latched clock did not advance between two "
                     "latches (a register with no counter behind it); its files carry no "
                     "timestamp_utc\n",
                     cameraId_.c_str());
    std::lock_guard<std::mutex> lock(mutex_);
    latestLatch_ = std::chrono::steady_clock::now();
}

void ClockLatches::StreamReturned()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        newStream_ = true;
    }
    wake_.notify_one();
}

void ClockLatches::CaptureEnded()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (std::chrono::steady_clock::now() - latestLatch_ < kLatchPeriod)
            return;
        due_ = true;
    }
    wake_.notify_one();
}

void ClockLatches::Run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopped_ || newStream_ || due_; });
        if (stopped_)
            return;
        // The host's state is under its own lock: never ask it with this one held.
        lock.unlock();
        const bool waits = host_->CaptureWaits();
        lock.lock();
        if (waits) {
            wake_.wait_for(lock, kCaptureRecheck, [this] { return stopped_; });
            continue;
        }
        const bool newStream = newStream_;
        newStream_ = false;
        due_ = false;
        lock.unlock();
        if (newStream) {
            LatchNewStream();
        } else {
            host_->LatchClock();
            std::lock_guard<std::mutex> latched(mutex_);
            latestLatch_ = std::chrono::steady_clock::now();
        }
        lock.lock();
    }
}
