// The session mux with the streams outside rooms: a push publisher's offer
// becomes its "startPushStream" request and the answer of that request the
// connection's remote description; a subscriber hears the cached offer;
// receive tracks reach sinks that observe them; refused answers and late
// reports of a stream that is gone. A real mux over a scripted peer
// connection on the test engine's worker queue.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pc/media_stream/audio_track.h"
#include "pc/media_stream/video_track.h"
#include "room/session_mux/pc_session_mux.h"
#include "room/stream_manager/rtc_base_stream.h"
#include "room/stream_manager/rtc_publisher.h"
#include "room/stream_manager/rtc_subscriber.h"
#include "tests/room/rtc_stream_test_fixture.h"
#include "tests/room/scripted_peer_connection.h"
#include "tests/support/telemetry_calls.h"

namespace vexo {
namespace pc_session_mux_streams_test {

using rtc_stream_test::MakeStreamDescription;
using rtc_stream_test::StreamTestEngine;
using scripted_pc::ScriptedPeerConnection;

// An offer of the shared connection, with the "a=ssrc" lines given.
std::string Offer(const std::string& audio_lines = "",
                  const std::string& video_lines = "") {
  const std::string transport =
      "c=IN IP4 0.0.0.0\n"
      "a=rtcp:9 IN IP4 0.0.0.0\n"
      "a=ice-ufrag:abcd\n"
      "a=ice-pwd:abcdefghijklmnopqrstuvwx\n"
      "a=fingerprint:sha-256 "
      "AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:"
      "11:22:33:44:55:66:77:88:99\n"
      "a=setup:actpass\n";
  return "v=0\n"
         "o=- 4611731400430051336 2 IN IP4 127.0.0.1\n"
         "s=-\n"
         "t=0 0\n"
         "a=group:BUNDLE audio video\n"
         "a=msid-semantic: WMS\n"
         "m=audio 9 UDP/TLS/RTP/SAVPF 111\n" +
         transport +
         "a=mid:audio\n"
         "a=sendrecv\n"
         "a=rtcp-mux\n"
         "a=rtpmap:111 opus/48000/2\n" +
         audio_lines + "m=video 9 UDP/TLS/RTP/SAVPF 96\n" + transport +
         "a=mid:video\n"
         "a=sendrecv\n"
         "a=rtcp-mux\n"
         "a=rtpmap:96 VP8/90000\n" +
         video_lines;
}

std::string Answer(const std::string& audio_lines = "",
                   const std::string& video_lines = "") {
  std::string text = Offer(audio_lines, video_lines);
  size_t pos;
  while ((pos = text.find("a=setup:actpass")) != std::string::npos)
    text.replace(pos, 15, "a=setup:active");
  return text;
}

std::string SsrcLines(uint32_t ssrc, const std::string& stream_id) {
  const std::string s = std::to_string(ssrc);
  return "a=ssrc:" + s + " cname:c" + s + "\na=ssrc:" + s +
         " msid:" + stream_id + " " + stream_id + "-" + s + "\n";
}

// A stream outside rooms that records what the mux reports to it; the
// record outlives the stream, so a report after its end would show.
struct StreamLog {
  std::vector<std::string> calls;
  std::string offer;
};

class RecordingStream : public RtcBaseStream {
 public:
  RecordingStream(const EngineContextRef& engine,
                  const std::string& key,
                  std::weak_ptr<PCSessionMux> mux,
                  std::shared_ptr<StreamLog> log)
      : RtcBaseStream(engine, 1, MakeStreamDescription(key), std::move(mux)),
        log_(std::move(log)) {}
  ~RecordingStream() override { CloseGuard(); }

  void OnLocalOfferReady(const std::string& stream_key,
                         const std::string& sdp,
                         int error,
                         const std::string& message,
                         const std::string& session_key) override {
    log_->calls.push_back("offer " + stream_key + " " + std::to_string(error) +
                          " " + message + " " + session_key);
    log_->offer = sdp;
  }
  void OnCreateOfferResult(const std::string& stream_key,
                           int failed,
                           const std::string& message) override {
    log_->calls.push_back("create " + stream_key + " " +
                          std::to_string(failed) + " " + message);
  }
  void OnSetDescriptionResult(int local,
                              const std::string& stream_key,
                              int failed,
                              const std::string& message) override {
    log_->calls.push_back(std::string(local ? "local " : "remote ") +
                          stream_key + " " + std::to_string(failed) + " " +
                          message);
  }
  void Start() override {}
  void Stop() override {}
  void SendStartRequest(const std::string&) override {}
  void SendStopRequest() override {}
  void SendUpdateRequest() override {}

 private:
  std::shared_ptr<StreamLog> log_;
};

// A receive sink of a remote media part that also takes the track.
class ObservingSink : public StreamReceiveSink, public TrackObserver {
 public:
  void OnTrackReady(const std::string& stream_id,
                    const MuxTrack& track) override {
    ready.push_back(stream_id);
    last = track;
  }
  std::vector<std::string> ready;
  MuxTrack last;
};

// A receive sink that does not.
class PlainSink : public StreamReceiveSink {};

class PcSessionMuxStreamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mux_ = std::make_shared<PCSessionMux>(engine_.engine());
    mux_->SetPeerConnectionMaker([this](const RTCConfiguration&,
                                        const MuxFactoryOptions&,
                                        PeerConnectionObserver*) {
      pc_ = rtc::scoped_refptr<ScriptedPeerConnection>(
          new rtc::RefCountedObject<ScriptedPeerConnection>());
      return rtc::scoped_refptr<PeerConnectionInterface>(pc_.get());
    });
    // The initial offer, cached by the mux once its task has run.
    engine_.OnWorker([this] {
      mux_->Start();
      pc_->SucceedOffer(Offer());
    });
    engine_.Drain();
    ASSERT_EQ(kOfferIdle, mux_->offer_status());
  }
  void TearDown() override {
    engine_.OnWorker([this] {
      stream_.reset();
      publisher_.reset();
      subscriber_.reset();
      mux_->Stop();
    });
    mux_.reset();
  }

  // Registers a local stream with one audio and one video track.
  void RegisterLocalStream(const std::string& key) {
    engine_.OnWorker([this, key] {
      ASSERT_TRUE(mux_->CreateLocalMediaStream(
          key, VideoTrack::Create(key + "-v"), AudioTrack::Create(key + "-a")));
    });
  }
  // Runs `f` on the worker queue, then the tasks it posted and the tasks
  // those posted (a record's result, then the report to the stream).
  void OnWorker(std::function<void()> f) {
    engine_.OnWorker(std::move(f));
    for (int i = 0; i < 4; ++i)
      engine_.Drain();
  }

  StreamTestEngine engine_;
  std::shared_ptr<PCSessionMux> mux_;
  rtc::scoped_refptr<ScriptedPeerConnection> pc_;
  std::shared_ptr<RtcPublisher> publisher_;
  std::shared_ptr<RtcSubscriber> subscriber_;
  std::unique_ptr<RecordingStream> stream_;
};

TEST_F(PcSessionMuxStreamsTest,
       PushOfferBecomesTheStartRequestAndAnswerApplies) {
  RegisterLocalStream("push-1");
  publisher_ = std::make_shared<RtcPublisher>(
      engine_.engine(), MakeStreamDescription("push-1"), mux_);
  OnWorker([this] {
    publisher_->SetConnection("conn-1", 0);
    publisher_->SetPublishInfo("push-1", "");
  });
  const std::string session = publisher_->description()->pc_session_id;
  ASSERT_EQ(32u, session.size());
  // Both tracks went onto the connection under the stream key; the video
  // as one layer.
  std::vector<ScriptedPeerConnection::AddedTrack> added;
  size_t offers = 0;
  engine_.OnWorker([&] {
    added = pc_->added;
    offers = pc_->offers.size();
  });
  ASSERT_EQ(2u, added.size());
  EXPECT_EQ("push-1-a", added[0].track_id);
  EXPECT_EQ(std::vector<std::string>{"push-1"}, added[0].stream_ids);
  EXPECT_EQ("push-1-v", added[1].track_id);
  EXPECT_TRUE(added[1].with_init);
  EXPECT_EQ(1u, added[1].encodings);
  ASSERT_EQ(1u, offers);
  EXPECT_TRUE(engine_.Requests("startPushStream").empty());

  const std::string offer =
      Offer(SsrcLines(11, "push-1"), SsrcLines(22, "push-1"));
  OnWorker([&] { pc_->SucceedOffer(offer); });
  OnWorker([&] { pc_->SucceedLocal(); });
  std::vector<std::shared_ptr<SignalingRequest>> starts =
      engine_.Requests("startPushStream");
  ASSERT_EQ(1u, starts.size());
  auto start = std::static_pointer_cast<StartPushStreamRequest>(starts[0]);
  EXPECT_EQ(session, start->eventSessionId);
  EXPECT_EQ("push-1", start->streamId);
  EXPECT_EQ("offer", start->sdpInfo.type);
  EXPECT_NE(std::string::npos, start->sdpInfo.sdp.find("a=ssrc:11 msid:push-1"))
      << start->sdpInfo.sdp;

  // The server's answer becomes the connection's remote description.
  Json::Value ack(Json::objectValue);
  ack["code"] = 200;
  ack["relayMessage"]["type"] = "answer";
  ack["relayMessage"]["sdp"] = Answer(SsrcLines(11, "push-1"));
  ack["relayMessage"]["sequenceId"] = 1;
  ack["relayMessage"]["peerConnectionId"] = "pc-1";
  engine_.Ack(kAckStartPushStream, start, CompactJsonText(ack));
  OnWorker([] {});
  std::string remote;
  size_t remote_sets = 0;
  engine_.OnWorker([&] {
    remote_sets = pc_->remote_sets.size();
    remote = pc_->LastRemoteText();
  });
  ASSERT_EQ(1u, remote_sets);
  EXPECT_NE(std::string::npos, remote.find("a=ssrc:11 msid:push-1")) << remote;
  EXPECT_EQ(kStreamAnswered, publisher_->state());

  // The same answer again has a stale sequence id: refused, and the
  // refusal is the stream's failed remote description.
  size_t failed_before = 0;
  for (const TelemetryCall& e : engine_.Telemetry("RtcSetDescriptionMessage"))
    failed_before += ArgInt(e, 0) == 9999 ? 1 : 0;
  engine_.Ack(kAckStartPushStream, start, CompactJsonText(ack));
  OnWorker([] {});
  engine_.OnWorker([&] { remote_sets = pc_->remote_sets.size(); });
  EXPECT_EQ(1u, remote_sets);
  size_t failed_after = 0;
  for (const TelemetryCall& e : engine_.Telemetry("RtcSetDescriptionMessage"))
    failed_after += ArgInt(e, 0) == 9999 ? 1 : 0;
  EXPECT_EQ(failed_before + 1, failed_after);

  // Stopping takes the stream off the connection.
  OnWorker([this] { publisher_->ClearPublishInfo(); });
  bool carried = true;
  std::vector<std::string> removed;
  engine_.OnWorker([&] {
    carried = mux_->HasMediaStream("push-1");
    removed = pc_->removed_streams;
  });
  EXPECT_FALSE(carried);
  EXPECT_EQ(std::vector<std::string>{"push-1"}, removed);
  EXPECT_EQ(1u, engine_.Requests("stopPushStream").size());
}

TEST_F(PcSessionMuxStreamsTest, PlayResultTellsWhetherTheAnswerWasTaken) {
  subscriber_ = std::make_shared<RtcSubscriber>(
      engine_.engine(), MakeStreamDescription("public-5"), mux_);
  OnWorker([this] {
    subscriber_->SetConnection("conn-1", 0);
    subscriber_->StartPlay("public-5", "");
  });
  // The cached offer went out as the pull request.
  std::vector<std::shared_ptr<SignalingRequest>> starts =
      engine_.Requests("startPullStream");
  ASSERT_EQ(1u, starts.size());
  auto start = std::static_pointer_cast<StartPullStreamRequest>(starts[0]);
  EXPECT_EQ("public-5", start->streamId);
  EXPECT_NE(std::string::npos,
            start->sdpInfo.sdp.find("o=- 4611731400430051336"));
  OnWorker([&] { pc_->SucceedLocal(); });

  Json::Value ack(Json::objectValue);
  ack["code"] = 200;
  ack["relayMessage"]["type"] = "answer";
  ack["relayMessage"]["sdp"] = Answer("", SsrcLines(31, "public-5"));
  ack["relayMessage"]["sequenceId"] = 7;
  engine_.Ack(kAckStartPullStream, start, CompactJsonText(ack));
  OnWorker([] {});
  size_t remote_sets = 0;
  engine_.OnWorker([&] { remote_sets = pc_->remote_sets.size(); });
  EXPECT_EQ(1u, remote_sets);
  // The same answer once more is refused by the mux: the play result says
  // that no media will flow from it.
  engine_.Ack(kAckStartPullStream, start, CompactJsonText(ack));
  OnWorker([] {});
  EXPECT_EQ(
      (std::vector<std::pair<std::string, int32_t>>{
          {"public-5", 200}, {"public-5", kPlayPublicStreamAnswerNotApplied}}),
      engine_.PlayResults());

  OnWorker([this] { subscriber_->StopPlay(); });
  bool carried = true;
  engine_.OnWorker([&] { carried = mux_->HasMediaStream("public-5"); });
  EXPECT_FALSE(carried);
  EXPECT_EQ(1u, engine_.Requests("stopPullStream").size());
}

TEST_F(PcSessionMuxStreamsTest, PublishNeedsARegisteredStreamAndAFreeKey) {
  auto log = std::make_shared<StreamLog>();
  stream_ =
      std::make_unique<RecordingStream>(engine_.engine(), "push-2", mux_, log);
  int32_t result = 0;
  OnWorker([&] {
    result =
        mux_->Publish("push-2", stream_.get(), nullptr, nullptr, "key-1", 0);
  });
  EXPECT_EQ(-1, result);
  size_t offers = 1;
  engine_.OnWorker([&] { offers = pc_->offers.size(); });
  EXPECT_EQ(0u, offers);
  EXPECT_TRUE(log->calls.empty());

  RegisterLocalStream("push-2");
  OnWorker([&] {
    result =
        mux_->Publish("push-2", stream_.get(), nullptr, nullptr, "key-1", 0);
  });
  EXPECT_EQ(0, result);
  OnWorker([&] {
    result =
        mux_->Publish("push-2", stream_.get(), nullptr, nullptr, "key-2", 0);
  });
  EXPECT_EQ(-1, result);
  OnWorker([&] { pc_->SucceedOffer(Offer("", SsrcLines(5, "push-2"))); });
  OnWorker([&] { pc_->SucceedLocal(); });
  // Reported under the session key of the publish that was taken.
  EXPECT_EQ((std::vector<std::string>{"create push-2 0 success",
                                      "local push-2 0 success",
                                      "offer push-2 0 success key-1"}),
            log->calls);
  EXPECT_NE(std::string::npos, log->offer.find("a=ssrc:5 msid:push-2"));
}

TEST_F(PcSessionMuxStreamsTest, ASecondPublishOfAWaitingKeySupersedesTheFirst) {
  RegisterLocalStream("push-a");
  RegisterLocalStream("push-b");
  auto first_log = std::make_shared<StreamLog>();
  auto second_log = std::make_shared<StreamLog>();
  auto busy_log = std::make_shared<StreamLog>();
  auto busy = std::make_unique<RecordingStream>(engine_.engine(), "push-a",
                                                mux_, busy_log);
  auto first = std::make_unique<RecordingStream>(engine_.engine(), "push-b",
                                                 mux_, first_log);
  auto second = std::make_unique<RecordingStream>(engine_.engine(), "push-b",
                                                  mux_, second_log);
  OnWorker([&] {
    // "push-a" negotiates; both publishes of "push-b" wait for it.
    ASSERT_EQ(0, mux_->Publish("push-a", busy.get(), nullptr, nullptr, "a", 0));
    ASSERT_EQ(0,
              mux_->Publish("push-b", first.get(), nullptr, nullptr, "b1", 0));
    ASSERT_EQ(0,
              mux_->Publish("push-b", second.get(), nullptr, nullptr, "b2", 0));
    EXPECT_EQ(1u, mux_->pending_op_count());
    // The first of them is gone before the wait ends.
    first.reset();
  });
  OnWorker([&] { pc_->SucceedOffer(Offer(SsrcLines(1, "push-a"))); });
  OnWorker([&] { pc_->SucceedLocal(); });
  // The waiting publish ran with the second stream's observer and key.
  OnWorker([&] { pc_->SucceedOffer(Offer(SsrcLines(2, "push-b"))); });
  OnWorker([&] { pc_->SucceedLocal(); });
  EXPECT_TRUE(first_log->calls.empty());
  EXPECT_EQ((std::vector<std::string>{"create push-b 0 success",
                                      "local push-b 0 success",
                                      "offer push-b 0 success b2"}),
            second_log->calls);
  OnWorker([&] {
    mux_->Unpublish(*MakeStreamDescription("push-a"));
    mux_->Unpublish(*MakeStreamDescription("push-b"));
    busy.reset();
    second.reset();
  });
}

TEST_F(PcSessionMuxStreamsTest, SubscribeHearsTheCachedOfferInTasksOfItsOwn) {
  auto log = std::make_shared<StreamLog>();
  stream_ = std::make_unique<RecordingStream>(engine_.engine(), "public-1",
                                              mux_, log);
  const auto description = MakeStreamDescription("public-1");
  size_t seen_inside = 99;
  int32_t result = -1;
  engine_.OnWorker([&] {
    result =
        mux_->Subscribe(*description, stream_.get(), nullptr, nullptr, "key-s");
    seen_inside = log->calls.size();
  });
  engine_.Drain();
  EXPECT_EQ(0, result);
  // Nothing was reported from inside the call.
  EXPECT_EQ(0u, seen_inside);
  EXPECT_EQ((std::vector<std::string>{"create public-1 0 success",
                                      "local public-1 0 success",
                                      "offer public-1 0 success key-s"}),
            log->calls);
  EXPECT_NE(std::string::npos, log->offer.find("o=- 4611731400430051336"))
      << log->offer;

  // A second subscribe of the carried key is refused.
  OnWorker([&] {
    result =
        mux_->Subscribe(*description, stream_.get(), nullptr, nullptr, "key-t");
  });
  EXPECT_EQ(-1, result);

  // Unsubscribe releases the key: it can be subscribed again.
  OnWorker([&] {
    mux_->Unsubscribe(*description);
    result = mux_->HasMediaStream("public-1") ? 1 : 0;
  });
  EXPECT_EQ(0, result);
  OnWorker([&] {
    result =
        mux_->Subscribe(*description, stream_.get(), nullptr, nullptr, "key-u");
  });
  EXPECT_EQ(0, result);
}

TEST_F(PcSessionMuxStreamsTest, ReceiveTracksReachSinksThatObserveThem) {
  auto log = std::make_shared<StreamLog>();
  stream_ = std::make_unique<RecordingStream>(engine_.engine(), "public-2",
                                              mux_, log);
  const auto description = MakeStreamDescription("public-2");
  auto* video = reinterpret_cast<nbr::NBRVideoReceiveTrackProxyWithInternal*>(
      static_cast<uintptr_t>(0x1000));
  auto* audio = reinterpret_cast<nbr::NBRAudioReceiveTrackProxyWithInternal*>(
      static_cast<uintptr_t>(0x2000));
  // The tracks became ready before the stream was subscribed: cached.
  mux_->OnVideoReceiveTrackReady("public-2", video);
  mux_->OnAudioReceiveTrackReady("public-2", audio);
  ObservingSink video_sink;
  PlainSink audio_sink;
  OnWorker([&] {
    mux_->GetExistingRtpReceiver(*description, &audio_sink, &video_sink);
    mux_->Subscribe(*description, stream_.get(), &audio_sink, &video_sink,
                    "key-r");
  });
  ASSERT_EQ(std::vector<std::string>{"public-2"}, video_sink.ready);
  EXPECT_EQ(video, video_sink.last.video_receive);
  // The sink that takes no tracks left the audio track in the cache.
  EXPECT_TRUE(mux_->HasCachedReceiveTrack("public-2", "audio"));
  EXPECT_FALSE(mux_->HasCachedReceiveTrack("public-2", "video"));
  // A track made after the subscribe goes to the observing sink directly.
  mux_->OnVideoReceiveTrackReady("public-2", video);
  EXPECT_EQ(2u, video_sink.ready.size());
  OnWorker([&] {
    mux_->ReleaseReceiveTrackObserver(&video_sink);
    mux_->Unsubscribe(*description);
  });
}

TEST_F(PcSessionMuxStreamsTest, ReportsOfAStreamThatIsGoneAreDropped) {
  auto log = std::make_shared<StreamLog>();
  const auto description = MakeStreamDescription("public-3");
  engine_.OnWorker([&] {
    auto stream = std::make_unique<RecordingStream>(engine_.engine(),
                                                    "public-3", mux_, log);
    ASSERT_EQ(0, mux_->Subscribe(*description, stream.get(), nullptr, nullptr,
                                 "key-g"));
    // The stream ends before the reports run.
  });
  OnWorker([] {});
  EXPECT_TRUE(log->calls.empty());
  OnWorker([&] { mux_->Unsubscribe(*description); });
}

TEST_F(PcSessionMuxStreamsTest, AnswersOutsideTheMuxOrderAreRefused) {
  auto log = std::make_shared<StreamLog>();
  stream_ = std::make_unique<RecordingStream>(engine_.engine(), "public-4",
                                              mux_, log);
  const auto description = MakeStreamDescription("public-4");
  OnWorker([&] {
    mux_->Subscribe(*description, stream_.get(), nullptr, nullptr, "key-a");
  });
  // The cached offer becomes the local description: answers can apply.
  OnWorker([&] { pc_->SucceedLocal(); });
  log->calls.clear();
  struct Case {
    const char* name;
    uint32_t sequence_id;
    bool incremental;
    bool applied;
  } cases[] = {
      {"first full answer", 4, false, true},
      {"older full answer", 3, false, false},
      {"same full answer", 4, false, false},
      {"sequence id beyond the mux's range", 0x80000000u, false, false},
      {"newer full answer", 5, false, true},
      {"first incremental answer", 1, true, true},
      {"stale incremental answer", 1, true, false},
  };
  for (const Case& c : cases) {
    size_t before = 0;
    size_t after = 0;
    log->calls.clear();
    OnWorker([&] {
      before = pc_->remote_sets.size();
      mux_->SetRemoteSdp(Answer("", SsrcLines(9, "public-4")), *description,
                         c.sequence_id, "pc-1", c.incremental, 0, 3);
      after = pc_->remote_sets.size();
    });
    EXPECT_EQ(c.applied ? before + 1 : before, after) << c.name;
    if (c.applied) {
      EXPECT_TRUE(log->calls.empty()) << c.name;
    } else {
      EXPECT_EQ(std::vector<std::string>{"remote public-4 1 answer refused"},
                log->calls)
          << c.name;
    }
  }
  OnWorker([&] { mux_->Unsubscribe(*description); });
}

}  // namespace pc_session_mux_streams_test
}  // namespace vexo
