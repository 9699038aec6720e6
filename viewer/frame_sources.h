// Where the frames come from: the server driven with Get1 captures, or a folder watched. Each
// runs on the view's frame thread until stop is set (the page's End button, Ctrl-C) or the
// frames end, stores every frame in store, ends the store, and returns the exit status.
#ifndef CAPTURE_VIEWER_FRAME_SOURCES_H
#define CAPTURE_VIEWER_FRAME_SOURCES_H

#include "capture_client.h"
#include "frame_store.h"

#include <atomic>
#include <filesystem>

// Takes Get1 captures back to back on connection and shows each saved 0001.tiff from folder;
// once stop is set, sends End.
int DriveServer(const ServerConnection &connection, const std::filesystem::path &folder,
                const std::atomic<bool> &stop, FrameStore *store);

// Shows 0001.tiff and 0002.tiff from folder each time one is replaced.
int WatchFolder(const std::filesystem::path &folder, const std::atomic<bool> &stop,
                FrameStore *store);

#endif
