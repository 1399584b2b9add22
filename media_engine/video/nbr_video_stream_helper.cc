#include "media_engine/video/nbr_video_stream_helper.h"

#include <string>
#include <utility>
#include <vector>

#include "base/rtc/logging.h"
#include "media_engine/framework/nbr_memory.h"
#include "media_engine/video/nbr_nalu.h"
#include "media_engine/video/nbr_video_stream_memory.h"

namespace nbr {

NBREncodedVideoUnit CloneMediaUnitStreamBuffers(
    std::unique_ptr<NBRBuffer> unit) {
  if (!unit)
    return NBREncodedVideoUnit(std::unique_ptr<NBRBuffer>());
  std::vector<std::shared_ptr<NBRMemory>> blocks = unit->take_memories();
  for (std::shared_ptr<NBRMemory>& block : blocks) {
    if (!block)
      continue;
    if (block->as_cpu_memory() != nullptr) {
      unit->append_shared_memory(block);
      continue;
    }
    const StreamMemory* stream = block->as_stream_memory();
    if (stream == nullptr || !stream->has_buffer()) {
      RTC_LOG_M(LM_VIDEO, LS_WARNING)
          << "encoded unit block of type " << block->memory_type()
          << " is neither CPU nor stream memory, dropped";
      continue;
    }
    auto cpu = std::make_unique<NBRCpuMemory>(stream->total_capacity());
    cpu->append(stream->data(), stream->size());
    unit->append_memory(std::move(cpu));
  }
  return NBREncodedVideoUnit(std::move(unit));
}

std::unique_ptr<NBRBuffer> MakeStreamMemoryMediaUnit(
    NBREncodedVideoUnit* encoded_unit) {
  if (encoded_unit == nullptr || encoded_unit->empty())
    return nullptr;
  std::unique_ptr<NBRBuffer> unit = encoded_unit->release();
  const NBREncodedVideoInfo* info = unit->encoded_video_info();
  const uint8_t codec = info ? info->codec_type : 255;
  std::vector<std::shared_ptr<NBRMemory>> blocks = unit->take_memories();
  for (std::shared_ptr<NBRMemory>& block : blocks) {
    if (!block)
      continue;
    if (block->as_stream_memory() != nullptr) {
      unit->append_shared_memory(block);
      continue;
    }
    const NBRCpuMemory* cpu = block->as_cpu_memory();
    if (cpu == nullptr) {
      RTC_LOG_M(LM_VIDEO, LS_WARNING)
          << "encoded unit block of type " << block->memory_type()
          << " is neither CPU nor stream memory, dropped";
      continue;
    }
    const size_t capacity = cpu->capacity() > 8 ? cpu->capacity() - 8 : 0;
    auto stream = std::make_unique<StreamMemory>(capacity);
    if (cpu->size() != 0)
      stream->append(cpu->data(), cpu->size());
    stream->zero_padding();
    bool found = false;
    if (codec == 0 || codec == 1) {
      for (const NaluIndex& index :
           FindNaluIndices(stream->data(), stream->size())) {
        stream->add_fragment(
            index.payload_start_offset,
            static_cast<size_t>(static_cast<int32_t>(index.payload_size)));
        found = true;
      }
    }
    if (!found) {
      stream->add_fragment(0, 0);
      if (codec == 0) {
        std::string octets;
        for (int i = 0; i < 6; ++i) {
          if (i != 0)
            octets += " ";
          octets += std::to_string(stream->data()[i]);
        }
        RTC_LOG_M(LM_VIDEO, LS_ERROR)
            << "Start code is not found! Data:" << octets;
      }
    }
    unit->append_memory(std::move(stream));
  }
  return unit;
}

}  // namespace nbr
