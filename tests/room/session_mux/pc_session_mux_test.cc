// The session mux over a scripted peer connection: negotiation states,
// pending operations, answer ordering, stale results, the receive-track
// and first-packet caches and the ICE notifications. Tasks that the mux
// posts to its worker queue are collected and run when a test says so.
#include "room/session_mux/pc_session_mux.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/message_bus.h"
#include "base/engine/task_thread.h"
#include "pc/media_stream/audio_track.h"
#include "pc/media_stream/video_track.h"
#include "room/connection/ice_connection_manager_engine_info.h"
#include "rtc/util/logsdk/log_report.h"
#include "stats/traces/callback_records.h"
#include "tests/room/scripted_peer_connection.h"
#include "tests/support/telemetry_calls.h"

namespace vexo {
namespace pc_session_mux_test {

using scripted_pc::ScriptedPeerConnection;

// A Plan B offer as the shared connection makes it: one audio and one video
// section, transport lines included.
std::string MuxOffer(const std::string& ssrc_lines_audio = "",
                     const std::string& ssrc_lines_video = "",
                     const std::string& wms = "") {
  return "v=0\n"
         "o=- 4611731400430051336 2 IN IP4 127.0.0.1\n"
         "s=-\n"
         "t=0 0\n"
         "a=group:BUNDLE audio video\n"
         "a=msid-semantic: WMS" +
         wms +
         "\n"
         "m=audio 9 UDP/TLS/RTP/SAVPF 111\n"
         "c=IN IP4 0.0.0.0\n"
         "a=rtcp:9 IN IP4 0.0.0.0\n"
         "a=candidate:1 1 udp 2122260223 127.0.0.1 50000 typ host\n"
         "a=ice-ufrag:abcd\n"
         "a=ice-pwd:abcdefghijklmnopqrstuvwx\n"
         "a=ice-options:trickle\n"
         "a=fingerprint:sha-256 "
         "AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:"
         "11:22:33:44:55:66:77:88:99\n"
         "a=setup:actpass\n"
         "a=mid:audio\n"
         "a=sendrecv\n"
         "a=rtcp-mux\n"
         "a=rtpmap:111 opus/48000/2\n" +
         ssrc_lines_audio +
         "m=video 9 UDP/TLS/RTP/SAVPF 96\n"
         "c=IN IP4 0.0.0.0\n"
         "a=rtcp:9 IN IP4 0.0.0.0\n"
         "a=ice-ufrag:abcd\n"
         "a=ice-pwd:abcdefghijklmnopqrstuvwx\n"
         "a=fingerprint:sha-256 "
         "AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:"
         "11:22:33:44:55:66:77:88:99\n"
         "a=setup:actpass\n"
         "a=mid:video\n"
         "a=sendrecv\n"
         "a=rtcp-mux\n"
         "a=rtpmap:96 VP8/90000\n" +
         ssrc_lines_video;
}

// The server's answer carrying the streams' "a=ssrc" lines.
std::string MuxAnswer(const std::string& audio_lines,
                      const std::string& video_lines,
                      const std::string& wms) {
  std::string text = MuxOffer(audio_lines, video_lines, wms);
  size_t pos;
  while ((pos = text.find("a=setup:actpass")) != std::string::npos)
    text.replace(pos, 15, "a=setup:active");
  return text;
}

std::string SsrcLines(uint32_t ssrc,
                      const std::string& stream_id,
                      const std::string& kind) {
  std::string s = std::to_string(ssrc);
  return "a=ssrc:" + s + " cname:c" + s + "\na=ssrc:" + s +
         " msid:" + stream_id + " " + stream_id + "-" + kind + "\n";
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class RecordingSdpObserver : public StreamSdpObserver {
 public:
  void OnLocalSdp(const std::string& stream_id,
                  const std::string& sdp,
                  int32_t code,
                  const std::string& message,
                  const std::string& pc_session_id,
                  const std::string& event_session_id,
                  const std::string& /*conn_id*/) override {
    calls.push_back("local " + stream_id + " " + std::to_string(code) + " " +
                    message + " " + event_session_id);
    last_sdp = sdp;
    last_pc_session = pc_session_id;
  }
  void OnCreateSessionDescription(const std::string& stream_id,
                                  int32_t code,
                                  const std::string& message,
                                  const std::string& pc_session_id,
                                  const std::string& event_session_id,
                                  const std::string& /*conn_id*/) override {
    calls.push_back("create " + stream_id + " " + std::to_string(code) + " " +
                    message + " " + event_session_id);
    last_pc_session = pc_session_id;
  }
  void OnSetSessionDescription(bool is_local,
                               const std::string& stream_id,
                               int32_t code,
                               const std::string& message,
                               const std::string& pc_session_id,
                               const std::string& event_session_id,
                               const std::string& /*conn_id*/) override {
    calls.push_back(std::string(is_local ? "set-local " : "set-remote ") +
                    stream_id + " " + std::to_string(code) + " " + message +
                    " " + event_session_id);
    last_pc_session = pc_session_id;
  }
  std::vector<std::string> calls;
  std::string last_sdp;
  std::string last_pc_session;
};

class RecordingTrackObserver : public TrackObserver {
 public:
  void OnFirstPacket(const std::string& stream_id,
                     int64_t value,
                     const std::string& /*pc_session_id*/,
                     const std::string& event_session_id,
                     const std::string& /*conn_id*/) override {
    calls.push_back("first " + stream_id + " " + std::to_string(value) + " " +
                    event_session_id);
  }
  void OnPrepareTrack(const std::string& stream_id,
                      const MuxTrack& /*track*/) override {
    calls.push_back("prepare " + stream_id);
  }
  void OnTrackReady(const std::string& stream_id,
                    const MuxTrack& track) override {
    calls.push_back("ready " + stream_id);
    last_track = track;
  }
  void OnTrackRemove(const std::string& stream_id) override {
    calls.push_back("remove " + stream_id);
  }
  void FillSendTrackInit(const std::string& /*stream_id*/,
                         SendTrackInit* init) override {
    init->layers.resize(layers);
  }
  size_t layers = 0;
  std::vector<std::string> calls;
  MuxTrack last_track;
};

class RecordingListener : public SessionMuxListener {
 public:
  void OnIceStateChanged(int32_t state, bool flag) override {
    ice.emplace_back(state, flag);
  }
  void OnOfferCreated(int32_t code,
                      const std::string& sdp,
                      const std::string& text) override {
    offers.push_back(std::to_string(code) + "|" + sdp + "|" + text);
  }
  void OnRemoteAudioVolume(const RemoteAudioVolumeReport& report) override {
    volumes.push_back(report.total_raw_volume);
  }
  std::vector<std::pair<int32_t, bool>> ice;
  std::vector<std::string> offers;
  std::vector<int32_t> volumes;
};

class PcSessionMuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mux_ = std::make_shared<PCSessionMux>();
    mux_->SetTaskPoster(
        [this](std::function<void()> task) { tasks_.push_back(task); });
    mux_->SetPeerConnectionMaker([this](const RTCConfiguration& config,
                                        const MuxFactoryOptions& options,
                                        PeerConnectionObserver*) {
      config_ = config;
      factory_options_ = options;
      pc_ = rtc::scoped_refptr<ScriptedPeerConnection>(
          new rtc::RefCountedObject<ScriptedPeerConnection>());
      made_.push_back(pc_);
      return rtc::scoped_refptr<PeerConnectionInterface>(pc_.get());
    });
    mux_->SetListener(&listener_);
    mux_->SetConnId("conn-1");
  }

  void RunTasks() {
    while (!tasks_.empty()) {
      std::function<void()> task = tasks_.front();
      tasks_.pop_front();
      task();
    }
  }

  // Starts the mux and completes its initial offer.
  void StartIdle() {
    mux_->Start();
    ASSERT_EQ(1u, pc_->offers.size());
    pc_->SucceedOffer(MuxOffer());
    RunTasks();
    ASSERT_EQ(kOfferIdle, mux_->offer_status());
  }

  // Makes a local stream with one audio and one video track.
  void MakeLocalStream(const std::string& id) {
    ASSERT_TRUE(
        mux_->CreateLocalMediaStream(id, VideoTrack::Create(id + "-video"),
                                     AudioTrack::Create(id + "-audio")));
  }

  // Subscribes `id` on a mux with a cached offer and applies the local
  // description, leaving the connection in have-local-offer.
  void SubscribeWithLocalOffer(const std::string& id,
                               StreamSdpObserver* observer,
                               TrackObserver* audio = nullptr,
                               TrackObserver* video = nullptr) {
    ASSERT_EQ(0, mux_->Subscribe(id, observer, audio, video, "ev-" + id));
    if (!pc_->local_sets.empty()) {
      pc_->SucceedLocal();
      RunTasks();
    }
  }

  std::shared_ptr<PCSessionMux> mux_;
  std::deque<std::function<void()>> tasks_;
  rtc::scoped_refptr<ScriptedPeerConnection> pc_;
  std::vector<rtc::scoped_refptr<ScriptedPeerConnection>> made_;
  RTCConfiguration config_;
  MuxFactoryOptions factory_options_;
  RecordingListener listener_;
};

TEST_F(PcSessionMuxTest, StartMakesOneBundledConnectionAndAnInitialOffer) {
  mux_->Start();
  ASSERT_TRUE(pc_);
  EXPECT_EQ(1, config_.bundle_mode);
  EXPECT_EQ("conn-1", pc_->conn_id);
  EXPECT_EQ(32u, mux_->GetPcSessionId().size());
  ASSERT_EQ(1u, pc_->offer_options.size());
  EXPECT_EQ(1, pc_->offer_options[0].offer_to_receive_audio);
  EXPECT_EQ(1, pc_->offer_options[0].num_simulcast_layers);
  EXPECT_EQ(kOfferCreating, mux_->offer_status());

  pc_->SucceedOffer(MuxOffer());
  EXPECT_EQ(kOfferCreating, mux_->offer_status()) << "result waits for task";
  RunTasks();
  EXPECT_EQ(kOfferIdle, mux_->offer_status());
  // The cached offer is filtered for signaling.
  EXPECT_FALSE(mux_->offer_sdp().empty());
  EXPECT_FALSE(Contains(mux_->offer_sdp(), "a=ice-pwd"));
  EXPECT_FALSE(Contains(mux_->offer_sdp(), "a=candidate"));
  EXPECT_FALSE(Contains(mux_->offer_sdp(), "a=fingerprint"));
  ASSERT_EQ(1u, listener_.offers.size());
  EXPECT_EQ("0|" + mux_->offer_sdp() + "|", listener_.offers[0]);

  // A reset closes the connection and starts a new session.
  std::string first_session = mux_->GetPcSessionId();
  ScriptedPeerConnection* first = pc_.get();
  mux_->Reset();
  EXPECT_TRUE(first->closed);
  EXPECT_NE(first, pc_.get());
  EXPECT_NE(first_session, mux_->GetPcSessionId());
  EXPECT_TRUE(mux_->offer_sdp().empty());
  EXPECT_EQ(-1, mux_->last_seq_id());
}

TEST_F(PcSessionMuxTest, VolumeIntervalReachesEveryNewConnection) {
  EXPECT_EQ(-1, mux_->audio_volume_report_interval_ms());
  mux_->Start();
  EXPECT_TRUE(pc_->volume_intervals.empty()) << "-1 is not handed on";
  // A live connection gets a new interval at once, and every connection of
  // a later reset gets it too.
  mux_->SetReportAudioVolumeParameters(200);
  EXPECT_EQ(200, mux_->audio_volume_report_interval_ms());
  EXPECT_EQ(std::vector<int32_t>{200}, pc_->volume_intervals);
  mux_->Reset();
  EXPECT_EQ(std::vector<int32_t>{200}, pc_->volume_intervals);
  mux_->SetReportAudioVolumeParameters(0);
  mux_->Reset();
  EXPECT_TRUE(pc_->volume_intervals.empty()) << "0 is not handed on";
}

// The volume indication interval drives the peer connection's volume
// report: short intervals are raised to the minimum, 0 or less ends it.
TEST_F(PcSessionMuxTest, VolumeIndicationIntervalDrivesTheVolumeReport) {
  mux_->Start();
  const struct {
    int32_t interval;
    int32_t handed;
  } kCases[] = {{300, 300}, {20, 100}, {0, 0}, {-7, 0}};
  for (const auto& c : kCases) {
    pc_->volume_intervals.clear();
    mux_->SetAudioVolumeIndicationInterval(c.interval);
    EXPECT_EQ(mux_->audio_volume_indication_interval(), c.handed);
    EXPECT_EQ(pc_->volume_intervals, std::vector<int32_t>{c.handed})
        << c.interval;
  }
  // A connection made after the indication was set gets its period.
  mux_->SetAudioVolumeIndicationInterval(250);
  mux_->Reset();
  EXPECT_EQ(pc_->volume_intervals, std::vector<int32_t>{250});
}

TEST(PcSessionMuxEngineTest, StartTakesTheEnginesRealTimeThread) {
  const int64_t id = EngineContextRegistry::Create();
  EngineContextRef engine(id);
  auto mux = std::make_shared<PCSessionMux>(engine);
  mux->SetTaskPoster([](std::function<void()>) {});
  mux->SetPeerConnectionMaker([](const RTCConfiguration&,
                                 const MuxFactoryOptions&,
                                 PeerConnectionObserver*) {
    return rtc::scoped_refptr<PeerConnectionInterface>(
        new rtc::RefCountedObject<ScriptedPeerConnection>());
  });
  // Without component 24 the reference stays empty.
  mux->Start();
  EXPECT_EQ(nullptr, mux->task_runner().lock());
  auto thread = std::make_shared<TaskThread>();
  engine.SetComponent(kSlotRtcWorkerThread, thread);
  mux->Stop();
  mux->Start();
  EXPECT_EQ(thread, mux->task_runner().lock());
  // The reference is weak: the component's removal ends it.
  engine.RemoveComponent(kSlotRtcWorkerThread);
  thread.reset();
  EXPECT_EQ(nullptr, mux->task_runner().lock());
  mux->Stop();
  mux.reset();
  EngineContextRegistry::Destroy(id);
}

TEST_F(PcSessionMuxTest, PendingSubscribeAndPublishReplayInOrder) {
  mux_->Start();
  MakeLocalStream("pub1");
  RecordingSdpObserver pub_observer, sub_observer;
  RecordingTrackObserver video_send;
  video_send.layers = 3;
  // Both wait while the initial offer is being created.
  EXPECT_EQ(0, mux_->Publish("pub1", &pub_observer, nullptr, &video_send,
                             "ev-pub", false));
  EXPECT_EQ(0,
            mux_->Subscribe("sub1", &sub_observer, nullptr, nullptr, "ev-sub"));
  EXPECT_TRUE(mux_->HasPendingOp("pub1"));
  EXPECT_TRUE(mux_->HasPendingOp("sub1"));
  EXPECT_FALSE(mux_->HasMediaStream("pub1"));
  EXPECT_TRUE(pc_->added.empty());

  // Initial offer done: the subscribe is served from the cached offer and
  // sets it as (early) local description; the publish waits for that.
  pc_->SucceedOffer(MuxOffer());
  RunTasks();
  EXPECT_TRUE(mux_->HasMediaStream("sub1"));
  EXPECT_EQ((std::vector<std::string>{"create sub1 0 success ev-sub",
                                      "set-local sub1 0 success ev-sub",
                                      "local sub1 0 success ev-sub"}),
            sub_observer.calls);
  EXPECT_EQ(mux_->offer_sdp(), sub_observer.last_sdp);
  EXPECT_EQ(kLocalDescriptionSetting, mux_->offer_status());
  EXPECT_TRUE(mux_->HasPendingOp("pub1"));
  ASSERT_EQ(1u, pc_->local_sets.size());

  // Local description set: the publish is replayed and makes its offer
  // with one layer per encoding the video send observer asked for.
  pc_->SucceedLocal();
  RunTasks();
  EXPECT_FALSE(mux_->HasPendingOp("pub1"));
  EXPECT_EQ(kOfferCreating, mux_->offer_status());
  ASSERT_EQ(2u, pc_->added.size());
  EXPECT_EQ("pub1-audio", pc_->added[0].track_id);
  EXPECT_FALSE(pc_->added[0].with_init);
  EXPECT_EQ("pub1-video", pc_->added[1].track_id);
  EXPECT_EQ(3u, pc_->added[1].encodings);
  EXPECT_EQ(std::vector<std::string>{"pub1"}, pc_->added[1].stream_ids);
  ASSERT_EQ(2u, pc_->offer_options.size());
  EXPECT_EQ(3, pc_->offer_options[1].num_simulcast_layers);
  // Nothing was reported to the subscriber twice by the early description.
  EXPECT_EQ(3u, sub_observer.calls.size());

  pc_->SucceedOffer(MuxOffer("", SsrcLines(7, "pub1", "video"), " pub1"));
  RunTasks();
  EXPECT_EQ(kLocalDescriptionSetting, mux_->offer_status());
  pc_->SucceedLocal();
  RunTasks();
  EXPECT_EQ(kLocalDescriptionSet, mux_->offer_status());
  EXPECT_EQ((std::vector<std::string>{"create pub1 0 success ev-pub",
                                      "set-local pub1 0 success ev-pub",
                                      "local pub1 0 success ev-pub"}),
            pub_observer.calls);
  EXPECT_TRUE(Contains(pub_observer.last_sdp, "msid:pub1 pub1-video"));
}

TEST_F(PcSessionMuxTest, PublishWaitsWhileOfferCreatedSubscribeDoesNot) {
  StartIdle();
  MakeLocalStream("p1");
  MakeLocalStream("p2");
  RecordingSdpObserver o1, o2, o3;
  ASSERT_EQ(0, mux_->Publish("p1", &o1, nullptr, nullptr, "e1", false));
  EXPECT_EQ(kOfferCreating, mux_->offer_status());
  // A stream with no video send observer offers one layer.
  EXPECT_EQ(1, pc_->offer_options.back().num_simulcast_layers);
  // A second publish of the same id while negotiating replaces the pending
  // one; a carried id is refused.
  EXPECT_EQ(0, mux_->Publish("p2", &o2, nullptr, nullptr, "e2", false));
  EXPECT_EQ(0, mux_->Publish("p2", &o3, nullptr, nullptr, "e3", false));
  EXPECT_EQ(1u, mux_->pending_op_count());
  EXPECT_EQ(-1, mux_->Publish("p1", &o1, nullptr, nullptr, "e1", false));
  EXPECT_EQ(-1, mux_->Publish("unknown", &o1, nullptr, nullptr, "e", false));
  // Unpublish of an unknown id drops its pending operation.
  EXPECT_EQ(-1, mux_->Unpublish("p2"));
  EXPECT_EQ(0u, mux_->pending_op_count());
  EXPECT_EQ(-1, mux_->Unsubscribe("p2"));
}

TEST_F(PcSessionMuxTest, FullAnswersFollowSeqIdDummyAnswersDoNotMoveIt) {
  StartIdle();
  RecordingSdpObserver observer;
  SubscribeWithLocalOffer("s1", &observer);
  ASSERT_EQ(1, pc_->signaling_state());
  const std::string answer = MuxAnswer(SsrcLines(11, "s1", "audio"),
                                       SsrcLines(12, "s1", "video"), " s1");
  struct Step {
    int32_t seq_id;
    bool dummy;
    int32_t result;
    int32_t last_seq_id;
    size_t remote_sets;
  } steps[] = {
      {5, false, 0, 5, 1}, {5, false, -1, 5, 1}, {4, false, -1, 5, 1},
      {5, true, 0, 5, 2},  {3, true, 0, 5, 3},   {6, false, 0, 6, 4},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(s.result, mux_->SetRemoteSdp(answer, "s1", s.seq_id, "answer",
                                           false, s.dummy, 3))
        << "seq " << s.seq_id << " dummy " << s.dummy;
    EXPECT_EQ(s.last_seq_id, mux_->last_seq_id());
    EXPECT_EQ(s.remote_sets, pc_->remote_sets.size()) << "seq " << s.seq_id;
  }
  // The answer is filtered before it is applied.
  EXPECT_FALSE(Contains(pc_->LastRemoteText(), "a=ice-pwd"));
  pc_->SucceedRemote();
  RunTasks();
  EXPECT_EQ("set-remote s1 0 success ", observer.calls.back());

  mux_->DestroyAllTransports();
  EXPECT_EQ(-1, mux_->last_seq_id());
  EXPECT_EQ(0, mux_->SetRemoteSdp(answer, "s1", 1, "", false, false, 3));
}

TEST_F(PcSessionMuxTest, IncrementalAnswersFollowThePerStreamSeqId) {
  StartIdle();
  RecordingSdpObserver o1, o2;
  SubscribeWithLocalOffer("s1", &o1);
  SubscribeWithLocalOffer("s2", &o2);
  // Each stream's incremental answer files its lines; the merged answer
  // carries every stream's lines under their sections.
  ASSERT_EQ(
      0, mux_->SetRemoteSdp(MuxAnswer(SsrcLines(11, "s1", "audio"), "", " s1"),
                            "s1", 1, "", true, false, 3));
  const std::string incremental = MuxAnswer(
      SsrcLines(21, "s2", "audio"), SsrcLines(22, "s2", "video"), " s2");
  EXPECT_EQ(-1, mux_->SetRemoteSdp(incremental, "nope", 1, "", true, false, 3));
  EXPECT_EQ(0, mux_->SetRemoteSdp(incremental, "s2", 3, "", true, false, 3));
  std::string merged = pc_->LastRemoteText();
  EXPECT_TRUE(Contains(merged, "a=ssrc:22 msid:s2 s2-video")) << merged;
  EXPECT_TRUE(Contains(merged, "a=ssrc:11 msid:s1 s1-audio")) << merged;
  EXPECT_LT(merged.find("a=ssrc:11 "), merged.find("m=video")) << merged;
  EXPECT_GT(merged.find("a=ssrc:22 "), merged.find("m=video")) << merged;
  EXPECT_EQ(std::string::npos, mux_->remote_sdp_template().find("a=ssrc"));
  EXPECT_TRUE(Contains(mux_->ssrc_lines("s2").video_ssrc_lines, "a=ssrc:22"));
  size_t applied = pc_->remote_sets.size();
  // Not above the stream's last seq id: refused, unless empty.
  EXPECT_EQ(-1, mux_->SetRemoteSdp(incremental, "s2", 3, "", true, false, 3));
  EXPECT_EQ(-1, mux_->SetRemoteSdp(incremental, "s2", 2, "", true, false, 3));
  EXPECT_EQ(applied, pc_->remote_sets.size());
  // An empty one with track type 2 clears the stream's video lines and
  // re-applies the merged template.
  EXPECT_EQ(0, mux_->SetRemoteSdp("", "s2", 2, "", true, false, 2));
  EXPECT_EQ(applied + 1, pc_->remote_sets.size());
  EXPECT_TRUE(mux_->ssrc_lines("s2").video_ssrc_lines.empty());
  EXPECT_FALSE(mux_->ssrc_lines("s2").audio_ssrc_lines.empty());
  EXPECT_FALSE(Contains(pc_->LastRemoteText(), "a=ssrc:22"));
  EXPECT_TRUE(Contains(pc_->LastRemoteText(), "a=ssrc:21 msid:s2"));
  // Seq ids are per stream: s1 still takes seq id 2.
  EXPECT_EQ(0, mux_->SetRemoteSdp(incremental, "s2", 4, "", true, false, 3));
  EXPECT_EQ(
      0, mux_->SetRemoteSdp(MuxAnswer(SsrcLines(11, "s1", "audio"), "", " s1"),
                            "s1", 2, "", true, false, 3));
}

TEST_F(PcSessionMuxTest, EmptyFullAnswerRemovesOnlyTheStreamsKind) {
  StartIdle();
  RecordingSdpObserver o1;
  SubscribeWithLocalOffer("s1", &o1);
  ASSERT_EQ(0,
            mux_->SetRemoteSdp(MuxAnswer(SsrcLines(11, "s1", "audio"),
                                         SsrcLines(12, "s1", "video"), " s1"),
                               "s1", 1, "", false, false, 3));
  pc_->SucceedRemote();
  RunTasks();
  ASSERT_EQ(0, mux_->SetRemoteSdp("", "s1", 2, "", false, false, 1));
  std::string applied = pc_->LastRemoteText();
  EXPECT_FALSE(Contains(applied, "a=ssrc:11 ")) << applied;
  EXPECT_TRUE(Contains(applied, "a=ssrc:12 msid:s1 s1-video")) << applied;
  EXPECT_TRUE(Contains(applied, "WMS s1")) << applied;
  // An empty answer is not reported to the stream observer.
  size_t calls = o1.calls.size();
  pc_->SucceedRemote();
  RunTasks();
  EXPECT_EQ(calls, o1.calls.size());
}

TEST_F(PcSessionMuxTest, RemoteDescriptionWithoutLocalOfferIsReported) {
  StartIdle();
  RecordingSdpObserver o1;
  ASSERT_EQ(0, mux_->Subscribe("s1", &o1, nullptr, nullptr, "ev"));
  // The local description is still pending: state stays stable, the answer
  // finds no local offer.
  pc_->state = 2;
  EXPECT_EQ(0, mux_->SetRemoteSdp(MuxAnswer("", "", ""), "s1", 1, "", false,
                                  false, 3));
  EXPECT_EQ("set-remote s1 1 not has local offer setRemoteSdp ev",
            o1.calls.back());
}

TEST_F(PcSessionMuxTest, ResultsOfAnOlderSessionAreDropped) {
  StartIdle();
  RecordingSdpObserver observer;
  // The cached offer is gone after a failed local description: the
  // subscribe makes a new offer.
  ASSERT_EQ(0, mux_->Subscribe("s1", &observer, nullptr, nullptr, "ev"));
  ASSERT_EQ(1u, pc_->local_sets.size());
  pc_->FailLocal("bad");
  RunTasks();
  EXPECT_TRUE(mux_->offer_sdp().empty());
  EXPECT_EQ(kOfferIdle, mux_->offer_status());
  RecordingSdpObserver late;
  ASSERT_EQ(0, mux_->Subscribe("s2", &late, nullptr, nullptr, "ev2"));
  ASSERT_EQ(1u, pc_->offers.size());
  rtc::scoped_refptr<ScriptedPeerConnection> old_pc = pc_;

  // A reset before the offer result: the result belongs to the old
  // session and is dropped.
  mux_->Reset();
  old_pc->SucceedOffer(MuxOffer());
  RunTasks();
  EXPECT_TRUE(late.calls.empty());
  EXPECT_EQ(kOfferCreating, mux_->offer_status()) << "new initial offer";
  EXPECT_TRUE(mux_->offer_sdp().empty());

  // After stop the records are detached and nothing is posted.
  pc_->SucceedOffer(MuxOffer());
  RunTasks();
  ASSERT_EQ(0, mux_->Subscribe("s3", &late, nullptr, nullptr, "ev3"));
  rtc::scoped_refptr<ScriptedPeerConnection> stopped_pc = pc_;
  mux_->Stop();
  EXPECT_TRUE(stopped_pc->closed);
  stopped_pc->SucceedLocal();
  EXPECT_TRUE(tasks_.empty());
}

TEST_F(PcSessionMuxTest, OfferForAStreamThatLeftReplaysTheFirstPendingOp) {
  StartIdle();
  RecordingSdpObserver o1, o2;
  // Make the cached offer go away so that subscribes negotiate.
  ASSERT_EQ(0, mux_->Subscribe("s0", &o1, nullptr, nullptr, "e0"));
  pc_->FailLocal("bad");
  RunTasks();
  ASSERT_EQ(0, mux_->Unsubscribe("s0"));
  ASSERT_EQ(0, mux_->Subscribe("s1", &o1, nullptr, nullptr, "e1"));
  ASSERT_EQ(kOfferCreating, mux_->offer_status());
  ASSERT_EQ(0, mux_->Subscribe("s2", &o2, nullptr, nullptr, "e2"));
  EXPECT_TRUE(mux_->HasPendingOp("s2"));
  ASSERT_EQ(0, mux_->Unsubscribe("s1"));
  size_t calls_before = o1.calls.size();
  pc_->SucceedOffer(MuxOffer());
  RunTasks();
  // The offer is not used for s1; s2 is replayed and makes its own offer.
  EXPECT_EQ(calls_before, o1.calls.size());
  EXPECT_FALSE(mux_->HasPendingOp("s2"));
  EXPECT_TRUE(mux_->HasMediaStream("s2"));
  EXPECT_EQ(kOfferCreating, mux_->offer_status());
}

TEST_F(PcSessionMuxTest, FailedInitialOfferTellsTheListenerAndClearsTheOffer) {
  mux_->Start();
  pc_->FailOffer("no certificate");
  RunTasks();
  EXPECT_EQ(kOfferIdle, mux_->offer_status());
  ASSERT_EQ(1u, listener_.offers.size());
  EXPECT_EQ("1||conn-1", listener_.offers[0]);
  // Without a cached offer a subscribe starts a new one.
  RecordingSdpObserver o1;
  ASSERT_EQ(0, mux_->Subscribe("s1", &o1, nullptr, nullptr, "e1"));
  EXPECT_EQ(2u, pc_->offer_options.size());
  pc_->FailOffer("again");
  RunTasks();
  EXPECT_EQ("create s1 1 again e1", o1.calls.back());
}

TEST_F(PcSessionMuxTest, ReceiveTrackCacheServesALateSubscriberOnce) {
  StartIdle();
  auto* video_track =
      reinterpret_cast<nbr::NBRVideoReceiveTrackProxyWithInternal*>(0x1000);
  auto* audio_track =
      reinterpret_cast<nbr::NBRAudioReceiveTrackProxyWithInternal*>(0x2000);
  mux_->OnVideoReceiveTrackReady("s1", video_track);
  mux_->OnAudioReceiveTrackReady("s1", audio_track);
  mux_->OnVideoReceiveTrackReady("s9", video_track);
  // A send track that is ready before its publish is not kept.
  mux_->OnVideoSendTrackReady(
      "s1", reinterpret_cast<nbr::NBRVideoSendTrackProxyWithInternal*>(0x3000));
  EXPECT_TRUE(mux_->HasCachedReceiveTrack("s1", "video"));
  EXPECT_TRUE(mux_->HasCachedReceiveTrack("s1", "audio"));
  // A remove for a stream the mux does not carry still clears the cache.
  mux_->OnVideoReceiveTrackRemove("s9");
  EXPECT_FALSE(mux_->HasCachedReceiveTrack("s9", "video"));

  RecordingSdpObserver observer;
  RecordingTrackObserver audio, video;
  SubscribeWithLocalOffer("s1", &observer, &audio, &video);
  mux_->GetExistingRtpReceiver("s1", &audio, &video);
  ASSERT_EQ(std::vector<std::string>{"ready s1"}, video.calls);
  EXPECT_EQ(video_track, video.last_track.video_receive);
  ASSERT_EQ(std::vector<std::string>{"ready s1"}, audio.calls);
  EXPECT_EQ(audio_track, audio.last_track.audio_receive);
  mux_->GetExistingRtpReceiver("s1", &audio, &video);
  EXPECT_EQ(1u, video.calls.size());
  EXPECT_EQ(1u, audio.calls.size());

  // Known stream: tracks go to the observers of their slot.
  mux_->OnPrepareAudioReceiveTrack("s1", nullptr);
  mux_->OnAudioReceiveTrackReady("s1", audio_track);
  mux_->OnAudioReceiveTrackRemove("s1");
  EXPECT_EQ((std::vector<std::string>{"ready s1", "prepare s1", "ready s1",
                                      "remove s1"}),
            audio.calls);
  EXPECT_EQ(1u, video.calls.size());
  EXPECT_FALSE(mux_->HasCachedReceiveTrack("s1", "audio"));

  // Unsubscribe clears a track cached meanwhile.
  mux_->OnVideoReceiveTrackReady("s2", video_track);
  RecordingSdpObserver o2;
  SubscribeWithLocalOffer("s2", &o2);
  EXPECT_TRUE(mux_->HasCachedReceiveTrack("s2", "video"));
  ASSERT_EQ(0, mux_->Unsubscribe("s2"));
  EXPECT_FALSE(mux_->HasCachedReceiveTrack("s2", "video"));
}

// A receive observer that keeps the track it was handed, as a room
// subscription does; `on_ready` runs before it stores the track. Safe to
// call from several threads.
class HoldingTrackObserver : public TrackObserver {
 public:
  void OnTrackReady(const std::string& /*stream_id*/,
                    const MuxTrack& track) override {
    if (on_ready)
      on_ready();
    std::lock_guard<std::mutex> lock(mutex_);
    held_video = track.video_receive;
    held_audio = track.audio_receive;
    ++ready_calls;
  }
  void OnTrackRemove(const std::string& /*stream_id*/) override {
    std::lock_guard<std::mutex> lock(mutex_);
    held_video = nullptr;
    held_audio = nullptr;
    ++remove_calls;
  }
  bool holds_video(const void* track) {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_video == track;
  }
  bool holds_audio(const void* track) {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_audio == track;
  }
  std::function<void()> on_ready;
  int ready_calls = 0;
  int remove_calls = 0;

 private:
  std::mutex mutex_;
  nbr::NBRVideoReceiveTrackProxyWithInternal* held_video = nullptr;
  nbr::NBRAudioReceiveTrackProxyWithInternal* held_audio = nullptr;
};

// A track taken from the cache by an observer the mux does not carry (a
// room subscription) is still the mux's to report: its removal reaches the
// observer once, a released observer hears nothing, and stopping the mux
// (after which the media engine's removals no longer arrive) drops it.
TEST_F(PcSessionMuxTest, TakenReceiveTracksHearTheirRemoval) {
  StartIdle();
  auto* video_track =
      reinterpret_cast<nbr::NBRVideoReceiveTrackProxyWithInternal*>(0x1000);
  auto* audio_track =
      reinterpret_cast<nbr::NBRAudioReceiveTrackProxyWithInternal*>(0x2000);
  HoldingTrackObserver audio, video, other;
  mux_->OnVideoReceiveTrackReady("s1", video_track);
  mux_->OnAudioReceiveTrackReady("s1", audio_track);
  mux_->OnVideoReceiveTrackReady("s2", video_track);
  mux_->GetExistingRtpReceiver("s1", &audio, &video);
  mux_->GetExistingRtpReceiver("s2", nullptr, &other);
  ASSERT_TRUE(video.holds_video(video_track));
  ASSERT_TRUE(audio.holds_audio(audio_track));
  ASSERT_TRUE(other.holds_video(video_track));

  // Removal of one stream's video reaches only its taker, once.
  mux_->OnVideoReceiveTrackRemove("s1");
  EXPECT_TRUE(video.holds_video(nullptr));
  EXPECT_EQ(1, video.remove_calls);
  EXPECT_TRUE(audio.holds_audio(audio_track));
  EXPECT_TRUE(other.holds_video(video_track));
  mux_->OnVideoReceiveTrackRemove("s1");
  EXPECT_EQ(1, video.remove_calls);
  // The audio kind has its own takers.
  mux_->OnAudioReceiveTrackRemove("s1");
  EXPECT_TRUE(audio.holds_audio(nullptr));
  EXPECT_EQ(0, other.remove_calls);

  // A released observer is not called again.
  mux_->OnVideoReceiveTrackReady("s1", video_track);
  mux_->GetExistingRtpReceiver("s1", nullptr, &video);
  mux_->ReleaseReceiveTrackObserver(&video);
  mux_->OnVideoReceiveTrackRemove("s1");
  EXPECT_EQ(1, video.remove_calls);

  // Stop drops what the takers still hold.
  mux_->Stop();
  EXPECT_TRUE(other.holds_video(nullptr));
  EXPECT_EQ(1, other.remove_calls);
}

// The media engine may remove a track after the mux handed it out but
// before the observer stored it: the observer ends up without the track.
TEST_F(PcSessionMuxTest, RemovalDuringTheHandOverLeavesNoTrackBehind) {
  StartIdle();
  auto* track =
      reinterpret_cast<nbr::NBRVideoReceiveTrackProxyWithInternal*>(0x1000);
  mux_->OnVideoReceiveTrackReady("s1", track);
  HoldingTrackObserver video;
  video.on_ready = [this] { mux_->OnVideoReceiveTrackRemove("s1"); };
  mux_->GetExistingRtpReceiver("s1", nullptr, &video);
  EXPECT_EQ(1, video.ready_calls);
  EXPECT_TRUE(video.holds_video(nullptr));
}

// The media engine reports receive tracks on its own threads while the
// worker hands cached ones to late subscribers: the caches are shared only
// under their lock, each cached track reaches at most one observer, and an
// observer never keeps a track whose removal came last.
TEST_F(PcSessionMuxTest, ReceiveTrackCacheIsSharedWithMediaEngineThreads) {
  StartIdle();
  auto* track =
      reinterpret_cast<nbr::NBRAudioReceiveTrackProxyWithInternal*>(0x4000);
  constexpr int kRounds = 2000;
  std::thread media_engine([this, track] {
    for (int i = 0; i < kRounds; ++i) {
      mux_->OnAudioReceiveTrackReady("s1", track);
      if (i % 3 == 0)
        mux_->OnAudioReceiveTrackRemove("s1");
    }
    // The last word is a removal.
    mux_->OnAudioReceiveTrackRemove("s1");
  });
  HoldingTrackObserver audio;
  for (int i = 0; i < kRounds; ++i) {
    mux_->GetExistingRtpReceiver("s1", &audio, nullptr);
    mux_->HasCachedReceiveTrack("s1", "audio");
  }
  media_engine.join();
  mux_->GetExistingRtpReceiver("s1", &audio, nullptr);
  EXPECT_FALSE(mux_->HasCachedReceiveTrack("s1", "audio"));
  EXPECT_LE(audio.ready_calls, kRounds);
  EXPECT_TRUE(audio.holds_audio(nullptr));
  // A track that is still there stays with its taker.
  mux_->OnAudioReceiveTrackReady("s1", track);
  mux_->GetExistingRtpReceiver("s1", &audio, nullptr);
  EXPECT_TRUE(audio.holds_audio(track));
}

TEST_F(PcSessionMuxTest, FirstPacketsAreCachedAndReplayedByAttach) {
  StartIdle();
  mux_->OnFirstPacketArrived("s1", "t", "audio", 10);
  mux_->OnFirstPacketArrived("s1", "t", "audio", 11);
  mux_->OnFirstPacketArrived("s1", "t", "video", 20);
  mux_->OnFirstPacketArrived("s1", "t", "data", 30);
  EXPECT_FALSE(mux_->HasFirstPacketRecord("s1", "audio")) << "task pending";
  RunTasks();
  EXPECT_TRUE(mux_->HasFirstPacketRecord("s1", "audio"));
  EXPECT_TRUE(mux_->HasFirstPacketRecord("s1", "video"));

  RecordingSdpObserver observer;
  RecordingTrackObserver audio, video;
  ASSERT_EQ(0, mux_->AttachStream("s1", &observer, &audio, &video, "ev"));
  EXPECT_EQ(std::vector<std::string>{"first s1 11 ev"}, audio.calls);
  EXPECT_EQ(std::vector<std::string>{"first s1 20 ev"}, video.calls);
  EXPECT_FALSE(mux_->HasFirstPacketRecord("s1", "audio"));
  EXPECT_FALSE(mux_->HasFirstPacketRecord("s1", "video"));
  EXPECT_TRUE(observer.calls.empty()) << "attach does not negotiate";
  EXPECT_EQ(-1, mux_->AttachStream("s1", &observer, &audio, &video, "ev"));

  // A carried stream gets its first packets at once.
  mux_->OnFirstPacketArrived("s1", "t", "video", 21);
  RunTasks();
  EXPECT_EQ("first s1 21 ev", video.calls.back());
}

TEST_F(PcSessionMuxTest, IceFailedClearsTheSessionAndDropsItsResults) {
  StartIdle();
  RecordingSdpObserver observer;
  ASSERT_EQ(0, mux_->Subscribe("s1", &observer, nullptr, nullptr, "ev"));
  ASSERT_EQ(1u, pc_->local_sets.size());
  const std::string session = mux_->GetPcSessionId();

  mux_->OnIceConnectionChange(2);
  RunTasks();
  EXPECT_EQ(session, mux_->GetPcSessionId());
  mux_->OnIceConnectionChange(4);
  // A notification of the session is handled only while it is current.
  mux_->OnIceConnectionChange(5);
  RunTasks();
  EXPECT_TRUE(mux_->GetPcSessionId().empty());
  EXPECT_EQ((std::vector<std::pair<int32_t, bool>>{{2, false}, {4, false}}),
            listener_.ice);

  // The pending local description of the failed session is dropped.
  size_t calls = observer.calls.size();
  pc_->SucceedLocal();
  RunTasks();
  EXPECT_EQ(calls, observer.calls.size());

  bool ran = false;
  mux_->RunIfCurrentSession([&ran] { ran = true; });
  mux_->Reset();
  RunTasks();
  EXPECT_FALSE(ran) << "posted before the reset";
  mux_->RunIfCurrentSession([&ran] { ran = true; });
  RunTasks();
  EXPECT_TRUE(ran);

  mux_->NotifyIceMediaConnectedTimeout();
  EXPECT_EQ((std::pair<int32_t, bool>{7, true}), listener_.ice.back());
}

TEST_F(PcSessionMuxTest, GatheringCompleteTakesTheLocalDescription) {
  StartIdle();
  RecordingSdpObserver observer;
  SubscribeWithLocalOffer("s1", &observer);
  std::string before = mux_->offer_sdp();
  mux_->OnIceGatheringChange(1);
  RunTasks();
  EXPECT_EQ(1, mux_->ice_gathering_state());
  mux_->OnIceGatheringChange(2);
  RunTasks();
  EXPECT_EQ(2, mux_->ice_gathering_state());
  std::string local;
  pc_->local->ToString(&local);
  EXPECT_EQ(local, mux_->offer_sdp());
}

TEST_F(PcSessionMuxTest, PassThroughSettings) {
  // Without a connection nothing is forwarded and stats are refused.
  EXPECT_EQ(-1,
            mux_->GetStats([](const rtc::scoped_refptr<const RTCStatsReport>&,
                              const std::string&) {}));
  int32_t interval = 300;
  mux_->SetReportAudioVolumeParameters(interval);
  StartIdle();
  struct {
    int32_t type;
    int32_t mapped;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {5, 0}, {-1, 0}};
  for (const auto& c : cases)
    mux_->SetStreamVideoDecoderConfig("s", c.type);
  ASSERT_EQ(5u, pc_->subscribe_types.size());
  for (size_t i = 0; i < 5; ++i)
    EXPECT_EQ(cases[i].mapped, pc_->subscribe_types[i].second) << i;

  std::string delivered_session;
  ASSERT_EQ(
      0, mux_->GetStats(
             [&](const rtc::scoped_refptr<const RTCStatsReport>&,
                 const std::string& session) { delivered_session = session; }));
  ASSERT_EQ(1u, pc_->stats_callbacks.size());
  pc_->stats_callbacks[0]->OnStatsDelivered(nullptr);
  EXPECT_EQ(mux_->GetPcSessionId(), delivered_session);

  RemoteAudioVolumeReport report;
  report.total_raw_volume = 1234;
  mux_->OnRemoteAudioVolume(report);
  RunTasks();
  EXPECT_EQ(std::vector<int32_t>{1234}, listener_.volumes);
}

TEST_F(PcSessionMuxTest, UnpublishRebuildsTheCachedOfferWithoutTheStream) {
  StartIdle();
  MakeLocalStream("p1");
  RecordingSdpObserver observer;
  ASSERT_EQ(0, mux_->Publish("p1", &observer, nullptr, nullptr, "e", false));
  pc_->SucceedOffer(MuxOffer(SsrcLines(31, "p1", "audio"),
                             SsrcLines(32, "p1", "video"), " p1"));
  RunTasks();
  pc_->SucceedLocal();
  RunTasks();
  ASSERT_TRUE(Contains(mux_->offer_sdp(), "msid:p1"));
  ASSERT_EQ(0, mux_->Unpublish("p1"));
  EXPECT_EQ(std::vector<std::string>{"p1"}, pc_->removed_streams);
  EXPECT_FALSE(Contains(mux_->offer_sdp(), "a=ssrc:31"));
  EXPECT_FALSE(Contains(mux_->offer_sdp(), "a=ssrc:32"));
  EXPECT_FALSE(Contains(mux_->offer_sdp(), "a=ice-pwd"));
  EXPECT_EQ(kOfferIdle, mux_->offer_status());
  EXPECT_FALSE(mux_->HasMediaStream("p1"));
  EXPECT_EQ(-1, mux_->Unpublish("p1"));
}

TEST_F(PcSessionMuxTest, TasksOfADestroyedMuxDoNothing) {
  StartIdle();
  mux_->OnFirstPacketArrived("s1", "t", "audio", 1);
  mux_->OnIceConnectionChange(4);
  ASSERT_EQ(2u, tasks_.size());
  mux_.reset();
  RunTasks();
  EXPECT_TRUE(listener_.ice.empty());
}

TEST_F(PcSessionMuxTest, FactoryOptionsFollowTransportAndDecoderPreferences) {
  mux_->set_transport_mode(1);
  mux_->SetVideoDecoderPreferences({{1, 1}});
  mux_->Start();
  EXPECT_FALSE(factory_options_.flags[3]) << "DTLS";
  EXPECT_EQ(16, factory_options_.network_ignore_mask);
  EXPECT_EQ(2, factory_options_.max_ssl_version);
  EXPECT_TRUE(factory_options_.h264_hardware);
  EXPECT_TRUE(factory_options_.hardware_forced);
}

TEST(MuxFactoryOptionsTest, DecoderFlagsByPreferenceList) {
  using Prefs = std::vector<VideoDecoderPreference>;
  struct Case {
    Prefs prefs;
    // h264, h264 hw, vc1, vc1 hw, given, forced.
    std::vector<bool> flags;
  } cases[] = {
      {{}, {false, false, false, false, false, false}},
      {{{1, 1}}, {true, true, false, false, true, true}},
      {{{2, 1}}, {false, false, true, true, true, true}},
      {{{0, 1}}, {true, true, true, true, true, true}},
      {{{1, 2}}, {true, false, true, false, true, false}},
      {{{0, 0}}, {true, false, true, false, true, false}},
      // A later software entry clears what an earlier hardware one set.
      {{{0, 1}, {2, 2}}, {true, false, true, false, true, false}},
      {{{1, 2}, {2, 1}}, {true, false, true, true, true, true}},
  };
  for (const Case& c : cases) {
    MuxFactoryOptions o = BuildMuxFactoryOptions(0, c.prefs);
    EXPECT_EQ(c.flags,
              (std::vector<bool>{o.h264_decoder, o.h264_hardware, o.vc1_decoder,
                                 o.vc1_hardware, o.preferences_given,
                                 o.hardware_forced}))
        << "case with " << c.prefs.size() << " entries, first codec "
        << (c.prefs.empty() ? -1 : c.prefs[0].codec);
    EXPECT_TRUE(o.flags[3]) << "not DTLS";
    // The factory's record carries the same six flags.
    const VideoDecoderFlags f = ToFactoryOptions(o).video_decoder_flags;
    EXPECT_EQ(c.flags,
              (std::vector<bool>{f.h264_decoder, f.h264_hardware, f.vc1_decoder,
                                 f.vc1_hardware, f.preferences_given,
                                 f.hardware_forced}));
  }
}

TEST(RemoteVolumeTest, LinearAndNonlinearVolumes) {
  struct {
    int32_t raw;
    int32_t linear;
    int32_t nonlinear;
  } cases[] = {{0, 0, -127},
               {32767, 255, 0},
               {16384, 127, -6},
               {1, 0, -90},
               {3, 0, -80}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.linear, RemoteLinearVolume(c.raw)) << c.raw;
    EXPECT_EQ(c.nonlinear, RemoteNonlinearVolume(c.raw)) << c.raw;
  }
}

TEST(RemoteVolumeTest, KnownStreamsReachTheApplicationCallback) {
  EngineContextRef engine;
  engine.InitRuntime();
  std::vector<BusMessage> posted;
  MessageBus::Subscribe(
      0x10008, [&posted](const BusMessage& m) { posted.push_back(m); },
      "pc_session_mux_test", engine);
  {
    auto mux = std::make_shared<PCSessionMux>(engine);
    std::deque<std::function<void()>> tasks;
    mux->SetTaskPoster(
        [&tasks](std::function<void()> task) { tasks.push_back(task); });
    auto run = [&tasks] {
      while (!tasks.empty()) {
        auto task = tasks.front();
        tasks.pop_front();
        task();
      }
    };
    RemoteAudioVolumeReport report;
    // s1 brings a spectrum block (257 floats) and voice; s2 neither.
    std::vector<float> bands(257);
    for (size_t j = 0; j < bands.size(); ++j)
      bands[j] = static_cast<float>(j) * 0.5f;
    report.entries.push_back({"s1", "t", 32767, 0,
                              reinterpret_cast<const uint8_t*>(bands.data()),
                              1});
    report.entries.push_back({"unknown", "t", 100, 0, nullptr, 0});
    report.entries.push_back({"s2", "t", 0, 0, nullptr, 0});
    report.total_raw_volume = 16384;

    // No switch: the listener only.
    mux->OnRemoteAudioVolume(report);
    run();
    EXPECT_TRUE(posted.empty());

    bool enabled = false;
    mux->SetRemoteAudioPropertiesSwitch([&enabled] { return enabled; });
    mux->SetRemoteAudioStreamSource([](RemoteAudioStreamMap* streams) {
      (*streams)["s1"] = {"u1", "r1", 0};
      (*streams)["s2"] = {"u2", "r1", 1};
      return true;
    });
    mux->OnRemoteAudioVolume(report);
    run();
    EXPECT_TRUE(posted.empty()) << "switched off";

    enabled = true;
    mux->OnRemoteAudioVolume(report);
    run();
  }
  ASSERT_EQ(1u, posted.size());
  const BusMessage& m = posted[0];
  ASSERT_EQ(3u, m.params().size());
  EXPECT_EQ("audio_properties_infos", m.params()[1].first);
  const auto* records =
      static_cast<const std::vector<RemoteAudioPropertyRecord>*>(
          m.params()[1].second->value.get());
  ASSERT_TRUE(records);
  ASSERT_EQ(2u, records->size());
  EXPECT_EQ("u1", (*records)[0].user_id);
  EXPECT_EQ(255, (*records)[0].properties.linear_volume);
  EXPECT_EQ(0, (*records)[0].properties.nonlinear_volume);
  EXPECT_EQ(1, (*records)[0].properties.vad);
  EXPECT_EQ(0.5f, (*records)[0].properties.spectrum[1]);
  EXPECT_EQ(128.0f, (*records)[0].properties.spectrum[256]);
  EXPECT_EQ(0.0f, (*records)[1].properties.spectrum[256]);
  EXPECT_EQ(0, (*records)[1].properties.vad);
  EXPECT_EQ("u2", (*records)[1].user_id);
  EXPECT_EQ(1, static_cast<int32_t>((*records)[1].stream_index));
  EXPECT_EQ(-127, (*records)[1].properties.nonlinear_volume);
  EXPECT_EQ("{unknow_conversion,unknow_conversion}",
            *m.params()[1].second->text);
  EXPECT_EQ(127,
            *static_cast<const int32_t*>(m.params()[2].second->value.get()));
  engine.ShutdownRuntime();
}

TEST(IceStateNamesTest, NamesAndCodes) {
  struct {
    int32_t state;
    std::string name;
    int32_t code;
  } connection[] = {{0, "NEW", 0},       {1, "CHECKING", 2},
                    {2, "CONNECTED", 3}, {3, "COMPLETED", 1},
                    {4, "FAILED", 5},    {5, "DISCONNECTED", 6},
                    {6, "CLOSED", 4},    {7, "", 4}};
  for (const auto& c : connection) {
    EXPECT_EQ(c.name, IceConnectionStateName(c.state));
    EXPECT_EQ(c.code, IceStateCode(c.name)) << c.name;
  }
  EXPECT_EQ("ICETIMEOUT_MEDIACONNTECTED", IceExtendedStateName(0));
  EXPECT_EQ(7, IceStateCode(IceExtendedStateName(0)));
  EXPECT_EQ(8, IceStateCode(IceExtendedStateName(1)));
  EXPECT_EQ("CLOSED", IceExtendedStateName(8));
  EXPECT_EQ("", IceExtendedStateName(9));
  EXPECT_EQ("", IceExtendedStateName(-1));
  EXPECT_EQ("both", MediaKindOfTrackType(3));
  EXPECT_EQ("", MediaKindOfTrackType(4));
}

// The ICE states of the peer connection and the start of the initial offer
// go to the telemetry of the mux's engine, with the media server address
// and the SOCKS5 proxy address (never its credentials).
TEST(PcSessionMuxTelemetryTest, IceStatesAndOfferStartAreRecorded) {
  EngineContextRef engine;
  engine.SetAppId("mux");
  engine.InitRuntime();
  InstallTelemetryRecorder();
  CreateLogReportComponent(engine);
  SetIceConnectionEngineInfoReader([](const EngineContextRef&) {
    IceConnectionEngineInfo info;
    info.media_server_ip = "10.9.8.7";
    info.socks5_proxy = "127.0.0.1:1080";
    return info;
  });
  {
    auto mux = std::make_shared<PCSessionMux>(engine);
    std::deque<std::function<void()>> tasks;
    mux->SetTaskPoster(
        [&tasks](std::function<void()> task) { tasks.push_back(task); });
    rtc::scoped_refptr<ScriptedPeerConnection> pc;
    mux->SetPeerConnectionMaker([&pc](const RTCConfiguration&,
                                      const MuxFactoryOptions&,
                                      PeerConnectionObserver*) {
      pc = rtc::scoped_refptr<ScriptedPeerConnection>(
          new rtc::RefCountedObject<ScriptedPeerConnection>());
      return rtc::scoped_refptr<PeerConnectionInterface>(pc.get());
    });
    mux->Start();
    const std::string session = mux->GetPcSessionId();
    mux->OnIceConnectionChange(1);  // CHECKING
    mux->OnIceStateReport(1, 42);   // ICETIMEOUT_MEDIATIMEOUT
    std::vector<std::string> seen;
    for (const TelemetryCall& e : RecordedCalls(engine)) {
      // Name:code:kind:server:value:ids, the ids joined by '|'.
      if (e.operation == "WriteRtcBeginCreateOffer") {
        seen.push_back(
            "RtcBeginCreateOfferMessage:" + std::to_string(ArgInt(e, 0)) + ":" +
            std::to_string(ArgInt(e, 4)) + "::0:" + ArgText(e, 1) + "|" +
            ArgText(e, 2) + "|" + ArgText(e, 3));
      } else if (e.operation == "WriteRtcIceState") {
        seen.push_back("RtcIceStateMessage:" + std::to_string(ArgInt(e, 0)) +
                       ":" + std::to_string(ArgInt(e, 2)) + ":" +
                       ArgText(e, 9) + ":" + std::to_string(ArgInt(e, 8)) +
                       ":" + ArgText(e, 4) + "|" + ArgText(e, 5) + "|" +
                       ArgText(e, 7) + "|" + ArgText(e, 6) + "|" +
                       ArgText(e, 10) + "|" + ArgText(e, 11));
      }
    }
    ASSERT_EQ(seen.size(), 3u) << testing::PrintToString(seen);
    EXPECT_EQ(seen[0], "RtcBeginCreateOfferMessage:2:0::0:||");
    EXPECT_EQ(seen[1],
              "RtcIceStateMessage:" + std::to_string(IceStateCode("CHECKING")) +
                  ":2:10.9.8.7:0:|||" + session + "||127.0.0.1:1080");
    EXPECT_EQ(seen[2],
              "RtcIceStateMessage:" +
                  std::to_string(IceStateCode("ICETIMEOUT_MEDIATIMEOUT")) +
                  ":2:10.9.8.7:42:|||" + session + "||127.0.0.1:1080");
    mux->Reset();
  }
  SetIceConnectionEngineInfoReader(nullptr);
  DestroyLogReportComponent(engine);
  engine.ShutdownRuntime();
  EngineContextRegistry::Destroy(engine.engine_id());
}

}  // namespace pc_session_mux_test
}  // namespace vexo
