// The latest frame under one lock, with a condition for the requests that wait for the next.
#include "frame_store.h"

namespace {

const std::chrono::seconds kRateWindow(2);

} // namespace

void FrameStore::Store(std::shared_ptr<ViewFrame> frame)
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        frame->sequence = nextSequence_++;
        frame_ = std::move(frame);
        const Clock::time_point now = Clock::now();
        storedAt_.push_back(now);
        while (now - storedAt_.front() > kRateWindow)
            storedAt_.pop_front();
        // A frame clears the latest problem; how the run ended stays (the worker may store
        // the last capture's frame after the end).
        if (!ended_)
            status_.clear();
    }
    changed_.notify_all();
}

void FrameStore::SetStatus(const std::string &status)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!ended_)
        status_ = status;
}

void FrameStore::End(const std::string &status)
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        status_ = status;
        ended_ = true;
    }
    changed_.notify_all();
}

ViewState FrameStore::WaitNewer(uint64_t afterSequence, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, timeout,
                      [&] { return ended_ || (frame_ && frame_->sequence > afterSequence); });
    return StateLocked();
}

ViewState FrameStore::Current()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return StateLocked();
}

ViewState FrameStore::StateLocked()
{
    ViewState state;
    state.frame = frame_;
    const Clock::time_point now = Clock::now();
    while (!storedAt_.empty() && now - storedAt_.front() > kRateWindow)
        storedAt_.pop_front();
    state.framesPerSecond =
        static_cast<double>(storedAt_.size()) / std::chrono::duration<double>(kRateWindow).count();
    state.status = status_;
    state.ended = ended_;
    return state;
}
