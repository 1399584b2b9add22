#include "audio/vae_audio_receive_observer_node.h"

#include <cmath>
#include <memory>
#include <vector>

#include "audio/va_audio_aux_manager.h"
#include "gtest/gtest.h"
#include "media_engine/framework/nbr_buffer.h"

namespace nbr {
namespace {

// The decoder side: serves one 10 ms block of a 1 kHz tone per pull.
class DecoderDouble : public NBRNode {
 public:
  int32_t on_pull(NBROutputPort*,
                  std::unique_ptr<NBRBuffer>& out,
                  const NBRPullRequest&) override {
    if (result != 0)
      return result;
    out = std::make_unique<NBRBuffer>(kRawAudio);
    if (without_memory)
      return 0;
    auto memory = std::make_shared<NBRAudioFrameMemory>();
    std::vector<int16_t> samples(480 * 2);
    for (int i = 0; i < 480; ++i) {
      const int16_t v = static_cast<int16_t>(
          amplitude * std::sin(2 * 3.14159265 * 1000 * (n++) / 48000.0));
      samples[2 * i] = v;
      samples[2 * i + 1] = v;
    }
    memory->frame()->UpdateData(samples.data(), samples.size() * 2,
                                NBRAudioFrame::kInt16, 48000, 2);
    memory->frame()->set_vad_activity(vad);
    memory->frame()->set_source_time_ms(1234);
    out->append_shared_memory(memory);
    return 0;
  }
  int32_t result = 0;
  bool without_memory = false;
  int32_t vad = NBRAudioFrame::kVadActive;
  double amplitude = 16000;
  int n = 0;
};

class RecordingFrameObserver : public VexoAudioFrameObserver {
 public:
  int32_t on_frame(VexoAudioOutputStream* stream,
                   const VaeAudioFrame& frame) override {
    streams.push_back(stream);
    frames.push_back(frame);
    return 0;
  }
  std::vector<VexoAudioOutputStream*> streams;
  std::vector<VaeAudioFrame> frames;
};

class ReceiveObserverNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_.output_stream_statistics[kStreamId];
    node_.set_context_reader([this](NBRPipeline*) { return &context_; });
    ASSERT_TRUE(NBRNode::connect(&decoder_, {}, &node_, {}, 0));
  }
  void Play() {
    for (NBRNode* n :
         {static_cast<NBRNode*>(&decoder_), static_cast<NBRNode*>(&node_)}) {
      n->set_state(kReady);
      n->set_state(kPlaying);
    }
  }
  int32_t Pull(std::unique_ptr<NBRBuffer>* out = nullptr) {
    std::unique_ptr<NBRBuffer> local;
    NBRPullRequest request;
    return node_.on_pull(nullptr, out ? *out : local, request);
  }
  vexo::OutputStreamStatistics& stats() {
    return context_.output_stream_statistics[kStreamId];
  }

  static constexpr int32_t kStreamId = 7;
  VexoAudioOutputStream* const stream_info_ =
      reinterpret_cast<VexoAudioOutputStream*>(0x1234);
  vexo::VaeAudioContext context_;
  DecoderDouble decoder_;
  VaeAudioReceiveObserverNode node_{kStreamId, stream_info_};
};

TEST_F(ReceiveObserverNodeTest, PullsOnlyWhilePlayingAndPassResultsThrough) {
  EXPECT_EQ(Pull(), 1001);
  Play();
  decoder_.result = 1003;
  EXPECT_EQ(Pull(), 1003);
  decoder_.result = 0;
  decoder_.without_memory = true;
  EXPECT_EQ(Pull(), 1003);
  decoder_.without_memory = false;
  std::unique_ptr<NBRBuffer> out;
  ASSERT_EQ(Pull(&out), 0);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(NBRAudioFrameMemory::FrameOf(out->memory(0))->samples_per_channel(),
            480u);
}

TEST_F(ReceiveObserverNodeTest, ObserverSeesEveryBlockWithItsVoiceFlag) {
  Play();
  RecordingFrameObserver observer;
  node_.set_frame_observer(&observer);
  for (int32_t vad : {NBRAudioFrame::kVadActive, NBRAudioFrame::kVadPassive,
                      NBRAudioFrame::kVadUnknown}) {
    decoder_.vad = vad;
    ASSERT_EQ(Pull(), 0);
  }
  ASSERT_EQ(observer.frames.size(), 3u);
  EXPECT_EQ(observer.streams[0], stream_info_);
  EXPECT_EQ(observer.frames[0].size, 480 * 2 * 2);
  EXPECT_EQ(observer.frames[0].sample_rate, 48000);
  EXPECT_EQ(observer.frames[0].channels, 2);
  EXPECT_EQ(observer.frames[0].timestamp_ms, 1234);
  EXPECT_EQ(observer.frames[0].flag, 1);
  EXPECT_EQ(observer.frames[1].flag, 0);
  EXPECT_EQ(observer.frames[2].flag, 0);
  // Removed, it gets nothing from the next pull on.
  node_.set_frame_observer(nullptr);
  ASSERT_EQ(Pull(), 0);
  EXPECT_EQ(observer.frames.size(), 3u);
}

TEST_F(ReceiveObserverNodeTest, StatisticsFollowTheReportSwitches) {
  Play();
  ASSERT_EQ(Pull(), 0);
  EXPECT_EQ(stats().spectrum, nullptr);
  EXPECT_EQ(stats().voice_activity, -1);

  context_.codec.spectrum_indication = true;
  context_.codec.vad_indication = true;
  context_.codec.spectrum_smoothing_factor = 1.0f;
  for (int i = 0; i < 2; ++i)
    ASSERT_EQ(Pull(), 0);
  ASSERT_NE(stats().spectrum, nullptr);
  // 1 kHz in a 512-point spectrum at 48 kHz: bin 10.67, so bins 10 and 11
  // carry the tone.
  const std::vector<float>& spectrum = *stats().spectrum;
  ASSERT_EQ(spectrum.size(), 257u);
  EXPECT_GT(spectrum[11], 100 * spectrum[40]);
  // The speech estimate needs seven loud blocks to reach 0.5.
  EXPECT_EQ(stats().voice_activity, 0);
  for (int i = 0; i < 5; ++i)
    ASSERT_EQ(Pull(), 0);
  EXPECT_EQ(stats().voice_activity, 1);

  // A stream the configuration no longer holds is not written after the
  // node passed kNull again.
  node_.set_state(kNull);
  context_.output_stream_statistics.erase(kStreamId);
  node_.set_state(kReady);
  node_.set_state(kPlaying);
  ASSERT_EQ(Pull(), 0);
  EXPECT_EQ(context_.output_stream_statistics.count(kStreamId), 0u);
}

}  // namespace
}  // namespace nbr
