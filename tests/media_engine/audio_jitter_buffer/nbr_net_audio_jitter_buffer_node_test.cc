#include "media_engine/audio_jitter_buffer/nbr_net_audio_jitter_buffer_node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_composite_node.h"
#include "media_engine/framework/nbr_memory.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/pipelines/nbr_pipeline_node_settings.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"
#include "tests/media_engine/audio_jitter_buffer/ajb_fake_clock.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace ajb_node_test {

constexpr uint32_t kPipelineId = 7;
constexpr uint8_t kOpusPt = 111;
constexpr uint32_t kFrame = 960;  // 20 ms at 48 kHz

// A 20 ms SILK wideband Opus packet (code 0).
std::unique_ptr<NBRBuffer> OpusPacket(uint16_t seq,
                                      uint32_t ts,
                                      uint8_t pt = kOpusPt,
                                      uint32_t kind = 4,
                                      size_t size = 40) {
  NBRNetRtpPacket packet = NBRNetRtpPacket::Create();
  packet.SetPayloadType(pt);
  packet.SetSequenceNumber(seq);
  packet.SetTimestamp(ts);
  packet.SetSsrc(0x1234);
  uint8_t* payload = packet.AllocatePayload(size);
  for (size_t i = 0; i < size; ++i)
    payload[i] = static_cast<uint8_t>(i + seq);
  // No in-band FEC: the SILK frame's VAD and LBRR flags are clear.
  if (size > 1) {
    payload[0] = 9 << 3;
    payload[1] = 0;
  }
  packet.info()->packet_type = kind;
  return packet.Release();
}

AudioCodecInfo Opus48k() {
  AudioCodecInfo info;
  info.codec_id = 10001;
  info.sample_rate = 48000;
  info.channels = 1;
  return info;
}

class AjbNodeFixture : public ::testing::Test {
 protected:
  AjbNodeFixture()
      : context_(0),
        description_{static_cast<int32_t>(kPipelineId), 1},
        pipeline_(&registry_, &context_, "audio", &manager_, &description_) {
    context_.add_audio_recv_pipeline(kPipelineId);
  }

  void Start(bool play = true) {
    AudioJitterBufferConfig config;
    config.pipeline_id = kPipelineId;
    node_ = std::make_unique<NBRNetAudioJitterBufferNode>(&config, &clock_);
    node_->set_pipeline(&pipeline_);
    node_->RegisterCodec(kOpusPt, Opus48k());
    ASSERT_EQ(0, node_->set_state(kReady));
    if (play) {
      ASSERT_EQ(0, node_->set_state(kPlaying));
    }
  }

  int32_t Push(uint16_t seq, uint32_t ts) {
    return node_->OnPush(nullptr, OpusPacket(seq, ts));
  }

  // One 10 ms pull of a decoder that has `waiting` samples and needs
  // `target` next.
  int32_t Pull(uint32_t target,
               uint32_t waiting,
               std::unique_ptr<NBRBuffer>* out,
               int32_t* op = nullptr) {
    AudioPullRequest request;
    request.target_timestamp = target;
    request.sync_buffer_samples = waiting;
    const int32_t result = node_->GetAudio(nullptr, out, &request);
    if (op)
      *op = request.operation;
    return result;
  }

  test::AjbFakeClock clock_;
  NBRGlobalContext context_;
  NBRMessageManager manager_;
  NBRNodeFactoryRegistry registry_;
  NBRPipelineDescription description_;
  NBRPipeline pipeline_;
  std::unique_ptr<NBRNetAudioJitterBufferNode> node_;
};

TEST_F(AjbNodeFixture, PacketInFrameOutInOrder) {
  Start();
  const uint32_t base = 480000;
  for (uint16_t i = 0; i < 5; ++i) {
    EXPECT_EQ(0, Push(100 + i, base + i * kFrame));
    clock_.AdvanceMs(20);
  }
  EXPECT_EQ(5u, node_->PacketCount());
  // The first extraction resynchronises onto the oldest packet.
  uint32_t target = 0;
  for (uint16_t i = 0; i < 5; ++i) {
    std::unique_ptr<NBRBuffer> out;
    int32_t op = -2;
    ASSERT_EQ(0, Pull(target, 0, &out, &op));
    ASSERT_TRUE(out) << i;
    EXPECT_EQ(4, out->kind());
    const NBREncodedAudioInfo* info = out->encoded_audio_info();
    EXPECT_EQ(base + i * kFrame, info->rtp_timestamp);
    EXPECT_EQ(100 + i, info->sequence_number);
    EXPECT_EQ(10001, info->codec_id);
    EXPECT_EQ(48000, info->sample_rate);
    EXPECT_EQ(kFrameRoleOriginal, info->third_flag);
    ASSERT_EQ(1u, out->memories().size());
    EXPECT_EQ(40u, out->memory(0)->as_cpu_memory()->size());
    target = info->rtp_timestamp + kFrame;
  }
  EXPECT_EQ(0u, node_->PacketCount());
  // Nothing left: concealment.
  std::unique_ptr<NBRBuffer> out;
  int32_t op = -2;
  EXPECT_EQ(0, Pull(target, 0, &out, &op));
  EXPECT_FALSE(out);
  EXPECT_EQ(Expand, op);
}

TEST_F(AjbNodeFixture, NotPlayingAndFirstPacketPending) {
  Start(false);
  {
    test::LogCapture log;
    EXPECT_EQ(1001, Push(1, 960));
    EXPECT_TRUE(
        log.Contains("error! state is not playing! not process input "
                     "packet"));
  }
  std::unique_ptr<NBRBuffer> out;
  EXPECT_EQ(1001, Pull(0, 0, &out));
  ASSERT_EQ(0, node_->set_state(kPlaying));
  int32_t op = 0;
  EXPECT_EQ(1003, Pull(0, 0, &out, &op));
  EXPECT_EQ(Undefined, op);
}

TEST_F(AjbNodeFixture, ConfigurationFailsWithoutReceiveContext) {
  AudioJitterBufferConfig config;
  config.pipeline_id = 99;  // no such pipeline in the context
  NBRNetAudioJitterBufferNode node(&config, &clock_);
  node.set_pipeline(&pipeline_);
  test::LogCapture log;
  EXPECT_EQ(1, node.set_state(kReady));
  EXPECT_TRUE(log.Contains(
      "NBRNetAudioJitterBufferNode get global context address failed"));
}

// A dropped packet is reported, and the rest of a list still goes in.
TEST_F(AjbNodeFixture, BadThirdPacketOfListIsReportedAndRestInserted) {
  Start();
  NBRBufferBatch list;
  for (uint16_t i = 0; i < 5; ++i) {
    const uint8_t pt = i == 2 ? 99 : kOpusPt;
    list.push_back(OpusPacket(10 + i, 96000 + i * kFrame, pt));
  }
  test::LogCapture log;
  EXPECT_EQ(1001, node_->OnPushList(nullptr, list));
  EXPECT_TRUE(log.Contains("query codec info fail pt: 99"));
  EXPECT_TRUE(log.Contains("push_num: 3, total: 5"));
  EXPECT_EQ(4u, node_->PacketCount());
}

TEST_F(AjbNodeFixture, NonRtpBufferAndEmptyPayload) {
  Start();
  EXPECT_EQ(1001, node_->OnPush(nullptr, NBRBuffer::Create(4)));
  EXPECT_EQ(1001, node_->OnPush(nullptr, nullptr));
  // An empty payload only informs the delay manager.
  EXPECT_EQ(0, node_->OnPush(nullptr, OpusPacket(1, 960, kOpusPt, 4, 0)));
  EXPECT_EQ(0u, node_->PacketCount());
}

TEST_F(AjbNodeFixture, StartPhaseBurstFlushes) {
  Start();
  for (uint16_t i = 0; i < 50; ++i)
    ASSERT_EQ(0, Push(i, i * kFrame));
  EXPECT_EQ(50u, node_->PacketCount());
  test::LogCapture log;
  EXPECT_EQ(0, Push(50, 50 * kFrame));
  EXPECT_TRUE(log.Contains("too many audio packet in start phase"));
  EXPECT_EQ(1u, node_->PacketCount());
}

// The decoders the remote description negotiated (the receive context's
// decoder table) are the node's codecs from its configuration on: a packet
// of such a payload type is taken, one of another type is refused.
TEST_F(AjbNodeFixture, NegotiatedDecodersAreTakenAtConfigurationAndLater) {
  NBRAudioDecoderEntry negotiated;
  negotiated.codec_id = 10001;
  negotiated.sample_rate = 48000;
  negotiated.channels = 2;
  context_.find_audio_recv_subpipeline_context(kPipelineId)
      ->decoder_table[114] = negotiated;
  Start();
  AudioCodecInfo info;
  ASSERT_EQ(0, node_->GetCodecInfo(114, &info));
  EXPECT_EQ(10001, info.codec_id);
  EXPECT_EQ(2, info.channels);
  EXPECT_EQ(0, node_->GetCodecInfo(kOpusPt, nullptr));  // registered before
  EXPECT_EQ(0, node_->OnPush(nullptr, OpusPacket(1, 960, 114)));
  EXPECT_EQ(1u, node_->PacketCount());
  EXPECT_EQ(-1, node_->GetCodecInfo(115, nullptr));
  EXPECT_NE(0, node_->OnPush(nullptr, OpusPacket(2, 1920, 115)));
  EXPECT_EQ(1u, node_->PacketCount());

  // A renegotiation adds 115 while the node runs: its packets are taken.
  NBRAudioRecvSubpipelineContext* recv =
      context_.find_audio_recv_subpipeline_context(kPipelineId);
  {
    std::lock_guard<std::mutex> lock(recv->decoder_mutex);
    recv->decoder_table[115] = negotiated;
  }
  EXPECT_EQ(0, node_->OnPush(nullptr, OpusPacket(3, 2880, 115)));
  EXPECT_EQ(2u, node_->PacketCount());
  ASSERT_EQ(0, node_->GetCodecInfo(115, &info));
  EXPECT_EQ(10001, info.codec_id);
}

TEST_F(AjbNodeFixture, AacHalfRateTimestampsAreDoubled) {
  Start();
  AudioCodecInfo aac;
  aac.codec_id = 10004;
  aac.codec_profile = 29;
  node_->RegisterCodec(100, aac);
  EXPECT_EQ(0, node_->OnPush(nullptr, OpusPacket(1, 5000, 100)));
  std::unique_ptr<NBRBuffer> out;
  ASSERT_EQ(0, Pull(0, 0, &out));
  ASSERT_TRUE(out);
  EXPECT_EQ(10000u, out->encoded_audio_info()->rtp_timestamp);
}

// A full buffer drops its oldest packet and makes the next pull
// resynchronise; a packet 3 s behind the decoder's target then becomes the
// playout point without counting the jump as lost audio.
TEST_F(AjbNodeFixture, ResynchronisingBackwardsAddsNoLostSamples) {
  context_.config().audio_jitter_buffer.max_packets_in_buffer = 5;
  Start();
  const uint32_t base = 48000 * 10;
  uint32_t target = 0;
  uint16_t seq = 0;
  for (; seq < 3; ++seq) {
    ASSERT_EQ(0, Push(seq, base + seq * kFrame));
    std::unique_ptr<NBRBuffer> out;
    ASSERT_EQ(0, Pull(target, 0, &out));
    ASSERT_TRUE(out);
    target = out->encoded_audio_info()->rtp_timestamp + kFrame;
    clock_.AdvanceMs(20);
  }
  for (uint16_t i = 0; i < 5; ++i, ++seq)
    ASSERT_EQ(0, Push(seq, target + i * kFrame));
  const uint32_t behind = target - 3 * 48000;
  ASSERT_EQ(0, Push(seq, behind));
  std::unique_ptr<NBRBuffer> out;
  int32_t op = -2;
  ASSERT_EQ(0, Pull(target, 0, &out, &op));
  EXPECT_EQ(Normal, op);
  ASSERT_TRUE(out);
  EXPECT_EQ(behind, out->encoded_audio_info()->rtp_timestamp);
  NetEqNetworkStats stats;
  node_->neteq_stats()->GetNetworkStats(kFrame, &stats);
  EXPECT_FLOAT_EQ(0.0f, stats.loss_rate);
}

TEST_F(AjbNodeFixture, GapAheadOfTargetCountsLostSamples) {
  Start();
  ASSERT_EQ(0, Push(0, 96000));
  std::unique_ptr<NBRBuffer> out;
  ASSERT_EQ(0, Pull(0, 0, &out));
  ASSERT_TRUE(out);
  // Sequence 1 is lost; 2 arrives and plays after concealment.
  ASSERT_EQ(0, Push(2, 96000 + 2 * kFrame));
  NetEqNetworkStats before;
  node_->neteq_stats()->GetNetworkStats(kFrame, &before);
  uint32_t target = 96000 + kFrame;
  bool played = false;
  for (int i = 0; i < 20 && !played; ++i) {
    out.reset();
    int32_t op = -2;
    ASSERT_EQ(0, Pull(target, 0, &out, &op));
    if (out)
      played = true;
    else if (op == Expand)
      target += 480;
  }
  ASSERT_TRUE(played);
  NetEqNetworkStats stats;
  node_->neteq_stats()->GetNetworkStats(kFrame, &stats);
  EXPECT_GT(stats.loss_rate, 0.0f);
  EXPECT_LT(stats.loss_rate, 1.0f);
}

TEST_F(AjbNodeFixture, SdkMinimumDelaySetsLimitsAndHoldsPlayout) {
  context_.set_min_jb_ms_by_sdk(300);
  context_.config().audio_max_delay_ms = 1280;
  Start();
  const AudioJitterBufferConfig config = node_->config();
  EXPECT_EQ(300u, config.min_delay_ms);
  EXPECT_EQ(1580u, config.max_delay_ms);
  EXPECT_EQ(2079u, config.max_packets_in_buffer);
  // Pulls wait until 300 ms are buffered.
  uint16_t seq = 0;
  std::unique_ptr<NBRBuffer> out;
  int32_t result = 1003;
  int pulls = 0;
  while (result == 1003 && pulls < 100) {
    ASSERT_EQ(0, Push(seq, seq * kFrame));
    ++seq;
    result = Pull(0, 0, &out);
    ++pulls;
  }
  EXPECT_EQ(0, result);
  EXPECT_GE(seq * 20, 300);
  EXPECT_LE(seq * 20, 340);
}

// Ten seconds of packets arriving every 20 ms, pulled every 10 ms by a
// decoder that plays what it is given: the engine's minimum delay holds the
// target at 80 ms; a lowered one lets it fall, at once when no hold is asked.
TEST_F(AjbNodeFixture, EngineMinimumDelayBoundsTheTargetOfRegularArrivals) {
  struct Case {
    const char* name;
    int32_t jb_min_delay_ms;  // -1: the engine's default
    int32_t declined_interval_ms;
    uint32_t min_delay_ms;
    int32_t lowest_target_ms;
    int32_t highest_target_ms;
  };
  const Case cases[] = {
      {"engine default", -1, 1000, 80, 80, 80},
      {"lowered", 0, 1000, 0, 21, 79},
      {"lowered, no hold", 0, 0, 0, 20, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.jb_min_delay_ms >= 0)
      context_.config().jb_min_delay_ms = c.jb_min_delay_ms;
    context_.config().audio_jitter_buffer.min_declined_interval_ms =
        c.declined_interval_ms;
    Start();
    EXPECT_EQ(c.min_delay_ms, node_->config().min_delay_ms);
    uint32_t target = 0;
    uint32_t waiting = 0;
    for (uint16_t seq = 0; seq < 500; ++seq) {
      ASSERT_EQ(0, Push(seq, seq * kFrame));
      for (int half = 0; half < 2; ++half) {
        clock_.AdvanceMs(10);
        std::unique_ptr<NBRBuffer> out;
        Pull(target, waiting, &out);
        if (out) {
          target = out->encoded_audio_info()->rtp_timestamp + kFrame;
          waiting += kFrame;
        }
        waiting -= std::min<uint32_t>(waiting, kFrame / 2);
      }
    }
    EXPECT_GE(node_->TargetDelayMs(), c.lowest_target_ms);
    EXPECT_LE(node_->TargetDelayMs(), c.highest_target_ms);
    node_.reset();
  }
}

TEST_F(AjbNodeFixture, PeerToPeerScreenCastCapsMaximumDelay) {
  context_.set_screen_cast_p2p(true);
  context_.set_p2p_connected(true);
  Start();
  EXPECT_EQ(800u, node_->config().max_delay_ms);
  EXPECT_EQ(800, node_->config().min_declined_interval_ms);
}

TEST_F(AjbNodeFixture, MissingPacketsAreRequested) {
  Start();
  std::vector<uint16_t> requested;
  node_->SetNackListCallback(
      [&](uint32_t pipeline_id, const std::vector<uint16_t>& list) {
        EXPECT_EQ(kPipelineId, pipeline_id);
        requested.insert(requested.end(), list.begin(), list.end());
      });
  uint32_t target = 0;
  // 3 and 4 never arrive.
  for (uint16_t seq : {0, 1, 2, 5, 6, 7, 8}) {
    ASSERT_EQ(0, Push(seq, 48000 + seq * kFrame));
  }
  for (int i = 0; i < 6; ++i) {
    std::unique_ptr<NBRBuffer> out;
    Pull(target, 0, &out);
    if (out)
      target = out->encoded_audio_info()->rtp_timestamp + kFrame;
    clock_.AdvanceMs(10);
  }
  EXPECT_NE(requested.end(),
            std::find(requested.begin(), requested.end(), uint16_t{3}));
  EXPECT_NE(requested.end(),
            std::find(requested.begin(), requested.end(), uint16_t{4}));
}

TEST_F(AjbNodeFixture, CaptureTimeFromDecodingTimestampOrSyncPoint) {
  Start();
  AudioPacket packet;
  packet.timestamp = 96480;
  node_->SetPacketCaptureTime(5000, clock_.NowMs(), &packet);
  EXPECT_EQ(5000, packet.capture_time_ms);
  EXPECT_EQ(5000, node_->latest_capture_ms());

  // The announced frame (payload length 40, tail = fingerprint) is
  // buffered at timestamp 96000.
  ASSERT_EQ(0, Push(7, 96000));
  std::unique_ptr<NBRBuffer> probe = OpusPacket(7, 96000);
  NBRNetRtpPacket parsed(std::move(probe));
  const uint8_t* payload = parsed.payload();
  std::array<uint8_t, 20> fingerprint;
  std::copy(payload + 20, payload + 40, fingerprint.begin());
  EXPECT_FALSE(node_->OnSyncPoint(1000, 40, nullptr));
  EXPECT_TRUE(node_->OnSyncPoint(1000, 40, fingerprint.data()));
  EXPECT_EQ(1010, node_->SyncTimeForTimestamp(96480));
  EXPECT_EQ(990, node_->SyncTimeForTimestamp(95520));
  // Not later than the sync time: nothing changes.
  EXPECT_FALSE(node_->OnSyncPoint(1000, 40, fingerprint.data()));

  AudioPacket later;
  later.timestamp = 96480;
  node_->SetPacketCaptureTime(0, clock_.NowMs(), &later);
  EXPECT_EQ(1010, later.capture_time_ms);
  // A decoding timestamp wins over the sync point.
  node_->SetPacketCaptureTime(5000, clock_.NowMs(), &later);
  EXPECT_EQ(5000, later.capture_time_ms);
}

TEST_F(AjbNodeFixture, FingerprintMatchesOnlyAnnouncedLength) {
  Start();
  std::array<uint8_t, 20> fingerprint{};
  for (size_t i = 0; i < 20; ++i)
    fingerprint[i] = static_cast<uint8_t>(100 + i);
  // Nothing buffered: the announcement waits for a matching packet.
  ASSERT_TRUE(node_->OnSyncPoint(2000, 12, fingerprint.data()));
  AudioPacket other;
  other.payload.assign(fingerprint.begin(), fingerprint.end());
  EXPECT_FALSE(node_->MatchSyncFingerprint(&other));
  AudioPacket short_frame;
  short_frame.timestamp = 4800;
  short_frame.payload.assign(fingerprint.begin(), fingerprint.begin() + 12);
  EXPECT_TRUE(node_->MatchSyncFingerprint(&short_frame));
  EXPECT_EQ(2000, short_frame.capture_time_ms);
  // No packet yet: the node runs at its initial 16 kHz.
  EXPECT_EQ(2000 + 10, node_->SyncTimeForTimestamp(4800 + 160));
}

// A packet carrying in-band FEC becomes two frames; when the buffer is full
// the oldest packets make room and the primary frame is still played.
TEST_F(AjbNodeFixture, FullBufferKeepsPrimaryFrameBehindFecCopy) {
  context_.config().audio_jitter_buffer.max_packets_in_buffer = 3;
  Start();
  const uint32_t base = 96000;
  for (uint16_t i = 0; i < 3; ++i)
    ASSERT_EQ(0, Push(i, base + i * kFrame));
  std::unique_ptr<NBRBuffer> fec = OpusPacket(3, base + 3 * kFrame);
  {
    NBRNetRtpPacket packet(std::move(fec));
    packet.SetPayloadSize(40)[1] = 0x40;  // LBRR flag set
    fec = packet.Release();
  }
  ASSERT_EQ(0, node_->OnPush(nullptr, std::move(fec)));
  EXPECT_EQ(3u, node_->PacketCount());
  bool primary_played = false;
  uint32_t target = 0;
  for (int i = 0; i < 10 && node_->PacketCount() > 0; ++i) {
    std::unique_ptr<NBRBuffer> out;
    ASSERT_EQ(0, Pull(target, 0, &out));
    if (!out)
      continue;
    const NBREncodedAudioInfo* info = out->encoded_audio_info();
    if (info->rtp_timestamp == base + 3 * kFrame && info->second_flag == 0 &&
        info->third_flag == kFrameRoleOriginal) {
      primary_played = true;
    }
    target = info->rtp_timestamp + kFrame;
  }
  EXPECT_TRUE(primary_played);
}

TEST_F(AjbNodeFixture, NotPlayingPullsLogFirstAndEveryThreeHundredth) {
  Start(false);
  test::LogCapture log;
  std::unique_ptr<NBRBuffer> out;
  for (int i = 0; i < 601; ++i)
    ASSERT_EQ(1001, Pull(0, 0, &out));
  EXPECT_EQ(3, log.Count("error! state is not playing, state: "));
}

// With 10 ms already decoded the decoder needs nothing: a concealment
// decision is reported as normal playout and nothing is extracted.
TEST_F(AjbNodeFixture, FullSyncBufferTurnsExpandIntoNormal) {
  Start();
  ASSERT_EQ(0, Push(0, 96000));
  std::unique_ptr<NBRBuffer> out;
  ASSERT_EQ(0, Pull(0, 0, &out));
  ASSERT_TRUE(out);
  // The next packet is missing; the decoder still holds 20 ms.
  out.reset();
  int32_t op = -2;
  ASSERT_EQ(0, Pull(96000 + kFrame, kFrame, &out, &op));
  EXPECT_EQ(Normal, op);
  EXPECT_FALSE(out);
  ASSERT_EQ(0, Pull(96000 + kFrame, 0, &out, &op));
  EXPECT_EQ(Expand, op);
}

// Packet input and pulls on two threads (run under ThreadSanitizer).
TEST_F(AjbNodeFixture, PushAndPullThreads) {
  Start();
  std::atomic<bool> done{false};
  std::thread pusher([&] {
    for (uint16_t i = 0; i < 400; ++i)
      Push(i, i * kFrame);
    done = true;
  });
  uint32_t target = 0;
  int frames = 0;
  // Pull while packets arrive, then a bounded number of times more.
  int after_done = 0;
  while (after_done < 500) {
    if (done.load())
      ++after_done;
    std::unique_ptr<NBRBuffer> out;
    if (Pull(target, 0, &out) == 0 && out) {
      target = out->encoded_audio_info()->rtp_timestamp + kFrame;
      ++frames;
    }
  }
  pusher.join();
  EXPECT_GT(frames, 0);
}

// Pulls through a port reach the pull hook only with an audio pull request:
// its decoder state decides the pull and the chosen operation comes back.
TEST_F(AjbNodeFixture, PortPullNeedsAudioPullRequestAndCarriesDecoderState) {
  Start();
  const uint32_t base = 96000;
  for (uint16_t i = 0; i < 4; ++i) {
    ASSERT_EQ(0, Push(10 + i, base + i * kFrame));
    clock_.AdvanceMs(20);
  }
  NBROutputPort* out_port = node_->create_output_port({});
  ASSERT_NE(nullptr, out_port);
  out_port->set_active(true);
  NBRInputPort in_port(nullptr, NBRPortParams{});
  in_port.set_active(true);
  NBRPort::link(out_port, &in_port);

  {
    test::LogCapture log;
    std::unique_ptr<NBRBuffer> out;
    EXPECT_EQ(NBRNetAudioJitterBufferNode::kDropped,
              in_port.pull(out, NBRPullRequest{}));
    EXPECT_FALSE(out);
    EXPECT_TRUE(
        log.Contains("audio jitter buffer pulled without an audio pull "
                     "request"));
    EXPECT_EQ(4u, node_->PacketCount());
  }

  // The first pull resynchronises onto the oldest packet and extracts it.
  NBRAudioJitterBufferPullRequest first;
  first.status = 99;
  std::unique_ptr<NBRBuffer> out;
  ASSERT_EQ(0, in_port.pull(out, first));
  ASSERT_TRUE(out);
  EXPECT_EQ(base, out->encoded_audio_info()->rtp_timestamp);
  EXPECT_EQ(Normal, first.decoder.operation);
  EXPECT_EQ(static_cast<uint32_t>(Normal), first.status);

  // A decoder that still holds more than 10 ms of audio gets nothing ...
  NBRAudioJitterBufferPullRequest full;
  full.decoder.target_timestamp = base + kFrame;
  full.decoder.sync_buffer_samples = 2 * kFrame;
  full.decoder.decoder_frame_samples = kFrame;
  out.reset();
  ASSERT_EQ(0, in_port.pull(out, full));
  EXPECT_FALSE(out);
  EXPECT_EQ(Normal, full.decoder.operation);
  // ... and an empty one gets the next frame.
  NBRAudioJitterBufferPullRequest empty;
  empty.decoder.target_timestamp = base + kFrame;
  empty.decoder.decoder_frame_samples = kFrame;
  ASSERT_EQ(0, in_port.pull(out, empty));
  ASSERT_TRUE(out);
  EXPECT_EQ(base + kFrame, out->encoded_audio_info()->rtp_timestamp);
}

// Before the first packet the node answers "no audio yet" with the
// resynchronise operation, as the status word too.
TEST_F(AjbNodeFixture, PortPullBeforeFirstPacketReportsResynchronise) {
  Start();
  NBROutputPort* out_port = node_->create_output_port({});
  out_port->set_active(true);
  NBRInputPort in_port(nullptr, NBRPortParams{});
  in_port.set_active(true);
  NBRPort::link(out_port, &in_port);
  NBRAudioJitterBufferPullRequest request;
  request.decoder.operation = Normal;
  std::unique_ptr<NBRBuffer> out;
  EXPECT_EQ(NBRNetAudioJitterBufferNode::kNoAudio, in_port.pull(out, request));
  EXPECT_EQ(Undefined, request.decoder.operation);
  EXPECT_EQ(static_cast<uint32_t>(Undefined), request.status);
}

// A packet lost in the sequence: with nothing in its place the decoder is
// told to conceal; when the next packet carries in-band FEC, the FEC copy
// of the lost frame is handed on at the lost frame's timestamp, marked as
// in-band FEC, before the next packet itself.
TEST_F(AjbNodeFixture, GapIsConcealedOrFilledFromInbandFec) {
  for (const bool next_has_fec : {false, true}) {
    SCOPED_TRACE(next_has_fec ? "next packet carries FEC" : "no FEC");
    Start();
    const uint32_t base = 96000;
    ASSERT_EQ(0, Push(0, base));
    ASSERT_EQ(0, Push(1, base + kFrame));
    std::unique_ptr<NBRBuffer> next = OpusPacket(3, base + 3 * kFrame);
    if (next_has_fec) {
      NBRNetRtpPacket packet(std::move(next));
      packet.SetPayloadSize(40)[1] = 0x40;  // LBRR flag set
      next = packet.Release();
    }
    std::unique_ptr<NBRBuffer> out;
    ASSERT_EQ(0, Pull(0, 0, &out));
    ASSERT_TRUE(out);
    ASSERT_EQ(0, Pull(base + kFrame, 0, &out));
    ASSERT_TRUE(out);
    EXPECT_EQ(base + kFrame, out->encoded_audio_info()->rtp_timestamp);
    // Sequence 2 is missing.
    out.reset();
    int32_t op = -2;
    const uint32_t lost = base + 2 * kFrame;
    if (!next_has_fec) {
      ASSERT_EQ(0, Pull(lost, 0, &out, &op));
      EXPECT_EQ(Expand, op);
      EXPECT_FALSE(out);
    }
    ASSERT_EQ(0, node_->OnPush(nullptr, std::move(next)));
    out.reset();
    ASSERT_EQ(0, Pull(lost, 0, &out, &op));
    if (next_has_fec) {
      EXPECT_EQ(Normal, op);
      ASSERT_TRUE(out);
      const NBREncodedAudioInfo* info = out->encoded_audio_info();
      EXPECT_EQ(lost, info->rtp_timestamp);
      EXPECT_EQ(1, info->second_flag);
      EXPECT_EQ(kFrameRoleFecCopy, info->third_flag);
      out.reset();
      ASSERT_EQ(0, Pull(lost + kFrame, 0, &out, &op));
      EXPECT_EQ(Normal, op);
      ASSERT_TRUE(out);
      EXPECT_EQ(lost + kFrame, out->encoded_audio_info()->rtp_timestamp);
      EXPECT_EQ(0, out->encoded_audio_info()->second_flag);
    } else if (op == Expand) {
      // Concealment may go on while the next packet is still ahead ...
      EXPECT_FALSE(out);
    } else {
      // ... or playout moves on to it; the lost frame is never invented.
      EXPECT_EQ(Normal, op);
      ASSERT_TRUE(out);
      EXPECT_EQ(lost + kFrame, out->encoded_audio_info()->rtp_timestamp);
    }
  }
}

// Records the NACK lists (message 1003) the node sends upstream.
class NackMessageRecorder : public NBRMessageHandler {
 public:
  int32_t on_message(const NBRMessage& message) override {
    ++messages;
    const NbrMessageValue* id = message.find_value(3);
    if (id)
      pipeline_ids.push_back(id->AsUint32());
    if (const NbrMessageValue* list = message.find_value(1001)) {
      const auto* data = static_cast<const uint8_t*>(list->GetData(nullptr));
      const size_t count = static_cast<size_t>(list->size()) / 2;
      for (size_t i = 0; data && i < count; ++i) {
        uint16_t seq = 0;
        std::memcpy(&seq, data + 2 * i, 2);
        requested.push_back(seq);
      }
    }
    return 0;
  }
  int messages = 0;
  std::vector<uint32_t> pipeline_ids;
  std::vector<uint16_t> requested;
};

// Packets missing from the sequence are asked for upstream: the pulls
// through the port send message 1003 with the pipeline id and the missing
// sequence numbers, which the RTCP sender turns into a NACK.
TEST_F(AjbNodeFixture, MissingPacketsAreSentUpstreamAsNackMessages) {
  Start();
  NackMessageRecorder recorder;
  manager_.subscribe(&recorder, NBRMessageFilter(1003));
  NBROutputPort* out_port = node_->create_output_port({});
  out_port->set_active(true);
  NBRInputPort in_port(nullptr, NBRPortParams{});
  in_port.set_active(true);
  NBRPort::link(out_port, &in_port);
  // 3 and 4 never arrive.
  for (uint16_t seq : {0, 1, 2, 5, 6, 7, 8})
    ASSERT_EQ(0, Push(seq, 48000 + seq * kFrame));
  uint32_t target = 0;
  for (int i = 0; i < 6; ++i) {
    NBRAudioJitterBufferPullRequest request;
    request.decoder.target_timestamp = target;
    request.decoder.decoder_frame_samples = kFrame;
    std::unique_ptr<NBRBuffer> out;
    in_port.pull(out, request);
    if (out)
      target = out->encoded_audio_info()->rtp_timestamp + kFrame;
    clock_.AdvanceMs(10);
  }
  manager_.unsubscribe_all(&recorder);
  ASSERT_GT(recorder.messages, 0);
  for (uint32_t id : recorder.pipeline_ids)
    EXPECT_EQ(kPipelineId, id);
  EXPECT_EQ(static_cast<size_t>(recorder.messages),
            recorder.pipeline_ids.size());
  EXPECT_NE(recorder.requested.end(),
            std::find(recorder.requested.begin(), recorder.requested.end(),
                      uint16_t{3}));
  EXPECT_NE(recorder.requested.end(),
            std::find(recorder.requested.begin(), recorder.requested.end(),
                      uint16_t{4}));
  for (uint16_t seq : recorder.requested)
    EXPECT_TRUE(seq == 3 || seq == 4) << seq;
}

}  // namespace ajb_node_test
}  // namespace nbr
