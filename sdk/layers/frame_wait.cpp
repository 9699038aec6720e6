// A stream wrapped in the bound on the wait for its frame and the thread that watches it.
#include "layers/frame_wait.h"

#include "layers/armed_stream.h"
#include "layers/clock_latches.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// A frame interval that a camera reports beyond this is taken as this (a day).
const double kMaxFrameIntervalSeconds = 86400;

// How often a waiting capture asks for a look for its camera (layers/camera_return.h).
const auto kLookPeriod = std::chrono::seconds(1);

// The one line that says why a capture failed.
void ReportNoWholeFrame(const std::string &cameraId, double boundSeconds,
                        const StreamCounts &counts)
{
    std::string packets;
    if (counts.countsPackets)
        packets = " (the stream counted " + std::to_string(counts.missingPackets) +
                  " missing packets and " + std::to_string(counts.resentPackets) + " resent)";
    const char *link = counts.overUsb
                           ? "the USB link (the cable, the port, a hub shared with other devices)"
                           : "the packet size (GevSCPSPacketSize), the receive buffer";
    std::fprintf(stderr,
                 "Jai_Factory: %s: no whole frame within %.1f s of AcquisitionStart "
                 "(CAMERA_SDK_FRAME_TIMEOUT), the capture fails: %s incomplete frames%s; check "
                 "%s, the bandwidth and the trigger mode (TriggerMode)\n",
                 cameraId.c_str(), boundSeconds, std::to_string(counts.incompleteFrames).c_str(),
                 packets.c_str(), link);
}

// The one line for a capture that failed while its camera is away.
void ReportAway(const std::string &cameraId, double boundSeconds, double secondsAway)
{
    std::fprintf(stderr,
                 "Jai_Factory: %s: no frame within %.1f s of AcquisitionStart "
                 "(CAMERA_SDK_FRAME_TIMEOUT), the capture fails: the camera is away (lost "
                 "%.1f s ago); the next capture looks for it again\n",
                 cameraId.c_str(), boundSeconds, secondsAway);
}

StreamCounts CountedSince(const StreamCounts &now, const StreamCounts &before)
{
    StreamCounts counted = now;
    counted.incompleteFrames -= before.incompleteFrames;
    counted.missingPackets -= before.missingPackets;
    counted.resentPackets -= before.resentPackets;
    return counted;
}

class BoundedStream : public BackendStream, private ReturnHost, private ClockHost {
  public:
    BoundedStream(ReturningCamera *camera, double timeoutSeconds, const FrameSink &sink)
        : camera_(camera), timeoutSeconds_(timeoutSeconds), sink_(sink), looks_(camera, this),
          latches_(this, camera->Id()), thread_(&BoundedStream::RunWatch, this)
    {
        // A thread that fails to start must not leave the others running.
        try {
            looks_.Start();
            latches_.Start();
        } catch (...) {
            looks_.Stop();
            Cancel();
            thread_.join();
            throw;
        }
    }
    ~BoundedStream() override;
    J_STATUS_TYPE Open(BackendCamera *camera, TriggerChoice trigger, uint32_t bufferSize)
    {
        bufferSize_ = bufferSize;
        const J_STATUS_TYPE status =
            OpenArmedStream(camera, camera_->Id(), trigger,
                            FrameSink{OnFrame, this, sink_.cameraId}, bufferSize, &stream_);
        if (status == J_ST_SUCCESS)
            latches_.LatchNewStream();
        return status;
    }
    J_STATUS_TYPE StartAcquisition() override;
    J_STATUS_TYPE StopAcquisition() override;
    double FrameIntervalSeconds() override;
    StreamCounts Counts() const override;
    // Outlives its camera's losses.
    bool Lost() const override { return false; }
    // Also the latches' question (layers/clock_latches.h), on their thread.
    LatchOutcome LatchClock() override;

  private:
    static void OnFrame(void *self, J_IMAGE_RECORD *frame);
    void RunWatch();
    void Cancel();
    // The look's and the latches' questions, on their threads.
    bool CaptureWaits() override;
    bool CameraAway() override;
    std::unique_ptr<BackendStream> TakeLostStream() override;
    FrameSink ReturnSink() override { return FrameSink{OnFrame, this, sink_.cameraId}; }
    uint32_t BufferSize() const override { return bufferSize_; }
    void UseReturnedStream(std::unique_ptr<BackendStream> stream) override;
    void EndWaitNow() override;

    ReturningCamera *const camera_;
    const double timeoutSeconds_;
    const FrameSink sink_;
    uint32_t bufferSize_ = 0; // set by Open, before any start
    // The backend's stream, null while the camera is away: replaced only by the look's thread,
    // under streamMutex_, which the callers hold too.
    mutable std::mutex streamMutex_;
    std::unique_ptr<BackendStream> stream_;
    double startIntervalSeconds_ = 0; // at the latest start the camera took, under streamMutex_
    // Each stream counts its frames from its own start: the ids of a stream opened after a
    // return are carried above the highest id delivered before (set before it starts).
    std::atomic<uint64_t> idOffset_{0};
    std::atomic<uint64_t> highestId_{0}; // on the frame thread
    // Shared between the callers, the stream's frame thread, the watch and the look's thread,
    // under mutex_.
    std::mutex mutex_;
    std::condition_variable wake_; // the watch's
    bool acquiring_ = false;
    bool frameSeen_ = false; // a frame reached the sink since the latest start
    bool armed_ = false;     // the watch waits for deadline_
    bool cancelled_ = false;
    bool away_ = false; // the camera is lost: it is looked for while armed
    Clock::time_point deadline_;
    double boundSeconds_ = 0;
    StreamCounts countsAtStart_;
    // Last, so that the threads start once everything above is in place.
    CameraLooks looks_;
    ClockLatches latches_;
    std::thread thread_;
};

// The threads first, as they read and replace the stream; then the stream, which ends
// delivery.
BoundedStream::~BoundedStream()
{
    Cancel();
    thread_.join();
    looks_.Stop();
    latches_.Stop();
    stream_.reset();
}

void BoundedStream::Cancel()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cancelled_ = true;
    }
    wake_.notify_one();
}

// The wait begins before the start command, so that a frame that comes during it counts; its
// deadline is set once the camera has taken the command and said how it is set. A lost
// camera takes no command: its wait runs from the command's call, with the latest interval
// the camera gave, so that Aravis's time-out on a command nobody answers counts in it.
J_STATUS_TYPE BoundedStream::StartAcquisition()
{
    const Clock::time_point called = Clock::now();
    std::lock_guard<std::mutex> streamLock(streamMutex_);
    bool repeated = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        repeated = acquiring_;
        acquiring_ = true;
        if (!repeated) {
            frameSeen_ = false;
            countsAtStart_ = stream_ ? stream_->Counts() : StreamCounts{};
        }
    }
    const bool present = stream_ && !stream_->Lost();
    const J_STATUS_TYPE status = present ? stream_->StartAcquisition() : J_ST_NOT_AVAILABLE;
    const bool lost = !stream_ || stream_->Lost();
    if (repeated)
        return lost ? J_ST_SUCCESS : status; // the wait of the first start goes on
    if (status != J_ST_SUCCESS && !lost) {
        std::lock_guard<std::mutex> lock(mutex_);
        acquiring_ = false;
        return status; // refused by a camera that is there
    }
    if (!lost)
        startIntervalSeconds_ = stream_->FrameIntervalSeconds();
    const double bound = FrameWaitBoundSeconds(timeoutSeconds_, startIntervalSeconds_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        away_ = away_ || lost;
        if (!acquiring_ || frameSeen_)
            return J_ST_SUCCESS;
        armed_ = true;
        boundSeconds_ = bound;
        deadline_ = (lost ? called : Clock::now()) + std::chrono::duration_cast<Clock::duration>(
                                                         std::chrono::duration<double>(bound));
    }
    wake_.notify_one();
    if (lost)
        looks_.Request();
    return J_ST_SUCCESS;
}

J_STATUS_TYPE BoundedStream::StopAcquisition()
{
    J_STATUS_TYPE status = J_ST_SUCCESS;
    {
        std::lock_guard<std::mutex> streamLock(streamMutex_);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            acquiring_ = false;
            armed_ = false;
        }
        if (stream_)
            status = stream_->StopAcquisition();
    }
    latches_.CaptureEnded();
    return status;
}

LatchOutcome BoundedStream::LatchClock()
{
    std::lock_guard<std::mutex> streamLock(streamMutex_);
    return stream_ && !stream_->Lost() ? stream_->LatchClock() : LatchOutcome::Unsupported;
}

double BoundedStream::FrameIntervalSeconds()
{
    std::lock_guard<std::mutex> streamLock(streamMutex_);
    return stream_ && !stream_->Lost() ? stream_->FrameIntervalSeconds() : startIntervalSeconds_;
}

StreamCounts BoundedStream::Counts() const
{
    std::lock_guard<std::mutex> streamLock(streamMutex_);
    return stream_ ? stream_->Counts() : StreamCounts{};
}

// On the stream's frame thread: every frame goes on to the sink, its id carried.
void BoundedStream::OnFrame(void *self, J_IMAGE_RECORD *frame)
{
    BoundedStream *const owner = static_cast<BoundedStream *>(self);
    {
        std::lock_guard<std::mutex> lock(owner->mutex_);
        owner->frameSeen_ = true;
        owner->armed_ = false;
    }
    J_IMAGE_RECORD carried = *frame;
    carried.frameId += owner->idOffset_;
    if (carried.frameId > owner->highestId_)
        owner->highestId_ = carried.frameId;
    owner->sink_.callback(owner->sink_.callbackObject, &carried);
}

// While a capture waits: ends it at its bound, and once a second asks for a look for its
// camera, in case it is lost.
void BoundedStream::RunWatch()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return cancelled_ || armed_; });
        if (cancelled_)
            return;
        const Clock::time_point deadline = deadline_;
        const Clock::time_point wakeAt = std::min(deadline, Clock::now() + kLookPeriod);
        // Woken early by a frame, a stop, a new start or the end: look again.
        if (wake_.wait_until(lock, wakeAt, [this, deadline] {
                return cancelled_ || !armed_ || deadline_ != deadline;
            }))
            continue;
        if (Clock::now() < deadline) {
            looks_.Request();
            continue;
        }
        armed_ = false;
        const double bound = boundSeconds_;
        const bool away = away_;
        const StreamCounts before = countsAtStart_;
        // No lock during the callback: it may call the library, Stop included.
        lock.unlock();
        if (away)
            ReportAway(camera_->Id(), bound, camera_->SecondsAway());
        else
            ReportNoWholeFrame(camera_->Id(), bound, CountedSince(Counts(), before));
        J_IMAGE_RECORD nothing{};
        DeliverFrame(sink_, &nothing, FrameOrigin{});
        lock.lock();
    }
}

bool BoundedStream::CaptureWaits()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return armed_;
}

bool BoundedStream::CameraAway()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the look's thread, which asks this, replaces stream_: it reads it without
    // streamMutex_.
    away_ = away_ || !stream_ || stream_->Lost();
    return away_;
}

std::unique_ptr<BackendStream> BoundedStream::TakeLostStream()
{
    std::lock_guard<std::mutex> streamLock(streamMutex_);
    return std::move(stream_);
}

// The ids of the new stream go on above those delivered before; it starts only when a capture
// waits, as a capture that has ended wants no frames.
void BoundedStream::UseReturnedStream(std::unique_ptr<BackendStream> stream)
{
    J_STATUS_TYPE started = J_ST_SUCCESS;
    {
        std::lock_guard<std::mutex> streamLock(streamMutex_);
        idOffset_ = highestId_.load();
        stream_ = std::move(stream);
        bool waiting = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            away_ = false;
            countsAtStart_ = StreamCounts{};
            waiting = armed_;
        }
        if (waiting)
            started = stream_->StartAcquisition();
    }
    latches_.StreamReturned();
    if (started == J_ST_SUCCESS)
        return;
    std::fprintf(stderr, "Jai_Factory: %s: back, but AcquisitionStart failed; the capture fails\n",
                 camera_->Id().c_str());
    EndWaitNow();
}

// Without mutex_: the capture that waits fails now.
void BoundedStream::EndWaitNow()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!armed_)
            return;
        armed_ = false;
    }
    J_IMAGE_RECORD nothing{};
    DeliverFrame(sink_, &nothing, FrameOrigin{});
}

} // namespace

double FrameWaitBoundSeconds(double timeoutSeconds, double frameIntervalSeconds)
{
    const double interval = std::isfinite(frameIntervalSeconds)
                                ? std::clamp(frameIntervalSeconds, 0.0, kMaxFrameIntervalSeconds)
                                : 0.0;
    return timeoutSeconds + 2 * interval;
}

J_STATUS_TYPE OpenBoundedStream(ReturningCamera *returning, BackendCamera *camera,
                                double timeoutSeconds, TriggerChoice trigger, const FrameSink &sink,
                                uint32_t bufferSize, std::unique_ptr<BackendStream> *stream)
{
    std::unique_ptr<BoundedStream> bounded;
    try {
        bounded = std::make_unique<BoundedStream>(returning, timeoutSeconds, sink);
    } catch (const std::exception &) {
        return J_ST_NOT_AVAILABLE; // no thread
    }
    const J_STATUS_TYPE status = bounded->Open(camera, trigger, bufferSize);
    if (status != J_ST_SUCCESS)
        return status;
    *stream = std::move(bounded);
    return J_ST_SUCCESS;
}
