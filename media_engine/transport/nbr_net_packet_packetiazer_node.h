/*
 * NBRNetPacketizerNode ("packet_packetizer"): turns the encoded frames of one
 * stream of a send pipeline into RTP packets. Video frames are cut by the
 * codec's packetizer into packets built from four header templates (single,
 * first, middle, last) carrying the negotiated header extensions; an audio
 * frame becomes one packet. Each frame's packets go out as one batch, in
 * sequence-number order.
 *
 * The node reads its stream's records (SSRC, payload types, extensions) from
 * the pipeline's network context each time it starts playing. When the
 * stream index lies outside the SSRC list, a video stream has no payload
 * type, or the records are missing, the node logs one error line at start-up
 * and drops every frame with result 1002 until a later start-up finds them.
 *
 * All fields are touched only from on_push and on_state_change, which the
 * pipeline calls from one thread at a time.
 */
#ifndef MEDIA_ENGINE_TRANSPORT_NBR_NET_PACKET_PACKETIAZER_NODE_H_
#define MEDIA_ENGINE_TRANSPORT_NBR_NET_PACKET_PACKETIAZER_NODE_H_

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "base/media/nbr_clock.h"
#include "media_engine/framework/nbr_node.h"
#include "media_engine/framework/nbr_node_settings.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"
#include "media_engine/rtp_rtcp/nbr_rtp_packetizer.h"

namespace nbr {

class NBRGlobalContext;
class NBRNetworkContext;
class NBRNetworkStatistics;
class NBRVideoSendSubpipelineContext;
class NBRAudioSendSubpipelineContext;

struct NBRPacketPacketizerSettings : NBRNodeSettings {
  uint32_t stream_index = 0;
  std::shared_ptr<void> shared_object;
  // Absent: the node makes its own steady clock.
  std::shared_ptr<NbrClock> clock;
};

// Results of on_push besides the output port's.
constexpr int32_t kPacketizerNoPacket = 1002;
// The message sent for every key frame (fields 3 pipeline id, 4 stream
// index).
constexpr int32_t kPacketizerKeyFrameMessage = 1001;

class NBRNetPacketizerNode : public NBRNode {
 public:
  NBRNetPacketizerNode(NBRNodeFactory* factory,
                       const NBRPacketPacketizerSettings& settings);
  ~NBRNetPacketizerNode() override;

  NBROutputPort* create_output_port(const NBRPortParams& params) override;
  void remove_output_port(NBROutputPort* port) override;
  int32_t on_state_change(int32_t from, int32_t to) override;
  int32_t on_push(NBRInputPort* port,
                  std::unique_ptr<NBRBuffer>& buffer) override;

  int32_t stream_index() const { return stream_index_; }
  // The last sequence number used.
  uint16_t sequence_number() const { return sequence_number_; }
  int32_t packetization_mode() const { return packetization_mode_; }
  bool is_video() const { return is_video_; }
  uint64_t frame_marking_mode() const { return frame_marking_mode_; }
  // The limits the last video frame was cut with.
  const NBRPacketizerLimits& last_limits() const { return last_limits_; }
  // Whether a frame with a composition time has started the stream's
  // wall-clock mapping, and the mapping of the last video frame (steady
  // clock ms of its timestamp; 0 until started).
  bool sync_started() const { return sync_started_; }
  int64_t wall_clock_mapping_ms() const { return wall_clock_mapping_ms_; }

 private:
  // The four header templates of one video frame.
  struct FrameTemplates {
    NBRNetRtpPacket single;
    NBRNetRtpPacket first;
    NBRNetRtpPacket middle;
    NBRNetRtpPacket last;
  };
  enum TemplateRole {
    kSingleTemplate,
    kFirstTemplate,
    kMiddleTemplate,
    kLastTemplate
  };

  void StartUp();
  uint16_t NextSequenceNumber();
  int64_t NowMs() const;
  NBRBufferBatch PacketizeVideo(std::unique_ptr<NBRBuffer> frame);
  NBRBufferBatch PacketizeAudio(std::unique_ptr<NBRBuffer> frame);
  bool BuildTemplates(const NBRBuffer& frame,
                      int64_t capture_time_ms,
                      FrameTemplates* templates);
  void AddTemplateExtensions(const NBRBuffer& frame,
                             TemplateRole role,
                             NBRNetRtpPacket* packet);
  void AddCommonExtensions(NBRNetRtpPacket* packet);
  void AddDescriptorExtensions(const NBREncodedVideoInfo& info,
                               TemplateRole role,
                               NBRNetRtpPacket* packet);
  void AddPlayoutDelay(NBRNetRtpPacket* packet);
  // Per packet: the frame-marking counters and the descriptor's sequence
  // number; returns the frame's importance after this packet.
  void CompleteFrameMarking(NBRNetRtpPacket* packet);
  uint8_t CompleteDescriptor(NBRNetRtpPacket* packet,
                             size_t index,
                             uint8_t importance);
  void CountFailedAllocation();

  const int32_t stream_index_;
  const std::shared_ptr<NbrClock> clock_;
  NBROutputPort* output_port_ = nullptr;

  bool configured_ = false;
  bool is_video_ = false;
  uint32_t ssrc_ = 0;
  std::vector<uint32_t> csrcs_;
  uint8_t payload_type_ = 255;
  RtpExtensionMap extension_map_;
  std::string mid_;
  std::string rid_;
  int32_t packetization_mode_ = NonInterleaved;
  bool content_type_enabled_ = false;
  bool frame_sequence_range_enabled_ = false;
  bool audio_tcc_enabled_ = false;
  bool descriptor_enabled_ = false;
  bool descriptor_with_sequence_number_ = false;
  bool frame_marking_enabled_ = false;
  bool playout_delay_switch_ = false;
  int32_t channel_profile_ = 0;

  uint16_t sequence_number_ = 0;
  uint32_t generator_state_ = 1;
  int64_t last_frame_time_ms_ = 0;
  int32_t last_content_type_ = 0;
  int32_t content_type_frames_ = 0;
  bool frame_marking_unset_ = true;
  uint16_t tl0_counter_ = 0;
  uint16_t tl01_counter_ = 0;
  uint16_t tl012_counter_ = 0;
  uint64_t frame_marking_mode_ = 2;
  bool descriptor_written_ = false;
  // Wall-clock mapping: the steady clock and the frame timestamp (ms) of
  // the first frame with a composition time; never reset.
  bool sync_started_ = false;
  bool sync_first_ = true;
  int64_t sync_base_wall_ms_ = 0;
  int64_t sync_base_frame_ms_ = 0;
  int64_t wall_clock_mapping_ms_ = 0;
  NBRPacketizerLimits last_limits_;

  NBRGlobalContext* global_context_ = nullptr;
  NBRNetworkContext* network_context_ = nullptr;
  NBRNetworkStatistics* network_statistics_ = nullptr;
  NBRVideoSendSubpipelineContext* video_send_context_ = nullptr;
  NBRAudioSendSubpipelineContext* audio_send_context_ = nullptr;
};

using NBRNetPacketizerNodeFactory =
    NBRSettingsNodeFactory<NBRNetPacketizerNode, NBRPacketPacketizerSettings>;

}  // namespace nbr

#endif  // MEDIA_ENGINE_TRANSPORT_NBR_NET_PACKET_PACKETIAZER_NODE_H_
