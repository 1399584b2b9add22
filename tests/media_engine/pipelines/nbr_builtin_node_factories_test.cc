#include "media_engine/pipelines/nbr_builtin_node_factories.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "media_engine/audio_jitter_buffer/nbr_net_audio_jitter_buffer_node.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/ext_stream/encoded_sink_adaptor.h"
#include "media_engine/ext_stream/external_video_source.h"
#include "media_engine/ext_stream/nbr_audio_ext_stream_input_node.h"
#include "media_engine/ext_stream/nbr_audio_ext_stream_output_node.h"
#include "media_engine/ext_stream/nbr_video_enc_stream_output_node.h"
#include "media_engine/ext_stream/nbr_video_ext_stream_push_sink_node.h"
#include "media_engine/ext_stream/nbr_video_ext_stream_sink_node.h"
#include "media_engine/ext_stream/nbr_video_ext_stream_source_node.h"
#include "media_engine/ext_stream/nbr_video_ext_stream_tee_node.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/pipelines/nbr_pipeline_node_settings.h"
#include "tests/media_engine/log_capture.h"
#include "tests/media_engine/pipelines/pipeline_test_support.h"

namespace nbr {
namespace {

TEST(BuiltinNodeFactoriesTest, OwnFactoriesRegisteredOthersLogged) {
  // The binary installed the video library's makers (as the peer connection
  // factory does): they are out for this check and put back after it.
  const char* const video_names[] = {
      "video_input",  "video_encode", "video_preanalysis",      "video_decode",
      "video_render", "video_metric", "video_ext_stream_decode"};
  std::vector<std::pair<std::string, NBRNodeFactoryMaker>> video_makers;
  for (const char* name : video_names)
    video_makers.emplace_back(name, NBRInstallNodeFactoryMaker(name, nullptr));
  test::LogCapture log;
  NBRNodeFactoryRegistry registry;
  RegisterBuiltinNodeFactories(&registry);
  for (auto& entry : video_makers)
    NBRInstallNodeFactoryMaker(entry.first, std::move(entry.second));
  EXPECT_EQ(26u, NBRBuiltinNodeFactoryNames().size());
  const std::vector<std::string> own = {"sender_side_congestion_controller",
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
                                        "video_enc_stream_output",
                                        "video_ext_stream_source",
                                        "video_ext_stream_sink",
                                        "video_ext_stream_push_sink",
                                        "video_ext_stream_tee",
                                        "audio_ext_stream_input",
                                        "audio_ext_stream_output"};
  for (const std::string& name : own) {
    EXPECT_NE(nullptr, registry.find(name)) << name;
    EXPECT_FALSE(log.Contains("node factory not installed: " + name)) << name;
  }
  EXPECT_EQ(own.size(), registry.size());
  // The video library's nodes come from the makers it installs.
  for (const char* name :
       {"video_input", "video_encode", "video_preanalysis", "video_decode",
        "video_render", "video_metric", "video_ext_stream_decode"}) {
    EXPECT_TRUE(
        log.Contains(std::string("node factory not installed: ") + name))
        << name;
  }
}

// A source object that counts the pipeline's notifications.
class FactoriesTestVideoSource : public ExternalVideoSource {};

// The external-stream and audio jitter buffer factories make their node
// kinds from the pipelines' settings records and hand the carried objects
// over.
TEST(BuiltinNodeFactoriesTest, ExternalStreamFactoriesCarryTheirObjects) {
  NBRNodeFactoryRegistry registry;
  RegisterBuiltinNodeFactories(&registry);

  {
    NBRAudioJitterBufferNodeSettings settings;
    settings.pipeline_id = 7;
    settings.enable_jb_hold_in_dtx = true;
    std::unique_ptr<NBRNode> node =
        registry.find("audio_jitterbuffer")->create(&settings);
    auto* jb = dynamic_cast<NBRNetAudioJitterBufferNode*>(node.get());
    ASSERT_NE(nullptr, jb);
    EXPECT_EQ(7u, jb->config().pipeline_id);
    EXPECT_TRUE(jb->config().enable_jb_hold_in_dtx);
  }
  {
    // The input node registers with the proxy it is given and leaves it
    // when destroyed, so that no push reaches a destroyed node.
    NBRMediaTransportInternalProxy proxy;
    NBRAudioExtStreamInputSettings settings;
    settings.external_source = &proxy;
    std::unique_ptr<NBRNode> node =
        registry.find("audio_ext_stream_input")->create(&settings);
    EXPECT_NE(nullptr, dynamic_cast<NBRAudioExtStreamInputNode*>(node.get()));
    EXPECT_TRUE(proxy.has_sink());
    EXPECT_EQ(2, proxy.push_encoded_audio(NBRBuffer::Create(kEncodedAudio)));
    node.reset();
    EXPECT_FALSE(proxy.has_sink());
  }
  {
    NBRMediaTransportInternalProxy proxy;
    NBRAudioExtStreamOutputSettings settings;
    settings.pipeline_id = 3;
    settings.proxy = &proxy;
    test::LogCapture log;
    std::unique_ptr<NBRNode> node =
        registry.find("audio_ext_stream_output")->create(&settings);
    EXPECT_NE(nullptr, dynamic_cast<NBRAudioExtStreamOutputNode*>(node.get()));
    EXPECT_FALSE(log.Contains("media transport internal proxy is null!"));
  }
  {
    test::LogCapture log;
    std::unique_ptr<NBRNode> node =
        registry.find("audio_ext_stream_output")->create(nullptr);
    EXPECT_NE(nullptr, node);
    EXPECT_TRUE(log.Contains("media transport internal proxy is null!"));
  }
  {
    auto source = std::make_shared<FactoriesTestVideoSource>();
    NBRVideoExtStreamSettings settings;
    settings.pipeline_id = 9;
    settings.external_stream = source;
    test::LogCapture log;
    std::unique_ptr<NBRNode> node =
        registry.find("video_ext_stream_source")->create(&settings);
    EXPECT_NE(nullptr, dynamic_cast<NBRVideoExtStreamSourceNode*>(node.get()));
    EXPECT_FALSE(log.Contains("NBRVideoExtStreamSourceNode source is null!"));
    // The node holds its own reference to the source.
    settings.external_stream.reset();
    EXPECT_EQ(2, source.use_count());
  }
  struct SinkCase {
    const char* factory;
    bool (*is_kind)(NBRNode*);
  };
  const SinkCase sink_cases[] = {
      {"video_ext_stream_sink",
       [](NBRNode* n) {
         return dynamic_cast<NBRVideoExtStreamSinkNode*>(n) != nullptr;
       }},
      {"video_ext_stream_push_sink",
       [](NBRNode* n) {
         return dynamic_cast<NBRVideoExtStreamPushSinkNode*>(n) != nullptr;
       }},
      {"video_ext_stream_tee",
       [](NBRNode* n) {
         return dynamic_cast<NBRVideoExtStreamTeeNode*>(n) != nullptr;
       }},
  };
  for (const SinkCase& c : sink_cases) {
    auto adaptor = std::make_shared<EncodedSinkAdaptor>();
    adaptor->holder = std::make_shared<NBREncodedSinkHolder>();
    NBRVideoExtStreamSettings settings;
    settings.pipeline_id = 4;
    settings.external_stream = adaptor;
    test::LogCapture log;
    std::unique_ptr<NBRNode> node = registry.find(c.factory)->create(&settings);
    EXPECT_TRUE(c.is_kind(node.get())) << c.factory;
    EXPECT_FALSE(log.Contains("encoded sink apaptor is null!")) << c.factory;
  }
  {
    // The sink nodes point the adaptor's holder at themselves.
    auto adaptor = std::make_shared<EncodedSinkAdaptor>();
    adaptor->holder = std::make_shared<NBREncodedSinkHolder>();
    NBRVideoExtStreamSettings settings;
    settings.external_stream = adaptor;
    std::unique_ptr<NBRNode> node =
        registry.find("video_ext_stream_sink")->create(&settings);
    EXPECT_EQ(dynamic_cast<NBRKeyFrameRequestInterface*>(node.get()),
              adaptor->holder->requester());
    node.reset();
    EXPECT_EQ(nullptr, adaptor->holder->requester());
  }
  {
    NBRMediaTransportInternalProxy proxy;
    NBRGlobalContext context(0);
    NBRVideoEncStreamOutputSettings settings;
    settings.name = "VEnc7_0_out";
    settings.pipeline_id = 7;
    settings.global_context = &context;
    settings.media_transport_proxy = &proxy;
    std::unique_ptr<NBRNode> node =
        registry.find("video_enc_stream_output")->create(&settings);
    EXPECT_NE(nullptr, dynamic_cast<NBRVideoEncStreamOutputNode*>(node.get()));
  }
}

TEST(BuiltinNodeFactoriesTest, InstallingHandsBackTheReplacedMaker) {
  const std::string name = "maker_swap_check";
  EXPECT_FALSE(NBRInstallNodeFactoryMaker(name, [] {
    return std::make_unique<
        test::RecordingFactory<NBRVideoExtStreamSettings>>();
  }));
  NBRNodeFactoryMaker replaced = NBRInstallNodeFactoryMaker(name, nullptr);
  ASSERT_TRUE(replaced);
  std::unique_ptr<NBRNodeFactory> factory = replaced();
  EXPECT_NE(nullptr,
            dynamic_cast<test::RecordingFactory<NBRVideoExtStreamSettings>*>(
                factory.get()));
  // Removed: nothing is handed back a second time.
  EXPECT_FALSE(NBRInstallNodeFactoryMaker(name, nullptr));
}

TEST(BuiltinNodeFactoriesTest, InstalledMakersFillTheRest) {
  // The makers are process wide: what the binary installed before (the FEC
  // and encryption stages) is put back for the tests that follow.
  NBRNodeFactoryRegistry before;
  RegisterBuiltinNodeFactories(&before);
  std::vector<std::pair<std::string, NBRNodeFactoryMaker>> previous;
  for (const std::string& name : NBRBuiltinNodeFactoryNames()) {
    previous.emplace_back(
        name, NBRInstallNodeFactoryMaker(name, [] {
          return std::make_unique<
              test::RecordingFactory<NBRVideoExtStreamSettings>>();
        }));
  }
  NBRNodeFactoryRegistry registry;
  RegisterBuiltinNodeFactories(&registry);
  for (auto& entry : previous)
    NBRInstallNodeFactoryMaker(entry.first, std::move(entry.second));
  NBRNodeFactoryRegistry after;
  RegisterBuiltinNodeFactories(&after);
  for (const std::string& name : NBRBuiltinNodeFactoryNames())
    EXPECT_EQ(before.find(name) != nullptr, after.find(name) != nullptr)
        << name;
  EXPECT_EQ(26u, registry.size());
  // Own factories are not replaced by installed ones.
  EXPECT_EQ(nullptr,
            dynamic_cast<test::RecordingFactory<NBRVideoExtStreamSettings>*>(
                registry.find("transport")));

  NBRGlobalContext context(0);
  NBRMessageManager manager;
  NBRPipeline pipeline(&registry, &context, "p", &manager, nullptr);
  for (const std::string& name : NBRBuiltinNodeFactoryNames())
    EXPECT_NE(nullptr, pipeline.create_node(name, name, nullptr)) << name;
  test::LogCapture log;
  EXPECT_EQ(nullptr, pipeline.create_node("n", "no_such_factory", nullptr));
  EXPECT_TRUE(
      log.Contains("cannot find node factory for name: no_such_factory"));
  EXPECT_EQ(&context, NodePipelineContext(pipeline.child(0)));
  EXPECT_EQ(&context, pipeline.context());
}

TEST(BuiltinNodeFactoriesTest, AudioUnitWrapsFrameWithoutCopy) {
  int16_t samples[4] = {1, 2, 3, 4};
  VaeAudioFrame frame;
  frame.data = samples;
  frame.size = sizeof(samples);
  frame.sample_rate = 16000;
  frame.channels = 2;
  frame.timestamp_ms = 1234;
  frame.flag = 7;
  std::unique_ptr<NBRAudioUnit> unit = NBRAudioUnitFromFrame(frame);
  EXPECT_EQ(16000, unit->sample_rate());
  EXPECT_EQ(2, unit->channels());
  EXPECT_EQ(7, unit->flag());
  EXPECT_EQ(1234000, unit->timestamp_us());
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(samples), unit->data());
  EXPECT_EQ(sizeof(samples), unit->size());
  EXPECT_FALSE(unit->first_memory()->owns_data());
}

}  // namespace
}  // namespace nbr
