#include "media_engine/nbr_builtin_node_factories.h"

#include <gtest/gtest.h>

#include "media_engine/nbr_pipeline.h"
#include "tests/media_engine/log_capture.h"
#include "tests/media_engine/pipelines/pipeline_test_support.h"

namespace nbr {
namespace {

TEST(BuiltinNodeFactoriesTest, OwnFactoriesRegisteredOthersLogged) {
  test::LogCapture log;
  NBRNodeFactoryRegistry registry;
  RegisterBuiltinNodeFactories(&registry);
  EXPECT_EQ(26u, NBRBuiltinNodeFactoryNames().size());
  for (const char* name :
       {"sender_side_congestion_controller", "transport", "rtcp_send",
        "rtcp_recv", "reliable_message", "packet_packetizer",
        "net_fec_generator", "packet_recovery", "remote_congestion_controller",
        "net_encryption", "video_jitterbuffer"}) {
    EXPECT_NE(nullptr, registry.find(name)) << name;
  }
  EXPECT_EQ(11u, registry.size());
  EXPECT_FALSE(log.Contains("node factory not installed: rtcp_send"));
  EXPECT_TRUE(log.Contains("node factory not installed: video_decode"));
  EXPECT_TRUE(
      log.Contains("node factory not installed: audio_ext_stream_output"));
}

TEST(BuiltinNodeFactoriesTest, InstalledMakersFillTheRest) {
  for (const std::string& name : NBRBuiltinNodeFactoryNames()) {
    NBRInstallNodeFactoryMaker(name, [] {
      return std::make_unique<
          test::RecordingFactory<NBRVideoExtStreamSettings>>();
    });
  }
  NBRNodeFactoryRegistry registry;
  RegisterBuiltinNodeFactories(&registry);
  for (const std::string& name : NBRBuiltinNodeFactoryNames())
    NBRInstallNodeFactoryMaker(name, nullptr);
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
