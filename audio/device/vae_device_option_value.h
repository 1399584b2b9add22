/*
 * A keyed device option's value as the device layer keeps it. It carries the
 * type tags of the engine's option values (0 empty, 1 bool, 2 int32,
 * 3 uint32, 4 int64, 5 float, 6 double, 7 buffer, 8 text) and owns its
 * payload: a text or buffer is copied in, so a value stored in the device
 * configuration or queued to the device thread never points into the
 * caller's memory.
 */
#ifndef AUDIO_DEVICE_VAE_DEVICE_OPTION_VALUE_H_
#define AUDIO_DEVICE_VAE_DEVICE_OPTION_VALUE_H_

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "base/media/vae_audio_types.h"

namespace vexo {

class VaeDeviceOptionValue {
 public:
  enum Tag : int32_t {
    kEmpty = 0,
    kBool = 1,
    kInt32 = 2,
    kUint32 = 3,
    kInt64 = 4,
    kFloat = 5,
    kDouble = 6,
    kBuffer = 7,
    kText = 8,
  };

  VaeDeviceOptionValue() = default;
  // The engine's option value (its bool, int32 and uint32 kinds).
  explicit VaeDeviceOptionValue(const VaeValue& value);

  static VaeDeviceOptionValue FromBool(bool value);
  static VaeDeviceOptionValue FromInt32(int32_t value);
  static VaeDeviceOptionValue FromUint32(uint32_t value);
  static VaeDeviceOptionValue FromInt64(int64_t value);
  static VaeDeviceOptionValue FromDouble(double value);
  // Copies `size` octets.
  static VaeDeviceOptionValue FromBuffer(const void* data, size_t size);
  // Copies the text; a null pointer gives a text value whose text form is
  // "null_cstring".
  static VaeDeviceOptionValue FromText(const char* text);
  static VaeDeviceOptionValue FromText(const std::string& text);

  Tag tag() const { return tag_; }
  bool is_set() const { return tag_ != kEmpty; }
  bool is_bool() const { return tag_ == kBool; }
  bool is_text() const { return tag_ == kText; }

  bool as_bool() const { return int_value_ != 0; }
  int32_t as_int32() const { return static_cast<int32_t>(int_value_); }
  uint32_t as_uint32() const { return static_cast<uint32_t>(int_value_); }
  int64_t as_int64() const { return int_value_; }
  double as_double() const { return double_value_; }
  // The owned text or buffer octets.
  const std::string& bytes() const { return bytes_; }
  const char* text() const { return null_text_ ? nullptr : bytes_.c_str(); }

  // "null", "true"/"false", decimal, "%g", the buffer's address, the text
  // ("null_cstring" for a null text).
  std::string to_string() const;

 private:
  Tag tag_ = kEmpty;
  int64_t int_value_ = 0;
  double double_value_ = 0;
  bool null_text_ = false;
  std::string bytes_;
};

}  // namespace vexo

#endif  // AUDIO_DEVICE_VAE_DEVICE_OPTION_VALUE_H_
