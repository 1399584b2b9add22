// StreamStatsRecord: the statistics of one stream and one media kind for
// one collection cycle, one optional slot per field of the stream
// information telemetry message (stats/stream_stats/stream_stats_fields.h), at
// positions 0 to 800 in ascending field-number order.
//
// A slot holds a shared, immutable value of the field's kind, or nothing
// (not reported). Setting a slot always allocates a new value and releases
// the one held before; a stored value is never modified, so a finished
// record can be handed on and read without copying its values. Records are
// moved, never copied: moving leaves every slot of the source empty.
//
// Typed access by position is checked when compiling (Set<P> only accepts
// the slot's exact value type); runtime access by position or field number
// checks the kind and fails with false / nullptr and one log line.
// Not thread-safe: one record belongs to one thread at a time.
#ifndef STATS_STREAM_STATS_STREAM_STATS_RECORD_H_
#define STATS_STREAM_STATS_STREAM_STATS_RECORD_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "rtc/util/logsdk/telemetry_event_args.h"
#include "stats/stream_stats/stream_stats_fields.h"

namespace vexo {

// Automatic screen-content mode (field 1182).
enum class SccMode : int32_t {
  kUnknown = 0,
  kVideo = 1,
  kScreen = 2,
};

// The telemetry field's own type.
enum class StreamFieldSchemaType {
  kUInt32,
  kInt32,
  kInt64,
  kDouble,
  kFloat,
  kBool,
  kString,
  kEnum,
};

// What a slot holds (per element for a list slot).
enum class StreamFieldKind {
  kInt32,
  kUInt32,
  kInt64,
  kUInt64,
  kDouble,
  kBool,
  kText,
  kSccMode,
};

struct StreamFieldInfo {
  int number;
  int position;
  StreamFieldSchemaType schema_type;
  StreamFieldKind kind;
  bool list;
  const char* name;
};

inline constexpr int kStreamStatsFieldCount = 801;

namespace stream_stats_internal {
// Schema type tokens of the field list, spelled as written there.
struct SchemaTypes {
  static constexpr StreamFieldSchemaType kuint32_ =
      StreamFieldSchemaType::kUInt32;
  static constexpr StreamFieldSchemaType kint32_ =
      StreamFieldSchemaType::kInt32;
  static constexpr StreamFieldSchemaType kint64_ =
      StreamFieldSchemaType::kInt64;
  static constexpr StreamFieldSchemaType kdouble_ =
      StreamFieldSchemaType::kDouble;
  static constexpr StreamFieldSchemaType kfloat_ =
      StreamFieldSchemaType::kFloat;
  static constexpr StreamFieldSchemaType kbool_ = StreamFieldSchemaType::kBool;
  static constexpr StreamFieldSchemaType kstring_ =
      StreamFieldSchemaType::kString;
  static constexpr StreamFieldSchemaType kenum_ = StreamFieldSchemaType::kEnum;
};
}  // namespace stream_stats_internal

#define VEXO_STREAM_FIELD_INFO(number, position, schema, kind, list, name) \
  StreamFieldInfo{number,                                                  \
                  position,                                                \
                  stream_stats_internal::SchemaTypes::k##schema##_,        \
                  StreamFieldKind::k##kind,                                \
                  list,                                                    \
                  #name},

inline constexpr std::array<StreamFieldInfo, kStreamStatsFieldCount>
    kStreamFields = {{VEXO_STREAM_STATS_FIELDS(VEXO_STREAM_FIELD_INFO)}};
#undef VEXO_STREAM_FIELD_INFO

// Positions by field name: stream_field::room_id is the slot of field 310.
namespace stream_field {
#define VEXO_STREAM_FIELD_POSITION(number, position, schema, kind, list, name) \
  name = position,
enum StreamFieldPosition : int {
  VEXO_STREAM_STATS_FIELDS(VEXO_STREAM_FIELD_POSITION)
};
#undef VEXO_STREAM_FIELD_POSITION
}  // namespace stream_field

// The field at a position (0..800), or nullptr.
const StreamFieldInfo* StreamFieldAt(int position);
// The field with a telemetry field number, or nullptr.
const StreamFieldInfo* FindStreamFieldByNumber(int number);
// The field with a name as the list spells it, or nullptr.
const StreamFieldInfo* FindStreamFieldByName(std::string_view name);

namespace stream_stats_internal {
template <StreamFieldKind K>
struct ElementOf;
template <>
struct ElementOf<StreamFieldKind::kInt32> {
  using type = int32_t;
};
template <>
struct ElementOf<StreamFieldKind::kUInt32> {
  using type = uint32_t;
};
template <>
struct ElementOf<StreamFieldKind::kInt64> {
  using type = int64_t;
};
template <>
struct ElementOf<StreamFieldKind::kUInt64> {
  using type = uint64_t;
};
template <>
struct ElementOf<StreamFieldKind::kDouble> {
  using type = double;
};
template <>
struct ElementOf<StreamFieldKind::kBool> {
  using type = bool;
};
template <>
struct ElementOf<StreamFieldKind::kText> {
  using type = std::string;
};
template <>
struct ElementOf<StreamFieldKind::kSccMode> {
  using type = SccMode;
};

template <int P>
struct ValueAt {
  static_assert(P >= 0 && P < kStreamStatsFieldCount, "no such slot");
  using Element = typename ElementOf<kStreamFields[P].kind>::type;
  using type =
      std::conditional_t<kStreamFields[P].list, std::vector<Element>, Element>;
};

// Kind and list flag of a runtime value type.
template <typename T>
struct KindOf {
  static constexpr bool kKnown = false;
};
#define VEXO_STREAM_KIND_OF(T, K)               \
  template <>                                   \
  struct KindOf<T> {                            \
    static constexpr bool kKnown = true;        \
    static constexpr StreamFieldKind kKind = K; \
    static constexpr bool kList = false;        \
  };                                            \
  template <>                                   \
  struct KindOf<std::vector<T>> {               \
    static constexpr bool kKnown = true;        \
    static constexpr StreamFieldKind kKind = K; \
    static constexpr bool kList = true;         \
  };
VEXO_STREAM_KIND_OF(int32_t, StreamFieldKind::kInt32)
VEXO_STREAM_KIND_OF(uint32_t, StreamFieldKind::kUInt32)
VEXO_STREAM_KIND_OF(int64_t, StreamFieldKind::kInt64)
VEXO_STREAM_KIND_OF(uint64_t, StreamFieldKind::kUInt64)
VEXO_STREAM_KIND_OF(double, StreamFieldKind::kDouble)
VEXO_STREAM_KIND_OF(bool, StreamFieldKind::kBool)
VEXO_STREAM_KIND_OF(std::string, StreamFieldKind::kText)
VEXO_STREAM_KIND_OF(SccMode, StreamFieldKind::kSccMode)
#undef VEXO_STREAM_KIND_OF

// Logs one line naming the slot and returns false.
bool ReportKindMismatch(int position, const char* operation);
}  // namespace stream_stats_internal

// The value type of the slot at position P.
template <int P>
using StreamFieldValue = typename stream_stats_internal::ValueAt<P>::type;

class StreamStatsRecord : public StreamsInfoArgs {
 public:
  StreamStatsRecord() = default;
  StreamStatsRecord(StreamStatsRecord&&) noexcept = default;
  StreamStatsRecord& operator=(StreamStatsRecord&&) noexcept = default;
  StreamStatsRecord(const StreamStatsRecord&) = delete;
  StreamStatsRecord& operator=(const StreamStatsRecord&) = delete;

  // Stores a new value in slot P; V must be the slot's exact value type.
  template <int P, typename V>
  void Set(V&& value) {
    static_assert(std::is_same_v<std::decay_t<V>, StreamFieldValue<P>>,
                  "value type differs from the slot's type");
    slots_[P] =
        std::make_shared<const StreamFieldValue<P>>(std::forward<V>(value));
  }
  template <int P>
  const StreamFieldValue<P>* Get() const {
    return static_cast<const StreamFieldValue<P>*>(slots_[P].get());
  }

  // Runtime forms: false / nullptr (and one log line for a kind mismatch)
  // when the position is out of range or T is not the slot's value type.
  template <typename T>
  bool SetAt(int position, T value) {
    if (!Matches<T>(position))
      return stream_stats_internal::ReportKindMismatch(position, "SetAt");
    slots_[position] = std::make_shared<const T>(std::move(value));
    return true;
  }
  template <typename T>
  const T* GetAt(int position) const {
    if (!Matches<T>(position)) {
      stream_stats_internal::ReportKindMismatch(position, "GetAt");
      return nullptr;
    }
    return static_cast<const T*>(slots_[position].get());
  }
  template <typename T>
  const T* GetByNumber(int number) const {
    const StreamFieldInfo* field = FindStreamFieldByNumber(number);
    return field ? GetAt<T>(field->position) : nullptr;
  }

  bool Has(int position) const {
    return position >= 0 && position < kStreamStatsFieldCount &&
           slots_[position] != nullptr;
  }
  // The shared value of a slot (empty when absent), for handing on.
  std::shared_ptr<const void> SharedAt(int position) const {
    return Has(position) ? slots_[position] : nullptr;
  }
  // Number of slots that hold a value.
  int PresentCount() const;
  // Empties every slot.
  void Clear();
  // The present slots for the telemetry writer, in slot (field-number)
  // order; the automatic screen-content mode goes as its number.
  void ForEachValue(StreamsInfoValueSink& sink) const override;

 private:
  template <typename T>
  static bool Matches(int position) {
    using Kind = stream_stats_internal::KindOf<T>;
    if constexpr (!Kind::kKnown) {
      return false;
    } else {
      const StreamFieldInfo* field = StreamFieldAt(position);
      return field && field->kind == Kind::kKind && field->list == Kind::kList;
    }
  }

  std::array<std::shared_ptr<const void>, kStreamStatsFieldCount> slots_;
};

// List-field setters: copy the list into a newly allocated shared list and
// store it in the slot; an empty list is stored (the slot is then present).
// The template forms check the slot's type when compiling; the runtime forms
// return false with one log line when the slot is not a list of that type.
template <int P>
void SetUInt32ListField(StreamStatsRecord& record,
                        const std::vector<uint32_t>& list) {
  record.Set<P>(std::vector<uint32_t>(list));
}
template <int P>
void SetInt32ListField(StreamStatsRecord& record,
                       const std::vector<int32_t>& list) {
  record.Set<P>(std::vector<int32_t>(list));
}
template <int P>
void SetDoubleListField(StreamStatsRecord& record,
                        const std::vector<double>& list) {
  record.Set<P>(std::vector<double>(list));
}
template <int P>
void SetInt64ListField(StreamStatsRecord& record,
                       const std::vector<int64_t>& list) {
  record.Set<P>(std::vector<int64_t>(list));
}
template <int P>
void SetTextListField(StreamStatsRecord& record,
                      const std::vector<std::string>& list) {
  record.Set<P>(std::vector<std::string>(list));
}
template <int P>
void SetBoolListField(StreamStatsRecord& record,
                      const std::vector<bool>& list) {
  record.Set<P>(std::vector<bool>(list));
}

bool SetUInt32ListField(StreamStatsRecord& record,
                        int position,
                        const std::vector<uint32_t>& list);
bool SetInt32ListField(StreamStatsRecord& record,
                       int position,
                       const std::vector<int32_t>& list);
bool SetDoubleListField(StreamStatsRecord& record,
                        int position,
                        const std::vector<double>& list);
bool SetInt64ListField(StreamStatsRecord& record,
                       int position,
                       const std::vector<int64_t>& list);
bool SetTextListField(StreamStatsRecord& record,
                      int position,
                      const std::vector<std::string>& list);
bool SetBoolListField(StreamStatsRecord& record,
                      int position,
                      const std::vector<bool>& list);

}  // namespace vexo

#endif  // STATS_STREAM_STATS_STREAM_STATS_RECORD_H_
