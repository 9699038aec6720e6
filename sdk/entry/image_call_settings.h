// What the image calls that take no handle (J_Image_Malloc, _FromRawToImage, _SaveFile,
// _Free) take from the newest open factory: its listed failures, its save wait and how images
// keep their samples; with no factory open, none and the defaults. Any thread may ask.
#ifndef JAI_FACTORY_IMAGE_CALL_SETTINGS_H
#define JAI_FACTORY_IMAGE_CALL_SETTINGS_H

#include "entry/handle_registry.h"
#include "image/pixel_formats.h"
#include "settings/failure_points.h"

#include <chrono>

// After a factory opened or closed, with the registry locked.
void RefreshImageCallSettings(const Registry &registry);

bool ImageCallFails(FailurePoint point);

// How long J_Image_SaveFile waits for a program that holds its file open.
std::chrono::milliseconds ImageSaveWait();

// How J_Image_Malloc and J_Image_FromRawToImage convert (CAMERA_SDK_SAVE_AS).
SaveAs ImageSaveAs();

#endif
