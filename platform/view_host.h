// What capture-view asks of the system beyond sockets: reading a file that the server may be
// replacing, opening the default browser, and hearing Ctrl-C.
#ifndef CAPTURE_PLATFORM_VIEW_HOST_H
#define CAPTURE_PLATFORM_VIEW_HOST_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

// Reads the whole file into *bytes and closes it at once. On Windows it is opened with read,
// write and delete sharing, so that a save may rename over it meanwhile. False with the
// system's error number in *error, or 0 when the file is larger than maxBytes.
bool ReadSharedFile(const std::filesystem::path &path, size_t maxBytes, std::string *bytes,
                    int *error);

// What tells one version of a file from the next: a save replaces the file with a new one.
struct FileVersion {
    uint64_t modified = 0; // the last write, in the system's finest unit
    uint64_t size = 0;
    uint64_t identity = 0; // POSIX: the inode; Windows: the creation time
    bool operator==(const FileVersion &other) const
    {
        return modified == other.modified && size == other.size && identity == other.identity;
    }
};

// The file's version, without opening it; false when it is not there (or cannot be asked).
// std::filesystem's times on MinGW are whole seconds, too coarse for captures.
bool GetFileVersion(const std::filesystem::path &path, FileVersion *version);

// Asks the desktop to open address in the default browser; false when that could not be asked.
bool OpenInBrowser(const std::string &address);

// From now on the first Ctrl-C (and on POSIX SIGTERM, on Windows closing the console) sets
// *interrupted instead of ending the process; the next ends it as usual, for when the program
// cannot stop by itself. The flag is set from a signal handler (POSIX) or the system's
// console thread (Windows), so the program only polls it.
void SetOnInterrupt(std::atomic<bool> *interrupted);

#endif
