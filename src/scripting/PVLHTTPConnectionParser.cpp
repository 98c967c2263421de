/*
 * Reads one HTTP request from the start of a byte buffer and reports it as complete, incomplete or
 * refused with a status. The parser works in one pass: request line, header fields up to an empty
 * line, then a body of the announced length. No position is kept between calls, so after an
 * incomplete result the caller passes the same bytes again with more behind them. The request is
 * cleared first and filled as lines are read, so its fields describe a whole request only when the
 * result is complete.
 */
#include "scripting/PVLHTTPConnectionParser.h"

#include <cstring>
#include <optional>

namespace {

using Status = PVLHTTPConnectionParser::Status;
using Result = PVLHTTPConnectionParser::Result;

// Shortens the view at both ends without copying, so the result points into the same bytes as the
// argument. Text of blanks only becomes empty.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

char lower(char c)
{
    // ASCII letters only, independent of the locale; other bytes pass through unchanged.
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Case-insensitive equality with a lower-case literal.
bool is(std::string_view text, std::string_view lowerCase)
{
    if (text.size() != lowerCase.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (lower(text[i]) != lowerCase[i])
            return false;
    return true;
}

bool containsWord(std::string_view text, std::string_view lowerCase)
{
    if (lowerCase.size() > text.size())
        return false;
    // Matches at any position, not just at word boundaries, so a list such as "h2c, WebSocket" is
    // found too.
    for (std::size_t at = 0; at + lowerCase.size() <= text.size(); ++at)
        if (is(text.substr(at, lowerCase.size()), lowerCase))
            return true;
    return false;
}

// A length of decimal digits only; nothing when it is none or too large to mean anything.
std::optional<std::size_t> decimal(std::string_view text)
{
    // Eighteen digits stay below 10^18, so the sum cannot overflow a 64-bit size. Leading zeros
    // count as digits here.
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    std::size_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + std::size_t(c - '0');
    }
    return value;
}

Result refused(int status)
{
    return Result{Status::Refused, status, 0};
}

} // namespace

PVLHTTPConnectionParser::Result PVLHTTPConnectionParser::parse(const char* data, std::size_t size,
                                                               std::size_t maxBodyBytes, Request* request)
{
    *request = Request();
    std::size_t start = 0;
    // Line ends left before a request are skipped and do not count towards the head limit, which
    // is measured from `start`.
    while (start < size && (data[start] == '\r' || data[start] == '\n'))
        ++start;
    if (start == size)
        return Result{};

    // The request line.
    std::size_t at = start;
    // Gives the next line without its LF or CRLF and moves `at` behind it. Without a line end it
    // returns false and leaves `at` alone.
    const auto nextLine = [&](std::string_view* line) {
        const auto* end = static_cast<const char*>(std::memchr(data + at, '\n', size - at));
        if (!end)
            return false;
        std::size_t length = std::size_t(end - (data + at));
        if (length > 0 && data[at + length - 1] == '\r')
            --length;
        *line = std::string_view(data + at, length);
        at = std::size_t(end - data) + 1;
        return true;
    };
    const auto incomplete = [&]() {
        // An unfinished head is refused once it exceeds the limit, so a client that never ends it
        // cannot make the buffer grow without bound.
        return size - start > kMaxHeadBytes ? refused(431) : Result{};
    };
    std::string_view line;
    if (!nextLine(&line))
        return incomplete();
    const std::size_t firstBlank = line.find(' ');
    const std::size_t secondBlank = firstBlank == std::string_view::npos ? firstBlank : line.find(' ', firstBlank + 1);
    // Exactly two blanks must separate three parts, with method and target not empty: "GET  /
    // HTTP/1.1" is refused for its doubled blank.
    if (firstBlank == 0 || secondBlank == std::string_view::npos || secondBlank == firstBlank + 1 ||
        line.find(' ', secondBlank + 1) != std::string_view::npos)
        return at - start > kMaxHeadBytes ? refused(431) : refused(400);
    request->method = line.substr(0, firstBlank);
    request->target = line.substr(firstBlank + 1, secondBlank - firstBlank - 1);
    const std::string_view version = line.substr(secondBlank + 1);
    if (version.substr(0, 5) != "HTTP/")
        return at - start > kMaxHeadBytes ? refused(431) : refused(400);
    request->http10 = version == "HTTP/1.0";

    // The header fields, up to an empty line.
    std::optional<std::size_t> length;
    bool close = false;
    bool keepAlive = false;
    int fields = 0;
    for (;;) {
        if (!nextLine(&line))
            return incomplete();
        if (at - start > kMaxHeadBytes)
            return refused(431);
        if (line.empty())
            break;
        // The continuation's text is dropped, and it adds nothing to the field count, though its
        // bytes count towards the head limit.
        if (line.front() == ' ' || line.front() == '\t')
            continue; // a folded continuation of the field before
        if (++fields > kMaxHeaderFields)
            return refused(431);
        const std::size_t colon = line.find(':');
        if (colon == 0 || colon == std::string_view::npos)
            return refused(400);
        const std::string_view name = trimmed(line.substr(0, colon));
        const std::string_view value = trimmed(line.substr(colon + 1));
        switch (lower(name.empty() ? '\0' : name.front())) {
        case 'h':
            if (is(name, "host"))
                request->host = value;
            break;
        case 'o':
            if (is(name, "origin"))
                request->origin = value;
            break;
        case 'c':
            if (is(name, "content-length")) {
                const std::optional<std::size_t> n = decimal(value);
                // A repeated length is accepted only when it agrees with the first, since two
                // different ones would leave the end of the body ambiguous.
                if (!n || (length && *length != *n))
                    return refused(400);
                length = n;
            } else if (is(name, "content-type")) {
                request->contentType = value;
            } else if (is(name, "connection")) {
                // A list of options: "keep-alive, Upgrade".
                std::string_view rest = value;
                while (!rest.empty()) {
                    const std::size_t comma = rest.find(',');
                    const std::string_view option = trimmed(rest.substr(0, comma));
                    close = close || is(option, "close");
                    keepAlive = keepAlive || is(option, "keep-alive");
                    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
                }
            }
            break;
        case 't':
            if (is(name, "transfer-encoding"))
                return refused(400); // a body in chunks: no request of this server has one
            break;
        case 'u':
            if (is(name, "upgrade") && containsWord(value, "websocket"))
                request->webSocket = true;
            break;
        default:
            break;
        }
    }
    // "close" wins over "keep-alive". With neither, HTTP/1.0 closes and other versions stay open.
    request->keepAlive = !close && (!request->http10 || keepAlive);
    const std::size_t body = length.value_or(0);
    if (body > maxBodyBytes)
        return refused(413);
    // The third value is the total buffer size needed: a 100-byte head announcing 20 bytes gives
    // 120. Subtracting is sound because `at` never passes `size`.
    if (size - at < body)
        return Result{Status::Incomplete, 0, at + body};
    request->body = std::string_view(data + at, body);
    // Counts from the start of the buffer, skipped line ends included, so the next request begins
    // at this offset.
    request->size = at + body;
    return Result{Status::Complete, 0, 0};
}
