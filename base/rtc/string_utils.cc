#include "base/rtc/string_utils.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace rtc {

namespace {

constexpr size_t kNumberBufferSize = 32;

template <typename T>
std::string FormatNumber(const char* format, T value) {
  char buf[kNumberBufferSize];
  const int len = std::snprintf(buf, sizeof(buf), format, value);
  if (len < 0)
    return std::string();
  return std::string(buf, std::min(static_cast<size_t>(len), sizeof(buf) - 1));
}

bool IsTrimmed(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

void StringAppendFormatV(std::string* s, const char* fmt, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int len = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (len <= 0)
    return;
  const size_t old_size = s->size();
  s->resize(old_size + static_cast<size_t>(len) + 1);
  std::vsnprintf(&(*s)[old_size], static_cast<size_t>(len) + 1, fmt, args);
  s->resize(old_size + static_cast<size_t>(len));
}

}  // namespace

std::string ToString(bool b) {
  return b ? "true" : "false";
}
std::string ToString(const char* s) {
  return s ? std::string(s) : std::string();
}
std::string ToString(const std::string& s) {
  return s;
}
std::string ToString(short s) {
  return FormatNumber("%hd", s);
}
std::string ToString(unsigned short s) {
  return FormatNumber("%hu", s);
}
std::string ToString(int s) {
  return FormatNumber("%d", s);
}
std::string ToString(unsigned int s) {
  return FormatNumber("%u", s);
}
std::string ToString(long int s) {
  return FormatNumber("%ld", s);
}
std::string ToString(unsigned long int s) {
  return FormatNumber("%lu", s);
}
std::string ToString(long long int s) {
  return FormatNumber("%lld", s);
}
std::string ToString(unsigned long long int s) {
  return FormatNumber("%llu", s);
}
std::string ToString(double t) {
  return FormatNumber("%g", t);
}
std::string ToString(long double t) {
  return FormatNumber("%Lg", t);
}
std::string ToString(const void* p) {
  return FormatNumber("%p", p);
}

bool FromString(const std::string& s, bool* b) {
  if (s == "false") {
    *b = false;
    return true;
  }
  if (s == "true") {
    *b = true;
    return true;
  }
  return false;
}

std::string ToHex(int i) {
  return FormatNumber("%x", static_cast<unsigned>(i));
}

std::string LeftPad(char padding, unsigned length, std::string s) {
  if (s.length() >= length)
    return s;
  return std::string(length - s.length(), padding) + s;
}

std::string string_trim(const std::string& s) {
  size_t first = 0;
  while (first < s.size() && IsTrimmed(s[first]))
    ++first;
  size_t last = s.size();
  while (last > first && IsTrimmed(s[last - 1]))
    --last;
  return s.substr(first, last - first);
}

void replace_substrs(const char* search,
                     size_t search_len,
                     const char* replace,
                     size_t replace_len,
                     std::string* s) {
  if (search_len == 0)
    return;
  size_t pos = 0;
  while ((pos = s->find(search, pos, search_len)) != std::string::npos) {
    s->replace(pos, search_len, replace, replace_len);
    pos += replace_len;
  }
}

size_t strcpyn(char* buffer, size_t buflen, const char* source, size_t srclen) {
  if (buflen == 0)
    return 0;
  if (srclen == SIZE_UNKNOWN)
    srclen = std::strlen(source);
  if (srclen >= buflen)
    srclen = buflen - 1;
  std::memcpy(buffer, source, srclen);
  buffer[srclen] = 0;
  return srclen;
}

size_t tokenize(const std::string& source,
                char delimiter,
                std::vector<std::string>* fields) {
  fields->clear();
  size_t last = 0;
  for (size_t i = 0; i < source.length(); ++i) {
    if (source[i] == delimiter) {
      if (i != last)
        fields->push_back(source.substr(last, i - last));
      last = i + 1;
    }
  }
  if (last != source.length())
    fields->push_back(source.substr(last, source.length() - last));
  return fields->size();
}

size_t tokenize_append(const std::string& source,
                       char delimiter,
                       std::vector<std::string>* fields) {
  if (!fields)
    return 0;
  std::vector<std::string> new_fields;
  tokenize(source, delimiter, &new_fields);
  fields->insert(fields->end(), new_fields.begin(), new_fields.end());
  return fields->size();
}

size_t tokenize_with_brackets(const std::string& source,
                              char delimiter,
                              char start_mark,
                              char end_mark,
                              std::vector<std::string>* fields) {
  if (!fields)
    return 0;
  fields->clear();

  std::string remain_source = source;
  while (!remain_source.empty()) {
    const size_t start_pos = remain_source.find(start_mark);
    if (start_pos == std::string::npos)
      break;
    const size_t end_pos = remain_source.find(end_mark, start_pos + 1);
    if (end_pos == std::string::npos)
      break;

    // The text before the start mark, less its last character (the
    // delimiter that separates it from the bracketed piece).
    if (start_pos > 0)
      tokenize_append(remain_source.substr(0, start_pos - 1), delimiter,
                      fields);

    fields->push_back(
        remain_source.substr(start_pos + 1, end_pos - start_pos - 1));
    remain_source = remain_source.substr(end_pos + 1);
  }

  return tokenize_append(remain_source, delimiter, fields);
}

size_t split(const std::string& source,
             char delimiter,
             std::vector<std::string>* fields) {
  fields->clear();
  size_t last = 0;
  for (size_t i = 0; i < source.length(); ++i) {
    if (source[i] == delimiter) {
      fields->push_back(source.substr(last, i - last));
      last = i + 1;
    }
  }
  fields->push_back(source.substr(last, source.length() - last));
  return fields->size();
}

bool tokenize_first(const std::string& source,
                    char delimiter,
                    std::string* token,
                    std::string* rest) {
  const size_t left_pos = source.find(delimiter);
  if (left_pos == std::string::npos)
    return false;
  size_t right_pos = left_pos + 1;
  while (right_pos < source.size() && source[right_pos] == delimiter)
    ++right_pos;
  *token = source.substr(0, left_pos);
  *rest = source.substr(right_pos);
  return true;
}

std::string join(const std::vector<std::string>& source, char delimiter) {
  if (source.empty())
    return std::string();
  size_t total = source.size() - 1;
  for (const std::string& piece : source)
    total += piece.size();
  std::string joined;
  joined.reserve(total);
  for (size_t i = 0; i < source.size(); ++i) {
    if (i > 0)
      joined.push_back(delimiter);
    joined.append(source[i]);
  }
  return joined;
}

std::vector<std::string> SplitString(const std::string& source,
                                     const std::string& delimiter) {
  std::vector<std::string> fields;
  if (delimiter.empty()) {
    if (!source.empty())
      fields.push_back(source);
    return fields;
  }
  size_t start = 0;
  size_t pos;
  while ((pos = source.find(delimiter, start)) != std::string::npos) {
    if (pos > start)
      fields.push_back(source.substr(start, pos - start));
    start = pos + 1;
  }
  if (start < source.size())
    fields.push_back(source.substr(start));
  return fields;
}

void StringAppendFormat(std::string* s, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  StringAppendFormatV(s, fmt, args);
  va_end(args);
}

std::string StringFormat(const char* fmt, ...) {
  std::string s;
  va_list args;
  va_start(args, fmt);
  StringAppendFormatV(&s, fmt, args);
  va_end(args);
  return s;
}

}  // namespace rtc
