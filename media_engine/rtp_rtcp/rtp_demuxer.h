// Routes the RTP packets of a bundled transport to their sinks by MID, RSID
// and SSRC (RFC 8843, RFC 8852). Owned by one RTP transport and used only on
// its thread; the sinks are not owned.
#ifndef MEDIA_ENGINE_RTP_RTCP_RTP_DEMUXER_H_
#define MEDIA_ENGINE_RTP_RTCP_RTP_DEMUXER_H_

#include <stdint.h>

#include <map>
#include <set>
#include <string>
#include <utility>

#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"

namespace nbr {

struct RtpDemuxerCriteria {
  std::string mid;
  std::string rsid;
  std::set<uint32_t> ssrcs;
  std::set<uint8_t> payload_types;
};

class RtpPacketSink {
 public:
  virtual ~RtpPacketSink() = default;
  // Takes the packet.
  virtual void OnRtpPacket(NBRNetRtpPacket packet) = 0;
  virtual bool IsReceivePortActive() const = 0;
};

class RtpDemuxer {
 public:
  static constexpr size_t kMaxSsrcBindings = 1000;

  RtpDemuxer() = default;
  RtpDemuxer(const RtpDemuxer&) = delete;
  RtpDemuxer& operator=(const RtpDemuxer&) = delete;

  // False when the criteria conflict with a registered sink.
  bool AddSink(const RtpDemuxerCriteria& criteria, RtpPacketSink* sink);
  bool AddSink(uint32_t ssrc, RtpPacketSink* sink);
  bool AddSink(const std::string& rsid, RtpPacketSink* sink);
  // True when any entry was removed.
  bool RemoveSink(const RtpPacketSink* sink);

  // Moves the packet into its sink; false (the packet stays with the
  // caller) when there is none.
  bool OnRtpPacket(NBRNetRtpPacket* packet);
  RtpPacketSink* ResolveSink(const NBRNetRtpPacket& packet);

  RtpPacketSink* FindSinkBySsrc(uint32_t ssrc) const;
  bool IsSsrcSinkActive(uint32_t ssrc) const;
  // The smallest SSRC bound to the sink, 0 when none.
  uint32_t SsrcOfSink(const RtpPacketSink* sink) const;

  void set_use_mid(bool use_mid) { use_mid_ = use_mid; }
  const std::set<std::string>& known_mids() const { return known_mids_; }

 private:
  bool CriteriaConflict(const RtpDemuxerCriteria& criteria) const;
  void RefreshKnownMids();
  RtpPacketSink* ReportBindingLimit(RtpPacketSink* sink, uint32_t ssrc) const;

  std::map<std::string, RtpPacketSink*> sink_by_mid_;
  std::map<uint32_t, RtpPacketSink*> sink_by_ssrc_;
  std::multimap<uint8_t, RtpPacketSink*> sinks_by_payload_type_;
  std::map<std::pair<std::string, std::string>, RtpPacketSink*>
      sink_by_mid_and_rsid_;
  std::map<std::string, RtpPacketSink*> sink_by_rsid_;
  std::set<std::string> known_mids_;
  std::map<uint32_t, std::string> mid_by_ssrc_;
  std::map<uint32_t, std::string> rsid_by_ssrc_;
  bool use_mid_ = true;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_RTP_RTCP_RTP_DEMUXER_H_
