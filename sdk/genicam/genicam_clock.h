// The latch of a GenICam camera's clock: TimestampLatch and TimestampLatchValue, or GigE
// Vision's GevTimestampControlLatch and GevTimestampValue, in ticks of TimestampTickFrequency
// or GevTimestampTickFrequency where the camera has one, otherwise in nanoseconds, as the
// timestamps of its frames are.
#ifndef JAI_FACTORY_GENICAM_CLOCK_H
#define JAI_FACTORY_GENICAM_CLOCK_H

#include "backend/camera_clock.h"

#include <arv.h>

// Latches device's clock once into clock; Unsupported when the camera has no latch or a step
// of it fails.
LatchOutcome LatchGenicamClock(ArvDevice *device, CameraClock *clock);

#endif
