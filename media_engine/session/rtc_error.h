// The error record that every fallible peer-connection operation returns: a
// type and a message. Callers log a failure as the message followed by
// " (" the type name ")".
#ifndef MEDIA_ENGINE_SESSION_RTC_ERROR_H_
#define MEDIA_ENGINE_SESSION_RTC_ERROR_H_

#include <string>
#include <string_view>
#include <utility>

namespace vexo {

enum class RTCErrorType : int32_t {
  NONE = 0,
  UNSUPPORTED_OPERATION = 1,
  UNSUPPORTED_PARAMETER = 2,
  INVALID_PARAMETER = 3,
  INVALID_RANGE = 4,
  SYNTAX_ERROR = 5,
  INVALID_STATE = 6,
  INVALID_MODIFICATION = 7,
  NETWORK_ERROR = 8,
  RESOURCE_EXHAUSTED = 9,
  INTERNAL_ERROR = 10,
};

// The name of a type ("NONE", "SYNTAX_ERROR", ...); empty for a value outside
// the enumeration.
std::string_view ToString(RTCErrorType type);

class RTCError {
 public:
  RTCError() = default;
  explicit RTCError(RTCErrorType type) : type_(type) {}
  RTCError(RTCErrorType type, std::string message)
      : type_(type), message_(std::move(message)) {}
  RTCError(const RTCError&) = default;
  RTCError& operator=(const RTCError&) = default;
  // A move takes the message and leaves the source's message empty.
  RTCError(RTCError&& other) noexcept
      : type_(other.type_), message_(std::move(other.message_)) {
    other.message_.clear();
  }
  RTCError& operator=(RTCError&& other) noexcept {
    if (this != &other) {
      type_ = other.type_;
      message_ = std::move(other.message_);
      other.message_.clear();
    }
    return *this;
  }

  // The success value: type NONE, empty message.
  static RTCError OK() { return RTCError(); }

  RTCErrorType type() const { return type_; }
  void set_type(RTCErrorType type) { type_ = type; }
  const char* message() const { return message_.c_str(); }
  void set_message(std::string message) { message_ = std::move(message); }
  bool ok() const { return type_ == RTCErrorType::NONE; }

 private:
  RTCErrorType type_ = RTCErrorType::NONE;
  std::string message_;
};

// An error or a value.
template <typename T>
class RTCErrorOr {
 public:
  RTCErrorOr(RTCError error) : error_(std::move(error)) {}  // NOLINT
  RTCErrorOr(T value) : value_(std::move(value)) {}         // NOLINT
  bool ok() const { return error_.ok(); }
  const RTCError& error() const { return error_; }
  RTCError MoveError() { return std::move(error_); }
  const T& value() const { return value_; }
  T& value() { return value_; }
  T MoveValue() { return std::move(value_); }

 private:
  RTCError error_;
  T value_{};
};

}  // namespace vexo

#endif  // MEDIA_ENGINE_SESSION_RTC_ERROR_H_
