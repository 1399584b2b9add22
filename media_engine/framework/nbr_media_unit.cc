#include "media_engine/framework/nbr_media_unit.h"

#include <utility>

#include "media_engine/framework/nbr_memory.h"

namespace nbr {

NBRMediaUnitBase::NBRMediaUnitBase(int32_t kind)
    : buffer_(NBRBuffer::Create(kind)) {}

NBRMediaUnitBase::NBRMediaUnitBase(std::unique_ptr<NBRBuffer> buffer)
    : buffer_(std::move(buffer)) {
  CacheFirstBlock();
}

NBRMediaUnitBase::NBRMediaUnitBase(NBRMediaUnitBase&& other) noexcept
    : buffer_(std::move(other.buffer_)),
      data_(other.data_),
      size_(other.size_) {}

NBRMediaUnitBase& NBRMediaUnitBase::operator=(
    NBRMediaUnitBase&& other) noexcept {
  if (this != &other) {
    buffer_ = std::move(other.buffer_);
    data_ = other.data_;
    size_ = other.size_;
  }
  return *this;
}

void NBRMediaUnitBase::CacheFirstBlock() {
  data_ = nullptr;
  size_ = 0;
  if (!buffer_ || buffer_->memories().empty() || !buffer_->memory(0))
    return;
  NBRCpuMemory* cpu = buffer_->memory(0)->as_cpu_memory();
  if (cpu) {
    data_ = cpu->mutable_data();
    size_ = cpu->size();
  }
}

std::shared_ptr<NBRMemory> NBRMediaUnitBase::first_memory() const {
  if (!buffer_ || buffer_->memories().empty())
    return nullptr;
  return buffer_->memories()[0];
}

void NBRMediaUnitBase::set_data(const std::shared_ptr<NBRMemory>& memory) {
  buffer_->memories().clear();
  data_ = nullptr;
  size_ = 0;
  if (!memory)
    return;
  buffer_->append_shared_memory(memory);
  CacheFirstBlock();
}

std::unique_ptr<NBREncodedVideoUnit> NBREncodedVideoUnit::Clone(
    const NBREncodedVideoUnit& unit) {
  if (!unit.buffer_)
    return std::make_unique<NBREncodedVideoUnit>();
  auto clone = std::make_unique<NBREncodedVideoUnit>(unit.buffer_->Clone());
  NBREncodedVideoInfo* src = unit.encoded_video_info();
  NBREncodedVideoInfo* dst = clone->encoded_video_info();
  if (src && dst)
    *dst = *src;  // Scalars, descriptor vectors (deep) and the attachment.
  return clone;
}

}  // namespace nbr
