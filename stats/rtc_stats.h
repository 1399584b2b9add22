// The statistics object model: a stats object has an id, a timestamp, a
// type identity with its type name, and members that are each either
// defined (with a value) or not. Plain values; no locks.
#ifndef STATS_RTC_STATS_H_
#define STATS_RTC_STATS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vexo {

// One member: a name, a defined flag and a value.
template <typename T>
class RTCStatsMember {
 public:
  explicit RTCStatsMember(const char* name) : name_(name) {}
  const char* name() const { return name_; }
  bool is_defined() const { return defined_; }
  const T& value() const { return value_; }
  // Sets the value and marks the member defined.
  RTCStatsMember& operator=(const T& value) {
    value_ = value;
    defined_ = true;
    return *this;
  }
  const T& operator*() const { return value_; }
  const T* operator->() const { return &value_; }

 private:
  const char* name_;
  bool defined_ = false;
  T value_{};
};

class RTCStats {
 public:
  RTCStats(const std::string& id, int64_t timestamp_us)
      : id_(id), timestamp_us_(timestamp_us) {}
  virtual ~RTCStats() = default;

  const std::string& id() const { return id_; }
  int64_t timestamp_us() const { return timestamp_us_; }
  // The kind's type name constant; its address is the type identity.
  virtual const char* type() const = 0;

  // Null when the object is of another kind.
  template <typename T>
  const T* cast_to() const {
    return type() == T::kType ? static_cast<const T*>(this) : nullptr;
  }

 private:
  std::string id_;
  int64_t timestamp_us_;
};

}  // namespace vexo

#endif  // STATS_RTC_STATS_H_
