// Text for JSON: a string quoted with what must be escaped escaped.
#ifndef CAPTURE_VIEWER_JSON_TEXT_H
#define CAPTURE_VIEWER_JSON_TEXT_H

#include <string>

std::string JsonString(const std::string &text);

#endif
