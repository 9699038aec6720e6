// What capture-view asks of the system beyond sockets: reading a file that the server may be
// replacing, opening the default browser, and hearing Ctrl-C.
#ifndef CAPTURE_PLATFORM_VIEW_HOST_H
#define CAPTURE_PLATFORM_VIEW_HOST_H

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <string>

// Reads the whole file into *bytes and closes it at once. On Windows it is opened with read,
// write and delete sharing, so that a save may rename over it meanwhile. False with the
// system's error number in *error, or 0 when the file is larger than maxBytes.
bool ReadSharedFile(const std::filesystem::path &path, size_t maxBytes, std::string *bytes,
                    int *error);

// Asks the desktop to open address in the default browser; false when that could not be asked.
bool OpenInBrowser(const std::string &address);

// From now on Ctrl-C (and on POSIX SIGTERM, on Windows closing the console) sets *interrupted
// instead of ending the process. The flag is set from a signal handler (POSIX) or the
// system's console thread (Windows), so the program only polls it.
void SetOnInterrupt(std::atomic<bool> *interrupted);

#endif
