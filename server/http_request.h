// Recognition of a web request arriving on the command port. A page in the user's browser
// can send one to 127.0.0.1:55555 without any permission; its bytes must never be taken
// as commands.
#ifndef CAPTURE_HTTP_REQUEST_H
#define CAPTURE_HTTP_REQUEST_H

// True when the first bytes a connection delivered open an HTTP request: a request line
// (an upper-case method such as GET or POST followed by a space) or a Host: header line.
// Bytes that begin with a command word are never a request, whatever follows them.
bool LooksLikeHttpRequest(const char *received, int length);

#endif
