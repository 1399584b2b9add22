#include "media_engine/transport/nbr_net_packet_packetiazer_node.h"

#include <algorithm>
#include <utility>

#include "base/rtc/logging.h"
#include "media_engine/context/nbr_audio_subpipeline.h"
#include "media_engine/context/nbr_global_config.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_network_context.h"
#include "media_engine/context/nbr_video_send_subpipeline.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/framework/nbr_test_taps.h"
#include "media_engine/session/codec.h"
#include "media_engine/video/nbr_video_stream_memory.h"

namespace nbr {
namespace nbr_net_packet_packetiazer_node {

// Payload octets a packet may carry before FEC and header overhead.
constexpr int32_t kPacketizerBaseWithoutFec = 1188;
constexpr int32_t kPacketizerBaseWithFec = 1156;
// The largest even-split target (octets per packet).
constexpr int32_t kPacketizerMaxSplit = 900;
// The minimal-standard generator of the initial sequence number.
constexpr uint64_t kLcgMultiplier = 48271;
constexpr uint64_t kLcgModulus = 2147483647;
// A channel profile whose codec parameters may ask for single NAL units.
constexpr int32_t kSingleNalProfile = 7;
// Delta frames that still carry the content type after it changed.
constexpr int32_t kContentTypeRepeatFrames = 3;
constexpr int32_t kKeyFrameType = 1;
// A frame type that may be a switching frame (with the second frame flag).
constexpr int32_t kSecondFrameType = 5;
// Channel profiles with rules of their own.
constexpr int32_t kPlayoutDelayProfile = 3;
constexpr int32_t kCompositionEveryPacketProfile = 5;
// The largest playout delay limit the extension is sent with (ms).
constexpr int32_t kMaxPlayoutDelayMs = 40949;
// Frame-marking temporal layers the counters follow.
constexpr uint8_t kMaxMarkedTemporalLayer = 2;
constexpr uint8_t kUnsetLayer = 255;

// Reserves a value of `size` octets filled with zeros; false when the type is
// not negotiated for the stream or the header is full.
bool PzReserve(NBRNetRtpPacket* packet, RtpExtensionType type, size_t size) {
  NBRRtpSpan span = packet->AllocateExtension(type, size);
  if (span.empty())
    return false;
  std::fill(span.data, span.data + span.size, 0);
  return true;
}

bool PzWriteText(NBRNetRtpPacket* packet,
                 RtpExtensionType type,
                 const std::string& text) {
  if (text.empty())
    return false;
  NBRRtpSpan span = packet->AllocateExtension(type, text.size());
  return !span.empty() && StreamIdExtension::Write(span.data, span.size, text);
}

template <typename T>
void PzSetAt(std::vector<T>* list, size_t index, T value) {
  if (index < list->size())
    (*list)[index] = value;
}

// Nothing else sizes the network context's per-stream lists: start-up
// grows each to the SSRC list's length, so every stream has its entry.
template <typename T>
void PzEnsureEntries(std::vector<T>* list, size_t count) {
  if (list->size() < count)
    list->resize(count, T());
}

}  // namespace nbr_net_packet_packetiazer_node

namespace pz = nbr_net_packet_packetiazer_node;

NBRNetPacketizerNode::NBRNetPacketizerNode(
    NBRNodeFactory* factory,
    const NBRPacketPacketizerSettings& settings)
    : NBRNode(factory),
      stream_index_(static_cast<int32_t>(settings.stream_index)),
      clock_(settings.clock ? settings.clock
                            : std::make_shared<NbrSteadyClock>()) {
  // The initial sequence number is drawn from a generator seeded with the
  // steady clock, so that restarts do not repeat numbers.
  const uint64_t seed =
      static_cast<uint32_t>(SteadyNowNs() & 0xFFFFFFFFu) % pz::kLcgModulus;
  generator_state_ = seed == 0 ? 1 : static_cast<uint32_t>(seed);
  // Uniform in [1, 32767]: reject draws of the top partial range.
  const uint64_t range = 32767;
  const uint64_t limit = (pz::kLcgModulus - 1) / range * range;
  uint64_t draw = 0;
  do {
    generator_state_ = static_cast<uint32_t>(
        generator_state_ * pz::kLcgMultiplier % pz::kLcgModulus);
    draw = generator_state_ - 1;  // 0 .. modulus - 2
  } while (draw >= limit);
  sequence_number_ = static_cast<uint16_t>(1 + draw % range);
}

NBRNetPacketizerNode::~NBRNetPacketizerNode() = default;

NBROutputPort* NBRNetPacketizerNode::create_output_port(
    const NBRPortParams& params) {
  NBROutputPort* port = NBRNode::create_output_port(params);
  output_port_ = port;
  return port;
}

void NBRNetPacketizerNode::remove_output_port(NBROutputPort* port) {
  NBRNode::remove_output_port(port);
  if (port == output_port_)
    output_port_ = nullptr;
}

int32_t NBRNetPacketizerNode::on_state_change(int32_t /*from*/, int32_t to) {
  if (to == kPlaying)
    StartUp();
  return 0;
}

void NBRNetPacketizerNode::StartUp() {
  configured_ = false;
  global_context_ = NodePipelineContext(this);
  const uint32_t pipeline_id =
      pipeline() ? static_cast<uint32_t>(pipeline()->pipeline_id()) : 0;
  network_context_ = global_context_
                         ? global_context_->find_network_context(pipeline_id)
                         : nullptr;
  network_statistics_ =
      global_context_ ? global_context_->find_network_statistics(pipeline_id)
                      : nullptr;
  if (!network_context_) {
    RTC_LOG(LS_ERROR) << "packetizer of pipeline " << pipeline_id
                      << " has no network context, frames are dropped";
    return;
  }
  NBRNetworkContext& network = *network_context_;
  is_video_ = network.media_kind == 2;
  if (stream_index_ < 0 ||
      static_cast<size_t>(stream_index_) >= network.ssrc_list.size()) {
    RTC_LOG(LS_ERROR) << "packetizer of pipeline " << pipeline_id
                      << " has stream index " << stream_index_ << " but "
                      << network.ssrc_list.size()
                      << " ssrcs, frames are dropped";
    return;
  }
  if (is_video_ && network.payload_type_list.empty()) {
    RTC_LOG(LS_ERROR) << "packetizer of pipeline " << pipeline_id
                      << " has no video payload type, frames are dropped";
    return;
  }
  ssrc_ = network.ssrc_list[stream_index_];
  const size_t streams = network.ssrc_list.size();
  {
    std::lock_guard<std::mutex> lock(network.send_timing_mutex);
    pz::PzEnsureEntries(&network.last_rtp_timestamps, streams);
    pz::PzEnsureEntries(&network.last_capture_times_ms, streams);
    pz::PzEnsureEntries(&network.capture_ntp_times_ms, streams);
  }
  mid_ = network.mid;
  rid_ = network.rsid;
  csrcs_ = network.csrc_list;
  if (!network.payload_type_list.empty())
    payload_type_ = static_cast<uint8_t>(network.payload_type_list.front());
  extension_map_.clear();
  for (const auto& entry : network.extension_map) {
    if (entry.first <= 0 || entry.first >= kRtpExtensionNone ||
        entry.second <= 0 || entry.second > 255)
      continue;
    extension_map_.emplace_back(static_cast<RtpExtensionType>(entry.first),
                                static_cast<uint8_t>(entry.second));
  }
  channel_profile_ = global_context_->channel_profile();
  const NBRGlobalConfig& config = global_context_->config();
  audio_tcc_enabled_ = config.enable_audio_tcc != 0;

  if (!is_video_) {
    audio_send_context_ =
        global_context_->find_audio_send_subpipeline_context(pipeline_id);
    configured_ = true;
    return;
  }
  video_send_context_ =
      global_context_->find_video_send_subpipeline_context(pipeline_id);
  content_type_enabled_ = config.enable_content_type != 0;
  frame_sequence_range_enabled_ = config.enable_frame_sequence_range != 0;
  descriptor_enabled_ = config.nimbra_frame_descriptor_enable != 0;
  descriptor_with_sequence_number_ =
      config.nimbra_frame_descriptor_with_sequence_number != 0;
  frame_marking_enabled_ = config.frame_marking_extension_enable != 0;
  playout_delay_switch_ = config.playout_delay_enable != 0;
  if (channel_profile_ == pz::kSingleNalProfile && video_send_context_ &&
      !video_send_context_->codec_list.empty()) {
    packetization_mode_ = NonInterleaved;
    std::string mode;
    if (video_send_context_->codec_list.front().GetParam("packetization-mode",
                                                         &mode) &&
        mode == "0") {
      RTC_LOG(LS_INFO) << "packetization-mode"
                       << " is 0, SingleNalUnit enabled";
      packetization_mode_ = SingleNalUnit;
    }
  }
  configured_ = true;
}

uint16_t NBRNetPacketizerNode::NextSequenceNumber() {
  sequence_number_ = static_cast<uint16_t>(sequence_number_ + 1);
  return sequence_number_;
}

int64_t NBRNetPacketizerNode::NowMs() const {
  return clock_->NowNs() / 1000000;
}

void NBRNetPacketizerNode::CountFailedAllocation() {
  if (global_context_)
    global_context_->failed_packet_allocations.fetch_add(1);
}

int32_t NBRNetPacketizerNode::on_push(NBRInputPort* /*port*/,
                                      std::unique_ptr<NBRBuffer>& buffer) {
  if (state() != kPlaying) {
    buffer.reset();
    return kTransferNotCarried;
  }
  if (!configured_ || !buffer) {
    buffer.reset();
    return kPacketizerNoPacket;
  }
  const int64_t now_ms = NowMs();
  last_frame_time_ms_ = now_ms;

  NBRBufferBatch packets;
  if (is_video_ && buffer->kind() == kEncodedVideo) {
    if (auto taps = NBRTestTapsInForce()) {
      if (taps->packetizer_input && network_context_ &&
          buffer->encoded_video_info()) {
        taps->packetizer_input(
            pipeline() ? static_cast<uint32_t>(pipeline()->pipeline_id()) : 0,
            ssrc_,
            static_cast<uint32_t>(network_context_->rtp_timestamp_offset) +
                buffer->encoded_video_info()->rtp_timestamp,
            *buffer);
      }
    }
    packets = PacketizeVideo(std::move(buffer));
  } else if (!is_video_ && buffer->kind() == kEncodedAudio)
    packets = PacketizeAudio(std::move(buffer));
  buffer.reset();
  if (packets.empty())
    return kPacketizerNoPacket;
  if (!output_port_)
    return kTransferNotCarried;
  const int32_t result = output_port_->push_batch(packets);
  if (result != kTransferNotHandled)
    return result;
  // A receiver that takes no batches gets the packets one by one, in order.
  int32_t last = kTransferOk;
  for (auto& packet : packets) {
    if (packet)
      last = output_port_->push(packet);
  }
  return last;
}

void NBRNetPacketizerNode::AddCommonExtensions(NBRNetRtpPacket* packet) {
  pz::PzReserve(packet, kRtpExtensionAbsoluteSendTime,
                AbsoluteSendTimeExtension::kValueSize);
  pz::PzReserve(packet, kRtpExtensionTransmissionTimeOffset,
                TransmissionOffsetExtension::kValueSize);
  if (is_video_ || audio_tcc_enabled_) {
    pz::PzReserve(packet, kRtpExtensionTransportSequenceNumber,
                  TransportSequenceNumberExtension::kValueSize);
  }
  pz::PzWriteText(packet, kRtpExtensionMid, mid_);
  pz::PzWriteText(packet, kRtpExtensionRtpStreamId, rid_);
}

void NBRNetPacketizerNode::AddTemplateExtensions(const NBRBuffer& frame,
                                                 TemplateRole role,
                                                 NBRNetRtpPacket* packet) {
  const NBREncodedVideoInfo* info = frame.encoded_video_info();
  const bool key_frame = info->picture_type == pz::kKeyFrameType;
  AddCommonExtensions(packet);

  // Content type: key frames always, delta frames only for the first frames
  // after the value changed.
  if (content_type_enabled_ && video_send_context_ &&
      video_send_context_->content_type_mode == 1 && role != kMiddleTemplate) {
    const int32_t value = video_send_context_->content_type_override
                              ? video_send_context_->content_type_override_value
                              : video_send_context_->content_type;
    if (value != last_content_type_) {
      content_type_frames_ = 0;
      last_content_type_ = value;
    }
    if (key_frame || content_type_frames_ < pz::kContentTypeRepeatFrames) {
      NBRRtpSpan span = packet->AllocateExtension(
          kRtpExtensionVideoContentType, VideoContentTypeExtension::kValueSize);
      if (!span.empty()) {
        VideoContentTypeExtension::Write(span.data, span.size,
                                         static_cast<uint8_t>(value));
      } else if (IsExtensionRegistered(extension_map_,
                                       kRtpExtensionVideoContentType)) {
        RTC_LOG(LS_WARNING) << "need add video context type but can not to set";
      }
      if (role == kLastTemplate || role == kSingleTemplate)
        ++content_type_frames_;
    }
  }

  // Composition time: the first and single packets whenever the frame has
  // one; the middle and last ones only for key frames or in profile 5.
  if (info->composition_time != 0 &&
      (role == kSingleTemplate || role == kFirstTemplate || key_frame ||
       channel_profile_ == pz::kCompositionEveryPacketProfile)) {
    NBRRtpSpan span = packet->AllocateExtension(
        kRtpExtensionCompositionTime, CompositionTimeExtension::kValueSize);
    if (!span.empty())
      CompositionTimeExtension::Write(span.data, span.size,
                                      info->composition_time);
  }

  if (frame_sequence_range_enabled_) {
    pz::PzReserve(packet, kRtpExtensionFrameSequenceRange,
                  FrameSequenceRangeExtension::kValueSize);
  }

  AddDescriptorExtensions(*info, role, packet);
  AddPlayoutDelay(packet);

  if ((role == kSingleTemplate || role == kLastTemplate) &&
      info->timing_flags != pz::kUnsetLayer) {
    VideoSendTiming timing;
    timing.flags = info->timing_flags;
    timing.encode_start_delta_ms = info->timing_deltas[0];
    timing.encode_finish_delta_ms = info->timing_deltas[1];
    timing.packetization_finish_delta_ms = info->timing_deltas[2];
    timing.pacer_exit_delta_ms = info->timing_deltas[3];
    timing.network_timestamp_delta_ms = info->timing_deltas[4];
    timing.network2_timestamp_delta_ms = info->timing_deltas[5];
    NBRRtpSpan span = packet->AllocateExtension(
        kRtpExtensionVideoTiming, VideoTimingExtension::kValueSize);
    if (!span.empty())
      VideoTimingExtension::Write(span.data, span.size, timing);
  }

  NBRRtpSpan session =
      packet->AllocateExtension(kRtpExtensionStreamEventSessionId,
                                StreamEventSessionIdExtension::kValueSize);
  if (!session.empty()) {
    StreamEventSessionIdExtension::Write(session.data, session.size,
                                         frame.route_tag());
  }

  if ((role == kSingleTemplate || role == kLastTemplate) &&
      (key_frame || info->rotation != 0)) {
    NBRRtpSpan span = packet->AllocateExtension(
        kRtpExtensionVideoRotation, VideoOrientationExtension::kValueSize);
    if (!span.empty())
      VideoOrientationExtension::Write(span.data, span.size, info->rotation);
  }
}

void NBRNetPacketizerNode::AddDescriptorExtensions(
    const NBREncodedVideoInfo& info,
    TemplateRole role,
    NBRNetRtpPacket* packet) {
  NBRVideoFrameDescriptor value = info.frame_descriptor;
  value.start_of_frame = role == kFirstTemplate || role == kSingleTemplate;
  value.end_of_frame = role == kLastTemplate || role == kSingleTemplate;
  const bool layered = value.temporal_layer_id != pz::kUnsetLayer &&
                       value.layer_id != pz::kUnsetLayer;
  if ((layered && descriptor_enabled_) || descriptor_written_) {
    value.has_sequence_number = descriptor_with_sequence_number_;
    const size_t size =
        FrameDescriptorExtension::ValueSize(value, value.has_sequence_number);
    NBRRtpSpan span = size == 0 ? NBRRtpSpan()
                                : packet->AllocateExtension(
                                      kRtpExtensionFrameDescriptor, size);
    if (!span.empty() &&
        FrameDescriptorExtension::Write(span.data, span.size, value,
                                        value.has_sequence_number)) {
      descriptor_written_ = true;
    } else if (IsExtensionRegistered(extension_map_,
                                     kRtpExtensionFrameDescriptor)) {
      RTC_LOG(LS_WARNING) << "set Nimbra Frame Descriptor failed";
    }
  }
  if (frame_marking_enabled_) {
    NBRVideoFrameDescriptor marking = info.frame_descriptor;
    marking.start_of_frame = value.start_of_frame;
    marking.end_of_frame = value.end_of_frame;
    marking.pattern_size = static_cast<uint8_t>(frame_marking_mode_);
    NBRRtpSpan span = packet->AllocateExtension(
        kRtpExtensionFrameMarking, FrameMarkingExtension::ValueSize(marking));
    if ((span.empty() ||
         !FrameMarkingExtension::Write(span.data, span.size, marking)) &&
        IsExtensionRegistered(extension_map_, kRtpExtensionFrameMarking) &&
        channel_profile_ != pz::kSingleNalProfile) {
      RTC_LOG(LS_WARNING) << "set frame marking extension failed";
    }
  }
}

void NBRNetPacketizerNode::AddPlayoutDelay(NBRNetRtpPacket* packet) {
  if (!video_send_context_)
    return;
  const int32_t minimum = video_send_context_->playout_delay_min_ms;
  const int32_t maximum = video_send_context_->playout_delay_max_ms;
  if (minimum < 0 || maximum < 0)
    return;
  if (channel_profile_ == pz::kPlayoutDelayProfile && !playout_delay_switch_)
    return;
  if (minimum > maximum || maximum > pz::kMaxPlayoutDelayMs) {
    RTC_LOG(LS_WARNING) << "illegal delay limits max: " << maximum
                        << ", min: " << minimum;
    return;
  }
  PlayoutDelay delay;
  delay.min_ms = minimum;
  delay.max_ms = maximum;
  NBRRtpSpan span = packet->AllocateExtension(
      kRtpExtensionPlayoutDelay, PlayoutDelayExtension::kValueSize);
  if (!span.empty())
    PlayoutDelayExtension::Write(span.data, span.size, delay);
}

void NBRNetPacketizerNode::CompleteFrameMarking(NBRNetRtpPacket* packet) {
  NBRRtpSpan span = packet->GetExtension(kRtpExtensionFrameMarking);
  if (span.empty())
    return;
  NBRVideoFrameDescriptor value;
  if (!FrameMarkingExtension::Parse(span.data, span.size, &value))
    return;
  if (frame_marking_unset_) {
    tl0_counter_ = tl01_counter_ = tl012_counter_ = sequence_number_;
    frame_marking_unset_ = false;
  }
  const uint8_t layer = value.temporal_layer_id;
  if (layer > pz::kMaxMarkedTemporalLayer) {
    RTC_LOG(LS_WARNING) << "Only support max temporal layer < 3";
    return;
  }
  // A packet of layer L counts in the counters of every layer set that
  // holds L: layer 0 in all three, layer 1 in two, layer 2 in one.
  if (layer == 0)
    value.marking_counters[0] = ++tl0_counter_;
  if (layer <= 1)
    value.marking_counters[1] = ++tl01_counter_;
  value.marking_counters[2] = ++tl012_counter_;
  FrameMarkingExtension::Write(span.data, span.size, value);
}

uint8_t NBRNetPacketizerNode::CompleteDescriptor(NBRNetRtpPacket* packet,
                                                 size_t index,
                                                 uint8_t importance) {
  NBRRtpSpan span = packet->GetExtension(kRtpExtensionFrameDescriptor);
  if (span.empty())
    return importance;
  NBRVideoFrameDescriptor value;
  if (!FrameDescriptorExtension::Parse(span.data, span.size, &value))
    return importance;
  if (index == 0 && value.kind2_number > 3 && value.frame_flag_c)
    importance = 2;
  if (descriptor_with_sequence_number_) {
    value.has_sequence_number = true;
    value.sequence_number = packet->SequenceNumber();
    FrameDescriptorExtension::Write(span.data, span.size, value, true);
  }
  return importance;
}

bool NBRNetPacketizerNode::BuildTemplates(const NBRBuffer& frame,
                                          int64_t capture_time_ms,
                                          FrameTemplates* templates) {
  const NBREncodedVideoInfo* info = frame.encoded_video_info();
  // The codec of the frame picks its negotiated payload type; frames of an
  // unknown codec keep the previous one.
  if (video_send_context_) {
    for (const auto& codec : video_send_context_->codec_list) {
      if (VideoCodecIdFromName(codec.name) == info->codec_type &&
          codec.id >= 0 && codec.id < 128) {
        payload_type_ = static_cast<uint8_t>(codec.id);
        break;
      }
    }
  }
  NBRNetRtpPacket base = NBRNetRtpPacket::Create(
      extension_map_, NBRNetRtpPacket::kDefaultMaxPacketSize);
  if (!base.valid())
    return false;
  base.SetSsrc(ssrc_);
  base.SetCsrcs(csrcs_);
  base.SetPayloadType(payload_type_);
  base.SetTimestamp(
      static_cast<uint32_t>(network_context_->rtp_timestamp_offset) +
      info->rtp_timestamp);
  base.info()->capture_time_ms = capture_time_ms;

  NBRNetRtpPacket copies[3];
  for (auto& copy : copies) {
    copy = NBRNetRtpPacket::Create(extension_map_,
                                   NBRNetRtpPacket::kDefaultMaxPacketSize);
    if (!copy.valid())
      return false;
    copy.CopyFrom(base);
    if (!copy.valid())
      return false;
  }
  templates->first = std::move(copies[0]);
  templates->middle = std::move(copies[1]);
  templates->last = std::move(copies[2]);
  templates->single = std::move(base);
  // The content-type rule counts frames in this order.
  AddTemplateExtensions(frame, kFirstTemplate, &templates->first);
  AddTemplateExtensions(frame, kMiddleTemplate, &templates->middle);
  AddTemplateExtensions(frame, kLastTemplate, &templates->last);
  AddTemplateExtensions(frame, kSingleTemplate, &templates->single);
  return templates->first.valid() && templates->middle.valid() &&
         templates->last.valid() && templates->single.valid();
}

NBRBufferBatch NBRNetPacketizerNode::PacketizeVideo(
    std::unique_ptr<NBRBuffer> frame) {
  NBRBufferBatch out;
  NBRNetworkContext& network = *network_context_;
  const NBREncodedVideoInfo* info = frame->encoded_video_info();
  const bool key_frame = info->picture_type == pz::kKeyFrameType;
  const bool is_sp = info->picture_type == pz::kSecondFrameType &&
                     info->frame_descriptor.frame_flag_a;
  const uint32_t pipeline_id =
      pipeline() ? static_cast<uint32_t>(pipeline()->pipeline_id()) : 0;
  const size_t index = static_cast<size_t>(stream_index_);
  // A key frame sets the frame-marking pattern size from its temporal
  // layer field (a frame without layers keeps the previous size).
  if (key_frame &&
      info->frame_descriptor.temporal_layer_id <= pz::kMaxMarkedTemporalLayer)
    frame_marking_mode_ = info->frame_descriptor.temporal_layer_id;

  uint64_t encode_ns = 0;
  frame->find_side_data(venc, &encode_ns);
  const uint32_t rtp_timestamp =
      static_cast<uint32_t>(network.rtp_timestamp_offset) + info->rtp_timestamp;
  std::unique_lock<std::mutex> timing_lock(network.send_timing_mutex);
  pz::PzSetAt(&network.last_rtp_timestamps, index, rtp_timestamp);
  pz::PzSetAt(&network.last_capture_times_ms, index,
              static_cast<int64_t>(encode_ns / 1000000));

  // The first frame with a composition time pins the frame clock to the
  // steady clock; later frames map through that pair.
  const int64_t frame_ms = frame->timestamp_ns() / 1000000;
  // The mapping goes into the stream's entry of the network context, where
  // the RTCP sender's sender reports take it (with the flag set) as the
  // NTP time of the stream's last RTP timestamp.
  if (info->composition_time != 0 && !sync_started_) {
    sync_started_ = true;
    network.use_recorded_capture = true;
    if (sync_first_) {
      sync_first_ = false;
      sync_base_wall_ms_ = NowMs();
      sync_base_frame_ms_ = frame_ms;
    }
  }
  if (sync_started_) {
    wall_clock_mapping_ms_ =
        sync_base_wall_ms_ + frame_ms - sync_base_frame_ms_;
    pz::PzSetAt(&network.capture_ntp_times_ms, index, wall_clock_mapping_ms_);
  }
  timing_lock.unlock();

  if (key_frame) {
    NBRMessage message(kPacketizerKeyFrameMessage, this);
    message.fields().set(3, NbrMessageValue::FromUint32(pipeline_id));
    message.fields().set(4, NbrMessageValue::FromInt32(stream_index_));
    send_message(message);
  }

  FrameTemplates templates;
  if (!BuildTemplates(*frame, static_cast<int64_t>(encode_ns / 1000000),
                      &templates)) {
    CountFailedAllocation();
    return out;
  }

  NBRPacketizerLimits limits;
  const int32_t middle_header =
      static_cast<int32_t>(templates.middle.headers_size());
  // Packets leave room for the FEC generator's header when it protects the
  // stream.
  const int32_t fec_overhead =
      network_context_ ? network_context_->fec_overhead.load() : 0;
  const int32_t base = fec_overhead == 0
                           ? pz::kPacketizerBaseWithoutFec
                           : pz::kPacketizerBaseWithFec - fec_overhead;
  limits.max_payload_len = base - middle_header;
  limits.first_packet_reduction =
      static_cast<int32_t>(templates.first.headers_size()) - middle_header;
  limits.last_packet_reduction =
      static_cast<int32_t>(templates.last.headers_size()) - middle_header;
  limits.single_packet_reduction =
      static_cast<int32_t>(templates.single.headers_size()) - middle_header;
  limits.split_min_packets = 1;
  limits.split_target_octets = 0;
  if (video_send_context_) {
    // Low 32 bits: target octets per packet; high 32 bits: minimum count.
    const int64_t split = video_send_context_->even_split.load();
    const int32_t target = static_cast<int32_t>(split & 0xFFFFFFFF);
    if (target > 0) {
      limits.split_target_octets = std::min(target, pz::kPacketizerMaxSplit);
      limits.split_min_packets = static_cast<int32_t>(split >> 32);
    }
  }
  limits.packetization_mode = packetization_mode_;
  last_limits_ = limits;

  std::unique_ptr<NBRRtpPacketizer> packetizer =
      CreatePacketizer(*frame, limits);
  const size_t count = packetizer ? packetizer->PacketCount() : 0;
  uint16_t first_seq = 0;
  size_t first_size = 0;
  uint8_t importance = 1;
  for (size_t i = 0; i < count; ++i) {
    NBRNetRtpPacket packet;
    if (count == 1) {
      packet = std::move(templates.single);
    } else if (i == 0) {
      packet = std::move(templates.first);
    } else if (i == count - 1) {
      packet = std::move(templates.last);
    } else {
      packet = NBRNetRtpPacket::Create(extension_map_,
                                       NBRNetRtpPacket::kDefaultMaxPacketSize);
      if (packet.valid())
        packet.CopyFrom(templates.middle);
    }
    if (!packet.valid()) {
      CountFailedAllocation();
      out.clear();
      return out;
    }
    if (!packetizer->WriteNextPacket(packet)) {
      RTC_LOG(LS_ERROR)
          << "receive video frame that cann`t packtizer when num_packets = "
          << count << ", i = " << i;
      out.clear();
      return out;
    }
    const uint16_t seq = NextSequenceNumber();
    packet.SetSequenceNumber(seq);
    if (i == 0) {
      first_seq = seq;
      first_size = packet.size();
    }
    if (frame_sequence_range_enabled_) {
      NBRRtpSpan span = packet.GetExtension(kRtpExtensionFrameSequenceRange);
      FrameSequenceRange range;
      range.first_sequence_number = first_seq;
      range.last_sequence_number = static_cast<uint16_t>(first_seq + count - 1);
      if (span.empty() ||
          !FrameSequenceRangeExtension::Write(span.data, span.size, range)) {
        if (IsExtensionRegistered(extension_map_,
                                  kRtpExtensionFrameSequenceRange))
          RTC_LOG(LS_WARNING) << "add video frame sequence range error";
      }
    }
    if ((key_frame || is_sp) && i == count - 1) {
      RTC_LOG(LS_INFO) << "sending keyframe first seq: " << first_seq
                       << ", first size: " << first_size
                       << ", last seq: " << seq
                       << ", last size: " << packet.size()
                       << ", is_key: " << key_frame << ", is_sp: " << is_sp
                       << ", tsp: " << rtp_timestamp;
    }
    CompleteFrameMarking(&packet);
    importance = CompleteDescriptor(&packet, i, importance);
    if (packet.HasExtension(kRtpExtensionVideoTiming))
      packet.SetPacketizationFinishTime(NowMs());

    NBRRtpPacketInfo* packet_info = packet.info();
    packet_info->pipeline_id = pipeline_id;
    packet_info->packet_type = 4;
    packet_info->media_kind = 2;
    packet_info->mode = 2;
    packet_info->is_key = key_frame ? 1 : 0;
    packet_info->is_sp = is_sp ? 1 : 0;
    packet_info->frame_importance = importance;
    std::unique_ptr<NBRBuffer> wrapped = packet.Release();
    wrapped->set_route_tag(frame->route_tag());
    wrapped->copy_side_data_from(frame->side_data_ref());
    wrapped->set_side_data(nens, static_cast<uint64_t>(clock_->NowNs()));
    out.push_back(std::move(wrapped));
  }
  return out;
}

NBRBufferBatch NBRNetPacketizerNode::PacketizeAudio(
    std::unique_ptr<NBRBuffer> frame) {
  NBRBufferBatch out;
  NBRNetworkContext& network = *network_context_;
  const NBREncodedAudioInfo* info = frame->encoded_audio_info();
  const size_t index = static_cast<size_t>(stream_index_);
  uint64_t encode_ns = 0;
  frame->find_side_data(aenc, &encode_ns);
  const uint32_t rtp_timestamp =
      static_cast<uint32_t>(network.rtp_timestamp_offset) + info->rtp_timestamp;
  {
    std::lock_guard<std::mutex> lock(network.send_timing_mutex);
    pz::PzSetAt(&network.last_rtp_timestamps, index, rtp_timestamp);
    pz::PzSetAt(&network.last_capture_times_ms, index,
                static_cast<int64_t>(encode_ns / 1000000));
  }

  if (frame->memories().empty() || !frame->memory(0))
    return out;
  const StreamMemory* stream = frame->memory(0)->as_stream_memory();
  const NBRCpuMemory* cpu = frame->memory(0)->as_cpu_memory();
  if (!stream && !cpu)
    return out;
  const uint8_t* block_data = stream ? stream->data() : cpu->data();
  const size_t block_size = stream ? stream->size() : cpu->size();

  NBRNetRtpPacket packet = NBRNetRtpPacket::Create(
      extension_map_, NBRNetRtpPacket::kDefaultMaxPacketSize);
  if (!packet.valid()) {
    CountFailedAllocation();
    return out;
  }
  packet.SetSsrc(ssrc_);
  packet.SetCsrcs(csrcs_);
  // The audio send context's negotiated codec decides, else the stream's
  // payload type.
  uint8_t payload_type = payload_type_;
  if (audio_send_context_ && !audio_send_context_->codec_list.empty()) {
    const int32_t negotiated =
        audio_send_context_->codec_list.front().payload_type;
    if (negotiated >= 0 && negotiated < 128)
      payload_type = static_cast<uint8_t>(negotiated);
  }
  packet.SetPayloadType(payload_type);
  packet.SetTimestamp(rtp_timestamp);
  packet.SetMarker(false);
  packet.info()->capture_time_ms = static_cast<int64_t>(encode_ns / 1000000);
  AddCommonExtensions(&packet);
  NBRRtpSpan level = packet.AllocateExtension(kRtpExtensionAudioLevel,
                                              AudioLevelExtension::kValueSize);
  if (!level.empty()) {
    AudioLevelExtension::Write(level.data, level.size, info->voice_flag != 0,
                               static_cast<uint8_t>(info->second_flag & 0x7F));
  }
  NBRRtpSpan session =
      packet.AllocateExtension(kRtpExtensionStreamEventSessionId,
                               StreamEventSessionIdExtension::kValueSize);
  if (!session.empty()) {
    StreamEventSessionIdExtension::Write(session.data, session.size,
                                         frame->route_tag());
  }
  if (!info->text.empty()) {
    NBRRtpSpan sync = packet.AllocateExtension(kRtpExtensionStreamSyncInfo,
                                               info->text.size());
    if (sync.empty() ||
        !StreamSyncInfoExtension::Write(sync.data, sync.size, info->text))
      RTC_LOG(LS_WARNING) << "failed to set stream sync info";
  }
  uint8_t* payload = packet.AllocatePayload(block_size);
  if (!payload && block_size > 0)
    return out;
  if (block_size > 0)
    std::copy(block_data, block_data + block_size, payload);
  packet.SetSequenceNumber(NextSequenceNumber());
  NBRRtpPacketInfo* packet_info = packet.info();
  packet_info->pipeline_id =
      pipeline() ? static_cast<uint32_t>(pipeline()->pipeline_id()) : 0;
  packet_info->packet_type = 4;
  packet_info->media_kind = 1;
  packet_info->mode = 1;
  std::unique_ptr<NBRBuffer> wrapped = packet.Release();
  wrapped->set_route_tag(frame->route_tag());
  out.push_back(std::move(wrapped));
  return out;
}

}  // namespace nbr
