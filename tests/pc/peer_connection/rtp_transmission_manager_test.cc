#include "pc/peer_connection/rtp_transmission_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtc/ref_counted_object.h"
#include "base/rtc/thread.h"
#include "media_engine/context/nbr_global_context.h"
#include "tests/base/rtc/util_test_log_sink.h"
#include "tests/pc/pc_test_drain.h"
#include "tests/pc/rtp_test_engine.h"

namespace vexo {
namespace rtp_transmission_manager_test_impl {

using rtp_test::RecordingMediaEngine;

class CountingObserver : public PeerConnectionObserver {
 public:
  void OnRenegotiationNeeded() override { ++renegotiations; }
  int renegotiations = 0;
};

class RtpTransmissionManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    worker_ = rtc::Thread::Create();
    worker_->Start();
    engine_ = std::make_unique<RecordingMediaEngine>(worker_.get());
  }
  void TearDown() override {
    manager_.reset();
    test::DrainCurrentThread();
    engine_.reset();
    worker_->Stop();
  }
  void Make(bool unified) {
    manager_ = std::make_unique<RtpTransmissionManager>(
        unified, rtc::Thread::Current(), worker_.get(),
        [this](int32_t event) { usage_ |= event; }, &observer_, engine_.get(),
        [this] { ++negotiation_needed_; });
    if (!unified) {
      manager_->AddPlanBTransceiver(
          rtc::make_ref_counted<RtpTransceiver>(MEDIA_TYPE_AUDIO));
      manager_->AddPlanBTransceiver(
          rtc::make_ref_counted<RtpTransceiver>(MEDIA_TYPE_VIDEO));
    }
  }

  std::unique_ptr<rtc::Thread> worker_;
  std::unique_ptr<RecordingMediaEngine> engine_;
  std::unique_ptr<RtpTransmissionManager> manager_;
  CountingObserver observer_;
  int32_t usage_ = 0;
  int negotiation_needed_ = 0;
};

TEST_F(RtpTransmissionManagerTest, UnifiedPlanMakesOneTransceiverPerTrack) {
  Make(true);
  rtc::test::CapturingLogSink log;
  auto a1 = AudioTrack::Create("a1");
  auto a2 = AudioTrack::Create("a2");
  auto s1 = manager_->AddTrack(a1.get(), SendTrackInit(), {"m"}, 77u);
  auto s2 = manager_->AddTrack(a2.get(), SendTrackInit(), {"m"}, std::nullopt);
  ASSERT_TRUE(s1.ok());
  ASSERT_TRUE(s2.ok());
  EXPECT_EQ(manager_->ListTransceiversInternal().size(), 2u);
  EXPECT_TRUE(log.Contains("CreateAndAddTransceiver, size: 0"));
  EXPECT_TRUE(log.Contains("CreateAndAddTransceiver, size: 1"));
  EXPECT_EQ(s1.value()->id(), "a1");
  EXPECT_EQ(s1.value()->stream_ids(), std::vector<std::string>{"m"});
  // The track number has no effect in Unified Plan.
  auto* internal = manager_->ListTransceiversInternal()[0]->sender_internal();
  EXPECT_EQ(internal->track_id(), 0u);
  EXPECT_EQ(manager_->ListTransceiversInternal()[0]->direction(), MD_SENDRECV);
  EXPECT_TRUE(manager_->ListTransceiversInternal()[0]->created_by_addtrack());
  EXPECT_EQ(usage_, RtpTransmissionManager::AUDIO_ADDED);
  EXPECT_EQ(manager_->FindSenderForTrack(a2.get()).get(), s2.value().get());
  EXPECT_EQ(manager_->GetSendersInternal().size(), 2u);
  EXPECT_EQ(manager_->GetReceiversInternal().size(), 2u);
}

TEST_F(RtpTransmissionManagerTest, UnifiedPlanRemoveAndReuse) {
  Make(true);
  auto a1 = AudioTrack::Create("a1");
  auto sender = manager_->AddTrack(a1.get(), SendTrackInit(), {}, {}).value();
  ASSERT_TRUE(manager_->RemoveTrack(sender.get()).ok());
  EXPECT_EQ(observer_.renegotiations, 1);
  auto* transceiver = manager_->ListTransceiversInternal()[0];
  EXPECT_EQ(transceiver->direction(), MD_RECVONLY);
  EXPECT_EQ(sender->track(), nullptr);
  // Removing again: no track, silent success.
  ASSERT_TRUE(manager_->RemoveTrack(sender.get()).ok());
  EXPECT_EQ(observer_.renegotiations, 1);

  // The idle transceiver is reused while it has never sent.
  rtc::test::CapturingLogSink log;
  auto a2 = AudioTrack::Create("a2");
  auto again = manager_->AddTrack(a2.get(), SendTrackInit(), {"x"}, {}).value();
  EXPECT_EQ(again.get(), sender.get());
  EXPECT_TRUE(
      log.Contains("Reusing an existing audio transceiver for AddTrack"));
  EXPECT_EQ(transceiver->direction(), MD_SENDRECV);
  EXPECT_EQ(manager_->ListTransceiversInternal().size(), 1u);

  // Once it has sent, a new transceiver is made.
  manager_->RemoveTrack(again.get());
  transceiver->set_current_direction(MD_SENDONLY);
  auto a3 = AudioTrack::Create("a3");
  manager_->AddTrack(a3.get(), SendTrackInit(), {}, {});
  EXPECT_EQ(manager_->ListTransceiversInternal().size(), 2u);
}

TEST_F(RtpTransmissionManagerTest, UnifiedPlanDuplicateTrackIdGetsUuid) {
  Make(true);
  auto a = AudioTrack::Create("same");
  auto v = VideoTrack::Create("same");
  manager_->AddTrack(a.get(), SendTrackInit(), {}, {});
  auto second = manager_->AddTrack(v.get(), SendTrackInit(), {}, {}).value();
  EXPECT_NE(second->id(), "same");
  EXPECT_EQ(second->id().size(), 36u);
  EXPECT_EQ(usage_, RtpTransmissionManager::AUDIO_ADDED |
                        RtpTransmissionManager::VIDEO_ADDED);
}

TEST_F(RtpTransmissionManagerTest, AddTransceiverChecksAndReuse) {
  Make(true);
  RtpTransceiverInit init;
  init.send_encodings.resize(2);
  init.send_encodings[0].ssrc = 1;
  auto refused =
      manager_->AddTransceiver(MEDIA_TYPE_AUDIO, nullptr, init, true);
  EXPECT_EQ(refused.error().type(), RTCErrorType::UNSUPPORTED_PARAMETER);
  EXPECT_STREQ(refused.error().message(),
               "Attempted to create an encoder with more than 1 encoding "
               "parameter.");
  init.send_encodings.resize(1);
  refused = manager_->AddTransceiver(MEDIA_TYPE_AUDIO, nullptr, init, true);
  EXPECT_STREQ(refused.error().message(),
               "Attempted to set an unimplemented parameter of RtpParameters.");
  init.send_encodings[0].ssrc.reset();
  init.send_encodings[0].extra_text = "rid";
  refused = manager_->AddTransceiver(MEDIA_TYPE_AUDIO, nullptr, init, true);
  EXPECT_EQ(refused.error().type(), RTCErrorType::UNSUPPORTED_PARAMETER);
  EXPECT_TRUE(manager_->ListTransceiversInternal().empty());

  RtpTransceiverInit recvonly;
  recvonly.direction = MD_RECVONLY;
  auto made =
      manager_->AddTransceiver(MEDIA_TYPE_AUDIO, nullptr, recvonly, true);
  ASSERT_TRUE(made.ok());
  EXPECT_EQ(made.value()->sender()->id().size(), 36u);
  EXPECT_EQ(made.value()->direction(), MD_RECVONLY);
  EXPECT_EQ(observer_.renegotiations, 1);

  // SetDirection through the transceiver asks for negotiation once.
  made.value()->SetDirection(MD_INACTIVE);
  made.value()->SetDirection(MD_INACTIVE);
  EXPECT_EQ(negotiation_needed_, 1);

  made.value()->set_direction(MD_RECVONLY);
  auto track = AudioTrack::Create("mic");
  auto sender = manager_->AddTrack(track.get(), SendTrackInit(), {}, {});
  EXPECT_EQ(sender.value().get(), made.value()->sender().get());
  EXPECT_EQ(made.value()->direction(), MD_SENDRECV);
}

TEST_F(RtpTransmissionManagerTest, PlanBAddAndRemove) {
  Make(false);
  engine_->AddFakeAudioSend(12);
  auto a = AudioTrack::Create("a");
  auto refused =
      manager_->AddTrack(a.get(), SendTrackInit(), {"s1", "s2"}, std::nullopt);
  EXPECT_EQ(refused.error().type(), RTCErrorType::UNSUPPORTED_OPERATION);
  EXPECT_STREQ(refused.error().message(),
               "AddTrack with more than one stream is not supported with Plan "
               "B semantics.");
  EXPECT_FALSE(manager_->HasRtpSender(MEDIA_TYPE_AUDIO));

  auto sender = manager_->AddTrack(a.get(), SendTrackInit(), {}, 12u).value();
  EXPECT_EQ(sender->id(), "a");
  ASSERT_EQ(sender->stream_ids().size(), 1u);
  EXPECT_EQ(sender->stream_ids()[0].size(), 36u);
  EXPECT_TRUE(manager_->HasRtpSender(MEDIA_TYPE_AUDIO));
  EXPECT_FALSE(manager_->HasRtpSender(MEDIA_TYPE_VIDEO));
  EXPECT_FALSE(manager_->HasRtpSender(MEDIA_TYPE_DATA));
  auto* audio = manager_->GetAudioTransceiver().get();
  EXPECT_EQ(audio->sender_internal()->track_id(), 12u);

  SendTrackInit video_init;
  video_init.layers.resize(2);
  video_init.layers[1].max_bitrate_bps = 800000;
  video_init.extra_layers.resize(3);
  auto v = VideoTrack::Create("v");
  auto video_sender =
      manager_->AddTrack(v.get(), video_init, {"m"}, {}).value();
  ASSERT_EQ(video_sender->init_send_encodings().size(), 2u);
  EXPECT_EQ(video_sender->init_send_encodings()[1].max_bitrate_bps, 800000);

  ASSERT_TRUE(manager_->RemoveTrack(sender.get()).ok());
  EXPECT_EQ(observer_.renegotiations, 1);
  RTCError again = manager_->RemoveTrack(sender.get());
  EXPECT_EQ(again.type(), RTCErrorType::INVALID_PARAMETER);
  EXPECT_STREQ(again.message(), "Couldn't find sender a to remove.");
  engine_->journal.Take();
}

// Each layer becomes a default encoding with the layer's settings; only the
// extra (sub-stream) list carries the layer index, and nothing else of the
// encoding is touched.
TEST(RtpTransmissionManagerLayers, EncodingsCarryTheLayerSettings) {
  SendLayer layer;
  layer.max_bitrate_bps = 1200000;
  layer.max_framerate = 24;
  layer.active = false;
  layer.width = 1280;
  layer.height = 720;
  layer.stream_setting_0 = 7;
  layer.layer_setting_3 = 31;
  layer.layer_flag_1 = true;
  layer.codec_name = "H264";
  layer.stream_mode = 1;
  layer.degradation_preference = 2;
  layer.engine_flag = false;
  layer.layer_index = 2;
  SendLayer plain;

  struct Case {
    bool extra;
    std::optional<int> layer_index;
  };
  for (const Case& c : {Case{false, std::nullopt}, Case{true, 2}}) {
    SCOPED_TRACE(c.extra);
    std::vector<RtpEncodingParameters> encodings =
        RtpTransmissionManager::EncodingsFromLayers({layer, plain}, c.extra);
    ASSERT_EQ(encodings.size(), 2u);
    RtpEncodingParameters expected;
    expected.max_bitrate_bps = 1200000;
    expected.max_framerate = 24;
    expected.active = false;
    expected.width = 1280;
    expected.height = 720;
    expected.stream_setting_0 = 7;
    expected.layer_setting_3 = 31;
    expected.layer_flag_1 = true;
    expected.codec_name = "H264";
    expected.stream_mode = 1;
    expected.degradation_preference = 2;
    expected.engine_flag = false;
    expected.layer_index = c.layer_index;
    EXPECT_TRUE(encodings[0] == expected);
    EXPECT_EQ(encodings[0].layer_index, c.layer_index);
    EXPECT_TRUE(encodings[1] == RtpEncodingParameters());
  }
  EXPECT_TRUE(RtpTransmissionManager::EncodingsFromLayers({}, true).empty());
}

TEST_F(RtpTransmissionManagerTest, AudioAddTrackRewritesTheMLineMode) {
  Make(true);
  auto* context = engine_->global_context();
  ASSERT_NE(context, nullptr);
  SendTrackInit zero;
  zero.mline_mode = 0;
  auto a = AudioTrack::Create("a");
  manager_->AddTrack(a.get(), zero, {}, {});
  EXPECT_FALSE(context->mline_mode);
  auto v = VideoTrack::Create("v");
  manager_->AddTrack(v.get(), SendTrackInit(), {}, {});
  EXPECT_FALSE(context->mline_mode);  // video leaves it
  auto b = AudioTrack::Create("b");
  manager_->AddTrack(b.get(), SendTrackInit(), {}, {});  // unset: mode 1
  EXPECT_TRUE(context->mline_mode);
}

TEST_F(RtpTransmissionManagerTest, CreateSenderByKind) {
  Make(false);
  rtc::test::CapturingLogSink log;
  EXPECT_EQ(manager_->CreateSender("data", ""), nullptr);
  EXPECT_TRUE(
      log.Contains("No stream_id specified for sender. Generated stream ID: "));
  EXPECT_TRUE(log.Contains("CreateSender called with invalid kind: data"));
  auto sender = manager_->CreateSender("video", "stream");
  ASSERT_NE(sender, nullptr);
  EXPECT_EQ(sender->stream_ids(), std::vector<std::string>{"stream"});
  EXPECT_EQ(sender->track(), nullptr);
  EXPECT_TRUE(manager_->HasRtpSender(MEDIA_TYPE_VIDEO));
  EXPECT_EQ(usage_, 0);
}

TEST_F(RtpTransmissionManagerTest, LookupsByMidAndIndex) {
  Make(true);
  auto t = manager_
               ->AddTransceiver(MEDIA_TYPE_VIDEO, nullptr, RtpTransceiverInit(),
                                false)
               .value();
  EXPECT_EQ(manager_->FindTransceiverByMid("0"), nullptr);
  t->set_mid(std::string("0"));
  t->set_mline_index(3);
  EXPECT_EQ(manager_->FindTransceiverByMid("0").get(), t.get());
  EXPECT_EQ(manager_->FindTransceiverByMLineIndex(3).get(), t.get());
  EXPECT_EQ(manager_->FindTransceiverByMLineIndex(0), nullptr);
  EXPECT_EQ(manager_->FindReceiverById(t->receiver()->id()).get(),
            t->receiver().get());
  EXPECT_EQ(observer_.renegotiations, 0);
  manager_->Close();
  EXPECT_EQ(manager_->Observer(), nullptr);
}

class TrackObserver : public PeerConnectionObserver {
 public:
  void OnAddTrack(
      rtc::scoped_refptr<RtpReceiverInterface> receiver,
      const std::vector<rtc::scoped_refptr<MediaStream>>& streams) override {
    added.push_back(receiver->id() + "@" + streams[0]->id());
  }
  void OnRemoveTrack(
      rtc::scoped_refptr<RtpReceiverInterface> receiver) override {
    removed.push_back(receiver->id());
  }
  std::vector<std::string> added;
  std::vector<std::string> removed;
};

TEST_F(RtpTransmissionManagerTest, PlanBRemoteSendersMakeBoundReceivers) {
  TrackObserver observer;
  manager_ = std::make_unique<RtpTransmissionManager>(
      false, rtc::Thread::Current(), worker_.get(),
      [this](int32_t event) { usage_ |= event; }, &observer, engine_.get(),
      [] {});
  manager_->AddPlanBTransceiver(
      rtc::make_ref_counted<RtpTransceiver>(MEDIA_TYPE_AUDIO));
  manager_->AddPlanBTransceiver(
      rtc::make_ref_counted<RtpTransceiver>(MEDIA_TYPE_VIDEO));
  engine_->AddFakeAudioReceive(21, true);
  engine_->AddFakeVideoReceive(22, true);
  auto stream = MediaStream::Create("remote");
  RtpTransmissionManager::TrackInfo audio{21, "remote", "ra", 0};
  RtpTransmissionManager::TrackInfo video{22, "remote", "rv", 2};
  manager_->OnRemoteSenderAdded(audio, stream);
  manager_->OnRemoteSenderAdded(video, stream);
  EXPECT_EQ(observer.added,
            (std::vector<std::string>{"ra@remote", "rv@remote"}));
  EXPECT_EQ(stream->GetAudioTracks().size(), 1u);
  EXPECT_EQ(stream->GetVideoTracks().size(), 1u);
  auto* audio_transceiver = manager_->GetAudioTransceiver().get();
  ASSERT_EQ(audio_transceiver->receivers().size(), 1u);
  EXPECT_EQ(audio_transceiver->receiver_internal()->track_id(), 21u);

  manager_->OnRemoteSenderRemoved(audio, stream.get());
  EXPECT_EQ(observer.removed, std::vector<std::string>{"ra"});
  EXPECT_TRUE(stream->GetAudioTracks().empty());
  EXPECT_TRUE(audio_transceiver->receivers().empty());
  rtc::test::CapturingLogSink log;
  manager_->OnRemoteSenderRemoved(audio, stream.get());
  EXPECT_TRUE(log.Contains("RtpReceiver for track with id ra doesn't exist"));
  EXPECT_EQ(observer.removed.size(), 1u);
  engine_->journal.Take();
}

TEST_F(RtpTransmissionManagerTest, PlanBLocalStreamsAndDescription) {
  Make(false);
  engine_->AddFakeAudioSend(31);
  auto stream = MediaStream::Create("local");
  auto track = AudioTrack::Create("mic");
  manager_->AddAudioTrack(track.get(), stream.get(), std::nullopt);
  auto sender = manager_->FindSenderForTrack(track.get());
  ASSERT_NE(sender, nullptr);
  EXPECT_EQ(sender->stream_ids(), std::vector<std::string>{"local"});
  auto other = MediaStream::Create("other");
  manager_->AddAudioTrack(track.get(), other.get(), std::nullopt);
  EXPECT_EQ(sender->stream_ids(), std::vector<std::string>{"other"});
  EXPECT_EQ(manager_->GetSendersInternal().size(), 1u);

  rtc::test::CapturingLogSink log;
  manager_->OnLocalSenderAdded({31, "desc", "mic", 2});
  EXPECT_TRUE(log.Contains("unexpected media type"));
  manager_->OnLocalSenderAdded({31, "desc", "nobody", 0});
  EXPECT_TRUE(log.Contains(
      "An unknown RtpSender with id nobody has been configured in the local "
      "description"));
  manager_->OnLocalSenderAdded({31, "desc", "mic", 1});
  auto* internal = manager_->GetAudioTransceiver()->sender_internal();
  EXPECT_EQ(internal->track_id(), 31u);
  EXPECT_EQ(sender->stream_ids(), std::vector<std::string>{"desc"});
  manager_->OnLocalSenderRemoved({31, "desc", "mic", 0});
  EXPECT_EQ(internal->track_id(), 0u);

  manager_->RemoveAudioTrack(track.get(), stream.get());
  EXPECT_FALSE(manager_->HasRtpSender(MEDIA_TYPE_AUDIO));
  manager_->RemoveAudioTrack(track.get(), stream.get());
  EXPECT_TRUE(log.Contains("RtpSender for track with id mic doesn't exist"));
  engine_->journal.Take();
}

}  // namespace rtp_transmission_manager_test_impl
}  // namespace vexo
