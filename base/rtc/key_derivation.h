#ifndef BASE_RTC_KEY_DERIVATION_H_
#define BASE_RTC_KEY_DERIVATION_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <optional>
#include <vector>

namespace rtc {

// An octet buffer that wipes its contents when it is freed or replaced.
class ZeroOnFreeBuffer {
 public:
  explicit ZeroOnFreeBuffer(size_t size) : data_(size) {}
  ~ZeroOnFreeBuffer();
  ZeroOnFreeBuffer(ZeroOnFreeBuffer&& other) noexcept;
  ZeroOnFreeBuffer& operator=(ZeroOnFreeBuffer&& other) noexcept;
  ZeroOnFreeBuffer(const ZeroOnFreeBuffer&) = delete;
  ZeroOnFreeBuffer& operator=(const ZeroOnFreeBuffer&) = delete;

  uint8_t* data() { return data_.data(); }
  const uint8_t* data() const { return data_.data(); }
  size_t size() const { return data_.size(); }
  void Wipe();

 private:
  std::vector<uint8_t> data_;
};

// A view of octets that may be absent (std::nullopt) or empty.
struct KeyDerivationInput {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

enum class KeyDerivationAlgorithm { HKDF_SHA256 };

class KeyDerivation {
 public:
  virtual ~KeyDerivation() {}
  // Derives |derived_key_byte_size| octets; std::nullopt on bad arguments
  // or failure.
  virtual std::optional<ZeroOnFreeBuffer> DeriveKey(
      std::optional<KeyDerivationInput> secret,
      std::optional<KeyDerivationInput> salt,
      std::optional<KeyDerivationInput> label,
      size_t derived_key_byte_size) = 0;
  // The one implementation is HKDF-SHA256, whatever |algorithm| says.
  static std::unique_ptr<KeyDerivation> Create(
      KeyDerivationAlgorithm algorithm);
};

// HKDF (RFC 5869) with SHA-256.
class HkdfKeyDerivation : public KeyDerivation {
 public:
  static constexpr size_t kMinKeyByteSize = 16;
  static constexpr size_t kMaxKeyByteSize = 255 * 32;
  static constexpr size_t kMinSecretByteSize = 16;

  std::optional<ZeroOnFreeBuffer> DeriveKey(
      std::optional<KeyDerivationInput> secret,
      std::optional<KeyDerivationInput> salt,
      std::optional<KeyDerivationInput> label,
      size_t derived_key_byte_size) override;
};

}  // namespace rtc

#endif  // BASE_RTC_KEY_DERIVATION_H_
