// Reads one HTTP/1.0 response as the HTTP client receives it: the status
// line, the header block (its Content-Length) and the body, which ends when
// the announced number of octets arrived or when the peer closes. The body
// is handed on as it arrives and is not decoded (no chunked or content
// coding). Takes pointer and size, never reads past them, never throws.
//
// Not thread-safe: one request engine feeds it on its I/O thread.
#ifndef RTC_UTIL_LOGSDK_HTTP_RESPONSE_PARSER_H_
#define RTC_UTIL_LOGSDK_HTTP_RESPONSE_PARSER_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace vexo {

class HttpResponseReader {
 public:
  // Receives what the reader finds, on the feeding thread.
  class Sink {
   public:
    virtual ~Sink() = default;
    // The status line arrived (before it is checked).
    virtual void OnStatusLine() = 0;
    // Octets of the body, in order; false ends the reading (the sink has
    // completed the request itself).
    virtual bool OnBody(const char* data, size_t size) = 0;
    // The body is complete: by Content-Length, or by the end of the stream.
    virtual void OnComplete(int32_t status) = 0;
    // The response is not valid: `data` is the text the failure carries
    // (the status check's message, or the received header block).
    virtual void OnInvalid(const std::string& data) = 0;
  };

  // The longest status line and header block accepted: longer ones are
  // invalid (a server cannot make the client buffer without end).
  static constexpr size_t kMaxHeadSize = 64 * 1024;

  explicit HttpResponseReader(Sink* sink);

  // Takes the next received octets and reports what they complete. Nothing
  // happens once the response is done.
  void Feed(const char* data, size_t size);
  // The peer ended the stream. Returns true when that completed the
  // response (it had reached its body); false when the status line or the
  // headers were still missing, which the caller reports as its read error.
  bool End();

  bool done() const { return stage_ == Stage::kDone; }
  // True once the header block was read.
  bool in_body() const { return stage_ == Stage::kBody; }
  int32_t status() const { return status_; }
  // The Content-Length value, 0 when the response has none.
  uint64_t content_length() const { return content_length_; }
  uint64_t bytes_received() const { return bytes_received_; }
  // The header lines read, each with its carriage return, without the line
  // feeds.
  const std::string& header_text() const { return header_text_; }

  // The status line check: the first word must begin with "HTTP/" and be
  // followed by a decimal status. False otherwise, with `version` holding
  // the first word. `line` excludes the line feed.
  static bool ReadStatusLine(const std::string& line,
                             std::string* version,
                             int32_t* status);
  // The header lines up to the empty line: appends each line (with its
  // carriage return) to `header_text` and reads "Content-Length: " (exact
  // case, one space) as a whole unsigned decimal number. False when that
  // value is not one; the remaining lines are still read.
  static bool ParseHeaders(const std::string& block,
                           std::string* header_text,
                           uint64_t* content_length);

 private:
  enum class Stage { kStatusLine, kHeaders, kBody, kDone };

  void Process();
  void ConsumeBody();

  Sink* sink_;
  Stage stage_ = Stage::kStatusLine;
  std::string buffer_;
  int32_t status_ = 0;
  uint64_t content_length_ = 0;
  uint64_t bytes_received_ = 0;
  std::string header_text_;
};

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_HTTP_RESPONSE_PARSER_H_
