#include "rtc/util/logsdk/http_response_parser.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace vexo {
namespace http_response_parser {

constexpr size_t kMaxHeadSize = 64 * 1024;

// Position of the first "\r\n" at or after `from`, or `size`.
size_t FindCrlf(const char* data, size_t size, size_t from) {
  for (size_t i = from; i + 1 < size; ++i) {
    if (data[i] == '\r' && data[i + 1] == '\n')
      return i;
  }
  return size;
}

bool EqualsIgnoreCase(const char* a, size_t a_size, const char* b) {
  size_t b_size = std::strlen(b);
  if (a_size != b_size)
    return false;
  for (size_t i = 0; i < a_size; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

void Trim(const char** data, size_t* size) {
  while (*size > 0 && (**data == ' ' || **data == '\t')) {
    ++*data;
    --*size;
  }
  while (*size > 0 && ((*data)[*size - 1] == ' ' || (*data)[*size - 1] == '\t'))
    --*size;
}

// Decimal digits only; false on anything else or above `limit`.
bool ParseDecimal(const char* data,
                  size_t size,
                  uint64_t limit,
                  uint64_t* out) {
  if (size == 0)
    return false;
  uint64_t value = 0;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] < '0' || data[i] > '9')
      return false;
    value = value * 10 + static_cast<uint64_t>(data[i] - '0');
    if (value > limit)
      return false;
  }
  *out = value;
  return true;
}

// Hexadecimal chunk size, stopping at ';' (chunk extensions are ignored).
bool ParseChunkSize(const char* data,
                    size_t size,
                    uint64_t limit,
                    uint64_t* out) {
  uint64_t value = 0;
  size_t digits = 0;
  for (size_t i = 0; i < size && data[i] != ';'; ++i) {
    char c = data[i];
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else if (c == ' ' || c == '\t')
      continue;
    else
      return false;
    value = value * 16 + static_cast<uint64_t>(digit);
    if (value > limit)
      return false;
    ++digits;
  }
  if (digits == 0)
    return false;
  *out = value;
  return true;
}

// Decodes a chunked body starting at `pos`.
HttpParseResult ParseChunked(const char* data,
                             size_t size,
                             size_t pos,
                             size_t max_body,
                             std::string* body) {
  body->clear();
  while (true) {
    size_t end = FindCrlf(data, size, pos);
    if (end == size)
      return HttpParseResult::kNeedMore;
    uint64_t chunk = 0;
    if (!ParseChunkSize(data + pos, end - pos, max_body, &chunk))
      return HttpParseResult::kError;
    pos = end + 2;
    if (chunk == 0) {
      // Trailer lines up to an empty line.
      while (true) {
        size_t line_end = FindCrlf(data, size, pos);
        if (line_end == size)
          return HttpParseResult::kNeedMore;
        if (line_end == pos)
          return HttpParseResult::kComplete;
        pos = line_end + 2;
      }
    }
    if (chunk > max_body - body->size())
      return HttpParseResult::kError;
    if (size - pos < chunk + 2)
      return HttpParseResult::kNeedMore;
    body->append(data + pos, static_cast<size_t>(chunk));
    pos += static_cast<size_t>(chunk);
    if (data[pos] != '\r' || data[pos + 1] != '\n')
      return HttpParseResult::kError;
    pos += 2;
  }
}

}  // namespace http_response_parser

int32_t ParseHttpStatusLine(const char* data, size_t size) {
  // "HTTP/1.x SP 3DIGIT [SP reason]"
  static const char kPrefix[] = "HTTP/1.";
  const size_t prefix = sizeof(kPrefix) - 1;
  if (size < prefix + 5 || std::memcmp(data, kPrefix, prefix) != 0)
    return -1;
  if (data[prefix] < '0' || data[prefix] > '9' || data[prefix + 1] != ' ')
    return -1;
  size_t pos = prefix + 2;
  if (size - pos < 3)
    return -1;
  uint64_t code = 0;
  if (!http_response_parser::ParseDecimal(data + pos, 3, 999, &code) ||
      code < 100)
    return -1;
  if (size - pos > 3 && data[pos + 3] != ' ' && data[pos + 3] != '\r')
    return -1;
  return static_cast<int32_t>(code);
}

HttpParseResult ParseHttpResponse(const char* data,
                                  size_t size,
                                  bool at_eof,
                                  size_t max_body,
                                  HttpResponse* response) {
  namespace p = http_response_parser;
  // The head ends at the first empty line.
  size_t head_end = size;
  for (size_t i = 0; i + 3 < size; ++i) {
    if (std::memcmp(data + i, "\r\n\r\n", 4) == 0) {
      head_end = i;
      break;
    }
  }
  if (head_end == size) {
    if (size > p::kMaxHeadSize)
      return HttpParseResult::kError;
    return at_eof ? HttpParseResult::kError : HttpParseResult::kNeedMore;
  }
  if (head_end > p::kMaxHeadSize)
    return HttpParseResult::kError;
  size_t line_end = p::FindCrlf(data, head_end + 2, 0);
  int32_t status = ParseHttpStatusLine(data, line_end);
  if (status < 0)
    return HttpParseResult::kError;

  bool chunked = false;
  bool has_length = false;
  uint64_t length = 0;
  size_t pos = line_end + 2;
  while (pos < head_end) {
    size_t end = p::FindCrlf(data, head_end + 2, pos);
    const char* line = data + pos;
    size_t line_size = end - pos;
    const char* colon =
        static_cast<const char*>(std::memchr(line, ':', line_size));
    if (!colon)
      return HttpParseResult::kError;
    size_t name_size = static_cast<size_t>(colon - line);
    const char* value = colon + 1;
    size_t value_size = line_size - name_size - 1;
    p::Trim(&value, &value_size);
    if (p::EqualsIgnoreCase(line, name_size, "Content-Length")) {
      uint64_t parsed = 0;
      if (!p::ParseDecimal(value, value_size, max_body + 1, &parsed))
        return HttpParseResult::kError;
      if (has_length && parsed != length)
        return HttpParseResult::kError;
      has_length = true;
      length = parsed;
    } else if (p::EqualsIgnoreCase(line, name_size, "Transfer-Encoding")) {
      // Only "chunked" (as the last coding) is understood.
      static const char kChunked[] = "chunked";
      const size_t n = sizeof(kChunked) - 1;
      if (value_size < n ||
          !p::EqualsIgnoreCase(value + value_size - n, n, kChunked))
        return HttpParseResult::kError;
      chunked = true;
    }
    pos = end + 2;
  }

  size_t body_start = head_end + 4;
  // 1xx, 204 and 304 carry no body.
  if ((status >= 100 && status < 200) || status == 204 || status == 304) {
    response->status = status;
    response->body.clear();
    return HttpParseResult::kComplete;
  }
  if (chunked) {
    HttpParseResult result =
        p::ParseChunked(data, size, body_start, max_body, &response->body);
    if (result == HttpParseResult::kNeedMore && at_eof)
      return HttpParseResult::kError;
    if (result == HttpParseResult::kComplete)
      response->status = status;
    return result;
  }
  size_t available = size - body_start;
  if (has_length) {
    if (length > max_body)
      return HttpParseResult::kError;
    if (available < length)
      return at_eof ? HttpParseResult::kError : HttpParseResult::kNeedMore;
    response->status = status;
    response->body.assign(data + body_start, static_cast<size_t>(length));
    return HttpParseResult::kComplete;
  }
  if (available > max_body)
    return HttpParseResult::kError;
  if (!at_eof)
    return HttpParseResult::kNeedMore;
  response->status = status;
  response->body.assign(data + body_start, available);
  return HttpParseResult::kComplete;
}

}  // namespace vexo
