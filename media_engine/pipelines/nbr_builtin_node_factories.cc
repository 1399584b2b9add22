#include "media_engine/pipelines/nbr_builtin_node_factories.h"

#include <map>
#include <mutex>
#include <utility>

#include "base/media/vae_audio_types.h"
#include "base/rtc/logging.h"
#include "media_engine/audio_jitter_buffer/nbr_net_audio_jitter_buffer_node.h"
#include "media_engine/congestion_control/nbr_congestion_controller_nodes.h"
#include "media_engine/ext_stream/encoded_sink_adaptor.h"
#include "media_engine/ext_stream/external_video_source.h"
#include "media_engine/ext_stream/nbr_audio_ext_stream_input_node.h"
#include "media_engine/ext_stream/nbr_audio_ext_stream_output_node.h"
#include "media_engine/ext_stream/nbr_video_enc_stream_output_node.h"
#include "media_engine/ext_stream/nbr_video_ext_stream_push_sink_node.h"
#include "media_engine/ext_stream/nbr_video_ext_stream_sink_node.h"
#include "media_engine/ext_stream/nbr_video_ext_stream_source_node.h"
#include "media_engine/ext_stream/nbr_video_ext_stream_tee_node.h"
#include "media_engine/framework/nbr_memory.h"
#include "media_engine/pipelines/nbr_pipeline_node_settings.h"
#include "media_engine/rtp_rtcp/nbr_net_rtcp_recv_node.h"
#include "media_engine/rtp_rtcp/nbr_net_rtcp_send_node.h"
#include "media_engine/transport/nbr_net_packet_packetiazer_node.h"
#include "media_engine/transport/nbr_net_reliable_message_node.h"
#include "media_engine/transport/nbr_net_transport_node.h"
#include "media_engine/video_jitter_buffer/nbr_net_video_jitter_buffer_node.h"

namespace nbr {

namespace nbr_builtin_node_factories {

std::mutex& MakerMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

std::map<std::string, NBRNodeFactoryMaker>& InstalledMakers() {
  static auto* makers = new std::map<std::string, NBRNodeFactoryMaker>;
  return *makers;
}

// The external-stream nodes take creation records of their own; these
// factories read the pipelines' settings records into them.
class BuiltinAudioExtInputFactory : public NBRNodeFactory {
 public:
  std::unique_ptr<NBRNode> create(void* argument) override {
    const auto* settings =
        NBRSettingsAs<NBRAudioExtStreamInputSettings>(argument);
    NBRAudioExtStreamNodeConfig config;
    config.proxy = settings ? settings->external_source : nullptr;
    return std::make_unique<NBRAudioExtStreamInputNode>(this, config);
  }
};

class BuiltinAudioExtOutputFactory : public NBRNodeFactory {
 public:
  std::unique_ptr<NBRNode> create(void* argument) override {
    const auto* settings =
        NBRSettingsAs<NBRAudioExtStreamOutputSettings>(argument);
    NBRAudioExtStreamNodeConfig config;
    config.proxy = settings ? settings->proxy : nullptr;
    return std::make_unique<NBRAudioExtStreamOutputNode>(this, config);
  }
};

class BuiltinVideoExtSourceFactory : public NBRNodeFactory {
 public:
  std::unique_ptr<NBRNode> create(void* argument) override {
    const auto* settings = NBRSettingsAs<NBRVideoExtStreamSettings>(argument);
    NBRVideoExtStreamSourceNodeConfig config;
    if (settings) {
      config.pipeline_id = settings->pipeline_id;
      config.source = std::static_pointer_cast<ExternalVideoSource>(
          settings->external_stream);
    }
    return std::make_unique<NBRVideoExtStreamSourceNode>(this, config);
  }
};

NBRVideoExtStreamSinkNodeConfig BuiltinSinkConfig(void* argument) {
  const auto* settings = NBRSettingsAs<NBRVideoExtStreamSettings>(argument);
  NBRVideoExtStreamSinkNodeConfig config;
  if (settings) {
    config.pipeline_id = settings->pipeline_id;
    config.adaptor =
        static_cast<EncodedSinkAdaptor*>(settings->external_stream.get());
  }
  return config;
}

template <typename NodeT>
class BuiltinVideoExtSinkFactory : public NBRNodeFactory {
 public:
  std::unique_ptr<NBRNode> create(void* argument) override {
    return std::make_unique<NodeT>(this, BuiltinSinkConfig(argument));
  }
};

template <typename FactoryT>
NBRNodeFactoryMaker MakerOf() {
  return [] { return std::make_unique<FactoryT>(); };
}

// The factories this library makes itself.
NBRNodeFactoryMaker OwnMaker(const std::string& name) {
  if (name == "sender_side_congestion_controller")
    return MakerOf<NBRSenderSideCongestionControllerNodeFactory>();
  if (name == "transport")
    return MakerOf<NBRNetTransportNodeFactory>();
  if (name == "rtcp_send")
    return MakerOf<NBRNetRtcpSendNodeFactory>();
  if (name == "rtcp_recv")
    return MakerOf<NBRNetRtcpRecvNodeFactory>();
  if (name == "reliable_message")
    return MakerOf<NBRNetReliableMessageNodeFactory>();
  if (name == "packet_packetizer")
    return MakerOf<NBRNetPacketizerNodeFactory>();
  if (name == "remote_congestion_controller")
    return MakerOf<NBRRemoteCongestionControllerNodeFactory>();
  if (name == "audio_jitterbuffer")
    return MakerOf<AudioJitterBufferNodeFactory>();
  if (name == "video_jitterbuffer")
    return MakerOf<NBRNetVideoJitterBufferNodeFactory>();
  if (name == "video_enc_stream_output") {
    return MakerOf<NBRSettingsNodeFactory<NBRVideoEncStreamOutputNode,
                                          NBRVideoEncStreamOutputSettings>>();
  }
  if (name == "video_ext_stream_source")
    return MakerOf<BuiltinVideoExtSourceFactory>();
  if (name == "video_ext_stream_sink")
    return MakerOf<BuiltinVideoExtSinkFactory<NBRVideoExtStreamSinkNode>>();
  if (name == "video_ext_stream_push_sink") {
    return MakerOf<BuiltinVideoExtSinkFactory<NBRVideoExtStreamPushSinkNode>>();
  }
  if (name == "video_ext_stream_tee")
    return MakerOf<BuiltinVideoExtSinkFactory<NBRVideoExtStreamTeeNode>>();
  if (name == "audio_ext_stream_input")
    return MakerOf<BuiltinAudioExtInputFactory>();
  if (name == "audio_ext_stream_output")
    return MakerOf<BuiltinAudioExtOutputFactory>();
  return nullptr;
}

}  // namespace nbr_builtin_node_factories

const std::vector<std::string>& NBRBuiltinNodeFactoryNames() {
  static const auto* names = new std::vector<std::string>{
      "sender_side_congestion_controller",
      "transport",
      "rtcp_send",
      "rtcp_recv",
      "reliable_message",
      "packet_packetizer",
      "net_fec_generator",
      "packet_recovery",
      "remote_congestion_controller",
      "audio_jitterbuffer",
      "net_encryption",
      "video_jitterbuffer",
      "video_input",
      "video_encode",
      "video_preanalysis",
      "video_decode",
      "video_render",
      "video_metric",
      "video_enc_stream_output",
      "video_ext_stream_source",
      "video_ext_stream_decode",
      "video_ext_stream_sink",
      "video_ext_stream_push_sink",
      "video_ext_stream_tee",
      "audio_ext_stream_input",
      "audio_ext_stream_output",
  };
  return *names;
}

NBRNodeFactoryMaker NBRInstallNodeFactoryMaker(const std::string& name,
                                               NBRNodeFactoryMaker maker) {
  std::lock_guard<std::mutex> lock(nbr_builtin_node_factories::MakerMutex());
  std::map<std::string, NBRNodeFactoryMaker>& makers =
      nbr_builtin_node_factories::InstalledMakers();
  NBRNodeFactoryMaker previous;
  auto it = makers.find(name);
  if (it != makers.end()) {
    previous = std::move(it->second);
    makers.erase(it);
  }
  if (maker)
    makers[name] = std::move(maker);
  return previous;
}

void RegisterBuiltinNodeFactories(NBRNodeFactoryRegistry* registry) {
  if (!registry)
    return;
  std::map<std::string, NBRNodeFactoryMaker> installed;
  {
    std::lock_guard<std::mutex> lock(nbr_builtin_node_factories::MakerMutex());
    installed = nbr_builtin_node_factories::InstalledMakers();
  }
  for (const std::string& name : NBRBuiltinNodeFactoryNames()) {
    NBRNodeFactoryMaker maker = nbr_builtin_node_factories::OwnMaker(name);
    if (!maker) {
      auto it = installed.find(name);
      if (it != installed.end())
        maker = it->second;
    }
    std::unique_ptr<NBRNodeFactory> factory = maker ? maker() : nullptr;
    if (!factory) {
      RTC_LOG(LS_WARNING) << "node factory not installed: " << name;
      continue;
    }
    registry->set(name, std::move(factory));
  }
}

std::unique_ptr<NBRAudioUnit> NBRAudioUnitFromFrame(
    const VaeAudioFrame& frame) {
  auto unit = std::make_unique<NBRAudioUnit>();
  unit->set_timestamp_us(static_cast<int64_t>(frame.timestamp_ms) * 1000);
  unit->set_channels(frame.channels);
  unit->set_sample_rate(frame.sample_rate);
  unit->set_flag(frame.flag);
  const uint64_t size = frame.size > 0 ? static_cast<uint64_t>(frame.size) : 0;
  auto memory = std::make_shared<NBRCpuMemory>(
      static_cast<uint8_t*>(const_cast<void*>(frame.data)), size, false);
  unit->set_data(memory);
  return unit;
}

}  // namespace nbr
