// The bound on each capture's wait for its frame, the same around every backend's stream.
//
// After each "AcquisitionStart" that the camera accepts, a frame must reach the sink within
// FrameWaitBoundSeconds of it (what the user sets: docs/configuration.md). A camera's first
// frame after a start comes within one interval; the second allows for one frame lost on the
// way. Frames that arrive incomplete are dropped by the backends and do not count. When the bound
// passes without a frame, the wait ends as it does for a lost camera: the sink gets one frame
// record with no pixels (its save fails, so the capture fails), and one line on standard
// error says how many frames came incomplete, what the stream counted, and what to check.
// Stopping acquisition ends the wait too.
//
// A lost camera (its stream says Lost()) fails no start: the start succeeds and the wait
// runs, with the frame interval of the latest start the camera took. While the wait runs,
// the camera's ID is looked for at most once a second (ReturningCamera::Return); nothing is
// looked for between captures. A camera that is back gets a new stream to the same sink,
// started if acquisition still runs, and its first whole frame ends the wait. A camera that
// comes back unfit ends the wait at once; a wait that reaches its bound while the camera is
// away ends with one line that says so. Frame ids go on rising across a return: each new
// stream's ids are carried above the highest id delivered before.
#ifndef JAI_FACTORY_FRAME_WAIT_H
#define JAI_FACTORY_FRAME_WAIT_H

#include "backend/camera_backend.h"
#include "layers/camera_return.h"
#include "settings/camera_settings.h"

#include <cstdint>
#include <memory>
#include <string>

// The bound in seconds, for the configured timeout and the camera's frame interval.
double FrameWaitBoundSeconds(double timeoutSeconds, double frameIntervalSeconds);

// Opens backend camera's stream, armed for trigger (layers/armed_stream.h), with the bound
// around it and its clock latched (layers/clock_latches.h); returning is that camera as the
// layer above holds it, asked to drop it and open it again after a loss. The camera's own
// status when it fails.
J_STATUS_TYPE OpenBoundedStream(ReturningCamera *returning, BackendCamera *camera,
                                double timeoutSeconds, TriggerChoice trigger, const FrameSink &sink,
                                uint32_t bufferSize, std::unique_ptr<BackendStream> *stream);

#endif
