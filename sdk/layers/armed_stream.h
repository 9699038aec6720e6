// A camera kept armed between captures, for software or hardware triggers (CAMERA_SDK_TRIGGER).
//
// The camera's frame-start trigger is set on as it opens (layers/configured_camera.h). Its
// acquisition starts at the first capture, with one line on standard error, and runs until the
// stream closes. Each "AcquisitionStart" then opens a window for one frame: with a software
// trigger it executes TriggerSoftware and takes the first whole frame that arrives after it,
// executing it again for each frame that comes incomplete meanwhile; with a hardware trigger
// it takes the first whole frame whose exposure began after the command (on the host's
// monotonic clock where the camera's clock maps to it, less the mapping's error; otherwise its
// arrival less its exposure time, which a frame triggered within one readout before the
// command can pass). "AcquisitionStop" closes the window and leaves the camera
// acquiring. Frames outside a window are never passed on: they are counted, and one line says
// how many when the stream closes, and at most once a minute while they keep coming.
#ifndef JAI_FACTORY_ARMED_STREAM_H
#define JAI_FACTORY_ARMED_STREAM_H

#include "backend/camera_backend.h"
#include "settings/camera_settings.h"

#include <memory>
#include <string>

// Opens camera's stream (id names it in lines), kept armed unless trigger is off, when it is
// the camera's own stream. camera must outlive the stream. The camera's status when it fails.
J_STATUS_TYPE OpenArmedStream(BackendCamera *camera, const std::string &id, TriggerChoice trigger,
                              const FrameSink &sink, uint32_t bufferSize,
                              std::unique_ptr<BackendStream> *stream);

#endif
