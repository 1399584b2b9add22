#include "pc/rtp/rtp_sender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/rtc/ref_counted_object.h"
#include "base/rtc/thread.h"
#include "media_engine/tracks/nbr_track_event_relay.h"
#include "pc/media_stream/local_audio_source.h"
#include "tests/base/rtc/util_test_log_sink.h"
#include "tests/pc/pc_test_drain.h"
#include "tests/pc/rtp_test_engine.h"

namespace vexo {
namespace rtp_sender_test_impl {

using rtp_test::RecordingMediaEngine;
using Entries = std::vector<std::string>;

class RtpSenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    worker_ = rtc::Thread::Create();
    worker_->SetName("pc_worker_thread", nullptr);
    worker_->Start();
    engine_ = std::make_unique<RecordingMediaEngine>(worker_.get());
  }
  void TearDown() override {
    EXPECT_TRUE(engine_->journal.off_worker().empty())
        << engine_->journal.off_worker().front();
    engine_.reset();
    worker_->Stop();
  }
  rtc::scoped_refptr<AudioRtpSender> MakeAudio() {
    return AudioRtpSender::Create(worker_.get(), "a-sender", engine_.get());
  }
  rtc::scoped_refptr<VideoRtpSender> MakeVideo() {
    return VideoRtpSender::Create(worker_.get(), "v-sender", engine_.get());
  }
  Entries Take() { return engine_->journal.Take(); }

  std::unique_ptr<rtc::Thread> worker_;
  std::unique_ptr<RecordingMediaEngine> engine_;
};

// The mute state of the send track through a sender's life, for both kinds:
// the audio clear unmutes, the video clear mutes.
TEST_F(RtpSenderTest, AudioSendTrackFollowsTrackAndTrackId) {
  engine_->AddFakeAudioSend(5);
  engine_->AddFakeAudioSend(6);
  auto sender = MakeAudio();
  auto track = AudioTrack::Create("mic");

  ASSERT_TRUE(sender->SetTrack(track.get()));
  EXPECT_EQ(Take(), Entries{});  // no track id yet

  sender->SetSsrc(5);
  EXPECT_EQ(Take(), Entries{"AST5.set_mute:0"});
  sender->SetSsrc(5);  // same id: nothing
  EXPECT_EQ(Take(), Entries{});

  track->set_enabled(false);
  EXPECT_EQ(Take(), Entries{"AST5.set_mute:1"});
  track->set_enabled(false);
  EXPECT_EQ(Take(), Entries{});

  // Moving to another send track clears the old one first.
  sender->SetSsrc(6);
  EXPECT_EQ(Take(), (Entries{"AST5.set_mute:0", "AST6.set_mute:1"}));

  // Detaching clears (unmutes) the send track.
  ASSERT_TRUE(sender->SetTrack(nullptr));
  EXPECT_EQ(Take(), Entries{"AST6.set_mute:0"});
  EXPECT_EQ(sender->attachment_number(), 0);
}

TEST_F(RtpSenderTest, AudioSetSsrcZeroUnmutesThePreviousTrackOnly) {
  engine_->AddFakeAudioSend(3);
  auto sender = MakeAudio();
  auto track = AudioTrack::Create("mic");
  track->set_enabled(false);
  sender->SetTrack(track.get());
  sender->SetSsrc(3);
  EXPECT_EQ(Take(), Entries{"AST3.set_mute:1"});
  sender->SetSsrc(0);
  EXPECT_EQ(Take(), Entries{"AST3.set_mute:0"});
  EXPECT_EQ(sender->track_id(), 0u);
}

TEST_F(RtpSenderTest, VideoSendTrackMutesOnClearAndIgnoresSetSsrc) {
  engine_->AddFakeVideoSend(8, /*params_flag=*/true);
  auto sender = MakeVideo();
  auto track = VideoTrack::Create("cam");
  sender->SetSsrc(8);
  EXPECT_EQ(Take(), Entries{});  // flag set: no session id, no mute change

  ASSERT_TRUE(sender->SetTrack(track.get()));
  EXPECT_EQ(Take(), Entries{"VST8.set_mute:0"});
  track->set_enabled(false);
  EXPECT_EQ(Take(), Entries{"VST8.set_mute:1"});
  track->set_content_hint(ContentHint::kText);
  EXPECT_EQ(Take(), Entries{"VST8.set_mute:1"});

  ASSERT_TRUE(sender->SetTrack(nullptr));
  EXPECT_EQ(Take(), Entries{"VST8.set_mute:1"});
}

TEST_F(RtpSenderTest, VideoSetSsrcPostsSessionIdUnlessTheTrackFlagIsSet) {
  engine_->AddFakeVideoSend(2, /*params_flag=*/false);
  auto sender = MakeVideo();
  sender->set_publish_event_session_id(41);
  EXPECT_EQ(Take(), Entries{});  // no track id yet
  sender->SetSsrc(2);
  EXPECT_EQ(Take(), Entries{"VST2.set_publish_event_session_id:41"});
  sender->set_publish_event_session_id(42);
  EXPECT_EQ(Take(), Entries{"VST2.set_publish_event_session_id:42"});

  // A missing send track: the flag stays true and the step logs.
  rtc::test::CapturingLogSink log;
  sender->SetSsrc(9);
  EXPECT_TRUE(log.Contains("video send track not found, id:9"));
}

TEST_F(RtpSenderTest, SetTrackRefusesWrongKindAndStoppedSenders) {
  auto audio = MakeAudio();
  auto video = MakeVideo();
  auto audio_track = AudioTrack::Create("a");
  auto video_track = VideoTrack::Create("v");
  rtc::test::CapturingLogSink log;
  EXPECT_FALSE(audio->SetTrack(video_track.get()));
  EXPECT_TRUE(
      log.Contains("SetTrack called on audio RtpSender with video track"));
  EXPECT_FALSE(video->SetTrack(audio_track.get()));
  EXPECT_TRUE(
      log.Contains("SetTrack called on video RtpSender with audio track"));
  EXPECT_EQ(audio->track(), nullptr);

  ASSERT_TRUE(audio->SetTrack(audio_track.get()));
  audio->Stop();
  EXPECT_FALSE(audio->SetTrack(nullptr));
  EXPECT_TRUE(log.Contains("SetTrack can't be called on a stopped RtpSender"));
  // The track stays until destruction; the sender no longer observes it.
  EXPECT_EQ(audio->track().get(), audio_track.get());
  EXPECT_EQ(audio_track->observer_count(), 0u);
}

TEST_F(RtpSenderTest, AttachmentNumbersComeFromOneSequence) {
  auto audio = MakeAudio();
  auto video = MakeVideo();
  auto a = AudioTrack::Create("a");
  auto v = VideoTrack::Create("v");
  audio->SetTrack(a.get());
  int first = audio->attachment_number();
  video->SetTrack(v.get());
  int second = video->attachment_number();
  audio->SetTrack(a.get());
  int third = audio->attachment_number();
  EXPECT_GT(first, 0);
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(third, second + 1);
}

TEST_F(RtpSenderTest, SsrcAsksTheSendTrackOnTheWorker) {
  engine_->AddFakeAudioSend(4);
  engine_->answers[4].ssrc = 0xabcdef;
  auto sender = MakeAudio();
  EXPECT_EQ(sender->ssrc(), 0u);  // id 0 names no track
  sender->SetSsrc(4);
  Take();
  EXPECT_EQ(sender->ssrc(), 0xabcdefu);
  EXPECT_EQ(Take(), Entries{"AST4.ssrc"});
}

TEST_F(RtpSenderTest, DtmfIsNeverPossible) {
  engine_->AddFakeAudioSend(1);
  auto sender = MakeAudio();
  EXPECT_FALSE(sender->CanInsertDtmf());
  EXPECT_FALSE(sender->InsertDtmf(1, 100));
  sender->SetSsrc(1);
  EXPECT_FALSE(sender->CanInsertDtmf());
  EXPECT_FALSE(sender->InsertDtmf(1, 100));
  auto video = MakeVideo();
  EXPECT_EQ(video->GetDtmfSender(), nullptr);
}

TEST_F(RtpSenderTest, DestroyedSignalFiresOnDestruction) {
  struct Listener : public rtc::SignalReceiver {
    void OnDestroyed() { ++calls; }
    int calls = 0;
  } listener;
  {
    auto sender = MakeAudio();
    sender->GetOnDestroyedSignal()->Connect(&listener, &Listener::OnDestroyed);
  }
  EXPECT_EQ(listener.calls, 1);
}

// ----- Parameters -----

TEST_F(RtpSenderTest, TransactionIdsAreCheckedAgainstTheLastRead) {
  auto sender = MakeAudio();
  RtpParameters p;
  RTCError e = sender->SetParameters(p);
  EXPECT_EQ(e.type(), RTCErrorType::INVALID_STATE);
  EXPECT_STREQ(e.message(),
               "Failed to set parameters since getParameters() has never been "
               "called on this sender");

  RtpParameters first = sender->GetParameters();
  RtpParameters second = sender->GetParameters();
  EXPECT_NE(first.transaction_id, second.transaction_id);
  EXPECT_EQ(sender->SetParameters(first).type(),
            RTCErrorType::INVALID_MODIFICATION);
  EXPECT_TRUE(sender->SetParameters(second).ok());
  // Without a track id the id stays valid.
  EXPECT_TRUE(sender->SetParameters(second).ok());

  RtpParameters unimplemented = second;
  unimplemented.encodings[0].extra_text = "rid0";
  EXPECT_EQ(sender->SetParameters(unimplemented).type(),
            RTCErrorType::UNSUPPORTED_PARAMETER);

  sender->Stop();
  EXPECT_EQ(sender->SetParameters(second).type(), RTCErrorType::INVALID_STATE);
  EXPECT_TRUE(sender->GetParameters().transaction_id.empty());
}

TEST_F(RtpSenderTest, WriteWithoutTrackIdChecksAndReplacesInitialParameters) {
  auto sender = MakeVideo();
  RtpParameters p = sender->GetParameters();
  p.encodings[0].max_bitrate_bps = 500000;
  ASSERT_TRUE(sender->SetParameters(p).ok());
  EXPECT_EQ(sender->init_send_encodings()[0].max_bitrate_bps, 500000);

  rtc::test::CapturingLogSink log;
  RtpParameters bad = p;
  bad.encodings.push_back(RtpEncodingParameters());
  RTCError e = sender->SetParameters(bad);
  EXPECT_EQ(e.type(), RTCErrorType::INVALID_MODIFICATION);
  EXPECT_TRUE(log.Contains(
      "Attempted to set RtpParameters with different encoding count "
      "(INVALID_MODIFICATION)"));
  EXPECT_EQ(sender->init_send_encodings().size(), 1u);
}

TEST_F(RtpSenderTest, WriteWithTrackIdGoesToTheSendTrack) {
  engine_->AddFakeAudioSend(3);
  engine_->AddFakeVideoSend(4, true);
  auto audio = MakeAudio();
  auto video = MakeVideo();
  audio->SetSsrc(3);
  video->SetSsrc(4);

  RtpParameters p = audio->GetParameters();
  EXPECT_TRUE(audio->SetParameters(p).ok());
  EXPECT_FALSE(audio->last_transaction_id().has_value());
  engine_->answers[3].update_result = 7;
  p = audio->GetParameters();
  RTCError e = audio->SetParameters(p);
  EXPECT_EQ(e.type(), RTCErrorType::INTERNAL_ERROR);
  EXPECT_STREQ(e.message(), "failed to set parameters with error 7");

  // Missing audio send track: code 1, the id is used up.
  audio->SetSsrc(30);
  p = audio->GetParameters();
  e = audio->SetParameters(p);
  EXPECT_STREQ(e.message(), "failed to set parameters with error 1");
  EXPECT_EQ(audio->SetParameters(p).type(), RTCErrorType::INVALID_STATE);

  // Missing video send track: the id stays valid.
  video->SetSsrc(40);
  p = video->GetParameters();
  e = video->SetParameters(p);
  EXPECT_STREQ(e.message(), "track not found, id:40");
  EXPECT_EQ(video->SetParameters(p).type(), RTCErrorType::INTERNAL_ERROR);
  EXPECT_STREQ(video->SetParameters(p).message(), "track not found, id:40");
  Take();
}

TEST_F(RtpSenderTest, WriteWhileTheWorkerQuitsIsNotReportedAsSuccess) {
  for (int kind = 0; kind < 2; ++kind) {
    // A sender whose worker thread stops taking work: its steps never run.
    auto quitting = rtc::Thread::Create();
    quitting->Start();
    RecordingMediaEngine engine(quitting.get());
    rtc::scoped_refptr<RtpSenderBase> sender;
    if (kind == 0)
      sender = AudioRtpSender::Create(quitting.get(), "a", &engine);
    else
      sender = VideoRtpSender::Create(quitting.get(), "v", &engine);
    sender->SetSsrc(3);
    RtpParameters p = sender->GetParameters();
    quitting->Stop();
    RTCError e = sender->SetParameters(p);
    EXPECT_EQ(e.type(), RTCErrorType::INTERNAL_ERROR) << kind;
    EXPECT_STREQ(e.message(), "worker thread not running") << kind;
  }
}

TEST_F(RtpSenderTest, EncodingModeSetsDegradationPreference) {
  engine_->AddFakeVideoSend(6, true);
  engine_->answers[6].parameters.encodings.resize(2);
  auto sender = MakeVideo();
  EXPECT_FALSE(sender->UpdateVideoEncodingMode(3));  // no track id
  sender->SetSsrc(6);
  Take();
  struct Case {
    int mode;
    const char* entry;
  } cases[] = {
      {3, "VST6.update_rtp_parameters:1,1,1"},
      {4, "VST6.update_rtp_parameters:1,1,1"},
      {0, "VST6.update_rtp_parameters:2,2,2"},
      {2, "VST6.update_rtp_parameters:2,2,2"},
      {5, "VST6.update_rtp_parameters:2,2,2"},
      {-1, "VST6.update_rtp_parameters:2,2,2"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(sender->UpdateVideoEncodingMode(c.mode)) << c.mode;
    EXPECT_EQ(Take(), (Entries{"VST6.get_parameters", c.entry})) << c.mode;
  }
  engine_->answers[6].update_result = 2;
  EXPECT_FALSE(sender->UpdateVideoEncodingMode(3));
  EXPECT_FALSE(MakeAudio()->UpdateVideoEncodingMode(3));
  Take();
}

struct CheckCase {
  const char* name;
  void (*mutate)(RtpParameters* p);
  RTCErrorType type;
  const char* message;
};

RtpParameters TwoEncodings() {
  RtpParameters p;
  p.encodings.resize(2);
  p.encodings[0].ssrc = 11;
  p.encodings[1].ssrc = 12;
  return p;
}

TEST(RtpParametersCheckTest, CheckRtpParametersChangeTable) {
  const CheckCase cases[] = {
      {"unchanged", [](RtpParameters*) {}, RTCErrorType::NONE, ""},
      {"count", [](RtpParameters* p) { p->encodings.pop_back(); },
       RTCErrorType::INVALID_MODIFICATION,
       "Attempted to set RtpParameters with different encoding count"},
      {"rtcp", [](RtpParameters* p) { p->rtcp.cname = "x"; },
       RTCErrorType::INVALID_MODIFICATION,
       "Attempted to set RtpParameters with modified RTCP parameters"},
      {"extensions",
       [](RtpParameters* p) { p->header_extensions.emplace_back("urn:x", 1); },
       RTCErrorType::INVALID_MODIFICATION,
       "Attempted to set RtpParameters with modified header extensions"},
      {"ssrc", [](RtpParameters* p) { p->encodings[1].ssrc.reset(); },
       RTCErrorType::INVALID_MODIFICATION,
       "Attempted to set RtpParameters with modified SSRC"},
      {"priority zero",
       [](RtpParameters* p) { p->encodings[0].bitrate_priority = 0; },
       RTCErrorType::INVALID_RANGE,
       "Attempted to set RtpParameters bitrate_priority to an invalid number. "
       "bitrate_priority must be > 0."},
      {"priority nan",
       [](RtpParameters* p) {
         p->encodings[0].bitrate_priority = std::nan("");
       },
       RTCErrorType::NONE, ""},
      {"max below min",
       [](RtpParameters* p) {
         p->encodings[0].max_bitrate_bps = 1000;
         p->encodings[0].min_bitrate_bps = 2000;
       },
       RTCErrorType::INVALID_RANGE,
       "Attempted to set RtpParameters min bitrate larger than max bitrate."},
      {"max alone",
       [](RtpParameters* p) { p->encodings[0].max_bitrate_bps = 1000; },
       RTCErrorType::NONE, ""},
      {"min alone",
       [](RtpParameters* p) { p->encodings[0].min_bitrate_bps = 2000; },
       RTCErrorType::NONE, ""},
      {"layers 5 first",
       [](RtpParameters* p) {
         p->encodings[0].num_temporal_layers = 5;
         p->encodings[1].num_temporal_layers = 2;
       },
       RTCErrorType::INVALID_RANGE,
       "Attempted to set RtpParameters num_temporal_layers to an invalid "
       "number."},
      {"layers 0",
       [](RtpParameters* p) { p->encodings[0].num_temporal_layers = 0; },
       RTCErrorType::INVALID_RANGE,
       "Attempted to set RtpParameters num_temporal_layers to an invalid "
       "number."},
      {"layers differ",
       [](RtpParameters* p) {
         p->encodings[0].num_temporal_layers = 2;
         p->encodings[1].num_temporal_layers = 3;
       },
       RTCErrorType::INVALID_MODIFICATION,
       "Attempted to set RtpParameters num_temporal_layers at encoding layer "
       "i: 1 to a different value than other encoding layers."},
      {"layers equal",
       [](RtpParameters* p) {
         p->encodings[0].num_temporal_layers = 4;
         p->encodings[1].num_temporal_layers = 4;
       },
       RTCErrorType::NONE, ""},
  };
  for (const CheckCase& c : cases) {
    RtpParameters initial = TwoEncodings();
    RtpParameters changed = initial;
    c.mutate(&changed);
    RTCError e = CheckRtpParametersChange(initial, changed);
    EXPECT_EQ(e.type(), c.type) << c.name;
    EXPECT_STREQ(e.message(), c.message) << c.name;
  }
}

TEST(RtpParametersCheckTest, UnimplementedParameterTable) {
  struct Case {
    const char* name;
    void (*mutate)(RtpParameters* p);
    bool unimplemented;
  } cases[] = {
      {"plain", [](RtpParameters*) {}, false},
      {"mid", [](RtpParameters* p) { p->extra_id_text = "0"; }, true},
      {"payload type",
       [](RtpParameters* p) { p->encodings[0].extra_int_0 = 96; }, true},
      {"fec",
       [](RtpParameters* p) { p->encodings[1].fec = RtpFecParameters(); },
       true},
      {"rtx",
       [](RtpParameters* p) { p->encodings[0].rtx = RtpRtxParameters(); },
       true},
      {"rid", [](RtpParameters* p) { p->encodings[0].extra_text = "r"; }, true},
      {"scale", [](RtpParameters* p) { p->encodings[0].extra_double_0 = 2.0; },
       true},
      {"dependency rids",
       [](RtpParameters* p) { p->encodings[1].extra_text_list = {"r"}; }, true},
      {"first priority",
       [](RtpParameters* p) { p->encodings[0].bitrate_priority = 2.0; }, false},
      {"second priority",
       [](RtpParameters* p) { p->encodings[1].bitrate_priority = 2.0; }, true},
      {"second network priority",
       [](RtpParameters* p) { p->encodings[1].extra_priority = 0.5; }, true},
      {"second priority nan",
       [](RtpParameters* p) {
         p->encodings[1].bitrate_priority = std::nan("");
       },
       true},
  };
  for (const auto& c : cases) {
    RtpParameters p = TwoEncodings();
    c.mutate(&p);
    EXPECT_EQ(HasUnimplementedRtpParameter(p), c.unimplemented) << c.name;
  }
}

// ----- Send-track parameter records -----

TEST_F(RtpSenderTest, AudioFillSendTrackParamsMovesTheInitialEncodings) {
  auto sender = MakeAudio();
  std::vector<RtpEncodingParameters> encodings(2);
  encodings[1].max_bitrate_bps = 64000;
  sender->set_init_send_encodings(encodings);
  auto input = std::shared_ptr<VexoAudioInputStream>(
      reinterpret_cast<VexoAudioInputStream*>(new int(0)),
      [](VexoAudioInputStream* p) { delete reinterpret_cast<int*>(p); });
  sender->SetAudioSource(input);
  nbr::AudioSendTrackParams record;
  ASSERT_TRUE(sender->FillSendTrackParams(&record));
  ASSERT_EQ(record.rtp_parameters.encodings.size(), 2u);
  EXPECT_EQ(record.rtp_parameters.encodings[1].max_bitrate_bps, 64000);
  EXPECT_EQ(record.event_relay, sender->event_relay());
  EXPECT_EQ(record.external_input_stream, input);
  EXPECT_TRUE(sender->init_send_encodings().empty());
  nbr::VideoSendTrackParams wrong;
  EXPECT_FALSE(sender->FillSendTrackParams(&wrong));
}

class FakeVideoSource : public VideoTrackSource {
 public:
  FakeVideoSource() : VideoTrackSource(false) {}
  bool is_screencast() const override { return screencast; }
  std::optional<bool> needs_denoising() const override { return true; }
  bool screencast = false;

 protected:
  VideoSourceBase* source() override { return nullptr; }
};

TEST_F(RtpSenderTest, VideoFillSendTrackParamsTable) {
  struct Case {
    ContentHint hint;
    bool source_screencast;
    bool expected_screencast;
  } cases[] = {
      {ContentHint::kNone, false, false}, {ContentHint::kNone, true, true},
      {ContentHint::kFluid, true, false}, {ContentHint::kDetailed, false, true},
      {ContentHint::kText, false, true},
  };
  for (const Case& c : cases) {
    auto source = rtc::make_ref_counted<FakeVideoSource>();
    source->screencast = c.source_screencast;
    auto track = VideoTrack::Create("cam", source, worker_.get());
    track->set_content_hint(c.hint);
    auto sender = MakeVideo();
    std::vector<RtpEncodingParameters> encodings(2);
    encodings[0].max_bitrate_bps = 300000;
    sender->set_init_send_encodings(encodings);
    sender->set_init_second_encodings(std::vector<RtpEncodingParameters>(3));
    sender->SetTrack(track.get());

    nbr::VideoSendTrackParams record;
    record.encodings.resize(1);
    record.encodings[0].ssrc = 777;
    ASSERT_TRUE(sender->FillSendTrackParams(&record));
    EXPECT_EQ(record.encodings[0].ssrc, 777u);
    EXPECT_EQ(record.encodings[0].max_bitrate_bps, 300000);
    EXPECT_EQ(record.second_encodings.size(), 3u);
    EXPECT_EQ(record.video_source, source.get());
    EXPECT_EQ(record.needs_denoising, std::optional<bool>(true));
    EXPECT_EQ(record.is_screencast, std::optional<bool>(c.expected_screencast))
        << static_cast<int>(c.hint);
    // The sender's encoding took the record's SSRC and stays in place.
    ASSERT_EQ(sender->init_send_encodings().size(), 2u);
    EXPECT_EQ(sender->init_send_encodings()[0].ssrc, 777u);
  }
  Take();
}

class TypedEncodedSource : public VideoEncodedSourceInterface {
 public:
  explicit TypedEncodedSource(int32_t type) : type_(type) {}
  int32_t type() const override { return type_; }

 private:
  int32_t type_;
};

TEST_F(RtpSenderTest, EncodedSourceOnlyBeforeTheTrackId) {
  engine_->AddFakeVideoSend(2, true);
  auto sender = MakeVideo();
  auto first = std::make_shared<TypedEncodedSource>(1);
  auto second = std::make_shared<TypedEncodedSource>(2);
  rtc::test::CapturingLogSink log;
  EXPECT_TRUE(sender->SetVideoEncodedSource(first));
  EXPECT_TRUE(log.Contains("set video send type with external type:1"));
  sender->SetSsrc(2);
  EXPECT_FALSE(sender->SetVideoEncodedSource(second));
  nbr::VideoSendTrackParams record;
  sender->FillSendTrackParams(&record);
  EXPECT_EQ(record.encoded_source, first);
  EXPECT_FALSE(MakeAudio()->SetVideoEncodedSource(second));
  EXPECT_FALSE(sender->UpdateVideoSendState(1, 2, true));
  Take();
}

class NullEncryptor : public rtc::FrameEncryptor {
 public:
  int32_t Encrypt(rtc::FrameMediaType,
                  uint32_t ssrc,
                  const uint8_t*,
                  size_t,
                  const uint8_t*,
                  size_t,
                  uint8_t*,
                  size_t,
                  size_t* written) override {
    last_ssrc = ssrc;
    *written = 0;
    return 0;
  }
  uint32_t last_ssrc = 0;
};

TEST_F(RtpSenderTest, EncryptorAdaptorNeedsTrackIdAndKeepsItsStreamIds) {
  engine_->AddFakeAudioSend(5);
  engine_->answers[5].ssrc = 4242;
  auto sender = MakeAudio();
  sender->set_stream_ids({"s1"});
  auto encryptor = rtc::make_ref_counted<NullEncryptor>();
  sender->SetFrameEncryptor(encryptor);
  EXPECT_EQ(sender->GetFrameEncryptor().get(), encryptor.get());
  EXPECT_EQ(sender->encryptor_adaptor(), nullptr);

  sender->SetSsrc(5);
  sender->SetFrameEncryptor(encryptor);
  auto adaptor = sender->encryptor_adaptor();
  ASSERT_NE(adaptor, nullptr);
  sender->set_stream_ids({"s2"});
  auto frame = std::make_shared<nbr::NBRCpuMemory>(4);
  EXPECT_EQ(adaptor->on_audio_stream_encyption("s2", frame), nullptr);
  auto out = adaptor->on_audio_stream_encyption("s1", frame);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->size(), 0u);
  EXPECT_EQ(encryptor->last_ssrc, 4242u);  // asked of the send track

  sender->Stop();
  auto replacement = rtc::make_ref_counted<NullEncryptor>();
  sender->SetFrameEncryptor(replacement);
  EXPECT_EQ(sender->encryptor_adaptor(), adaptor);  // stopped: no new one
  Take();
}

// ----- First packet -----

class FirstPacketRecorder : public FirstPacketObserver {
 public:
  void OnFirstPacketArrived(const std::string& track_id,
                            const std::string& kind,
                            int64_t value) override {
    seen.push_back(track_id + "/" + kind + "/" + std::to_string(value));
  }
  std::vector<std::string> seen;
};

TEST_F(RtpSenderTest, FirstPacketReachesTheTrackOnTheSignalingThread) {
  auto sender = MakeAudio();
  auto track = AudioTrack::Create("mic");
  FirstPacketRecorder recorder;
  track->SetFirstPacketReceived(&recorder);
  sender->SetTrack(track.get());

  // The send track reports from the media engine's event thread.
  std::thread events([relay = sender->event_relay()] {
    auto event = std::make_unique<nbr::NBRTrackEvent>();
    event->kind = 3;
    event->value = 1234;
    relay->OnEvent(1, std::move(event));
  });
  events.join();
  EXPECT_TRUE(recorder.seen.empty());  // posted, not run on the event thread
  test::DrainCurrentThread();
  EXPECT_EQ(recorder.seen, std::vector<std::string>{"mic/audio/1234"});
}

TEST_F(RtpSenderTest, FirstPacketAfterDestructionOrStopReachesNobody) {
  auto track = AudioTrack::Create("mic");
  FirstPacketRecorder recorder;
  track->SetFirstPacketReceived(&recorder);
  {
    auto sender = MakeAudio();
    sender->SetTrack(track.get());
    auto relay = sender->event_relay();
    auto event = std::make_unique<nbr::NBRTrackEvent>();
    event->kind = 3;
    event->value = 9;
    relay->OnEvent(1, std::move(event));
    sender->Stop();
  }
  test::DrainCurrentThread();
  EXPECT_TRUE(recorder.seen.empty());

  auto sender = MakeVideo();
  auto relay = sender->event_relay();
  auto video = VideoTrack::Create("cam");
  video->SetFirstPacketReceived(&recorder);
  sender->SetTrack(video.get());
  auto event = std::make_unique<nbr::NBRTrackEvent>();
  event->kind = 3;
  event->value = 5;
  relay->OnEvent(1, std::move(event));
  sender = nullptr;
  test::DrainCurrentThread();
  EXPECT_TRUE(recorder.seen.empty());
}

}  // namespace rtp_sender_test_impl
}  // namespace vexo
