// The command line of capture-view.
#ifndef CAPTURE_VIEWER_VIEW_OPTIONS_H
#define CAPTURE_VIEWER_VIEW_OPTIONS_H

#include "client_options.h"

#include <cstdint>
#include <string>

// The page's port unless --port says otherwise: beside the server's 55555, not on it.
const uint16_t kDefaultPagePort = 55580;

struct ViewOptions {
    uint16_t pagePort = kDefaultPagePort; // 0: any free port (the first line says which)
    uint16_t serverPort = 0;              // the capture server's (drive)
    std::string folder = ".";             // where the files are: the server's folder
    bool watch = false;                   // watch the folder instead of driving the server
    bool open = false;                    // open the page in the default browser
};

struct ParsedViewOptions {
    ParseOutcome outcome; // as capture-client's
    ViewOptions options;  // when Run
    std::string error;    // when UsageError
};

// Reads the arguments after the program name.
ParsedViewOptions ParseViewOptions(int argc, const char *const *argv);

// Prints the text of --help on standard output.
void PrintViewUsage();

#endif
