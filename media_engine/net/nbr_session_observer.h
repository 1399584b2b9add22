// Send rates of one media pipeline split by packet type, and a small summary
// of the pipeline's state. The send-side congestion controller reports every
// packet it sends and sets the summary; the pipeline's resilience strategy
// reads both. Shared by reference between the two owners.
//
// Not thread-safe: the owner serialises every call.
#ifndef MEDIA_ENGINE_NET_NBR_SESSION_OBSERVER_H_
#define MEDIA_ENGINE_NET_NBR_SESSION_OBSERVER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>

#include "base/rtc/rate_statistics.h"

namespace nbr {

// Packet types reported to the observer.
enum SessionPacketType : int32_t {
  kSessionPacketProtection = 1,      // FEC packet -> protection_bps
  kSessionPacketRetransmission = 2,  // -> retransmission_bps
  kSessionPacketType3 = 3,           // -> type3_bps
  kSessionPacketMedia = 4,           // -> media_bps
  kSessionPacketType7 = 7,           // -> type7_bps
  kSessionPacketType8 = 8,           // -> type8_bps
};

// Bits per second.
struct SessionRates {
  int32_t media_bps = 0;
  int32_t protection_bps = 0;
  int32_t retransmission_bps = 0;
  int32_t type7_bps = 0;
  int32_t type8_bps = 0;
  int32_t type3_bps = 0;
};

struct SessionState {
  uint32_t min_target_bps = 0;
  uint32_t max_target_bps = 0;
  int32_t value_a = 0;
  int32_t value_b = 0;
  int32_t value_c = 0;
  bool state_flag = false;
  bool has_state = false;
  bool state_recent = false;
};

class NBRSessionObserver {
 public:
  // media_type: 1 audio, 2 video, 4 screen.
  NBRSessionObserver(int32_t pipeline_id,
                     uint8_t content_flag,
                     int32_t media_type);
  virtual ~NBRSessionObserver();

  NBRSessionObserver(const NBRSessionObserver&) = delete;
  NBRSessionObserver& operator=(const NBRSessionObserver&) = delete;

  void OnPacketSent(uint32_t ssrc,
                    int32_t packet_type,
                    int32_t octets,
                    uint8_t counted,
                    int64_t now_ms);
  // Note the argument order: value_c comes before value_b.
  void SetState(bool state_flag,
                uint32_t target_a,
                uint32_t target_b,
                int32_t value_a,
                int32_t value_c,
                int32_t value_b,
                int64_t now_ms);
  SessionState GetState() const { return state_; }

  // Sum over all entries reported with `counted`.
  virtual SessionRates Rates(int64_t now_ms, uint8_t counted);
  SessionRates RatesForSsrc(uint32_t ssrc, int64_t now_ms, uint8_t counted);
  // Counted media packets over the media window; 0 without a value.
  uint32_t MediaRate(int64_t now_ms);
  // Stores the rate window and restarts the media (peak-rate) statistic
  // over it; its history is lost.
  void SetMediaWindow(int64_t window_ms);

  int32_t pipeline_id() const { return pipeline_id_; }
  uint8_t content_flag() const { return content_flag_; }
  // The send priority the pipeline was registered with.
  void set_content_flag(uint8_t flag) { content_flag_ = flag; }
  int32_t media_type() const { return media_type_; }

 private:
  struct Entry {
    int64_t last_update_ms = 0;
    std::unique_ptr<rtc::RateStatistics> rate;
  };
  // (ssrc, counted, packet type).
  using Key = std::tuple<uint32_t, uint8_t, int32_t>;

  SessionRates SumRates(bool one_ssrc,
                        uint32_t ssrc,
                        int64_t now_ms,
                        uint8_t counted);

  std::map<Key, Entry> entries_;
  std::unique_ptr<rtc::RateStatistics> media_rate_;
  int64_t media_window_ms_ = 300;
  const int32_t pipeline_id_;
  uint8_t content_flag_;
  const int32_t media_type_;
  SessionState state_;
  int64_t last_update_ms_ = -1;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_NET_NBR_SESSION_OBSERVER_H_
