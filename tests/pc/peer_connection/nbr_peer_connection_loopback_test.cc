// Two of our peer connections, made by the real factory on real signaling,
// worker and network threads, negotiate with each other over 127.0.0.1:
// offer and answer travel as SDP text, candidates as candidate lines, ICE
// connects over UDP on the loopback address and DTLS-SRTP comes up.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/rtc/basic_packet_socket_factory.h"
#include "base/rtc/ref_count.h"
#include "base/rtc/thread.h"
#include "media_engine/engine/nbr_media_engine.h"
#include "media_engine/engine/nbr_pipeline_manager.h"
#include "pc/api/peer_connection_proxy.h"
#include "pc/data_channel/data_channel_interface.h"
#include "pc/peer_connection/nbr_peer_connection.h"
#include "pc/peer_connection/peer_connection_factory.h"
#include "pc/rtp/rtp_transceiver_interface.h"
#include "pc/sdp/jsep_ice_candidate.h"
#include "pc/sdp/jsep_session_description.h"
#include "pc/sdp/webrtc_sdp.h"
#include "tests/pc/p2p_transport_channel_test_util.h"
#include "tests/pc/port_test_util.h"

namespace vexo {
namespace nbr_peer_connection_loopback_test {

// Everything both sides report, guarded by one lock the test waits on.
struct LoopbackShared {
  std::mutex mutex;
  std::condition_variable changed;
};

// One side's observer: its notifications in order, and the candidate
// lines it gathered (mid, m-line index, text) for the other side.
class LoopbackObserver : public PeerConnectionObserver {
 public:
  explicit LoopbackObserver(LoopbackShared* shared) : shared_(shared) {}

  void OnSignalingStateChanged(int32_t state) override {
    Add("signaling:" + std::to_string(state));
  }
  void OnIceConnectionStateChanged(int32_t state) override {
    Add("ice:" + std::to_string(state));
  }
  void OnPeerConnectionStateChanged(int32_t state) override {
    Add("pc:" + std::to_string(state));
  }
  void OnIceGatheringStateChanged(int32_t state) override {
    Add("gathering:" + std::to_string(state));
  }
  void OnRemoteDataChannel(
      rtc::scoped_refptr<DataChannelInterface> channel) override {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    remote_channels.push_back(channel);
    events.push_back("datachannel:" + channel->label());
    shared_->changed.notify_all();
  }
  void OnTransceiverReceiving(
      rtc::scoped_refptr<RtpTransceiverInterface> transceiver) override {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    receiving.push_back(transceiver);
    events.push_back("receiving:" + transceiver->mid().value_or("?"));
    shared_->changed.notify_all();
  }
  void OnTrackAdded(
      rtc::scoped_refptr<RtpReceiverInterface> receiver,
      const std::vector<rtc::scoped_refptr<MediaStream>>& streams) override {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    tracks.push_back(receiver);
    events.push_back("track:" + std::to_string(streams.size()));
    shared_->changed.notify_all();
  }
  void OnAddTrack(
      rtc::scoped_refptr<RtpReceiverInterface> /*receiver*/,
      const std::vector<rtc::scoped_refptr<MediaStream>>& /*s*/) override {
    Add("legacy-track");
  }
  void OnCandidateGathered(const IceCandidateInterface* candidate) override {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    candidates.push_back({candidate->sdp_mid(), candidate->sdp_mline_index(),
                          SdpSerializeCandidate(*candidate)});
    shared_->changed.notify_all();
  }

  bool Saw(const std::string& event) {
    for (const std::string& e : events) {
      if (e == event)
        return true;
    }
    return false;
  }
  // Position of `event` in the order of notifications; -1 when absent.
  int IndexOf(const std::string& event) {
    for (size_t i = 0; i < events.size(); ++i) {
      if (events[i] == event)
        return static_cast<int>(i);
    }
    return -1;
  }

  struct GatheredCandidate {
    std::string mid;
    int mline_index;
    std::string text;
  };
  // All guarded by the shared lock.
  std::vector<std::string> events;
  std::vector<GatheredCandidate> candidates;
  std::vector<rtc::scoped_refptr<DataChannelInterface>> remote_channels;
  std::vector<rtc::scoped_refptr<RtpTransceiverInterface>> receiving;
  std::vector<rtc::scoped_refptr<RtpReceiverInterface>> tracks;

 private:
  void Add(const std::string& event) {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    events.push_back(event);
    shared_->changed.notify_all();
  }
  LoopbackShared* shared_;
};

class LoopbackCreateObserver : public CreateSessionDescriptionObserver {
 public:
  explicit LoopbackCreateObserver(LoopbackShared* shared) : shared_(shared) {}
  void OnSuccess(SessionDescriptionInterface* desc) override {
    std::unique_ptr<SessionDescriptionInterface> owned(desc);
    std::lock_guard<std::mutex> lock(shared_->mutex);
    done = true;
    owned->ToString(&sdp);
    type = owned->type();
    shared_->changed.notify_all();
  }
  void OnFailure(RTCError error) override {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    done = true;
    failure = error.message();
    shared_->changed.notify_all();
  }
  bool done = false;
  std::string sdp;
  std::string type;
  std::string failure;

 private:
  LoopbackShared* shared_;
};

class LoopbackSetObserver : public SetSessionDescriptionObserver {
 public:
  explicit LoopbackSetObserver(LoopbackShared* shared) : shared_(shared) {}
  void OnSuccess() override { Finish("ok"); }
  void OnFailure(RTCError error) override {
    Finish(std::string("failed: ") + error.message());
  }
  std::string outcome;

 private:
  void Finish(const std::string& outcome_text) {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    outcome = outcome_text;
    shared_->changed.notify_all();
  }
  LoopbackShared* shared_;
};

class NBRPeerConnectionLoopbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    network_ = rtc::Thread::CreateWithSocketServer();
    worker_ = rtc::Thread::Create();
    signaling_ = rtc::Thread::Create();
    ASSERT_TRUE(network_->Start());
    ASSERT_TRUE(worker_->Start());
    ASSERT_TRUE(signaling_->Start());
    socket_factory_ =
        std::make_unique<BasicPacketSocketFactory>(network_.get());
    loopback_.reset(port_test_util::NewLoopbackNetwork());
    auto engine = std::make_unique<nbr::NBRMediaEngine>(
        signaling_.get(), network_.get(), worker_.get(), nullptr, nullptr,
        nullptr, nbr::NBRMediaEngineOptions());
    engine_ = engine.get();
    factory_ = CreatePeerConnectionFactory(
        network_.get(), worker_.get(), signaling_.get(), nullptr,
        FactoryOptions(), std::weak_ptr<void>(), nullptr, std::move(engine));
    ASSERT_TRUE(factory_);
    caller_ = Create(&caller_observer_);
    callee_ = Create(&callee_observer_);
    ASSERT_TRUE(caller_);
    ASSERT_TRUE(callee_);
  }
  void TearDown() override {
    // Closed first, as the session mux does: close takes the media engine's
    // tracks down before the transports go.
    if (caller_)
      caller_->Close();
    if (callee_)
      callee_->Close();
    caller_ = nullptr;
    callee_ = nullptr;
    // The proxies the observers kept go while their thread still runs.
    for (LoopbackObserver* side : {&caller_observer_, &callee_observer_}) {
      side->remote_channels.clear();
      side->receiving.clear();
      side->tracks.clear();
    }
    factory_ = nullptr;
    signaling_->Stop();
    worker_->Stop();
    network_->Stop();
  }

  rtc::scoped_refptr<PeerConnectionInterface> Create(
      PeerConnectionObserver* observer,
      const RTCConfiguration& configuration = RTCConfiguration()) {
    PeerConnectionDependencies dependencies(observer);
    dependencies.allocator =
        std::make_unique<p2p_channel_test_util::LoopbackUdpAllocator>(
            network_.get(), socket_factory_.get(), loopback_.get());
    return factory_->CreatePeerConnection(configuration,
                                          std::move(dependencies));
  }
  // Both sides anew with `configuration`.
  void Recreate(const RTCConfiguration& configuration) {
    caller_ = Create(&caller_observer_, configuration);
    callee_ = Create(&callee_observer_, configuration);
    ASSERT_TRUE(caller_);
    ASSERT_TRUE(callee_);
  }

  // Waits, bounded, until `done` holds under the shared lock. The bound
  // only keeps a broken run from hanging; nothing is timed.
  template <typename Pred>
  bool WaitFor(Pred done) {
    std::unique_lock<std::mutex> lock(shared_.mutex);
    return shared_.changed.wait_for(lock, std::chrono::seconds(60), done);
  }

  std::string CreateDescription(PeerConnectionInterface* pc, bool offer) {
    rtc::scoped_refptr<LoopbackCreateObserver> observer(
        new rtc::RefCountedObject<LoopbackCreateObserver>(&shared_));
    OfferAnswerOptions options;
    options.offer_to_receive_audio = 1;
    options.offer_to_receive_video = 1;
    if (offer)
      pc->CreateOffer(observer.get(), options);
    else
      pc->CreateAnswer(observer.get(), options);
    EXPECT_TRUE(WaitFor([&] { return observer->done; }));
    std::lock_guard<std::mutex> lock(shared_.mutex);
    EXPECT_EQ("", observer->failure);
    return observer->sdp;
  }

  std::string Apply(PeerConnectionInterface* pc,
                    bool local,
                    const std::string& type,
                    const std::string& sdp) {
    SdpParseError error;
    std::unique_ptr<SessionDescriptionInterface> desc =
        CreateSessionDescription(type, sdp, &error);
    if (!desc)
      return "parse: " + error.description;
    rtc::scoped_refptr<LoopbackSetObserver> observer(
        new rtc::RefCountedObject<LoopbackSetObserver>(&shared_));
    if (local)
      pc->SetLocalDescription(observer.get(), desc.release());
    else
      pc->SetRemoteDescription(observer.get(), desc.release(), "");
    EXPECT_TRUE(WaitFor([&] { return !observer->outcome.empty(); }));
    std::lock_guard<std::mutex> lock(shared_.mutex);
    return observer->outcome;
  }

  // Whether the applied descriptions of `pc` reject the section `mid`
  // (read once both are applied; nothing changes them during the read).
  static bool RejectedOn(PeerConnectionInterface* pc, const std::string& mid) {
    for (const SessionDescriptionInterface* d :
         {pc->current_local_description(), pc->current_remote_description()}) {
      if (!d || !d->description())
        continue;
      const SessionContent* content = d->description()->GetContentByName(mid);
      if (content && content->rejected)
        return true;
    }
    return false;
  }

  // Hands the candidates `from` gathered since the last call to `to`.
  void ForwardCandidates(LoopbackObserver* from,
                         size_t* forwarded,
                         PeerConnectionInterface* to) {
    std::vector<LoopbackObserver::GatheredCandidate> batch;
    {
      std::lock_guard<std::mutex> lock(shared_.mutex);
      batch.assign(from->candidates.begin() + *forwarded,
                   from->candidates.end());
      *forwarded = from->candidates.size();
    }
    for (const auto& c : batch) {
      SdpParseError error;
      std::unique_ptr<SessionIceCandidate> candidate =
          MakeIceCandidate(c.mid, c.mline_index, c.text, &error);
      ASSERT_TRUE(candidate) << c.text;
      // The engines here code no audio: the answer rejects the audio
      // section, and its candidates have no transport to go to.
      if (RejectedOn(to, c.mid))
        continue;
      EXPECT_TRUE(to->AddIceCandidate(candidate.get())) << c.text;
    }
  }

  // Offer, answer and candidates, then waits for both sides to connect.
  void Negotiate() {
    std::string offer = CreateDescription(caller_.get(), true);
    ASSERT_FALSE(offer.empty());
    EXPECT_NE(std::string::npos, offer.find("a=fingerprint:sha-256"));
    ASSERT_EQ("ok", Apply(caller_.get(), true, "offer", offer));
    EXPECT_EQ(1, caller_->signaling_state());  // have-local-offer
    ASSERT_EQ("ok", Apply(callee_.get(), false, "offer", offer));
    EXPECT_EQ(3, callee_->signaling_state());  // have-remote-offer
    std::string answer = CreateDescription(callee_.get(), false);
    ASSERT_FALSE(answer.empty());
    ASSERT_EQ("ok", Apply(callee_.get(), true, "answer", answer));
    ASSERT_EQ("ok", Apply(caller_.get(), false, "answer", answer));
    EXPECT_EQ(0, caller_->signaling_state());
    EXPECT_EQ(0, callee_->signaling_state());

    size_t from_caller = 0;
    size_t from_callee = 0;
    auto connected = [&] {
      return caller_observer_.Saw("pc:2") && callee_observer_.Saw("pc:2") &&
             caller_observer_.Saw("ice:2") && callee_observer_.Saw("ice:2");
    };
    auto progress = [&] {
      return connected() || caller_observer_.candidates.size() > from_caller ||
             callee_observer_.candidates.size() > from_callee;
    };
    for (int round = 0; round < 50; ++round) {
      ForwardCandidates(&caller_observer_, &from_caller, callee_.get());
      ForwardCandidates(&callee_observer_, &from_callee, caller_.get());
      if (!WaitFor(progress) || WaitFor(connected))
        break;
    }
  }

  LoopbackShared shared_;
  LoopbackObserver caller_observer_{&shared_};
  LoopbackObserver callee_observer_{&shared_};
  std::unique_ptr<rtc::Thread> network_;
  std::unique_ptr<rtc::Thread> worker_;
  std::unique_ptr<rtc::Thread> signaling_;
  std::unique_ptr<BasicPacketSocketFactory> socket_factory_;
  std::unique_ptr<rtc::Network> loopback_;
  rtc::scoped_refptr<PeerConnectionFactoryInterface> factory_;
  // The factory's media engine (owned by the factory).
  nbr::NBRMediaEngine* engine_ = nullptr;
  rtc::scoped_refptr<PeerConnectionInterface> caller_;
  rtc::scoped_refptr<PeerConnectionInterface> callee_;
};

TEST_F(NBRPeerConnectionLoopbackTest, OfferAnswerIceAndDtlsSrtpComeUp) {
  Negotiate();
  std::lock_guard<std::mutex> lock(shared_.mutex);
  for (LoopbackObserver* side : {&caller_observer_, &callee_observer_}) {
    EXPECT_TRUE(side->Saw("ice:1"));
    EXPECT_TRUE(side->Saw("ice:2"));
    // DTLS-SRTP up is what makes the connection state connected.
    EXPECT_TRUE(side->Saw("pc:2"));
    // Events in order: gathering before checking, checking before both
    // the ICE and the whole connection are connected.
    EXPECT_LT(side->IndexOf("gathering:1"), side->IndexOf("ice:1"));
    EXPECT_LT(side->IndexOf("ice:1"), side->IndexOf("ice:2"));
    EXPECT_LT(side->IndexOf("ice:1"), side->IndexOf("pc:2"));
    EXPECT_FALSE(side->candidates.empty());
    for (const auto& c : side->candidates)
      EXPECT_NE(std::string::npos, c.text.find("127.0.0.1")) << c.text;
  }
  // The caller went through have-local-offer, the callee through
  // have-remote-offer, and both ended stable.
  EXPECT_LT(caller_observer_.IndexOf("signaling:1"),
            caller_observer_.IndexOf("signaling:0"));
  EXPECT_LT(callee_observer_.IndexOf("signaling:3"),
            callee_observer_.IndexOf("signaling:0"));
}

TEST_F(NBRPeerConnectionLoopbackTest, StatsReportNamesBothSidesTransports) {
  Negotiate();
  ASSERT_EQ(2, caller_->peer_connection_state());
  NBRPeerConnection* internal = static_cast<NBRPeerConnection*>(
      static_cast<PeerConnectionProxyWithInternal*>(caller_.get())->internal());
  std::set<std::string> names;
  signaling_->Invoke(RTC_FROM_HERE,
                     [&] { names = internal->GetTransportNames(); });
  // Plan B names its two kinds whatever is bundled.
  EXPECT_EQ((std::set<std::string>{"audio", "video"}), names);
  rtc::scoped_refptr<rtc::RTCCertificate> certificate;
  // The first section the answer took (the engines code no audio, so the
  // audio section is rejected and video carries the bundle).
  std::string first_mid;
  signaling_->Invoke(RTC_FROM_HERE, [&] {
    for (const SessionContent& content :
         internal->remote_description()->description()->contents()) {
      if (!content.rejected) {
        first_mid = content.name;
        break;
      }
    }
  });
  EXPECT_EQ("video", first_mid);
  EXPECT_TRUE(internal->GetLocalCertificate(first_mid, &certificate));
  EXPECT_TRUE(certificate);
  EXPECT_TRUE(internal->GetRemoteSSLCertChain(first_mid));
  // A candidate naming no media section of the remote description is
  // refused; one of a known section is taken.
  SdpParseError error;
  std::unique_ptr<SessionIceCandidate> unknown = MakeIceCandidate(
      "nope", 9,
      "candidate:1 1 udp 2122260223 127.0.0.1 40000 typ host generation 0",
      &error);
  ASSERT_TRUE(unknown);
  EXPECT_FALSE(caller_->AddIceCandidate(unknown.get()));
  std::unique_ptr<SessionIceCandidate> known = MakeIceCandidate(
      first_mid, 1,
      "candidate:1 1 udp 2122260223 127.0.0.1 40000 typ host generation 0",
      &error);
  ASSERT_TRUE(known);
  EXPECT_TRUE(caller_->AddIceCandidate(known.get()));
}

TEST_F(NBRPeerConnectionLoopbackTest, CloseWithWorkInFlight) {
  // An offer still waiting for its certificate when Close comes: its
  // observer is still answered, and the closed connection refuses the next.
  // Before any remote description a candidate has nowhere to go.
  SdpParseError error;
  std::unique_ptr<SessionIceCandidate> early = MakeIceCandidate(
      "audio", 0,
      "candidate:1 1 udp 2122260223 127.0.0.1 40000 typ host generation 0",
      &error);
  ASSERT_TRUE(early);
  EXPECT_FALSE(callee_->AddIceCandidate(early.get()));
  rtc::scoped_refptr<LoopbackCreateObserver> pending(
      new rtc::RefCountedObject<LoopbackCreateObserver>(&shared_));
  callee_->CreateOffer(pending.get(), OfferAnswerOptions());
  callee_->Close();
  EXPECT_TRUE(WaitFor([&] { return pending->done; }));
  EXPECT_EQ(5, callee_->signaling_state());
  rtc::scoped_refptr<LoopbackCreateObserver> late(
      new rtc::RefCountedObject<LoopbackCreateObserver>(&shared_));
  callee_->CreateOffer(late.get(), OfferAnswerOptions());
  EXPECT_TRUE(WaitFor([&] { return late->done; }));
  {
    std::lock_guard<std::mutex> lock(shared_.mutex);
    EXPECT_EQ("CreateOffer called when PeerConnection is closed.",
              late->failure);
    EXPECT_TRUE(callee_observer_.Saw("ice:6"));
  }
  // The caller closes with gathering under way on the network thread and
  // a received packet queued there, then goes with its last reference.
  std::string offer = CreateDescription(caller_.get(), true);
  ASSERT_EQ("ok", Apply(caller_.get(), true, "offer", offer));
  const uint8_t packet[12] = {0x80, 0x60};
  caller_->OnPacketReceived(packet, sizeof(packet), "audio");
  caller_->Close();
  EXPECT_EQ(5, caller_->signaling_state());
  caller_ = nullptr;
  callee_ = nullptr;
}

// Streams the RTP transport reports before any remote description: receive
// tracks at once, at most ten waiting, each removed 10 s later unless a
// description confirmed it (the timeout message is delivered directly).
TEST_F(NBRPeerConnectionLoopbackTest, ReceiveStreamsAheadOfTheirDescription) {
  std::string offer = CreateDescription(caller_.get(), true);
  ASSERT_EQ("ok", Apply(caller_.get(), true, "offer", offer));
  NBRPeerConnection* pc = static_cast<NBRPeerConnection*>(
      static_cast<PeerConnectionProxyWithInternal*>(caller_.get())->internal());
  auto entry = [](int32_t kind, const std::string& stream, uint32_t ssrc) {
    ReceiveStreamInfo info;
    info.media_kind = kind;
    info.stream_id = stream;
    info.ssrc = ssrc;
    info.fid_ssrc = ssrc + 1;
    info.middle_bits_set = true;
    return info;
  };
  auto remote_ids = [pc](bool video) {
    std::vector<std::string> ids;
    for (const TrackInfo& info : pc->sdp_handler()->remote_track_infos(video))
      ids.push_back(info.sender_id + "@" + std::to_string(info.ssrc));
    return ids;
  };
  signaling_->Invoke(RTC_FROM_HERE, [&] {
    // One audio and one video entry of a stream, and an unknown kind.
    pc->create_receive_stream_s(
        {entry(1, "s1", 100), entry(2, "s1", 200), entry(7, "s1", 300)});
    EXPECT_EQ((std::vector<std::string>{"s1-audio@100"}), remote_ids(false));
    EXPECT_EQ((std::vector<std::string>{"s1-video@200"}), remote_ids(true));
    EXPECT_EQ(2u, pc->pending_confirmation_count());
    ASSERT_EQ(1u, pc->remote_streams()->count());
    EXPECT_EQ("s1", pc->remote_streams()->at(0)->id());
    // A stream whose record exists creates nothing.
    pc->create_receive_stream_s({entry(2, "s1", 200)});
    EXPECT_EQ(1u, remote_ids(true).size());
    // Ten wait at most: of nine more video streams only eight are made.
    std::vector<ReceiveStreamInfo> more;
    for (uint32_t i = 0; i < 9; ++i)
      more.push_back(entry(2, "m" + std::to_string(i), 1000 + 2 * i));
    pc->create_receive_stream_s(more);
    EXPECT_EQ(10u, pc->pending_confirmation_count());
    EXPECT_EQ(9u, remote_ids(true).size());
    // A confirmed track stays when its timeout fires; an unconfirmed one
    // goes, with its receiver.
    uint32_t audio_id =
        pc->sdp_handler()->remote_track_infos(false)[0].track_id;
    uint32_t video_id = pc->sdp_handler()->remote_track_infos(true)[0].track_id;
    pc->ConfirmTrackBySdp(audio_id);
    EXPECT_EQ(9u, pc->pending_confirmation_count());
    size_t receivers = pc->GetReceivers().size();
    pc->destory_packet_trigger_stream_u(false, audio_id);
    pc->destory_packet_trigger_stream_u(true, video_id);
    EXPECT_EQ((std::vector<std::string>{"s1-audio@100"}), remote_ids(false));
    EXPECT_EQ(8u, remote_ids(true).size());
    EXPECT_EQ(8u, pc->pending_confirmation_count());
    EXPECT_EQ(receivers - 1, pc->GetReceivers().size());
    // With room again, the ninth stream is made now.
    pc->create_receive_stream_s({more.back()});
    EXPECT_EQ(9u, remote_ids(true).size());
    EXPECT_EQ(9u, pc->pending_confirmation_count());
  });
  // Close drops the queued timeouts; nothing runs after it.
  caller_->Close();
  signaling_->Invoke(RTC_FROM_HERE, [&] {
    EXPECT_TRUE(pc->sdp_handler()->remote_track_infos(true).empty());
  });
}

// The factory made on its own installs the node factories its media
// engine's pipelines need (FEC, payload encryption, video). A receive track
// whose pipeline still cannot be built (a factory taken out of the engine's
// registry) is not made: no track record, no receiver, nothing waiting for
// confirmation; with the factory back the same stream is made.
TEST_F(NBRPeerConnectionLoopbackTest, ReceiveTrackWithoutItsPipelineIsNotMade) {
  std::string offer = CreateDescription(caller_.get(), true);
  ASSERT_EQ("ok", Apply(caller_.get(), true, "offer", offer));
  NBRPeerConnection* pc = static_cast<NBRPeerConnection*>(
      static_cast<PeerConnectionProxyWithInternal*>(caller_.get())->internal());
  nbr::NBRNodeFactoryRegistry* registry = nullptr;
  std::unique_ptr<nbr::NBRNodeFactory> taken;
  worker_->Invoke(RTC_FROM_HERE, [&] {
    ASSERT_NE(nullptr, engine_->pipeline_manager());
    registry = engine_->pipeline_manager()->node_factory_registry();
    for (const char* name : {"packet_recovery", "net_fec_generator",
                             "net_encryption", "video_decode", "video_render"})
      EXPECT_NE(nullptr, registry->find(name)) << name;
    taken = std::move((*registry)["packet_recovery"]);
  });
  ASSERT_NE(nullptr, taken);
  ReceiveStreamInfo audio;
  audio.media_kind = 1;
  audio.stream_id = "s1";
  audio.ssrc = 100;
  audio.fid_ssrc = 101;
  audio.middle_bits_set = true;
  signaling_->Invoke(RTC_FROM_HERE, [&] {
    const size_t receivers = pc->GetReceivers().size();
    pc->create_receive_stream_s({audio});
    EXPECT_TRUE(pc->sdp_handler()->remote_track_infos(false).empty());
    EXPECT_EQ(0u, pc->pending_confirmation_count());
    EXPECT_EQ(receivers, pc->GetReceivers().size());
  });
  worker_->Invoke(RTC_FROM_HERE,
                  [&] { registry->set("packet_recovery", std::move(taken)); });
  signaling_->Invoke(RTC_FROM_HERE, [&] {
    pc->create_receive_stream_s({audio});
    EXPECT_EQ(1u, pc->sdp_handler()->remote_track_infos(false).size());
    EXPECT_EQ(1u, pc->pending_confirmation_count());
  });
  caller_->Close();
}

// Unified Plan: the caller offers two audio transceivers that send (and a
// video section that only receives); applying that offer makes the callee's
// two new audio transceivers receive, and only those.
// The observer hears of each transceiver, then of its receiver, with the
// very objects the peer connection hands out. The callee's answer only
// receives, so nothing starts receiving at the caller.
TEST_F(NBRPeerConnectionLoopbackTest, TransceiversThatStartReceivingAreTold) {
  RTCConfiguration unified;
  unified.sdp_semantics = 1;
  // One bundled transport from the start, as the session mux asks.
  unified.bundle_mode = 1;
  Recreate(unified);
  // The engines here code video only: the audio section the offer asks to
  // receive is rejected, the two video ones carry the call.
  ASSERT_TRUE(caller_->AddTransceiver(MEDIA_TYPE_VIDEO).ok());
  ASSERT_TRUE(caller_->AddTransceiver(MEDIA_TYPE_VIDEO).ok());
  Negotiate();
  // What the callee hands out, read before the observer's record is locked
  // (the proxies run on the signaling thread).
  std::vector<std::string> mids;
  std::vector<std::string> receiver_ids;
  for (const auto& transceiver : callee_->GetTransceivers()) {
    ASSERT_TRUE(transceiver->mid());
    // The offer's own audio section is rejected: the callee does not
    // receive on it.
    if (transceiver->media_type() != MEDIA_TYPE_VIDEO)
      continue;
    mids.push_back(*transceiver->mid());
    receiver_ids.push_back(transceiver->receiver()->id());
  }
  ASSERT_EQ(2u, mids.size());
  std::vector<std::string> told_mids;
  std::vector<std::string> told_receivers;
  std::vector<MediaType> told_kinds;
  {
    std::lock_guard<std::mutex> lock(shared_.mutex);
    ASSERT_EQ(2u, callee_observer_.receiving.size());
    ASSERT_EQ(2u, callee_observer_.tracks.size());
  }
  for (size_t i = 0; i < 2; ++i) {
    told_mids.push_back(callee_observer_.receiving[i]->mid().value_or(""));
    told_kinds.push_back(callee_observer_.receiving[i]->media_type());
    told_receivers.push_back(callee_observer_.tracks[i]->id());
  }
  EXPECT_EQ(mids, told_mids);
  EXPECT_EQ(receiver_ids, told_receivers);
  EXPECT_EQ((std::vector<MediaType>{MEDIA_TYPE_VIDEO, MEDIA_TYPE_VIDEO}),
            told_kinds);
  std::lock_guard<std::mutex> lock(shared_.mutex);
  for (const std::string& mid : mids) {
    // Each transceiver is told before its receiver's track.
    const int receiving = callee_observer_.IndexOf("receiving:" + mid);
    ASSERT_GE(receiving, 0) << mid;
    ASSERT_LT(static_cast<size_t>(receiving) + 1,
              callee_observer_.events.size());
    EXPECT_EQ(0u, callee_observer_.events[receiving + 1].rfind("track:", 0));
  }
  // The new name reached the observer; the legacy one was not called too.
  EXPECT_FALSE(callee_observer_.Saw("legacy-track"));
  EXPECT_TRUE(caller_observer_.receiving.empty());
  EXPECT_TRUE(caller_observer_.tracks.empty());
}

// An observer that only knows the legacy track notification still hears of
// every receiver a remote description adds.
TEST_F(NBRPeerConnectionLoopbackTest, LegacyTrackNotificationStillHeard) {
  class LegacyOnly : public PeerConnectionObserver {
   public:
    void OnAddTrack(
        rtc::scoped_refptr<RtpReceiverInterface> receiver,
        const std::vector<rtc::scoped_refptr<MediaStream>>& /*s*/) override {
      kinds.push_back(receiver->media_type());
    }
    std::vector<MediaType> kinds;
  };
  RTCConfiguration unified;
  unified.sdp_semantics = 1;
  // One bundled transport from the start, as the session mux asks.
  unified.bundle_mode = 1;
  LegacyOnly legacy;
  rtc::scoped_refptr<PeerConnectionInterface> callee = Create(&legacy, unified);
  rtc::scoped_refptr<PeerConnectionInterface> caller =
      Create(&caller_observer_, unified);
  ASSERT_TRUE(caller->AddTransceiver(MEDIA_TYPE_AUDIO).ok());
  std::string offer = CreateDescription(caller.get(), true);
  ASSERT_EQ("ok", Apply(caller.get(), true, "offer", offer));
  ASSERT_EQ("ok", Apply(callee.get(), false, "offer", offer));
  signaling_->Invoke(RTC_FROM_HERE, [&] {
    EXPECT_EQ(std::vector<MediaType>{MEDIA_TYPE_AUDIO}, legacy.kinds);
  });
  callee->Close();
  caller->Close();
}

// RTP data channels: a channel the caller opens travels in its offer; the
// callee's observer gets a proxy of the channel the remote side opened,
// with its label, and a second channel of the same label is refused.
TEST_F(NBRPeerConnectionLoopbackTest, RemoteDataChannelReachesTheObserver) {
  RTCConfiguration rtp_data;
  rtp_data.use_rtp_data_channel = true;
  // SDES keys: the data section's protocol is then "RTP/SAVPF", the form
  // whose streams name the RTP data channels.
  rtp_data.enable_dtls_srtp = false;
  Recreate(rtp_data);
  rtc::scoped_refptr<DataChannelInterface> chat =
      caller_->CreateDataChannel("chat", nullptr);
  ASSERT_TRUE(chat);
  EXPECT_EQ("chat", chat->label());
  EXPECT_FALSE(caller_->CreateDataChannel("chat", nullptr));
  // RTP data channels have no transport of their own: a side takes a data
  // section only while it holds a channel (its own is closed by the offer,
  // which does not carry it).
  rtc::scoped_refptr<DataChannelInterface> own =
      callee_->CreateDataChannel("own", nullptr);
  ASSERT_TRUE(own);
  std::string offer = CreateDescription(caller_.get(), true);
  EXPECT_NE(std::string::npos, offer.find("m=application")) << offer;
  EXPECT_NE(std::string::npos, offer.find("chat")) << offer;
  ASSERT_EQ("ok", Apply(caller_.get(), true, "offer", offer));
  ASSERT_EQ("ok", Apply(callee_.get(), false, "offer", offer));
  rtc::scoped_refptr<DataChannelInterface> remote;
  {
    std::lock_guard<std::mutex> lock(shared_.mutex);
    ASSERT_EQ(1u, callee_observer_.remote_channels.size());
    remote = callee_observer_.remote_channels[0];
  }
  // The proxy runs the call on the signaling thread: no lock held here.
  EXPECT_EQ("chat", remote->label());
  EXPECT_EQ(DataChannelInterface::kClosed, own->state());
  std::lock_guard<std::mutex> lock(shared_.mutex);
  EXPECT_TRUE(callee_observer_.Saw("datachannel:chat"));
  // The caller made its channel itself: it is not told of it.
  EXPECT_TRUE(caller_observer_.remote_channels.empty());
}

// A data channel asked of a peer connection without data channels is
// refused.
TEST_F(NBRPeerConnectionLoopbackTest, DataChannelRefusedWithoutDataSupport) {
  FactoryOptions options;
  options.disable_sctp_data_channels = true;
  factory_->SetOptions(options);
  rtc::scoped_refptr<PeerConnectionInterface> pc = Create(&caller_observer_);
  ASSERT_TRUE(pc);
  EXPECT_FALSE(pc->CreateDataChannel("chat", nullptr));
  pc->Close();
  EXPECT_FALSE(pc->CreateDataChannel("late", nullptr));
}

// The DTLS transport object of a mid: none before any description names
// it; after the answer, the one transport every bundled mid shares, held by
// the senders and receivers of those mids, and connected.
// The engines here code no audio: an offer whose BUNDLE tag is its audio
// section gets an answer that rejects it and tags the video section. The
// answerer keeps the transport the offer set up under the new tag, its
// candidates name the new tag, and the call comes up on one transport.
TEST_F(NBRPeerConnectionLoopbackTest, RejectedBundleTagHandsItsTransportOn) {
  RTCConfiguration unified;
  unified.sdp_semantics = 1;
  unified.bundle_mode = 1;
  Recreate(unified);
  ASSERT_TRUE(caller_->AddTransceiver(MEDIA_TYPE_AUDIO).ok());
  ASSERT_TRUE(caller_->AddTransceiver(MEDIA_TYPE_VIDEO).ok());
  Negotiate();
  EXPECT_EQ(2, caller_->peer_connection_state());
  EXPECT_EQ(2, callee_->peer_connection_state());
  EXPECT_TRUE(RejectedOn(callee_.get(), "0"));
  EXPECT_FALSE(RejectedOn(callee_.get(), "1"));
  rtc::scoped_refptr<DtlsTransportHandle> caller_dtls =
      caller_->LookupDtlsTransportByMid("1");
  rtc::scoped_refptr<DtlsTransportHandle> callee_dtls =
      callee_->LookupDtlsTransportByMid("1");
  ASSERT_TRUE(caller_dtls);
  ASSERT_TRUE(callee_dtls);
  EXPECT_EQ(kDtlsConnected, caller_dtls->Information());
  EXPECT_EQ(kDtlsConnected, callee_dtls->Information());
  EXPECT_FALSE(callee_->LookupDtlsTransportByMid("0"));
  std::lock_guard<std::mutex> lock(shared_.mutex);
  ASSERT_FALSE(callee_observer_.candidates.empty());
  for (const auto& c : callee_observer_.candidates)
    EXPECT_EQ("1", c.mid) << c.text;
}

TEST_F(NBRPeerConnectionLoopbackTest, DtlsTransportLookedUpByMid) {
  RTCConfiguration unified;
  unified.sdp_semantics = 1;
  // One bundled transport from the start, as the session mux asks.
  unified.bundle_mode = 1;
  Recreate(unified);
  // The engines here code video only: the audio section the offer asks to
  // receive is rejected, the two video ones carry the call.
  ASSERT_TRUE(caller_->AddTransceiver(MEDIA_TYPE_VIDEO).ok());
  ASSERT_TRUE(caller_->AddTransceiver(MEDIA_TYPE_VIDEO).ok());
  EXPECT_FALSE(caller_->LookupDtlsTransportByMid("0"));
  Negotiate();
  std::vector<rtc::scoped_refptr<RtpTransceiverInterface>> transceivers =
      caller_->GetTransceivers();
  // Two that send and the audio section the offer asks to receive, which
  // the answer rejects: it has no transport.
  ASSERT_EQ(3u, transceivers.size());
  rtc::scoped_refptr<DtlsTransportHandle> first =
      caller_->LookupDtlsTransportByMid(*transceivers[0]->mid());
  ASSERT_TRUE(first);
  EXPECT_EQ(kDtlsConnected, first->Information());
  for (const auto& transceiver : transceivers) {
    const std::string mid = *transceiver->mid();
    rtc::scoped_refptr<DtlsTransportHandle> dtls =
        caller_->LookupDtlsTransportByMid(mid);
    if (transceiver->media_type() == MEDIA_TYPE_AUDIO) {
      EXPECT_FALSE(dtls) << mid;
      continue;
    }
    EXPECT_EQ(first.get(), dtls.get()) << mid;
    EXPECT_EQ(dtls.get(), transceiver->sender()->dtls_transport().get()) << mid;
    EXPECT_EQ(dtls.get(), transceiver->receiver()->dtls_transport().get())
        << mid;
  }
  for (const auto& transceiver : callee_->GetTransceivers()) {
    const std::string mid = *transceiver->mid();
    rtc::scoped_refptr<DtlsTransportHandle> dtls =
        callee_->LookupDtlsTransportByMid(mid);
    if (transceiver->media_type() == MEDIA_TYPE_AUDIO) {
      EXPECT_FALSE(dtls) << mid;
      continue;
    }
    ASSERT_TRUE(dtls) << mid;
    EXPECT_EQ(dtls.get(), transceiver->sender()->dtls_transport().get());
  }
  EXPECT_FALSE(caller_->LookupDtlsTransportByMid("no-such-mid"));
  caller_->Close();
  EXPECT_FALSE(caller_->LookupDtlsTransportByMid(*transceivers[0]->mid()));
}

}  // namespace nbr_peer_connection_loopback_test
}  // namespace vexo
