// Drive: the view as the server's client.
#include "client_messages.h"
#include "frame_loader.h"
#include "frame_sources.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// The server answers each capture within its bound on the wait for a frame, which may be set
// as long as a day (CAMERA_SDK_FRAME_TIMEOUT): the view waits that long and a minute more. A
// second Ctrl-C ends the view at once.
const int kReplyTimeoutMs = (86400 + 60) * 1000;
// On Windows a file being replaced cannot be opened for a moment.
const int kReadAttempts = 20;
const std::chrono::milliseconds kReadRetryPause(5);

// Reads the capture's file at once, before the next capture replaces it, and hands it to the
// worker.
void ShowCapture(const std::filesystem::path &folder, FrameWorker *worker, FrameStore *store)
{
    const char *fileName = SlotFile(ClientCommand::Get1);
    std::string bytes;
    LoadedFrame read = ReadSavedFile(folder, fileName, &bytes);
    for (int attempt = 1; attempt < kReadAttempts && read.outcome == LoadOutcome::Unreadable;
         ++attempt) {
        std::this_thread::sleep_for(kReadRetryPause);
        read = ReadSavedFile(folder, fileName, &bytes);
    }
    if (read.outcome == LoadOutcome::Loaded) {
        worker->Submit(fileName, std::move(bytes));
        return;
    }
    // Said on the page, not on the console: it would repeat at every capture.
    store->SetStatus(read.error + (read.outcome == LoadOutcome::Unreadable
                                       ? " (is capture-view in the server's folder? --folder "
                                         "names it)"
                                       : ""));
}

} // namespace

int DriveServer(const ServerConnection &connection, const std::filesystem::path &folder,
                const std::atomic<bool> &stop, FrameStore *store)
{
    FrameWorker worker(store);
    while (!stop.load()) {
        const CommandResult result = SendCommand(connection, ClientCommand::Get1, kReplyTimeoutMs);
        const std::string problem = ReplyProblem(ClientCommand::Get1, result, kReplyTimeoutMs);
        if (!problem.empty()) {
            std::fprintf(stderr, "capture-view: %s\n", problem.c_str());
            store->End("The view stopped: " + problem);
            return 1;
        }
        if (result.outcome == ReplyOutcome::Fail) {
            std::printf("Get1: Fail (the server could not save 0001.tiff)\n");
            store->SetStatus("Get1: Fail (the server could not save 0001.tiff); capturing on");
            continue;
        }
        ShowCapture(folder, &worker, store);
    }
    const CommandResult result = SendCommand(connection, ClientCommand::End, kReplyTimeoutMs);
    if (result.outcome != ReplyOutcome::Terminated) {
        const std::string problem = ReplyProblem(ClientCommand::End, result, kReplyTimeoutMs);
        std::fprintf(stderr, "capture-view: %s\n", problem.c_str());
        store->End("End was not answered: " + problem);
        return 1;
    }
    std::printf("End: Terminated\n");
    store->End("Terminated: the server has ended");
    return 0;
}
