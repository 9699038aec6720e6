// When a stream's camera clock is read against the host's (backend/camera_clock.h): twice as
// the stream opens, a few milliseconds apart, so that a clock that does not advance is found
// before any frame is stamped; twice again once a camera that was lost is back; and once after
// a capture's end when the latest latch is a minute old. The latches after open run on a
// thread of their own, and only while no capture waits, so that a capture's round trips to
// the camera never queue behind one. A clock that does not advance gets one line on standard
// error, naming the camera.
#ifndef JAI_FACTORY_CLOCK_LATCHES_H
#define JAI_FACTORY_CLOCK_LATCHES_H

#include "backend/camera_backend.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// What the latches ask of the stream they serve, on the latches' thread.
class ClockHost {
  public:
    virtual bool CaptureWaits() = 0;
    // Latches the clock of the stream in use; Unsupported while the camera is away.
    virtual LatchOutcome LatchClock() = 0;

  protected:
    ~ClockHost() = default;
};

class ClockLatches {
  public:
    ClockLatches(ClockHost *host, const std::string &cameraId) : host_(host), cameraId_(cameraId) {}
    ~ClockLatches() { Stop(); }
    // Starts the thread; throws when it cannot.
    void Start();
    void Stop();
    // The two latches of a new stream, on the calling thread.
    void LatchNewStream();
    // Any thread, without the host's lock: a stream that is back wants its two latches.
    void StreamReturned();
    // Any thread, without the host's lock: a capture ended.
    void CaptureEnded();

  private:
    void Run();

    ClockHost *const host_;
    const std::string cameraId_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
    bool newStream_ = false; // two latches due
    bool due_ = false;       // one latch due
    std::chrono::steady_clock::time_point latestLatch_;
    std::thread thread_;
};

#endif
