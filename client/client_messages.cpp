// The texts of connection and reply problems.
#include "client_messages.h"

#include <cstdio>

namespace {

// Bytes as a quoted C string literal, so that any reply prints on one line.
std::string Quoted(const std::string &bytes)
{
    std::string text = "\"";
    for (const unsigned char byte : bytes) {
        if (byte == '\n') {
            text += "\\n";
        } else if (byte == '\r') {
            text += "\\r";
        } else if (byte == '"' || byte == '\\') {
            text += '\\';
            text += static_cast<char>(byte);
        } else if (byte < 0x20 || byte > 0x7e) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            text += escaped;
        } else {
            text += static_cast<char>(byte);
        }
    }
    return text + "\"";
}

std::string Seconds(int milliseconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g s", milliseconds / 1000.0);
    return text;
}

} // namespace

std::string ConnectProblem(const ConnectResult &result, uint16_t port, int timeoutMs)
{
    const std::string address =
        "cannot connect to " + std::string(kServerAddress) + ":" + std::to_string(port) + ": ";
    if (result.outcome == ConnectOutcome::Refused)
        return address + "connection refused (is capture-server running?)";
    if (result.outcome == ConnectOutcome::TimedOut)
        return address + "no answer within " + Seconds(timeoutMs);
    return address + "error " + std::to_string(result.error);
}

std::string ReplyProblem(ClientCommand command, const CommandResult &result, int timeoutMs)
{
    const std::string word = CommandWord(command);
    switch (result.outcome) {
    case ReplyOutcome::Done:
    case ReplyOutcome::Fail:
    case ReplyOutcome::Terminated:
        return "";
    case ReplyOutcome::Unexpected:
        return "unexpected reply to " + word + ": " + Quoted(result.reply);
    case ReplyOutcome::ConnectionClosed:
        return "the server closed the connection before its reply to " + word;
    case ReplyOutcome::TimedOut:
        return "no reply to " + word + " within " + Seconds(timeoutMs) +
               " (the server serves only the client that connected first: is another one "
               "connected?)";
    case ReplyOutcome::SocketError:
        return "sending " + word + " or receiving its reply failed: error " +
               std::to_string(result.error);
    }
    return "";
}

const char *SlotFile(ClientCommand command)
{
    return command == ClientCommand::Get1 ? "0001.tiff" : "0002.tiff";
}
