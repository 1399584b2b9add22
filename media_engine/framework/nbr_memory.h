/*
 * Memory blocks that hold the payload of an NBRBuffer. Blocks are shared
 * between buffers through std::shared_ptr (atomic counts); their contents are
 * written by one producer before the buffer is published.
 */
#ifndef MEDIA_ENGINE_FRAMEWORK_NBR_MEMORY_H_
#define MEDIA_ENGINE_FRAMEWORK_NBR_MEMORY_H_

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <memory>

namespace nbr {

enum NBRMemoryType : int32_t {
  kMemoryTypeCpu = 1,
  kMemoryTypePixelBuffer = 2,
  kMemoryTypeHandle = 3,
  kMemoryTypeStream = 11,
  kMemoryTypeNone = 12,
  kMemoryTypeAudio = 13,
};

class NBRCpuMemory;
class NBRCVPixelBufferMemory;
class NBRMemory;
class StreamMemory;

// Release callback of an owning block: (data, size in octets, user data).
using NBRMemoryReleaseCallback = void (*)(void* data, size_t size, void* user);

// What a texture block tells about its texture; `matrix` points at 16
// floats owned by the block.
struct NBRTextureInfo {
  uint32_t name = 0;
  int32_t target = 0;
  const float* matrix = nullptr;
  void* context = nullptr;
};

class NBRMemory {
 public:
  NBRMemory() = default;
  NBRMemory(bool owns_data, void* user_data)
      : owns_data_(owns_data), user_data_(user_data) {}
  virtual ~NBRMemory() = default;

  NBRMemory(const NBRMemory&) = delete;
  NBRMemory& operator=(const NBRMemory&) = delete;

  virtual int32_t memory_type() const = 0;
  virtual NBRCpuMemory* as_cpu_memory() { return nullptr; }
  virtual const NBRCpuMemory* as_cpu_memory() const { return nullptr; }
  virtual NBRCVPixelBufferMemory* as_pixel_buffer_memory() { return nullptr; }
  virtual const NBRCVPixelBufferMemory* as_pixel_buffer_memory() const {
    return nullptr;
  }
  // The encoded-video block (media_engine/video/nbr_video_stream_memory.h)
  // overrides these.
  virtual StreamMemory* as_stream_memory() { return nullptr; }
  virtual const StreamMemory* as_stream_memory() const { return nullptr; }
  // A GL texture block (memory type 3) fills `out` with its texture name,
  // target, transform matrix and graphics-context token and answers true;
  // every other block answers false.
  virtual bool texture_info(NBRTextureInfo* out) const {
    (void)out;
    return false;
  }

  bool owns_data() const { return owns_data_; }
  void* user_data() const { return user_data_; }
  void set_user_data(void* user_data) { user_data_ = user_data; }
  NBRMemoryReleaseCallback release_callback() const {
    return release_callback_;
  }
  void set_release_callback(NBRMemoryReleaseCallback cb) {
    release_callback_ = cb;
  }

 protected:
  bool owns_data_ = false;
  void* user_data_ = nullptr;
  NBRMemoryReleaseCallback release_callback_ = nullptr;
};

// Octets in process memory (memory type 1).
class NBRCpuMemory : public NBRMemory {
 public:
  // Allocates `capacity` octets; on failure capacity is 0 and data() null.
  explicit NBRCpuMemory(uint64_t capacity);
  // Wraps caller data without copying; capacity and size are `length`.
  NBRCpuMemory(uint8_t* data, uint64_t length, bool owns_data);
  NBRCpuMemory(uint8_t* data, uint64_t length, bool owns_data, void* user_data);
  NBRCpuMemory(NBRCpuMemory&& other) noexcept;
  ~NBRCpuMemory() override;

  void swap(NBRCpuMemory& other) noexcept;

  // A new owning block of the same capacity holding a copy of the used
  // octets; null when the allocation fails.
  std::unique_ptr<NBRCpuMemory> Clone() const;

  int32_t memory_type() const override { return kMemoryTypeCpu; }
  NBRCpuMemory* as_cpu_memory() override { return this; }
  const NBRCpuMemory* as_cpu_memory() const override { return this; }

  const uint8_t* data() const { return data_; }
  uint8_t* mutable_data() { return data_; }
  uint64_t size() const { return size_; }
  uint64_t capacity() const { return capacity_; }
  uint8_t at(uint64_t index) const { return data_[index]; }
  uint8_t* pointer_at(uint64_t offset) { return data_ + offset; }

  // Appends after the used part; false (nothing changed) when it does not fit
  // or `octets` is null.
  bool append(const uint8_t* octets, uint64_t length);
  bool append(const NBRCpuMemory& other);
  // Size becomes min(n, capacity).
  void set_size(uint64_t n);
  // Gives up ownership of owned, non-empty data and returns it (the caller
  // frees it with delete[]); null otherwise.
  uint8_t* release_data();

 private:
  void FreeData();

  uint64_t capacity_ = 0;
  uint64_t size_ = 0;
  uint8_t* data_ = nullptr;
};

// An external frame handle kept alive until the block is released (memory
// type 3). Only a base class: derived blocks install their release function.
class NBRHandleMemory : public NBRMemory {
 public:
  ~NBRHandleMemory() override;
  int32_t memory_type() const override { return kMemoryTypeHandle; }

 protected:
  NBRHandleMemory() = default;
  // Installs the function run once when the block is destroyed; an empty
  // function is ignored.
  void set_release_function(std::function<void(NBRHandleMemory*)> fn);

 private:
  static void Trampoline(void* data, size_t size, void* user);
  std::function<void(NBRHandleMemory*)> release_function_;
};

// Interface behind the hardware device context export; this platform has
// none to offer.
class NBRHwDeviceContext {
 public:
  virtual ~NBRHwDeviceContext() = default;
};
std::shared_ptr<NBRHwDeviceContext> CreateNBRHwDeviceContext();

}  // namespace nbr

#endif  // MEDIA_ENGINE_FRAMEWORK_NBR_MEMORY_H_
