#pragma once

#include "scripting/PVLHTTPConnection.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <thread>

// One serving thread of the web server for connections without TLS: it accepts on a
// listening socket of its own and serves its connections with non-blocking sockets and
// epoll, each connection's requests parsed where they lie in its read buffer and its
// answers written in order, pipelined ones together. A command's reply that comes on
// another thread reaches this one through an event descriptor.
//
// The rules are those of the other connections: each connection reads the shared secret
// anew before anything of it is read; a request whose target does not hold the secret is
// answered 403 and ends the connection; heads and bodies beyond the limits are answered
// 431 and 413, unreadable ones 400, and the connection ends; "Connection: close" (and
// HTTP/1.0 without keep-alive) ends it after the answer; connections idle for
// PVLWebServer::kIdleTimeoutSeconds are closed. A connection whose first request is a
// web-socket upgrade is handed, untouched, to the hook that serves web sockets.
class PVLWebServerPlain
{
public:
    struct Hooks
    {
        // The settings of the running server (none while it stops).
        std::function<std::shared_ptr<const PVLHTTPConnection::Settings>()> settings;
        // Reads the shared secret and gives it to the callback, on any thread.
        std::function<void(std::function<void(const std::optional<QString>&)>)> readSecret;
        PVLHTTPConnection::AsyncCommandRunner runCommand;
        // A connection found no secret while other machines can reach the server.
        std::function<void()> unguarded;
        // Takes over a connection (its descriptor) whose first request is a web-socket
        // upgrade; nothing of it has been read.
        std::function<void(int fd)> webSocket;
    };

    // Takes the listening socket (non-blocking), and closes it when it ends.
    PVLWebServerPlain(int listenFd, Hooks hooks);
    ~PVLWebServerPlain();
    PVLWebServerPlain(const PVLWebServerPlain&) = delete;
    PVLWebServerPlain& operator=(const PVLWebServerPlain&) = delete;

    // Starts the thread; false when the system refused what it needs.
    bool start();
    // Any thread: closes the connections idle at `now` (the program's clock).
    void closeIdle(double now);

private:
    class Loop;
    std::unique_ptr<Loop> m_loop;
    std::thread m_thread;
};
