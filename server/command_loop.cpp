// The command loop and the fatal end.
#include "command_loop.h"

#include "command_table.h"
#include "http_request.h"
#include "platform.h"
#include "protocol.h"
#include "stopwatch.h"

#include <cstdio>
#include <cstdlib>

int FatalEnd(const char *text)
{
    std::printf("%s", text);
    SystemPause();
    return EXIT_FAILURE;
}

static void Reply(const CommandLoopPorts &ports, const char *reply, int size)
{
    ports.send(ports.context, reply, size);
}

// Captures into slot and answers. True when the loop goes on; otherwise the capture ended
// the program and *exitStatus holds its status.
static bool ServeCapture(const CommandLoopPorts &ports, Slot slot, int *exitStatus)
{
    const CaptureOutcome outcome = ports.capture(ports.context, slot);
    if (outcome == CaptureOutcome::StartFailed) {
        *exitStatus = FatalEnd("fail:Capturage start\n");
        return false;
    }
    if (outcome == CaptureOutcome::StopFailed) {
        *exitStatus = FatalEnd("fail:Capturage stop\n");
        return false;
    }
    if (outcome == CaptureOutcome::Saved)
        Reply(ports, kDoneReply, sizeof kDoneReply - 1);
    else
        Reply(ports, kFailReply, sizeof kFailReply - 1);
    std::printf(slot == Slot::One ? "imgSeq1:%d\n" : "imgSeq2:%d\n", slot == Slot::One ? 1 : 0);
    return true;
}

// Whether the first receive of a connection shows that it is not the client; prints why.
static bool IsNotTheClient(const CommandLoopPorts &ports, const char *received, int count)
{
    const char *peer = ports.peer(ports.context);
    if (count == 0)
        std::printf("\tNot a client: %s closed without a command; waiting for the client\n", peer);
    else if (count < 0)
        std::printf("\tNot a client: %s failed before a command (recv() failed: %ld); "
                    "waiting for the client\n",
                    peer, static_cast<long>(ports.receiveError(ports.context)));
    else if (LooksLikeHttpRequest(received, count))
        std::printf("\tNot a client: %s sent an HTTP request, ignored; waiting for the client\n",
                    peer);
    else
        return false;
    return true;
}

int RunCommandLoop(const CommandLoopPorts &ports)
{
    // Room for a terminator after every receive; nothing past the received bytes is read.
    char commandBuffer[kCommandBufferSize] = {};
    bool isClient = false;
    for (;;) {
        StopwatchStart();
        const int received = ports.receive(ports.context, commandBuffer, kReceiveSize);
        if (!isClient) {
            if (IsNotTheClient(ports, commandBuffer, received)) {
                if (ports.acceptNext(ports.context))
                    continue;
                ports.closeCamera(ports.context);
                return EXIT_FAILURE;
            }
            isClient = true;
        }
        if (received == 0) {
            std::printf("\tClient disconnected\n");
            ports.closeCamera(ports.context);
            return EXIT_SUCCESS;
        }
        if (received < 0) {
            std::printf("\trecv() failed: %ld.\n",
                        static_cast<long>(ports.receiveError(ports.context)));
            ports.closeCamera(ports.context);
            return EXIT_FAILURE;
        }
        int exitStatus = EXIT_SUCCESS;
        switch (MatchCommand(commandBuffer, received)) {
        case Command::Get1:
            if (!ServeCapture(ports, Slot::One, &exitStatus))
                return exitStatus;
            break;
        case Command::Get2:
            if (!ServeCapture(ports, Slot::Two, &exitStatus))
                return exitStatus;
            break;
        case Command::End:
            std::printf("\tRecived end command\n");
            Reply(ports, kTerminatedReply, sizeof kTerminatedReply - 1);
            ports.closeCamera(ports.context);
            return EXIT_SUCCESS;
        case Command::Undefined:
            std::printf("\tRecived undifined command\n");
            break;
        }
    }
}
