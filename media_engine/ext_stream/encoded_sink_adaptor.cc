#include "media_engine/ext_stream/encoded_sink_adaptor.h"

#include "media_engine/framework/nbr_memory.h"

namespace nbr {

std::unique_ptr<NBRBuffer> NbrPrivateCopy(const NBRBuffer& buffer) {
  auto copy = NBRBuffer::Create(buffer.kind());
  if (!copy)
    return nullptr;
  copy->set_timestamp_ns(buffer.timestamp_ns());
  copy->copy_side_data_from(buffer.side_data_ref());
  if (buffer.info() != nullptr && copy->info() != nullptr) {
    if (buffer.kind() == kEncodedVideo)
      *copy->encoded_video_info() = *buffer.encoded_video_info();
    else if (buffer.kind() == kRawVideo)
      *copy->raw_video_info() = *buffer.raw_video_info();
    else
      *copy->info() = *buffer.info();
  }
  for (const std::shared_ptr<NBRMemory>& memory : buffer.memories()) {
    const NBRCpuMemory* cpu = memory ? memory->as_cpu_memory() : nullptr;
    if (cpu == nullptr) {
      // Blocks outside process memory (frame handles) cannot be copied;
      // they stay shared.
      copy->append_shared_memory(memory);
      continue;
    }
    std::unique_ptr<NBRCpuMemory> block = cpu->Clone();
    if (!block || (cpu->size() > 0 && block->data() == nullptr))
      return nullptr;
    copy->append_memory(std::move(block));
  }
  return copy;
}

}  // namespace nbr
