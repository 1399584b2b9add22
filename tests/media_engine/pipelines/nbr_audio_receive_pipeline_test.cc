#include "media_engine/pipelines/nbr_audio_receive_pipeline.h"

#include <gtest/gtest.h>

#include "media_engine/audio_jitter_buffer/nbr_net_audio_jitter_buffer_node.h"
#include "media_engine/pipelines/nbr_net_transport_pipeline.h"
#include "tests/media_engine/log_capture.h"
#include "tests/media_engine/pipelines/pipeline_test_support.h"

namespace nbr {
namespace {

constexpr uint32_t kRecvId = 12;

class FrameCollector : public NBRAudioFrameReceiver {
 public:
  void on_audio_unit(std::unique_ptr<NBRAudioUnit> unit) override {
    timestamps.push_back(unit->timestamp_us());
    rates.push_back(unit->sample_rate());
  }
  void on_output_stream_id(int32_t id) override { stream_ids.push_back(id); }
  void on_received_encoded_audio(const NBRBuffer&) override { ++received; }
  int received = 0;
  std::vector<int64_t> timestamps;
  std::vector<int32_t> rates;
  std::vector<int32_t> stream_ids;
};

class AudioReceivePipelineTest : public ::testing::Test {
 protected:
  AudioReceivePipelineTest() {
    env_.context.add_audio_recv_pipeline(kRecvId);
    env_.context.find_audio_recv_subpipeline_context(kRecvId)->playout_volume =
        0.857;
    config_ = std::make_shared<NBRAudioReceivePipelineConfig>(kRecvId);
    config_->output_stream = &stream_;
    config_->audio_frame_receiver = &collector_;
  }
  void Build() {
    pipeline_ = std::make_unique<NBRAudioReceivePipeline>(
        &env_.registry, &env_.context, "audio_recv_pipeline_12", &env_.manager,
        config_);
  }
  test::RecordingNode* JitterBuffer() {
    auto* jb = static_cast<test::RecordingNode*>(pipeline_->jitter_buffer());
    jb->audio_pulls = true;
    return jb;
  }
  std::unique_ptr<NBRBuffer> EncodedFrame(int32_t codec, size_t size) {
    std::unique_ptr<NBRBuffer> buffer = NBRBuffer::Create(kEncodedAudio);
    buffer->encoded_audio_info()->codec_id = codec;
    buffer->encoded_audio_info()->sample_rate = 48000;
    buffer->encoded_audio_info()->channels = 2;
    buffer->encoded_audio_info()->config_octet = 9;
    buffer->encoded_audio_info()->channel_mode = 7;
    auto memory = std::make_shared<NBRCpuMemory>(size);
    memset(memory->mutable_data(), 0x5a, size);
    memory->set_size(size);
    buffer->append_shared_memory(memory);
    buffer->set_side_data(aenc, 1234);
    return buffer;
  }

  test::PipelineEnv env_;
  test::FakeOutputStream stream_;
  FrameCollector collector_;
  // Mode 2's sink slot. Declared before the pipeline so that it outlives
  // it: the pipeline's destructor takes its tap out of the slot.
  NBRMediaTransportInternalProxy proxy_;
  std::shared_ptr<NBRAudioReceivePipelineConfig> config_;
  std::unique_ptr<NBRAudioReceivePipeline> pipeline_;
};

TEST_F(AudioReceivePipelineTest, BuildsGraphAndConfiguresStream) {
  config_->encryption_type = 2;
  config_->enable_jb_hold_in_dtx = true;
  Build();
  EXPECT_EQ((std::vector<std::string>{"PkRc", "NEncD", "NAJb"}),
            test::ChildNames(*pipeline_));
  ASSERT_EQ(1u, env_.jitter_buffer->seen.size());
  EXPECT_EQ(kRecvId, env_.jitter_buffer->seen[0].pipeline_id);
  EXPECT_TRUE(env_.jitter_buffer->seen[0].enable_jb_hold_in_dtx);
  EXPECT_EQ(48000, stream_.format.sample_rate);
  EXPECT_EQ(1, stream_.format.channel_num);
  EXPECT_EQ(10001, stream_.format.codec_type);
  EXPECT_EQ(85, stream_.gain);
  EXPECT_EQ(pipeline_->sink(), stream_.sink);
  EXPECT_EQ(pipeline_->sink(), stream_.observer);
  NBROutputPort* jb_out = pipeline_->jitter_buffer()->first_output_port();
  EXPECT_EQ(kLinkPull, jb_out->link_kind());
  EXPECT_EQ(static_cast<int64_t>(kRecvId), NBRPortPipelineId(jb_out));
}

TEST_F(AudioReceivePipelineTest, ModeTwoHasNoSinkAndLeavesStreamAlone) {
  config_->mode = 2;
  config_->media_transport_proxy = &proxy_;
  Build();
  ASSERT_FALSE(env_.audio_ext_output->seen.empty());
  EXPECT_EQ(&proxy_, env_.audio_ext_output->seen.back().proxy);
  EXPECT_EQ(kRecvId, env_.audio_ext_output->seen.back().pipeline_id);
  EXPECT_EQ((std::vector<std::string>{"PkRc", "NAJb", "AESO"}),
            test::ChildNames(*pipeline_));
  EXPECT_EQ(nullptr, pipeline_->sink());
  EXPECT_EQ(nullptr, stream_.sink);
  pipeline_->prepare_ready();
  pipeline_->release_null();
  EXPECT_EQ(0, stream_.starts);
  EXPECT_EQ(0, stream_.stops);
  // The stream's receiver sees what the output node hands the proxy while
  // the pipeline lives, and nothing once it is gone.
  proxy_.deliver_encoded_audio(EncodedFrame(10001, 20));
  EXPECT_EQ(1, collector_.received);
  pipeline_.reset();
  proxy_.deliver_encoded_audio(EncodedFrame(10001, 20));
  EXPECT_EQ(1, collector_.received);
}

TEST_F(AudioReceivePipelineTest, PullCopiesFrameAndMapsFields) {
  Build();
  pipeline_->set_state(kReady);
  pipeline_->set_state(kPlaying);
  test::RecordingNode* jb = JitterBuffer();
  jb->pull_status = 7;
  jb->queued.push_back(EncodedFrame(10006, 60));
  uint8_t out[100] = {};
  VaeAudioBuffer buffer;
  buffer.payload = out;
  buffer.capacity = sizeof(out);
  VaeAudioPullRequest request;
  request.status = 99;
  request.dtx = true;
  request.payload_extensions = true;
  request.sync_buffer_samples = 480;
  request.target_timestamp = 96000;
  request.time_stretch_samples = -120;
  request.decoder_frame_samples = 960;
  request.noise_samples = 160;
  EXPECT_EQ(0, pipeline_->sink()->pull_audio(&buffer, &request));
  EXPECT_EQ(48000, jb->last_pull_rate);
  EXPECT_EQ(2, jb->last_pull_channels);
  // The decoder's state reaches the jitter buffer as the caller gave it.
  EXPECT_TRUE(jb->last_decoder.dtx);
  EXPECT_TRUE(jb->last_decoder.payload_extensions);
  EXPECT_EQ(480u, jb->last_decoder.sync_buffer_samples);
  EXPECT_EQ(96000u, jb->last_decoder.target_timestamp);
  EXPECT_EQ(-120, jb->last_decoder.time_stretch_samples);
  EXPECT_EQ(960u, jb->last_decoder.decoder_frame_samples);
  EXPECT_EQ(160u, jb->last_decoder.noise_samples);
  EXPECT_EQ(7u, request.status);
  EXPECT_EQ(60u, buffer.length);
  EXPECT_EQ(0x5a, out[59]);
  EXPECT_EQ(0, out[60]);
  EXPECT_EQ(0, buffer.format.codec_type);  // 10006 reaches the engine as 0
  EXPECT_EQ(5, buffer.frame_mode);
  EXPECT_EQ(5, request.frame_mode);
  EXPECT_EQ(4, buffer.channel_mode);
  EXPECT_EQ(1234, buffer.extra_a);
}

TEST_F(AudioReceivePipelineTest, PullNeverWritesPastTheEngineBuffer) {
  Build();
  pipeline_->set_state(kReady);
  pipeline_->set_state(kPlaying);
  JitterBuffer()->queued.push_back(EncodedFrame(10001, 300));
  uint8_t out[120] = {};
  VaeAudioBuffer buffer;
  buffer.payload = out;
  buffer.capacity = 100;
  VaeAudioPullRequest request;
  pipeline_->sink()->pull_audio(&buffer, &request);
  EXPECT_EQ(100u, buffer.length);
  EXPECT_EQ(0, out[100]);
  EXPECT_EQ(10001, buffer.format.codec_type);
}

TEST_F(AudioReceivePipelineTest, PullThroughInactivePortAnswers1001) {
  Build();  // kNull: the sink's peer port is inactive
  VaeAudioBuffer buffer;
  buffer.length = 5;
  VaeAudioPullRequest request;
  EXPECT_EQ(kTransferNotCarried,
            pipeline_->sink()->pull_audio(&buffer, &request));
  EXPECT_EQ(0u, buffer.length);
}

TEST_F(AudioReceivePipelineTest, FrameTimestampsStepByFrameDuration) {
  Build();
  int16_t samples[960 * 2] = {};
  VaeAudioFrame frame;
  frame.data = samples;
  frame.size = sizeof(samples);
  frame.sample_rate = 48000;
  frame.channels = 2;
  for (int i = 0; i < 3; ++i)
    pipeline_->sink()->on_frame(&stream_, frame);
  ASSERT_EQ(3u, collector_.timestamps.size());
  EXPECT_EQ(20000, collector_.timestamps[1] - collector_.timestamps[0]);
  EXPECT_EQ(20000, collector_.timestamps[2] - collector_.timestamps[1]);
  EXPECT_EQ((std::vector<int32_t>{77, 77, 77}), collector_.stream_ids);
  // A frame without rate or channels is skipped.
  frame.sample_rate = 0;
  pipeline_->sink()->on_frame(&stream_, frame);
  frame.sample_rate = 48000;
  frame.channels = 0;
  pipeline_->sink()->on_frame(&stream_, frame);
  EXPECT_EQ(3u, collector_.timestamps.size());
}

TEST_F(AudioReceivePipelineTest, MuteMessageOnlyForOwnStream) {
  Build();
  pipeline_->prepare_ready();
  EXPECT_EQ(1, stream_.starts);
  auto send = [&](uint32_t id, bool with_field) {
    NBRMessage message(10);
    message.fields().set(kFieldPipelineId, NbrMessageValue::FromUint32(id));
    if (with_field)
      message.fields().set(13, NbrMessageValue::FromBool(true));
    env_.manager.dispatch(message);
  };
  send(kRecvId + 1, true);
  EXPECT_TRUE(stream_.values.empty());
  send(kRecvId, false);  // no field 13: nothing changes
  EXPECT_TRUE(stream_.values.empty());
  send(kRecvId, true);
  ASSERT_EQ(1u, stream_.values.size());
  EXPECT_EQ(30003, stream_.values[0].first);
  EXPECT_EQ(1, stream_.values[0].second);
  pipeline_->release_null();
  EXPECT_EQ(1, stream_.stops);
  send(kRecvId, true);
  EXPECT_EQ(1u, stream_.values.size());
}

class DestroyCountingEngine : public VaeEngine {
 public:
  VexoAudioOutputStream* create_output_stream(const std::string&) override {
    return nullptr;
  }
  void destroy_output_stream(VexoAudioOutputStream* s) override {
    destroyed = s;
  }
  size_t get_parameter_size(int32_t) override { return 0; }
  int32_t get_parameter(int32_t, void*, size_t) override { return -1; }
  VexoAudioOutputStream* destroyed = nullptr;
};

TEST_F(AudioReceivePipelineTest, DestructionDestroysTheOutputStream) {
  DestroyCountingEngine engine;
  config_->audio_engine = &engine;
  Build();
  pipeline_.reset();
  EXPECT_EQ(&stream_, engine.destroyed);
}

TEST_F(AudioReceivePipelineTest, LinkAnswersTrueAndDoesNothing) {
  Build();
  EXPECT_TRUE(pipeline_->link(nullptr));
  EXPECT_EQ(0u, pipeline_->packet_recovery()->input_ports().size());
}

// With the built-in factories the sink's pulls reach the real jitter
// buffer, which takes the request and answers for its decoder state.
TEST(AudioReceivePipelineBuiltinTest, SinkPullReachesTheJitterBuffer) {
  NBRNodeFactoryRegistry registry;
  RegisterBuiltinNodeFactories(&registry);
  NBRGlobalContext context(0);
  context.add_audio_recv_pipeline(kRecvId);
  NBRMessageManager manager;
  test::FakeOutputStream stream;
  auto config = std::make_shared<NBRAudioReceivePipelineConfig>(kRecvId);
  config->output_stream = &stream;
  NBRAudioReceivePipeline pipeline(&registry, &context,
                                   "audio_recv_pipeline_12", &manager, config);
  ASSERT_NE(nullptr, dynamic_cast<NBRNetAudioJitterBufferNode*>(
                         pipeline.jitter_buffer()));
  pipeline.prepare_ready();
  pipeline.set_state(kReady);
  pipeline.set_state(kPlaying);
  uint8_t out[64] = {};
  VaeAudioBuffer buffer;
  buffer.payload = out;
  buffer.capacity = sizeof(out);
  buffer.length = 9;
  VaeAudioPullRequest request;
  request.status = 5;
  // No packet has arrived: no audio yet, and the resynchronise operation.
  EXPECT_EQ(NBRNetAudioJitterBufferNode::kNoAudio,
            pipeline.sink()->pull_audio(&buffer, &request));
  EXPECT_EQ(0u, buffer.length);
  EXPECT_EQ(static_cast<uint32_t>(Undefined), request.status);
  pipeline.set_state(kNull);
  pipeline.release_null();
}

}  // namespace
}  // namespace nbr
