// The routes of the page's server and the checks before them.
#include "page_server.h"

#include "client_options.h"
#include "display_image.h"
#include "json_text.h"
#include "platform.h"
#include "view_page.h"

#include <httplib.h>

#include <climits>
#include <cstdio>
#include <random>

namespace {

// A frame request waits this long for a newer frame, then answers with what there is.
const std::chrono::milliseconds kFrameWait(1000);
// Bounds the width and height a frame request may ask for, and the x and y of a value request: 1
// << 16 is 65536.
const long kMaxDisplaySide = 1 << 16;
// Longer than a capture can take before End is sent after it.
const std::chrono::milliseconds kEndWait(75000);

// Four 32-bit draws from std::random_device, each printed as 8 hex digits, make a 32-character
// token; Impl makes one when it is constructed.
std::string NewToken()
{
    std::random_device random;
    std::string token;
    for (int index = 0; index < 4; ++index) {
        char part[9];
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
        token += part;
    }
    return token;
}

// Compares all of both, so that the time taken does not tell how much of a guess was right.
bool SameToken(const std::string &given, const std::string &token)
{
    // A length mismatch is folded into difference first, and the loop always runs over the token's
    // whole length, using 0 where given is shorter, so the time depends only on the token's
    // length.
    unsigned difference = given.size() == token.size() ? 0 : 1;
    for (size_t index = 0; index < token.size(); ++index)
        difference |= static_cast<unsigned char>(index < given.size() ? given[index] : 0) ^
                      static_cast<unsigned char>(token[index]);
    return difference == 0;
}

std::string Lowered(std::string text)
{
    for (char &letter : text) {
        if (letter >= 'A' && letter <= 'Z')
            letter = static_cast<char>(letter - 'A' + 'a');
    }
    return text;
}

std::string Replaced(std::string text, const std::string &from, const std::string &to)
{
    // The search resumes after the inserted text, so text that the replacement itself contains is
    // not replaced again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A whole-number query parameter within minimum..maximum, or fallback when it is absent.
bool NumberParameter(const httplib::Request &request, const char *name, long minimum, long maximum,
                     long fallback, long *value)
{
    // An absent parameter takes the fallback; a present one must parse within minimum..maximum, or
    // the request is refused.
    if (!request.has_param(name)) {
        *value = fallback;
        return true;
    }
    return ParseWholeNumber(request.get_param_value(name).c_str(), minimum, maximum, value);
}

void Refuse(httplib::Response &response, int status, const std::string &why)
{
    response.status = status;
    response.set_content(why + "\n", "text/plain; charset=utf-8");
}

std::string FrameJson(const ViewState &state, const DisplayImage *display)
{
    char number[64];
    // number is reused: first the rate with two decimals, e.g. 12.5 as 12.50, then the focus with
    // six significant digits.
    std::snprintf(number, sizeof number, "%.2f", state.framesPerSecond);
    std::string json = "{\"ended\":" + std::string(state.ended ? "true" : "false") +
                       ",\"status\":" + JsonString(state.status) + ",\"fps\":" + number;
    // With no frame or no display, the answer carries only ended, status and fps, with sequence 0.
    if (!state.frame || !display)
        return json + ",\"sequence\":0}";
    const ViewFrame &frame = *state.frame;
    const TiffImage &image = frame.image;
    const FrameAnalysis &analysis = frame.analysis;
    std::snprintf(number, sizeof number, "%.6g", analysis.focus);
    json +=
        ",\"sequence\":" + std::to_string(frame.sequence) +
        ",\"file\":" + JsonString(frame.fileName) + ",\"width\":" + std::to_string(image.width) +
        ",\"height\":" + std::to_string(image.height) +
        ",\"samples\":" + std::to_string(image.samplesPerPixel) +
        ",\"bits\":" + std::to_string(image.bitsPerSample) +
        ",\"max\":" + std::to_string(image.maxSampleValue) +
        ",\"mosaic\":" + JsonString(MosaicPattern(image)) + ",\"make\":" + JsonString(image.make) +
        ",\"model\":" + JsonString(image.model) + ",\"description\":[";
    // Each description pair becomes a two-element array, so repeated keys and their order are
    // kept.
    for (size_t index = 0; index < image.description.size(); ++index) {
        json += (index ? ",[" : "[") + JsonString(image.description[index].first) + "," +
                JsonString(image.description[index].second) + "]";
    }
    json += "],\"histogram\":[";
    for (int bin = 0; bin < kHistogramBins; ++bin)
        json += (bin ? "," : "") + std::to_string(analysis.histogram[bin]);
    json += "],\"saturated\":" + std::to_string(analysis.saturatedPixels) + ",\"focus\":" + number +
            ",\"display\":{\"width\":" + std::to_string(display->width) +
            ",\"height\":" + std::to_string(display->height) +
            ",\"channels\":" + std::to_string(display->channels) +
            ",\"factor\":" + std::to_string(display->factor) +
            ",\"low\":" + std::to_string(display->low) +
            ",\"high\":" + std::to_string(display->high) + "}}";
    return json;
}

// The frame's answer: the JSON's length as 4 bytes, little-endian, the JSON, the pixels.
std::string FrameBody(const std::string &json, const DisplayImage *display)
{
    // Four bytes are reserved and filled low byte first: a 300-byte JSON gives 2c 01 00 00.
    std::string body(4, '\0');
    const uint32_t length = static_cast<uint32_t>(json.size());
    for (int index = 0; index < 4; ++index)
        body[index] = static_cast<char>(length >> (8 * index));
    body += json;
    // The pixels start right after the 4 length bytes and the JSON, with no separator.
    if (display)
        body.append(display->pixels.begin(), display->pixels.end());
    return body;
}

} // namespace

struct PageServer::Impl {
    Impl(FrameStore *frameStore, std::atomic<bool> *stopFlag, bool driving)
        : store(frameStore), stop(stopFlag), drive(driving)
    {
    }

    FrameStore *store;
    std::atomic<bool> *stop;
    bool drive;
    // Page writes this token into the HTML, and End compares what it is sent against it.
    std::string token = NewToken();
    // Stays 0 until Bind succeeds; HostAllowed and the refusal message both use it.
    uint16_t port = 0;
    httplib::Server http;

    bool HostAllowed(const httplib::Request &request) const
    {
        // The comparisons are exact after lowering, so any other name, any other port or any extra
        // text is refused.
        const std::string host = Lowered(request.get_header_value("Host"));
        const std::string withPort = ":" + std::to_string(port);
        if (host == "127.0.0.1" + withPort || host == "localhost" + withPort)
            return true;
        // Browsers leave out the scheme's own port.
        return port == 80 && (host == "127.0.0.1" || host == "localhost");
    }

    void Page(httplib::Response &response) const
    {
        std::string page = Replaced(kViewHtml, "{{token}}", token);
        page = Replaced(page, "{{mode}}", drive ? "drive" : "watch");
        response.set_content(page, "text/html; charset=utf-8");
    }

    void Frame(const httplib::Request &request, httplib::Response &response) const
    {
        long after = 0;
        long width = 0;
        long height = 0;
        // after defaults to 0, so a first request returns any stored frame; width and height
        // default to 640 by 480.
        if (!NumberParameter(request, "after", 0, LONG_MAX, 0, &after) ||
            !NumberParameter(request, "width", 1, kMaxDisplaySide, 640, &width) ||
            !NumberParameter(request, "height", 1, kMaxDisplaySide, 480, &height))
            return Refuse(response, 400, "after, width and height are whole numbers");
        DisplayRequest wanted;
        wanted.maxWidth = static_cast<uint32_t>(width);
        wanted.maxHeight = static_cast<uint32_t>(height);
        // Any range but auto, absent included, means Full; any mosaic but grey means Demosaic.
        wanted.range =
            request.get_param_value("range") == "auto" ? DisplayRange::Auto : DisplayRange::Full;
        wanted.mosaic =
            request.get_param_value("mosaic") == "grey" ? MosaicView::Grey : MosaicView::Demosaic;
        // Holds this request's thread up to kFrameWait; on timeout the answer carries the current
        // state, which may be the frame the page already has.
        const ViewState state = store->WaitNewer(static_cast<uint64_t>(after), kFrameWait);
        DisplayImage display;
        // Rendering works on the state's shared_ptr outside the store's lock, so the frame stays
        // alive even if a newer one is stored meanwhile.
        if (state.frame)
            display = RenderDisplay(state.frame->image, state.frame->analysis, wanted);
        const DisplayImage *shown = state.frame ? &display : nullptr;
        response.set_content(FrameBody(FrameJson(state, shown), shown), "application/octet-stream");
    }

    void Value(const httplib::Request &request, httplib::Response &response) const
    {
        long x = 0;
        long y = 0;
        if (!NumberParameter(request, "x", 0, kMaxDisplaySide, 0, &x) ||
            !NumberParameter(request, "y", 0, kMaxDisplaySide, 0, &y))
            return Refuse(response, 400, "x and y are whole numbers");
        // Current does not wait: the value comes from the latest frame, which may be newer than
        // the one shown; the sequence in the answer tells which.
        const ViewState state = store->Current();
        std::string json = "{\"sequence\":";
        // x and y are image pixels; outside the image, or before any frame, the answer is sequence
        // 0 alone.
        if (!state.frame || static_cast<uint32_t>(x) >= state.frame->image.width ||
            static_cast<uint32_t>(y) >= state.frame->image.height) {
            json += "0}";
        } else {
            const TiffImage &image = state.frame->image;
            // Index of the pixel's first sample in row-major, interleaved order: x 3, y 2 in a
            // 10-wide, 3-sample image gives (2*10+3)*3 = 69.
            const size_t first = (static_cast<size_t>(y) * image.width + static_cast<size_t>(x)) *
                                 image.samplesPerPixel;
            json += std::to_string(state.frame->sequence) + ",\"x\":" + std::to_string(x) +
                    ",\"y\":" + std::to_string(y) + ",\"values\":[";
            WithSampleReader(image, [&](const auto &read) {
                for (int sample = 0; sample < image.samplesPerPixel; ++sample)
                    json += (sample ? "," : "") + std::to_string(read(first + sample));
                return 0;
            });
            const std::string pattern = MosaicPattern(image);
            // The pattern is read as a 2x2 cell, row by row: x 1, y 0 picks its second letter, and
            // x 0, y 1 its third.
            const std::string colour =
                pattern.empty() ? "" : std::string(1, pattern[(y & 1) * 2 + (x & 1)]);
            json += "],\"colour\":" + JsonString(colour) + "}";
        }
        response.set_content(json, "application/json");
    }

    // Answers once the server has answered End (or the frames ended otherwise), so that the
    // page learns how it ended even when its next frame request comes too late.
    void End(const httplib::Request &request, httplib::Response &response) const
    {
        // Watching has no server to end, so this answers 404 before the token is checked.
        if (!drive)
            return Refuse(response, 404, "watching: there is no server to end");
        if (!SameToken(request.get_param_value("token"), token))
            return Refuse(response, 403, "End needs the page's token");
        // Sets the flag for the frame thread; the store is ended later, by that thread.
        stop->store(true);
        ViewState state = store->Current();
        // Waiting past UINT64_MAX means no frame can satisfy the wait, so only the run's end or a
        // timeout returns; 75000 / 1000 gives at most 75 waits.
        for (auto waited = std::chrono::milliseconds(0); !state.ended && waited < kEndWait;
             waited += kFrameWait)
            state = store->WaitNewer(UINT64_MAX, kFrameWait);
        response.set_content(state.ended ? state.status
                                         : "End was sent; the server has not answered yet",
                             "text/plain; charset=utf-8");
    }
};

PageServer::PageServer(FrameStore *store, std::atomic<bool> *stop, bool drive)
    : impl_(new Impl(store, stop, drive))
{
    Impl &impl = *impl_;
    impl.http.set_default_headers({
        {"Cache-Control", "no-store"},
        {"X-Content-Type-Options", "nosniff"},
        // Not in another site's frame: that page could otherwise trick a click on End.
        {"X-Frame-Options", "DENY"},
        {"Content-Security-Policy", "default-src 'self'; frame-ancestors 'none'"},
        {"Referrer-Policy", "no-referrer"},
    });
    // The port is ours alone: httplib's default (SO_REUSEPORT on Linux, SO_REUSEADDR on
    // Windows) would let another program bind it too and take the page's requests.
    impl.http.set_socket_options([](socket_t socket) { ClaimListeningAddress(socket); });
    // The page sends nothing big; End's body is its token.
    impl.http.set_payload_max_length(4096);
    // Runs before every route, the page and static files included, so a request with another Host
    // never gets the token.
    impl.http.set_pre_routing_handler(
        [&impl](const httplib::Request &request, httplib::Response &response) {
            if (impl.HostAllowed(request))
                return httplib::Server::HandlerResponse::Unhandled;
            Refuse(response, 403,
                   "This page answers only requests addressed to 127.0.0.1:" +
                       std::to_string(impl.port) + " or localhost:" + std::to_string(impl.port));
            return httplib::Server::HandlerResponse::Handled;
        });
    // The handlers keep a reference to the Impl, which owns http, so they cannot outlive it.
    impl.http.Get("/", [&impl](const httplib::Request &, httplib::Response &response) {
        impl.Page(response);
    });
    impl.http.Get("/view.js", [](const httplib::Request &, httplib::Response &response) {
        response.set_content(kViewJs, "text/javascript; charset=utf-8");
    });
    impl.http.Get("/view.css", [](const httplib::Request &, httplib::Response &response) {
        response.set_content(kViewCss, "text/css; charset=utf-8");
    });
    impl.http.Get("/frame", [&impl](const httplib::Request &request, httplib::Response &response) {
        impl.Frame(request, response);
    });
    impl.http.Get("/value", [&impl](const httplib::Request &request, httplib::Response &response) {
        impl.Value(request, response);
    });
    impl.http.Post("/end", [&impl](const httplib::Request &request, httplib::Response &response) {
        impl.End(request, response);
    });
}

// Defaulted here, where Impl is complete, as unique_ptr's deleter needs.
PageServer::~PageServer() = default;

uint16_t PageServer::Bind(uint16_t port)
{
    if (port == 0) {
        // bind_to_any_port gives the chosen port, or a value not above 0 on failure, which is
        // stored as 0.
        const int taken = impl_->http.bind_to_any_port("127.0.0.1");
        impl_->port = taken > 0 ? static_cast<uint16_t>(taken) : 0;
    } else {
        impl_->port = impl_->http.bind_to_port("127.0.0.1", port) ? port : 0;
    }
    return impl_->port;
}

// Listens on the socket that Bind opened, so Bind must have returned a nonzero port first.
void PageServer::Serve() { impl_->http.listen_after_bind(); }

void PageServer::Stop()
{
    // Waits until the server is listening before stopping it.
    impl_->http.wait_until_ready();
    impl_->http.stop();
}
