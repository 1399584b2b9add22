// The statistics object model. A stats object has an id, a timestamp in
// microseconds, one static type name and an ordered list of named members,
// each either defined (holding a value) or not. Objects have no lock: one
// thread fills an object before it is added to a report, readers only read.
#ifndef STATS_MODEL_RTC_STATS_H_
#define STATS_MODEL_RTC_STATS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vexo {

// Value kinds of members. The codes are stable: readers store and compare
// them. 1, 2, 9 (bool sequence) and 13 (uint64 sequence) name no member kind.
enum class StatsMemberKind : int {
  kBool = 0,
  kInt32 = 3,
  kUint32 = 4,
  kInt64 = 5,
  kUint64 = 6,
  kDouble = 7,
  kString = 8,
  kSequenceInt32 = 10,
  kSequenceUint32 = 11,
  kSequenceInt64 = 12,
  kSequenceDouble = 14,
  kSequenceString = 15,
};

// Writes `text` as the inside of a JSON string (RFC 8259): quote, backslash
// and control characters are escaped, every other byte is copied.
void AppendJsonEscaped(const std::string& text, std::string* out);
void AppendJsonEscaped(const char* text, std::string* out);

class RTCStatsMemberBase {
 public:
  virtual ~RTCStatsMemberBase() = default;

  // A pointer to a static text; copies share it.
  const char* name() const { return name_; }
  bool is_defined() const { return is_defined_; }

  virtual StatsMemberKind kind() const = 0;
  virtual bool is_sequence() const = 0;
  virtual bool is_string() const = 0;
  virtual bool is_standardized() const { return true; }
  // Same kind, same standardized answer, and either both undefined or both
  // defined with equal values (a NaN equals nothing). Names are not compared.
  virtual bool Equals(const RTCStatsMemberBase& other) const = 0;
  // "%d", "%u", "%lld", "%llu", "%g", "true"/"false", the text, or a
  // sequence "[ a,b]" of those.
  virtual std::string ValueToString() const = 0;
  // As ValueToString, except: 64-bit integers and doubles as "%.16g" (NaN
  // and infinities as 0), and texts escaped for a JSON string.
  virtual std::string ValueToJson() const = 0;

 protected:
  RTCStatsMemberBase(const char* name, bool is_defined)
      : name_(name), is_defined_(is_defined) {}
  RTCStatsMemberBase(const RTCStatsMemberBase&) = default;
  RTCStatsMemberBase& operator=(const RTCStatsMemberBase&) = default;

  const char* name_;
  bool is_defined_;
};

namespace rtc_stats_internal {

// Kind, flags and text forms of each value type a member may hold.
template <typename T>
struct MemberTraits;

#define VEXO_STATS_MEMBER_TRAITS(T, KIND, SEQ, STR)                 \
  template <>                                                       \
  struct MemberTraits<T> {                                          \
    static constexpr StatsMemberKind kKind = StatsMemberKind::KIND; \
    static constexpr bool kIsSequence = SEQ;                        \
    static constexpr bool kIsString = STR;                          \
    static std::string ToString(const T& value);                    \
    static std::string ToJson(const T& value);                      \
    static bool Equals(const T& a, const T& b);                     \
  };

VEXO_STATS_MEMBER_TRAITS(bool, kBool, false, false)
VEXO_STATS_MEMBER_TRAITS(int32_t, kInt32, false, false)
VEXO_STATS_MEMBER_TRAITS(uint32_t, kUint32, false, false)
VEXO_STATS_MEMBER_TRAITS(int64_t, kInt64, false, false)
VEXO_STATS_MEMBER_TRAITS(uint64_t, kUint64, false, false)
VEXO_STATS_MEMBER_TRAITS(double, kDouble, false, false)
VEXO_STATS_MEMBER_TRAITS(std::string, kString, false, true)
VEXO_STATS_MEMBER_TRAITS(std::vector<int32_t>, kSequenceInt32, true, false)
VEXO_STATS_MEMBER_TRAITS(std::vector<uint32_t>, kSequenceUint32, true, false)
VEXO_STATS_MEMBER_TRAITS(std::vector<int64_t>, kSequenceInt64, true, false)
VEXO_STATS_MEMBER_TRAITS(std::vector<double>, kSequenceDouble, true, false)
VEXO_STATS_MEMBER_TRAITS(std::vector<std::string>, kSequenceString, true, false)

#undef VEXO_STATS_MEMBER_TRAITS

}  // namespace rtc_stats_internal

// One member holding a value of type T. Assigning a value defines it.
template <typename T>
class RTCStatsMember : public RTCStatsMemberBase {
 public:
  using Traits = rtc_stats_internal::MemberTraits<T>;

  explicit RTCStatsMember(const char* name)
      : RTCStatsMemberBase(name, false), value_() {}
  // A member defined from construction on.
  RTCStatsMember(const char* name, const T& value)
      : RTCStatsMemberBase(name, true), value_(value) {}
  RTCStatsMember(const RTCStatsMember&) = default;
  // Copies the value and the defined flag; the name stays.
  RTCStatsMember& operator=(const RTCStatsMember& other) {
    is_defined_ = other.is_defined_;
    value_ = other.value_;
    return *this;
  }

  RTCStatsMember& operator=(const T& value) {
    value_ = value;
    is_defined_ = true;
    return *this;
  }
  RTCStatsMember& operator=(T&& value) {
    value_ = std::move(value);
    is_defined_ = true;
    return *this;
  }

  const T& value() const { return value_; }
  const T& operator*() const { return value_; }
  const T* operator->() const { return &value_; }

  StatsMemberKind kind() const override { return Traits::kKind; }
  bool is_sequence() const override { return Traits::kIsSequence; }
  bool is_string() const override { return Traits::kIsString; }
  bool Equals(const RTCStatsMemberBase& other) const override {
    if (other.kind() != kind() ||
        other.is_standardized() != is_standardized()) {
      return false;
    }
    if (!is_defined() || !other.is_defined())
      return is_defined() == other.is_defined();
    return Traits::Equals(value_,
                          static_cast<const RTCStatsMember<T>&>(other).value_);
  }
  std::string ValueToString() const override {
    return Traits::ToString(value_);
  }
  std::string ValueToJson() const override { return Traits::ToJson(value_); }

 private:
  T value_;
};

// A member that is not part of the standard statistics identifiers; it
// behaves like RTCStatsMember<T> except for is_standardized().
template <typename T>
class RTCNonStandardStatsMember : public RTCStatsMember<T> {
 public:
  explicit RTCNonStandardStatsMember(const char* name)
      : RTCStatsMember<T>(name) {}
  RTCNonStandardStatsMember(const RTCNonStandardStatsMember&) = default;
  RTCNonStandardStatsMember& operator=(const RTCNonStandardStatsMember&) =
      default;
  using RTCStatsMember<T>::operator=;

  bool is_standardized() const override { return false; }
};

// Base of every stats type. A concrete type holds its members as public
// fields and lists them through CollectMembers, after its base's members.
class RTCStats {
 public:
  RTCStats(const std::string& id, int64_t timestamp_us)
      : id_(id), timestamp_us_(timestamp_us) {}
  RTCStats(std::string&& id, int64_t timestamp_us)
      : id_(std::move(id)), timestamp_us_(timestamp_us) {}
  virtual ~RTCStats() = default;

  // An independent copy of the same concrete type.
  virtual std::unique_ptr<RTCStats> copy() const = 0;
  // The type's static name text; its address is the type identity.
  virtual const char* type() const = 0;

  const std::string& id() const { return id_; }
  int64_t timestamp_us() const { return timestamp_us_; }

  // The listed members in list order; they live as long as this object.
  std::vector<const RTCStatsMemberBase*> Members() const {
    return CollectMembers(0);
  }
  // {"type":..,"id":..,"timestamp":..,<defined members>}; texts escaped.
  std::string ToJson() const;

  // Null when the object is of another kind.
  template <typename T>
  const T* cast_to() const {
    return type() == T::kType ? static_cast<const T*>(this) : nullptr;
  }

 protected:
  RTCStats(const RTCStats&) = default;
  RTCStats& operator=(const RTCStats&) = delete;

  // The base's list with room for `additional_capacity` more entries; a
  // type reserves its own count plus what its derived types ask for.
  virtual std::vector<const RTCStatsMemberBase*> CollectMembers(
      size_t additional_capacity) const {
    std::vector<const RTCStatsMemberBase*> members;
    members.reserve(additional_capacity);
    return members;
  }

 private:
  std::string id_;
  int64_t timestamp_us_;
};

}  // namespace vexo

#endif  // STATS_MODEL_RTC_STATS_H_
