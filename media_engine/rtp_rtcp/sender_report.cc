#include "media_engine/rtp_rtcp/sender_report.h"

#include <utility>

#include "base/rtc/logging.h"
#include "media_engine/rtp_rtcp/byte_io.h"

namespace nbr {

bool SenderReport::Parse(const CommonHeader& packet) {
  const uint8_t count = packet.count();
  if (packet.payload_size_bytes() <
      kSenderBaseLength + size_t{count} * ReportBlock::kLength) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Packet is too small to contain all the data.";
    return false;
  }
  const uint8_t* const payload = packet.payload();
  sender_ssrc_ = ReadBe32(&payload[0]);
  ntp_ = ReadBe64(&payload[4]);
  rtp_timestamp_ = ReadBe32(&payload[12]);
  sender_packet_count_ = ReadBe32(&payload[16]);
  sender_octet_count_ = ReadBe32(&payload[20]);
  report_blocks_.resize(count);
  const uint8_t* next_block = payload + kSenderBaseLength;
  for (ReportBlock& block : report_blocks_) {
    block.Parse(next_block, ReportBlock::kLength);
    next_block += ReportBlock::kLength;
  }
  return true;
}

bool SenderReport::AddReportBlock(const ReportBlock& block) {
  if (report_blocks_.size() >= kMaxNumberOfReportBlocks) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << "Max report blocks reached.";
    return false;
  }
  report_blocks_.push_back(block);
  return true;
}

bool SenderReport::SetReportBlocks(std::vector<ReportBlock> blocks) {
  if (blocks.size() > kMaxNumberOfReportBlocks) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Too many report blocks (" << blocks.size()
        << ") for sender report.";
    return false;
  }
  report_blocks_ = std::move(blocks);
  return true;
}

size_t SenderReport::BlockLength() const {
  return kHeaderLength + kSenderBaseLength +
         report_blocks_.size() * ReportBlock::kLength;
}

bool SenderReport::Create(uint8_t* packet,
                          size_t* index,
                          size_t max_length,
                          void* context,
                          RtcpPacketReadyCallback callback) const {
  while (*index + BlockLength() > max_length) {
    if (!OnBufferFull(packet, index, context, callback))
      return false;
  }
  const size_t index_end = *index + BlockLength();
  CreateHeader(static_cast<uint8_t>(report_blocks_.size()), kPacketType,
               HeaderLength(), packet, index);
  WriteBe32(&packet[*index + 0], sender_ssrc_);
  WriteBe64(&packet[*index + 4], ntp_);
  WriteBe32(&packet[*index + 12], rtp_timestamp_);
  WriteBe32(&packet[*index + 16], sender_packet_count_);
  WriteBe32(&packet[*index + 20], sender_octet_count_);
  *index += kSenderBaseLength;
  for (const ReportBlock& block : report_blocks_) {
    block.Create(packet + *index);
    *index += ReportBlock::kLength;
  }
  (void)index_end;
  return true;
}

}  // namespace nbr
