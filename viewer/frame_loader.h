// One saved file made into a frame for the page: read at once and closed, parsed, analysed.
#ifndef CAPTURE_VIEWER_FRAME_LOADER_H
#define CAPTURE_VIEWER_FRAME_LOADER_H

#include "frame_store.h"

#include <filesystem>
#include <memory>
#include <string>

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

LoadedFrame LoadFrame(const std::filesystem::path &folder, const std::string &fileName);

#endif
