// The simulated cameras, their features, and the frame thread of their streams.
#include "sim/sim_backend.h"

#include "image/pixel_formats.h"
#include "sim/sim_features.h"
#include "sim/sim_pattern.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A timed wait wakes up to a few tenths of a millisecond late; the last stretch before a
// frame falls due is waited in a loop that yields the processor instead.
const auto kYieldingWait = std::chrono::microseconds(500);

// Yields with lock released until time; false as soon as stop is true (checked under lock).
template <typename Stop>
bool YieldUntil(Clock::time_point time, std::unique_lock<std::mutex> *lock, const Stop &stop)
{
    while (!stop()) {
        if (Clock::now() >= time)
            return true;
        lock->unlock();
        std::this_thread::yield();
        lock->lock();
    }
    return false;
}

// When one simulated camera is away; shared by the backend and that camera's streams.
class SimAbsence {
  public:
    // Starts the absence unless it happened before; true when it starts now.
    bool Begin(Clock::duration length)
    {
        if (begun_.exchange(true))
            return false;
        endsAt_ = (Clock::now() + length).time_since_epoch().count();
        return true;
    }
    bool Away() const { return begun_ && Clock::now().time_since_epoch().count() < endsAt_.load(); }

  private:
    std::atomic<bool> begun_{false};
    std::atomic<Clock::rep> endsAt_{std::numeric_limits<Clock::rep>::max()};
};

Clock::duration Seconds(double seconds)
{
    return std::chrono::ceil<Clock::duration>(std::chrono::duration<double>(seconds));
}

// The exposure a frame gets: in free run no longer than the frame period.
Clock::duration ExposureOf(const SimConfig &config)
{
    const Clock::duration exposure = Seconds(config.exposureUs / 1e6);
    const Clock::duration period = Seconds(1.0 / config.framesPerSecond);
    return config.triggerOn ? exposure : std::min(exposure, period);
}

// The simulated camera has names of its own, and of its settings the frame rate and exposure.
std::shared_ptr<const CameraDescription> DescribeSimCamera(const SimConfig &config)
{
    CameraDescription described;
    described.vendor = "capture-server";
    described.model = "simulated camera";
    // An exposure that is not set is none at all: the frame is a moment.
    if (config.exposureUs > 0)
        described.exposureUs =
            std::chrono::duration<double, std::micro>(ExposureOf(config)).count();
    described.frameRate = config.framesPerSecond;
    return std::make_shared<const CameraDescription>(described);
}

uint64_t TimestampUs(Clock::time_point time)
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count());
}

// The first pulse of a line driven every period (on the host's monotonic clock, from its
// epoch) at or after time.
Clock::time_point NextPulse(Clock::duration period, Clock::time_point time)
{
    const Clock::rep ticks = time.time_since_epoch().count();
    const Clock::rep step = period.count();
    return Clock::time_point(Clock::duration((ticks + step - 1) / step * step));
}

class SimStream;

// Where a camera's TriggerSoftware reaches its open stream.
struct SimTriggerInput {
    std::mutex mutex;
    SimStream *stream = nullptr; // the open stream, under mutex
};

class SimStream : public BackendStream {
  public:
    SimStream(const SimConfig &config, uint32_t width, uint32_t height, uint32_t frameBytes,
              const FrameSink &sink, SimAbsence *absence, SimTriggerInput *input);
    ~SimStream() override;
    J_STATUS_TYPE StartAcquisition() override;
    J_STATUS_TYPE StopAcquisition() override;
    // A triggered frame takes its exposure, after a line's pulse at worst a period more.
    double FrameIntervalSeconds() override
    {
        const Clock::duration wait = !triggerOn_   ? period_
                                     : lineDriven_ ? exposure_ + linePeriod_
                                                   : exposure_;
        return std::chrono::duration<double>(wait).count();
    }
    StreamCounts Counts() const override { return StreamCounts{incompleteFrames_, false, 0, 0}; }
    bool Lost() const override { return lost_; }
    // The camera's clock is the host's monotonic clock, read between two readings of it.
    LatchOutcome LatchClock() override
    {
        ClockLatch latch;
        latch.before = Clock::now();
        latch.cameraUs = static_cast<int64_t>(TimestampUs(Clock::now()));
        latch.utc = std::chrono::system_clock::now();
        latch.after = Clock::now();
        return clock_.Add(latch);
    }
    // On the caller's thread: a software trigger, taken while acquiring with no frame pending.
    void TriggerNow();

  private:
    void RunFrames();
    bool NextFramePlanned() const;
    Clock::time_point PlanNextFrame(Clock::time_point *exposureStart) const;
    void FrameDone(Clock::time_point due, Clock::time_point deliveredAt,
                   Clock::time_point exposureStart);
    void GoAwayAfter(uint64_t frameId);
    J_IMAGE_RECORD RenderFrame(uint64_t frameId, Clock::time_point renderedAt);

    const PixelFormatInfo &format_;
    const uint32_t width_;
    const uint32_t height_;
    const uint32_t frameBytes_;
    const Clock::duration period_;
    const Clock::duration exposure_;
    const bool triggerOn_;
    const bool lineDriven_; // triggered by Line0's pulses, which come every linePeriod_
    const Clock::duration linePeriod_;
    const FailureSet failures_; // FrameData and FrameStart keep frames from the sink
    const FrameSink sink_;
    const uint64_t lostAfterFrames_;
    const Clock::duration lostFor_;
    SimAbsence *const absence_;
    SimTriggerInput *const input_;
    const std::shared_ptr<const CameraDescription> described_;
    CameraClock clock_;
    std::atomic<uint64_t> incompleteFrames_{0};
    std::atomic<bool> lost_{false};
    // Touched by the frame thread only. Words, so that 16-bit samples are aligned.
    std::vector<uint16_t> pixels_;
    std::vector<uint16_t> rowSamples_; // one row of the pattern before it is packed
    uint64_t lastFrameId_ = 0;
    J_IMAGE_RECORD aheadFrame_{}; // the frame in pixels_, rendered ahead; id 0 before the first
    // Shared between the frame thread and the callers, under mutex_.
    std::mutex mutex_;
    std::condition_variable wake_;
    bool acquiring_ = false;
    bool cancelled_ = false;
    uint64_t acquisitionEpoch_ = 0;              // changes at every start, stop and trigger
    Clock::time_point nextFrameDue_;             // in free run
    std::optional<Clock::time_point> triggered_; // a software trigger not yet answered
    Clock::time_point lastPulse_;                // the pulse of the latest line-triggered frame
    // Last, so that the thread starts once everything above is in place.
    std::thread thread_;
};

SimStream::SimStream(const SimConfig &config, uint32_t width, uint32_t height, uint32_t frameBytes,
                     const FrameSink &sink, SimAbsence *absence, SimTriggerInput *input)
    : format_(*FindPixelFormat(config.pixelFormat)), width_(width), height_(height),
      frameBytes_(frameBytes), period_(Seconds(1.0 / config.framesPerSecond)),
      exposure_(ExposureOf(config)), triggerOn_(config.triggerOn),
      lineDriven_(config.triggerSource == SimTriggerSource::Line0 && config.linePeriodSeconds > 0),
      linePeriod_(Seconds(config.linePeriodSeconds)), failures_(config.failures), sink_(sink),
      lostAfterFrames_(config.lostAfterFrames), lostFor_(Seconds(config.lostForSeconds)),
      absence_(absence), input_(input), described_(DescribeSimCamera(config)),
      pixels_((size_t{frameBytes} + 1) / 2), rowSamples_(size_t{width} * format_.samplesPerPixel),
      thread_(&SimStream::RunFrames, this)
{
    std::lock_guard<std::mutex> lock(input_->mutex);
    input_->stream = this;
}

SimStream::~SimStream()
{
    {
        std::lock_guard<std::mutex> lock(input_->mutex);
        input_->stream = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cancelled_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void SimStream::TriggerNow()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!acquiring_ || triggered_)
            return; // a camera ignores a trigger while it is not ready for one
        triggered_ = Clock::now();
        ++acquisitionEpoch_;
    }
    wake_.notify_one();
}

J_STATUS_TYPE SimStream::StartAcquisition()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (lost_)
            return J_ST_NOT_AVAILABLE; // no camera takes the command
        if (acquiring_)
            return J_ST_SUCCESS;
        acquiring_ = true;
        ++acquisitionEpoch_;
        nextFrameDue_ = Clock::now() + period_;
        lastPulse_ = Clock::time_point();
    }
    wake_.notify_one();
    return J_ST_SUCCESS;
}

J_STATUS_TYPE SimStream::StopAcquisition()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!acquiring_)
            return J_ST_SUCCESS;
        acquiring_ = false;
        triggered_.reset();
        ++acquisitionEpoch_;
    }
    wake_.notify_one();
    return J_ST_SUCCESS;
}

// Under mutex_: whether a frame is on its way, in free run always.
bool SimStream::NextFramePlanned() const { return !triggerOn_ || lineDriven_ || triggered_; }

// Under mutex_, once a frame is planned: when it is due, and when its exposure began. A line's
// pulse that comes while the camera still exposes or hands over a frame is missed.
Clock::time_point SimStream::PlanNextFrame(Clock::time_point *exposureStart) const
{
    if (!triggerOn_) {
        *exposureStart = nextFrameDue_ - exposure_;
        return nextFrameDue_;
    }
    if (triggered_)
        *exposureStart = *triggered_;
    else
        *exposureStart =
            NextPulse(linePeriod_, std::max(Clock::now(), lastPulse_ + Clock::duration(1)));
    return *exposureStart + exposure_;
}

// Under mutex_, after a frame: the next one planned.
void SimStream::FrameDone(Clock::time_point due, Clock::time_point deliveredAt,
                          Clock::time_point exposureStart)
{
    triggered_.reset();
    lastPulse_ = exposureStart;
    // A frame delivered after its successor fell due puts that successor one period after
    // itself, so that late frames do not follow each other at once to catch up.
    const Clock::time_point following = due + period_;
    nextFrameDue_ = following > deliveredAt ? following : deliveredAt + period_;
}

void SimStream::RunFrames()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // The next frame is rendered ahead, as a camera's frame is complete when it is handed
        // over: its id is known, since a frame that is dropped does not use its id up.
        if (aheadFrame_.frameId != lastFrameId_ + 1) {
            // No lock while rendering: only this thread touches the pixels.
            lock.unlock();
            aheadFrame_ = RenderFrame(lastFrameId_ + 1, Clock::now());
            lock.lock();
            continue;
        }
        wake_.wait(lock, [this] { return cancelled_ || (acquiring_ && NextFramePlanned()); });
        if (cancelled_)
            return;
        const uint64_t epoch = acquisitionEpoch_;
        Clock::time_point exposureStart;
        const Clock::time_point due = PlanNextFrame(&exposureStart);
        const auto planChanged = [this, epoch] { return cancelled_ || acquisitionEpoch_ != epoch; };
        // Stopped, restarted, triggered or closed meanwhile: the frame waits for the next plan.
        // Past this the frame counts as started, so a stop from now on lets it through.
        if (wake_.wait_until(lock, due - kYieldingWait, planChanged) ||
            !YieldUntil(due, &lock, planChanged))
            continue;
        const Clock::time_point deliveredAt = Clock::now();
        J_IMAGE_RECORD frame = aheadFrame_;
        frame.timestampUs = TimestampUs(exposureStart);
        lastFrameId_ = frame.frameId;
        FrameDone(due, deliveredAt, exposureStart);
        // No lock during the callback: it may call the library, Stop included.
        lock.unlock();
        if (Fails(failures_, FailurePoint::FrameData)) {
            ++incompleteFrames_;
            ReportIncompleteFrame(sink_);
        } else if (!Fails(failures_, FailurePoint::FrameStart))
            DeliverFrame(sink_, &frame,
                         FrameOrigin{described_, false, std::chrono::system_clock::now(),
                                     clock_.Map(static_cast<int64_t>(frame.timestampUs))});
        lock.lock();
        GoAwayAfter(frame.frameId);
    }
}

// Under mutex_: a lost stream stops, and its starts fail from now on.
void SimStream::GoAwayAfter(uint64_t frameId)
{
    if (frameId != lostAfterFrames_ || !absence_->Begin(lostFor_))
        return;
    lost_ = true;
    acquiring_ = false;
    ++acquisitionEpoch_;
}

J_IMAGE_RECORD SimStream::RenderFrame(uint64_t frameId, Clock::time_point renderedAt)
{
    RenderSimPattern(format_, width_, height_, frameId, rowSamples_.data(),
                     reinterpret_cast<uint8_t *>(pixels_.data()));
    J_IMAGE_RECORD frame{};
    frame.pixelFormat = format_.format;
    frame.width = width_;
    frame.height = height_;
    frame.imageSize = frameBytes_;
    frame.buffer = reinterpret_cast<uint8_t *>(pixels_.data());
    frame.frameId = frameId;
    frame.timestampUs = TimestampUs(renderedAt);
    return frame;
}

class SimCamera : public BackendCamera {
  public:
    SimCamera(const SimConfig &config, SimAbsence *absence) : config_(config), absence_(absence) {}

    J_STATUS_TYPE GetValueInt64(const std::string &feature, int64_t *value) override
    {
        if (feature == "Width")
            *value = config_.width;
        else if (feature == "Height")
            *value = config_.height;
        else if (feature == "PixelFormat")
            *value = config_.pixelFormat;
        else
            return J_ST_INVALID_PARAMETER;
        return J_ST_SUCCESS;
    }

    std::string SetFeature(const std::string &feature, const std::string &value) override
    {
        return SetSimFeature(feature, value, &config_);
    }

    std::string ExecuteCommand(const std::string &feature) override
    {
        if (feature != "TriggerSoftware")
            return "no such command (the simulated camera executes TriggerSoftware)";
        if (!config_.triggerOn || config_.triggerSource != SimTriggerSource::Software)
            return "TriggerMode is not On with TriggerSource Software";
        std::lock_guard<std::mutex> lock(input_.mutex);
        if (input_.stream == nullptr)
            return "no stream is open";
        input_.stream->TriggerNow();
        return {};
    }

    bool HasFeature(const std::string &feature) override { return IsSimFeature(feature); }

    J_STATUS_TYPE OpenStream(const FrameSink &sink, uint32_t bufferSize,
                             std::unique_ptr<BackendStream> *stream) override
    {
        const int64_t maxDimension = std::numeric_limits<uint32_t>::max();
        if (config_.width < 1 || config_.height < 1 || config_.width > maxDimension ||
            config_.height > maxDimension)
            return J_ST_INVALID_PARAMETER;
        const uint32_t width = static_cast<uint32_t>(config_.width);
        const uint32_t height = static_cast<uint32_t>(config_.height);
        uint32_t frameBytes = 0;
        if (!ImageBytes(*FindPixelFormat(config_.pixelFormat), width, height, &frameBytes) ||
            frameBytes > bufferSize)
            return J_ST_INVALID_PARAMETER;
        try {
            *stream = std::make_unique<SimStream>(config_, width, height, frameBytes, sink,
                                                  absence_, &input_);
        } catch (const std::exception &) {
            return J_ST_NOT_AVAILABLE; // no memory for the frame, or no thread
        }
        return J_ST_SUCCESS;
    }

  private:
    SimConfig config_; // its own copy: CAMERA_SDK_FEATURES changes it as the camera opens
    SimAbsence *const absence_;
    SimTriggerInput input_; // outlives the streams, which are destroyed first
};

class SimBackend : public CameraBackend {
  public:
    explicit SimBackend(const SimConfig &config) : config_(config), absences_(config.cameraCount) {}

    // Every camera that is not away, from the first update on.
    J_STATUS_TYPE UpdateCameraList(bool *listChanged) override
    {
        std::vector<uint32_t> listed;
        for (uint32_t index = 0; index < config_.cameraCount; ++index) {
            if (!absences_[index].Away())
                listed.push_back(index);
        }
        *listChanged = listed != listed_;
        listed_ = listed;
        return J_ST_SUCCESS;
    }

    uint32_t CameraCount() const override { return static_cast<uint32_t>(listed_.size()); }

    std::string CameraId(uint32_t index) const override { return SimCameraId(listed_[index]); }

    J_STATUS_TYPE OpenCamera(const std::string &id, std::unique_ptr<BackendCamera> *camera) override
    {
        for (const uint32_t index : listed_) {
            if (id == SimCameraId(index) && !absences_[index].Away()) {
                *camera = std::make_unique<SimCamera>(config_, &absences_[index]);
                return J_ST_SUCCESS;
            }
        }
        return J_ST_NOT_AVAILABLE;
    }

  private:
    const SimConfig config_;
    std::vector<SimAbsence> absences_; // one a camera, for the backend's life
    std::vector<uint32_t> listed_;     // indexes of the cameras listed
};

} // namespace

std::unique_ptr<CameraBackend> MakeSimBackend(const SimConfig &config)
{
    return std::make_unique<SimBackend>(config);
}

std::string SimCameraId(uint32_t index) { return "SIMCAM-" + std::to_string(index); }
