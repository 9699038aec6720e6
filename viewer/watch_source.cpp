// Watch: the files polled for a new modification time or size, each read at once and closed.
#include "frame_loader.h"
#include "frame_sources.h"

#include <chrono>
#include <thread>

namespace {

const char *const kWatchedFiles[] = {"0001.tiff", "0002.tiff"};
// A new file shows within a poll; a poll only asks for the files' times and sizes.
const std::chrono::milliseconds kPollInterval(20);

struct FileStamp {
    std::filesystem::file_time_type modified{};
    uintmax_t size = 0;
    bool operator==(const FileStamp &other) const
    {
        return modified == other.modified && size == other.size;
    }
};

bool Stamp(const std::filesystem::path &file, FileStamp *stamp)
{
    std::error_code error;
    stamp->modified = std::filesystem::last_write_time(file, error);
    if (error)
        return false;
    stamp->size = std::filesystem::file_size(file, error);
    return !error;
}

} // namespace

int WatchFolder(const std::filesystem::path &folder, const std::atomic<bool> &stop,
                FrameStore *store)
{
    FileStamp shown[2];
    bool seen[2] = {false, false};
    store->SetStatus("waiting for 0001.tiff or 0002.tiff in " + folder.string());
    while (!stop.load()) {
        // The newer of the two files first, so that the page ends on the latest capture.
        FileStamp current[2];
        bool present[2];
        for (int slot = 0; slot < 2; ++slot)
            present[slot] = Stamp(folder / kWatchedFiles[slot], &current[slot]);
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
