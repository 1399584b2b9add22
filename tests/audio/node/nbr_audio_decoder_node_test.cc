#include "audio/node/nbr_audio_decoder_node.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "media_engine/nbr_composite_node.h"
#include "media_engine/nbr_global_context.h"
#include "media_engine/nbr_message_manager.h"
#include "media_engine/nbr_pipeline.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"

namespace nbr {
namespace audio_decoder_node_test {

constexpr uint32_t kPipelineId = 3;
constexpr uint8_t kPt = 111;
constexpr uint32_t kFrame = 960;

class DecoderTestClock : public NbrClock {
 public:
  int64_t NowNs() override { return now_ns; }
  int64_t now_ns = 1000000LL * 1000000;
};

std::unique_ptr<NBRBuffer> OpusPacket(uint16_t seq, uint32_t ts) {
  NBRNetRtpPacket packet = NBRNetRtpPacket::Create();
  packet.SetPayloadType(kPt);
  packet.SetSequenceNumber(seq);
  packet.SetTimestamp(ts);
  uint8_t* payload = packet.AllocatePayload(30);
  for (size_t i = 0; i < 30; ++i)
    payload[i] = static_cast<uint8_t>(i * 7);
  payload[0] = 9 << 3;  // SILK wideband 20 ms, one frame
  payload[1] = 0;       // no in-band FEC
  packet.info()->packet_type = 4;
  return packet.Release();
}

class DecoderNodeFixture : public ::testing::Test {
 protected:
  DecoderNodeFixture()
      : context_(0),
        description_{static_cast<int32_t>(kPipelineId), 1},
        pipeline_(&registry_, &context_, "audio", &manager_, &description_) {
    context_.add_audio_recv_pipeline(kPipelineId);
    AudioJitterBufferConfig config;
    config.pipeline_id = kPipelineId;
    jitter_buffer_ =
        std::make_unique<NBRNetAudioJitterBufferNode>(&config, &clock_);
    jitter_buffer_->set_pipeline(&pipeline_);
    AudioCodecInfo opus;
    jitter_buffer_->RegisterCodec(kPt, opus);
    EXPECT_EQ(0, jitter_buffer_->set_state(kReady));
    EXPECT_EQ(0, jitter_buffer_->set_state(kPlaying));
    decoder_.SetSource(jitter_buffer_.get());
  }

  // Runs `ms` of time: a packet every 20 ms unless `lost` says so, a pull
  // every 10 ms.
  void Run(int ms, bool (*lost)(uint16_t)) {
    for (int t = 0; t < ms; t += 10) {
      if (t % 20 == 0) {
        if (!lost || !lost(seq_))
          jitter_buffer_->OnPush(nullptr, OpusPacket(seq_, seq_ * kFrame));
        ++seq_;
      }
      decoder_.Pull();
      clock_.now_ns += 10 * 1000000LL;
    }
  }

  DecoderTestClock clock_;
  NBRGlobalContext context_;
  NBRMessageManager manager_;
  NBRNodeFactoryRegistry registry_;
  NBRPipelineDescription description_;
  NBRPipeline pipeline_;
  std::unique_ptr<NBRNetAudioJitterBufferNode> jitter_buffer_;
  NBRNetAudioDecoderNode decoder_{48000};
  uint16_t seq_ = 0;
};

TEST_F(DecoderNodeFixture, SteadyStreamPlaysEveryFrame) {
  Run(2000, nullptr);
  const AudioDecoderCounters& c = decoder_.counters();
  EXPECT_EQ(200u, c.pulls);
  // Every packet but the ones still buffered is decoded once.
  EXPECT_GE(c.frames, 95u);
  EXPECT_LE(c.frames, 100u);
  EXPECT_EQ(c.frames * kFrame, c.decoded_samples);
  // After the first packet the stream plays without gaps.
  EXPECT_LE(c.concealed_samples, 2 * 480u);
  EXPECT_EQ(200u * 480u, c.played_samples);
}

bool LoseEveryTenth(uint16_t seq) {
  return seq % 10 == 5;
}

TEST_F(DecoderNodeFixture, LostPacketsAreConcealed) {
  Run(4000, LoseEveryTenth);
  const AudioDecoderCounters& c = decoder_.counters();
  EXPECT_GE(c.frames, 170u);
  EXPECT_LE(c.frames, 180u);
  EXPECT_GT(c.concealed_samples, 0u);
  // Concealment covers roughly the lost audio, not more than twice it.
  EXPECT_LE(c.concealed_samples, 2u * 20u * kFrame + 2u * 480u);
}

// A 200 ms delay spike: ten packets are held back and then arrive at once.
// Concealment keeps the decoder waiting for the missing audio, so the late
// packets are played (the delay grows) instead of being dropped as late.
TEST_F(DecoderNodeFixture, DelaySpikeIsPlayedLateNotDropped) {
  std::vector<uint16_t> held;
  uint16_t seq = 0;
  for (int t = 0; t < 3000; t += 10) {
    if (t % 20 == 0) {
      if (t >= 1000 && t < 1200) {
        held.push_back(seq);
      } else {
        if (t == 1200) {
          for (uint16_t late : held)
            jitter_buffer_->OnPush(nullptr, OpusPacket(late, late * kFrame));
          held.clear();
        }
        jitter_buffer_->OnPush(nullptr, OpusPacket(seq, seq * kFrame));
      }
      ++seq;
    }
    decoder_.Pull();
    clock_.now_ns += 10 * 1000000LL;
  }
  const AudioDecoderCounters& c = decoder_.counters();
  // Everything sent is decoded but what the grown buffer still holds.
  EXPECT_GE(c.frames + jitter_buffer_->PacketCount(), seq - 1u);
  NetEqNetworkStats network;
  jitter_buffer_->neteq_stats()->GetNetworkStats(kFrame, &network);
  EXPECT_EQ(0.0f, network.old_drop_rate);
  EXPECT_GT(c.concealed_samples, 0u);
}

TEST_F(DecoderNodeFixture, NoSourceConcealsEverything) {
  NBRNetAudioDecoderNode lonely(16000);
  EXPECT_EQ(1001, lonely.Pull());
  EXPECT_EQ(160u, lonely.counters().concealed_samples);
}

}  // namespace audio_decoder_node_test
}  // namespace nbr
