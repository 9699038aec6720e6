// The window of each triggered capture over a camera that keeps acquiring.
#include "layers/armed_stream.h"

#include <chrono>
#include <cstdio>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

// The least time between two lines about frames that came between captures.
const auto kReportPeriod = std::chrono::minutes(1);

// When a frame's exposure began at the latest, on the host's monotonic clock.
Clock::time_point LatestExposureStart(const FrameMetadata *metadata, Clock::time_point received)
{
    if (metadata == nullptr)
        return received;
    const FrameOrigin &origin = metadata->origin;
    if (origin.hostTime)
        return origin.hostTime->monotonic +
               std::chrono::duration_cast<Clock::duration>(
                   std::chrono::duration<double, std::micro>(origin.hostTime->errorUs));
    const double exposureUs = origin.camera ? origin.camera->exposureUs.value_or(0) : 0;
    return received -
           std::chrono::duration_cast<Clock::duration>(
               std::chrono::duration<double, std::micro>(exposureUs > 0 ? exposureUs : 0));
}

class ArmedStream : public BackendStream {
  public:
    ArmedStream(BackendCamera *camera, const std::string &id, TriggerChoice trigger,
                const FrameSink &sink)
        : camera_(camera), id_(id), trigger_(trigger), sink_(sink)
    {
    }
    ~ArmedStream() override;
    J_STATUS_TYPE Open(uint32_t bufferSize)
    {
        return camera_->OpenStream(FrameSink{OnFrame, this, sink_.cameraId, OnIncomplete},
                                   bufferSize, &stream_);
    }
    J_STATUS_TYPE StartAcquisition() override;
    J_STATUS_TYPE StopAcquisition() override;
    double FrameIntervalSeconds() override { return stream_->FrameIntervalSeconds(); }
    StreamCounts Counts() const override { return stream_->Counts(); }
    bool Lost() const override { return stream_->Lost(); }
    LatchOutcome LatchClock() override { return stream_->LatchClock(); }

  private:
    static void OnFrame(void *self, J_IMAGE_RECORD *frame);
    static void OnIncomplete(void *self);
    bool TakesFrame(const J_IMAGE_RECORD &frame, Clock::time_point received);
    void ReportUnsaved(const char *when);

    BackendCamera *const camera_;
    const std::string id_;
    const TriggerChoice trigger_;
    const FrameSink sink_;
    std::unique_ptr<BackendStream> stream_;
    bool acquiring_ = false; // on the callers' thread
    // Shared with the stream's frame thread, under mutex_.
    std::mutex mutex_;
    bool windowOpen_ = false;
    Clock::time_point openedAt_;
    uint64_t unsaved_ = 0; // frames triggered while no capture waited
    uint64_t reported_ = 0;
    Clock::time_point reportedAt_ = Clock::now();
};

// The backend's stream first, so that no frame comes while the line is written.
ArmedStream::~ArmedStream()
{
    stream_.reset();
    std::lock_guard<std::mutex> lock(mutex_);
    if (unsaved_ > 0)
        ReportUnsaved("while the stream was open");
}

// Under mutex_.
void ArmedStream::ReportUnsaved(const char *when)
{
    std::fprintf(stderr,
                 "Jai_Factory: %s: %llu frames were triggered while no capture waited for one "
                 "(%s) and were not saved; a capture takes only a frame triggered after its "
                 "request\n",
                 id_.c_str(), static_cast<unsigned long long>(unsaved_), when);
    reported_ = unsaved_;
    reportedAt_ = Clock::now();
}

J_STATUS_TYPE ArmedStream::StartAcquisition()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        windowOpen_ = true;
        openedAt_ = Clock::now();
    }
    J_STATUS_TYPE status = J_ST_SUCCESS;
    if (!acquiring_) {
        status = stream_->StartAcquisition();
        acquiring_ = status == J_ST_SUCCESS;
        if (acquiring_)
            std::fprintf(stderr,
                         "Jai_Factory: %s: acquisition started, kept running for %s triggers "
                         "until the stream closes\n",
                         id_.c_str(),
                         trigger_ == TriggerChoice::Software ? "software" : "hardware");
    }
    if (status == J_ST_SUCCESS && trigger_ == TriggerChoice::Software) {
        const std::string refusal = camera_->ExecuteCommand("TriggerSoftware");
        if (!refusal.empty() && !stream_->Lost())
            std::fprintf(stderr, "Jai_Factory: %s: TriggerSoftware failed: %s; the capture fails\n",
                         id_.c_str(), refusal.c_str());
        status = refusal.empty() ? J_ST_SUCCESS : J_ST_NOT_AVAILABLE;
    }
    if (status != J_ST_SUCCESS) {
        std::lock_guard<std::mutex> lock(mutex_);
        windowOpen_ = false;
    }
    return status;
}

J_STATUS_TYPE ArmedStream::StopAcquisition()
{
    std::lock_guard<std::mutex> lock(mutex_);
    windowOpen_ = false;
    return J_ST_SUCCESS;
}

// Under mutex_: whether the window takes frame, which closes it.
bool ArmedStream::TakesFrame(const J_IMAGE_RECORD &frame, Clock::time_point received)
{
    if (!windowOpen_)
        return false;
    if (trigger_ == TriggerChoice::Hardware) {
        const std::shared_ptr<const FrameMetadata> metadata = FindDeliveredFrame(frame.buffer);
        if (LatestExposureStart(metadata.get(), received) < openedAt_)
            return false;
    }
    windowOpen_ = false;
    return true;
}

// On the stream's frame thread.
void ArmedStream::OnFrame(void *self, J_IMAGE_RECORD *frame)
{
    ArmedStream *const owner = static_cast<ArmedStream *>(self);
    const Clock::time_point received = Clock::now();
    {
        std::lock_guard<std::mutex> lock(owner->mutex_);
        if (!owner->TakesFrame(*frame, received)) {
            ++owner->unsaved_;
            if (received - owner->reportedAt_ >= kReportPeriod &&
                owner->unsaved_ > owner->reported_)
                owner->ReportUnsaved("so far");
            return;
        }
    }
    owner->sink_.callback(owner->sink_.callbackObject, frame);
}

// On the stream's frame thread: a software-triggered frame that came incomplete is triggered
// again while its capture waits (a camera sends one frame a trigger, and the first frame of a
// stream is the likeliest to lose packets: Aravis sizes a GigE Vision stream's receive buffer
// only as that frame starts to arrive).
void ArmedStream::OnIncomplete(void *self)
{
    ArmedStream *const owner = static_cast<ArmedStream *>(self);
    if (owner->trigger_ != TriggerChoice::Software)
        return;
    {
        std::lock_guard<std::mutex> lock(owner->mutex_);
        if (!owner->windowOpen_)
            return;
    }
    owner->camera_->ExecuteCommand("TriggerSoftware");
}

} // namespace

J_STATUS_TYPE OpenArmedStream(BackendCamera *camera, const std::string &id, TriggerChoice trigger,
                              const FrameSink &sink, uint32_t bufferSize,
                              std::unique_ptr<BackendStream> *stream)
{
    if (trigger == TriggerChoice::Off)
        return camera->OpenStream(sink, bufferSize, stream);
    std::unique_ptr<ArmedStream> armed = std::make_unique<ArmedStream>(camera, id, trigger, sink);
    const J_STATUS_TYPE status = armed->Open(bufferSize);
    if (status != J_ST_SUCCESS)
        return status;
    *stream = std::move(armed);
    return J_ST_SUCCESS;
}
