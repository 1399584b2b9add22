#ifndef BASE_RTC_STRING_ENCODE_H_
#define BASE_RTC_STRING_ENCODE_H_

#include <stddef.h>

#include <string>

namespace rtc {

// Hexadecimal text of octets: two lower-case digits per octet. Decoding
// accepts both cases. A delimiter of 0 means "no delimiter".
std::string hex_encode(const char* source, size_t srclen);
std::string hex_encode(const std::string& str);
std::string hex_encode_with_delimiter(const char* source,
                                      size_t srclen,
                                      char delimiter);

// Writes the text and a terminating zero into `buffer`. Returns the number of
// characters written, or 0 when the buffer is too small.
size_t hex_encode_with_delimiter(char* buffer,
                                 size_t buflen,
                                 const char* source,
                                 size_t srclen,
                                 char delimiter);

// Returns the number of octets decoded into `cbuffer`, 0 on any error (odd
// digit count, a non-digit, a wrong delimiter, a buffer too small).
size_t hex_decode_with_delimiter(char* cbuffer,
                                 size_t buflen,
                                 const char* source,
                                 size_t srclen,
                                 char delimiter);
size_t hex_decode(char* buffer,
                  size_t buflen,
                  const char* source,
                  size_t srclen);

// Decodes "+" to a space and "%XY" to the octet XY. With a null buffer returns
// the size a caller must provide (srclen + 1). Otherwise writes at most
// buflen - 1 characters plus a terminating zero and returns the number of
// characters written.
size_t url_decode(char* buffer,
                  size_t buflen,
                  const char* source,
                  size_t srclen);

// A buffer-to-buffer transform with the calling convention of url_decode.
typedef size_t (*Transform)(char* buffer,
                            size_t buflen,
                            const char* source,
                            size_t srclen);

// Runs `t` over the whole text and returns its output.
std::string s_transform(const std::string& source, Transform t);

}  // namespace rtc

#endif  // BASE_RTC_STRING_ENCODE_H_
