// Plays the parts of the media engine that the pipeline kinds need but that
// live elsewhere: the node factories of other libraries (recording what
// settings they were given), the RTCP nodes, the audio engine's streams, and
// a registry and global context like the pipeline manager's.
#ifndef TESTS_MEDIA_ENGINE_PIPELINES_PIPELINE_TEST_SUPPORT_H_
#define TESTS_MEDIA_ENGINE_PIPELINES_PIPELINE_TEST_SUPPORT_H_

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/media/vae_audio_types.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_forwarding_node.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_node_interfaces.h"
#include "media_engine/framework/nbr_pipeline_common.h"
#include "media_engine/pipelines/nbr_builtin_node_factories.h"
#include "media_engine/pipelines/nbr_pipeline_node_settings.h"

namespace nbr {
namespace test {

// A node of another library: forwards pushes, answers pulls from a queue
// the test fills, records a render surface.
class RecordingNode : public NBRForwardingNode, public NBRDecoderSurfaceOps {
 public:
  explicit RecordingNode(NBRNodeFactory* factory)
      : NBRForwardingNode(factory) {}
  void set_surface(void* surface) override { surface_ = surface; }
  int32_t on_pull(NBROutputPort* port,
                  std::unique_ptr<NBRBuffer>& out,
                  const NBRPullRequest& request) override {
    // Only the audio receive sink pulls the stand-in audio jitter buffer.
    if (audio_pulls) {
      const auto* audio =
          dynamic_cast<const NBRAudioJitterBufferPullRequest*>(&request);
      if (!audio)
        return 1001;
      audio->status = pull_status;
      last_pull_rate = audio->sample_rate;
      last_pull_channels = audio->channel_num;
      last_decoder = audio->decoder;
    }
    if (queued.empty())
      return NBRForwardingNode::on_pull(port, out, request);
    out = std::move(queued.front());
    queued.pop_front();
    return 0;
  }
  int32_t on_push(NBRInputPort* port,
                  std::unique_ptr<NBRBuffer>& buffer) override {
    ++received;
    if (keep_pushed) {
      std::lock_guard<std::mutex> lock(kept_mutex);
      kept.push_back(std::move(buffer));
      kept_changed.notify_all();
      return 0;
    }
    return NBRForwardingNode::on_push(port, buffer);
  }

  // Pushes may come from a node's own thread (an encoder): waits, bounded,
  // until `count` buffers were kept.
  bool WaitForKept(size_t count) {
    std::unique_lock<std::mutex> lock(kept_mutex);
    return kept_changed.wait_for(lock, std::chrono::seconds(20),
                                 [&] { return kept.size() >= count; });
  }

  bool audio_pulls = false;
  void* surface_ = nullptr;
  std::deque<std::unique_ptr<NBRBuffer>> queued;
  std::vector<std::unique_ptr<NBRBuffer>> kept;
  bool keep_pushed = false;
  std::mutex kept_mutex;
  std::condition_variable kept_changed;
  int received = 0;
  uint32_t pull_status = 0;
  int32_t last_pull_rate = 0;
  int32_t last_pull_channels = 0;
  AudioPullRequest last_decoder;
};

template <typename SettingsT>
class RecordingFactory : public NBRCodecListNodeFactory {
 public:
  std::unique_ptr<NBRNode> create(void* argument) override {
    const SettingsT* settings = NBRSettingsAs<SettingsT>(argument);
    seen.push_back(settings ? *settings : SettingsT());
    return std::make_unique<RecordingNode>(this);
  }
  std::vector<uint32_t> supported_codecs() const override { return codecs; }

  std::vector<SettingsT> seen;
  std::vector<uint32_t> codecs;
};

class RtcpSendNode : public NBRNode, public NBRRtcpSendNodeOps {
 public:
  explicit RtcpSendNode(std::vector<std::string>* events) : events_(events) {}
  void register_pipeline_id(uint32_t id) override {
    events_->push_back("NRtS+" + std::to_string(id));
  }
  void remove_pipeline_id(uint32_t id, bool stop) override {
    events_->push_back("NRtS-" + std::to_string(id) + (stop ? "s" : ""));
  }
  void on_extended_report(int32_t, const void*) override {
    events_->push_back("NRtS:xr");
  }

 private:
  std::vector<std::string>* events_;
};

class RtcpRecvNode : public NBRNode, public NBRRtcpReceiveNodeOps {
 public:
  explicit RtcpRecvNode(std::vector<std::string>* events) : events_(events) {}
  void register_pipeline_id(uint32_t id) override {
    events_->push_back("NRtR+" + std::to_string(id));
  }
  void remove_pipeline_id(uint32_t id) override {
    events_->push_back("NRtR-" + std::to_string(id));
  }
  void set_sender_qos_callback(NBRSenderQosCallback cb) override {
    events_->push_back("cb:qos");
    qos = cb;
  }
  void set_nack_callback(NBRNackRequestCallback) override {
    events_->push_back("cb:nack");
  }
  void set_remb_callback(NBRRembCallback) override {
    events_->push_back("cb:remb");
  }
  void set_packet_loss_callback(NBRPacketLossCallback) override {
    events_->push_back("cb:loss");
  }
  void set_report_blocks_callback(NBRReportBlocksCallback) override {
    events_->push_back("cb:rr");
  }
  void set_transport_feedback_callback(NBRTransportFeedbackCallback) override {
    events_->push_back("cb:twcc");
  }
  void set_extended_report_callback(NBRExtendedReportCallback cb) override {
    events_->push_back("cb:xr");
    xr = cb;
  }
  NBRSenderQosCallback qos;
  NBRExtendedReportCallback xr;

 private:
  std::vector<std::string>* events_;
};

template <typename NodeT>
class EventNodeFactory : public NBRNodeFactory {
 public:
  explicit EventNodeFactory(std::vector<std::string>* events)
      : events_(events) {}
  std::unique_ptr<NBRNode> create(void*) override {
    return std::make_unique<NodeT>(events_);
  }

 private:
  std::vector<std::string>* events_;
};

// The registry and context a pipeline manager would hand its pipelines.
struct PipelineEnv {
  PipelineEnv() : context(0) {
    RegisterBuiltinNodeFactories(&registry);
    registry.set("rtcp_send",
                 std::make_unique<EventNodeFactory<RtcpSendNode>>(&events));
    registry.set("rtcp_recv",
                 std::make_unique<EventNodeFactory<RtcpRecvNode>>(&events));
    Add("audio_jitterbuffer", &jitter_buffer);
    Add("audio_ext_stream_input", &audio_ext_input);
    Add("audio_ext_stream_output", &audio_ext_output);
    Add("video_input", &video_input);
    Add("video_encode", &video_encode);
    Add("video_preanalysis", &preanalysis);
    Add("video_decode", &video_decode);
    Add("video_render", &video_render);
    Add("video_metric", &video_metric);
    Add("video_enc_stream_output", &enc_stream_output);
    Add("video_ext_stream_source", &ext_source);
    Add("video_ext_stream_decode", &ext_decode);
    Add("video_ext_stream_sink", &ext_sink);
    Add("video_ext_stream_push_sink", &ext_push_sink);
    Add("video_ext_stream_tee", &ext_tee);
  }

  template <typename SettingsT>
  void Add(const char* name, RecordingFactory<SettingsT>** out) {
    auto factory = std::make_unique<RecordingFactory<SettingsT>>();
    *out = factory.get();
    registry.set(name, std::move(factory));
  }

  NBRNodeFactoryRegistry registry;
  NBRGlobalContext context;
  NBRMessageManager manager;
  std::vector<std::string> events;
  RecordingFactory<NBRAudioJitterBufferNodeSettings>* jitter_buffer = nullptr;
  RecordingFactory<NBRAudioExtStreamInputSettings>* audio_ext_input = nullptr;
  RecordingFactory<NBRAudioExtStreamOutputSettings>* audio_ext_output = nullptr;
  RecordingFactory<VideoInputNodeParams>* video_input = nullptr;
  RecordingFactory<NBRVideoEncodeNodeSettings>* video_encode = nullptr;
  RecordingFactory<VideoPreAnalysisParams>* preanalysis = nullptr;
  RecordingFactory<NBRVideoDecodeNodeSettings>* video_decode = nullptr;
  RecordingFactory<NBRVideoRenderNodeSettings>* video_render = nullptr;
  RecordingFactory<NBRVideoMetricNodeSettings>* video_metric = nullptr;
  RecordingFactory<NBRVideoEncStreamOutputSettings>* enc_stream_output =
      nullptr;
  RecordingFactory<NBRVideoExtStreamSettings>* ext_source = nullptr;
  RecordingFactory<NBRVideoExtStreamDecodeSettings>* ext_decode = nullptr;
  RecordingFactory<NBRVideoExtStreamSettings>* ext_sink = nullptr;
  RecordingFactory<NBRVideoExtStreamSettings>* ext_push_sink = nullptr;
  RecordingFactory<NBRVideoExtStreamSettings>* ext_tee = nullptr;
};

// Names of a composite's children, in order.
inline std::vector<std::string> ChildNames(const NBRCompositeNode& composite) {
  std::vector<std::string> names;
  for (size_t i = 0; i < composite.child_count(); ++i)
    names.push_back(composite.child(i)->name());
  return names;
}

inline NBRNode* FindChild(const NBRCompositeNode& composite,
                          const std::string& name) {
  for (size_t i = 0; i < composite.child_count(); ++i) {
    if (composite.child(i)->name() == name)
      return composite.child(i);
  }
  return nullptr;
}

inline int32_t PortInt(const NBRPort* port, uint32_t key) {
  const NbrMessageValue* value = port ? port->find_param(key) : nullptr;
  return value ? value->AsInt32() : -1;
}

class FakeInputStream : public VexoAudioInputStream {
 public:
  int32_t set_value(int32_t key, const VaeValue& value) override {
    values.emplace_back(key, value.AsInt32());
    return 0;
  }
  void set_mute(bool m) override { mute = m; }
  void update_stream_format(const VaeAudioFormat& format) override {
    formats.push_back(format);
  }
  void set_stream_format(const VaeAudioFormat&) override {}
  int32_t start_stream() override {
    ++starts;
    return 0;
  }
  int32_t stop_stream() override {
    ++stops;
    return 0;
  }
  void set_input_stream_sink(VexoAudioInputStreamSink* s) override { sink = s; }
  // The value set for `key`, or -999 when never set.
  int32_t ValueOf(int32_t key) const {
    for (const auto& entry : values) {
      if (entry.first == key)
        return entry.second;
    }
    return -999;
  }

  std::vector<std::pair<int32_t, int32_t>> values;
  std::vector<VaeAudioFormat> formats;
  bool mute = false;
  int starts = 0;
  int stops = 0;
  VexoAudioInputStreamSink* sink = nullptr;
};

class FakeOutputStream : public VexoAudioOutputStream {
 public:
  void set_stream_format(const VaeAudioFormat& f) override { format = f; }
  void set_gain(int32_t g) override { gain = g; }
  int32_t set_value(int32_t key, const VaeValue& value) override {
    values.emplace_back(key, value.AsInt32());
    return 0;
  }
  int32_t start_stream() override {
    ++starts;
    return 0;
  }
  int32_t stop_stream() override {
    ++stops;
    return 0;
  }
  void set_output_stream_sink(VexoAudioOutputStreamSink* s) override {
    sink = s;
  }
  void set_frame_observer(VexoAudioFrameObserver* o) override { observer = o; }
  int32_t id() const override { return 77; }

  VaeAudioFormat format;
  int32_t gain = -1;
  std::vector<std::pair<int32_t, int32_t>> values;
  int starts = 0;
  int stops = 0;
  VexoAudioOutputStreamSink* sink = nullptr;
  VexoAudioFrameObserver* observer = nullptr;
};

}  // namespace test
}  // namespace nbr

#endif  // TESTS_MEDIA_ENGINE_PIPELINES_PIPELINE_TEST_SUPPORT_H_
