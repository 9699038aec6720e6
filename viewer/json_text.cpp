// Quoting for JSON. The files' descriptions come from cameras and folders: any byte may be in
// them.
#include "json_text.h"

#include <cstdio>

std::string JsonString(const std::string &text)
{
    std::string quoted = "\"";
    for (const unsigned char byte : text) {
        if (byte == '"' || byte == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(byte);
        } else if (byte < 0x20 || byte == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            quoted += escaped;
        } else {
            quoted += static_cast<char>(byte);
        }
    }
    return quoted + "\"";
}
