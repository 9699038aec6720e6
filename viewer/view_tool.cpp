// capture-view: parse, bind the page, connect (drive), print the address, then the frame thread
// gets frames while the main thread answers the page.
#include "view_tool.h"

#include "capture_client.h"
#include "client_messages.h"
#include "frame_sources.h"
#include "page_server.h"
#include "view_host.h"
#include "view_options.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// The three statuses match the usage text: 0 for a normal end, 1 when the page's port or the
// server fails, 2 for bad arguments.
const int kExitOk = 0;
const int kExitFailed = 1;
const int kExitUsage = 2;
// Passed both to the connect and to the message built when it fails, so the message tells the wait
// that was used.
const int kConnectTimeoutMs = 10000;
// After the frames end, the page gets a moment to show why before the server stops.
const std::chrono::milliseconds kEndLinger(500);

} // namespace

int RunViewTool(int argc, const char *const *argv)
{
    const ParsedViewOptions parsed = ParseViewOptions(argc, argv);
    if (parsed.outcome == ParseOutcome::Help) {
        PrintViewUsage();
        return kExitOk;
    }
    if (parsed.outcome == ParseOutcome::Version) {
        std::printf("capture-view %s\n", CAPTURE_VERSION);
        return kExitOk;
    }
    if (parsed.outcome == ParseOutcome::UsageError) {
        std::fprintf(stderr, "capture-view: %s\nTry 'capture-view --help'.\n",
                     parsed.error.c_str());
        return kExitUsage;
    }
    const ViewOptions &options = parsed.options;
    WSADATA wsaData;
    if (WSAStartup(MAKEWORD(2, 2), &wsaData) != 0) {
        std::fprintf(stderr, "capture-view: WSAStartup failed\n");
        return kExitFailed;
    }

    FrameStore store;
    std::atomic<bool> stop(false);
    PageServer page(&store, &stop, !options.watch);
    // Bind gives back the port it took, or 0 when it failed; with --port 0 the port actually taken
    // is the one printed in the address.
    const uint16_t port = page.Bind(options.pagePort);
    if (port == 0) {
        std::fprintf(stderr,
                     "capture-view: cannot serve the page on 127.0.0.1:%u (is it taken? --port "
                     "names another)\n",
                     static_cast<unsigned>(options.pagePort));
        return kExitFailed;
    }
    // Declared outside the drive branch so that the Disconnect at the end runs in either mode; in
    // watch it is never connected.
    ServerConnection connection;
    if (!options.watch) {
        const ConnectResult result =
            ConnectToServer(options.serverPort, kConnectTimeoutMs, &connection);
        if (result.outcome != ConnectOutcome::Connected) {
            std::fprintf(stderr, "capture-view: %s\n",
                         ConnectProblem(result, options.serverPort, kConnectTimeoutMs).c_str());
            return kExitFailed;
        }
    }
    const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/";
    std::printf("%s\n", address.c_str());
    if (options.watch)
        std::printf("Watching 0001.tiff and 0002.tiff in %s; Ctrl-C ends the view\n",
                    options.folder.c_str());
    else
        std::printf("Capturing Get1 back to back from the server on %s:%u; the page's End button "
                    "or Ctrl-C sends End\n",
                    kServerAddress, static_cast<unsigned>(options.serverPort));
    if (options.open && !OpenInBrowser(address))
        std::fprintf(stderr, "capture-view: could not open a browser: open %s in one\n",
                     address.c_str());
    // Handed the same stop flag that the page server and the frame loop hold.
    SetOnInterrupt(&stop);

    int status = kExitOk;
    // The frame thread: it ends the page's server once the frames end.
    std::thread frames([&] {
        // status is written only by the frame thread and read only after join, so the two threads
        // never touch it at once.
        status = options.watch ? WatchFolder(options.folder, stop, &store)
                               : DriveServer(connection, options.folder, stop, &store);
        std::this_thread::sleep_for(kEndLinger);
        // Stopping the page is what lets Serve return on the main thread.
        page.Stop();
    });
    // Serve blocks the main thread until the frame thread stops it; join then waits for that
    // thread's last steps.
    page.Serve();
    frames.join();
    // Disconnect comes after join, when the frame thread no longer uses the connection.
    Disconnect(&connection);
    WSACleanup();
    return status;
}
