// What the peer connection asks of its media engine: a recording engine on
// the factory's real signaling, worker and network threads journals each
// call by its operation name with its arguments (and whether it ran on the
// worker thread), while the tests drive the peer connection's track,
// transport, volume and subscription paths.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/rtc/message_queue.h"
#include "base/rtc/thread.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/session/session_description.h"
#include "media_engine/transport/rtp_transport.h"
#include "pc/api/peer_connection_proxy.h"
#include "pc/peer_connection/nbr_peer_connection.h"
#include "pc/peer_connection/peer_connection_factory.h"
#include "tests/pc/rtp_test_engine.h"

namespace vexo {
namespace nbr_peer_connection_media_engine_test {

using rtp_test::CallJournal;

class EngineRecorder : public nbr::NBRMediaEngine {
 public:
  EngineRecorder(rtc::Thread* signaling,
                 rtc::Thread* network,
                 rtc::Thread* worker)
      : nbr::NBRMediaEngine(signaling,
                            network,
                            worker,
                            nullptr,
                            nullptr,
                            nullptr,
                            nbr::NBRMediaEngineOptions()),
        worker_(worker),
        journal(worker) {}

  bool AddAudioRecvTrack(
      nbr::NBRTrackInfo& info,
      const nbr::AudioRecvTrackParams& params,
      std::shared_ptr<nbr::NBRTrackMediaDescription>) override {
    info.id = next_id_++;
    journal.Add("AddAudioRecvTrack:" + info.stream_id +
                ",partner=" + std::to_string(params.avsync_partner) +
                ",setting=" + std::to_string(params.avsync_setting));
    return true;
  }
  bool AddVideoRecvTrack(
      nbr::NBRTrackInfo& info,
      const nbr::VideoRecvTrackParams& params,
      std::shared_ptr<nbr::NBRTrackMediaDescription>) override {
    info.id = next_id_++;
    journal.Add("AddVideoRecvTrack:" + info.stream_id +
                ",level=" + std::to_string(params.subscribe_level) +
                ",partner=" + std::to_string(params.avsync_partner));
    return true;
  }
  std::vector<AudioCodec> GetAudioCodecs() const override {
    return {AudioCodec(111, "opus", 48000, 0, 2),
            AudioCodec(0, "PCMU", 8000, 0, 1)};
  }
  std::vector<VideoCodec> GetVideoCodecs() const override {
    return {VideoCodec(96, "VexoVC1"), VideoCodec(97, "H264")};
  }
  int32_t GetAudioVolumes(const std::vector<nbr::NBRTrackInfo>& send,
                          const std::vector<nbr::NBRTrackInfo>& receive,
                          nbr::AudioVolumeReport* report) override {
    journal.Add("GetAudioVolumes:" + std::to_string(send.size()) + "," +
                std::to_string(receive.size()));
    for (const nbr::NBRTrackInfo& info : send) {
      nbr::NBRVolumeEntry entry;
      entry.stream_id = info.stream_id;
      entry.sender_id = info.sender_id;
      entry.volume = 100 + static_cast<int32_t>(info.id);
      report->send.push_back(entry);
    }
    for (const nbr::NBRTrackInfo& info : receive) {
      nbr::NBRVolumeEntry entry;
      entry.stream_id = info.stream_id;
      entry.sender_id = info.sender_id;
      entry.volume = 200 + static_cast<int32_t>(info.id);
      entry.value32 = -1;
      report->receive.push_back(entry);
    }
    report->send_total = 11;
    report->receive_total = 22;
    return 0;
  }
  void SetP2PConnected(bool connected) override {
    journal.Add(std::string("SetP2PConnected:") + (connected ? "1" : "0"));
  }
  void UpdateTrackRtpTransport(uint32_t id,
                               int32_t kind,
                               void* transport) override {
    journal.Add("UpdateTrackRtpTransport:" + std::to_string(id) + "," +
                std::to_string(kind));
    last_transport = transport;
  }
  bool PrepareTracksOfMid(const std::string& mid) override {
    journal.Add("PrepareTracksOfMid:" + mid);
    return prepare_answer;
  }
  const uint32_t* FindTrackIdByMsid(const std::string& msid,
                                    int32_t kind) const override {
    journal.Add("FindTrackIdByMsid:" + msid + "," + std::to_string(kind));
    auto it = msid_ids.find(msid);
    return it == msid_ids.end() ? nullptr : &it->second;
  }
  void ActivatePendingTrack(uint32_t id, bool force) override {
    journal.Add("ActivatePendingTrack:" + std::to_string(id) + "," +
                (force ? "1" : "0"));
  }
  void MoveTrackToPending(uint32_t id) override {
    journal.Add("MoveTrackToPending:" + std::to_string(id));
  }
  nbr::NBRAudioReceiveTrackProxyWithInternal* GetAudioRecvTrack(
      uint32_t id) override {
    journal.Add("GetAudioRecvTrack:" + std::to_string(id));
    auto it = audio_receive_.find(id);
    return it == audio_receive_.end() ? nullptr : it->second.get();
  }
  void AddFakeAudioReceive(uint32_t id) {
    auto config = nbr::create_track_config(nbr::kNBRAudioReceiveTrack, id);
    audio_receive_[id] =
        std::make_shared<nbr::NBRAudioReceiveTrackProxyWithInternal>(
            worker_, std::make_unique<rtp_test::FakeAudioReceiveTrack>(
                         &journal, &answers_[id], config));
  }

  bool prepare_answer = true;
  void* last_transport = nullptr;
  std::map<std::string, uint32_t> msid_ids;

 private:
  rtc::Thread* const worker_;
  uint32_t next_id_ = 40;
  std::map<uint32_t, rtp_test::FakeTrackAnswers> answers_;
  std::map<uint32_t,
           std::shared_ptr<nbr::NBRAudioReceiveTrackProxyWithInternal>>
      audio_receive_;

 public:
  mutable CallJournal journal;
};

class VolumeObserver : public PeerConnectionObserver {
 public:
  void OnAudioVolumeReport(const RemoteAudioVolumeReport& report) override {
    reports.push_back(report);
  }
  std::vector<RemoteAudioVolumeReport> reports;
};

NBRPeerConnection* Internal(PeerConnectionInterface* proxy) {
  return static_cast<NBRPeerConnection*>(
      static_cast<PeerConnectionProxyWithInternal*>(proxy)->internal());
}

TrackInfo MakeInfo(int32_t kind,
                   const std::string& stream_id,
                   uint32_t track_id = 0) {
  TrackInfo info;
  info.kind = kind;
  info.stream_id = stream_id;
  info.sender_id = stream_id + "-sender";
  info.track_id = track_id;
  info.mid = (kind == kLocalVideoTrack || kind == kRemoteVideoTrack) ? "video"
                                                                     : "audio";
  return info;
}

StreamParams MakeStream(const std::string& stream_id) {
  StreamParams stream;
  stream.id = stream_id + "-sender";
  stream.ssrcs = {1234};
  stream.set_stream_ids({stream_id});
  return stream;
}

class NBRPeerConnectionMediaEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    network_ = rtc::Thread::CreateWithSocketServer();
    worker_ = rtc::Thread::Create();
    signaling_ = rtc::Thread::Create();
    ASSERT_TRUE(network_->Start());
    ASSERT_TRUE(worker_->Start());
    ASSERT_TRUE(signaling_->Start());
    auto engine = std::make_unique<EngineRecorder>(
        signaling_.get(), network_.get(), worker_.get());
    engine_ = engine.get();
    factory_ = CreatePeerConnectionFactory(
        network_.get(), worker_.get(), signaling_.get(), nullptr,
        FactoryOptions(), std::weak_ptr<void>(), nullptr, std::move(engine));
    ASSERT_TRUE(factory_);
    pc_ = factory_->CreatePeerConnection(
        RTCConfiguration(), PeerConnectionDependencies(&observer_));
    ASSERT_TRUE(pc_);
    internal_ = Internal(pc_.get());
    engine_->journal.Take();
  }
  void TearDown() override {
    pc_ = nullptr;
    factory_ = nullptr;
    signaling_->Stop();
    worker_->Stop();
    network_->Stop();
  }
  template <typename Fn>
  void OnSignaling(Fn&& fn) {
    signaling_->Invoke(RTC_FROM_HERE, std::forward<Fn>(fn));
  }
  bool AddOnWorker(TrackInfo* info,
                   const MediaDescription& media,
                   const StreamParams& stream) {
    return worker_->Invoke<bool>(RTC_FROM_HERE, [&] {
      return internal_->AddNBRTrack_w(info, &media, stream);
    });
  }

  VolumeObserver observer_;
  std::unique_ptr<rtc::Thread> network_;
  std::unique_ptr<rtc::Thread> worker_;
  std::unique_ptr<rtc::Thread> signaling_;
  EngineRecorder* engine_ = nullptr;
  rtc::scoped_refptr<PeerConnectionFactoryInterface> factory_;
  rtc::scoped_refptr<PeerConnectionInterface> pc_;
  NBRPeerConnection* internal_ = nullptr;
};

TEST_F(NBRPeerConnectionMediaEngineTest, ReceiveTracksCarryLevelAndPartner) {
  // Subscribe types 0, 1 and 2 give levels 1, 2 and 3; no type and an
  // unknown type give 1.
  pc_->SetStreamSubscribeType("s0", 0);
  pc_->SetStreamSubscribeType("s1", 1);
  pc_->SetStreamSubscribeType("s2", 2);
  pc_->SetStreamSubscribeType("s7", 7);
  const struct {
    const char* stream;
    int level;
  } kCases[] = {{"s0", 1}, {"s1", 2}, {"s2", 3}, {"s7", 1}, {"none", 1}};
  VideoMediaDescription video;
  for (const auto& c : kCases) {
    TrackInfo info = MakeInfo(kRemoteVideoTrack, c.stream);
    ASSERT_TRUE(AddOnWorker(&info, video, MakeStream(c.stream)));
    EXPECT_NE(0u, info.track_id);
    EXPECT_EQ(internal_->session_id(), info.session_id);
    EXPECT_EQ((std::vector<std::string>{
                  "AddVideoRecvTrack:" + std::string(c.stream) +
                  ",level=" + std::to_string(c.level) + ",partner=0"}),
              engine_->journal.Take());
  }
  // With the other kind of the same stream known, each names the other's
  // track for synchronization; the audio record carries the setting 100.
  OnSignaling([&] {
    internal_->sdp_handler()->remote_track_infos(false).push_back(
        MakeInfo(kRemoteAudioTrack, "av", 7));
    internal_->sdp_handler()->remote_track_infos(true).push_back(
        MakeInfo(kRemoteVideoTrack, "av", 9));
  });
  TrackInfo video_info = MakeInfo(kRemoteVideoTrack, "av");
  ASSERT_TRUE(AddOnWorker(&video_info, video, MakeStream("av")));
  AudioMediaDescription audio;
  TrackInfo audio_info = MakeInfo(kRemoteAudioTrack, "av");
  ASSERT_TRUE(AddOnWorker(&audio_info, audio, MakeStream("av")));
  EXPECT_EQ(
      (std::vector<std::string>{"AddVideoRecvTrack:av,level=1,partner=7",
                                "AddAudioRecvTrack:av,partner=9,setting=100"}),
      engine_->journal.Take());
  EXPECT_TRUE(engine_->journal.off_worker().empty());
}

TEST_F(NBRPeerConnectionMediaEngineTest, SendTrackWithoutSenderIsRefused) {
  VideoMediaDescription video;
  TrackInfo info = MakeInfo(kLocalVideoTrack, "nobody");
  EXPECT_FALSE(AddOnWorker(&info, video, MakeStream("nobody")));
  EXPECT_EQ(0u, info.track_id);
  EXPECT_TRUE(engine_->journal.Take().empty());
}

TEST_F(NBRPeerConnectionMediaEngineTest, AudioCodecsServeBothDirections) {
  const std::vector<AudioCodec> send = internal_->GetSupportedAudioSendCodecs();
  const std::vector<AudioCodec> receive =
      internal_->GetSupportedAudioReceiveCodecs();
  ASSERT_EQ(2u, send.size());
  EXPECT_EQ("opus", send[0].name);
  EXPECT_EQ(111, send[0].id);
  ASSERT_EQ(send.size(), receive.size());
  EXPECT_EQ("PCMU", receive[1].name);
}

TEST_F(NBRPeerConnectionMediaEngineTest, VolumeReportNamesTheHandlersTracks) {
  OnSignaling([&] {
    internal_->sdp_handler()->local_track_infos(false).push_back(
        MakeInfo(kLocalAudioTrack, "mic", 3));
    auto& remote = internal_->sdp_handler()->remote_track_infos(false);
    remote.push_back(MakeInfo(kRemoteAudioTrack, "peer-a", 4));
    remote.push_back(MakeInfo(kRemoteAudioTrack, "peer-b", 5));
  });
  // A long interval: the series' next report never comes within the test.
  ReportAudioVolumeParameters parameters;
  parameters.interval_ms = 3600000;
  pc_->SetReportAudioVolumeParameters(parameters);
  EXPECT_EQ(3600000, internal_->audio_volume_interval_ms());
  const int32_t generation = internal_->audio_volume_generation();
  auto deliver = [&](int32_t message_generation) {
    worker_->Invoke<void>(RTC_FROM_HERE, [&] {
      rtc::Message message;
      message.phandler = internal_;
      message.message_id = NBRPeerConnection::kMsgReportAudioVolume;
      message.pdata = new rtc::TypedMessageData<int32_t>(message_generation);
      internal_->OnMessage(&message);
    });
  };
  deliver(generation);
  EXPECT_EQ(std::vector<std::string>{"GetAudioVolumes:1,2"},
            engine_->journal.Take());
  ASSERT_EQ(1u, observer_.reports.size());
  const RemoteAudioVolumeReport& report = observer_.reports[0];
  ASSERT_EQ(2u, report.entries.size());
  EXPECT_EQ("peer-a", report.entries[0].stream_id);
  EXPECT_EQ("peer-a-sender", report.entries[0].track_id);
  EXPECT_EQ(204, report.entries[0].raw_volume);
  EXPECT_EQ(-1, report.entries[0].value);
  EXPECT_EQ("peer-b", report.entries[1].stream_id);
  ASSERT_EQ(1u, report.other_entries.size());
  EXPECT_EQ(103, report.other_entries[0].raw_volume);
  EXPECT_EQ(11, report.value);
  EXPECT_EQ(22, report.total_raw_volume);
  // A message of an earlier series asks nothing.
  deliver(generation - 1);
  EXPECT_TRUE(engine_->journal.Take().empty());
  EXPECT_EQ(1u, observer_.reports.size());
  EXPECT_TRUE(engine_->journal.off_worker().empty());
  pc_->Close();
}

TEST_F(NBRPeerConnectionMediaEngineTest, TransportReplacementMovesTracks) {
  RtpTransport first(true);
  RtpTransport second(true);
  OnSignaling([&] {
    auto* handler = internal_->sdp_handler();
    handler->local_track_infos(true).push_back(
        MakeInfo(kLocalVideoTrack, "cam", 11));
    handler->remote_track_infos(true).push_back(
        MakeInfo(kRemoteVideoTrack, "peer", 12));
    handler->remote_track_infos(false).push_back(
        MakeInfo(kRemoteAudioTrack, "peer", 13));
  });
  auto changed = [&](const std::string& mid, RtpTransport* transport) {
    network_->Invoke<void>(RTC_FROM_HERE, [&] {
      EXPECT_TRUE(
          internal_->OnTransportChanged(mid, transport, nullptr, nullptr));
    });
  };
  // Plan B: a first report only records the transport; a replacement of
  // "video" moves every local and then remote video track.
  changed("video", &first);
  changed("data", &first);
  EXPECT_TRUE(engine_->journal.Take().empty());
  changed("video", &second);
  EXPECT_EQ((std::vector<std::string>{"UpdateTrackRtpTransport:11,2",
                                      "UpdateTrackRtpTransport:12,3"}),
            engine_->journal.Take());
  EXPECT_EQ(&second, engine_->last_transport);
  // A replacement for a mid that is neither "audio" nor "video" only logs
  // and keeps the map.
  changed("data", &second);
  EXPECT_TRUE(engine_->journal.Take().empty());
  OnSignaling([&] {
    EXPECT_EQ(&first, internal_->rtp_transports().at("data"));
    EXPECT_EQ(&second, internal_->rtp_transports().at("video"));
  });
  // A transport that went away leaves the map.
  changed("video", nullptr);
  OnSignaling(
      [&] { EXPECT_EQ(0u, internal_->rtp_transports().count("video")); });
}

TEST_F(NBRPeerConnectionMediaEngineTest, FirstPacketOfAMidPreparesItsTracks) {
  const uint8_t packet[] = {0x80, 0x60, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  // A refusal answers false and leaves the mid unprepared.
  engine_->prepare_answer = false;
  EXPECT_FALSE(pc_->OnPacketReceived(packet, sizeof(packet), "nomid"));
  engine_->prepare_answer = true;
  // Without an RTP transport for the mid the packet is not taken, but the
  // tracks were prepared once.
  EXPECT_FALSE(pc_->OnPacketReceived(packet, sizeof(packet), "nomid"));
  EXPECT_FALSE(pc_->OnPacketReceived(packet, sizeof(packet), "nomid"));
  EXPECT_EQ((std::vector<std::string>{"PrepareTracksOfMid:nomid",
                                      "PrepareTracksOfMid:nomid"}),
            engine_->journal.Take());
  OnSignaling([&] { EXPECT_EQ(1u, internal_->packet_mids().count("nomid")); });
  EXPECT_TRUE(engine_->journal.off_worker().empty());
}

TEST_F(NBRPeerConnectionMediaEngineTest, TransportSwitchTellsDirectPath) {
  OnSignaling([&] {
    internal_->OnTransportSwitched(true);
    internal_->OnTransportSwitched(false);
  });
  EXPECT_EQ(
      (std::vector<std::string>{"SetP2PConnected:1", "SetP2PConnected:0"}),
      engine_->journal.Take());
  EXPECT_TRUE(engine_->journal.off_worker().empty());
}

TEST_F(NBRPeerConnectionMediaEngineTest, SubscriptionAndVolumeByMsid) {
  engine_->msid_ids["cam"] = 21;
  engine_->msid_ids["voice"] = 22;
  engine_->AddFakeAudioReceive(22);
  pc_->OnVideoSubscribeStatusUpdated("cam", true);
  pc_->OnVideoSubscribeStatusUpdated("cam", false);
  pc_->OnVideoSubscribeStatusUpdated("unknown", true);
  EXPECT_EQ((std::vector<std::string>{
                "FindTrackIdByMsid:cam,3", "ActivatePendingTrack:21,1",
                "FindTrackIdByMsid:cam,3", "MoveTrackToPending:21",
                "FindTrackIdByMsid:unknown,3"}),
            engine_->journal.Take());
  // The rescale reaches the track in percent.
  pc_->RescaleRecvStreamVolumeByMsid("voice", 0.5, 300);
  pc_->RescaleRecvStreamVolumeByMsid("cam", 1.0, 0);
  EXPECT_EQ((std::vector<std::string>{
                "FindTrackIdByMsid:voice,1", "GetAudioRecvTrack:22",
                "ART22.rescale_stream_volume:50,300", "FindTrackIdByMsid:cam,1",
                "GetAudioRecvTrack:21"}),
            engine_->journal.Take());
  EXPECT_TRUE(engine_->journal.off_worker().empty());
}

TEST_F(NBRPeerConnectionMediaEngineTest, StreamDirectionReachesNetworkContext) {
  OnSignaling([&] {
    internal_->sdp_handler()->remote_track_infos(true).push_back(
        MakeInfo(kRemoteVideoTrack, "peer", 31));
  });
  nbr::NBRGlobalContext* global = engine_->global_context();
  // Only a track with a network context changes; unknown streams are
  // skipped.
  worker_->Invoke<void>(RTC_FROM_HERE,
                        [&] { global->add_network_pipeline(31, false, 1); });
  pc_->SetStreamDirection({"peer", "nobody"}, 2);
  worker_->Invoke<void>(RTC_FROM_HERE, [&] {
    nbr::NBRNetworkContext* network = global->find_network_context(31);
    ASSERT_NE(nullptr, network);
    EXPECT_EQ(2, network->stream_direction);
  });
}

}  // namespace nbr_peer_connection_media_engine_test
}  // namespace vexo
