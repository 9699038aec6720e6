// What the opening bytes of an HTTP request look like.
#include "http_request.h"

#include "command_table.h"

#include <cctype>
#include <cstring>

// HTTP's methods, case-sensitive as HTTP has them, each with the space of its request line.
static const char *const kRequestLineStarts[] = {
    "GET ", "POST ", "PUT ", "HEAD ", "OPTIONS ", "DELETE ", "PATCH ", "CONNECT ", "TRACE ",
};

static bool StartsWith(const char *bytes, int length, const char *start)
{
    const int startLength = static_cast<int>(std::strlen(start));
    return length >= startLength && std::memcmp(bytes, start, startLength) == 0;
}

// A header line "Host:" at line, in any case, as header names are.
static bool IsHostLine(const char *line, int length)
{
    static const char kHost[] = "host:";
    const int hostLength = static_cast<int>(sizeof kHost - 1);
    if (length < hostLength)
        return false;
    for (int i = 0; i < hostLength; ++i) {
        if (std::tolower(static_cast<unsigned char>(line[i])) != kHost[i])
            return false;
    }
    return true;
}

bool LooksLikeHttpRequest(const char *received, int length)
{
    if (MatchCommand(received, length) != Command::Undefined)
        return false;
    for (const char *start : kRequestLineStarts) {
        if (StartsWith(received, length, start))
            return true;
    }
    for (int at = 0; at < length; ++at) {
        const bool lineStart = at == 0 || received[at - 1] == '\n';
        if (lineStart && IsHostLine(received + at, length - at))
            return true;
    }
    return false;
}
