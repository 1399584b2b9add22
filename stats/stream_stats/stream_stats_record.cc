#include "stats/stream_stats/stream_stats_record.h"

#include <algorithm>

#include "base/rtc/logging.h"

namespace vexo {

namespace {

// Positions in field-number order make the number lookup a binary search.
constexpr bool FieldsAreInNumberOrder() {
  for (int i = 0; i < kStreamStatsFieldCount; ++i) {
    if (kStreamFields[i].position != i)
      return false;
    if (i > 0 && kStreamFields[i - 1].number >= kStreamFields[i].number)
      return false;
  }
  return true;
}
static_assert(FieldsAreInNumberOrder(),
              "stream fields must be listed by ascending number");

template <typename T>
bool SetListAt(StreamStatsRecord& record,
               int position,
               const std::vector<T>& list) {
  return record.SetAt<std::vector<T>>(position, std::vector<T>(list));
}

}  // namespace

namespace stream_stats_internal {

bool ReportKindMismatch(int position, const char* operation) {
  const StreamFieldInfo* field = StreamFieldAt(position);
  if (field) {
    RTC_LOG_M(LM_ENGINE, LS_WARNING)
        << "StreamStatsRecord::" << operation << ", wrong value type for "
        << field->name << " (field " << field->number << ")";
  } else {
    RTC_LOG_M(LM_ENGINE, LS_WARNING) << "StreamStatsRecord::" << operation
                                     << ", no slot at position " << position;
  }
  return false;
}

}  // namespace stream_stats_internal

const StreamFieldInfo* StreamFieldAt(int position) {
  if (position < 0 || position >= kStreamStatsFieldCount)
    return nullptr;
  return &kStreamFields[position];
}

const StreamFieldInfo* FindStreamFieldByNumber(int number) {
  auto it = std::lower_bound(
      kStreamFields.begin(), kStreamFields.end(), number,
      [](const StreamFieldInfo& f, int n) { return f.number < n; });
  if (it == kStreamFields.end() || it->number != number)
    return nullptr;
  return &*it;
}

const StreamFieldInfo* FindStreamFieldByName(std::string_view name) {
  for (const StreamFieldInfo& field : kStreamFields) {
    if (name == field.name)
      return &field;
  }
  return nullptr;
}

int StreamStatsRecord::PresentCount() const {
  return static_cast<int>(std::count_if(
      slots_.begin(), slots_.end(),
      [](const std::shared_ptr<const void>& slot) { return slot != nullptr; }));
}

void StreamStatsRecord::Clear() {
  for (auto& slot : slots_)
    slot.reset();
}

bool SetUInt32ListField(StreamStatsRecord& record,
                        int position,
                        const std::vector<uint32_t>& list) {
  return SetListAt(record, position, list);
}

bool SetInt32ListField(StreamStatsRecord& record,
                       int position,
                       const std::vector<int32_t>& list) {
  return SetListAt(record, position, list);
}

bool SetDoubleListField(StreamStatsRecord& record,
                        int position,
                        const std::vector<double>& list) {
  return SetListAt(record, position, list);
}

bool SetInt64ListField(StreamStatsRecord& record,
                       int position,
                       const std::vector<int64_t>& list) {
  return SetListAt(record, position, list);
}

bool SetTextListField(StreamStatsRecord& record,
                      int position,
                      const std::vector<std::string>& list) {
  return SetListAt(record, position, list);
}

bool SetBoolListField(StreamStatsRecord& record,
                      int position,
                      const std::vector<bool>& list) {
  return SetListAt(record, position, list);
}

void StreamStatsRecord::ForEachValue(StreamsInfoValueSink& sink) const {
  for (int i = 0; i < kStreamStatsFieldCount; ++i) {
    const void* value = slots_[i].get();
    if (!value)
      continue;
    const StreamFieldInfo& field = kStreamFields[i];
    const int number = field.number;
    if (field.list) {
      switch (field.kind) {
        case StreamFieldKind::kInt32:
          sink.OnInt32List(number,
                           *static_cast<const std::vector<int32_t>*>(value));
          break;
        case StreamFieldKind::kUInt32:
          sink.OnUInt32List(number,
                            *static_cast<const std::vector<uint32_t>*>(value));
          break;
        case StreamFieldKind::kInt64:
          sink.OnInt64List(number,
                           *static_cast<const std::vector<int64_t>*>(value));
          break;
        case StreamFieldKind::kDouble:
          sink.OnDoubleList(number,
                            *static_cast<const std::vector<double>*>(value));
          break;
        case StreamFieldKind::kBool:
          sink.OnBoolList(number,
                          *static_cast<const std::vector<bool>*>(value));
          break;
        case StreamFieldKind::kText:
          sink.OnTextList(number,
                          *static_cast<const std::vector<std::string>*>(value));
          break;
        case StreamFieldKind::kUInt64:
        case StreamFieldKind::kSccMode:
          // No list field holds these kinds.
          break;
      }
      continue;
    }
    switch (field.kind) {
      case StreamFieldKind::kInt32:
        sink.OnInt32(number, *static_cast<const int32_t*>(value));
        break;
      case StreamFieldKind::kUInt32:
        sink.OnUInt32(number, *static_cast<const uint32_t*>(value));
        break;
      case StreamFieldKind::kInt64:
        sink.OnInt64(number, *static_cast<const int64_t*>(value));
        break;
      case StreamFieldKind::kUInt64:
        sink.OnInt64(
            number, static_cast<int64_t>(*static_cast<const uint64_t*>(value)));
        break;
      case StreamFieldKind::kDouble:
        sink.OnDouble(number, *static_cast<const double*>(value));
        break;
      case StreamFieldKind::kBool:
        sink.OnBool(number, *static_cast<const bool*>(value));
        break;
      case StreamFieldKind::kText:
        sink.OnText(number, *static_cast<const std::string*>(value));
        break;
      case StreamFieldKind::kSccMode:
        sink.OnInt32(number,
                     static_cast<int32_t>(*static_cast<const SccMode*>(value)));
        break;
    }
  }
}

}  // namespace vexo
