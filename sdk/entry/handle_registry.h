// The registry of live handles behind the C entry points, and the guard at the C boundary.
//
// Handles are ids (never reused) cast to pointers and looked up under the registry mutex, so
// a null, unknown or closed handle is refused without being dereferenced. Every call into a
// backend is made under that mutex. Closed objects are unregistered under it but destroyed
// after it is released: destroying a stream joins its frame thread, whose callback may be
// waiting for the mutex.
#ifndef JAI_FACTORY_HANDLE_REGISTRY_H
#define JAI_FACTORY_HANDLE_REGISTRY_H

#include <Jai_Factory.h>

#include "backend/camera_backend.h"
#include "settings/failure_points.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

struct FactoryEntry {
    std::unique_ptr<CameraBackend> backend;
    FailureSet failures;
    uint32_t saveWaitMs;
    bool saveRaw;
};

struct CameraEntry {
    uint64_t factory;
    std::string id;
    std::unique_ptr<BackendCamera> camera;
    uint64_t stream; // 0 while the camera has no open stream
};

struct StreamEntry {
    uint64_t camera;
    std::unique_ptr<BackendStream> stream;
};

struct Registry {
    std::mutex mutex;
    uint64_t lastId = 0;
    std::map<uint64_t, FactoryEntry> factories;
    std::map<uint64_t, CameraEntry> cameras;
    std::map<uint64_t, StreamEntry> streams;
};

// The one registry; never destroyed: at process exit a frame thread may still run and use it.
Registry &TheRegistry();

inline uint64_t IdOf(const void *handle) { return reinterpret_cast<uintptr_t>(handle); }

inline void *HandleOf(uint64_t id) { return reinterpret_cast<void *>(static_cast<uintptr_t>(id)); }

// The live entry of handle; null for null (id 0 is never given out), unknown or closed.
template <typename Entry> Entry *Find(std::map<uint64_t, Entry> &entries, const void *handle)
{
    const auto found = entries.find(IdOf(handle));
    return found == entries.end() ? nullptr : &found->second;
}

// Runs an entry point's body so that no exception crosses the C boundary: the only ones
// possible are out of memory and failures to lock or to start a thread.
template <typename Body> J_STATUS_TYPE Guarded(Body body)
{
    try {
        return body();
    } catch (...) {
        return J_ST_NOT_AVAILABLE;
    }
}

// Runs an entry point's body with the registry locked and the live entry of handle; a null,
// unknown or closed handle is refused before the body runs.
template <typename Entry, typename Body>
J_STATUS_TYPE WithEntry(std::map<uint64_t, Entry> Registry::*entries, const void *handle, Body body)
{
    return Guarded([&]() -> J_STATUS_TYPE {
        Registry &registry = TheRegistry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        Entry *entry = Find(registry.*entries, handle);
        if (entry == nullptr)
            return J_ST_INVALID_HANDLE;
        return body(registry, *entry);
    });
}

// Unregisters camera's stream, if any, and hands it over for destruction. Registry locked.
std::unique_ptr<BackendStream> TakeStream(Registry &registry, CameraEntry *camera);

#endif
