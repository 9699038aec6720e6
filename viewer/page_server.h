// The page's HTTP server on 127.0.0.1: the page itself, each frame as display pixels with what
// the page shows beside them, the value under the cursor, and End.
//
// No request is trusted because it arrived on loopback, since any page in the user's browser
// can send one: a request whose Host header is not 127.0.0.1 or localhost with this port is
// refused (another site's name, rebound to 127.0.0.1, cannot read the page); no CORS header is
// sent, so other sites' scripts cannot read the answers; and End must carry the token that the
// page came with.
#ifndef CAPTURE_VIEWER_PAGE_SERVER_H
#define CAPTURE_VIEWER_PAGE_SERVER_H

#include "frame_store.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class PageServer {
  public:
    // drive: whether the page offers End, which sets *stop.
    PageServer(FrameStore *store, std::atomic<bool> *stop, bool drive);
    ~PageServer();

    // Binds 127.0.0.1:port (0: a free port) and returns the port, or 0 when it cannot.
    uint16_t Bind(uint16_t port);
    // Answers requests, each on a thread of the server's pool, until Stop.
    void Serve();
    // Called from another thread; returns at once.
    void Stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

#endif
