// The C entry points of converted images: their buffers, the conversion and the save. They
// take no handle; the failures they list and the save's wait are the newest open factory's
// (entry/image_call_settings.h).
#include <Jai_Factory.h>

#include "backend/frame_metadata.h"
#include "entry/handle_registry.h"
#include "entry/image_call_settings.h"
#include "image/image_buffers.h"
#include "image/image_convert.h"
#include "saving/tiff_writer.h"
#include "settings/failure_points.h"

J_STATUS_TYPE J_Image_Malloc(const J_IMAGE_RECORD *rawFrame, J_IMAGE_RECORD *converted)
{
    return Guarded([&]() -> J_STATUS_TYPE {
        if (rawFrame == nullptr || converted == nullptr)
            return J_ST_INVALID_PARAMETER;
        if (ImageCallFails(FailurePoint::ImageMalloc))
            return J_ST_INJECTED_FAILURE;
        Conversion conversion{};
        const J_STATUS_TYPE status = DescribeConversion(*rawFrame, ImageSaveAs(), &conversion);
        if (status != J_ST_SUCCESS)
            return status;
        J_IMAGE_RECORD allocated = conversion.converted;
        allocated.buffer = AllocateImageBuffer(allocated.imageSize);
        if (allocated.buffer == nullptr)
            return J_ST_NOT_AVAILABLE;
        *converted = allocated;
        return J_ST_SUCCESS;
    });
}

J_STATUS_TYPE J_Image_FromRawToImage(const J_IMAGE_RECORD *rawFrame, J_IMAGE_RECORD *converted,
                                     uint32_t redGain, uint32_t greenGain, uint32_t blueGain)
{
    return Guarded([&]() -> J_STATUS_TYPE {
        if (rawFrame == nullptr || converted == nullptr || converted->buffer == nullptr)
            return J_ST_INVALID_PARAMETER;
        if (ImageCallFails(FailurePoint::FromRawToImage))
            return J_ST_INJECTED_FAILURE;
        Conversion conversion{};
        const J_STATUS_TYPE status = DescribeConversion(*rawFrame, ImageSaveAs(), &conversion);
        if (status != J_ST_SUCCESS)
            return status;
        if (!MatchesConversion(*converted, conversion.converted))
            return J_ST_CONVERSION_FAILED;
        if (!IsLiveImageBuffer(converted->buffer, conversion.converted.imageSize))
            return J_ST_INVALID_PARAMETER; // not a buffer from J_Image_Malloc, or too small
        const J_STATUS_TYPE converting = ConvertPixels(*rawFrame, conversion, converted->buffer,
                                                       Gains{redGain, greenGain, blueGain});
        if (converting != J_ST_SUCCESS)
            return converting;
        converted->frameId = rawFrame->frameId;
        converted->timestampUs = rawFrame->timestampUs;
        CarryFrameMetadata(rawFrame->buffer, converted->buffer, conversion.form.counts);
        return J_ST_SUCCESS;
    });
}

J_STATUS_TYPE J_Image_SaveFile(const J_IMAGE_RECORD *image, const char *fileName)
{
    return Guarded([&]() -> J_STATUS_TYPE {
        if (image == nullptr || fileName == nullptr)
            return J_ST_INVALID_PARAMETER;
        if (ImageCallFails(FailurePoint::SaveFile))
            return J_ST_INJECTED_FAILURE;
        return SaveTiff(*image, FindFrameMetadata(image->buffer).get(), fileName,
                        UniqueTemporaryName, ImageSaveWait());
    });
}

J_STATUS_TYPE J_Image_Free(J_IMAGE_RECORD *image)
{
    return Guarded([&]() -> J_STATUS_TYPE {
        if (image == nullptr)
            return J_ST_INVALID_PARAMETER;
        // Before the buffer can be handed out again.
        ForgetFrameMetadata(image->buffer);
        if (!ReleaseImageBuffer(image->buffer))
            return J_ST_INVALID_PARAMETER;
        image->buffer = nullptr;
        image->imageSize = 0;
        // A listed failure still frees the buffer, so that nothing leaks.
        return ImageCallFails(FailurePoint::ImageFree) ? J_ST_INJECTED_FAILURE : J_ST_SUCCESS;
    });
}
