// Why a connection or a command did not go as expected, in words for a console line; shared by
// the programs that talk to the server (each prefixes its own name).
#ifndef CAPTURE_CLIENT_CLIENT_MESSAGES_H
#define CAPTURE_CLIENT_CLIENT_MESSAGES_H

#include "capture_client.h"

#include <string>

// "cannot connect to 127.0.0.1:55555: connection refused (is capture-server running?)"
std::string ConnectProblem(const ConnectResult &result, uint16_t port, int timeoutMs);

// Why the reply to command is not one of the protocol's replies, or "" when it is one (Done,
// Fail or Terminated).
std::string ReplyProblem(ClientCommand command, const CommandResult &result, int timeoutMs);

// "0001.tiff" for Get1, "0002.tiff" for Get2.
const char *SlotFile(ClientCommand command);

#endif
