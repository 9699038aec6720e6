// Watch: the files polled for a new version, each read at once and closed.
#include "frame_loader.h"
#include "frame_sources.h"
#include "view_host.h"

#include <chrono>
#include <thread>

namespace {

const char *const kWatchedFiles[] = {"0001.tiff", "0002.tiff"};
// A new file shows within a poll; a poll only asks for the files' versions.
const std::chrono::milliseconds kPollInterval(20);

} // namespace

int WatchFolder(const std::filesystem::path &folder, const std::atomic<bool> &stop,
                FrameStore *store)
{
    FileVersion shown[2];
    bool seen[2] = {false, false};
    store->SetStatus("waiting for 0001.tiff or 0002.tiff in " + folder.string());
    while (!stop.load()) {
        // The older of the two files first, so that the page ends on the latest capture.
        FileVersion current[2];
        bool present[2];
        for (int slot = 0; slot < 2; ++slot)
            present[slot] = GetFileVersion(folder / kWatchedFiles[slot], &current[slot]);
        const int first = present[0] && present[1] && current[1].modified < current[0].modified;
        for (const int slot : {first, 1 - first}) {
            if (!present[slot] || (seen[slot] && current[slot] == shown[slot]))
                continue;
            LoadedFrame loaded = LoadFrame(folder, kWatchedFiles[slot]);
            if (loaded.outcome == LoadOutcome::Unreadable) {
                // Being replaced, most likely: the next poll reads the new file.
                store->SetStatus(loaded.error);
                continue;
            }
            shown[slot] = current[slot];
            seen[slot] = true;
            if (loaded.outcome == LoadOutcome::Loaded)
                store->Store(std::move(loaded.frame));
            else
                store->SetStatus(loaded.error);
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    store->End("The view has ended");
    return 0;
}
