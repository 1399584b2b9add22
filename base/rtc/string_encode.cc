#include "base/rtc/string_encode.h"

#include <vector>

namespace rtc {

namespace {

const char kHexDigits[] = "0123456789abcdef";

// Value of a hexadecimal digit, or -1.
int HexValue(char ch) {
  if (ch >= '0' && ch <= '9')
    return ch - '0';
  if (ch >= 'A' && ch <= 'F')
    return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f')
    return ch - 'a' + 10;
  return -1;
}

// Characters of the hex text of `srclen` octets (at least one).
size_t HexLength(size_t srclen, char delimiter) {
  return delimiter ? srclen * 3 - 1 : srclen * 2;
}

// Writes the hex text of `srclen` octets (HexLength characters, no
// terminator) to `out`; returns the number of characters.
size_t EncodeHex(char* out,
                 const char* csource,
                 size_t srclen,
                 char delimiter) {
  const unsigned char* source = reinterpret_cast<const unsigned char*>(csource);
  size_t pos = 0;
  for (size_t i = 0; i < srclen; ++i) {
    out[pos++] = kHexDigits[(source[i] >> 4) & 0xF];
    out[pos++] = kHexDigits[source[i] & 0xF];
    if (delimiter && i + 1 < srclen)
      out[pos++] = delimiter;
  }
  return pos;
}

}  // namespace

size_t hex_encode_with_delimiter(char* buffer,
                                 size_t buflen,
                                 const char* source,
                                 size_t srclen,
                                 char delimiter) {
  if (buffer == nullptr || buflen == 0)
    return 0;
  // With a delimiter: 3 per octet (the last one's delimiter place holds the
  // terminating zero). Without: 2 per octet plus the zero.
  size_t needed = delimiter ? srclen * 3 : srclen * 2 + 1;
  if (buflen < needed)
    return 0;
  size_t len = EncodeHex(buffer, source, srclen, delimiter);
  buffer[len] = '\0';
  return len;
}

std::string hex_encode_with_delimiter(const char* source,
                                      size_t srclen,
                                      char delimiter) {
  std::string out;
  if (srclen == 0)
    return out;
  out.resize(HexLength(srclen, delimiter));
  EncodeHex(&out[0], source, srclen, delimiter);
  return out;
}

std::string hex_encode(const char* source, size_t srclen) {
  return hex_encode_with_delimiter(source, srclen, 0);
}

std::string hex_encode(const std::string& str) {
  return hex_encode(str.data(), str.size());
}

size_t hex_decode_with_delimiter(char* cbuffer,
                                 size_t buflen,
                                 const char* source,
                                 size_t srclen,
                                 char delimiter) {
  if (cbuffer == nullptr || buflen == 0)
    return 0;
  size_t needed = delimiter ? (srclen + 1) / 3 : srclen / 2;
  if (buflen < needed)
    return 0;
  if (srclen > 0 && source == nullptr)
    return 0;
  unsigned char* buffer = reinterpret_cast<unsigned char*>(cbuffer);
  size_t srcpos = 0;
  size_t bufpos = 0;
  while (srcpos < srclen) {
    if (srclen - srcpos < 2)
      return 0;  // An odd digit at the end.
    int h1 = HexValue(source[srcpos]);
    int h2 = HexValue(source[srcpos + 1]);
    if (h1 < 0 || h2 < 0)
      return 0;
    if (bufpos >= buflen)
      return 0;
    buffer[bufpos++] = static_cast<unsigned char>((h1 << 4) | h2);
    srcpos += 2;
    if (delimiter && srclen - srcpos > 1) {
      if (source[srcpos] != delimiter)
        return 0;
      ++srcpos;
    }
  }
  return bufpos;
}

size_t hex_decode(char* buffer,
                  size_t buflen,
                  const char* source,
                  size_t srclen) {
  return hex_decode_with_delimiter(buffer, buflen, source, srclen, 0);
}

size_t url_decode(char* buffer,
                  size_t buflen,
                  const char* source,
                  size_t srclen) {
  if (buffer == nullptr)
    return srclen + 1;
  if (buflen == 0)
    return 0;
  size_t srcpos = 0;
  size_t bufpos = 0;
  // One place always stays free for the terminating zero.
  while (srcpos < srclen && bufpos + 1 < buflen) {
    unsigned char ch = static_cast<unsigned char>(source[srcpos++]);
    if (ch == '+') {
      buffer[bufpos++] = ' ';
    } else if (ch == '%' && srcpos + 2 <= srclen &&
               HexValue(source[srcpos]) >= 0 &&
               HexValue(source[srcpos + 1]) >= 0) {
      buffer[bufpos++] = static_cast<char>((HexValue(source[srcpos]) << 4) |
                                           HexValue(source[srcpos + 1]));
      srcpos += 2;
    } else {
      buffer[bufpos++] = static_cast<char>(ch);
    }
  }
  buffer[bufpos] = '\0';
  return bufpos;
}

std::string s_transform(const std::string& source, Transform t) {
  size_t maxlen = t(nullptr, 0, source.data(), source.length());
  std::vector<char> buffer(maxlen > 0 ? maxlen : 1);
  size_t len = t(buffer.data(), buffer.size(), source.data(), source.length());
  return std::string(buffer.data(), len);
}

}  // namespace rtc
