// The registry of live handles.
#include "entry/handle_registry.h"

#include <utility>

Registry &TheRegistry()
{
    static Registry *const registry = new Registry;
    return *registry;
}

std::unique_ptr<BackendStream> TakeStream(Registry &registry, CameraEntry *camera)
{
    const auto found = registry.streams.find(camera->stream);
    if (found == registry.streams.end())
        return nullptr;
    std::unique_ptr<BackendStream> stream = std::move(found->second.stream);
    registry.streams.erase(found);
    camera->stream = 0;
    return stream;
}
