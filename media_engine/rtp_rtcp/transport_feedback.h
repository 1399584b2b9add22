// Transport-wide congestion-control feedback (RTPFB FMT 15): which packets of
// a run of transport-wide sequence numbers arrived, and when, in 250 us ticks.
// Built by the receiving side's estimator proxy and parsed by the sending
// side's congestion controller. One thread at a time.
#ifndef MEDIA_ENGINE_RTP_RTCP_TRANSPORT_FEEDBACK_H_
#define MEDIA_ENGINE_RTP_RTCP_TRANSPORT_FEEDBACK_H_

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <memory>
#include <vector>

#include "media_engine/rtp_rtcp/common_header.h"
#include "media_engine/rtp_rtcp/rtcp_packet.h"

namespace nbr {

class TransportFeedback : public Rtpfb {
 public:
  struct ReceivedPacket {
    ReceivedPacket(uint16_t sequence_number, int16_t delta_ticks)
        : sequence_number(sequence_number), delta_ticks(delta_ticks) {}
    uint16_t sequence_number;
    int16_t delta_ticks;
    int32_t delta_us() const { return delta_ticks * kDeltaScaleFactor; }
  };

  static constexpr uint8_t kFeedbackMessageType = 15;
  static constexpr int kDeltaScaleFactor = 250;
  static constexpr int64_t kBaseScaleFactor = 64000;
  static constexpr int64_t kTimeWrapPeriodUs = (int64_t{1} << 24) * 64000;
  static constexpr size_t kMaxReportedPackets = 0xFFFF;
  static constexpr size_t kMaxSizeBytes = (size_t{1} << 16) * 4;
  static constexpr size_t kTransportFeedbackHeaderSizeBytes = 20;
  static constexpr size_t kMinPayloadSizeBytes = 18;
  static constexpr size_t kChunkSizeBytes = 2;

  TransportFeedback();
  TransportFeedback(const TransportFeedback&);
  TransportFeedback(TransportFeedback&&);
  TransportFeedback& operator=(const TransportFeedback&);
  TransportFeedback& operator=(TransportFeedback&&);
  ~TransportFeedback() override;

  void SetBase(uint16_t base_sequence, int64_t ref_timestamp_us);
  void SetFeedbackCount(uint8_t count) { feedback_count_ = count; }
  // False when the packet could not be added (sequence not newer, delta out
  // of range, or the packet is full for it); nothing is then changed except
  // missing statuses already added before the failure.
  bool AddReceivedPacket(uint16_t sequence_number, int64_t timestamp_us);

  uint16_t BaseSequence() const { return base_sequence_; }
  uint16_t PacketStatusCount() const { return status_count_; }
  int64_t BaseTimeUs() const {
    return int64_t{base_time_ticks_} * kBaseScaleFactor;
  }
  uint8_t FeedbackCount() const { return feedback_count_; }
  const std::vector<ReceivedPacket>& ReceivedPackets() const {
    return received_packets_;
  }

  bool Parse(const CommonHeader& packet);
  static std::unique_ptr<TransportFeedback> ParseFromBuffer(
      const uint8_t* buffer,
      size_t length);

  size_t BlockLength() const override;
  bool Create(uint8_t* packet,
              size_t* position,
              size_t max_length,
              void* context,
              RtcpPacketReadyCallback callback) const override;

 private:
  // The status chunk under construction: up to 14 stored symbols, or a run.
  class PendingChunk {
   public:
    static constexpr size_t kMaxRunLength = 0x1FFF;
    static constexpr size_t kOneBitCapacity = 14;
    static constexpr size_t kTwoBitCapacity = 7;
    static constexpr uint8_t kLarge = 2;

    bool Empty() const { return size_ == 0; }
    size_t size() const { return size_; }
    void Clear();
    bool CanAdd(uint8_t symbol) const;
    void Add(uint8_t symbol);
    // Emits the chunk that cannot take the next symbol.
    uint16_t Emit();
    // The chunk as it would be written now, without changing it.
    uint16_t EncodeLast() const;
    void Decode(uint16_t chunk, size_t max_size);
    void AppendTo(std::vector<uint8_t>* symbols) const;

   private:
    uint16_t EncodeOneBit() const;
    uint16_t EncodeTwoBit(size_t size) const;
    uint16_t EncodeRunLength() const;
    void DecodeOneBit(uint16_t chunk, size_t max_size);
    void DecodeTwoBit(uint16_t chunk, size_t max_size);
    void DecodeRunLength(uint16_t chunk, size_t max_size);

    std::array<uint8_t, kOneBitCapacity> symbols_{};
    size_t size_ = 0;
    bool all_same_ = true;
    bool has_large_ = false;
  };

  void Clear();
  bool AddStatus(uint8_t symbol);

  uint16_t base_sequence_ = 0;
  uint16_t status_count_ = 0;
  int32_t base_time_ticks_ = 0;
  uint8_t feedback_count_ = 0;
  int64_t last_timestamp_us_ = 0;
  std::vector<ReceivedPacket> received_packets_;
  // The delta width (status symbol 1 or 2) of each received packet: a peer
  // may send a small delta in two octets, and a rebuilt packet keeps that.
  std::vector<uint8_t> delta_sizes_;
  std::vector<uint16_t> encoded_chunks_;
  PendingChunk pending_chunk_;
  size_t size_bytes_ = kTransportFeedbackHeaderSizeBytes;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_RTP_RTCP_TRANSPORT_FEEDBACK_H_
