#include "base/media/nbr_message_value.h"

#include <cinttypes>
#include <cstdio>

namespace nbr {

namespace {

template <typename T>
int ThreeWay(T a, T b) {
  return a < b ? -1 : (a == b ? 0 : 1);
}

template <typename T>
int CompareWithTolerance(T a, T b, T tolerance) {
  if (b - tolerance <= a && a <= b + tolerance)
    return 0;
  return a >= b ? 1 : -1;
}

}  // namespace

NbrMessageValue NbrMessageValue::FromBool(int value) {
  return Make<int32_t>(kBool, value, 1);
}
NbrMessageValue NbrMessageValue::FromUint16(int value) {
  return Make<uint16_t>(kUint16, static_cast<uint16_t>(value), 2);
}
NbrMessageValue NbrMessageValue::FromInt32(int value) {
  return Make<int32_t>(kInt32, value, 4);
}
NbrMessageValue NbrMessageValue::FromUint32(uint32_t value) {
  return Make<uint32_t>(kUint32, value, 4);
}
NbrMessageValue NbrMessageValue::FromInt64(int64_t value) {
  return Make<int64_t>(kInt64, value, 8);
}
NbrMessageValue NbrMessageValue::FromUint64(uint64_t value) {
  return Make<uint64_t>(kUint64, value, 8);
}
NbrMessageValue NbrMessageValue::FromFloat(float value) {
  return Make<float>(kFloat, value, 4);
}
NbrMessageValue NbrMessageValue::FromDouble(double value) {
  return Make<double>(kDouble, value, 8);
}
NbrMessageValue NbrMessageValue::FromPointer(void* pointer, uint64_t size) {
  return Make<void*>(kPointer, pointer, size);
}
NbrMessageValue NbrMessageValue::FromData(const void* data, uint64_t length) {
  return Make<const void*>(kData, data, length);
}
NbrMessageValue NbrMessageValue::FromObject(
    std::shared_ptr<NbrMessageObject> object,
    uint64_t size) {
  NbrMessageValue result;
  result.type_ = kObject;
  result.object_ = std::move(object);
  result.size_ = size;
  return result;
}

bool NbrMessageValue::GetBool(bool default_value) const {
  return type_ == kBool ? AsBool() : default_value;
}
uint16_t NbrMessageValue::GetUint16(uint16_t default_value) const {
  return type_ == kUint16 ? AsUint16() : default_value;
}
int32_t NbrMessageValue::GetInt32(int32_t default_value) const {
  return type_ == kInt32 ? AsInt32() : default_value;
}
uint32_t NbrMessageValue::GetUint32(uint32_t default_value) const {
  return type_ == kUint32 ? AsUint32() : default_value;
}
int64_t NbrMessageValue::GetInt64(int64_t default_value) const {
  return type_ == kInt64 ? AsInt64() : default_value;
}
uint64_t NbrMessageValue::GetUint64(uint64_t default_value) const {
  return type_ == kUint64 ? AsUint64() : default_value;
}
float NbrMessageValue::GetFloat(float default_value) const {
  return type_ == kFloat ? AsFloat() : default_value;
}
double NbrMessageValue::GetDouble(double default_value) const {
  return type_ == kDouble ? AsDouble() : default_value;
}
void* NbrMessageValue::GetPointer(void* default_value) const {
  return type_ == kPointer ? AsPointer() : default_value;
}
const void* NbrMessageValue::GetData(const void* default_value) const {
  return type_ == kData ? AsData() : default_value;
}

int NbrMessageValue::Compare(const NbrMessageValue& a,
                             const NbrMessageValue& b) {
  switch (a.type_) {
    case kBool:
      return ThreeWay<uint8_t>(a.payload_[0], b.payload_[0]);
    case kUint16:
      return ThreeWay(a.AsUint16(), b.AsUint16());
    case kUint32:
      return ThreeWay(a.AsUint32(), b.AsUint32());
    case kInt32:
      return ThreeWay(a.AsInt32(), b.AsInt32());
    case kInt64:
      return ThreeWay(a.AsInt64(), b.AsInt64());
    case kUint64:
      return ThreeWay(a.AsUint64(), b.AsUint64());
    case kFloat:
      return CompareWithTolerance(a.AsFloat(), b.AsFloat(), 1e-7f);
    case kDouble:
      return CompareWithTolerance(a.AsDouble(), b.AsDouble(), 1e-15);
    case kPointer:
      if (a.size_ != b.size_)
        return a.size_ < b.size_ ? -1 : 1;
      return ThreeWay(reinterpret_cast<uintptr_t>(a.AsPointer()),
                      reinterpret_cast<uintptr_t>(b.AsPointer()));
    case kData:
      if (a.size_ != b.size_)
        return a.size_ < b.size_ ? -1 : 1;
      if (a.size_ == 0 || a.AsData() == b.AsData())
        return 0;
      if (!a.AsData() || !b.AsData())
        return a.AsData() ? 1 : -1;
      return memcmp(a.AsData(), b.AsData(), a.size_);
    default:
      return 0;
  }
}

std::string NbrMessageValue::ToText() const {
  char text[64];
  switch (type_) {
    case kBool:
      return AsBool() ? "true" : "false";
    case kUint16:
      snprintf(text, sizeof(text), "%hu", AsUint16());
      return text;
    case kInt32:
      snprintf(text, sizeof(text), "%d", AsInt32());
      return text;
    case kUint32:
      snprintf(text, sizeof(text), "%u", AsUint32());
      return text;
    case kInt64:
      snprintf(text, sizeof(text), "%" PRId64, AsInt64());
      return text;
    case kUint64:
      snprintf(text, sizeof(text), "%" PRIu64, AsUint64());
      return text;
    case kFloat:
      snprintf(text, sizeof(text), "%g", static_cast<double>(AsFloat()));
      return text;
    case kDouble:
      snprintf(text, sizeof(text), "%g", AsDouble());
      return text;
    case kData: {
      // Text up to the first zero, never past the given length.
      const char* data = static_cast<const char*>(AsData());
      if (!data)
        return std::string();
      return std::string(data, strnlen(data, size_));
    }
    case kObject: {
      auto* holder = dynamic_cast<NbrStringMessageObject*>(object_.get());
      return holder ? holder->text() : std::string();
    }
    default:
      return std::string();
  }
}

}  // namespace nbr
