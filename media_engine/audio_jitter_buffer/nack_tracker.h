/*
 * NackTracker keeps, for one received audio stream, the sequence numbers
 * that are missing and may still be worth a retransmission request, and
 * decides which of them to request now: only after a round-trip-dependent
 * pause, only while there is still time to play the packet, and at most a
 * configured number of times. A short history of listed packets tells the
 * node whether a retransmission arrived in time, too late or twice.
 * No lock: the node calls it under its mutex; the callbacks run on the
 * caller's thread. Times come from the injected clock.
 */
#ifndef MEDIA_ENGINE_AUDIO_JITTER_BUFFER_NACK_TRACKER_H_
#define MEDIA_ENGINE_AUDIO_JITTER_BUFFER_NACK_TRACKER_H_

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "base/media/nbr_clock.h"
#include "media_engine/audio_jitter_buffer/sequence_order.h"

namespace nbr {

struct NackElement {
  int64_t time_to_play_ms = 0;
  uint32_t estimated_timestamp = 0;
  bool is_missing = false;
  int64_t added_ms = 0;
  uint64_t retry_count = 0;
  int64_t last_request_ms = 0;
  bool received = false;
};

class NackTracker {
 public:
  using ArrivedCallback = std::function<void(int64_t& delay_ms,
                                             int32_t& retry_count,
                                             int32_t& redundant,
                                             int32_t& requested,
                                             int32_t& abandoned)>;
  using LateCallback = std::function<void(int64_t& delay_ms)>;
  using NackList = std::map<uint16_t, NackElement, SequenceNumberOlder>;

  // `clock` is not owned; null reads the platform's steady clock.
  static std::unique_ptr<NackTracker> Create(int32_t nack_threshold_packets,
                                             int32_t max_request_times,
                                             NbrClock* clock = nullptr);
  ~NackTracker();

  void UpdateSampleRate(int32_t hz);
  void SetMaxNackListSize(uint64_t n);
  void SetArrivedCallback(ArrivedCallback callback);
  void SetLateCallback(LateCallback callback);
  // Arrival kind 6 marks a retransmitted packet.
  void UpdateLastReceivedPacket(uint16_t seq, uint32_t timestamp, int kind);
  void UpdateLastDecodedPacket(uint16_t seq, uint32_t timestamp);
  std::vector<uint16_t> GetNackList(int64_t rtt_ms, int64_t jitter_ms);
  void Reset();
  bool AddedWithin(int32_t ms) const;

  const NackList& nack_list() const { return nack_list_; }
  int32_t redundant_retransmissions() const {
    return redundant_retransmissions_;
  }
  int32_t requested_packets() const { return requested_packets_; }
  int32_t abandoned_packets() const { return abandoned_packets_; }
  int32_t samples_per_packet() const { return samples_per_packet_; }

 private:
  NackTracker(int32_t nack_threshold_packets,
              int32_t max_request_times,
              NbrClock* clock);

  int64_t NowMs() const;
  int64_t TimeToPlay(uint32_t estimated_timestamp) const;
  void AddToList(uint16_t seq);
  void LimitNackListSize();

  NbrClock* clock_;
  int32_t nack_threshold_packets_;
  uint16_t last_received_seq_ = 0;
  uint32_t last_received_ts_ = 0;
  bool any_received_ = false;
  uint16_t last_decoded_seq_ = 0;
  uint32_t last_decoded_ts_ = 0;
  bool any_decoded_ = false;
  int32_t sample_rate_hz_ = 48000;
  int32_t samples_per_packet_ = 960;
  NackList nack_list_;
  NackList history_;
  uint64_t max_list_size_ = 500;
  ArrivedCallback arrived_callback_;
  LateCallback late_callback_;
  int32_t redundant_retransmissions_ = 0;
  int32_t requested_packets_ = 0;
  int32_t abandoned_packets_ = 0;
  int32_t max_request_times_;
  int64_t last_addition_ms_ = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_AUDIO_JITTER_BUFFER_NACK_TRACKER_H_
