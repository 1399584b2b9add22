#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"

#include <string.h>

#include <algorithm>
#include <atomic>
#include <utility>

#include "base/rtc/logging.h"
#include "media_engine/rtp_rtcp/byte_io.h"
#include "media_engine/rtp_rtcp/nbr_rtp_packet_pool.h"

namespace nbr {

namespace {

// Shared by every allocation failure site: the first 16 occurrences are
// logged, then the 16th and 32nd, then every 32nd.
std::atomic<int32_t> g_rtp_packet_oom_count{0};

void RtpPacketLogOutOfMemory() {
  int32_t before = g_rtp_packet_oom_count.fetch_add(1);
  if (before < 0)
    return;
  if (before <= 16 || before == 32 || (before > 32 && before % 32 == 0))
    RTC_LOG_M(LM_NETWORK, LS_ERROR) << "out of memory in rtp-packt";
}

size_t RtpPacketRoundUp4(size_t v) {
  return (v + 3) & ~size_t{3};
}

// A block of `capacity` octets for block `index` of `buffer`: in the slot
// of the buffer's packet room when it is free and large enough, on the heap
// otherwise. Null when the heap allocation fails.
std::shared_ptr<NBRCpuMemory> RtpPacketNewBlock(NBRBuffer* buffer,
                                                size_t index,
                                                size_t capacity) {
  if (NBRRtpPacketRoom* room = buffer->packet_room()) {
    if (index <= NBRRtpPacketRoom::kPayloadSlot) {
      std::shared_ptr<NBRCpuMemory> block =
          room->NewBlock(static_cast<NBRRtpPacketRoom::Slot>(index), capacity);
      if (block)
        return block;
    }
  }
  auto block = std::make_shared<NBRCpuMemory>(capacity);
  if (capacity != 0 && block->data() == nullptr)
    return nullptr;
  return block;
}

}  // namespace

NBRNetRtpPacket::NBRNetRtpPacket(std::unique_ptr<NBRBuffer> buffer) {
  if (buffer && buffer->kind() == kRtpPacket && buffer->info() &&
      !buffer->memories().empty() && buffer->memory(0)->as_cpu_memory()) {
    buffer_ = std::move(buffer);
  }
}

NBRNetRtpPacket NBRNetRtpPacket::Create(const RtpExtensionMap& extension_map,
                                        size_t max_packet_size) {
  NBRNetRtpPacket packet;
  std::unique_ptr<NBRBuffer> buffer = NBRRtpPacketRoom::NewBuffer();
  if (!buffer)
    buffer = NBRBuffer::Create(kRtpPacket);
  buffer->packet_info()->max_packet_size = max_packet_size;
  std::shared_ptr<NBRCpuMemory> header =
      RtpPacketNewBlock(buffer.get(), 0, kHeaderBlockCapacity);
  if (!header)
    return packet;
  memset(header->mutable_data(), 0, kHeaderBlockCapacity);
  header->mutable_data()[0] = 0x80;
  header->set_size(kFixedHeaderSize);
  buffer->memories().push_back(std::move(header));
  buffer->packet_info()->extension_map = extension_map;
  packet.buffer_ = std::move(buffer);
  return packet;
}

NBRNetRtpPacket NBRNetRtpPacket::CreateWithDefaultCapacity(
    const RtpExtensionMap& extension_map) {
  return Create(extension_map, kDefaultMaxPacketSize);
}

NBRNetRtpPacket NBRNetRtpPacket::Create() {
  return Create(RtpExtensionMap(), kDefaultMaxPacketSize);
}

NBRRtpPacketInfo* NBRNetRtpPacket::info() const {
  return buffer_ ? buffer_->packet_info() : nullptr;
}

NBRCpuMemory* NBRNetRtpPacket::HeaderBlock() const {
  return buffer_ ? buffer_->memory(0)->as_cpu_memory() : nullptr;
}

NBRCpuMemory* NBRNetRtpPacket::PayloadBlock() const {
  if (!buffer_ || buffer_->memories().size() < 2)
    return nullptr;
  return buffer_->memory(1)->as_cpu_memory();
}

void NBRNetRtpPacket::Invalidate() {
  buffer_.reset();
}

bool NBRNetRtpPacket::MakePrivate(size_t index) {
  if (!buffer_ || buffer_->memories().size() <= index)
    return false;
  std::shared_ptr<NBRMemory>& block = buffer_->memory_ref(index);
  if (block.use_count() <= 1)
    return true;
  const NBRCpuMemory* cpu = block->as_cpu_memory();
  // A copy of the same capacity holding the used octets, in the packet
  // room's slot when it is free.
  std::shared_ptr<NBRCpuMemory> copy =
      cpu ? RtpPacketNewBlock(buffer_.get(), index, cpu->capacity()) : nullptr;
  if (!copy) {
    RtpPacketLogOutOfMemory();
    Invalidate();
    return false;
  }
  if (cpu->size() != 0)
    memcpy(copy->mutable_data(), cpu->data(), cpu->size());
  copy->set_size(cpu->size());
  block = std::move(copy);
  return true;
}

bool NBRNetRtpPacket::ReplaceHeaderBlock(size_t capacity) {
  NBRCpuMemory* old = HeaderBlock();
  auto block = std::make_unique<NBRCpuMemory>(capacity);
  if (block->data() == nullptr) {
    RtpPacketLogOutOfMemory();
    Invalidate();
    return false;
  }
  memset(block->mutable_data(), 0, capacity);
  block->append(old->data(), old->size());
  // Payload and padding go with the old list: extensions precede them.
  buffer_->memories().clear();
  buffer_->append_memory(std::move(block));
  return true;
}

bool NBRNetRtpPacket::Marker() const {
  return buffer_ && (HeaderBlock()->at(1) & 0x80) != 0;
}
uint8_t NBRNetRtpPacket::PayloadType() const {
  return buffer_ ? info()->payload_type : 0;
}
uint16_t NBRNetRtpPacket::SequenceNumber() const {
  return buffer_ ? info()->sequence_number : 0;
}
uint32_t NBRNetRtpPacket::Timestamp() const {
  return buffer_ ? info()->timestamp : 0;
}
uint32_t NBRNetRtpPacket::Ssrc() const {
  return buffer_ ? info()->ssrc : 0;
}

void NBRNetRtpPacket::SetMarker(bool marker) {
  uint8_t* p = MutableHeaderAt(1);
  if (p)
    *p = marker ? (*p | 0x80) : (*p & 0x7F);
}

void NBRNetRtpPacket::SetPayloadType(uint8_t payload_type) {
  uint8_t* p = MutableHeaderAt(1);
  if (!p)
    return;
  info()->payload_type = payload_type;
  *p = static_cast<uint8_t>((payload_type & 0x7F) | (*p & 0x80));
}

void NBRNetRtpPacket::SetSequenceNumber(uint16_t sequence_number) {
  uint8_t* p = MutableHeaderAt(2);
  if (!p)
    return;
  info()->sequence_number = sequence_number;
  WriteBe16(p, sequence_number);
}

void NBRNetRtpPacket::SetTimestamp(uint32_t timestamp) {
  uint8_t* p = MutableHeaderAt(4);
  if (!p)
    return;
  info()->timestamp = timestamp;
  WriteBe32(p, timestamp);
}

void NBRNetRtpPacket::SetSsrc(uint32_t ssrc) {
  uint8_t* p = MutableHeaderAt(8);
  if (!p)
    return;
  info()->ssrc = ssrc;
  WriteBe32(p, ssrc);
}

bool NBRNetRtpPacket::SetCsrcs(const std::vector<uint32_t>& csrcs) {
  if (!buffer_ || csrcs.size() > kMaxCsrcs)
    return false;
  // Only before extensions and payload: the CSRCs sit where they would go.
  if (info()->extensions_size != 0 || payload_size() != 0)
    return false;
  if (!MakePrivate(0))
    return false;
  NBRCpuMemory* header = HeaderBlock();
  uint8_t* data = header->mutable_data();
  data[0] = static_cast<uint8_t>((data[0] & 0xF0) | csrcs.size());
  for (size_t i = 0; i < csrcs.size(); ++i)
    WriteBe32(data + kFixedHeaderSize + 4 * i, csrcs[i]);
  header->set_size(kFixedHeaderSize + 4 * csrcs.size());
  return true;
}

std::vector<uint32_t> NBRNetRtpPacket::Csrcs() const {
  std::vector<uint32_t> csrcs;
  if (!buffer_)
    return csrcs;
  const NBRCpuMemory* header = HeaderBlock();
  size_t count = header->at(0) & 0x0F;
  for (size_t i = 0; i < count; ++i) {
    size_t offset = kFixedHeaderSize + 4 * i;
    if (offset + 4 > header->size())
      break;
    csrcs.push_back(ReadBe32(header->data() + offset));
  }
  return csrcs;
}

size_t NBRNetRtpPacket::headers_size() const {
  return buffer_ ? HeaderBlock()->size() : 0;
}

size_t NBRNetRtpPacket::payload_size() const {
  return PayloadBlock() ? info()->payload_size : 0;
}

size_t NBRNetRtpPacket::padding_size() const {
  const NBRCpuMemory* padding = padding_memory();
  return padding ? padding->size() : 0;
}

size_t NBRNetRtpPacket::size() const {
  return headers_size() + payload_size() + padding_size();
}

const NBRCpuMemory* NBRNetRtpPacket::header_memory() const {
  return HeaderBlock();
}

const NBRCpuMemory* NBRNetRtpPacket::payload_memory() const {
  return PayloadBlock();
}

const NBRCpuMemory* NBRNetRtpPacket::padding_memory() const {
  if (!buffer_ || buffer_->memories().size() < 3)
    return nullptr;
  return buffer_->memory(2)->as_cpu_memory();
}

NBRCpuMemory* NBRNetRtpPacket::mutable_header_memory() {
  return MakePrivate(0) ? HeaderBlock() : nullptr;
}

NBRCpuMemory* NBRNetRtpPacket::mutable_payload_memory() {
  return MakePrivate(1) ? PayloadBlock() : nullptr;
}

void NBRNetRtpPacket::SetHeaderOctet(size_t position, uint8_t value) {
  uint8_t* p = MutableHeaderAt(position);
  if (p)
    *p = value;
}

uint8_t* NBRNetRtpPacket::MutableHeaderAt(size_t offset) {
  if (!MakePrivate(0))
    return nullptr;
  NBRCpuMemory* header = HeaderBlock();
  if (offset >= header->capacity())
    return nullptr;
  return header->mutable_data() + offset;
}

const uint8_t* NBRNetRtpPacket::payload() const {
  const NBRCpuMemory* block = PayloadBlock();
  if (!block || block->data() == nullptr)
    return nullptr;
  return block->data() + info()->payload_offset;
}

uint8_t* NBRNetRtpPacket::SetPayloadSize(size_t size) {
  if (!buffer_)
    return nullptr;
  NBRRtpPacketInfo* packet_info = info();
  if (packet_info->payload_offset != 0)
    return nullptr;
  if (buffer_->memories().size() < 2) {
    std::shared_ptr<NBRCpuMemory> block =
        RtpPacketNewBlock(buffer_.get(), 1, size);
    if (!block) {
      RtpPacketLogOutOfMemory();
      Invalidate();
      return nullptr;
    }
    block->set_size(size);
    buffer_->memories().push_back(std::move(block));
  } else {
    if (size > packet_info->payload_size)
      return nullptr;
    if (!MakePrivate(1))
      return nullptr;
  }
  packet_info->payload_size = size;
  NBRCpuMemory* block = PayloadBlock();
  if (!block)
    return nullptr;
  return block->mutable_data() + packet_info->payload_offset;
}

uint8_t* NBRNetRtpPacket::AllocatePayload(size_t size) {
  if (!buffer_)
    return nullptr;
  if (buffer_->memories().size() >= 2) {
    // Only the header stays; the list keeps its storage.
    buffer_->memories().resize(1);
    info()->payload_size = 0;
    info()->payload_offset = 0;
  }
  return SetPayloadSize(size);
}

bool NBRNetRtpPacket::SetPayloadMemory(const std::shared_ptr<NBRMemory>& memory,
                                       size_t offset,
                                       size_t size) {
  if (!buffer_ || !memory || !memory->as_cpu_memory())
    return false;
  const NBRCpuMemory* padding = padding_memory();
  if (padding && padding->size() != 0)
    return false;
  if (offset + size > memory->as_cpu_memory()->size())
    return false;
  if (headers_size() + size > info()->max_packet_size)
    return false;
  info()->payload_offset = offset;
  info()->payload_size = size;
  if (buffer_->memories().size() == 1)
    buffer_->append_shared_memory(memory);
  else
    buffer_->memory_ref(1) = memory;
  return true;
}

bool NBRNetRtpPacket::SetPayloadMemory(
    const std::shared_ptr<NBRMemory>& memory) {
  if (!memory || !memory->as_cpu_memory())
    return false;
  return SetPayloadMemory(memory, 0, memory->as_cpu_memory()->size());
}

bool NBRNetRtpPacket::SetPadding(size_t size) {
  if (!buffer_ || size > kMaxPadding)
    return false;
  if (buffer_->memories().size() == 1 && !AllocatePayload(0) && !buffer_)
    return false;
  if (headers_size() + size + payload_size() > info()->max_packet_size)
    return false;
  if (buffer_->memories().size() == 2) {
    auto block = std::make_unique<NBRCpuMemory>(size);
    if (size != 0 && block->data() == nullptr) {
      RtpPacketLogOutOfMemory();
      Invalidate();
      return false;
    }
    buffer_->append_memory(std::move(block));
  }
  NBRCpuMemory* padding = buffer_->memory(2)->as_cpu_memory();
  // A padding block is never shared, but an existing one cannot grow.
  if (!padding || size > padding->capacity())
    return false;
  padding->set_size(size);
  uint8_t* header = MutableHeaderAt(0);
  if (!header)
    return false;
  if (size > 0) {
    memset(padding->mutable_data(), 0, size);
    padding->mutable_data()[size - 1] = static_cast<uint8_t>(size);
    *header |= 0x20;
  } else {
    *header &= static_cast<uint8_t>(~0x20);
  }
  return true;
}

uint8_t NBRNetRtpPacket::GetExtensionId(RtpExtensionType type) const {
  if (!buffer_)
    return 0;
  return RtpExtensionIdOf(info()->extension_map, type);
}

NBRRtpSpan NBRNetRtpPacket::AllocateExtension(RtpExtensionType type,
                                              size_t length) {
  if (length == 0 || length > 255 || !buffer_)
    return NBRRtpSpan();
  uint8_t id = GetExtensionId(type);
  if (id == 0)
    return NBRRtpSpan();
  return AllocateExtensionById(id, length);
}

void NBRNetRtpPacket::WriteExtensionLength(size_t data_start) {
  NBRCpuMemory* header = HeaderBlock();
  size_t extensions_size = info()->extensions_size;
  size_t padded = RtpPacketRoundUp4(extensions_size);
  if (header->size() < data_start + padded)
    header->set_size(data_start + padded);
  uint8_t* data = header->mutable_data();
  WriteBe16(data + data_start - 2, static_cast<uint16_t>(padded / 4));
  memset(data + data_start + extensions_size, 0, padded - extensions_size);
}

bool NBRNetRtpPacket::ConvertToTwoByteExtensions(size_t data_start) {
  NBRRtpPacketInfo* packet_info = info();
  NBRCpuMemory* header = HeaderBlock();
  uint8_t* data = header->mutable_data();
  std::vector<RtpExtensionEntry*> entries;
  for (auto& entry : packet_info->extension_entries)
    entries.push_back(&entry);
  std::sort(entries.begin(), entries.end(),
            [](const RtpExtensionEntry* a, const RtpExtensionEntry* b) {
              return a->offset < b->offset;
            });
  size_t old_size = packet_info->extensions_size;
  std::vector<uint8_t> old(data + data_start, data + data_start + old_size);
  size_t new_size = old_size + entries.size();
  memset(data + data_start, 0, RtpPacketRoundUp4(new_size));
  for (size_t i = 0; i < entries.size(); ++i) {
    RtpExtensionEntry* entry = entries[i];
    size_t k = i + 1;
    size_t old_value = entry->offset - data_start;
    size_t new_value = old_value + k;
    memcpy(data + data_start + new_value, old.data() + old_value,
           entry->length);
    data[data_start + new_value - 1] = entry->length;
    data[data_start + new_value - 2] = entry->id;
    entry->offset = static_cast<uint16_t>(entry->offset + k);
  }
  WriteBe16(data + data_start - 4, kTwoByteProfile);
  packet_info->extensions_size = new_size;
  WriteExtensionLength(data_start);
  return true;
}

NBRRtpSpan NBRNetRtpPacket::AllocateExtensionById(uint8_t id, size_t length) {
  NBRRtpPacketInfo* packet_info = info();
  for (const RtpExtensionEntry& entry : packet_info->extension_entries) {
    if (entry.id != id)
      continue;
    if (entry.length != length)
      return NBRRtpSpan();
    if (!MakePrivate(0))
      return NBRRtpSpan();
    return NBRRtpSpan{HeaderBlock()->mutable_data() + entry.offset, length};
  }
  if (PayloadBlock() && packet_info->payload_size != 0) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Can't add new extension id " << static_cast<int>(id)
        << " after payload was set.";
    return NBRRtpSpan();
  }
  if (!MakePrivate(0))
    return NBRRtpSpan();
  size_t csrc_count = HeaderBlock()->at(0) & 0x0F;
  size_t data_start = 16 + 4 * csrc_count;
  bool one_byte_possible = length >= 1 && length <= 16 && id < 15;
  uint16_t profile;
  if (packet_info->extensions_size != 0) {
    profile = ReadBe16(HeaderBlock()->data() + data_start - 4);
    if (profile == kOneByteProfile && !one_byte_possible) {
      size_t needed = data_start + packet_info->extensions_size +
                      packet_info->extension_entries.size() + length + 2;
      if (HeaderBlock()->capacity() < RtpPacketRoundUp4(needed) &&
          !ReplaceHeaderBlock(RtpPacketRoundUp4(needed) + 3)) {
        return NBRRtpSpan();
      }
      ConvertToTwoByteExtensions(data_start);
      profile = kTwoByteProfile;
    }
  } else {
    profile = one_byte_possible ? kOneByteProfile : kTwoByteProfile;
  }
  size_t element_header = profile == kOneByteProfile ? 1 : 2;
  size_t position = packet_info->extensions_size;
  packet_info->extensions_size += length + element_header;
  size_t needed = data_start + packet_info->extensions_size;
  if (HeaderBlock()->capacity() < RtpPacketRoundUp4(needed) &&
      !ReplaceHeaderBlock(RtpPacketRoundUp4(needed) + 3)) {
    return NBRRtpSpan();
  }
  // Offsets are 16-bit.
  if (needed + 3 > 0xFFFF) {
    packet_info->extensions_size = position;
    return NBRRtpSpan();
  }
  WriteExtensionLength(data_start);
  uint8_t* data = HeaderBlock()->mutable_data();
  if (position == 0) {
    data[0] |= 0x10;
    WriteBe16(data + data_start - 4, profile);
  }
  uint8_t* element = data + data_start + position;
  if (element_header == 1) {
    element[0] = static_cast<uint8_t>((id << 4) | (length - 1));
  } else {
    element[0] = id;
    element[1] = static_cast<uint8_t>(length);
  }
  RtpExtensionEntry entry;
  entry.id = id;
  entry.length = static_cast<uint8_t>(length);
  entry.offset = static_cast<uint16_t>(data_start + position + element_header);
  packet_info->extension_entries.push_back(entry);
  return NBRRtpSpan{data + entry.offset, length};
}

NBRRtpSpan NBRNetRtpPacket::GetExtension(RtpExtensionType type) const {
  uint8_t id = GetExtensionId(type);
  if (id == 0)
    return NBRRtpSpan();
  const NBRCpuMemory* header = HeaderBlock();
  for (const RtpExtensionEntry& entry : info()->extension_entries) {
    if (entry.id != id)
      continue;
    if (entry.length == 0 || entry.offset + entry.length > header->size())
      return NBRRtpSpan();
    // Readers do not write through the span.
    return NBRRtpSpan{const_cast<uint8_t*>(header->data()) + entry.offset,
                      entry.length};
  }
  return NBRRtpSpan();
}

bool NBRNetRtpPacket::Parse(const uint8_t* data, size_t length) {
  if (!buffer_ || data == nullptr || length < kFixedHeaderSize ||
      (data[0] >> 6) != 2) {
    return false;
  }
  // Entry offsets are 16-bit; no UDP datagram is longer.
  if (length > 0xFFFF)
    return false;
  NBRRtpPacketInfo* packet_info = info();
  packet_info->payload_type = data[1] & 0x7F;
  packet_info->sequence_number = ReadBe16(data + 2);
  packet_info->timestamp = ReadBe32(data + 4);
  packet_info->ssrc = ReadBe32(data + 8);
  size_t header_length = kFixedHeaderSize + 4 * (data[0] & 0x0F);
  if (length < header_length)
    return false;
  packet_info->payload_offset = header_length;
  packet_info->extensions_size = 0;
  packet_info->extension_entries.clear();
  if (data[0] & 0x10) {
    if (length < header_length + 4)
      return false;
    uint16_t profile = ReadBe16(data + header_length);
    size_t extensions_capacity = size_t{ReadBe16(data + header_length + 2)} * 4;
    if (length < header_length + 4 + extensions_capacity)
      return false;
    if (profile != kOneByteProfile && profile != kTwoByteProfile)
      return false;
    size_t element_header = profile == kOneByteProfile ? 1 : 2;
    const uint8_t* ext = data + header_length + 4;
    size_t& ext_size = packet_info->extensions_size;
    while (ext_size + element_header < extensions_capacity) {
      if (ext[ext_size] == 0) {
        ++ext_size;
        continue;
      }
      uint8_t id;
      size_t value_length;
      if (element_header == 1) {
        id = ext[ext_size] >> 4;
        value_length = (ext[ext_size] & 0x0F) + 1;
        if (id == 15 || id == 0)
          break;
      } else {
        id = ext[ext_size];
        value_length = ext[ext_size + 1];
      }
      if (ext_size + element_header + value_length > extensions_capacity)
        break;
      RtpExtensionEntry* entry = nullptr;
      for (auto& existing : packet_info->extension_entries) {
        if (existing.id == id)
          entry = &existing;
      }
      if (!entry) {
        packet_info->extension_entries.push_back(RtpExtensionEntry());
        entry = &packet_info->extension_entries.back();
        entry->id = id;
      }
      entry->offset =
          static_cast<uint16_t>(header_length + 4 + element_header + ext_size);
      entry->length = static_cast<uint8_t>(value_length);
      ext_size += element_header + value_length;
    }
    packet_info->payload_offset = header_length + 4 + extensions_capacity;
  }
  size_t padding = 0;
  bool has_padding = (data[0] & 0x20) != 0;
  if (has_padding) {
    padding = data[length - 1];
    if (padding == 0)
      return false;
  }
  if (length < packet_info->payload_offset + padding)
    return false;
  packet_info->payload_size = length - padding - packet_info->payload_offset;

  // The header block holds the header (with room to grow by RED and RTX
  // octets); the payload block the whole datagram, addressed through the
  // payload offset. One allocation each, control block included.
  const size_t header_length_parsed = packet_info->payload_offset;
  // A fresh packet's private header block is reused when it has room.
  std::shared_ptr<NBRMemory> header = buffer_->memory_ref(0);
  NBRCpuMemory* header_cpu = header->as_cpu_memory();
  if (header.use_count() > 2 || header_cpu == nullptr ||
      header_cpu->capacity() < header_length_parsed + 3) {
    header = RtpPacketNewBlock(buffer_.get(), 0, header_length_parsed + 3);
    header_cpu = header ? header->as_cpu_memory() : nullptr;
  }
  std::shared_ptr<NBRCpuMemory> payload =
      RtpPacketNewBlock(buffer_.get(), 1, length);
  if (header_cpu == nullptr || header_cpu->data() == nullptr || !payload) {
    RtpPacketLogOutOfMemory();
    Invalidate();
    return false;
  }
  header_cpu->set_size(0);
  header_cpu->append(data, header_length_parsed);
  payload->set_size(0);
  payload->append(data, length);
  std::vector<std::shared_ptr<NBRMemory>>& memories = buffer_->memories();
  memories.clear();
  memories.push_back(std::move(header));
  memories.push_back(std::move(payload));
  if (has_padding && !SetPadding(padding))
    return false;
  return true;
}

void NBRNetRtpPacket::CopyTo(uint8_t* destination) const {
  if (!buffer_)
    return;
  const NBRCpuMemory* header = HeaderBlock();
  memcpy(destination, header->data(), header->size());
  size_t pos = header->size();
  const NBRCpuMemory* payload_block = PayloadBlock();
  if (payload_block && info()->payload_size != 0) {
    memcpy(destination + pos, payload_block->data() + info()->payload_offset,
           info()->payload_size);
    pos += info()->payload_size;
  }
  const NBRCpuMemory* padding = padding_memory();
  if (padding && padding->size() != 0)
    memcpy(destination + pos, padding->data(), padding->size());
}

std::vector<uint8_t> NBRNetRtpPacket::Serialize() const {
  std::vector<uint8_t> out(size());
  if (!out.empty())
    CopyTo(out.data());
  return out;
}

void NBRNetRtpPacket::CopyFrom(const NBRNetRtpPacket& other) {
  if (!other.buffer_) {
    Invalidate();
    return;
  }
  // Same timestamp, side data and (shared) blocks, a copy of the info
  // record. The packet's own buffer takes them when it has one (a packet
  // just made to be a copy, as the send node's middle packets are), else a
  // buffer from a packet room when one is free.
  if (buffer_ && buffer_->kind() == kRtpPacket && buffer_->info()) {
    buffer_->set_timestamp_ns(other.buffer_->timestamp_ns());
    buffer_->copy_side_data_from(other.buffer_->side_data_ref());
    buffer_->memories() = other.buffer_->memories();
    *buffer_->packet_info() = *other.info();
    return;
  }
  std::unique_ptr<NBRBuffer> clone = NBRRtpPacketRoom::NewBuffer();
  if (!clone) {
    clone = other.buffer_->Clone();
  } else {
    clone->set_timestamp_ns(other.buffer_->timestamp_ns());
    clone->copy_side_data_from(other.buffer_->side_data_ref());
    clone->memories() = other.buffer_->memories();
  }
  *clone->packet_info() = *other.info();
  buffer_ = std::move(clone);
}

void NBRNetRtpPacket::GetHeader(RtpHeaderRecord* header) const {
  if (!buffer_ || header == nullptr)
    return;
  const NBRRtpPacketInfo* packet_info = info();
  header->marker = Marker();
  header->payload_type = packet_info->payload_type;
  header->sequence_number = packet_info->sequence_number;
  header->timestamp = packet_info->timestamp;
  header->ssrc = packet_info->ssrc;
  std::vector<uint32_t> csrcs = Csrcs();
  header->num_csrcs = static_cast<uint32_t>(csrcs.size());
  for (size_t i = 0; i < csrcs.size(); ++i)
    header->csrcs[i] = csrcs[i];
  header->padding_length = padding_size();
  header->header_length = headers_size();

  NBRRtpSpan span = GetExtension(kRtpExtensionTransmissionTimeOffset);
  header->has_transmission_offset =
      !span.empty() && TransmissionOffsetExtension::Parse(
                           span.data, span.size, &header->transmission_offset);
  span = GetExtension(kRtpExtensionAbsoluteSendTime);
  header->has_abs_send_time =
      !span.empty() && AbsoluteSendTimeExtension::Parse(span.data, span.size,
                                                        &header->abs_send_time);
  span = GetExtension(kRtpExtensionTransportSequenceNumber);
  header->has_transport_sequence_number =
      !span.empty() &&
      TransportSequenceNumberExtension::Parse(
          span.data, span.size, &header->transport_sequence_number);
  span = GetExtension(kRtpExtensionAudioLevel);
  header->has_audio_level =
      !span.empty() &&
      AudioLevelExtension::Parse(span.data, span.size, &header->voice_activity,
                                 &header->audio_level);
  span = GetExtension(kRtpExtensionVideoRotation);
  header->has_video_rotation = span.size == 1;
  if (header->has_video_rotation)
    header->video_rotation = span.data[0];
  span = GetExtension(kRtpExtensionVideoContentType);
  uint8_t content_type = 0;
  header->has_video_content_type =
      !span.empty() &&
      VideoContentTypeExtension::Parse(span.data, span.size, &content_type);
  if (header->has_video_content_type)
    header->video_content_type = content_type;
  span = GetExtension(kRtpExtensionVideoTiming);
  header->has_video_timing =
      !span.empty() &&
      VideoTimingExtension::Parse(span.data, span.size, &header->video_timing);
  span = GetExtension(kRtpExtensionRtpStreamId);
  if (!span.empty())
    StreamIdExtension::ParseToArray(span.data, span.size, header->stream_id);
  span = GetExtension(kRtpExtensionRepairedRtpStreamId);
  if (!span.empty()) {
    StreamIdExtension::ParseToArray(span.data, span.size,
                                    header->repaired_stream_id);
  }
  span = GetExtension(kRtpExtensionMid);
  if (!span.empty())
    StreamIdExtension::ParseToArray(span.data, span.size, header->mid);
  span = GetExtension(kRtpExtensionPlayoutDelay);
  if (!span.empty())
    PlayoutDelayExtension::Parse(span.data, span.size, &header->playout_delay);
  span = GetExtension(kRtpExtensionStreamSyncInfo);
  if (!span.empty()) {
    StreamSyncInfoExtension::Parse(span.data, span.size,
                                   &header->stream_sync_info);
  }
  span = GetExtension(kRtpExtensionColorSpace);
  if (!span.empty()) {
    auto color_space = std::make_shared<VideoColorSpace>();
    if (ColorSpaceExtension::Parse(span.data, span.size, color_space.get()))
      header->color_space = color_space;
  }
}

bool NBRNetRtpPacket::GetFrameDescriptorInfo(
    NBRVideoFrameDescriptor* descriptor) const {
  if (!buffer_ || descriptor == nullptr)
    return false;
  NBRRtpSpan span = GetExtension(kRtpExtensionFrameDescriptor);
  if (!span.empty() &&
      FrameDescriptorExtension::Parse(span.data, span.size, descriptor)) {
    descriptor->end_of_frame = Marker();
    return true;
  }
  span = GetExtension(kRtpExtensionFrameMarking);
  return !span.empty() &&
         FrameMarkingExtension::Parse(span.data, span.size, descriptor);
}

size_t NBRNetRtpPacket::HeaderEnd() const {
  const NBRCpuMemory* header = HeaderBlock();
  size_t end = kFixedHeaderSize + 4 * (header->at(0) & 0x0F);
  for (const RtpExtensionEntry& entry : info()->extension_entries)
    end = std::max(end, RtpPacketRoundUp4(size_t{entry.offset} + entry.length));
  return end;
}

bool NBRNetRtpPacket::GrowHeader(size_t octets) {
  if (!MakePrivate(0))
    return false;
  NBRCpuMemory* header = HeaderBlock();
  size_t new_size = header->size() + octets;
  if (new_size > header->capacity()) {
    // Keep payload and padding: only the header block changes.
    auto block = std::make_unique<NBRCpuMemory>(new_size + 3);
    if (block->data() == nullptr) {
      RtpPacketLogOutOfMemory();
      Invalidate();
      return false;
    }
    memset(block->mutable_data(), 0, new_size + 3);
    block->append(header->data(), header->size());
    buffer_->memory_ref(0) = std::shared_ptr<NBRMemory>(std::move(block));
    header = HeaderBlock();
  }
  header->set_size(new_size);
  return true;
}

void NBRNetRtpPacket::InsertRedHeader(uint8_t red_payload_type) {
  if (!buffer_)
    return;
  if (PayloadBlock() && info()->payload_size != 0) {
    size_t end = HeaderEnd();
    size_t old_size = HeaderBlock()->size();
    if (end > old_size || !GrowHeader(1))
      return;
    uint8_t* data = HeaderBlock()->mutable_data();
    memmove(data + end + 1, data + end, old_size - end);
    data[end] = info()->payload_type & 0x7F;
  }
  SetPayloadType(red_payload_type);
}

bool NBRNetRtpPacket::StripRedHeader() {
  if (!buffer_ || !PayloadBlock() || info()->payload_size == 0)
    return false;
  uint8_t payload_type = payload()[0] & 0x7F;
  SetPayloadType(payload_type);
  if (!buffer_)
    return false;
  info()->payload_size -= 1;
  info()->payload_offset += 1;
  return true;
}

void NBRNetRtpPacket::EncapsulateRtx(uint16_t rtx_sequence_number,
                                     uint32_t rtx_ssrc,
                                     uint8_t rtx_payload_type) {
  if (!buffer_)
    return;
  if (PayloadBlock() && info()->payload_size != 0) {
    size_t end = HeaderEnd();
    size_t old_size = HeaderBlock()->size();
    if (end > old_size || !GrowHeader(2))
      return;
    uint8_t* data = HeaderBlock()->mutable_data();
    memmove(data + end + 2, data + end, old_size - end);
    WriteBe16(data + end, info()->sequence_number);
  }
  SetSequenceNumber(rtx_sequence_number);
  SetPayloadType(rtx_payload_type);
  SetSsrc(rtx_ssrc);
  if (buffer_)
    info()->packet_type = 2;
}

bool NBRNetRtpPacket::RestoreFromRtx(uint32_t media_ssrc,
                                     uint8_t media_payload_type) {
  if (!buffer_ || !PayloadBlock() || info()->payload_size < 2)
    return false;
  uint16_t original_sequence_number = ReadBe16(payload());
  SetPayloadType(media_payload_type);
  SetSsrc(media_ssrc);
  SetSequenceNumber(original_sequence_number);
  if (!buffer_)
    return false;
  info()->payload_size -= 2;
  info()->payload_offset += 2;
  info()->packet_type = 6;
  return true;
}

void NBRNetRtpPacket::SetStreamEventSessionId(uint16_t id) {
  if (!buffer_)
    return;
  buffer_->set_route_tag(id);
  NBRRtpSpan span =
      AllocateExtension(kRtpExtensionStreamEventSessionId,
                        StreamEventSessionIdExtension::kValueSize);
  if (!span.empty())
    StreamEventSessionIdExtension::Write(span.data, span.size, id);
}

void NBRNetRtpPacket::SetPacketizationFinishTime(int64_t time_ms) {
  if (!buffer_)
    return;
  int64_t delta = time_ms - info()->capture_time_ms;
  delta = std::max<int64_t>(0, std::min<int64_t>(delta, 0xFFFF));
  NBRRtpSpan span = AllocateExtension(kRtpExtensionVideoTiming,
                                      VideoTimingExtension::kValueSize);
  if (span.empty())
    return;
  WriteBe16(span.data + VideoTimingExtension::kPacketizationFinishOffset,
            static_cast<uint16_t>(delta));
}

}  // namespace nbr
