#ifndef BASE_RTC_COPY_ON_WRITE_BUFFER_H_
#define BASE_RTC_COPY_ON_WRITE_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "base/rtc/ref_count.h"
#include "base/rtc/scoped_refptr.h"

namespace rtc {

// The octet block that copies of a CopyOnWriteBuffer share. New octets are
// not initialised.
class SharedDataBlock : public RefCounted {
 public:
  SharedDataBlock(size_t size, size_t capacity);
  // A block of `size` octets copied from `data`, with at least `capacity`.
  SharedDataBlock(const uint8_t* data, size_t size, size_t capacity);

  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  const uint8_t* data() const { return data_; }
  uint8_t* data() { return data_; }

  // Grows the array to exactly `capacity` (no-op when not larger), keeping
  // the octets.
  void Reserve(size_t capacity);
  // Grows by at least half when needed, then sets the size.
  void Resize(size_t size);

 private:
  ~SharedDataBlock() override;

  size_t size_;
  size_t capacity_;
  uint8_t* data_;  // Owned; null when the capacity is 0.
};

// The octet container of packets. Copies share one counted block; a holder
// gets a private copy of the block when it is about to write while the block
// is shared. A null block is an empty buffer. Copies may be made and dropped
// on different threads; one buffer object is not to be written and read from
// two threads at once.
class CopyOnWriteBuffer {
 public:
  template <typename T>
  struct IsOctetType : std::integral_constant<bool,
                                              std::is_void<T>::value ||
                                                  (sizeof(T) == 1 &&
                                                   std::is_trivial<T>::value)> {
  };

  CopyOnWriteBuffer();
  CopyOnWriteBuffer(const CopyOnWriteBuffer& buf);
  CopyOnWriteBuffer(CopyOnWriteBuffer&& buf) noexcept;
  explicit CopyOnWriteBuffer(const std::string& text);
  explicit CopyOnWriteBuffer(size_t size);
  CopyOnWriteBuffer(size_t size, size_t capacity);
  // Copies of `size` octets; T is an octet type or void. (Templates, so that
  // a literal 0 is taken as a size and never as a null data pointer.)
  template <typename T,
            typename = typename std::enable_if<IsOctetType<T>::value>::type>
  CopyOnWriteBuffer(const T* data, size_t size)
      : CopyOnWriteBuffer(data, size, size) {}
  template <typename T,
            typename = typename std::enable_if<IsOctetType<T>::value>::type>
  CopyOnWriteBuffer(const T* data, size_t size, size_t capacity)
      : block_(MakeBlock(data, size, capacity)) {}
  ~CopyOnWriteBuffer();

  CopyOnWriteBuffer& operator=(const CopyOnWriteBuffer& buf);
  CopyOnWriteBuffer& operator=(CopyOnWriteBuffer&& buf) noexcept;

  // Read-only octets; null without a block.
  template <typename T = uint8_t>
  const T* data() const {
    static_assert(sizeof(T) == 1 && std::is_trivial<T>::value,
                  "octet types only");
    return reinterpret_cast<const T*>(block_ ? block_->data() : nullptr);
  }
  template <typename T = uint8_t>
  const T* cdata() const {
    return data<T>();
  }
  // Writable octets: makes the block private first. Null without a block.
  template <typename T = uint8_t>
  T* MutableData() {
    static_assert(sizeof(T) == 1 && std::is_trivial<T>::value,
                  "octet types only");
    if (!block_)
      return nullptr;
    UnshareAndEnsureCapacity(block_->capacity());
    return reinterpret_cast<T*>(block_->data());
  }
  template <typename T = uint8_t>
  T* data() {
    return MutableData<T>();
  }

  size_t size() const { return block_ ? block_->size() : 0; }
  size_t capacity() const { return block_ ? block_->capacity() : 0; }
  bool empty() const { return size() == 0; }

  // Same block, or both have blocks with equal octets. A null buffer equals
  // only a null buffer.
  bool operator==(const CopyOnWriteBuffer& buf) const;
  bool operator!=(const CopyOnWriteBuffer& buf) const {
    return !(*this == buf);
  }

  uint8_t operator[](size_t index) const { return data()[index]; }
  uint8_t& operator[](size_t index) { return MutableData()[index]; }

  // Replaces the contents with a copy of `size` octets.
  void SetData(const void* data, size_t size);
  void SetData(const CopyOnWriteBuffer& buf) { *this = buf; }
  // Appends a copy of `size` octets.
  void AppendData(const void* data, size_t size);
  void AppendData(const CopyOnWriteBuffer& buf) {
    AppendData(buf.data(), buf.size());
  }

  // Sets the size; the contents up to the smaller size are kept, new octets
  // are not initialised. Grows by at least half of the capacity.
  void SetSize(size_t size);
  // Makes sure `capacity` octets fit without another allocation (exactly that
  // many are reserved when it grows).
  void EnsureCapacity(size_t capacity);
  // Makes the block private (copying it when shared) with at least
  // `capacity` octets.
  void UnshareAndEnsureCapacity(size_t capacity);
  // Size 0; the capacity is kept.
  void Clear();

  // True when no other buffer shares the block (or there is none).
  bool IsUnshared() const { return !block_ || block_->HasOneReference(); }

 private:
  static SharedDataBlock* MakeBlock(const void* data,
                                    size_t size,
                                    size_t capacity);

  scoped_refptr<SharedDataBlock> block_;
};

}  // namespace rtc

#endif  // BASE_RTC_COPY_ON_WRITE_BUFFER_H_
