// The video of a stream pushed outside rooms: the engine layer registers
// its local stream with the send observer of its local video track, and
// the session mux passes that observer the media engine's video send track
// notices of the pushed stream (so that the track feeds the send track its
// pictures) while the stream's video still goes on the connection as one
// layer. A real mux over a scripted peer connection.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pc/api/peer_connection_factory_interface.h"
#include "pc/media_stream/audio_track.h"
#include "pc/media_stream/video_track.h"
#include "pc/peer_connection/pc_factory_wrapper.h"
#include "room/session_mux/pc_session_mux.h"
#include "tests/room/rtc_stream_test_fixture.h"
#include "tests/room/scripted_peer_connection.h"

namespace vexo {
namespace pc_session_mux_push_video_test {

using rtc_stream_test::StreamTestEngine;
using scripted_pc::ScriptedPeerConnection;

// The initial offer of the shared connection.
const char kOffer[] =
    "v=0\n"
    "o=- 4611731400430051336 2 IN IP4 127.0.0.1\n"
    "s=-\n"
    "t=0 0\n"
    "a=group:BUNDLE audio video\n"
    "a=msid-semantic: WMS\n"
    "m=audio 9 UDP/TLS/RTP/SAVPF 111\n"
    "c=IN IP4 0.0.0.0\n"
    "a=ice-ufrag:abcd\n"
    "a=ice-pwd:abcdefghijklmnopqrstuvwx\n"
    "a=setup:actpass\n"
    "a=mid:audio\n"
    "a=sendrecv\n"
    "a=rtcp-mux\n"
    "a=rtpmap:111 opus/48000/2\n"
    "m=video 9 UDP/TLS/RTP/SAVPF 96\n"
    "c=IN IP4 0.0.0.0\n"
    "a=ice-ufrag:abcd\n"
    "a=ice-pwd:abcdefghijklmnopqrstuvwx\n"
    "a=setup:actpass\n"
    "a=mid:video\n"
    "a=sendrecv\n"
    "a=rtcp-mux\n"
    "a=rtpmap:96 VP8/90000\n";

// A factory for AddLocalMediaStream's check; it makes nothing.
class IdleFactory : public PeerConnectionFactoryInterface {};

// The local video track's send observer as the mux sees it: asks for the
// layers it is given and records every notice.
class TrackSendObserver : public TrackObserver {
 public:
  void OnFirstPacket(const std::string& stream_id,
                     int64_t value,
                     const std::string&,
                     const std::string&,
                     const std::string&) override {
    calls.push_back("first " + stream_id + " " + std::to_string(value));
  }
  void OnPrepareTrack(const std::string& stream_id,
                      const MuxTrack& track) override {
    calls.push_back("prepare " + stream_id);
    prepared = track.video_send_params;
  }
  void OnTrackReady(const std::string& stream_id, const MuxTrack&) override {
    calls.push_back("ready " + stream_id);
  }
  void OnTrackRemove(const std::string& stream_id) override {
    calls.push_back("remove " + stream_id);
  }
  void FillSendTrackInit(const std::string& stream_id,
                         SendTrackInit* init) override {
    calls.push_back("init " + stream_id);
    init->layers = layers;
  }

  std::vector<SendLayer> layers;
  std::vector<std::string> calls;
  std::shared_ptr<nbr::VideoSendTrackParams> prepared;
};

class PcSessionMuxPushVideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    factory_ = new rtc::RefCountedObject<IdleFactory>();
    CreatePCFactoryWrapperComponent(engine_.engine());
    GetPCFactoryWrapper(engine_.engine()).lock()->SetFactory(factory_.get());
    mux_ = std::make_shared<PCSessionMux>(engine_.engine());
    mux_->SetPeerConnectionMaker([this](const RTCConfiguration&,
                                        const MuxFactoryOptions&,
                                        PeerConnectionObserver*) {
      pc_ = rtc::scoped_refptr<ScriptedPeerConnection>(
          new rtc::RefCountedObject<ScriptedPeerConnection>());
      return rtc::scoped_refptr<PeerConnectionInterface>(pc_.get());
    });
    engine_.OnWorker([this] {
      mux_->Start();
      pc_->SucceedOffer(kOffer);
    });
    engine_.Drain();
    ASSERT_EQ(kOfferIdle, mux_->offer_status());
  }
  void TearDown() override {
    engine_.OnWorker([this] { mux_->Stop(); });
    mux_.reset();
    if (auto wrapper = GetPCFactoryWrapper(engine_.engine()).lock())
      wrapper->SetFactory(nullptr);
  }

  // Registers `key` with a video and an audio track and `observer`, then
  // publishes it; the video track's entry of the connection.
  ScriptedPeerConnection::AddedTrack Push(const std::string& key,
                                          TrackObserver* observer) {
    ScriptedPeerConnection::AddedTrack video;
    engine_.OnWorker([&] {
      rtc::scoped_refptr<VideoTrack> v = VideoTrack::Create(key + "-v");
      rtc::scoped_refptr<AudioTrack> a = AudioTrack::Create(key + "-a");
      ASSERT_TRUE(mux_->AddLocalMediaStream(key, v.get(), a.get(), observer));
      ASSERT_EQ(0, mux_->Publish(key, nullptr, nullptr, nullptr, "s", 0));
      for (const auto& added : pc_->added) {
        if (added.track_id == key + "-v")
          video = added;
      }
    });
    engine_.Drain();
    return video;
  }

  StreamTestEngine engine_;
  rtc::scoped_refptr<IdleFactory> factory_;
  std::shared_ptr<PCSessionMux> mux_;
  rtc::scoped_refptr<ScriptedPeerConnection> pc_;
};

TEST_F(PcSessionMuxPushVideoTest, SendTrackNoticesReachTheVideoTrack) {
  TrackSendObserver track;
  SendLayer inactive;
  inactive.active = false;
  SendLayer big;
  big.width = 1280;
  SendLayer small;
  small.width = 320;
  track.layers = {inactive, big, small};
  const ScriptedPeerConnection::AddedTrack video = Push("push-v", &track);
  // The track was asked for its layers; the stream still sends one.
  EXPECT_TRUE(video.with_init);
  EXPECT_EQ(1u, video.encodings);
  ASSERT_EQ(std::vector<std::string>{"init push-v"}, track.calls);

  // The media engine's notices (on its own threads) reach the track.
  auto params = std::make_shared<nbr::VideoSendTrackParams>();
  mux_->OnPrepareVideoSendTrack("push-v", params);
  mux_->OnVideoSendTrackReady("push-v", nullptr);
  engine_.OnWorker(
      [&] { mux_->OnFirstPacketArrived("push-v", "push-v-v", "video", 7); });
  engine_.Drain();
  mux_->OnVideoSendTrackRemove("push-v");
  EXPECT_EQ(
      (std::vector<std::string>{"init push-v", "prepare push-v", "ready push-v",
                                "first push-v 7", "remove push-v"}),
      track.calls);
  EXPECT_EQ(params, track.prepared);
  // Another stream's notices do not.
  mux_->OnPrepareVideoSendTrack("other", params);
  EXPECT_EQ(5u, track.calls.size());
}

TEST_F(PcSessionMuxPushVideoTest, TrackWithoutActiveLayers) {
  TrackSendObserver track;
  SendLayer inactive;
  inactive.active = false;
  track.layers = {inactive};
  EXPECT_EQ(1u, Push("push-a", &track).encodings);
  EXPECT_EQ(std::vector<std::string>{"init push-a"}, track.calls);
}

TEST_F(PcSessionMuxPushVideoTest, StreamWithoutObserver) {
  // One layer too, and the notices go nowhere (and crash nothing).
  EXPECT_EQ(1u, Push("push-b", nullptr).encodings);
  mux_->OnPrepareVideoSendTrack("push-b",
                                std::make_shared<nbr::VideoSendTrackParams>());
  mux_->OnVideoSendTrackReady("push-b", nullptr);
  mux_->OnVideoSendTrackRemove("push-b");
}

TEST_F(PcSessionMuxPushVideoTest, RemovedRegistrationForgetsTheObserver) {
  TrackSendObserver track;
  engine_.OnWorker([&] {
    rtc::scoped_refptr<VideoTrack> v = VideoTrack::Create("k-v");
    ASSERT_TRUE(mux_->AddLocalMediaStream("k", v.get(), nullptr, &track));
    mux_->RemoveLocalMediaStream("k");
    // Registered again without one: the old observer is not used.
    ASSERT_TRUE(mux_->AddLocalMediaStream("k", v.get(), nullptr, nullptr));
    ASSERT_EQ(0, mux_->Publish("k", nullptr, nullptr, nullptr, "s", 0));
  });
  engine_.Drain();
  mux_->OnPrepareVideoSendTrack("k",
                                std::make_shared<nbr::VideoSendTrackParams>());
  EXPECT_TRUE(track.calls.empty());
}

}  // namespace pc_session_mux_push_video_test
}  // namespace vexo
