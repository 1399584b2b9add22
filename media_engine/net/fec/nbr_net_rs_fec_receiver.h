/*
 * NBRNetRsFecReceiver: the receiving side of one protected stream. RED
 * packets of the stream come in one by one: media packets are unwrapped and
 * handed back (a copy is kept), FEC packets are collected per group, and as
 * soon as a group is decodable its missing media packets are rebuilt and can
 * be taken as kind-5 buffers of packet class 5. Per-group statistics leave
 * through callbacks; with NACK enabled, lost FEC packets are requested again
 * through a NACK module.
 *
 * No lock of its own: the packet recovery node calls it under its mutex.
 * Errors are logged and answered with 0 or a refused group; a failed decode
 * resets the receiver's packets and groups.
 *
 * RtxRestoreMaps turns retransmitted (RTX) packets back into the media
 * packets they carry; the recovery node applies it before FEC.
 */
#ifndef MEDIA_ENGINE_NET_FEC_NBR_NET_RS_FEC_RECEIVER_H_
#define MEDIA_ENGINE_NET_FEC_NBR_NET_RS_FEC_RECEIVER_H_

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "base/media/nbr_clock.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/net/fec/rs_forward_error_correction.h"
#include "media_engine/rtp_rtcp/rtp_extension_type.h"

namespace nbr {

struct RsFecReceiverStatistics {
  uint64_t red_packets = 0;
  uint64_t fec_packets = 0;
  uint64_t recovered_packets = 0;
  uint64_t failed_groups = 0;
  uint64_t discarded_packets = 0;
  int64_t first_arrival_ms = -1;
};

class NBRNetRsFecReceiver {
 public:
  // (k, m)
  using GroupStartCallback = std::function<void(int, int)>;
  // (direct, retransmitted, FEC packets used, delay ms)
  using GroupDoneCallback = std::function<void(int, int, int, int)>;
  // (k, m, media received, FEC packets received)
  using GroupFailedCallback = std::function<void(int, int, int, int)>;
  using NackListCallback = std::function<void(const std::vector<uint16_t>&)>;

  // The media map never holds more copies than this.
  static constexpr size_t kMaxMediaCopies = 128;

  // `clock` is not owned; null reads the steady clock.
  NBRNetRsFecReceiver(uint32_t red_ssrc,
                      uint32_t media_ssrc,
                      uint8_t fec_payload_type,
                      const RtpExtensionMap& extension_map,
                      bool nack_enabled,
                      NbrClock* clock = nullptr);
  virtual ~NBRNetRsFecReceiver();
  NBRNetRsFecReceiver(const NBRNetRsFecReceiver&) = delete;
  NBRNetRsFecReceiver& operator=(const NBRNetRsFecReceiver&) = delete;

  // 1 when taken: a media packet comes back unwrapped in `packet`, an FEC
  // packet is consumed (`packet` becomes empty). 0 otherwise (`packet` is
  // handed back as it was, or empty when it could not be read).
  virtual int AddReceivedPacket(std::unique_ptr<NBRBuffer>* packet);
  virtual void Process();
  virtual std::list<std::unique_ptr<NBRBuffer>> TakeRecoveredPackets();
  virtual RsFecReceiverStatistics GetStatistics() const;
  virtual void Reset();
  virtual void SetGroupStartCallback(GroupStartCallback callback);
  virtual void SetGroupDoneCallback(GroupDoneCallback callback);
  virtual void SetGroupFailedCallback(GroupFailedCallback callback);
  virtual void SetNackListCallback(NackListCallback callback);
  virtual void SetNackEnabled(bool enabled);
  virtual void SetRtt(int64_t rtt_ms);
  virtual void DiscardOldGroups(uint16_t seq);

  // Read access for the recovery node and tests.
  size_t media_count() const { return media_.size(); }
  size_t group_count() const { return groups_.size(); }
  uint16_t floor() const { return floor_; }

  // The NACK module's batch (its sender interface).
  void OnNackList(const std::vector<uint16_t>& sequence_numbers);

 private:
  class NackLink;

  int64_t NowMs() const;
  void TrimOldGroups();
  // Counts the group's protected media by class and the earliest arrival.
  void CountMembers(const RsFecList& group,
                    int* direct,
                    int* retransmitted,
                    int64_t* earliest) const;
  void FinishGroup(uint16_t base, RsFecList* group, int fec_used, int delay);
  void NackNotNeeded(const RsFecList& group);
  void DropOldestMediaCopy();

  uint32_t red_ssrc_;
  uint32_t media_ssrc_;
  uint8_t fec_payload_type_;
  RtpExtensionMap extension_map_;
  NbrClock* clock_;
  std::unique_ptr<RsForwardErrorCorrection> fec_;
  RsFecPacketPtr last_packet_;
  std::vector<RsFecPacketPtr> rebuilt_;
  RsFecMediaMap media_;
  RsFecGroupMap groups_;
  std::set<uint16_t, RsSeqBefore> finished_;
  uint16_t floor_ = 0;
  RsFecReceiverStatistics stats_;
  GroupStartCallback group_start_;
  GroupDoneCallback group_done_;
  GroupFailedCallback group_failed_;
  NackListCallback nack_list_;
  bool nack_enabled_;
  int64_t last_nack_process_ms_ = 0;
  std::unique_ptr<NackLink> nack_;
};

// RTX SSRC to media SSRC and RTX payload type to media payload type.
struct RtxRestoreMaps {
  std::map<uint32_t, uint32_t> ssrcs;
  std::map<uint8_t, uint8_t> payload_types;

  // Restores an RTX packet of the maps in place (packet class 6). False when
  // the packet was dropped (`packet` becomes empty); other packets pass
  // unchanged with true.
  bool Restore(std::unique_ptr<NBRBuffer>* packet) const;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_NET_FEC_NBR_NET_RS_FEC_RECEIVER_H_
