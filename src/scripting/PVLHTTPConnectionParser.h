#pragma once

#include <cstddef>
#include <string_view>

// Reads one HTTP/1.x request where it lies in a connection's read buffer, without copying:
// the request line, the header fields the server looks at, and a body announced by
// "Content-Length". The views point into the buffer and stay valid while it is unchanged.
//
// Line ends may be CRLF or LF; empty lines before a request line are passed over. A head
// larger than kMaxHeadBytes or with more than kMaxHeaderFields fields is refused with
// 431, one that cannot be read (no request line of three parts, a field without a name,
// a bad or contradicting length, a body in chunks) with 400, and a body larger than the
// limit given with 413.
class PVLHTTPConnectionParser
{
public:
    static constexpr std::size_t kMaxHeadBytes = 32 * 1024;
    static constexpr int kMaxHeaderFields = 100;

    enum class Status
    {
        // More bytes are needed; `needed` tells how many in all when the head is known.
        Incomplete,
        Complete,
        // The connection must be answered `refusal` and closed.
        Refused
    };

    struct Request
    {
        std::string_view method;
        // The request target exactly as sent.
        std::string_view target;
        std::string_view host;
        std::string_view origin;
        std::string_view contentType;
        std::string_view body;
        bool http10 = false;
        // The connection stays open after the answer: HTTP/1.1 unless "Connection: close",
        // HTTP/1.0 only with "Connection: keep-alive".
        bool keepAlive = true;
        // "Upgrade: websocket".
        bool webSocket = false;
        // Bytes this request takes in the buffer: line ends before it, head and body.
        std::size_t size = 0;
    };

    struct Result
    {
        Status status = Status::Incomplete;
        int refusal = 0;
        // With Incomplete: the bytes the whole request takes once its head is known, else 0.
        std::size_t needed = 0;
    };

    // Parses the request at the start of data[0, size).
    static Result parse(const char* data, std::size_t size, std::size_t maxBodyBytes, Request* request);
};
