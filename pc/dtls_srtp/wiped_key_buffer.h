// An octet buffer for SRTP key material. Storage that held key octets is
// overwritten with zeros over its whole capacity before it is released or
// replaced, so no key outlives its owner in freed memory.
#ifndef PC_DTLS_SRTP_WIPED_KEY_BUFFER_H_
#define PC_DTLS_SRTP_WIPED_KEY_BUFFER_H_

#include <cstddef>
#include <cstdint>

namespace vexo {

class WipedKeyBuffer {
 public:
  WipedKeyBuffer() = default;
  ~WipedKeyBuffer();
  WipedKeyBuffer(const WipedKeyBuffer&) = delete;
  WipedKeyBuffer& operator=(const WipedKeyBuffer&) = delete;

  // Copies `size` octets in; the capacity becomes exactly `size` (earlier
  // storage of another capacity is wiped and released first).
  void SetData(const uint8_t* data, size_t size);
  // Wipes the storage and sets the length to 0; the storage stays.
  void Wipe();
  // Wipes and releases the storage.
  void Release();

  const uint8_t* data() const { return storage_; }
  size_t size() const { return length_; }
  size_t capacity() const { return capacity_; }
  bool operator==(const WipedKeyBuffer& o) const;

  // Called with the storage and its capacity right before the storage is
  // freed (after it was wiped). Tests use it to look at released storage.
  using ReleaseHook = void (*)(const uint8_t* storage, size_t capacity);
  static void SetReleaseHookForTesting(ReleaseHook hook);

 private:
  size_t length_ = 0;
  size_t capacity_ = 0;
  uint8_t* storage_ = nullptr;
};

}  // namespace vexo

#endif  // PC_DTLS_SRTP_WIPED_KEY_BUFFER_H_
