#ifndef BASE_RTC_STRING_UTILS_H_
#define BASE_RTC_STRING_UTILS_H_

#include <cstddef>
#include <string>
#include <vector>

namespace rtc {

// Number and value to text (printf forms: "%d", "%llu", "%g", "%p", ...).
std::string ToString(bool b);
std::string ToString(const char* s);
std::string ToString(const std::string& s);
std::string ToString(short s);
std::string ToString(unsigned short s);
std::string ToString(int s);
std::string ToString(unsigned int s);
std::string ToString(long int s);
std::string ToString(unsigned long int s);
std::string ToString(long long int s);
std::string ToString(unsigned long long int s);
std::string ToString(double t);
std::string ToString(long double t);
std::string ToString(const void* p);

// Exactly "true" or "false"; `b` is unchanged on failure.
bool FromString(const std::string& s, bool* b);

// "%x" of the value (negative values as their 32-bit two's complement).
std::string ToHex(int i);

// `s` preceded by fill characters up to `length`; unchanged when not shorter.
std::string LeftPad(char padding, unsigned length, std::string s);

// Without leading and trailing space, tab, line feed and carriage return.
std::string string_trim(const std::string& s);

// Replaces every occurrence of `search` from left to right; inserted text is
// not searched again. An empty search text changes nothing.
void replace_substrs(const char* search,
                     size_t search_len,
                     const char* replace,
                     size_t replace_len,
                     std::string* s);

// Copies at most buflen - 1 characters of `source` (up to its terminating
// zero when srclen is SIZE_UNKNOWN) and terminates; returns the count.
// 0 when buflen is 0.
constexpr size_t SIZE_UNKNOWN = static_cast<size_t>(-1);
size_t strcpyn(char* buffer,
               size_t buflen,
               const char* source,
               size_t srclen = SIZE_UNKNOWN);

// The non-empty pieces between delimiters (the list is cleared first).
size_t tokenize(const std::string& source,
                char delimiter,
                std::vector<std::string>* fields);
// tokenize() appended to `fields`; returns the new total.
size_t tokenize_append(const std::string& source,
                       char delimiter,
                       std::vector<std::string>* fields);
// Like tokenize(), but text between `start_mark` and `end_mark` stays one
// piece.
size_t tokenize_with_brackets(const std::string& source,
                              char delimiter,
                              char start_mark,
                              char end_mark,
                              std::vector<std::string>* fields);
// Every piece, empty ones included; an empty text gives one empty piece.
size_t split(const std::string& source,
             char delimiter,
             std::vector<std::string>* fields);
// The text before the first delimiter, and the rest after it and the
// delimiters that follow it directly. False (outputs untouched) when there
// is no delimiter.
bool tokenize_first(const std::string& source,
                    char delimiter,
                    std::string* token,
                    std::string* rest);
// The pieces with the delimiter between them.
std::string join(const std::vector<std::string>& source, char delimiter);
// The non-empty pieces between occurrences of `delimiter`.
std::vector<std::string> SplitString(const std::string& source,
                                     const std::string& delimiter);

// Appends printf-style text to `s`.
void StringAppendFormat(std::string* s, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));
std::string StringFormat(const char* fmt, ...)
    __attribute__((format(printf, 1, 2)));

}  // namespace rtc

#endif  // BASE_RTC_STRING_UTILS_H_
