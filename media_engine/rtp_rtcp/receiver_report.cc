#include "media_engine/rtp_rtcp/receiver_report.h"

#include <utility>

#include "base/rtc/logging.h"
#include "media_engine/rtp_rtcp/byte_io.h"

namespace nbr {

bool ReceiverReport::Parse(const CommonHeader& packet) {
  const uint8_t count = packet.count();
  if (packet.payload_size_bytes() <
      kRrBaseLength + size_t{count} * ReportBlock::kLength) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Packet is too small to contain all the data.";
    return false;
  }
  sender_ssrc_ = ReadBe32(packet.payload());
  report_blocks_.resize(count);
  const uint8_t* next_block = packet.payload() + kRrBaseLength;
  for (ReportBlock& block : report_blocks_) {
    block.Parse(next_block, ReportBlock::kLength);
    next_block += ReportBlock::kLength;
  }
  return true;
}

bool ReceiverReport::AddReportBlock(const ReportBlock& block) {
  if (report_blocks_.size() >= kMaxNumberOfReportBlocks) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << "Max report blocks reached.";
    return false;
  }
  report_blocks_.push_back(block);
  return true;
}

bool ReceiverReport::SetReportBlocks(std::vector<ReportBlock> blocks) {
  if (blocks.size() > kMaxNumberOfReportBlocks) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Too many report blocks (" << blocks.size()
        << ") for receiver report.";
    return false;
  }
  report_blocks_ = std::move(blocks);
  return true;
}

size_t ReceiverReport::BlockLength() const {
  return kHeaderLength + kRrBaseLength +
         report_blocks_.size() * ReportBlock::kLength;
}

bool ReceiverReport::Create(uint8_t* packet,
                            size_t* index,
                            size_t max_length,
                            void* context,
                            RtcpPacketReadyCallback callback) const {
  while (*index + BlockLength() > max_length) {
    if (!OnBufferFull(packet, index, context, callback))
      return false;
  }
  CreateHeader(static_cast<uint8_t>(report_blocks_.size()), kPacketType,
               HeaderLength(), packet, index);
  WriteBe32(packet + *index, sender_ssrc_);
  *index += kRrBaseLength;
  for (const ReportBlock& block : report_blocks_) {
    block.Create(packet + *index);
    *index += ReportBlock::kLength;
  }
  return true;
}

}  // namespace nbr
