// What a stream asks of the camera it was opened from once that camera is lost: drop it, and
// look for it again. The configured camera (layers/configured_camera.h) answers; the bounded
// stream (layers/frame_wait.h) asks, on its return thread, and knows nothing else of it.
#ifndef JAI_FACTORY_CAMERA_RETURN_H
#define JAI_FACTORY_CAMERA_RETURN_H

#include "backend/camera_backend.h"

#include <cstdint>
#include <memory>
#include <string>

enum class CameraReturn {
    Away,  // not listed, or not opened
    Back,  // opened, settings written, stream open
    Unfit, // opened, but a setting was refused or its stream did not open: one line said why
};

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

#endif
