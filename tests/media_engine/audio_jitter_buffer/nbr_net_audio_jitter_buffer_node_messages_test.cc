// The audio jitter buffer node's message side: subscriptions, configuration
// reload, event-session reports, the shared RTP-to-NTP estimator, the
// synchronisation data it publishes and the statistics record.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "media_engine/audio_jitter_buffer/nbr_net_audio_jitter_buffer_node.h"
#include "media_engine/audio_jitter_buffer/rtp_to_ntp_estimator_holder.h"
#include "media_engine/context/nbr_audio_subpipeline.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_network_context.h"
#include "media_engine/framework/nbr_message.h"
#include "media_engine/framework/nbr_message_filter.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"
#include "tests/media_engine/audio_jitter_buffer/ajb_fake_clock.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace ajb_messages_test {

constexpr uint32_t kMsgPipelineId = 9;
constexpr uint8_t kMsgOpusPt = 111;
constexpr uint32_t kMsgFrame = 960;  // 20 ms at 48 kHz

// A 20 ms Opus (SILK, code 0) packet, optionally with the event session
// extension.
std::unique_ptr<NBRBuffer> MsgOpusPacket(uint16_t seq,
                                         uint32_t ts,
                                         uint16_t event_session = 0,
                                         uint32_t kind = 4) {
  const RtpExtensionMap map{{kRtpExtensionStreamEventSessionId, 5}};
  NBRNetRtpPacket packet = NBRNetRtpPacket::Create(map, 1450);
  packet.SetPayloadType(kMsgOpusPt);
  packet.SetSequenceNumber(seq);
  packet.SetTimestamp(ts);
  packet.SetSsrc(0x4321);
  if (event_session != 0) {
    NBRRtpSpan ext =
        packet.AllocateExtension(kRtpExtensionStreamEventSessionId, 2);
    ext.data[0] = static_cast<uint8_t>(event_session >> 8);
    ext.data[1] = static_cast<uint8_t>(event_session);
  }
  uint8_t* payload = packet.AllocatePayload(40);
  for (size_t i = 0; i < 40; ++i)
    payload[i] = static_cast<uint8_t>(i * 3 + seq);
  payload[0] = 9 << 3;
  payload[1] = 0;
  packet.info()->packet_type = kind;
  return packet.Release();
}

// Records every message of the subscribed types.
class MsgRecorder : public NBRMessageHandler {
 public:
  int32_t on_message(const NBRMessage& message) override {
    messages.push_back(message);
    return 0;
  }
  std::vector<NBRMessage> messages;
};

NBRMessage PipelineMessage(int32_t type) {
  NBRMessage message(type);
  message.fields().set(kFieldPipelineId,
                       NbrMessageValue::FromUint32(kMsgPipelineId));
  return message;
}

class AjbMessagesFixture : public ::testing::Test {
 protected:
  AjbMessagesFixture()
      : context_(0),
        description_{static_cast<int32_t>(kMsgPipelineId), 1},
        pipeline_(&registry_, &context_, "audio", &manager_, &description_) {
    context_.add_audio_recv_pipeline(kMsgPipelineId);
  }

  void Start() {
    AudioJitterBufferConfig config;
    config.pipeline_id = kMsgPipelineId;
    node_ = std::make_unique<NBRNetAudioJitterBufferNode>(&config, &clock_);
    node_->set_name("audio_jb");
    node_->set_pipeline(&pipeline_);
    AudioCodecInfo opus;
    opus.codec_id = 10001;
    opus.sample_rate = 48000;
    node_->RegisterCodec(kMsgOpusPt, opus);
    ASSERT_EQ(0, node_->set_state(kReady));
    ASSERT_EQ(0, node_->set_state(kPlaying));
  }

  // Pushes through an input port so that queued updates are drained first,
  // as the pipeline's ports do.
  int32_t Push(uint16_t seq, uint32_t ts, uint16_t event_session = 0) {
    node_->drain_input_queue();
    return node_->OnPush(nullptr, MsgOpusPacket(seq, ts, event_session));
  }

  NBRAudioRecvSubpipelineContext* recv_context() {
    return context_.find_audio_recv_subpipeline_context(
        static_cast<int32_t>(kMsgPipelineId));
  }

  test::AjbFakeClock clock_;
  NBRGlobalContext context_;
  NBRMessageManager manager_;
  NBRNodeFactoryRegistry registry_;
  NBRPipelineDescription description_;
  NBRPipeline pipeline_;
  std::unique_ptr<NBRNetAudioJitterBufferNode> node_;
};

TEST_F(AjbMessagesFixture, SubscribeSessionIdAndEventSessionReport) {
  Start();
  MsgRecorder recorder;
  ASSERT_EQ(0, manager_.subscribe(&recorder, NBRMessageFilter(1009)));

  // Without field 11: logged, refused, unchanged.
  {
    test::LogCapture log;
    EXPECT_EQ(0, node_->OnMessage(PipelineMessage(7)));
    EXPECT_TRUE(log.Contains("no subscribe_event_session_id in the message!"));
  }
  EXPECT_EQ(0, node_->subscribe_event_session_id());

  // Through the message manager: the subscription filters on the pipeline.
  NBRMessage other = PipelineMessage(7);
  other.fields().set(kFieldPipelineId, NbrMessageValue::FromUint32(1234));
  other.fields().set(11, NbrMessageValue::FromUint16(99));
  manager_.dispatch(other);
  EXPECT_EQ(0, node_->subscribe_event_session_id());
  NBRMessage seven = PipelineMessage(7);
  seven.fields().set(11, NbrMessageValue::FromUint16(41));
  manager_.dispatch(seven);
  EXPECT_EQ(41, node_->subscribe_event_session_id());

  // The first packet reports both ids; the same ids again report nothing;
  // a newer packet session reports again.
  ASSERT_EQ(0, Push(1, 96000, 5));
  ASSERT_EQ(1u, recorder.messages.size());
  const NBRMessage& report = recorder.messages[0];
  EXPECT_EQ(5, report.fields().get_uint16(10).value_or(0));
  EXPECT_EQ(41, report.fields().get_uint16(11).value_or(0));
  EXPECT_EQ(clock_.NowMs() * 1000, report.fields().get_int64(5).value_or(0));
  EXPECT_EQ(kMsgPipelineId, report.fields().get_uint32(kFieldPipelineId));
  EXPECT_TRUE(report.fields().contains(kFieldMediaKind));
  ASSERT_EQ(0, Push(2, 96000 + kMsgFrame, 5));
  ASSERT_EQ(0, Push(3, 96000 + 2 * kMsgFrame, 4));  // older: ignored
  EXPECT_EQ(1u, recorder.messages.size());
  ASSERT_EQ(0, Push(4, 96000 + 3 * kMsgFrame, 6));
  ASSERT_EQ(2u, recorder.messages.size());
  EXPECT_EQ(6, recorder.messages[1].fields().get_uint16(10).value_or(0));
  manager_.unsubscribe(&recorder, NBRMessageFilter(1009));
}

TEST_F(AjbMessagesFixture, ConfigurationUpdatesAreQueuedAndAppliedOnce) {
  Start();
  NBRGlobalConfig& engine = context_.config();
  const uint32_t initial_max = node_->config().max_delay_ms;

  NBRMessage update(4000);
  update.fields().set_text(kFieldNodeTag, "audio_jb");
  NBRMessage elsewhere(4000);
  elsewhere.fields().set_text(kFieldNodeTag, "video_jb");

  // Another node's update is ignored, even at the next push.
  engine.audio_max_delay_ms = 900;
  manager_.dispatch(elsewhere);
  EXPECT_EQ(0, node_->OnMessage(elsewhere));
  ASSERT_EQ(0, Push(1, 96000));
  EXPECT_EQ(initial_max, node_->config().max_delay_ms);

  // Two updates before the next push: one reload, with the values of that
  // moment; nothing changes before the push.
  engine.audio_max_delay_ms = 700;
  engine.audio_jitter_buffer.buffer_level = 9;
  manager_.dispatch(update);
  engine.audio_max_delay_ms = 600;
  manager_.dispatch(update);
  EXPECT_EQ(initial_max, node_->config().max_delay_ms);
  ASSERT_EQ(0, Push(2, 96000 + kMsgFrame));
  EXPECT_EQ(600u, node_->config().max_delay_ms);
  EXPECT_EQ(9u, node_->config().buffer_level);
  EXPECT_EQ(600, node_->MaximumDelayMs());

  // An engine configuration not marked valid is not taken.
  context_.config_valid.store(false);
  engine.audio_max_delay_ms = 500;
  manager_.dispatch(update);
  ASSERT_EQ(0, Push(3, 96000 + 2 * kMsgFrame));
  EXPECT_EQ(600u, node_->config().max_delay_ms);
}

TEST_F(AjbMessagesFixture, ReloadAppliesSdkMinimumDelayRule) {
  Start();
  context_.config().audio_max_delay_ms = 1280;
  context_.set_min_jb_ms_by_sdk(300);
  node_->ReloadConfig(nullptr);
  const AudioJitterBufferConfig config = node_->config();
  EXPECT_EQ(300u, config.min_delay_ms);
  EXPECT_EQ(1580u, config.max_delay_ms);
  EXPECT_EQ(2079u, config.max_packets_in_buffer);
}

TEST_F(AjbMessagesFixture, ConnectionStateChangeCapsDelayInPeerToPeer) {
  Start();
  context_.config().audio_max_delay_ms = 1500;
  context_.set_p2p_connected(true);
  EXPECT_EQ(1, node_->OnMessage(NBRMessage(1016)));
  EXPECT_EQ(800, node_->MaximumDelayMs());
  context_.set_p2p_connected(false);
  EXPECT_EQ(1, node_->OnMessage(NBRMessage(1016)));
  EXPECT_EQ(1500, node_->MaximumDelayMs());

  // Before configuration there is no delay manager.
  AudioJitterBufferConfig config;
  config.pipeline_id = kMsgPipelineId;
  NBRNetAudioJitterBufferNode idle(&config, &clock_);
  EXPECT_EQ(0, idle.OnMessage(NBRMessage(1016)));
}

TEST_F(AjbMessagesFixture, SyncPointAnnouncementThroughMessage) {
  Start();
  ASSERT_EQ(0, Push(1, 96000));
  // The fingerprint is the tail of the buffered payload.
  std::unique_ptr<NBRBuffer> probe = MsgOpusPacket(1, 96000);
  NBRNetRtpPacket parsed(std::move(probe));
  std::array<uint8_t, 20> tail;
  std::copy(parsed.payload() + 20, parsed.payload() + 40, tail.begin());

  NBRMessage incomplete = PipelineMessage(1017);
  incomplete.fields().set(1015, NbrMessageValue::FromInt64(1000));
  EXPECT_EQ(0, node_->OnMessage(incomplete));
  EXPECT_EQ(0, node_->SyncTimeForTimestamp(96480));

  NBRMessage announce = PipelineMessage(1017);
  announce.fields().set(1015, NbrMessageValue::FromInt64(1000));
  announce.fields().set(1016, NbrMessageValue::FromInt32(40));
  announce.fields().set(1017, NbrMessageValue::FromPointer(tail.data(), 20));
  manager_.dispatch(announce);
  EXPECT_EQ(1010, node_->SyncTimeForTimestamp(96480));
  EXPECT_EQ(990, node_->SyncTimeForTimestamp(95520));
}

// Two sender reports one second apart at 48 kHz.
std::shared_ptr<RtpToNtpEstimator> MsgTwoReportEstimator() {
  auto estimator = std::make_shared<RtpToNtpEstimator>();
  bool is_new = false;
  estimator->UpdateMeasurements(1000, 0, 48000, &is_new);
  estimator->UpdateMeasurements(1001, 0, 96000, &is_new);
  return estimator;
}

NBRMessage BindMessage(std::shared_ptr<RtpToNtpEstimatorHolder> holder) {
  NBRMessage bind = PipelineMessage(1027);
  bind.fields().set(1021, NbrMessageValue::FromObject(holder, 0));
  return bind;
}

TEST_F(AjbMessagesFixture, BoundEstimatorGivesCaptureTimesUntilUnbound) {
  context_.set_channel_profile(4, 1);  // low latency: capture times on
  Start();
  auto estimator = MsgTwoReportEstimator();
  int64_t expected = 0;
  ASSERT_TRUE(estimator->Estimate(144000, &expected));
  auto holder = std::make_shared<RtpToNtpEstimatorHolder>(estimator);
  estimator.reset();  // the holder keeps it alive

  manager_.dispatch(BindMessage(holder));
  EXPECT_TRUE(node_->has_bound_estimator());
  ASSERT_EQ(0, Push(1, 144000));
  EXPECT_EQ(expected, node_->latest_capture_ms());

  // A decoding timestamp still wins.
  AudioPacket packet;
  packet.timestamp = 144000;
  node_->SetPacketCaptureTime(5000, clock_.NowMs(), &packet);
  EXPECT_EQ(5000, packet.capture_time_ms);

  // The video node cleared its holder: no estimate, no crash.
  holder->Clear();
  AudioPacket after_clear;
  after_clear.timestamp = 192000;
  node_->SetPacketCaptureTime(0, clock_.NowMs(), &after_clear);
  EXPECT_EQ(0, after_clear.capture_time_ms);

  // An empty holder, or a missing object, unbinds.
  manager_.dispatch(BindMessage(holder));
  EXPECT_FALSE(node_->has_bound_estimator());
  manager_.dispatch(BindMessage(
      std::make_shared<RtpToNtpEstimatorHolder>(MsgTwoReportEstimator())));
  EXPECT_TRUE(node_->has_bound_estimator());
  manager_.dispatch(BindMessage(nullptr));
  EXPECT_FALSE(node_->has_bound_estimator());
}

// The video node feeds sender reports through the holder while packets
// arrive; both sides go through the holder's lock.
TEST_F(AjbMessagesFixture, SharedEstimatorUnderConcurrentReportsAndPackets) {
  context_.set_channel_profile(4, 1);
  Start();
  auto holder =
      std::make_shared<RtpToNtpEstimatorHolder>(MsgTwoReportEstimator());
  manager_.dispatch(BindMessage(holder));
  std::atomic<bool> stop{false};
  std::thread video([&] {
    uint32_t secs = 1002;
    while (!stop.load()) {
      holder->WithEstimator([&](RtpToNtpEstimator& e) {
        bool is_new = false;
        e.UpdateMeasurements(secs, 0, (secs - 999) * 48000, &is_new);
      });
      ++secs;
      if (secs % 50 == 0)
        std::this_thread::yield();
    }
    holder->Clear();
  });
  for (uint16_t i = 0; i < 300; ++i) {
    ASSERT_EQ(0, Push(i, 96000 + i * kMsgFrame));
    clock_.AdvanceMs(20);
  }
  stop.store(true);
  video.join();
  EXPECT_GT(node_->latest_capture_ms(), 0);
}

TEST_F(AjbMessagesFixture, PublishesSyncDataAndTakesDelayTargets) {
  context_.add_transport_track_context(kMsgPipelineId);
  Start();
  NBRAudioRecvSubpipelineContext* recv = recv_context();
  ASSERT_NE(nullptr, recv);
  recv->audio_delay_target_ms.store(240);
  recv->min_target_delay_ms.store(60);

  ASSERT_EQ(0, Push(1, 96000));
  clock_.AdvanceMs(120);
  ASSERT_EQ(0, Push(2, 96000 + kMsgFrame));
  EXPECT_EQ(96000u + kMsgFrame, recv->latest_rtp_timestamp.load());
  EXPECT_EQ(clock_.NowMs(), recv->latest_arrival_ms.load());
  EXPECT_EQ(0, node_->PublishSyncInfo());
  EXPECT_EQ(node_->CurrentDelayMs(), recv->current_delay_ms.load());

  // The targets reach the delay manager (reported at the next pull).
  AudioPullRequest request;
  std::unique_ptr<NBRBuffer> out;
  ASSERT_EQ(0, node_->GetAudio(nullptr, &out, &request));
  NBRAudioRecvStatistics* stats =
      context_.find_audio_recv_statistics(static_cast<int32_t>(kMsgPipelineId));
  ASSERT_NE(nullptr, stats);
  EXPECT_EQ(240, stats->minimum_delay_ms);
}

TEST_F(AjbMessagesFixture, PublishWithoutTrackContextFails) {
  Start();
  test::LogCapture log;
  ASSERT_EQ(0, Push(1, 96000));
  EXPECT_EQ(-1, node_->PublishSyncInfo());
  EXPECT_TRUE(
      log.Contains("get audio recv  NBRTransportTrackContext null pointer"));
}

TEST_F(AjbMessagesFixture, StatisticsRecordRefreshOnRequest) {
  Start();
  for (uint16_t i = 0; i < 10; ++i) {
    ASSERT_EQ(0, Push(i, 96000 + i * kMsgFrame));
    clock_.AdvanceMs(20);
  }
  uint32_t target = 0;
  for (int i = 0; i < 30; ++i) {
    AudioPullRequest request;
    request.target_timestamp = target;
    std::unique_ptr<NBRBuffer> out;
    ASSERT_EQ(0, node_->GetAudio(nullptr, &out, &request));
    if (out)
      target = out->encoded_audio_info()->rtp_timestamp + kMsgFrame;
    else
      target += kMsgFrame / 2;
  }
  NBRAudioRecvStatistics* stats =
      context_.find_audio_recv_statistics(static_cast<int32_t>(kMsgPipelineId));
  ASSERT_NE(nullptr, stats);
  EXPECT_EQ(0u, stats->lifetime.samples_received);
  EXPECT_EQ(1, node_->OnMessage(NBRMessage(11)));
  const NetEqLifetimeStats now = node_->neteq_stats()->GetLifetimeStats();
  EXPECT_GT(now.samples_received, 0u);
  EXPECT_EQ(now.samples_received, stats->lifetime.samples_received);
  EXPECT_EQ(now.concealed_samples, stats->lifetime.concealed_samples);
  EXPECT_NEAR(static_cast<double>(now.delay_ms_samples) /
                  (static_cast<double>(now.samples_received) + 0.1),
              stats->mean_delay_ms, 1e-3 * stats->mean_delay_ms + 1e-6);
  EXPECT_EQ(30, stats->network.advance_calls);
  EXPECT_FALSE(stats->long_term_mute);
  // Each refresh starts a new report period; the lifetime figures stay.
  EXPECT_EQ(1, node_->OnMessage(NBRMessage(11)));
  EXPECT_EQ(0, stats->network.advance_calls);
  EXPECT_EQ(now.samples_received, stats->lifetime.samples_received);
}

}  // namespace ajb_messages_test
}  // namespace nbr

namespace nbr {
namespace ajb_messages_test {

// Messages arrive on the dispatching thread while packets are pushed and
// the decoder pulls: statistics refreshes, connection changes, sync points,
// configuration updates and estimator binds.
TEST_F(AjbMessagesFixture, MessagesPushesAndPullsOnThreeThreads) {
  context_.add_transport_track_context(kMsgPipelineId);
  context_.set_channel_profile(4, 1);
  Start();
  std::atomic<bool> stop{false};
  std::thread messages([&] {
    std::array<uint8_t, 20> fingerprint{};
    int64_t time = 1000;
    NBRMessage update(4000);
    update.fields().set_text(kFieldNodeTag, "audio_jb");
    auto holder =
        std::make_shared<RtpToNtpEstimatorHolder>(MsgTwoReportEstimator());
    for (int i = 0; !stop.load(); ++i) {
      manager_.dispatch(NBRMessage(11));
      manager_.dispatch(NBRMessage(1016));
      NBRMessage announce = PipelineMessage(1017);
      announce.fields().set(1015, NbrMessageValue::FromInt64(time += 20));
      announce.fields().set(1016, NbrMessageValue::FromInt32(40));
      announce.fields().set(
          1017, NbrMessageValue::FromPointer(fingerprint.data(), 20));
      manager_.dispatch(announce);
      manager_.dispatch(update);
      manager_.dispatch(BindMessage(i % 2 ? holder : nullptr));
      std::this_thread::yield();
    }
  });
  std::thread pulls([&] {
    uint32_t target = 0;
    while (!stop.load()) {
      AudioPullRequest request;
      request.target_timestamp = target;
      std::unique_ptr<NBRBuffer> out;
      node_->GetAudio(nullptr, &out, &request);
      if (out)
        target = out->encoded_audio_info()->rtp_timestamp + kMsgFrame;
      std::this_thread::yield();
    }
  });
  int32_t refused = 0;
  for (uint16_t i = 0; i < 400; ++i) {
    refused += Push(i, 96000 + i * kMsgFrame) != 0 ? 1 : 0;
    clock_.AdvanceMs(20);
  }
  stop.store(true);
  messages.join();
  pulls.join();
  EXPECT_EQ(0, refused);
}

// A retransmission of a NACKed packet reaches the network statistics.
TEST_F(AjbMessagesFixture, RetransmissionArrivalIsCounted) {
  Start();
  NBRNetworkStatistics* network =
      context_.find_network_statistics(kMsgPipelineId);
  ASSERT_NE(nullptr, network);
  for (uint16_t seq : {0, 1, 2, 5, 6})
    ASSERT_EQ(0, Push(seq, 96000 + seq * kMsgFrame));
  clock_.AdvanceMs(60);
  ASSERT_EQ(
      0, node_->OnPush(nullptr, MsgOpusPacket(3, 96000 + 3 * kMsgFrame, 0, 6)));
  const auto& r = network->retransmission;
  EXPECT_EQ(1, r.arrived);
  EXPECT_EQ(1, r.count);
  EXPECT_EQ(1, r.delay_samples);
  EXPECT_EQ(60, r.delay_sum_ms);
  EXPECT_EQ(1, r.delay_histogram[2]);  // 40..79 ms
  EXPECT_EQ(0, r.late);
}

// A 20 ms stream: `prefill` packets first, then one packet every second
// 10 ms pull (none with `stream` off) for a decoder that plays each
// extracted frame over two pulls. Returns the operation of every pull.
std::vector<int32_t> MsgStreamOps(NBRNetAudioJitterBufferNode* node,
                                  test::AjbFakeClock* clock,
                                  int prefill,
                                  int pulls,
                                  bool stream) {
  uint16_t next = 0;
  for (; next < prefill; ++next)
    EXPECT_EQ(0, node->OnPush(nullptr,
                              MsgOpusPacket(next, 96000 + next * kMsgFrame)));
  std::vector<int32_t> ops;
  uint32_t target = 0;
  uint32_t waiting = 0;
  for (int i = 0; i < pulls; ++i) {
    if (stream && i % 2 == 0) {
      EXPECT_EQ(0, node->OnPush(nullptr,
                                MsgOpusPacket(next, 96000 + next * kMsgFrame)));
      ++next;
    }
    AudioPullRequest request;
    request.target_timestamp = target;
    request.sync_buffer_samples = waiting;
    std::unique_ptr<NBRBuffer> out;
    if (node->GetAudio(nullptr, &out, &request) != 0)
      break;
    ops.push_back(request.operation);
    if (out) {
      target = out->encoded_audio_info()->rtp_timestamp + kMsgFrame;
      waiting = kMsgFrame / 2;
    } else {
      waiting = waiting >= kMsgFrame / 2 ? waiting - kMsgFrame / 2 : 0;
    }
    clock->AdvanceMs(10);
  }
  return ops;
}

int MsgFirstIndexOf(const std::vector<int32_t>& ops, int32_t op) {
  for (size_t i = 0; i < ops.size(); ++i) {
    if (ops[i] == op)
      return static_cast<int>(i);
  }
  return -1;
}

// The adaptive decision accelerates only a buffer that stays above its
// limits for a while (the classic one at once), never a draining one, and
// stretches a buffer below them.
TEST_F(AjbMessagesFixture, AdaptiveScaleWaitsForSustainedHighBuffer) {
  context_.config().audio_jitter_buffer.enable_adapt_scale = true;
  Start();
  const std::vector<int32_t> ops =
      MsgStreamOps(node_.get(), &clock_, 45, 200, true);
  const int first = MsgFirstIndexOf(ops, Accelerate);
  EXPECT_GE(first, 45);
  EXPECT_LT(first, 120);
  EXPECT_EQ(-1, MsgFirstIndexOf(ops, PreemptiveExpand));
}

TEST_F(AjbMessagesFixture, ClassicDecisionAcceleratesHighBufferAtOnce) {
  Start();
  const std::vector<int32_t> ops =
      MsgStreamOps(node_.get(), &clock_, 45, 40, true);
  const int first = MsgFirstIndexOf(ops, Accelerate);
  EXPECT_GE(first, 0);
  EXPECT_LT(first, 15);
}

TEST_F(AjbMessagesFixture, AdaptiveScaleLeavesDrainingBufferAlone) {
  context_.config().audio_jitter_buffer.enable_adapt_scale = true;
  Start();
  const std::vector<int32_t> ops =
      MsgStreamOps(node_.get(), &clock_, 45, 80, false);
  EXPECT_EQ(-1, MsgFirstIndexOf(ops, Accelerate));
}

TEST_F(AjbMessagesFixture, AdaptiveScaleStretchesLowBuffer) {
  context_.config().audio_jitter_buffer.enable_adapt_scale = true;
  Start();
  const std::vector<int32_t> ops =
      MsgStreamOps(node_.get(), &clock_, 1, 30, true);
  const int first = MsgFirstIndexOf(ops, PreemptiveExpand);
  EXPECT_GE(first, 1);
  EXPECT_LT(first, 10);
  EXPECT_EQ(-1, MsgFirstIndexOf(ops, Accelerate));
}

}  // namespace ajb_messages_test
}  // namespace nbr
