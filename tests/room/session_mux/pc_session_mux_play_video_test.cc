// The video of a public stream played outside rooms: the session mux
// passes the media engine's video receive track notices of the played
// stream to the stream's video part (whose remote video track decodes for
// the application's sink), takes the first video packet as the stream's
// first video frame, and no longer tells the part of anything once the
// play stopped. A real mux over a scripted peer connection.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "room/session_mux/pc_session_mux.h"
#include "room/stream_manager/rtc_subscriber.h"
#include "tests/room/rtc_stream_test_fixture.h"
#include "tests/room/scripted_peer_connection.h"

namespace vexo {
namespace pc_session_mux_play_video_test {

using rtc_stream_test::MakeStreamDescription;
using rtc_stream_test::StreamTestEngine;
using scripted_pc::ScriptedPeerConnection;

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

// A played stream's video part as the engine's is: its receive sink is the
// mux's video receive observer. Records every notice.
class VideoPart : public RemoteMediaStreamPart,
                  public StreamReceiveSink,
                  public TrackObserver {
 public:
  StreamReceiveSink* receive_sink() override { return this; }
  void OnPrepareTrack(const std::string& stream_id,
                      const MuxTrack& track) override {
    calls.push_back("prepare " + stream_id);
    prepared = track.video_receive_params;
  }
  void OnTrackReady(const std::string& stream_id,
                    const MuxTrack& track) override {
    calls.push_back("ready " + stream_id);
    ready = track.video_receive;
  }
  void OnTrackRemove(const std::string& stream_id) override {
    calls.push_back("remove " + stream_id);
  }
  void OnFirstPacket(const std::string& stream_id,
                     int64_t value,
                     const std::string&,
                     const std::string&,
                     const std::string&) override {
    calls.push_back("first " + stream_id + " " + std::to_string(value));
  }

  std::vector<std::string> calls;
  std::shared_ptr<nbr::VideoReceiveTrackParams> prepared;
  nbr::NBRVideoReceiveTrackProxyWithInternal* ready = nullptr;
};

class PlayedStream : public RemoteMediaStream {
 public:
  std::shared_ptr<RemoteMediaStreamPart> video() override { return part; }
  std::shared_ptr<VideoPart> part = std::make_shared<VideoPart>();
};

nbr::NBRVideoReceiveTrackProxyWithInternal* FakeTrack(uintptr_t value) {
  return reinterpret_cast<nbr::NBRVideoReceiveTrackProxyWithInternal*>(value);
}

class PcSessionMuxPlayVideoTest : public ::testing::Test {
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
    engine_.OnWorker([this] {
      mux_->Start();
      pc_->SucceedOffer(kOffer);
    });
    engine_.Drain();
    ASSERT_EQ(kOfferIdle, mux_->offer_status());
    subscriber_ = std::make_shared<RtcSubscriber>(
        engine_.engine(), MakeStreamDescription(kKey), mux_);
    media_ = std::make_shared<PlayedStream>();
    engine_.OnWorker([this] {
      subscriber_->SetMediaStream(media_);
      subscriber_->SetConnection("conn-1", 0);
    });
  }
  void TearDown() override {
    engine_.OnWorker([this] {
      subscriber_.reset();
      mux_->Stop();
    });
    mux_.reset();
  }
  // Runs `f` on the worker queue, then what it posted and what that posted.
  void OnWorker(std::function<void()> f) {
    engine_.OnWorker(std::move(f));
    for (int i = 0; i < 4; ++i)
      engine_.Drain();
  }
  void Play() {
    OnWorker([this] { subscriber_->StartPlay(kKey, ""); });
  }
  // The first-frame records that closed with a received frame, by media
  // type (0 audio, 1 video).
  std::vector<int> ReceivedFirstFrames() {
    std::vector<int> kinds;
    for (const Json::Value& v : engine_.FirstFrameEvents()) {
      if (v["1"].asInt() == 3 && v.isMember("8"))
        kinds.push_back(v["2"].asInt());
    }
    return kinds;
  }

  static constexpr const char* kKey = "public-v";
  StreamTestEngine engine_;
  std::shared_ptr<PCSessionMux> mux_;
  rtc::scoped_refptr<ScriptedPeerConnection> pc_;
  std::shared_ptr<RtcSubscriber> subscriber_;
  std::shared_ptr<PlayedStream> media_;
};

TEST_F(PcSessionMuxPlayVideoTest, ReceiveTrackNoticesReachTheVideoPart) {
  Play();
  ASSERT_EQ(1u, engine_.Requests("startPullStream").size());
  VideoPart& part = *media_->part;
  auto params = std::make_shared<nbr::VideoReceiveTrackParams>();
  // The media engine's notices, as its threads make them while the worker
  // waits in the connection's calls.
  OnWorker([&] {
    mux_->OnPrepareVideoReceiveTrack(kKey, params);
    mux_->OnVideoReceiveTrackReady(kKey, FakeTrack(0x1000));
  });
  EXPECT_EQ((std::vector<std::string>{"prepare public-v", "ready public-v"}),
            part.calls);
  // The part got the very params record, so the renderer it puts there is
  // the one the receive track is made with.
  EXPECT_EQ(params, part.prepared);
  EXPECT_EQ(FakeTrack(0x1000), part.ready);

  // The first video packet closes the stream's video first-frame record.
  EXPECT_TRUE(ReceivedFirstFrames().empty());
  mux_->OnFirstPacketArrived(kKey, "track-v", "video", 42);
  OnWorker([] {});
  EXPECT_EQ("first public-v 42", part.calls.back());
  EXPECT_EQ(std::vector<int>{1}, ReceivedFirstFrames());

  OnWorker([&] { mux_->OnVideoReceiveTrackRemove(kKey); });
  EXPECT_EQ("remove public-v", part.calls.back());

  // Stopped: the mux tells the part nothing more.
  OnWorker([this] { subscriber_->StopPlay(); });
  const size_t heard = part.calls.size();
  OnWorker([&] {
    mux_->OnPrepareVideoReceiveTrack(kKey, params);
    mux_->OnVideoReceiveTrackReady(kKey, FakeTrack(0x2000));
    mux_->OnVideoReceiveTrackRemove(kKey);
  });
  EXPECT_EQ(heard, part.calls.size());
}

TEST_F(PcSessionMuxPlayVideoTest, ATrackTakenBeforeThePlayGoesWithIt) {
  // The receive track was made before the play subscribed: the mux cached
  // it, and the play takes it from the cache.
  OnWorker([&] { mux_->OnVideoReceiveTrackReady(kKey, FakeTrack(0x3000)); });
  Play();
  VideoPart& part = *media_->part;
  EXPECT_EQ(std::vector<std::string>{"ready public-v"}, part.calls);
  EXPECT_EQ(FakeTrack(0x3000), part.ready);
  // Its removal while playing reaches the part once.
  OnWorker([&] { mux_->OnVideoReceiveTrackRemove(kKey); });
  EXPECT_EQ((std::vector<std::string>{"ready public-v", "remove public-v"}),
            part.calls);

  // Stopped and played again, the play takes the next cached track; then
  // the play stops: the part may go, and a later removal of the track must
  // not reach it.
  OnWorker([this] { subscriber_->StopPlay(); });
  OnWorker([&] { mux_->OnVideoReceiveTrackReady(kKey, FakeTrack(0x4000)); });
  OnWorker([this] { subscriber_->StartPlay(kKey, ""); });
  const size_t heard = part.calls.size();
  EXPECT_EQ("ready public-v", part.calls.back());
  OnWorker([this] { subscriber_->StopPlay(); });
  OnWorker([&] { mux_->OnVideoReceiveTrackRemove(kKey); });
  EXPECT_EQ(heard, part.calls.size());
}

}  // namespace pc_session_mux_play_video_test
}  // namespace vexo
