#include "media_engine/video_jitter_buffer/assembled_frame.h"

#include <utility>

#include "media_engine/video_jitter_buffer/nbr_net_packet_buffer.h"

namespace nbr {

AssembledFrame::AssembledFrame() = default;

AssembledFrame::AssembledFrame(std::shared_ptr<PacketBuffer> buffer,
                               uint16_t first_seq_num,
                               uint16_t last_seq_num)
    : buffer_(std::move(buffer)),
      first_seq_num_(first_seq_num),
      last_seq_num_(last_seq_num) {}

AssembledFrame::~AssembledFrame() {
  if (buffer_)
    buffer_->ReturnFrame(this);
}

uint8_t* AssembledFrame::AllocateBitstream(size_t size) {
  bitstream_.assign(size + kBitstreamPadding, 0);
  size_ = size;
  return bitstream_.data();
}

}  // namespace nbr
