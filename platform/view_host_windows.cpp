// view_host.h on Windows.
#include "view_host.h"

#include <windows.h>

#include <shellapi.h>

#include <algorithm>

namespace {

std::atomic<bool> *interruptFlag = nullptr;

// Runs on a thread that the system starts for the console event.
BOOL WINAPI OnConsoleEvent(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    // The second: the system's own handling ends the process.
    return interruptFlag->exchange(true) ? FALSE : TRUE;
}

} // namespace

bool ReadSharedFile(const std::filesystem::path &path, size_t maxBytes, std::string *bytes,
                    int *error)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = static_cast<int>(GetLastError());
        return false;
    }
    LARGE_INTEGER size{};
    bool read = GetFileSizeEx(file, &size) != 0;
    *error = read ? 0 : static_cast<int>(GetLastError());
    if (read && static_cast<unsigned long long>(size.QuadPart) > maxBytes)
        read = false;
    if (read)
        bytes->resize(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (read && done < bytes->size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes->size() - done, 1u << 30));
        DWORD count = 0;
        if (!ReadFile(file, &(*bytes)[done], chunk, &count, nullptr) || count == 0) {
            *error = count == 0 ? ERROR_HANDLE_EOF : static_cast<int>(GetLastError());
            read = false;
            break;
        }
        done += count;
    }
    CloseHandle(file);
    return read;
}

bool GetFileVersion(const std::filesystem::path &path, FileVersion *version)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return false;
    const auto whole = [](DWORD high, DWORD low) {
        return static_cast<uint64_t>(high) << 32 | low;
    };
    version->modified =
        whole(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime);
    version->size = whole(data.nFileSizeHigh, data.nFileSizeLow);
    version->identity =
        whole(data.ftCreationTime.dwHighDateTime, data.ftCreationTime.dwLowDateTime);
    return true;
}

bool OpenInBrowser(const std::string &address)
{
    const std::wstring wide(address.begin(), address.end()); // the address is ASCII
    const HINSTANCE result =
        ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result) > 32;
}

void SetOnInterrupt(std::atomic<bool> *interrupted)
{
    interruptFlag = interrupted;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}
