/*
 * Builds the table of server replies, each paired with the result it must lead to. Small helpers
 * join raw bytes to an expected stored value, HTTP status or libcurl error, and the table's
 * lambdas call them afresh for each request, so that an id can go into the body. The makers are
 * plain function pointers, so these lambdas can capture nothing and use only their argument and
 * file-level constants.
 */
#include "hostile_replies.h"

#include <curl/curl.h>

namespace wire {

namespace {

const std::string ok = "HTTP/1.1 200 OK\r\n";

// Works out the stored text from the body: decoded as UTF-8, with line feeds removed and carriage
// returns kept. "a\nb\r\n" is expected as "ab\r".
Hostile value(std::string bytes, const std::string& body, bool endless = false)
{
    const QString stored =
        QString::fromUtf8(body.data(), static_cast<int>(body.size())).remove(QLatin1Char('\n'));
    return {{std::move(bytes), endless, false}, {Expected::Value, stored}};
}

// The code is given apart from the status line in the bytes, so the two must be kept in step by
// hand.
Hostile status(std::string bytes, int code)
{
    return {{std::move(bytes), false, false}, {Expected::Status, {}, code}};
}

Hostile failure(std::string bytes, CURLcode code, bool endless = false, bool reset = false)
{
    return {{std::move(bytes), endless, reset}, {Expected::Transfer, {}, 0, code}};
}

// The length counts raw bytes, before any decoding: the body "v0-7" gives "Content-Length: 4". The
// status line must bring its own CRLF.
std::string sized(const std::string& statusLine, const std::string& body)
{
    return statusLine + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

const std::vector<HostileCase> catalogue = {
    {"sized", 200, [](const std::string& id) { return value(sized(ok, "v" + id), "v" + id); }},
    {"chunked", 100,
     [](const std::string& id) {
         const std::string body = "c" + id;
         char size[16];
         // Chunk sizes are hexadecimal on the wire: a body of 10 bytes is announced as "a".
         std::snprintf(size, sizeof size, "%zx", body.size());
         return value(
             ok + "Transfer-Encoding: chunked\r\n\r\n" + size + "\r\n" + body + "\r\n0\r\n\r\n",
             body);
     }},
    {"close-delimited", 100,
     [](const std::string& id) { return value(ok + "Connection: close\r\n\r\nd" + id, "d" + id); }},
    {"no content", 50,
     [](const std::string&) { return value("HTTP/1.1 204 No Content\r\n\r\n", ""); }},
    {"line feeds, escapes, tabs and a bad byte", 50,
     [](const std::string& id) {
         // The lone 0xff is not valid UTF-8 and decodes to a replacement character. Content-Length
         // still counts it and the line feeds that the stored value loses.
         const std::string body = "a\nb\r\n\x1b[31m" + id + "\t\xff";
         return value(sized(ok, body), body);
     }},
    {"404", 100,
     [](const std::string&) { return status(sized("HTTP/1.1 404 Not Found\r\n", "no"), 404); }},
    {"302", 50,
     [](const std::string&) {
         // The Location tempts a client to follow it; the expected result is the 302 itself,
         // without a second request.
         return status("HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n",
                       302);
     }},
    {"500", 100,
     [](const std::string&) { return status(sized("HTTP/1.1 500 Oops\r\n", "down"), 500); }},
    {"final 101", 30,
     [](const std::string&) { return status(sized("HTTP/1.1 101 Switching\r\n", "up"), 101); }},
    {"100, then a close", 30,
     [](const std::string&) {
         // A 100 is only an interim reply, so closing after it leaves the request without a final
         // one.
         return failure("HTTP/1.1 100 Continue\r\n\r\n", CURLE_GOT_NOTHING);
     }},
    {"header line over 100 KB", 30,
     [](const std::string&) {
         return failure(ok + "X-Long: " + std::string(200 * 1024, 'h') + "\r\n" +
                            "Content-Length: 2\r\n\r\nok",
                        CURLE_RECV_ERROR);
     }},
    {"reply line over 100 KB", 30,
     [](const std::string&) {
         return failure("HTTP/1.1 200 " + std::string(200 * 1024, 'r') + "\r\n\r\n",
                        CURLE_RECV_ERROR);
     }},
    {"bad chunk", 30,
     [](const std::string&) {
         // "zz" is not a hexadecimal number, so no chunk length can be read from it.
         return failure(ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\nxx\r\n", CURLE_RECV_ERROR);
     }},
    {"close mid-reply", 30,
     [](const std::string&) {
         // Four of the 100 promised bytes arrive before the close.
         return failure(ok + "Content-Length: 100\r\n\r\nhalf", CURLE_PARTIAL_FILE);
     }},
    {"reset after the request", 30,
     [](const std::string&) { return failure("", CURLE_RECV_ERROR, false, true); }},
    {"close without a byte", 30, [](const std::string&) { return failure("", CURLE_GOT_NOTHING); }},
    {"no status line", 30,
     [](const std::string&) { return failure("garbage\r\n\r\n", CURLE_UNSUPPORTED_PROTOCOL); }},
    {"declared 1 GiB", 30,
     [](const std::string&) {
         // The declared length alone must end this transfer; the filler only keeps the server
         // sending until the client hangs up.
         return failure(ok + "Content-Length: 1073741824\r\n\r\n", CURLE_FILESIZE_EXCEEDED, true);
     }},
    // Each of these moves 16 MiB: rare, so that a long soak stays short.
    {"endless", 1,
     [](const std::string&) {
         // With no length declared, only the bytes received can show that the reply is too long.
         // The weights add up to 1051, so about one random pick in a thousand lands here.
         return failure(ok + "Connection: close\r\n\r\n", CURLE_WRITE_ERROR, true);
     }},
};

}  // namespace

const std::vector<HostileCase>& hostileCases() { return catalogue; }

}  // namespace wire
