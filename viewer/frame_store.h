// The latest frame, handed from the thread that gets frames (drive or watch) to the page's
// request threads, which wait here for one newer than the page has.
#ifndef CAPTURE_VIEWER_FRAME_STORE_H
#define CAPTURE_VIEWER_FRAME_STORE_H

#include "frame_analysis.h"
#include "tiff_file.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

// One frame as the page gets it; never changed once stored.
struct ViewFrame {
    uint64_t sequence = 0; // 1 for the first frame stored, counting up
    std::string fileName;  // 0001.tiff or 0002.tiff
    TiffImage image;
    FrameAnalysis analysis;
};

// What the page is told besides the frame.
struct ViewState {
    std::shared_ptr<const ViewFrame> frame; // null before the first
    double framesPerSecond = 0.0;           // frames stored in the last two seconds, a second
    std::string status;                     // the latest problem, or how the run ended
    bool ended = false;                     // no frame will come any more
};

class FrameStore {
  public:
    // Called by the frame thread and the worker. Once the store has ended, its status stays.
    void Store(std::shared_ptr<ViewFrame> frame);
    void SetStatus(const std::string &status);
    void End(const std::string &status);

    // Called by request threads: the state once its frame is newer than afterSequence, or the
    // run has ended, or timeout has passed.
    ViewState WaitNewer(uint64_t afterSequence, std::chrono::milliseconds timeout);
    ViewState Current();

  private:
    using Clock = std::chrono::steady_clock;

    ViewState StateLocked();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::shared_ptr<const ViewFrame> frame_;
    std::deque<Clock::time_point> storedAt_; // the last two seconds' stores
    std::string status_;
    bool ended_ = false;
    uint64_t nextSequence_ = 1;
};

#endif
