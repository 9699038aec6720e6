/* A Windows program that binds the server's address and port with SO_REUSEADDR, as another
 * program could to take the server's connections. Prints "bound", or "refused <error>" with
 * the Windows Sockets error of the bind.
 */
#include <winsock2.h>

#include <stdio.h>

int main(void)
{
    WSADATA data;
    SOCKET sock;
    struct sockaddr_in address;
    BOOL reuse = TRUE;

    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return 2;
    sock = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (sock == INVALID_SOCKET)
        return 2;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, (const char *)&reuse, sizeof reuse);
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(55555);
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    if (bind(sock, (const struct sockaddr *)&address, sizeof address) == SOCKET_ERROR)
        printf("refused %d\n", WSAGetLastError());
    else
        printf("bound\n");
    closesocket(sock);
    WSACleanup();
    return 0;
}
