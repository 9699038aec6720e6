// view_host.h on POSIX.
#include "view_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {

std::atomic<bool> *interruptFlag = nullptr;

void OnSignal(int) { interruptFlag->store(true); }

} // namespace

bool ReadSharedFile(const std::filesystem::path &path, size_t maxBytes, std::string *bytes,
                    int *error)
{
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        *error = errno;
        return false;
    }
    struct stat status {};
    bool read = fstat(descriptor, &status) == 0;
    *error = read ? 0 : errno;
    if (read && static_cast<size_t>(status.st_size) > maxBytes)
        read = false;
    if (read)
        bytes->resize(static_cast<size_t>(status.st_size));
    size_t done = 0;
    while (read && done < bytes->size()) {
        const ssize_t count = ::read(descriptor, &(*bytes)[done], bytes->size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            *error = count < 0 ? errno : EIO; // EIO: the file ended early
            read = false;
            break;
        }
        done += static_cast<size_t>(count);
    }
    close(descriptor);
    return read;
}

bool GetFileVersion(const std::filesystem::path &path, FileVersion *version)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return false;
    version->modified = static_cast<uint64_t>(status.st_mtim.tv_sec) * 1000000000u +
                        static_cast<uint64_t>(status.st_mtim.tv_nsec);
    version->size = static_cast<uint64_t>(status.st_size);
    version->identity = static_cast<uint64_t>(status.st_ino);
    return true;
}

bool OpenInBrowser(const std::string &address)
{
    // xdg-open may wait for the browser: a grandchild runs it, so nothing waits for it here
    // and no process is left unreaped.
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        if (fork() == 0) {
            const int devNull = open("/dev/null", O_RDWR);
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
            execlp("xdg-open", "xdg-open", address.c_str(), static_cast<char *>(nullptr));
        }
        _exit(0);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child;
}

void SetOnInterrupt(std::atomic<bool> *interrupted)
{
    interruptFlag = interrupted;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    action.sa_flags = SA_RESETHAND; // the next signal has its default effect
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}
