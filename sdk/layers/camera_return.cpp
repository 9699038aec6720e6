// The thread that looks for a lost camera, and the look.
#include "layers/camera_return.h"

#include <utility>

namespace {

// Discovery sends broadcasts and takes about a second on GigE Vision.
const auto kLookPeriod = std::chrono::seconds(1);

} // namespace

void CameraLooks::Start() { thread_ = std::thread(&CameraLooks::Run, this); }

void CameraLooks::Request()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requested_ = true;
    }
    wake_.notify_one();
}

void CameraLooks::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

void CameraLooks::Run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopped_ || requested_; });
        if (wake_.wait_until(lock, nextLook_, [this] { return stopped_; }))
            return;
        requested_ = false;
        // The host's state is under its own lock, which its threads hold while they call
        // Request: never ask it with this one held.
        lock.unlock();
        const bool waits = host_->CaptureWaits();
        lock.lock();
        if (!waits)
            continue;
        nextLook_ = std::chrono::steady_clock::now() + kLookPeriod;
        lock.unlock();
        if (host_->CameraAway())
            Look();
        lock.lock();
    }
}

void CameraLooks::Look()
{
    std::unique_ptr<BackendStream> lost = host_->TakeLostStream();
    if (lost)
        camera_->Lose(std::move(lost));
    std::unique_ptr<BackendStream> fresh;
    const CameraReturn outcome = camera_->Return(host_->ReturnSink(), host_->BufferSize(), &fresh);
    if (outcome == CameraReturn::Away)
        return;
    if (outcome == CameraReturn::Unfit) {
        host_->EndWaitNow();
        return;
    }
    host_->UseReturnedStream(std::move(fresh));
}
