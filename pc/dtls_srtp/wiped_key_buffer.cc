#include "pc/dtls_srtp/wiped_key_buffer.h"

#include <atomic>
#include <cstring>

#include "base/rtc/zero_memory.h"

namespace vexo {

namespace wiped_key_buffer_internal {
std::atomic<WipedKeyBuffer::ReleaseHook> g_release_hook{nullptr};
}  // namespace wiped_key_buffer_internal

WipedKeyBuffer::~WipedKeyBuffer() {
  Release();
}

void WipedKeyBuffer::SetReleaseHookForTesting(ReleaseHook hook) {
  wiped_key_buffer_internal::g_release_hook.store(hook);
}

void WipedKeyBuffer::Release() {
  if (!storage_)
    return;
  if (capacity_ > 0)
    rtc::ExplicitZeroMemory(storage_, capacity_);
  if (ReleaseHook hook = wiped_key_buffer_internal::g_release_hook.load())
    hook(storage_, capacity_);
  delete[] storage_;
  storage_ = nullptr;
  length_ = 0;
  capacity_ = 0;
}

void WipedKeyBuffer::Wipe() {
  if (storage_ && capacity_ > 0)
    rtc::ExplicitZeroMemory(storage_, capacity_);
  length_ = 0;
}

void WipedKeyBuffer::SetData(const uint8_t* data, size_t size) {
  if (capacity_ != size) {
    Release();
    if (size > 0) {
      storage_ = new uint8_t[size];
      capacity_ = size;
    }
  }
  if (size > 0)
    std::memcpy(storage_, data, size);
  length_ = size;
}

bool WipedKeyBuffer::operator==(const WipedKeyBuffer& o) const {
  return length_ == o.length_ &&
         (length_ == 0 || std::memcmp(storage_, o.storage_, length_) == 0);
}

}  // namespace vexo
