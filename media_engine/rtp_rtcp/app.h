// RTCP application-defined packet (RFC 3550, PT 204) and the base of the
// system's own APP packets, whose names are three letters and one octet
// that changes per packet (a report id or a counter).
#ifndef MEDIA_ENGINE_RTP_RTCP_APP_H_
#define MEDIA_ENGINE_RTP_RTCP_APP_H_

#include <vector>

#include "media_engine/rtp_rtcp/common_header.h"
#include "media_engine/rtp_rtcp/rtcp_packet.h"

namespace nbr {

class App : public RtcpPacket {
 public:
  static constexpr uint8_t kPacketType = 204;

  App() = default;

  bool Parse(const CommonHeader& packet);

  void SetSubType(uint8_t sub_type) { sub_type_ = sub_type & 0x1F; }
  void SetSsrc(uint32_t ssrc) { ssrc_ = ssrc; }
  void SetName(uint32_t name) { name_ = name; }
  // Copies; the length should be a multiple of 4.
  void SetData(const uint8_t* data, size_t data_length);

  uint8_t sub_type() const { return sub_type_; }
  uint32_t ssrc() const { return ssrc_; }
  uint32_t name() const { return name_; }
  const std::vector<uint8_t>& data() const { return data_; }
  size_t data_size() const { return data_.size(); }

  size_t BlockLength() const override;
  bool Create(uint8_t* packet,
              size_t* index,
              size_t max_length,
              void* context,
              RtcpPacketReadyCallback callback) const override;

 protected:
  static constexpr size_t kAppBaseLength = 8;  // SSRC and name

 private:
  uint8_t sub_type_ = 0;
  uint32_t ssrc_ = 0;
  uint32_t name_ = 0;
  std::vector<uint8_t> data_;
};

// An APP packet whose name is also held as four characters.
class NamedApp : public App {
 public:
  NamedApp();

  bool Parse(const CommonHeader& packet);
  void SetNamePrefix(char a, char b, char c);
  void SetNameSuffix(uint8_t suffix);
  uint8_t name_char(size_t i) const { return name_chars_[i]; }
  bool HasPrefix(const char* prefix) const;

 private:
  void UpdateName();
  uint8_t name_chars_[4] = {0, 0, 0, 0xFF};
};

// Builds the acknowledgement of an SSC or SCP report: SSRC of the report,
// name ACK + report id, the report's sub type, no data.
App MakeAckReport(uint32_t report_ssrc, uint8_t report_id, uint8_t sub_type);

}  // namespace nbr

#endif  // MEDIA_ENGINE_RTP_RTCP_APP_H_
