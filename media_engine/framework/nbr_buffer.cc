#include "media_engine/framework/nbr_buffer.h"

#include <utility>

namespace nbr {

std::unique_ptr<NBRBufferInfo> NBRBuffer::CreateInfo(int32_t kind) {
  switch (kind) {
    case kRawVideo:
      return std::make_unique<NBRRawVideoInfo>();
    case kEncodedVideo:
      return std::make_unique<NBREncodedVideoInfo>();
    case kRawAudio:
      return std::make_unique<NBRRawAudioInfo>();
    case kEncodedAudio:
      return std::make_unique<NBREncodedAudioInfo>();
    case kRtpPacket:
      return std::make_unique<NBRRtpPacketInfo>();
    case kNetworkPacket:
      return std::make_unique<NBRNetworkPacketInfo>();
    default:
      return nullptr;
  }
}

NBRBuffer::NBRBuffer(int32_t kind) : kind_(kind), info_(CreateInfo(kind)) {}

NBRBuffer::NBRBuffer(int32_t kind, std::unique_ptr<NBRBufferInfo> info)
    : kind_(kind), info_(info ? std::move(info) : CreateInfo(kind)) {}

std::unique_ptr<NBRBuffer> NBRBuffer::Create(int32_t kind) {
  return std::make_unique<NBRBuffer>(kind);
}

NBRBuffer::~NBRBuffer() = default;

NBRBuffer::NBRBuffer(NBRBuffer&& other) noexcept
    : timestamp_ns_(other.timestamp_ns_),
      kind_(other.kind_),
      info_(std::move(other.info_)),
      memories_(std::move(other.memories_)),
      side_data_(std::move(other.side_data_)) {
  other.memories_.clear();
  other.side_data_.clear();
}

NBRBuffer& NBRBuffer::operator=(NBRBuffer&& other) noexcept {
  if (this == &other)
    return *this;
  timestamp_ns_ = other.timestamp_ns_;
  kind_ = other.kind_;
  info_ = std::move(other.info_);
  memories_ = std::move(other.memories_);
  side_data_ = std::move(other.side_data_);
  other.memories_.clear();
  other.side_data_.clear();
  return *this;
}

std::vector<std::shared_ptr<NBRMemory>> NBRBuffer::take_memories() {
  std::vector<std::shared_ptr<NBRMemory>> out = std::move(memories_);
  memories_.clear();
  return out;
}

void NBRBuffer::append_memory(std::unique_ptr<NBRMemory> memory) {
  memories_.emplace_back(std::move(memory));
}

void NBRBuffer::append_shared_memory(const std::shared_ptr<NBRMemory>& memory) {
  memories_.push_back(memory);
}

bool NBRBuffer::find_side_data(uint32_t key, uint64_t* value) const {
  auto it = side_data_.find(key);
  if (it == side_data_.end())
    return false;
  if (value)
    *value = it->second;
  return true;
}

void NBRBuffer::copy_side_data_from(const NBRSideDataMap& map) {
  side_data_ = map;
}

std::unique_ptr<NBRBuffer> NBRBuffer::Clone() const {
  auto clone = std::make_unique<NBRBuffer>(kind_);
  clone->timestamp_ns_ = timestamp_ns_;
  clone->side_data_ = side_data_;
  clone->memories_ = memories_;
  return clone;
}

}  // namespace nbr
