#include "audio/device/vae_device_option_value.h"

#include <stdio.h>

namespace vexo {

VaeDeviceOptionValue::VaeDeviceOptionValue(const VaeValue& value) {
  switch (value.type()) {
    case VaeValue::kBool:
      tag_ = kBool;
      int_value_ = value.AsBool() ? 1 : 0;
      break;
    case VaeValue::kInt32:
      tag_ = kInt32;
      int_value_ = value.AsInt32();
      break;
    case VaeValue::kUint32:
      tag_ = kUint32;
      int_value_ = value.AsUint32();
      break;
    default:
      tag_ = kEmpty;
      break;
  }
}

VaeDeviceOptionValue VaeDeviceOptionValue::FromBool(bool value) {
  VaeDeviceOptionValue v;
  v.tag_ = kBool;
  v.int_value_ = value ? 1 : 0;
  return v;
}

VaeDeviceOptionValue VaeDeviceOptionValue::FromInt32(int32_t value) {
  VaeDeviceOptionValue v;
  v.tag_ = kInt32;
  v.int_value_ = value;
  return v;
}

VaeDeviceOptionValue VaeDeviceOptionValue::FromUint32(uint32_t value) {
  VaeDeviceOptionValue v;
  v.tag_ = kUint32;
  v.int_value_ = value;
  return v;
}

VaeDeviceOptionValue VaeDeviceOptionValue::FromInt64(int64_t value) {
  VaeDeviceOptionValue v;
  v.tag_ = kInt64;
  v.int_value_ = value;
  return v;
}

VaeDeviceOptionValue VaeDeviceOptionValue::FromDouble(double value) {
  VaeDeviceOptionValue v;
  v.tag_ = kDouble;
  v.double_value_ = value;
  return v;
}

VaeDeviceOptionValue VaeDeviceOptionValue::FromBuffer(const void* data,
                                                      size_t size) {
  VaeDeviceOptionValue v;
  v.tag_ = kBuffer;
  if (data != nullptr && size > 0)
    v.bytes_.assign(static_cast<const char*>(data), size);
  return v;
}

VaeDeviceOptionValue VaeDeviceOptionValue::FromText(const char* text) {
  VaeDeviceOptionValue v;
  v.tag_ = kText;
  if (text == nullptr)
    v.null_text_ = true;
  else
    v.bytes_ = text;
  return v;
}

VaeDeviceOptionValue VaeDeviceOptionValue::FromText(const std::string& text) {
  VaeDeviceOptionValue v;
  v.tag_ = kText;
  v.bytes_ = text;
  return v;
}

std::string VaeDeviceOptionValue::to_string() const {
  char text[64];
  switch (tag_) {
    case kEmpty:
      return "null";
    case kBool:
      return as_bool() ? "true" : "false";
    case kInt32:
      return std::to_string(as_int32());
    case kUint32:
      return std::to_string(as_uint32());
    case kInt64:
      return std::to_string(as_int64());
    case kFloat:
    case kDouble:
      snprintf(text, sizeof(text), "%g", double_value_);
      return text;
    case kBuffer:
      snprintf(text, sizeof(text), "%p",
               static_cast<const void*>(bytes_.data()));
      return text;
    case kText:
      return null_text_ ? "null_cstring" : bytes_;
  }
  return "Unknow";
}

}  // namespace vexo
