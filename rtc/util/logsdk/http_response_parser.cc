#include "rtc/util/logsdk/http_response_parser.h"

#include <limits>

namespace vexo {
namespace http_response_parser {

constexpr char kContentLength[] = "Content-Length: ";
constexpr size_t kContentLengthSize = sizeof(kContentLength) - 1;

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' ||
         c == '\f';
}

// A whole unsigned decimal number, nothing else.
bool ParseUnsigned(const std::string& text, uint64_t* out) {
  if (text.empty())
    return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
      return false;
    value = value * 10 + digit;
  }
  *out = value;
  return true;
}

}  // namespace http_response_parser

HttpResponseReader::HttpResponseReader(Sink* sink) : sink_(sink) {}

bool HttpResponseReader::ReadStatusLine(const std::string& line,
                                        std::string* version,
                                        int32_t* status) {
  using http_response_parser::IsSpace;
  size_t pos = 0;
  while (pos < line.size() && IsSpace(line[pos]))
    ++pos;
  const size_t word_start = pos;
  while (pos < line.size() && !IsSpace(line[pos]))
    ++pos;
  *version = line.substr(word_start, pos - word_start);
  while (pos < line.size() && IsSpace(line[pos]))
    ++pos;
  bool negative = false;
  if (pos < line.size() && (line[pos] == '+' || line[pos] == '-')) {
    negative = line[pos] == '-';
    ++pos;
  }
  const size_t digits = pos;
  int64_t value = 0;
  while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') {
    value = value * 10 + (line[pos] - '0');
    if (value > std::numeric_limits<int32_t>::max())
      return false;
    ++pos;
  }
  if (pos == digits || version->compare(0, 5, "HTTP/") != 0)
    return false;
  *status = static_cast<int32_t>(negative ? -value : value);
  return true;
}

bool HttpResponseReader::ParseHeaders(const std::string& block,
                                      std::string* header_text,
                                      uint64_t* content_length) {
  using namespace http_response_parser;
  bool ok = true;
  size_t start = 0;
  while (start < block.size()) {
    const size_t end = block.find('\n', start);
    if (end == std::string::npos)
      break;
    const std::string line = block.substr(start, end - start);
    start = end + 1;
    if (line == "\r")
      break;
    header_text->append(line);
    if (line.compare(0, kContentLengthSize, kContentLength) == 0) {
      std::string value = line.substr(kContentLengthSize);
      if (!value.empty() && value.back() == '\r')
        value.pop_back();
      if (!ParseUnsigned(value, content_length))
        ok = false;
    }
  }
  return ok;
}

void HttpResponseReader::Feed(const char* data, size_t size) {
  if (stage_ == Stage::kDone || size == 0)
    return;
  buffer_.append(data, size);
  Process();
}

bool HttpResponseReader::End() {
  if (stage_ == Stage::kDone)
    return true;
  if (stage_ != Stage::kBody)
    return false;
  stage_ = Stage::kDone;
  sink_->OnComplete(status_);
  return true;
}

void HttpResponseReader::Process() {
  if (stage_ == Stage::kStatusLine) {
    const size_t end = buffer_.find("\r\n");
    if (end == std::string::npos ? buffer_.size() > kMaxHeadSize
                                 : end > kMaxHeadSize) {
      stage_ = Stage::kDone;
      sink_->OnInvalid("response status line too long");
      return;
    }
    if (end == std::string::npos)
      return;
    sink_->OnStatusLine();
    std::string version;
    const bool valid =
        ReadStatusLine(buffer_.substr(0, end), &version, &status_);
    if (!valid) {
      stage_ = Stage::kDone;
      sink_->OnInvalid("AsyncHttpClientImpl::HandleReadStatusLine, invalid: " +
                       version);
      return;
    }
    buffer_.erase(0, end + 2);
    stage_ = Stage::kHeaders;
  }
  if (stage_ == Stage::kHeaders) {
    // The header block ends with an empty line; with no header at all that
    // empty line follows the status line at once.
    size_t end;
    if (buffer_.compare(0, 2, "\r\n") == 0) {
      end = 0;
    } else {
      end = buffer_.find("\r\n\r\n");
      if (end != std::string::npos)
        end += 2;
    }
    if (end == std::string::npos ? buffer_.size() > kMaxHeadSize
                                 : end > kMaxHeadSize) {
      stage_ = Stage::kDone;
      sink_->OnInvalid("response headers too long");
      return;
    }
    if (end == std::string::npos)
      return;
    const bool ok = ParseHeaders(buffer_.substr(0, end + 2), &header_text_,
                                 &content_length_);
    buffer_.erase(0, end + 2);
    if (!ok) {
      stage_ = Stage::kDone;
      sink_->OnInvalid(header_text_);
      return;
    }
    stage_ = Stage::kBody;
    ConsumeBody();
    if (stage_ == Stage::kBody && bytes_received_ != 0 &&
        bytes_received_ == content_length_) {
      stage_ = Stage::kDone;
      sink_->OnComplete(status_);
    }
    return;
  }
  if (stage_ == Stage::kBody) {
    ConsumeBody();
    if (stage_ == Stage::kBody && bytes_received_ == content_length_) {
      stage_ = Stage::kDone;
      sink_->OnComplete(status_);
    }
  }
}

void HttpResponseReader::ConsumeBody() {
  if (buffer_.empty())
    return;
  std::string piece;
  piece.swap(buffer_);
  // Octets beyond an announced length are not the body: the response is
  // complete at that length, also when they arrived in the same read.
  if (content_length_ != 0) {
    const uint64_t left = content_length_ - bytes_received_;
    if (piece.size() > left)
      piece.resize(static_cast<size_t>(left));
  }
  if (piece.empty())
    return;
  bytes_received_ += piece.size();
  if (!sink_->OnBody(piece.data(), piece.size()))
    stage_ = Stage::kDone;
}

}  // namespace vexo
