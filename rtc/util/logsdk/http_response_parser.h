// Reads one HTTP/1.x response from the octets received so far: the status
// line, the headers, and a body framed by Content-Length, by chunked
// transfer coding, or by the end of the connection. Takes pointer and size,
// never reads past them, never throws.
#ifndef RTC_UTIL_LOGSDK_HTTP_RESPONSE_PARSER_H_
#define RTC_UTIL_LOGSDK_HTTP_RESPONSE_PARSER_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace vexo {

enum class HttpParseResult {
  kNeedMore,  // the response is not complete yet
  kComplete,  // status and body are filled
  kError,     // not a valid response (or too large)
};

struct HttpResponse {
  int32_t status = 0;
  std::string body;
};

// `at_eof`: the peer closed the connection after these octets, which ends a
// body without Content-Length or chunked framing and makes any other
// incomplete response an error. Headers over 64 KiB, or a body over
// `max_body` octets, are an error.
HttpParseResult ParseHttpResponse(const char* data,
                                  size_t size,
                                  bool at_eof,
                                  size_t max_body,
                                  HttpResponse* response);

// The status of a response head ("HTTP/1.1 200 Connection established"):
// the code, or -1 when the line is not a status line.
int32_t ParseHttpStatusLine(const char* data, size_t size);

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_HTTP_RESPONSE_PARSER_H_
