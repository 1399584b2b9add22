#ifndef BASE_RTC_BASE64_H_
#define BASE_RTC_BASE64_H_

#include <stddef.h>

#include <string>
#include <vector>

namespace rtc {

// Decode flags: one parse mode, one padding mode and one termination mode
// combined with OR (see Base64 below).
typedef int Base64DecodeFlags;

// Base64 (RFC 4648, standard alphabet, "=" padding). Encoding never fails;
// decoding reports malformed input by returning false.
class Base64 {
 public:
  enum : Base64DecodeFlags {
    // Parse: which characters are allowed between the data characters.
    DO_PARSE_STRICT = 1,  // Only alphabet and pad characters.
    DO_PARSE_WHITE = 2,   // Whitespace is skipped.
    DO_PARSE_ANY = 3,     // Illegal characters and misplaced pads are skipped.
    DO_PARSE_MASK = 3,

    // Padding.
    DO_PAD_YES = 4,  // Required.
    DO_PAD_ANY = 8,  // Optional.
    DO_PAD_NO = 12,  // Not allowed; "=" counts as an illegal character.
    DO_PAD_MASK = 12,

    // Termination.
    DO_TERM_BUFFER = 16,  // The whole input must be consumed.
    DO_TERM_CHAR = 32,    // Decoding may stop at a character boundary.
    DO_TERM_ANY = 48,     // Decoding may stop anywhere.
    DO_TERM_MASK = 48,

    DO_STRICT = DO_PARSE_STRICT | DO_PAD_YES | DO_TERM_BUFFER,  // 21
    // Used for PEM bodies.
    DO_PEM = DO_PARSE_WHITE | DO_PAD_ANY | DO_TERM_BUFFER,  // 26
    DO_LAX = DO_PARSE_ANY | DO_PAD_ANY | DO_TERM_CHAR,
  };

  // True for the 64 alphabet characters ("=" is not one of them).
  static bool IsBase64Char(char ch);
  // True when every character is an alphabet character (empty text too).
  static bool IsBase64Encoded(const std::string& str);
  // The alphabet character after `ch`, cyclic. False outside the alphabet.
  static bool GetNextBase64Char(char ch, char* next_ch);

  static void EncodeFromArray(const void* data,
                              size_t len,
                              std::string* result);
  static std::string Encode(const std::string& data) {
    std::string result;
    EncodeFromArray(data.data(), data.size(), &result);
    return result;
  }

  // Decodes `len` characters of `data`. On return `result` holds the decoded
  // octets and `data_used` (when not null) the number of characters consumed.
  static bool DecodeFromArray(const char* data,
                              size_t len,
                              Base64DecodeFlags flags,
                              std::string* result,
                              size_t* data_used);
  static bool DecodeFromArray(const char* data,
                              size_t len,
                              Base64DecodeFlags flags,
                              std::vector<char>* result,
                              size_t* data_used);
  static bool DecodeFromArray(const char* data,
                              size_t len,
                              Base64DecodeFlags flags,
                              std::vector<unsigned char>* result,
                              size_t* data_used);

  static bool Decode(const std::string& data,
                     Base64DecodeFlags flags,
                     std::string* result,
                     size_t* data_used) {
    return DecodeFromArray(data.data(), data.size(), flags, result, data_used);
  }
  // Strict decode; the empty text on failure.
  static std::string Decode(const std::string& data, Base64DecodeFlags flags) {
    std::string result;
    if (!Decode(data, flags, &result, nullptr))
      result.clear();
    return result;
  }

 private:
  template <typename T>
  static bool DecodeFromArrayTemplate(const char* data,
                                      size_t len,
                                      Base64DecodeFlags flags,
                                      T* result,
                                      size_t* data_used);
  static size_t GetNextQuantum(Base64DecodeFlags parse_flags,
                               bool illegal_pads,
                               const char* data,
                               size_t len,
                               size_t* dpos,
                               unsigned char qbuf[4],
                               bool* padded);
};

}  // namespace rtc

#endif  // BASE_RTC_BASE64_H_
