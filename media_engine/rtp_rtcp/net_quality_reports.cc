#include "media_engine/rtp_rtcp/net_quality_reports.h"

#include "base/rtc/logging.h"
#include "media_engine/rtp_rtcp/byte_io.h"

namespace nbr {

bool NetQualityReports::Parse(const CommonHeader& packet) {
  const size_t size = packet.payload_size_bytes();
  if (size < 4) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Packet is too small to be an NetQualityReports packet.";
    return false;
  }
  const uint8_t* p = packet.payload();
  sender_ssrc_ = ReadBe32(p);
  size_t pos = 4;
  while (pos + 2 <= size) {
    uint8_t type = p[pos];
    size_t length = p[pos + 1];
    if (pos + 2 + length > size) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << "Report block in extended report packet is too big.";
      return false;
    }
    const uint8_t* body = p + pos + 2;
    switch (type) {
      case 1:
      case 3:
        if (length != 2) {
          RTC_LOG_M(LM_NETWORK, LS_WARNING)
              << "Incorrect rnqr block size " << length << " Should be " << 2;
          break;
        }
        if (!rnqr_)
          rnqr_.emplace();
        if (type == 1) {
          rnqr_->rnqr_a = body[0];
          rnqr_->rnqr_b = body[1];
        } else {
          rnqr_->rnqr_c = ReadBe16(body);
        }
        break;
      case 2:
        if (length != 2) {
          RTC_LOG_M(LM_NETWORK, LS_WARNING)
              << "Incorrect lnqr block size " << length << " Should be " << 2;
          break;
        }
        lnqr_.emplace();
        lnqr_->lnqr_a = body[0];
        lnqr_->lnqr_b = body[1];
        break;
      default:
        RTC_LOG_M(LM_NETWORK, LS_WARNING)
            << "Unknown net report block type " << static_cast<int>(type);
        break;
    }
    pos += 2 + length;
  }
  return true;
}

void NetQualityReports::SetRnqr(const Rnqr& rnqr) {
  if (rnqr_)
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << "rnqr already set.";
  rnqr_ = rnqr;
}

void NetQualityReports::SetLnqr(const Lnqr& lnqr) {
  if (lnqr_)
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << "lnqr already set.";
  lnqr_ = lnqr;
}

size_t NetQualityReports::BlockLength() const {
  return kHeaderLength + 4 + (rnqr_ ? 8 : 0) + (lnqr_ ? 4 : 0);
}

bool NetQualityReports::Create(uint8_t* packet,
                               size_t* index,
                               size_t max_length,
                               void* context,
                               RtcpPacketReadyCallback callback) const {
  while (*index + BlockLength() > max_length) {
    if (!OnBufferFull(packet, index, context, callback))
      return false;
  }
  CreateHeader(0, kPacketType, HeaderLength(), packet, index);
  uint8_t* p = packet + *index;
  WriteBe32(p, sender_ssrc_);
  p += 4;
  if (rnqr_) {
    p[0] = 1;
    p[1] = 2;
    p[2] = rnqr_->rnqr_a;
    p[3] = rnqr_->rnqr_b;
    p[4] = 3;
    p[5] = 2;
    WriteBe16(p + 6, rnqr_->rnqr_c);
    p += 8;
  }
  if (lnqr_) {
    p[0] = 2;
    p[1] = 2;
    p[2] = lnqr_->lnqr_a;
    p[3] = lnqr_->lnqr_b;
  }
  *index += BlockLength() - kHeaderLength;
  return true;
}

}  // namespace nbr
