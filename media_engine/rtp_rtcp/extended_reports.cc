#include "media_engine/rtp_rtcp/extended_reports.h"

#include "base/rtc/logging.h"
#include "media_engine/rtp_rtcp/byte_io.h"

namespace nbr {

void Rrtr::Parse(const uint8_t* buffer) {
  ntp_ = ReadBe64(buffer + 4);
}

void Rrtr::Create(uint8_t* buffer) const {
  buffer[0] = kBlockType;
  buffer[1] = 0;
  WriteBe16(&buffer[2], kBlockLength);
  WriteBe64(&buffer[4], ntp_);
}

void StreamBitrate::AddItem(uint32_t ssrc,
                            int32_t bitrate_a_kbps,
                            int32_t bitrate_b_kbps) {
  Item item;
  item.ssrc = ssrc;
  item.bitrate_a_kbps = bitrate_a_kbps;
  item.bitrate_b_kbps = bitrate_b_kbps;
  items_.push_back(item);
}

void StreamBitrate::Create(uint8_t* buffer) const {
  buffer[0] = kBlockType;
  buffer[1] = 0;
  WriteBe16(&buffer[2], static_cast<uint16_t>(2 * items_.size()));
  uint8_t* write_at = buffer + 4;
  for (const Item& item : items_) {
    WriteBe32(write_at, item.ssrc);
    WriteBe16(write_at + 4, static_cast<uint16_t>(item.bitrate_a_kbps));
    WriteBe16(write_at + 6, static_cast<uint16_t>(item.bitrate_b_kbps));
    write_at += 8;
  }
}

bool ExtendedReports::Parse(const CommonHeader& packet) {
  if (packet.payload_size_bytes() < kXrBaseLength) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Packet is too small to be an ExtendedReports packet.";
    return false;
  }
  sender_ssrc_ = ReadBe32(packet.payload());
  rrtr_block_.reset();
  dlrr_block_.ClearItems();
  target_bitrate_.reset();

  const uint8_t* current_block = packet.payload() + kXrBaseLength;
  const uint8_t* const packet_end =
      packet.payload() + packet.payload_size_bytes();
  const size_t kBlockHeaderSizeBytes = 4;
  while (current_block + kBlockHeaderSizeBytes <= packet_end) {
    uint8_t block_type = current_block[0];
    uint16_t block_length = ReadBe16(current_block + 2);
    const uint8_t* next_block =
        current_block + kBlockHeaderSizeBytes + block_length * 4;
    if (next_block > packet_end) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << "Report block in extended report packet is too big.";
      return false;
    }
    switch (block_type) {
      case TargetBitrate::kBlockType:
        ParseTargetBitrateBlock(current_block, block_length);
        break;
      case Dlrr::kBlockType:
        ParseDlrrBlock(current_block, block_length);
        break;
      case Rrtr::kBlockType:
        ParseRrtrBlock(current_block, block_length);
        break;
      default:
        RTC_LOG_M(LM_NETWORK, LS_WARNING)
            << "Unknown extended report block type "
            << static_cast<int>(block_type);
        break;
    }
    current_block = next_block;
  }
  return true;
}

void ExtendedReports::ParseRrtrBlock(const uint8_t* block,
                                     uint16_t block_length) {
  if (block_length != Rrtr::kBlockLength) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Incorrect rrtr block size " << block_length << " Should be "
        << Rrtr::kBlockLength;
    return;
  }
  if (rrtr_block_) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Two rrtr blocks found in same Extended Report packet";
    return;
  }
  rrtr_block_.emplace();
  rrtr_block_->Parse(block);
}

void ExtendedReports::ParseDlrrBlock(const uint8_t* block,
                                     uint16_t block_length) {
  if (!dlrr_block_.empty()) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Two Dlrr blocks found in same Extended Report packet";
    return;
  }
  dlrr_block_.Parse(block, block_length);
}

void ExtendedReports::ParseTargetBitrateBlock(const uint8_t* block,
                                              uint16_t block_length) {
  target_bitrate_.emplace();
  target_bitrate_->Parse(block, block_length);
}

void ExtendedReports::SetRrtr(const Rrtr& rrtr) {
  if (rrtr_block_)
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << "Rrtr already set, overwriting.";
  rrtr_block_.emplace(rrtr);
}

bool ExtendedReports::AddDlrrItem(const DlrrItem& item) {
  if (dlrr_block_.sub_blocks().size() >= kMaxNumberOfDlrrItems) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Reached maximum number of DLRR items.";
    return false;
  }
  dlrr_block_.AddDlrrItem(item);
  return true;
}

void ExtendedReports::SetTargetBitrate(const TargetBitrate& bitrate) {
  if (target_bitrate_) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "TargetBitrate already set, overwriting.";
  }
  target_bitrate_ = bitrate;
}

void ExtendedReports::SetStreamBitrate(const StreamBitrate& bitrate) {
  if (stream_bitrate_) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "StreamBitrate already set, overwriting.";
  }
  stream_bitrate_ = bitrate;
}

size_t ExtendedReports::BlockLength() const {
  return kHeaderLength + kXrBaseLength + (rrtr_block_ ? Rrtr::kLength : 0) +
         dlrr_block_.BlockLength() +
         (target_bitrate_ ? target_bitrate_->BlockLength() : 0) +
         (stream_bitrate_ ? stream_bitrate_->BlockLength() : 0);
}

bool ExtendedReports::Create(uint8_t* packet,
                             size_t* index,
                             size_t max_length,
                             void* context,
                             RtcpPacketReadyCallback callback) const {
  while (*index + BlockLength() > max_length) {
    if (!OnBufferFull(packet, index, context, callback))
      return false;
  }
  const uint8_t kReserved = 0;
  CreateHeader(kReserved, kPacketType, HeaderLength(), packet, index);
  WriteBe32(packet + *index, sender_ssrc_);
  *index += sizeof(uint32_t);
  if (rrtr_block_) {
    rrtr_block_->Create(packet + *index);
    *index += Rrtr::kLength;
  }
  if (!dlrr_block_.empty()) {
    dlrr_block_.Create(packet + *index);
    *index += dlrr_block_.BlockLength();
  }
  if (target_bitrate_) {
    target_bitrate_->Create(packet + *index);
    *index += target_bitrate_->BlockLength();
  }
  if (stream_bitrate_) {
    stream_bitrate_->Create(packet + *index);
    *index += stream_bitrate_->BlockLength();
  }
  return true;
}

}  // namespace nbr
