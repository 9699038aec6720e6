// Parsing of capture-view's arguments, strict like capture-client's.
#include "view_options.h"

#include "client_options.h"
#include "protocol.h"

#include <cstdio>
#include <cstring>

namespace {

// Every error leaves through here with default options and the message, and callers return it at
// once, so only the first problem on the line is reported.
ParsedViewOptions UsageError(const std::string &error)
{
    return {ParseOutcome::UsageError, {}, error};
}

// Matches the whole argument exactly and case-sensitively, so "--Port" or "--port=80" names no
// option and ends as an unknown argument.
bool Named(const char *argument, const char *name) { return std::strcmp(argument, name) == 0; }

} // namespace

ParsedViewOptions ParseViewOptions(int argc, const char *const *argv)
{
    // Arguments are read left to right and the first decisive one wins: "--help --bogus" prints
    // help, while "--bogus --help" is a usage error.
    ParsedViewOptions parsed{ParseOutcome::Run, {}, ""};
    ViewOptions &options = parsed.options;
    // The struct leaves serverPort at 0, so the default is filled in here, before any
    // --server-port can replace it.
    options.serverPort = kServerPort;
    bool folderGiven = false;
    for (int index = 0; index < argc; ++index) {
        const char *argument = argv[index];
        if (Named(argument, "--help") || Named(argument, "-h"))
            return {ParseOutcome::Help, {}, ""};
        if (Named(argument, "--version"))
            return {ParseOutcome::Version, {}, ""};
        if (Named(argument, "--open")) {
            options.open = true;
            continue;
        }
        // Apart from --help, --version and --open, an argument must be one of these four options
        // that take a value; anything else, a bare word included, is refused.
        const bool takesValue = Named(argument, "--port") || Named(argument, "--server-port") ||
                                Named(argument, "--watch") || Named(argument, "--folder");
        if (!takesValue)
            return UsageError("unknown argument \"" + std::string(argument) + "\"");
        if (index + 1 == argc)
            return UsageError(std::string(argument) + " needs a value");
        // Taking the value advances index so the loop skips it, and whatever follows is taken as
        // the value: "--folder --open" names a folder called "--open".
        const char *value = argv[++index];
        long whole = 0;
        if (Named(argument, "--port")) {
            // The lower bound of 0 lets --port 0 through, asking for any free port, whereas the
            // server's port starts at 1.
            if (!ParseWholeNumber(value, 0, 65535, &whole))
                return UsageError("--port takes a port from 0 to 65535, not \"" +
                                  std::string(value) + "\"");
            options.pagePort = static_cast<uint16_t>(whole);
        } else if (Named(argument, "--server-port")) {
            if (!ParseWholeNumber(value, 1, 65535, &whole))
                return UsageError("--server-port takes a port from 1 to 65535, not \"" +
                                  std::string(value) + "\"");
            options.serverPort = static_cast<uint16_t>(whole);
        } else {
            if (*value == '\0')
                return UsageError(std::string(argument) + " needs a folder");
            // Only one folder may be named, by either option: "--watch a --folder b" and "--watch
            // a --watch a" are both refused.
            if (folderGiven)
                return UsageError("give one folder: --watch FOLDER, or --folder FOLDER");
            folderGiven = true;
            options.folder = value;
            // Whichever of the two options named the folder picks the mode: --folder keeps drive,
            // --watch switches to watching.
            options.watch = Named(argument, "--watch");
        }
    }
    // The clash is checked once all arguments are read and both ports are final, and only in
    // drive: "--port 7000 --server-port 7000" is refused, but with --watch it passes.
    if (options.pagePort == options.serverPort && !options.watch)
        return UsageError("the page cannot take the server's port " +
                          std::to_string(options.serverPort));
    return parsed;
}

void PrintViewUsage()
{
    // The five values fill the placeholders in order: the page's port, the server's address and
    // port, then the default page and server ports for the options list.
    std::printf(
        "Usage: capture-view [--watch FOLDER | --folder FOLDER] [--port PORT] [--open]\n"
        "Shows the camera's frames live on a page in the browser, at the address it prints\n"
        "as its first line (http://127.0.0.1:%u/ unless --port says otherwise).\n"
        "\n"
        "Drive (the default): connects to the capture server on %s:%u, takes Get1\n"
        "captures back to back and shows each; the page's End button or Ctrl-C sends End,\n"
        "which ends the server, and then the view. Start it in the server's folder, or name\n"
        "that folder with --folder. For setting up before a script runs: the server serves\n"
        "one client at a time.\n"
        "\n"
        "Watch (--watch FOLDER): connects to nothing, and shows each new 0001.tiff and\n"
        "0002.tiff in FOLDER as another client's captures replace them, reading each file at\n"
        "once and closing it. Ctrl-C ends the view.\n"
        "\n"
        "Options:\n"
        "  --watch FOLDER      watch the files in FOLDER instead of driving the server\n"
        "  --folder FOLDER     the server's folder, where drive reads the files (default: the\n"
        "                      current folder)\n"
        "  --port PORT         serve the page on PORT (default %u; 0 takes any free port)\n"
        "  --server-port PORT  the server's port, in drive (default %u)\n"
        "  --open              open the page in the default browser\n"
        "  --help              print this text\n"
        "  --version           print the version of the release\n"
        "\n"
        "The page is served on 127.0.0.1 only, to requests addressed to 127.0.0.1 or localhost.\n"
        "Exit status: 0 after End was answered Terminated, or after Ctrl-C in watch; 1 when the\n"
        "page's port or the server cannot be reached or the server stops answering; 2 on a\n"
        "usage error.\n",
        static_cast<unsigned>(kDefaultPagePort), kServerAddress, static_cast<unsigned>(kServerPort),
        static_cast<unsigned>(kDefaultPagePort), static_cast<unsigned>(kServerPort));
}
