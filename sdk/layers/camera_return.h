// The return of a lost camera, between the stream that waits for a frame and the camera it was
// opened from. The bounded stream (layers/frame_wait.h) asks for a look while a capture waits;
// the look runs on a thread of its own (Aravis takes seconds to drop a lost camera and to find
// it again, and the wait's bound must not wait for that), at most once a second, and nothing
// is looked for between captures. A look drops the lost stream and camera once, then asks for
// the camera by its ID; a camera that is back gets a new stream to the same sink.
#ifndef JAI_FACTORY_CAMERA_RETURN_H
#define JAI_FACTORY_CAMERA_RETURN_H

#include "backend/camera_backend.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

enum class CameraReturn {
    Away,  // not listed, or not opened
    Back,  // opened, settings written, stream open
    Unfit, // opened, but a setting was refused or its stream did not open: one line said why
};

// The camera as the layer above the stream holds it: the configured camera
// (layers/configured_camera.h), which opens it again with its settings. Lose and Return run
// on the look's thread; Id and SecondsAway on any thread of the stream's.
class ReturningCamera {
  public:
    virtual const std::string &Id() const = 0;
    // Says that the camera is lost, then drops its stream and the camera, in that order.
    virtual void Lose(std::unique_ptr<BackendStream> stream) = 0;
    // Looks for the camera's ID once; when it is listed, opens it with the settings written
    // again and opens its stream to sink with bufferSize.
    virtual CameraReturn Return(const FrameSink &sink, uint32_t bufferSize,
                                std::unique_ptr<BackendStream> *stream) = 0;
    // Seconds since Lose.
    virtual double SecondsAway() const = 0;

  protected:
    ~ReturningCamera() = default;
};

// What a look asks of the stream it serves, on the look's thread.
class ReturnHost {
  public:
    // True while a capture waits for its frame.
    virtual bool CaptureWaits() = 0;
    // True once the camera is known to be lost; asks its stream.
    virtual bool CameraAway() = 0;
    // The lost stream, handed over to be dropped (null when it is gone already).
    virtual std::unique_ptr<BackendStream> TakeLostStream() = 0;
    // Where a new stream's frames go, and its buffer size.
    virtual FrameSink ReturnSink() = 0;
    virtual uint32_t BufferSize() const = 0;
    // The stream of the camera that is back: used from now on, started if a capture waits.
    virtual void UseReturnedStream(std::unique_ptr<BackendStream> stream) = 0;
    // The camera came back unfit: the capture that waits fails now.
    virtual void EndWaitNow() = 0;

  protected:
    ~ReturnHost() = default;
};

// The thread that looks for a lost camera for host. Start before the first Request; Stop (or
// the destructor) before host goes.
class CameraLooks {
  public:
    CameraLooks(ReturningCamera *camera, ReturnHost *host) : camera_(camera), host_(host) {}
    ~CameraLooks() { Stop(); }
    // Starts the thread; throws when it cannot.
    void Start();
    // Any thread: a look soon, once the last is a second old, if a capture still waits.
    void Request();
    void Stop();

  private:
    void Run();
    void Look();

    ReturningCamera *const camera_;
    ReturnHost *const host_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool requested_ = false;
    bool stopped_ = false;
    std::chrono::steady_clock::time_point nextLook_;
    std::thread thread_;
};

#endif
