#include "media_engine/net/fec/nbr_net_fec_generator_node.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "base/rtc/logging.h"
#include "media_engine/context/nbr_audio_subpipeline.h"
#include "media_engine/context/nbr_global_config.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_network_context.h"
#include "media_engine/context/nbr_video_send_subpipeline.h"
#include "media_engine/framework/nbr_blocking_queue.h"
#include "media_engine/framework/nbr_message_filter.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/net/fec/nbr_net_packet_recovery_node.h"
#include "media_engine/pipelines/nbr_builtin_node_factories.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"

namespace nbr {
namespace nbr_net_fec_generator_node {

constexpr uint8_t kFgUnsetPayloadType = 255;
constexpr int32_t kFgAudio = 1;
constexpr int32_t kFgVideo = 2;
constexpr int32_t kFgKeyFrameRatePerMinimum = 25;
constexpr int32_t kFgDtxPayloadLimit = 4;

FecProtectionParams FgFromContext(const NBRFecParameters& stored) {
  FecProtectionParams params;
  params.rate = stored.fec_rate;
  params.second_rate = stored.second;
  params.third_value = stored.third;
  params.frame_threshold = stored.fourth;
  params.packed_min_fec_counts = stored.fifth;
  params.rate_cap = stored.max_fec_rate;
  return params;
}

// Raises each of the three minimum-count octets to at least `floor`.
int32_t FgRaiseMinimums(int32_t packed, int32_t floor) {
  uint32_t out = static_cast<uint32_t>(packed) & 0xFF000000u;
  const uint32_t value_floor = static_cast<uint32_t>(std::clamp(floor, 0, 255));
  for (int band = 0; band < 3; ++band) {
    const uint32_t octet = (static_cast<uint32_t>(packed) >> (8 * band)) & 0xFF;
    out |= std::max(octet, value_floor) << (8 * band);
  }
  return static_cast<int32_t>(out);
}

}  // namespace nbr_net_fec_generator_node

// Delivers the buffers one by one, in order: 0, or the first error (the
// buffers after it are still offered).
int32_t NBRFecPushList(NBROutputPort* output, NBRBufferBatch& batch) {
  int32_t first_error = 0;
  for (auto& buffer : batch) {
    if (!buffer)
      continue;
    const int32_t result = output->push(buffer);
    if (result != 0 && first_error == 0)
      first_error = result;
  }
  batch.clear();
  return first_error;
}

namespace fgnode = nbr_net_fec_generator_node;

NBRNetFecGeneratorNode::NBRNetFecGeneratorNode(
    NBRNodeFactory* factory,
    const NBRNetFecGeneratorSettings& settings)
    : NBRNode(factory),
      stream_index_(static_cast<int32_t>(settings.stream_index)) {}

NBRNetFecGeneratorNode::~NBRNetFecGeneratorNode() = default;

bool NBRNetFecGeneratorNode::has_generator() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return generator_ != nullptr;
}

size_t NBRNetFecGeneratorNode::group_size() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return generator_ ? generator_->group_size() : group_size_;
}

int32_t NBRNetFecGeneratorNode::on_state_change(int32_t from, int32_t to) {
  bool subscribe_configuration = false;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (from == kNull && to == kReady)
      set_input_queue(std::make_unique<NBRPacketQueue>(1, kQueueDropOldest));
    if (to == kPlaying) {
      ConfigureLocked();
      subscribe_configuration = from == kReady;
    }
  }
  // Subscribed outside the node mutex: the message manager calls the
  // message hook under its own lock.
  if (subscribe_configuration) {
    const int32_t result =
        subscribe(NBRMessageFilter(kFecConfigurationMessage));
    if (result != 0) {
      RTC_LOG_M(LM_NETWORK, LS_ERROR)
          << "handler(" << name()
          << ") message_filter subscribe error, msg_type:"
          << kFecConfigurationMessage << ", ret:" << result;
    }
  }
  return 0;
}

void NBRNetFecGeneratorNode::ConfigureLocked() {
  global_context_ = NodePipelineContext(this);
  const uint32_t pipeline_id =
      pipeline() ? static_cast<uint32_t>(pipeline()->pipeline_id()) : 0;
  network_context_ = global_context_
                         ? global_context_->find_network_context(pipeline_id)
                         : nullptr;
  if (!network_context_) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "fec_gen pipeline " << pipeline_id
        << " has no network context, media pass unprotected";
    generator_.reset();
    return;
  }
  NBRNetworkContext& network = *network_context_;
  // FEC packets travel on the stream's FEC SSRC (the negotiated FEC-FR
  // partner of its media SSRC): a sequence space of their own, which SRTP's
  // replay window, the receive statistics and the far end's demuxer need.
  // Without a negotiated FEC SSRC they share the media SSRC.
  const bool in_range = stream_index_ >= 0;
  const size_t index = static_cast<size_t>(stream_index_);
  if (in_range && index < network.fec_ssrcs.size() &&
      network.fec_ssrcs[index] != 0) {
    ssrc_ = network.fec_ssrcs[index];
  } else if (in_range && index < network.ssrc_list.size()) {
    ssrc_ = network.ssrc_list[index];
  } else {
    ssrc_ = 0;
  }
  media_kind_ = network.media_kind;
  const NBRGlobalConfig& config = global_context_->config();
  if (network.no_separate_fec_stream == 0) {
    if (network.red_payload_type == fgnode::kFgUnsetPayloadType ||
        network.kvfec_payload_type == fgnode::kFgUnsetPayloadType) {
      generator_.reset();
    } else {
      RtpExtensionMap extensions;
      for (const auto& entry : network.extension_map) {
        if (entry.first <= 0 || entry.first >= kRtpExtensionNone ||
            entry.second <= 0 || entry.second > 255)
          continue;
        extensions.emplace_back(static_cast<RtpExtensionType>(entry.first),
                                static_cast<uint8_t>(entry.second));
      }
      const bool transport_wide =
          media_kind_ == fgnode::kFgVideo || config.enable_audio_tcc != 0;
      generator_ = std::make_unique<NBRNetRsFecGenerator>(extensions, ssrc_,
                                                          transport_wide);
    }
  } else if (network.no_separate_fec_stream == 1) {
    generator_.reset();
  }
  if (generator_) {
    generator_->SetRedPayloadType(network.red_payload_type);
    generator_->SetFecPayloadType(network.kvfec_payload_type);
  }
  audio_send_ = media_kind_ == fgnode::kFgAudio
                    ? global_context_->find_audio_send_subpipeline_context(
                          static_cast<int32_t>(pipeline_id))
                    : nullptr;
  video_send_ = media_kind_ == fgnode::kFgVideo
                    ? global_context_->find_video_send_subpipeline_context(
                          static_cast<int32_t>(pipeline_id))
                    : nullptr;
  stronger_protection_ =
      media_kind_ == fgnode::kFgVideo && config.enable_stronger_video_fec != 0;
  ReadLimitsLocked();
}

void NBRNetFecGeneratorNode::ReadLimitsLocked() {
  if (!global_context_)
    return;
  const NBRGlobalConfig& config = global_context_->config();
  key_frame_minimum_ = config.default_key_fec_num;
  if (media_kind_ == fgnode::kFgAudio) {
    if (generator_)
      generator_->SetMaxFecRate(config.max_audio_fec_times * 255);
    group_size_ = config.audio_matrix_num;
    minimum_floor_ = config.default_audio_fec_num;
    dtx_flush_ = config.enable_dtx_fec_mode != 0;
  } else if (media_kind_ == fgnode::kFgVideo) {
    if (generator_)
      generator_->SetMaxFecRate(config.video_fec_max_times * 255);
    group_size_ = config.video_matrix_max_num;
    minimum_floor_ = config.default_video_fec_num;
  } else {
    generator_.reset();
    group_size_ = 8;
  }
  if (generator_)
    generator_->SetMaxGroupSize(group_size_);
}

int32_t NBRNetFecGeneratorNode::on_message(const NBRMessage& message) {
  if (message.type() != kFecConfigurationMessage)
    return 0;
  // The media engine names the node; "NFG" addresses every FEC generator.
  const std::optional<std::string> target =
      message.fields().get_text(kFieldNodeTag);
  const bool addressed =
      target && (*target == name() ||
                 (*target == "NFG" && has_indexed_name(name(), "NFG")));
  if (!addressed)
    return 0;
  // The input queue locks itself; the node mutex is not taken here. The
  // message manager delivers while it holds the subscription, and the node
  // mutex is held by a push on its way into the send-side node, whose pacer
  // dispatches messages under its own lock: taking the node mutex here would
  // close that circle.
  if (input_queue()) {
    auto copy = std::make_unique<NBRMessage>(message);
    input_queue()->push(copy);
  }
  return 1;
}

void NBRNetFecGeneratorNode::on_queued_message(
    std::unique_ptr<NBRMessage>& /*message*/) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!global_context_ || !global_context_->config_valid.load())
    return;
  ReadLimitsLocked();
}

FecProtectionParams NBRNetFecGeneratorNode::CurrentProtectionParams(
    bool key_frame) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  FecProtectionParams params;
  params.frame_threshold = 1;
  params.rate_cap = kRsFecMaxRate;
  if (media_kind_ == fgnode::kFgAudio && audio_send_) {
    params = fgnode::FgFromContext(audio_send_->fec_parameters_1.Get());
  } else if (media_kind_ == fgnode::kFgVideo && video_send_) {
    params =
        fgnode::FgFromContext(key_frame ? video_send_->fec_parameters_1.Get()
                                        : video_send_->fec_parameters_2.Get());
  }
  int32_t floor = minimum_floor_;
  if (key_frame)
    floor = std::max(minimum_floor_, key_frame_minimum_);
  params.packed_min_fec_counts =
      fgnode::FgRaiseMinimums(params.packed_min_fec_counts, floor);
  if (key_frame) {
    params.rate =
        std::max(params.rate, fgnode::kFgKeyFrameRatePerMinimum * floor);
  }
  if (generator_ && network_context_)
    network_context_->fec_overhead.store(generator_->PacketOverhead());
  return params;
}

NBROutputPort* NBRNetFecGeneratorNode::OutputPort() {
  // The link to the transport pipeline carries the pipeline's own id.
  if (pipeline()) {
    const uint32_t id = static_cast<uint32_t>(pipeline()->pipeline_id());
    for (auto& port : output_ports()) {
      const NbrMessageValue* value = port->find_param(0);
      if (value && value->AsUint32() == id)
        return port.get();
    }
  }
  return first_output_port();
}

int32_t NBRNetFecGeneratorNode::on_push(NBRInputPort* port,
                                        std::unique_ptr<NBRBuffer>& buffer) {
  NBRBufferBatch batch;
  if (buffer)
    batch.push_back(std::move(buffer));
  const int32_t result = on_push_batch(port, batch);
  batch.clear();
  return result;
}

int32_t NBRNetFecGeneratorNode::on_push_batch(NBRInputPort* /*port*/,
                                              NBRBufferBatch& batch) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (state() != kPlaying)
    return kTransferNotCarried;
  NBROutputPort* output = OutputPort();
  if (!generator_) {
    if (!output)
      return kFecNoOutputPort;
    return NBRFecPushList(output, batch);
  }
  bool key_frame = false;
  if (!batch.empty() && batch.front() && batch.front()->kind() == kRtpPacket &&
      batch.front()->info()) {
    const NBRRtpPacketInfo* info = batch.front()->packet_info();
    key_frame = info->is_key != 0 ||
                (stronger_protection_ && info->frame_importance >= 2);
  }
  generator_->SetFecParameters(CurrentProtectionParams(key_frame));
  bool flush = false;
  for (auto it = batch.begin(); it != batch.end();) {
    if (*it && dtx_flush_ && media_kind_ == fgnode::kFgAudio &&
        (*it)->kind() == kRtpPacket) {
      NBRNetRtpPacket view(std::move(*it));
      flush =
          view.valid() &&
          view.payload_size() < static_cast<size_t>(fgnode::kFgDtxPayloadLimit);
      *it = view.Release();
    }
    generator_->AddPacket(&*it);
    if (!*it)
      it = batch.erase(it);
    else
      ++it;
  }
  if (!output)
    return kFecNoOutputPort;
  int32_t result = NBRFecPushList(output, batch);
  generator_->GenerateFec(flush);
  std::list<std::unique_ptr<NBRBuffer>> fec = generator_->TakeFecPackets();
  if (fec.empty())
    return result;
  const uint32_t pipeline_id =
      pipeline() ? static_cast<uint32_t>(pipeline()->pipeline_id()) : 0;
  NBRBufferBatch fec_batch;
  for (auto& packet : fec) {
    packet->packet_info()->pipeline_id = pipeline_id;
    packet->packet_info()->media_kind = static_cast<uint32_t>(media_kind_);
    packet->packet_info()->mode = static_cast<int32_t>(media_kind_);
    fec_batch.push_back(std::move(packet));
  }
  return NBRFecPushList(output, fec_batch);
}

void InstallFecNodeFactories() {
  NBRInstallNodeFactoryMaker("net_fec_generator", [] {
    return std::make_unique<NBRNetFecGeneratorNodeFactory>();
  });
  NBRInstallNodeFactoryMaker("packet_recovery", [] {
    return std::make_unique<NBRNetPacketRecoveryNodeFactory>();
  });
}

}  // namespace nbr
