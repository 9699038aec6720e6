"""Connections that are not the client: a web page's HTTP requests and connections that close
before a command are turned away unread, and the client that connects afterwards is served.
On Windows no other program can bind the server's port while it runs.
"""

import re
import socket
import subprocess
import unittest

from harness import (CLOSING_LINES, DONE, END_LINE, HOST, PORT, SMALL, TERMINATED, TIMEOUT,
                     UNDEFINED_LINE, WINDOWS, ServerTestCase, windows_program_command)

# A command stream that a 32-byte receive can land on at any offset, in a request's body.
COMMANDS_BODY = b"Get1" * 16 + b"End0" * 16


def post(path):
    """A POST as curl sends it, with the commands in its body."""
    return (b"POST %s HTTP/1.1\r\nHost: 127.0.0.1:55555\r\nUser-Agent: curl/7.88.1\r\n"
            b"Accept: */*\r\nContent-Length: %d\r\n"
            b"Content-Type: application/x-www-form-urlencoded\r\n\r\n%s"
            % (path, len(COMMANDS_BODY), COMMANDS_BODY))


REQUESTS = [post(b"/a"), post(b"/ab"), post(b"/abc"), post(b"/abcd"),
            b"GET / HTTP/1.1\r\nHost: 127.0.0.1:55555\r\nAccept: text/html\r\n\r\n"]


def not_a_client_line(why):
    return re.compile(r"\tNot a client: 127\.0\.0\.1:\d+ %s; waiting for the client\n" % why)


HTTP_LINE = not_a_client_line("sent an HTTP request, ignored")
NO_COMMAND_LINE = not_a_client_line(
    r"(closed without a command|failed before a command \(recv\(\) failed: \d+\))")


class WebRequestTest(ServerTestCase):
    def turned_away(self, server, data):
        """Sends data on a new connection; it must be closed without a reply."""
        mark = len(server.lines)
        visitor = self.connect(server)
        if data:
            visitor.send(data)
        else:
            visitor.close()
        end = server.wait_for_line(HTTP_LINE if data else NO_COMMAND_LINE, start=mark)
        if data:
            self.assertEqual(visitor.recv_until_closed(), b"")
        return server.lines[mark:end + 1]

    def serve_client(self, server):
        client = self.connect(server)
        self.capture(server, client, b"Get1", 1)
        client.send(b"End")
        self.assertEqual(client.recv_exact(len(TERMINATED)), TERMINATED)
        self.assertEqual(server.wait_exit(), 0)
        self.assertEqual(server.lines[-3:], [END_LINE] + CLOSING_LINES)

    def test_http_requests_are_turned_away_unread(self):
        server = self.start_server(SMALL)
        server.wait_ready()
        for request in REQUESTS:
            with self.subTest(request=request[:12]):
                self.assertLines(self.turned_away(server, request), [HTTP_LINE])
        self.assertEqual(self.tiff_files(), [])
        self.assertNotIn("tictoc:\n", server.output)
        self.serve_client(server)

    def test_connections_without_a_command_are_not_the_client(self):
        server = self.start_server(SMALL)
        server.wait_ready()
        self.assertLines(self.turned_away(server, b""), [NO_COMMAND_LINE])
        # A reset connection: its accept or its first receive fails (Windows may drop it
        # before the accept, silently).
        mark = len(server.lines)
        self.connect(server).reset()
        # A command split over receives makes its sender the client, as any bytes do.
        client = self.connect(server)
        for part in (b"Ge", b"t1"):
            mark = len(server.lines)
            client.send(part)
            server.wait_for_line(UNDEFINED_LINE, start=mark)
        self.capture(server, client, b"Get2", 2)
        self.assertLessEqual(len([line for line in server.lines[mark:]
                                  if NO_COMMAND_LINE.fullmatch(line)]), 1)
        client.close()
        self.assertEqual(server.wait_exit(), 0)

    @unittest.skipUnless(WINDOWS, "Windows only: Linux refuses a second listener anyway")
    def test_no_other_program_binds_the_port(self):
        server = self.start_server(SMALL)
        server.wait_ready()
        binder = subprocess.run(windows_program_command("port_binder"), capture_output=True,
                                timeout=60)
        self.assertRegex(binder.stdout.decode(), r"^refused \d+")
        self.serve_client(server)


if __name__ == "__main__":
    unittest.main()
