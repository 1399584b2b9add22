/*
 * AudioPacketBuffer holds the received, not yet decoded audio packets of one
 * remote audio stream in playout order (RTP timestamp, then sequence number,
 * then priority). It bounds itself by a packet count and by the time span
 * between its oldest and newest packet; reaching either bound drops only the
 * oldest packet (a light flush). It can reject exact duplicates by the keys
 * of recently accepted packets. Every drop and insertion is reported to the
 * NetEqStats given with the call; each packet's waiting time runs on the
 * node's PlayoutTickTimer. No lock: the node calls it under its mutex.
 */
#ifndef MEDIA_ENGINE_AUDIO_JITTER_BUFFER_PACKET_BUFFER_H_
#define MEDIA_ENGINE_AUDIO_JITTER_BUFFER_PACKET_BUFFER_H_

#include <stddef.h>
#include <stdint.h>

#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media_engine/audio_jitter_buffer/fixed_ring.h"
#include "media_engine/audio_jitter_buffer/neteq_stats.h"
#include "media_engine/audio_jitter_buffer/playout_tick_timer.h"

namespace nbr {

// 2 original, 1 multiple-description copy of the previous frame, 0 in-band
// FEC copy.
enum FrameRole : int32_t {
  kFrameRoleFecCopy = 0,
  kFrameRolePreviousCopy = 1,
  kFrameRoleOriginal = 2,
};

struct AudioPacketPriority {
  int32_t level = 0;
  int32_t sublevel = 0;
  bool operator<(const AudioPacketPriority& o) const {
    return level < o.level || (level == o.level && sublevel < o.sublevel);
  }
};

// One received audio frame waiting for decoding. Move-only.
struct AudioPacket {
  AudioPacket() = default;
  AudioPacket(AudioPacket&&) = default;
  AudioPacket& operator=(AudioPacket&&) = default;
  AudioPacket(const AudioPacket&) = delete;
  AudioPacket& operator=(const AudioPacket&) = delete;

  uint32_t timestamp = 0;
  uint16_t sequence_number = 0;
  uint8_t payload_type = 0;
  std::vector<uint8_t> payload;
  AudioPacketPriority priority;
  std::optional<TickStopwatch> waiting_time;
  uint8_t voice_activity = 0;
  uint16_t route_tag = 0;
  uint16_t route_subtag = 0;
  int64_t capture_time_ms = 0;
  uint64_t arrival_time_ns = 0;
  int32_t codec_id = 10001;
  int32_t frame_role = kFrameRoleOriginal;
  std::string sync_info;
};

enum class PacketBufferResult : int {
  Ok = 0,
  FullyFlushed = 1,
  NoSuchPacket = 2,
  Empty = 3,
  BadPacket = 4,
  NoOutput = 5,
  Duplicate = 6,
  OldestDropped = 7,
};

class AudioPacketBuffer {
 public:
  using PacketList = std::list<AudioPacket>;

  AudioPacketBuffer(uint64_t max_packets,
                    const PlayoutTickTimer& tick_timer,
                    bool duplicate_check,
                    int32_t max_span_ms);
  virtual ~AudioPacketBuffer();

  // Full: frees every packet and key, returns true. Light: drops the oldest
  // packet only, returns false.
  virtual bool Flush(bool full);
  virtual bool IsEmpty() const;
  virtual PacketBufferResult InsertPacket(AudioPacket&& packet,
                                          NetEqStats* stats);
  // Inserts the list front to back; the list is empty afterwards. A full
  // buffer drops its oldest packet for each insertion and the insertions go
  // on, so the primary frame behind an FEC or copy frame is never lost;
  // the call then returns kOldestDropped.
  virtual PacketBufferResult InsertPackets(
      PacketList* packets,
      std::optional<uint8_t>* current_payload_type,
      std::optional<uint8_t>* unused,
      NetEqStats* stats);
  virtual PacketBufferResult FirstTimestamp(uint32_t* out) const;
  virtual PacketBufferResult FirstTimestampAtOrAfter(uint32_t timestamp,
                                                     uint32_t* out) const;
  virtual const AudioPacket* PeekFirst() const;
  virtual std::optional<AudioPacket> PopFirst();
  virtual PacketBufferResult DropFirst(NetEqStats* stats);
  virtual void DropOlderThan(uint32_t limit,
                             uint32_t horizon_samples,
                             NetEqStats* stats);
  virtual void DropAllOlderThan(uint32_t limit, NetEqStats* stats);
  virtual void DropPayloadType(uint8_t payload_type, NetEqStats* stats);
  virtual uint64_t PacketCount() const;
  virtual uint64_t SampleCount(uint64_t samples_per_packet) const;
  virtual uint64_t SpanSamples(uint64_t newest_duration,
                               uint64_t sample_rate_hz) const;
  virtual uint64_t DtxWaitExcess(uint64_t threshold_samples,
                                 uint64_t sample_rate_hz,
                                 uint64_t base) const;
  virtual bool HasDtxPacket() const;

  uint64_t SpanMs() const;
  int32_t LateStreak() const { return late_streak_; }
  // Finds the newest packet whose payload has `length` octets and ends with
  // the first min(length, 20) octets of `tail`.
  bool FindByPayloadTail(const uint8_t* tail,
                         int32_t length,
                         uint32_t* out) const;

  // Written and read by the node.
  uint64_t max_packets = 0;
  bool duplicate_check = false;
  int32_t late_threshold_samples = 0;
  int32_t sample_rate_hz = 48000;
  int32_t packet_samples = 960;
  uint32_t last_drop_limit() const { return last_drop_limit_; }

  static bool IsDtx(const AudioPacket& packet) {
    return packet.payload.size() <= 2;
  }

 private:
  struct Key {
    uint32_t timestamp;
    uint16_t sequence_number;
  };

  // Inserts the packet at `it` of `source`; when kept, its list node moves
  // into the buffer (no allocation) and `*taken` is set.
  PacketBufferResult InsertFrom(PacketList* source,
                                PacketList::iterator it,
                                NetEqStats* stats,
                                bool* taken);
  void ReportDiscard(const AudioPacket& packet, NetEqStats* stats) const;
  uint64_t WaitingSamples(const AudioPacket& packet,
                          uint64_t sample_rate_hz) const;

  PacketList packets_;
  const PlayoutTickTimer& tick_timer_;
  // At most kMaxRecentKeys (200) + 1 keys at a time.
  FixedRing<Key, 256> recent_keys_;
  uint32_t last_drop_limit_ = 0;
  int32_t late_streak_ = 0;
  int32_t max_span_ms_ = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_AUDIO_JITTER_BUFFER_PACKET_BUFFER_H_
