// The C entry points that take a handle: factory, camera and stream. Each checks its handle
// and pointer arguments before anything else (entry/handle_registry.h); a failure that
// SIMCAM_FAIL lists comes after them, from the backend (layers/injected_failures.h) or, for
// the calls that return no backend status, asked here. Closing from inside a frame callback
// is refused (backend/frame_sink.h).
#include <Jai_Factory.h>

#include "backend/frame_sink.h"
#include "entry/backend_choice.h"
#include "entry/handle_registry.h"
#include "entry/image_call_settings.h"
#include "saving/file_remover.h"
#include "settings/failure_points.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

J_STATUS_TYPE J_Factory_Open(const char *, FACTORY_HANDLE *factory)
{
    return Guarded([&]() -> J_STATUS_TYPE {
        if (factory == nullptr)
            return J_ST_INVALID_PARAMETER;
        *factory = nullptr;
        BackendChoice choice = ChooseBackend([](const char *name) { return std::getenv(name); });
        if (choice.status != J_ST_SUCCESS) {
            std::fprintf(stderr, "Jai_Factory: %s\n", choice.error.c_str());
            return choice.status;
        }
        if (Fails(choice.failures, FailurePoint::FactoryOpen))
            return J_ST_INJECTED_FAILURE;
        Registry &registry = TheRegistry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        const uint64_t id = ++registry.lastId;
        registry.factories[id] = FactoryEntry{std::move(choice.backend), choice.failures,
                                              choice.saveWaitMs, choice.saveRaw};
        RefreshImageCallSettings(registry);
        *factory = HandleOf(id);
        return J_ST_SUCCESS;
    });
}

J_STATUS_TYPE J_Factory_Close(FACTORY_HANDLE factory)
{
    return Guarded([&]() -> J_STATUS_TYPE {
        std::vector<std::unique_ptr<BackendStream>> streams;
        std::vector<std::unique_ptr<BackendCamera>> cameras;
        std::unique_ptr<CameraBackend> backend;
        Registry &registry = TheRegistry();
        {
            std::lock_guard<std::mutex> lock(registry.mutex);
            FactoryEntry *entry = Find(registry.factories, factory);
            if (entry == nullptr)
                return J_ST_INVALID_HANDLE;
            if (InsideFrameCallback())
                return J_ST_WRONG_STATE;
            // Room first, so that nothing below can fail half-way.
            streams.reserve(registry.cameras.size());
            cameras.reserve(registry.cameras.size());
            for (auto camera = registry.cameras.begin(); camera != registry.cameras.end();) {
                if (camera->second.factory != IdOf(factory)) {
                    ++camera;
                    continue;
                }
                streams.push_back(TakeStream(registry, &camera->second));
                cameras.push_back(std::move(camera->second.camera));
                camera = registry.cameras.erase(camera);
            }
            backend = std::move(entry->backend);
            registry.factories.erase(IdOf(factory));
            RefreshImageCallSettings(registry);
        }
        streams.clear();
        cameras.clear();
        backend.reset();
        // Nothing of the saves is left behind: the replaced files are removed by now.
        FinishRemovals();
        return J_ST_SUCCESS;
    });
}

J_STATUS_TYPE J_Factory_UpdateCameraList(FACTORY_HANDLE factory, uint8_t *listChanged)
{
    return WithEntry(&Registry::factories, factory,
                     [&](Registry &, FactoryEntry &entry) -> J_STATUS_TYPE {
                         if (listChanged == nullptr)
                             return J_ST_INVALID_PARAMETER;
                         bool changed = false;
                         const J_STATUS_TYPE status = entry.backend->UpdateCameraList(&changed);
                         if (status == J_ST_SUCCESS)
                             *listChanged = changed ? 1 : 0;
                         return status;
                     });
}

J_STATUS_TYPE J_Factory_GetNumOfCameras(FACTORY_HANDLE factory, uint32_t *count)
{
    return WithEntry(&Registry::factories, factory,
                     [&](Registry &, FactoryEntry &entry) -> J_STATUS_TYPE {
                         if (count == nullptr)
                             return J_ST_INVALID_PARAMETER;
                         if (Fails(entry.failures, FailurePoint::GetNumOfCameras))
                             return J_ST_INJECTED_FAILURE;
                         *count = entry.backend->CameraCount();
                         return J_ST_SUCCESS;
                     });
}

J_STATUS_TYPE J_Factory_GetCameraIDByIndex(FACTORY_HANDLE factory, int32_t index, char *cameraId,
                                           uint32_t *size)
{
    return WithEntry(
        &Registry::factories, factory, [&](Registry &, FactoryEntry &entry) -> J_STATUS_TYPE {
            if (cameraId == nullptr || size == nullptr || index < 0)
                return J_ST_INVALID_PARAMETER;
            if (Fails(entry.failures, FailurePoint::GetCameraIdByIndex))
                return J_ST_INJECTED_FAILURE;
            if (static_cast<uint32_t>(index) >= entry.backend->CameraCount())
                return J_ST_NOT_AVAILABLE;
            const std::string id = entry.backend->CameraId(static_cast<uint32_t>(index));
            const uint32_t needed = static_cast<uint32_t>(id.size() + 1);
            const bool fits = *size >= needed;
            if (fits)
                std::memcpy(cameraId, id.c_str(), needed);
            *size = needed;
            return fits ? J_ST_SUCCESS : J_ST_INVALID_PARAMETER;
        });
}

J_STATUS_TYPE J_Camera_Open(FACTORY_HANDLE factory, const char *cameraId, CAM_HANDLE *camera)
{
    if (camera != nullptr)
        *camera = nullptr;
    return WithEntry(
        &Registry::factories, factory,
        [&](Registry &registry, FactoryEntry &entry) -> J_STATUS_TYPE {
            if (cameraId == nullptr || camera == nullptr)
                return J_ST_INVALID_PARAMETER;
            for (const auto &open : registry.cameras) {
                if (open.second.factory == IdOf(factory) && open.second.id == cameraId)
                    return J_ST_WRONG_STATE; // a camera is open once at a time
            }
            std::unique_ptr<BackendCamera> opened;
            const J_STATUS_TYPE status = entry.backend->OpenCamera(cameraId, &opened);
            if (status != J_ST_SUCCESS)
                return status;
            const uint64_t id = ++registry.lastId;
            registry.cameras[id] = CameraEntry{IdOf(factory), cameraId, std::move(opened), 0};
            *camera = HandleOf(id);
            return J_ST_SUCCESS;
        });
}

J_STATUS_TYPE J_Camera_Close(CAM_HANDLE camera)
{
    return Guarded([&]() -> J_STATUS_TYPE {
        std::unique_ptr<BackendStream> stream;
        std::unique_ptr<BackendCamera> closing;
        Registry &registry = TheRegistry();
        {
            std::lock_guard<std::mutex> lock(registry.mutex);
            CameraEntry *entry = Find(registry.cameras, camera);
            if (entry == nullptr)
                return J_ST_INVALID_HANDLE;
            if (InsideFrameCallback())
                return J_ST_WRONG_STATE;
            stream = TakeStream(registry, entry);
            closing = std::move(entry->camera);
            registry.cameras.erase(IdOf(camera));
        }
        stream.reset();
        closing.reset();
        return J_ST_SUCCESS;
    });
}

J_STATUS_TYPE J_Camera_GetValueInt64(CAM_HANDLE camera, const char *featureName, int64_t *value)
{
    return WithEntry(&Registry::cameras, camera,
                     [&](Registry &, CameraEntry &entry) -> J_STATUS_TYPE {
                         if (featureName == nullptr || value == nullptr)
                             return J_ST_INVALID_PARAMETER;
                         return entry.camera->GetValueInt64(featureName, value);
                     });
}

J_STATUS_TYPE J_Camera_ExecuteCommand(CAM_HANDLE camera, const char *featureName)
{
    return WithEntry(
        &Registry::cameras, camera, [&](Registry &registry, CameraEntry &entry) -> J_STATUS_TYPE {
            if (featureName == nullptr)
                return J_ST_INVALID_PARAMETER;
            const std::string command = featureName;
            const bool start = command == "AcquisitionStart";
            if (!start && command != "AcquisitionStop")
                return J_ST_INVALID_PARAMETER;
            StreamEntry *stream = Find(registry.streams, HandleOf(entry.stream));
            if (stream == nullptr)
                return J_ST_WRONG_STATE; // acquisition needs an open stream
            return start ? stream->stream->StartAcquisition() : stream->stream->StopAcquisition();
        });
}

J_STATUS_TYPE J_Image_OpenStream(CAM_HANDLE camera, uint32_t channel, void *callbackObject,
                                 J_FRAME_CALLBACK callback, STREAM_HANDLE *stream,
                                 uint32_t bufferSize, uint32_t flags)
{
    if (stream != nullptr)
        *stream = nullptr;
    return WithEntry(&Registry::cameras, camera,
                     [&](Registry &registry, CameraEntry &entry) -> J_STATUS_TYPE {
                         if (callback == nullptr || stream == nullptr || channel != 0 || flags != 0)
                             return J_ST_INVALID_PARAMETER;
                         if (entry.stream != 0)
                             return J_ST_WRONG_STATE; // one stream a camera
                         std::unique_ptr<BackendStream> opened;
                         const J_STATUS_TYPE status = entry.camera->OpenStream(
                             FrameSink{callback, callbackObject, entry.id}, bufferSize, &opened);
                         if (status != J_ST_SUCCESS)
                             return status;
                         const uint64_t id = ++registry.lastId;
                         registry.streams[id] = StreamEntry{IdOf(camera), std::move(opened)};
                         entry.stream = id;
                         *stream = HandleOf(id);
                         return J_ST_SUCCESS;
                     });
}

J_STATUS_TYPE J_Image_CloseStream(STREAM_HANDLE stream)
{
    return Guarded([&]() -> J_STATUS_TYPE {
        std::unique_ptr<BackendStream> closing;
        Registry &registry = TheRegistry();
        {
            std::lock_guard<std::mutex> lock(registry.mutex);
            StreamEntry *entry = Find(registry.streams, stream);
            if (entry == nullptr)
                return J_ST_INVALID_HANDLE;
            if (InsideFrameCallback())
                return J_ST_WRONG_STATE;
            closing = TakeStream(registry, Find(registry.cameras, HandleOf(entry->camera)));
        }
        closing.reset();
        return J_ST_SUCCESS;
    });
}
