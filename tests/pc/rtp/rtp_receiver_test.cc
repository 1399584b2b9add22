#include "pc/rtp/rtp_receiver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/rtc/thread.h"
#include "media_engine/tracks/nbr_track_event_relay.h"
#include "tests/base/rtc/util_test_log_sink.h"
#include "tests/pc/pc_test_drain.h"
#include "tests/pc/rtp_test_engine.h"

namespace vexo {
namespace rtp_receiver_test_impl {

using rtp_test::RecordingMediaEngine;
using Entries = std::vector<std::string>;

class RtpReceiverTest : public ::testing::Test {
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
    test::DrainCurrentThread();
    engine_.reset();
    worker_->Stop();
  }
  rtc::scoped_refptr<AudioRtpReceiver> MakeAudio(
      std::vector<std::string> ids = {"s1"}) {
    return AudioRtpReceiver::Create(worker_.get(), "a-recv", ids,
                                    engine_.get());
  }
  rtc::scoped_refptr<VideoRtpReceiver> MakeVideo(
      std::vector<std::string> ids = {"s1"}) {
    return VideoRtpReceiver::Create(worker_.get(), "v-recv", ids,
                                    engine_.get());
  }
  Entries Take() { return engine_->journal.Take(); }

  std::unique_ptr<rtc::Thread> worker_;
  std::unique_ptr<RecordingMediaEngine> engine_;
};

// Records the events that reach it.
class EventRecorder : public nbr::NBRTrackEventObserver {
 public:
  void OnEvent(int32_t kind,
               std::unique_ptr<nbr::NBRTrackEvent> event) override {
    seen.push_back(std::to_string(kind) + ":" + std::to_string(event->kind));
  }
  std::vector<std::string> seen;
};

class RecordSink : public AudioTrackSinkInterface {
 public:
  void OnData(const void* data,
              int bits,
              int rate,
              size_t channels,
              size_t frames) override {
    calls.push_back("data:" + std::to_string(data != nullptr) + "," +
                    std::to_string(bits) + "," + std::to_string(rate) + "," +
                    std::to_string(channels) + "," + std::to_string(frames));
  }
  void OnDataRecord(const AudioSinkData& data) override {
    calls.push_back("record:" + std::to_string(data.samples_per_channel));
  }
  std::vector<std::string> calls;
};

void SendEvent(nbr::NBRReceiveTrackEventRelay* relay,
               int32_t kind,
               int64_t value) {
  relay->OnEvent(1, std::make_unique<nbr::NBRTrackEvent>(kind, value));
}

TEST_F(RtpReceiverTest, AudioBindingPushesVolumeAndSessionId) {
  engine_->AddFakeAudioReceive(4, /*params_flag=*/false);
  auto receiver = MakeAudio();
  receiver->set_subscribe_event_session_id(17);
  EXPECT_EQ(Take(), Entries{});  // unbound
  receiver->SetTrackId(4);
  EXPECT_EQ(Take(), (Entries{"ART4.set_output_volume:1",
                             "ART4.set_subscribe_event_session_id:17"}));
  receiver->SetTrackId(4);  // same id: nothing
  EXPECT_EQ(Take(), Entries{});

  // A track whose flag is set gets nothing at binding.
  engine_->AddFakeAudioReceive(5, /*params_flag=*/true);
  receiver->SetTrackId(5);
  EXPECT_EQ(Take(), Entries{});
}

TEST_F(RtpReceiverTest, AudioVolumeFollowsEnabledAndStop) {
  engine_->AddFakeAudioReceive(4, true);
  auto receiver = MakeAudio();
  receiver->SetTrackId(4);
  auto track = receiver->audio_track();
  track->set_enabled(false);
  EXPECT_EQ(Take(), Entries{"ART4.set_output_volume:0"});
  receiver->source()->SetVolume(0.5);  // disabled: stored only
  EXPECT_EQ(Take(), Entries{});
  track->set_enabled(true);
  EXPECT_EQ(Take(), Entries{"ART4.set_output_volume:0.5"});
  receiver->source()->SetOutputDirection(1, 2, 3, 4);
  EXPECT_EQ(Take(), Entries{"ART4.set_output_direction:2,4,1,3"});
  receiver->Stop();
  EXPECT_EQ(Take(), Entries{"ART4.set_output_volume:0"});
  receiver->Stop();
  EXPECT_EQ(Take(), Entries{});
}

TEST_F(RtpReceiverTest, AudioUnboundLogsAndSkipsTheEngine) {
  auto receiver = MakeAudio();
  rtc::test::CapturingLogSink log;
  receiver->source()->SetVolume(0.3);
  EXPECT_TRUE(
      log.Contains("AudioRtpReceiver::OnSetVolume: No audio channel exists."));
  receiver->audio_track()->set_enabled(false);
  EXPECT_TRUE(
      log.Contains("AudioRtpReceiver::Reconfigure: No audio channel exists."));
  EXPECT_EQ(receiver->GetParameters(), RtpParameters());
  EXPECT_FALSE(receiver->SetParameters(RtpParameters()));
  EXPECT_TRUE(receiver->GetSources().empty());
  EXPECT_FALSE(receiver->SetVideoRender(nullptr));
  EXPECT_EQ(Take(), Entries{});
}

TEST_F(RtpReceiverTest, JitterDelayIsTruncatedToSixteenBits) {
  engine_->AddFakeAudioReceive(4, true);
  engine_->AddFakeVideoReceive(5, true);
  auto audio = MakeAudio();
  auto video = MakeVideo();
  audio->SetTrackId(4);
  video->SetTrackId(5);
  Take();
  struct Case {
    double delay;
    const char* value;
  } cases[] = {{1234.9, "1234"},
               {70000.0, "4464"},
               {0.0, "0"},
               {65535.0, "65535"},
               {65536.0, "0"}};
  for (const Case& c : cases) {
    audio->SetJitterBufferMinimumDelay(c.delay);
    video->SetJitterBufferMinimumDelay(c.delay);
    EXPECT_EQ(
        Take(),
        (Entries{
            std::string("ART4.set_jitter_buffer_minimum_delay:") + c.value,
            std::string("VRT5.set_jitter_buffer_minimum_delay:") + c.value}))
        << c.delay;
  }
  audio->SetJitterBufferMinimumDelay(std::nullopt);
  EXPECT_EQ(Take(), Entries{});
  audio->Stop();
  Take();
  audio->SetJitterBufferMinimumDelay(10.0);
  EXPECT_EQ(Take(), Entries{});
}

TEST_F(RtpReceiverTest, AudioRelayChainsBehindTheTrackRelay) {
  engine_->AddFakeAudioReceive(4, true);
  auto* track_relay = engine_->audio_receive_relay(4);
  EventRecorder earlier;
  track_relay->set_event_observer(&earlier);

  auto receiver = MakeAudio();
  RecordSink sink;
  receiver->audio_track()->AddSink(&sink);
  receiver->SetTrackId(4);
  EventRecorder own;
  receiver->SetEventObserver(&own);

  // The first decoded frame feeds the remote source one empty record; the
  // event is passed on to the receiver's observer.
  SendEvent(track_relay, 3, 0);
  EXPECT_EQ(sink.calls, (std::vector<std::string>{"data:0,16,16000,1,1024",
                                                  "record:1024"}));
  EXPECT_EQ(own.seen, std::vector<std::string>{"1:3"});

  // Unbinding clears the track relay's observer altogether.
  receiver->SetTrackId(0);
  EXPECT_EQ(track_relay->event_observer(), nullptr);
  EXPECT_EQ(receiver->event_relay(), nullptr);
  SendEvent(track_relay, 2, 0);
  EXPECT_EQ(own.seen.size(), 1u);
  EXPECT_TRUE(earlier.seen.empty());
  Take();
}

TEST_F(RtpReceiverTest, AudioRelayKeepsAnEarlierObserverBehindIt) {
  engine_->AddFakeAudioReceive(4, true);
  auto* track_relay = engine_->audio_receive_relay(4);
  EventRecorder earlier;
  track_relay->set_event_observer(&earlier);
  auto receiver = MakeAudio();
  receiver->SetTrackId(4);
  SendEvent(track_relay, 2, 0);
  EXPECT_EQ(earlier.seen, std::vector<std::string>{"1:2"});
}

class FirstPacketRecorder : public StreamFirstPacketObserver {
 public:
  void OnFirstPacketArrived(const std::string& stream_id,
                            const std::string& track_id,
                            const std::string& kind,
                            int64_t value) override {
    seen.push_back(stream_id + "/" + track_id + "/" + kind + "/" +
                   std::to_string(value));
  }
  std::vector<std::string> seen;
};

TEST_F(RtpReceiverTest, FirstPacketReachesTheStreamsOnTheSignalingThread) {
  engine_->AddFakeAudioReceive(4, true);
  engine_->AddFakeVideoReceive(5, true);
  auto audio = MakeAudio({"s1"});
  auto video = MakeVideo({"s2"});
  FirstPacketRecorder recorder;
  audio->streams()[0]->SetFirstPacketObserver(&recorder);
  video->streams()[0]->SetFirstPacketObserver(&recorder);
  audio->SetTrackId(4);
  video->SetTrackId(5);
  Take();

  std::thread events([this] {
    SendEvent(engine_->audio_receive_relay(4), 0, 111);
    SendEvent(engine_->video_receive_relay(5), 0, 222);
  });
  events.join();
  EXPECT_TRUE(recorder.seen.empty());
  test::DrainCurrentThread();
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{"s1/a-recv/audio/111",
                                                     "s2/v-recv/video/222"}));
}

class ReceiverObserverRecorder : public nbr::NBRReceiverObserver {
 public:
  void OnFirstPacketReceived(int32_t media_type) override {
    seen.push_back(media_type);
  }
  std::vector<int32_t> seen;
};

// The receiver observer is told once, with the media type, through the
// audio receiver's own relay and the video track's relay; an observer set
// while unbound is dropped, one set after the first packet is told at once.
TEST_F(RtpReceiverTest, ReceiverObserverToldOfTheFirstPacketOnce) {
  engine_->AddFakeAudioReceive(4, true);
  engine_->AddFakeVideoReceive(5, true);
  auto audio = MakeAudio();
  auto video = MakeVideo();
  ReceiverObserverRecorder dropped;
  audio->SetObserver(&dropped);
  video->SetObserver(&dropped);
  audio->SetTrackId(4);
  video->SetTrackId(5);
  ReceiverObserverRecorder audio_seen;
  ReceiverObserverRecorder video_seen;
  audio->SetObserver(&audio_seen);
  video->SetObserver(&video_seen);
  SendEvent(engine_->audio_receive_relay(4), 0, 10);
  SendEvent(engine_->audio_receive_relay(4), 0, 11);
  SendEvent(engine_->video_receive_relay(5), 0, 20);
  EXPECT_EQ(audio_seen.seen, std::vector<int32_t>{0});
  EXPECT_EQ(video_seen.seen, std::vector<int32_t>{1});
  EXPECT_TRUE(dropped.seen.empty());

  ReceiverObserverRecorder late;
  video->SetObserver(&late);
  EXPECT_EQ(late.seen, std::vector<int32_t>{1});
  video->SetObserver(nullptr);
  audio->SetObserver(nullptr);
  test::DrainCurrentThread();
  Take();
}

TEST_F(RtpReceiverTest, VideoCallbackIsRemovedOnStopAndUnbinding) {
  engine_->AddFakeVideoReceive(5, true);
  auto* relay = engine_->video_receive_relay(5);
  FirstPacketRecorder recorder;
  {
    auto video = MakeVideo({"s"});
    video->streams()[0]->SetFirstPacketObserver(&recorder);
    video->SetTrackId(5);
    video->Stop();
    EXPECT_EQ(video->track_relay(), nullptr);
  }
  // The relay outlives the receiver; its value arrives later.
  SendEvent(relay, 0, 5);
  test::DrainCurrentThread();
  EXPECT_TRUE(recorder.seen.empty());

  engine_->AddFakeVideoReceive(6, true);
  auto* relay6 = engine_->video_receive_relay(6);
  {
    auto video = MakeVideo({"s"});
    video->SetTrackId(6);
    video->SetTrackId(0);
  }
  SendEvent(relay6, 0, 5);
  test::DrainCurrentThread();
  Take();
}

TEST_F(RtpReceiverTest, VideoBindingSetsSinkAndRendersAreOnlyForBound) {
  engine_->AddFakeVideoReceive(5, false);
  auto video = MakeVideo();
  EXPECT_FALSE(video->SetVideoRender(nullptr));  // unbound: no step
  video->set_subscribe_event_session_id(3);
  EXPECT_EQ(Take(), Entries{});
  video->SetTrackId(5);
  EXPECT_EQ(Take(), (Entries{"VRT5.set_video_sink:sink",
                             "VRT5.set_subscribe_event_session_id:3"}));
  // The same id repeats the whole binding.
  video->SetTrackId(5);
  EXPECT_EQ(Take(), (Entries{"VRT5.set_video_sink:sink",
                             "VRT5.set_subscribe_event_session_id:3"}));
  // A track with a render keeps it.
  engine_->answers[5].has_render = true;
  video->SetTrackId(5);
  EXPECT_EQ(Take(), Entries{"VRT5.set_subscribe_event_session_id:3"});

  EXPECT_TRUE(video->SetVideoDecodeController(nullptr));
  engine_->answers[5].render_result = 4;
  EXPECT_FALSE(video->SetVideoRender(nullptr));
  Take();
  nbr::NBRVideoSubscribeParams params;
  params.max_width = 640;
  video->UpdateSubscribeParams(params);
  EXPECT_EQ(Take(), Entries{"VRT5.update_subscribe_params:640"});
  video->Stop();
  EXPECT_EQ(Take(), (Entries{"VRT5.set_video_render:null",
                             "VRT5.set_video_encoded_sink:null"}));
  EXPECT_EQ(video->source()->state(), SourceState::kEnded);
}

TEST_F(RtpReceiverTest, VideoUnboundStepsLogAndStopWarns) {
  auto video = MakeVideo();
  rtc::test::CapturingLogSink log;
  video->UpdateSubscribeParams(nbr::NBRVideoSubscribeParams());
  EXPECT_TRUE(log.Contains("video recv track not found, id: 0"));
  video->Stop();
  EXPECT_TRUE(log.Contains("VideoRtpReceiver::Stop: No video channel exists."));
  EXPECT_TRUE(video->stopped());
}

TEST_F(RtpReceiverTest, StreamsFollowSetStreams) {
  auto audio = MakeAudio({"a", "b"});
  auto a = audio->streams()[0];
  auto b = audio->streams()[1];
  EXPECT_EQ(audio->stream_ids(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(a->GetAudioTracks().size(), 1u);

  auto c = MediaStream::Create("c");
  std::vector<rtc::scoped_refptr<MediaStreamInterface>> next = {
      b, rtc::scoped_refptr<MediaStreamInterface>(c)};
  audio->SetStreams(next);
  EXPECT_TRUE(a->GetAudioTracks().empty());
  EXPECT_EQ(b->GetAudioTracks().size(), 1u);
  EXPECT_EQ(c->GetAudioTracks().size(), 1u);
  EXPECT_EQ(audio->stream_ids(), (std::vector<std::string>{"b", "c"}));
}

TEST_F(RtpReceiverTest, AttachmentNumbersAreSharedAndIncreasing) {
  auto a = MakeAudio();
  auto v = MakeVideo();
  auto a2 = MakeAudio();
  EXPECT_EQ(v->attachment_number(), a->attachment_number() + 1);
  EXPECT_EQ(a2->attachment_number(), v->attachment_number() + 1);
}

TEST_F(RtpReceiverTest, RemoteTrackEndsWhenTheReceiverGoes) {
  rtc::scoped_refptr<AudioTrack> track;
  {
    engine_->AddFakeAudioReceive(4, true);
    auto receiver = MakeAudio();
    receiver->SetTrackId(4);
    track = receiver->audio_track();
    EXPECT_EQ(track->state(), TrackState::kLive);
  }
  // The tap went with the receiver; its end is posted to this thread.
  test::DrainCurrentThread();
  EXPECT_EQ(track->state(), TrackState::kEnded);
  Take();
}

TEST_F(RtpReceiverTest, DecryptorAdaptorOnlyForBoundRunningReceivers) {
  engine_->AddFakeAudioReceive(4, true);
  auto receiver = MakeAudio({"s1"});
  receiver->SetFrameDecryptor(nullptr);
  EXPECT_EQ(receiver->decryptor_adaptor(), nullptr);
  receiver->SetTrackId(4);
  receiver->SetFrameDecryptor(nullptr);
  ASSERT_NE(receiver->decryptor_adaptor(), nullptr);
  auto* adaptor = static_cast<ReceiverDecryptorAdaptorBase*>(
      receiver->decryptor_adaptor().get());
  EXPECT_EQ(adaptor->stream_ids(), std::vector<std::string>{"s1"});
  Take();
}

}  // namespace rtp_receiver_test_impl
}  // namespace vexo
