// Saved files made into frames for the page: read at once and closed, then parsed and analysed.
#ifndef CAPTURE_VIEWER_FRAME_LOADER_H
#define CAPTURE_VIEWER_FRAME_LOADER_H

#include "frame_store.h"

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

enum class LoadOutcome {
    Loaded,
    Unreadable, // could not be read now (missing, or held by a save): worth trying again
    Malformed,  // read, but not a file this viewer shows
};

struct LoadedFrame {
    LoadOutcome outcome;
    std::shared_ptr<ViewFrame> frame; // when Loaded
    std::string error;                // otherwise: why, naming the file
};

// Reads the file's bytes into *bytes; outcome Loaded when they are all there (frame null).
LoadedFrame ReadSavedFile(const std::filesystem::path &folder, const std::string &fileName,
                          std::string *bytes);

// Parses and analyses a file's bytes.
LoadedFrame MakeFrame(const std::string &fileName, const std::string &bytes);

// Both.
LoadedFrame LoadFrame(const std::filesystem::path &folder, const std::string &fileName);

// Parses and analyses files on a thread of its own and stores each frame, so that the next
// capture is not held up meanwhile. A file handed over while the one before is still pending
// replaces it: the page shows the latest.
class FrameWorker {
  public:
    explicit FrameWorker(FrameStore *store);
    ~FrameWorker(); // finishes the file in hand, drops a pending one

    // Called by the frame thread.
    void Submit(const std::string &fileName, std::string bytes);

  private:
    void Run(); // the worker's thread

    FrameStore *store_;
    std::mutex mutex_;
    std::condition_variable pending_;
    std::string fileName_;
    std::string bytes_;
    bool hasPending_ = false;
    bool closing_ = false;
    std::thread thread_;
};

#endif
