#include "base/media/vae_audio_types.h"

#include <stdio.h>

#include <cinttypes>

bool VaeValue::operator==(const VaeValue& other) const {
  if (type_ != other.type_)
    return false;
  switch (type_) {
    case kBool:
      return AsBool() == other.AsBool();
    case kInt32:
    case kUint32:
      return AsUint32() == other.AsUint32();
    case kInt64:
      return AsInt64() == other.AsInt64();
    case kFloat:
      return AsFloat() == other.AsFloat();
    case kDouble:
      return AsDouble() == other.AsDouble();
    case kBuffer:
      return AsBuffer() == other.AsBuffer() && size_ == other.size_;
    case kText: {
      const char* a = AsText();
      const char* b = other.AsText();
      if (!a || !b)
        return a == b;
      return strcmp(a, b) == 0;
    }
    default:
      return false;
  }
}

std::string VaeValue::to_string() const {
  char text[64];
  switch (type_) {
    case kEmpty:
      return "null";
    case kBool:
      return AsBool() ? "true" : "false";
    case kInt32:
      return std::to_string(AsInt32());
    case kUint32:
      return std::to_string(AsUint32());
    case kInt64:
      return std::to_string(AsInt64());
    case kFloat:
      snprintf(text, sizeof(text), "%g", static_cast<double>(AsFloat()));
      return text;
    case kDouble:
      snprintf(text, sizeof(text), "%g", AsDouble());
      return text;
    case kBuffer:
      snprintf(text, sizeof(text), "%p", AsBuffer());
      return text;
    case kText:
      return AsText() ? std::string(AsText()) : std::string("null_cstring");
    default:
      return "Unknow";
  }
}
