#include "base/media/sample_ring_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace vexo {
namespace sample_ring {

SampleRingBuffer* Create(size_t element_count, size_t element_size) {
  if (element_count == 0 || element_size == 0)
    return nullptr;
  if (element_count > SIZE_MAX / element_size)
    return nullptr;
  SampleRingBuffer* buffer = new (std::nothrow) SampleRingBuffer();
  if (buffer == nullptr)
    return nullptr;
  buffer->data =
      static_cast<uint8_t*>(std::calloc(element_count, element_size));
  if (buffer->data == nullptr) {
    delete buffer;
    return nullptr;
  }
  buffer->element_count = element_count;
  buffer->element_size = element_size;
  Init(buffer);
  return buffer;
}

void Init(SampleRingBuffer* buffer) {
  if (buffer == nullptr)
    return;
  buffer->read_pos = 0;
  buffer->write_pos = 0;
  buffer->rw_wrap = 0;
  std::memset(buffer->data, 0, buffer->element_count * buffer->element_size);
}

void Free(SampleRingBuffer* buffer) {
  if (buffer == nullptr)
    return;
  std::free(buffer->data);
  delete buffer;
}

size_t AvailableRead(const SampleRingBuffer* buffer) {
  if (buffer == nullptr)
    return 0;
  if (buffer->rw_wrap == 0)
    return buffer->write_pos - buffer->read_pos;
  return buffer->element_count - buffer->read_pos + buffer->write_pos;
}

size_t AvailableWrite(const SampleRingBuffer* buffer) {
  if (buffer == nullptr)
    return 0;
  return buffer->element_count - AvailableRead(buffer);
}

size_t Write(SampleRingBuffer* buffer, const void* source, size_t count) {
  if (buffer == nullptr || source == nullptr)
    return 0;
  const uint8_t* from = static_cast<const uint8_t*>(source);
  const size_t written = std::min(count, AvailableWrite(buffer));
  const size_t margin = buffer->element_count - buffer->write_pos;
  size_t rest = written;
  if (written > margin) {
    std::memcpy(buffer->data + buffer->write_pos * buffer->element_size, from,
                margin * buffer->element_size);
    buffer->write_pos = 0;
    buffer->rw_wrap = 1;
    from += margin * buffer->element_size;
    rest = written - margin;
  }
  std::memcpy(buffer->data + buffer->write_pos * buffer->element_size, from,
              rest * buffer->element_size);
  buffer->write_pos += rest;
  return written;
}

size_t Read(SampleRingBuffer* buffer,
            void** out_ptr,
            void* destination,
            size_t count) {
  if (buffer == nullptr || destination == nullptr)
    return 0;
  const size_t read = std::min(count, AvailableRead(buffer));
  const size_t first = std::min(read, buffer->element_count - buffer->read_pos);
  const size_t second = read - first;
  uint8_t* region = buffer->data + buffer->read_pos * buffer->element_size;
  if (second > 0) {
    uint8_t* to = static_cast<uint8_t*>(destination);
    std::memcpy(to, region, first * buffer->element_size);
    std::memcpy(to + first * buffer->element_size, buffer->data,
                second * buffer->element_size);
    if (out_ptr != nullptr)
      *out_ptr = destination;
  } else if (out_ptr != nullptr) {
    *out_ptr = read == 0 ? nullptr : region;
  } else {
    std::memcpy(destination, region, first * buffer->element_size);
  }
  MoveReadPosition(buffer, static_cast<ptrdiff_t>(read));
  return read;
}

ptrdiff_t MoveReadPosition(SampleRingBuffer* buffer, ptrdiff_t count) {
  if (buffer == nullptr)
    return 0;
  const ptrdiff_t readable = static_cast<ptrdiff_t>(AvailableRead(buffer));
  const ptrdiff_t free_elements =
      static_cast<ptrdiff_t>(AvailableWrite(buffer));
  count = std::max(-free_elements, std::min(count, readable));
  const ptrdiff_t size = static_cast<ptrdiff_t>(buffer->element_count);
  ptrdiff_t position = static_cast<ptrdiff_t>(buffer->read_pos) + count;
  if (position > size) {
    position -= size;
    buffer->rw_wrap = 0;
  }
  if (position < 0) {
    position += size;
    buffer->rw_wrap = 1;
  }
  buffer->read_pos = static_cast<size_t>(position);
  return count;
}

}  // namespace sample_ring
}  // namespace vexo
