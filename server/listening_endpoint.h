// The listening endpoint: Windows Sockets start-up, the socket on the protocol's address and
// port, and the wait for the one client.
#ifndef CAPTURE_LISTENING_ENDPOINT_H
#define CAPTURE_LISTENING_ENDPOINT_H

#include "platform.h"
#include "socket_calls.h"

// Starts Windows Sockets and opens the listening socket, printing each step. False after a
// failure before listening, which has undone its own steps; a failed listen is only printed.
bool OpenListeningEndpoint(const SocketCalls &calls, SOCKET *listeningSocket);

// An accepted connection and its peer, as "address:port" for the console.
struct ClientConnection {
    SOCKET socket = INVALID_SOCKET;
    char peer[sizeof "255.255.255.255:65535"] = {};
};

// Waits for a connection and returns it. Retries at once when a pending connection went
// away or the wait was interrupted; any other failure is printed and returns false.
bool AcceptClient(const SocketCalls &calls, SOCKET listeningSocket, ClientConnection *client);

#endif
