#ifndef BASE_MEDIA_NBR_MESSAGE_VALUE_H_
#define BASE_MEDIA_NBR_MESSAGE_VALUE_H_

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace nbr {

// An object carried by a message value (tag 11).
class NbrMessageObject {
 public:
  virtual ~NbrMessageObject() = default;
};

// The string-holding kind of message object; its text is the value's text.
class NbrStringMessageObject : public NbrMessageObject {
 public:
  explicit NbrStringMessageObject(std::string text) : text_(std::move(text)) {}
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// The tagged value that media-engine messages and filters carry: a type tag,
// an 8-octet payload, an object and a size. A plain value, copied freely.
class NbrMessageValue {
 public:
  enum Type : int32_t {
    kNone = 0,
    kBool = 1,
    kUint16 = 2,
    kInt32 = 3,
    kUint32 = 4,
    kInt64 = 5,
    kUint64 = 6,
    kFloat = 7,
    kDouble = 8,
    kPointer = 9,
    kData = 10,
    kObject = 11,
  };

  NbrMessageValue() = default;

  static NbrMessageValue FromBool(int value);
  static NbrMessageValue FromUint16(int value);
  static NbrMessageValue FromInt32(int value);
  static NbrMessageValue FromUint32(uint32_t value);
  static NbrMessageValue FromInt64(int64_t value);
  static NbrMessageValue FromUint64(uint64_t value);
  static NbrMessageValue FromFloat(float value);
  static NbrMessageValue FromDouble(double value);
  static NbrMessageValue FromPointer(void* pointer, uint64_t size);
  static NbrMessageValue FromData(const void* data, uint64_t length);
  static NbrMessageValue FromObject(std::shared_ptr<NbrMessageObject> object,
                                    uint64_t size);

  // Raw getters: reinterpret the payload without looking at the tag.
  bool AsBool() const { return payload_[0] != 0; }
  uint16_t AsUint16() const { return Read<uint16_t>(); }
  int32_t AsInt32() const { return Read<int32_t>(); }
  uint32_t AsUint32() const { return Read<uint32_t>(); }
  int64_t AsInt64() const { return Read<int64_t>(); }
  uint64_t AsUint64() const { return Read<uint64_t>(); }
  float AsFloat() const { return Read<float>(); }
  double AsDouble() const { return Read<double>(); }
  void* AsPointer() const { return Read<void*>(); }
  const void* AsData() const { return Read<const void*>(); }
  const std::shared_ptr<NbrMessageObject>& object() const { return object_; }

  int32_t type() const { return type_; }
  uint64_t size() const { return size_; }

  // Tag-testing getters: the payload when the tag matches, else the default.
  bool GetBool(bool default_value) const;
  uint16_t GetUint16(uint16_t default_value) const;
  int32_t GetInt32(int32_t default_value) const;
  uint32_t GetUint32(uint32_t default_value) const;
  int64_t GetInt64(int64_t default_value) const;
  uint64_t GetUint64(uint64_t default_value) const;
  float GetFloat(float default_value) const;
  double GetDouble(double default_value) const;
  void* GetPointer(void* default_value) const;
  const void* GetData(const void* default_value) const;

  // Negative, 0 or positive, by a's tag only. Unknown tags compare equal.
  static int Compare(const NbrMessageValue& a, const NbrMessageValue& b);

  std::string ToText() const;

  bool operator==(const NbrMessageValue& other) const {
    return Compare(*this, other) == 0;
  }
  bool operator!=(const NbrMessageValue& other) const {
    return Compare(*this, other) != 0;
  }
  bool operator<(const NbrMessageValue& other) const {
    return Compare(*this, other) < 0;
  }
  bool operator>(const NbrMessageValue& other) const {
    return Compare(*this, other) > 0;
  }

 private:
  template <typename T>
  T Read() const {
    T value;
    memcpy(&value, payload_, sizeof(T));
    return value;
  }
  template <typename T>
  static NbrMessageValue Make(int32_t type, T value, uint64_t size) {
    NbrMessageValue result;
    result.type_ = type;
    memcpy(result.payload_, &value, sizeof(T));
    result.size_ = size;
    return result;
  }

  int32_t type_ = kNone;
  uint8_t payload_[8] = {0};
  std::shared_ptr<NbrMessageObject> object_;
  uint64_t size_ = 0;
};

}  // namespace nbr

#endif  // BASE_MEDIA_NBR_MESSAGE_VALUE_H_
