// Recognition of web requests among the opening bytes of a connection.
#include "http_request.h"

#include <gtest/gtest.h>

#include <cstring>

static bool Looks(const char *bytes) { return LooksLikeHttpRequest(bytes, std::strlen(bytes)); }

TEST(LooksLikeHttpRequest, RequestLinesAndHostLinesAre)
{
    for (const char *request :
         {"GET / HTTP/1.1\r\n", "POST /a HTTP/1.1\r\nHost: 127.0.0", "PUT /x", "HEAD / HTTP/1.0",
          "OPTIONS * HTTP/1.1", "DELETE /", "PATCH /", "CONNECT 127.0.0.1:55555 HTTP/1.1",
          "TRACE /", "Host: 127.0.0.1:55555\r\n", "BREW /pot HTTP/1.1\r\nhost: x",
          "X\nHOST:127.0.0.1"})
        EXPECT_TRUE(Looks(request)) << request;
}

// Whatever a client of the protocol may send stays a command, or an undefined one.
TEST(LooksLikeHttpRequest, CommandsAndNearMissesAreNot)
{
    for (const char *message :
         {"Get1", "Get2", "End", "Get1\r\n", "Ending", "Get1 GET / HTTP/1.1\r\nHost: x",
          "End\r\nHost: 127.0.0.1", "get1", "Get ", "get / HTTP/1.1", "GET", "GET/", "GETS /",
          "Post /", "Hostname: x", " Host: x", "Ho", ""})
        EXPECT_FALSE(Looks(message)) << message;
    EXPECT_FALSE(LooksLikeHttpRequest("GET / HTTP", 3));
}
