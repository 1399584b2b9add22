#include "pc/peer_connection/sdp_offer_answer.h"

#include <gtest/gtest.h>

#include <tuple>

#include "base/rtc/physical_socket_server.h"
#include "base/rtc/ssl_identity.h"
#include "tests/base/rtc/util_test_log_sink.h"
#include "tests/pc/peer_connection/sdp_offer_answer_test_util.h"

namespace vexo {
namespace sdp_offer_answer_test {

using sdp_test::FakeSdpContext;
using sdp_test::MakeRef;
using sdp_test::RecordingCreateObserver;
using sdp_test::RecordingRemoteObserver;
using sdp_test::RecordingSetObserver;

std::unique_ptr<SessionDescriptionInterface> CopyAs(
    const SessionDescriptionInterface& desc,
    SdpType type) {
  return std::make_unique<JsepSessionDescription>(
      type, desc.description()->Clone(), desc.session_id(),
      desc.session_version());
}

// The description as the peer reads it from its SDP text.
std::unique_ptr<SessionDescriptionInterface> ViaText(
    const SessionDescriptionInterface& desc) {
  std::string text;
  EXPECT_TRUE(desc.ToString(&text));
  SdpParseError error;
  auto parsed = CreateSessionDescription(desc.GetType(), text, &error);
  EXPECT_TRUE(parsed) << error.line << ": " << error.description;
  return parsed;
}

// Two handlers on one signaling thread, each with its own recording double.
class SdpOfferAnswerTest : public ::testing::Test {
 protected:
  SdpOfferAnswerTest()
      : scope_(&ss_), caller_ctx_("1111"), callee_ctx_("2222") {
    caller_ctx_.dtls = true;
    callee_ctx_.dtls = true;
  }

  // DTLS with a given certificate unless a test turned DTLS off.
  void MakeHandlers() {
    RTCConfiguration config;
    config.certificates.push_back(rtc::RTCCertificate::Create(
        rtc::SSLIdentity::Create("sdp_offer_answer_test", rtc::KT_ECDSA)));
    caller_ = SdpOfferAnswerHandler::Create(&caller_ctx_, config, nullptr);
    callee_ = SdpOfferAnswerHandler::Create(&callee_ctx_, config, nullptr);
  }
  void Pump() {
    rtc::Thread* thread = rtc::Thread::Current();
    while (thread->ProcessMessages(0) && !thread->empty()) {
    }
    thread->ProcessMessages(0);
  }
  std::unique_ptr<SessionDescriptionInterface> CreateOffer(
      SdpOfferAnswerHandler* handler,
      const OfferAnswerOptions& options = OfferAnswerOptions()) {
    auto observer = MakeRef<RecordingCreateObserver>();
    handler->DoCreateOffer(options, observer);
    Pump();
    EXPECT_EQ(0, observer->failures) << observer->last_error.message();
    return std::move(observer->description);
  }
  std::unique_ptr<SessionDescriptionInterface> CreateAnswer(
      SdpOfferAnswerHandler* handler,
      const OfferAnswerOptions& options = OfferAnswerOptions()) {
    rtc::test::CapturingLogSink log(rtc::LS_WARNING);
    auto observer = MakeRef<RecordingCreateObserver>();
    handler->DoCreateAnswer(options, observer);
    Pump();
    std::string lines;
    for (const std::string& line : log.lines())
      lines += line;
    EXPECT_EQ(0, observer->failures) << observer->last_error.message() << "\n"
                                     << lines;
    return std::move(observer->description);
  }
  RTCError SetLocal(SdpOfferAnswerHandler* handler,
                    std::unique_ptr<SessionDescriptionInterface> desc,
                    const std::string& screen = "") {
    auto observer = MakeRef<RecordingSetObserver>();
    handler->SetLocalDescription(observer.get(), desc.release(), screen);
    EXPECT_EQ(1, observer->successes + observer->failures);
    return observer->successes ? RTCError::OK() : observer->last_error;
  }
  RTCError SetRemote(SdpOfferAnswerHandler* handler,
                     std::unique_ptr<SessionDescriptionInterface> desc) {
    auto observer = MakeRef<RecordingRemoteObserver>();
    handler->SetRemoteDescription(std::move(desc), observer);
    EXPECT_EQ(1, observer->calls);
    return observer->last_error;
  }
  // Caller offers, callee answers; both sides apply the descriptions as
  // read back from their SDP text (which carries the SCTP port).
  void Negotiate() {
    auto offer = CreateOffer(caller_.get());
    ASSERT_TRUE(offer);
    ASSERT_TRUE(SetRemote(callee_.get(), ViaText(*offer)).ok());
    ASSERT_TRUE(SetLocal(caller_.get(), ViaText(*offer)).ok());
    auto answer = CreateAnswer(callee_.get());
    ASSERT_TRUE(answer);
    ASSERT_TRUE(SetRemote(caller_.get(), ViaText(*answer)).ok());
    ASSERT_TRUE(SetLocal(callee_.get(), ViaText(*answer)).ok());
  }
  // Audio and video from the caller in stream "s1", audio from the callee
  // in "t1", SCTP data on both.
  void SetUpMedia() {
    caller_ctx_.AddSender(MEDIA_TYPE_AUDIO, "a1", "s1");
    caller_ctx_.AddSender(MEDIA_TYPE_VIDEO, "v1", "s1");
    callee_ctx_.AddSender(MEDIA_TYPE_AUDIO, "b1", "t1");
    caller_ctx_.data_type = 2;
    callee_ctx_.data_type = 2;
    caller_ctx_.has_data_channels = true;
  }

  rtc::PhysicalSocketServer ss_;
  rtc::SocketServerThreadScope scope_;
  FakeSdpContext caller_ctx_;
  FakeSdpContext callee_ctx_;
  std::unique_ptr<SdpOfferAnswerHandler> caller_;
  std::unique_ptr<SdpOfferAnswerHandler> callee_;
};

TEST_F(SdpOfferAnswerTest, PlanBOfferAnswerReachesTracksAndStreams) {
  SetUpMedia();
  MakeHandlers();
  Negotiate();

  EXPECT_EQ(SignalingState::kStable, caller_->signaling_state());
  EXPECT_EQ(SignalingState::kStable, callee_->signaling_state());
  EXPECT_EQ(1, std::count(caller_ctx_.events.begin(), caller_ctx_.events.end(),
                          "state kHaveLocalOffer"));
  EXPECT_EQ(1, std::count(callee_ctx_.events.begin(), callee_ctx_.events.end(),
                          "state kHaveRemoteOffer"));
  EXPECT_EQ(std::optional<bool>(true), caller_->is_caller());
  EXPECT_EQ(std::optional<bool>(false), callee_->is_caller());
  ASSERT_TRUE(caller_->current_local_description());
  EXPECT_FALSE(caller_->pending_local_description());
  ASSERT_TRUE(callee_->current_remote_description());
  EXPECT_FALSE(callee_->pending_remote_description());

  // The sections are named by media type.
  std::vector<std::string> mids;
  for (const SessionContent& c :
       caller_->local_description()->description()->contents())
    mids.push_back(c.name);
  EXPECT_EQ((std::vector<std::string>{"audio", "video", "data"}), mids);

  // Local tracks of the caller, their senders bound to the track ids.
  ASSERT_EQ(1u, caller_->local_track_infos(false).size());
  ASSERT_EQ(1u, caller_->local_track_infos(true).size());
  const TrackInfo audio = caller_->local_track_infos(false)[0];
  EXPECT_EQ("a1", audio.sender_id);
  EXPECT_EQ("s1", audio.stream_id);
  EXPECT_EQ("audio", audio.mid);
  EXPECT_EQ("1111", audio.session_id);
  EXPECT_EQ(kLocalAudioTrack, audio.kind);
  EXPECT_NE(0u, audio.ssrc);
  EXPECT_EQ(audio.track_id, caller_ctx_.SsrcOf("a1"));
  EXPECT_EQ(caller_->local_track_infos(true)[0].track_id,
            caller_ctx_.SsrcOf("v1"));

  // The callee receives both tracks of "s1" and made that stream.
  ASSERT_EQ(1u, callee_->remote_track_infos(false).size());
  ASSERT_EQ(1u, callee_->remote_track_infos(true).size());
  EXPECT_EQ("a1", callee_->remote_track_infos(false)[0].sender_id);
  EXPECT_EQ(audio.ssrc, callee_->remote_track_infos(false)[0].ssrc);
  EXPECT_EQ("v1", callee_->remote_track_infos(true)[0].sender_id);
  EXPECT_EQ(kRemoteVideoTrack, callee_->remote_track_infos(true)[0].kind);
  ASSERT_EQ(1u, callee_->remote_streams().size());
  EXPECT_EQ("s1", callee_->remote_streams()[0]->id());
  EXPECT_NE(std::string::npos, callee_ctx_.Events().find("stream+ s1"));
  EXPECT_NE(std::string::npos,
            callee_ctx_.Events().find("remote sender+ a1 in s1"));

  // And the caller receives the callee's audio of "t1".
  ASSERT_EQ(1u, caller_->remote_track_infos(false).size());
  EXPECT_EQ("b1", caller_->remote_track_infos(false)[0].sender_id);
  EXPECT_EQ("t1", caller_->remote_track_infos(false)[0].stream_id);
  EXPECT_TRUE(caller_->remote_track_infos(true).empty());

  // The caller's audio track was told the local section when the answer
  // arrived with its SSRC known, and the remote section after.
  const auto& track = caller_ctx_.tracks.at(audio.track_id);
  ASSERT_FALSE(track.remote_sdps.empty());
  EXPECT_EQ("audio", track.remote_sdps.back().mid);
  EXPECT_FALSE(track.remote_sdps.back().audio_codecs.empty());
  EXPECT_TRUE(track.remote_sdps.back().video_codecs.empty());
  // The callee's receive track is made after the offer's push-down, so it
  // first hears of the local answer's section; the next remote offer
  // reaches it with its signalled stream.
  const uint32_t recv_id = callee_->remote_track_infos(false)[0].track_id;
  const auto& recv = callee_ctx_.tracks.at(recv_id);
  EXPECT_TRUE(recv.remote_sdps.empty());
  ASSERT_FALSE(recv.local_sdps.empty());
  EXPECT_EQ("audio", recv.local_sdps.back().mid);
  ASSERT_TRUE(SetRemote(callee_.get(),
                        CopyAs(*caller_->local_description(), SdpType::kOffer))
                  .ok());
  ASSERT_EQ(1u, recv.remote_sdps.size());
  EXPECT_EQ("a1", recv.remote_sdps.back().stream.id);
  EXPECT_EQ(audio.ssrc, recv.remote_sdps.back().stream.first_ssrc());

  // SCTP starts once both sides hold a data section.
  EXPECT_EQ("data", caller_ctx_.data_transport_mid);
  ASSERT_FALSE(caller_ctx_.sctp_starts.empty());
  EXPECT_EQ(std::make_pair(5000, 5000), caller_ctx_.sctp_starts.back());

  // Remote description applied without a remote answer yet on the callee
  // side: the ICE state moved to checking only on the caller (answer).
  EXPECT_EQ(1, caller_ctx_.ice_state);
  EXPECT_EQ(0, callee_ctx_.ice_state);
  EXPECT_EQ(0x20 | 0x40, caller_ctx_.usage_events);
  // The local answer discards the candidate pool; the offer does not.
  EXPECT_NE(std::string::npos, callee_ctx_.Events().find("discard pool"));
}

// Media-engine work runs on the worker thread while the signaling thread
// waits.
TEST_F(SdpOfferAnswerTest, MediaEngineCallsRunOnWorkerThread) {
  std::unique_ptr<rtc::Thread> worker = rtc::Thread::Create();
  ASSERT_TRUE(worker->Start());
  caller_ctx_.worker = worker.get();
  callee_ctx_.worker = worker.get();
  SetUpMedia();
  MakeHandlers();
  Negotiate();
  EXPECT_EQ(1u, callee_->remote_track_infos(false).size());
  EXPECT_EQ(1u, caller_->local_track_infos(true).size());
  EXPECT_FALSE(caller_ctx_.tracks.empty());
  EXPECT_EQ(0, caller_ctx_.off_worker_calls);
  EXPECT_EQ(0, callee_ctx_.off_worker_calls);
  callee_->RemoveRecvStreamByMsid("s1");
  EXPECT_TRUE(callee_->remote_track_infos(false).empty());
  worker->Stop();
}

TEST_F(SdpOfferAnswerTest, EveryOfferCarriesTheHandlersCname) {
  caller_ctx_.AddSender(MEDIA_TYPE_AUDIO, "a1", "s1");
  MakeHandlers();
  EXPECT_EQ(16u, caller_->rtcp_cname().size());
  EXPECT_NE(caller_->rtcp_cname(), callee_->rtcp_cname());
  for (int i = 0; i < 2; ++i) {
    auto offer = CreateOffer(caller_.get());
    ASSERT_TRUE(offer);
    const auto& streams =
        offer->description()->contents()[0].media_description()->streams;
    ASSERT_EQ(1u, streams.size());
    EXPECT_EQ(caller_->rtcp_cname(), streams[0].cname);
  }
}

// The media options come from the configuration: the optional values keep
// their unset state, the jitter buffer values are always set.
TEST_F(SdpOfferAnswerTest, MediaOptionsComeFromTheConfiguration) {
  RTCConfiguration plain;
  auto untouched = SdpOfferAnswerHandler::Create(&caller_ctx_, plain, nullptr);
  EXPECT_FALSE(untouched->video_options().screencast_min_bitrate_kbps);
  EXPECT_FALSE(untouched->audio_options().combined_audio_video_bwe);
  EXPECT_EQ(50, untouched->audio_options().audio_jitter_buffer_max_packets);
  EXPECT_EQ(false,
            untouched->audio_options().audio_jitter_buffer_fast_accelerate);
  EXPECT_EQ(0, untouched->audio_options().audio_jitter_buffer_min_delay_ms);
  EXPECT_EQ(false,
            untouched->audio_options().audio_jitter_buffer_enable_rtx_handling);
  EXPECT_TRUE(untouched->local_ice_credentials_to_replace().empty());

  RTCConfiguration config;
  config.reserved_12 = 300;
  config.reserved_13 = true;
  config.reserved_17 = 80;
  config.reserved_18 = true;
  config.reserved_19 = 120;
  config.reserved_20 = true;
  auto handler = SdpOfferAnswerHandler::Create(&callee_ctx_, config, nullptr);
  EXPECT_EQ(300, handler->video_options().screencast_min_bitrate_kbps);
  EXPECT_EQ(true, handler->audio_options().combined_audio_video_bwe);
  EXPECT_EQ(80, handler->audio_options().audio_jitter_buffer_max_packets);
  EXPECT_EQ(true, handler->audio_options().audio_jitter_buffer_fast_accelerate);
  EXPECT_EQ(120, handler->audio_options().audio_jitter_buffer_min_delay_ms);
  EXPECT_EQ(true,
            handler->audio_options().audio_jitter_buffer_enable_rtx_handling);
}

TEST_F(SdpOfferAnswerTest, SecondLocalOfferKeepsStateSilently) {
  MakeHandlers();
  caller_ctx_.AddSender(MEDIA_TYPE_AUDIO, "a1", "s1");
  auto offer = CreateOffer(caller_.get());
  ASSERT_TRUE(SetLocal(caller_.get(), CopyAs(*offer, SdpType::kOffer)).ok());
  ASSERT_TRUE(SetLocal(caller_.get(), std::move(offer)).ok());
  EXPECT_EQ(1, std::count(caller_ctx_.events.begin(), caller_ctx_.events.end(),
                          "state kHaveLocalOffer"));
  EXPECT_EQ(SignalingState::kHaveLocalOffer, caller_->signaling_state());
}

// Each case changes a valid remote offer (or its type) and expects the
// refusal's type and message; nothing of the handler changes.
TEST_F(SdpOfferAnswerTest, RemoteValidationRefusals) {
  caller_ctx_.AddSender(MEDIA_TYPE_AUDIO, "a1", "s1");
  caller_ctx_.AddSender(MEDIA_TYPE_VIDEO, "v1", "s1");
  MakeHandlers();
  auto offer = CreateOffer(caller_.get());
  ASSERT_TRUE(offer);
  struct Case {
    const char* name;
    SdpType type;
    std::function<void(SessionDescription*)> change;
    RTCErrorType error;
    std::string message;
  } cases[] = {
      {"answer in stable", SdpType::kAnswer, [](SessionDescription*) {},
       RTCErrorType::INVALID_STATE,
       "Failed to set remote answer sdp: Called in wrong state: kStable"},
      {"pranswer in stable", SdpType::kPrAnswer, [](SessionDescription*) {},
       RTCErrorType::INVALID_STATE,
       "Failed to set remote pranswer sdp: Called in wrong state: kStable"},
      {"mid of 33", SdpType::kOffer,
       [](SessionDescription* d) {
         std::string mid(33, 'm');
         d->contents()[0].name = mid;
         const_cast<ContentTransport&>(d->transports()[0]).content_name = mid;
         d->RemoveGroupByName(GROUP_TYPE_BUNDLE);
       },
       RTCErrorType::INVALID_PARAMETER,
       "Failed to set remote offer sdp: The MID attribute exceeds the "
       "maximum supported length of 32 characters."},
      {"duplicate mid", SdpType::kOffer,
       [](SessionDescription* d) {
         d->contents()[0].name = "0";
         d->contents()[1].name = "0";
         d->RemoveGroupByName(GROUP_TYPE_BUNDLE);
       },
       RTCErrorType::INVALID_PARAMETER,
       "Failed to set remote offer sdp: Duplicate a=mid value '0'."},
      {"no transport", SdpType::kOffer,
       [](SessionDescription* d) {
         d->RemoveGroupByName(GROUP_TYPE_BUNDLE);
         d->RemoveTransportByName("video");
       },
       RTCErrorType::INVALID_PARAMETER,
       "Failed to set remote offer sdp: Invalid session description."},
      {"bundled section without transport", SdpType::kOffer,
       [](SessionDescription* d) { d->RemoveTransportByName("audio"); },
       RTCErrorType::INVALID_PARAMETER,
       "Failed to set remote offer sdp: Invalid session description."},
      {"no DTLS fingerprint", SdpType::kOffer,
       [](SessionDescription* d) {
         const_cast<ContentTransport&>(d->transports()[0])
             .description.identity_fingerprint.reset();
       },
       RTCErrorType::INVALID_PARAMETER,
       "Failed to set remote offer sdp: Called with SDP without DTLS "
       "fingerprint."},
      {"bundle without rtcp-mux", SdpType::kOffer,
       [](SessionDescription* d) {
         d->contents()[1].media_description()->rtcp_mux = false;
       },
       RTCErrorType::INVALID_PARAMETER,
       "Failed to set remote offer sdp: rtcp-mux must be enabled when "
       "BUNDLE is enabled."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rtc::test::CapturingLogSink log;
    auto desc = CopyAs(*offer, c.type);
    c.change(desc->description());
    RTCError error = SetRemote(callee_.get(), std::move(desc));
    EXPECT_EQ(c.error, error.type());
    EXPECT_EQ(c.message, error.message());
    EXPECT_TRUE(log.Contains(c.message));
    EXPECT_EQ(SignalingState::kStable, callee_->signaling_state());
    EXPECT_FALSE(callee_->remote_description());
    EXPECT_EQ(SessionError::kNone, callee_->session_error());
  }
  // Exactly 32 characters pass.
  auto desc = CopyAs(*offer, SdpType::kOffer);
  std::string mid(32, 'm');
  desc->description()->contents()[0].name = mid;
  const_cast<ContentTransport&>(desc->description()->transports()[0])
      .content_name = mid;
  desc->description()->RemoveGroupByName(GROUP_TYPE_BUNDLE);
  EXPECT_TRUE(SetRemote(callee_.get(), std::move(desc)).ok());
}

// Without DTLS every section of its own transport needs SDES crypto.
TEST_F(SdpOfferAnswerTest, SdesRequiredWithoutDtls) {
  caller_ctx_.dtls = false;
  callee_ctx_.dtls = false;
  caller_ctx_.AddSender(MEDIA_TYPE_AUDIO, "a1", "s1");
  MakeHandlers();
  auto offer = CreateOffer(caller_.get());
  ASSERT_TRUE(offer);
  EXPECT_FALSE(
      offer->description()->contents()[0].media_description()->cryptos.empty());
  auto desc = CopyAs(*offer, SdpType::kOffer);
  desc->description()->contents()[0].media_description()->cryptos.clear();
  rtc::test::CapturingLogSink log;
  RTCError error = SetRemote(callee_.get(), std::move(desc));
  EXPECT_EQ(std::string("Failed to set remote offer sdp: Called with SDP "
                        "without SDES crypto."),
            error.message());
  EXPECT_TRUE(
      log.Contains("Session description must have SDES when DTLS disabled."));
  // Without any crypto demand only the transport's presence is checked.
  callee_->session_description_factory()->set_sdes_policy(SdesPolicy::Disabled);
  desc = CopyAs(*offer, SdpType::kOffer);
  desc->description()->contents()[0].media_description()->cryptos.clear();
  desc->description()->RemoveTransportByName("audio");
  error = SetRemote(callee_.get(), std::move(desc));
  EXPECT_EQ(std::string("Failed to set remote offer sdp: Called with SDP "
                        "without ice-ufrag and ice-pwd."),
            error.message());
  EXPECT_TRUE(
      log.Contains("sdp is invalid: Invalid session description., "
                   "mid: audio"));
  EXPECT_TRUE(SetRemote(callee_.get(), std::move(offer)).ok());
}

TEST_F(SdpOfferAnswerTest, LocalRefusalsAreInternalErrors) {
  MakeHandlers();
  caller_ctx_.AddSender(MEDIA_TYPE_AUDIO, "a1", "s1");
  auto offer = CreateOffer(caller_.get());
  RTCError error = SetLocal(caller_.get(), CopyAs(*offer, SdpType::kAnswer));
  EXPECT_EQ(RTCErrorType::INTERNAL_ERROR, error.type());
  EXPECT_EQ(
      std::string("Failed to set local answer sdp: Called in wrong state: "
                  "kStable"),
      error.message());
  error = SetLocal(caller_.get(), nullptr);
  EXPECT_EQ(RTCErrorType::INTERNAL_ERROR, error.type());
  EXPECT_EQ(std::string("SessionDescription is NULL."), error.message());
  EXPECT_EQ(SignalingState::kStable, caller_->signaling_state());
}

TEST_F(SdpOfferAnswerTest, AnswerInOtherOrderRefused) {
  caller_ctx_.AddSender(MEDIA_TYPE_AUDIO, "a1", "s1");
  caller_ctx_.AddSender(MEDIA_TYPE_VIDEO, "v1", "s1");
  MakeHandlers();
  auto offer = CreateOffer(caller_.get());
  ASSERT_TRUE(SetRemote(callee_.get(), CopyAs(*offer, SdpType::kOffer)).ok());
  ASSERT_TRUE(SetLocal(caller_.get(), std::move(offer)).ok());
  auto answer = CreateAnswer(callee_.get());
  ASSERT_TRUE(answer);
  auto swapped = CopyAs(*answer, SdpType::kAnswer);
  std::swap(swapped->description()->contents()[0],
            swapped->description()->contents()[1]);
  RTCError error = SetRemote(caller_.get(), std::move(swapped));
  EXPECT_EQ(RTCErrorType::INVALID_PARAMETER, error.type());
  EXPECT_EQ(std::string("Failed to set remote answer sdp: The order of "
                        "m-lines in answer doesn't match order in offer. "
                        "Rejecting answer."),
            error.message());
  EXPECT_EQ(SignalingState::kHaveLocalOffer, caller_->signaling_state());
  // A subsequent offer in another order is refused as well.
  auto reoffer = CopyAs(*caller_->local_description(), SdpType::kOffer);
  std::swap(reoffer->description()->contents()[0],
            reoffer->description()->contents()[1]);
  error = SetLocal(caller_.get(), std::move(reoffer));
  EXPECT_NE(std::string::npos,
            std::string(error.message())
                .find("The order of m-lines in subsequent offer doesn't "
                      "match order from previous offer/answer."));
}

TEST_F(SdpOfferAnswerTest, ApplyFailureMakesStickySessionError) {
  caller_ctx_.AddSender(MEDIA_TYPE_AUDIO, "a1", "s1");
  MakeHandlers();
  auto offer = CreateOffer(caller_.get());
  caller_ctx_.transport_error =
      RTCError(RTCErrorType::INVALID_PARAMETER, "bad transport");
  RTCError error = SetLocal(caller_.get(), CopyAs(*offer, SdpType::kOffer));
  EXPECT_EQ(RTCErrorType::INTERNAL_ERROR, error.type());
  EXPECT_EQ(std::string("Failed to set local offer sdp: bad transport"),
            error.message());
  EXPECT_EQ(SessionError::kContent, caller_->session_error());

  caller_ctx_.transport_error.reset();
  rtc::test::CapturingLogSink log;
  const std::string sticky =
      "Session error code: ERROR_CONTENT. Session error description: bad "
      "transport.";
  error = SetLocal(caller_.get(), CopyAs(*offer, SdpType::kOffer));
  EXPECT_EQ(sticky, error.message());
  EXPECT_TRUE(log.Contains("SetLocalDescription: " + sticky));

  RTCError remote = SetRemote(caller_.get(), CopyAs(*offer, SdpType::kOffer));
  EXPECT_EQ(RTCErrorType::INTERNAL_ERROR, remote.type());
  EXPECT_EQ(sticky, remote.message());

  auto observer = MakeRef<RecordingCreateObserver>();
  caller_->DoCreateOffer(OfferAnswerOptions(), observer);
  Pump();
  EXPECT_EQ(1, observer->failures);
  EXPECT_EQ(RTCErrorType::INTERNAL_ERROR, observer->last_error.type());
  EXPECT_TRUE(log.Contains("CreateOffer: " + sticky));
}

TEST_F(SdpOfferAnswerTest, CreationRefusals) {
  MakeHandlers();
  struct Case {
    int32_t audio;
    int32_t video;
    bool ok;
  } cases[] = {{2, -1, false}, {-1, -2, false}, {1, 0, true}, {-1, -1, true}};
  for (const Case& c : cases) {
    OfferAnswerOptions options;
    options.offer_to_receive_audio = c.audio;
    options.offer_to_receive_video = c.video;
    auto observer = MakeRef<RecordingCreateObserver>();
    caller_->DoCreateOffer(options, observer);
    Pump();
    EXPECT_EQ(c.ok ? 0 : 1, observer->failures);
    if (!c.ok) {
      EXPECT_EQ(RTCErrorType::INVALID_PARAMETER, observer->last_error.type());
      EXPECT_EQ(std::string("CreateOffer called with invalid options."),
                observer->last_error.message());
    }
  }
  // An answer needs a remote offer.
  auto observer = MakeRef<RecordingCreateObserver>();
  caller_->DoCreateAnswer(OfferAnswerOptions(), observer);
  Pump();
  EXPECT_EQ(RTCErrorType::INVALID_STATE, observer->last_error.type());
  EXPECT_EQ(std::string("PeerConnection cannot create an answer in a state "
                        "other than have-remote-offer or "
                        "have-local-pranswer."),
            observer->last_error.message());
  // A closed peer connection gets no offer.
  caller_ctx_.closed = true;
  observer = MakeRef<RecordingCreateObserver>();
  caller_->DoCreateOffer(OfferAnswerOptions(), observer);
  Pump();
  EXPECT_EQ(RTCErrorType::INVALID_STATE, observer->last_error.type());
}

TEST_F(SdpOfferAnswerTest, PlanBOfferSectionDirections) {
  MakeHandlers();
  struct Case {
    bool audio_sender;
    int32_t receive_audio;
    std::optional<MediaDirection> expected;
  } cases[] = {
      {false, 1, MD_RECVONLY},  {true, 0, MD_SENDONLY},
      {true, -1, MD_SENDRECV},  {false, -1, std::nullopt},
      {false, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    caller_ctx_.senders.clear();
    if (c.audio_sender)
      caller_ctx_.AddSender(MEDIA_TYPE_AUDIO, "a1", "s1");
    OfferAnswerOptions options;
    options.offer_to_receive_audio = c.receive_audio;
    options.ice_restart = false;
    MediaSessionOptions session;
    caller_->GetOptionsForOffer(options, &session);
    const MediaSectionOptions* audio = nullptr;
    for (const MediaSectionOptions& s : session.sections) {
      EXPECT_FALSE(s.transport_options.ice_restart);
      if (s.type == MEDIA_TYPE_AUDIO)
        audio = &s;
    }
    if (!c.expected) {
      EXPECT_EQ(nullptr, audio);
      continue;
    }
    ASSERT_NE(nullptr, audio);
    EXPECT_EQ("audio", audio->mid);
    EXPECT_EQ(*c.expected, audio->direction);
    EXPECT_EQ(c.audio_sender ? 1u : 0u, audio->senders.size());
    EXPECT_EQ(caller_->rtcp_cname(), session.cname);
  }
}

TEST_F(SdpOfferAnswerTest, PlanBOfferKeepsFirstAudioAndRejectsSecond) {
  caller_ctx_.AddSender(MEDIA_TYPE_AUDIO, "a1", "s1");
  MakeHandlers();
  auto offer = CreateOffer(caller_.get());
  ASSERT_TRUE(SetLocal(caller_.get(), std::move(offer)).ok());
  // The current local description gets a second audio section.
  auto local = CopyAs(*caller_->local_description(), SdpType::kOffer);
  auto second = std::make_unique<AudioMediaDescription>();
  local->description()->AddContent("audio2", CONTENT_PROTOCOL_RTP,
                                   std::move(second));
  local->description()->AddTransport(
      ContentTransport("audio2", caller_->local_description()
                                     ->description()
                                     ->transports()[0]
                                     .description));
  local->description()->RemoveGroupByName(GROUP_TYPE_BUNDLE);
  local->description()->contents()[1].media_description()->cryptos =
      local->description()->contents()[0].media_description()->cryptos;
  ASSERT_TRUE(SetLocal(caller_.get(), std::move(local)).ok());
  MediaSessionOptions session;
  caller_->GetOptionsForOffer(OfferAnswerOptions(), &session);
  ASSERT_EQ(2u, session.sections.size());
  EXPECT_EQ("audio", session.sections[0].mid);
  EXPECT_FALSE(session.sections[0].stopped);
  EXPECT_EQ(MD_SENDRECV, session.sections[0].direction);
  EXPECT_EQ(1u, session.sections[0].senders.size());
  EXPECT_EQ("audio2", session.sections[1].mid);
  EXPECT_TRUE(session.sections[1].stopped);
  EXPECT_EQ(MD_INACTIVE, session.sections[1].direction);
}

TEST_F(SdpOfferAnswerTest, MissingMidsFilledByMediaType) {
  caller_ctx_.AddSender(MEDIA_TYPE_AUDIO, "a1", "s1");
  caller_ctx_.AddSender(MEDIA_TYPE_VIDEO, "v1", "s1");
  caller_ctx_.data_type = 2;
  caller_ctx_.has_data_channels = true;
  MakeHandlers();
  auto offer = CreateOffer(caller_.get());
  auto desc = CopyAs(*offer, SdpType::kOffer);
  desc->description()->RemoveGroupByName(GROUP_TYPE_BUNDLE);
  for (size_t i = 0; i < desc->description()->contents().size(); ++i) {
    desc->description()->contents()[i].name.clear();
    const_cast<ContentTransport&>(desc->description()->transports()[i])
        .content_name.clear();
  }
  rtc::test::CapturingLogSink log;
  ASSERT_TRUE(SetRemote(callee_.get(), std::move(desc)).ok());
  std::vector<std::string> mids;
  for (const SessionContent& c :
       callee_->remote_description()->description()->contents())
    mids.push_back(c.name);
  EXPECT_EQ((std::vector<std::string>{"audio", "video", "data"}), mids);
  EXPECT_TRUE(log.Contains(
      "SetRemoteDescription: Remote media section at i=2 is missing an a=mid "
      "line. Filling in the value 'data' to match pre-existing behavior."));
  EXPECT_EQ(3, log.Count("is missing an a=mid line"));
}

TEST_F(SdpOfferAnswerTest, RemoteDefaultTrackWithoutMsid) {
  caller_ctx_.AddSender(MEDIA_TYPE_AUDIO, "a1", "s1");
  MakeHandlers();
  auto offer = CreateOffer(caller_.get());
  auto desc = CopyAs(*offer, SdpType::kOffer);
  desc->description()->set_msid_supported(false);
  desc->description()->contents()[0].media_description()->streams.clear();
  ASSERT_TRUE(SetRemote(callee_.get(), CopyAs(*desc, SdpType::kOffer)).ok());
  ASSERT_EQ(1u, callee_->remote_track_infos(false).size());
  const TrackInfo info = callee_->remote_track_infos(false)[0];
  EXPECT_EQ("default", info.stream_id);
  EXPECT_EQ("defaulta0", info.sender_id);
  EXPECT_EQ(0u, info.ssrc);
  ASSERT_EQ(1u, callee_->remote_streams().size());
  EXPECT_EQ("default", callee_->remote_streams()[0]->id());
  EXPECT_FALSE(callee_->remote_peer_supports_msid());

  // The same section again confirms the track and adds none.
  ASSERT_TRUE(SetRemote(callee_.get(), std::move(desc)).ok());
  ASSERT_EQ(1u, callee_->remote_track_infos(false).size());
  EXPECT_EQ(info.track_id, callee_->remote_track_infos(false)[0].track_id);
  EXPECT_LE(1, callee_ctx_.tracks.at(info.track_id).confirmations);
}

TEST_F(SdpOfferAnswerTest, RemoteStreamEntryWithoutMsidUsesDefaultStream) {
  caller_ctx_.AddSender(MEDIA_TYPE_AUDIO, "a1", "s1");
  MakeHandlers();
  auto offer = CreateOffer(caller_.get());
  auto desc = CopyAs(*offer, SdpType::kOffer);
  desc->description()
      ->contents()[0]
      .media_description()
      ->streams[0]
      .set_stream_ids({});
  ASSERT_TRUE(SetRemote(callee_.get(), std::move(desc)).ok());
  ASSERT_EQ(1u, callee_->remote_track_infos(false).size());
  EXPECT_EQ("default", callee_->remote_track_infos(false)[0].stream_id);
  EXPECT_EQ("a1", callee_->remote_track_infos(false)[0].sender_id);
}

TEST_F(SdpOfferAnswerTest, LocalTrackReplacedWhenItsIdChanges) {
  caller_ctx_.AddSender(MEDIA_TYPE_VIDEO, "v1", "s1");
  MakeHandlers();
  auto offer = CreateOffer(caller_.get());
  ASSERT_TRUE(SetLocal(caller_.get(), CopyAs(*offer, SdpType::kOffer)).ok());
  ASSERT_EQ(1u, caller_->local_track_infos(true).size());
  const uint32_t first = caller_->local_track_infos(true)[0].track_id;
  auto changed = CopyAs(*offer, SdpType::kOffer);
  changed->description()->contents()[0].media_description()->streams[0].id =
      "v2";
  ASSERT_TRUE(SetLocal(caller_.get(), std::move(changed)).ok());
  ASSERT_EQ(1u, caller_->local_track_infos(true).size());
  EXPECT_EQ("v2", caller_->local_track_infos(true)[0].sender_id);
  EXPECT_NE(first, caller_->local_track_infos(true)[0].track_id);
  EXPECT_NE(std::string::npos,
            caller_ctx_.Events().find("engine- " + std::to_string(first) +
                                      " kind 2"));
  EXPECT_NE(std::string::npos, caller_ctx_.Events().find("local sender- v1"));
}

TEST_F(SdpOfferAnswerTest, RejectedSectionRemovesRemoteTracks) {
  SetUpMedia();
  MakeHandlers();
  Negotiate();
  ASSERT_EQ(1u, callee_->remote_track_infos(true).size());
  const uint32_t video_track = callee_->remote_track_infos(true)[0].track_id;
  // The caller re-offers with the video section rejected.
  auto reoffer = CopyAs(*caller_->local_description(), SdpType::kOffer);
  reoffer->description()->contents()[1].rejected = true;
  ASSERT_TRUE(SetRemote(callee_.get(), std::move(reoffer)).ok());
  EXPECT_TRUE(callee_->remote_track_infos(true).empty());
  EXPECT_EQ(0u, callee_ctx_.tracks.count(video_track));
  // The audio of "s1" stays, so the stream stays.
  EXPECT_EQ(1u, callee_->remote_track_infos(false).size());
}

TEST_F(SdpOfferAnswerTest, RemoteTrackAnswerFailsPushdown) {
  SetUpMedia();
  MakeHandlers();
  auto offer = CreateOffer(caller_.get());
  ASSERT_TRUE(SetLocal(caller_.get(), std::move(offer)).ok());
  // The local tracks' answers are ignored.
  caller_ctx_.track_answer = 5;
  auto reoffer = CopyAs(*caller_->local_description(), SdpType::kOffer);
  ASSERT_TRUE(SetLocal(caller_.get(), std::move(reoffer)).ok());
  auto answer = std::make_unique<JsepSessionDescription>(
      SdpType::kAnswer, caller_->local_description()->description()->Clone(),
      "9", "1");
  // Mirror the caller's streams so its sender's track takes the section.
  RTCError error = SetRemote(caller_.get(), std::move(answer));
  EXPECT_EQ(RTCErrorType::INVALID_PARAMETER, error.type());
  EXPECT_EQ(std::string("Failed to set remote answer sdp: "), error.message());
  EXPECT_EQ(SessionError::kContent, caller_->session_error());
}

TEST_F(SdpOfferAnswerTest, CandidatesBeforeAndAfterTheirTransport) {
  caller_ctx_.AddSender(MEDIA_TYPE_AUDIO, "a1", "s1");
  MakeHandlers();
  Candidate c;
  c.set_address(rtc::SocketAddress("127.0.0.1", 5000));
  c.set_component(1);
  c.set_protocol("udp");
  c.set_transport_name("audio");
  JsepIceCandidate by_mid("audio", 0, c);
  EXPECT_EQ(SdpOfferAnswerHandler::kAddIceCandidateFailNoRemoteDescription,
            callee_->AddIceCandidate(&by_mid));

  auto offer = CreateOffer(caller_.get());
  // The transport is not known yet: the candidate waits in the description.
  ASSERT_TRUE(SetRemote(callee_.get(), CopyAs(*offer, SdpType::kOffer)).ok());
  callee_ctx_.transport_mids.clear();
  EXPECT_EQ(SdpOfferAnswerHandler::kAddIceCandidateFailNotReady,
            callee_->AddIceCandidate(&by_mid));
  EXPECT_TRUE(callee_ctx_.used_candidates.empty());
  EXPECT_EQ(1u, callee_->remote_description()->candidates(0)->count());
  // Applying the answer creates the transports and uses the candidate.
  auto answer = CreateAnswer(callee_.get());
  ASSERT_TRUE(SetLocal(callee_.get(), std::move(answer)).ok());
  ASSERT_EQ(1u, callee_ctx_.used_candidates.size());
  EXPECT_EQ("audio 127.0.0.1:5000", callee_ctx_.used_candidates[0]);

  // Now usable at once.
  Candidate c2 = c;
  c2.set_address(rtc::SocketAddress("127.0.0.1", 5002));
  JsepIceCandidate by_index("", 0, c2);
  EXPECT_EQ(SdpOfferAnswerHandler::kAddIceCandidateSuccess,
            callee_->AddIceCandidate(&by_index));
  EXPECT_EQ(0x100, callee_ctx_.usage_events & 0x100);
  callee_ctx_.use_candidate_result = false;
  Candidate c3 = c;
  c3.set_address(rtc::SocketAddress("127.0.0.1", 5004));
  JsepIceCandidate refused("audio", 0, c3);
  EXPECT_EQ(SdpOfferAnswerHandler::kAddIceCandidateFailNotUsable,
            callee_->AddIceCandidate(&refused));

  // Invalid: neither the mid nor the index names a section.
  rtc::test::CapturingLogSink log;
  JsepIceCandidate nowhere("", 7, c);
  EXPECT_EQ(SdpOfferAnswerHandler::kAddIceCandidateFailNotValid,
            callee_->AddIceCandidate(&nowhere));
  EXPECT_TRUE(log.Contains(
      "ReadyToUseRemoteCandidate: Invalid candidate. Media line index (7) out "
      "of range (number of mlines: 1)."));
  EXPECT_EQ(SdpOfferAnswerHandler::kAddIceCandidateFailNullCandidate,
            callee_->AddIceCandidate(nullptr));

  // Removing: an empty list is refused; a partly unknown list logs.
  EXPECT_FALSE(callee_->RemoveIceCandidates({}));
  EXPECT_TRUE(log.Contains("RemoveIceCandidates: candidates are empty."));
  Candidate unknown = c;
  unknown.set_address(rtc::SocketAddress("127.0.0.1", 6000));
  EXPECT_TRUE(callee_->RemoveIceCandidates({c, unknown}));
  EXPECT_TRUE(log.Contains(
      "RemoveIceCandidates: Failed to remove candidates. Requested 2 but "
      "only 1 are removed."));

  callee_ctx_.closed = true;
  EXPECT_EQ(SdpOfferAnswerHandler::kAddIceCandidateFailClosed,
            callee_->AddIceCandidate(&by_mid));
}

TEST_F(SdpOfferAnswerTest, FindContentInfoPrefersMid) {
  caller_ctx_.AddSender(MEDIA_TYPE_AUDIO, "a1", "s1");
  caller_ctx_.AddSender(MEDIA_TYPE_VIDEO, "v1", "s1");
  MakeHandlers();
  auto offer = CreateOffer(caller_.get());
  Candidate c;
  struct Case {
    std::string mid;
    int index;
    std::string found;
    RTCErrorType error;
    std::string message;
  } cases[] = {
      {"video", 0, "video", RTCErrorType::NONE, ""},
      {"", 1, "video", RTCErrorType::NONE, ""},
      {"", 5, "", RTCErrorType::INVALID_RANGE,
       "Media line index (5) out of range (number of mlines: 2)."},
      {"", -1, "", RTCErrorType::INVALID_PARAMETER,
       "Neither sdp_mline_index nor sdp_mid specified."},
      {"x", 0, "", RTCErrorType::INVALID_PARAMETER,
       "Mid x specified but no media section with that mid found."},
  };
  for (const Case& k : cases) {
    JsepIceCandidate candidate(k.mid, k.index, c);
    auto result =
        SdpOfferAnswerHandler::FindContentInfo(offer.get(), &candidate);
    EXPECT_EQ(k.error, result.error().type());
    if (result.ok())
      EXPECT_EQ(k.found, result.value()->name);
    else
      EXPECT_EQ(k.message, result.error().message());
  }
}

TEST_F(SdpOfferAnswerTest, AppendIceCredentialsCollectsDistinctPairs) {
  caller_ctx_.AddSender(MEDIA_TYPE_AUDIO, "a1", "s1");
  caller_ctx_.AddSender(MEDIA_TYPE_VIDEO, "v1", "s1");
  MakeHandlers();
  auto offer = CreateOffer(caller_.get());
  std::set<std::pair<std::string, std::string>> credentials;
  SdpOfferAnswerHandler::AppendIceCredentials(*offer, &credentials);
  // Both sections share the bundled transport's credentials.
  ASSERT_EQ(1u, credentials.size());
  const TransportDescription& t =
      offer->description()->transports()[0].description;
  EXPECT_EQ(std::make_pair(t.ice_ufrag, t.ice_pwd), *credentials.begin());
  auto other = CopyAs(*offer, SdpType::kOffer);
  const_cast<ContentTransport&>(other->description()->transports()[1])
      .description.ice_ufrag = "other";
  SdpOfferAnswerHandler::AppendIceCredentials(*other, &credentials);
  EXPECT_EQ(2u, credentials.size());
}

TEST_F(SdpOfferAnswerTest, MediaSectionsInSameOrderCases) {
  auto make = [](std::vector<std::pair<std::string, MediaType>> sections,
                 std::set<std::string> rejected = {}) {
    auto d = std::make_unique<SessionDescription>();
    for (const auto& s : sections) {
      std::unique_ptr<MediaDescription> media;
      if (s.second == MEDIA_TYPE_AUDIO)
        media = std::make_unique<AudioMediaDescription>();
      else
        media = std::make_unique<VideoMediaDescription>();
      d->AddContent(s.first, CONTENT_PROTOCOL_RTP, rejected.count(s.first) != 0,
                    std::move(media));
    }
    return d;
  };
  auto current = make({{"0", MEDIA_TYPE_AUDIO}, {"1", MEDIA_TYPE_VIDEO}});
  auto rejected_video =
      make({{"0", MEDIA_TYPE_AUDIO}, {"1", MEDIA_TYPE_VIDEO}}, {"1"});
  auto same = make({{"0", MEDIA_TYPE_AUDIO}, {"1", MEDIA_TYPE_VIDEO}});
  auto swapped = make({{"1", MEDIA_TYPE_VIDEO}, {"0", MEDIA_TYPE_AUDIO}});
  auto recycled = make({{"0", MEDIA_TYPE_AUDIO}, {"2", MEDIA_TYPE_VIDEO}});
  auto shorter = make({{"0", MEDIA_TYPE_AUDIO}});
  auto longer = make({{"0", MEDIA_TYPE_AUDIO},
                      {"1", MEDIA_TYPE_VIDEO},
                      {"2", MEDIA_TYPE_AUDIO}});
  using H = SdpOfferAnswerHandler;
  EXPECT_TRUE(
      H::MediaSectionsInSameOrder(*current, nullptr, *same, SdpType::kOffer));
  EXPECT_FALSE(H::MediaSectionsInSameOrder(*current, nullptr, *swapped,
                                           SdpType::kOffer));
  EXPECT_TRUE(H::MediaSectionsInSameOrder(*rejected_video, nullptr, *recycled,
                                          SdpType::kOffer));
  // Recycling through the secondary description's rejection.
  EXPECT_TRUE(H::MediaSectionsInSameOrder(*current, rejected_video.get(),
                                          *recycled, SdpType::kOffer));
  // Answers never recycle.
  EXPECT_FALSE(H::MediaSectionsInSameOrder(*rejected_video, nullptr, *recycled,
                                           SdpType::kAnswer));
  EXPECT_FALSE(H::MediaSectionsInSameOrder(*current, nullptr, *shorter,
                                           SdpType::kOffer));
  EXPECT_TRUE(
      H::MediaSectionsInSameOrder(*current, nullptr, *longer, SdpType::kOffer));
}

TEST_F(SdpOfferAnswerTest, RemoteIceRestartTrackedUntilNextLocalDescription) {
  SetUpMedia();
  MakeHandlers();
  Negotiate();
  auto reoffer = CopyAs(*caller_->local_description(), SdpType::kOffer);
  for (const ContentTransport& t : reoffer->description()->transports())
    const_cast<ContentTransport&>(t).description.ice_pwd =
        "a-new-password-of-24-chars";
  rtc::test::CapturingLogSink log;
  ASSERT_TRUE(SetRemote(callee_.get(), std::move(reoffer)).ok());
  EXPECT_TRUE(callee_->IceRestartPending("audio"));
  EXPECT_TRUE(log.Contains("Remote peer requests ICE restart for audio."));
  auto answer = CreateAnswer(callee_.get());
  ASSERT_TRUE(SetLocal(callee_.get(), std::move(answer)).ok());
  EXPECT_FALSE(callee_->IceRestartPending("audio"));
}

TEST_F(SdpOfferAnswerTest, SameCredentialsKeepRemoteCandidates) {
  caller_ctx_.AddSender(MEDIA_TYPE_AUDIO, "a1", "s1");
  MakeHandlers();
  Negotiate();
  Candidate c;
  c.set_address(rtc::SocketAddress("127.0.0.1", 5000));
  c.set_component(1);
  c.set_protocol("udp");
  JsepIceCandidate candidate("audio", 0, c);
  ASSERT_EQ(SdpOfferAnswerHandler::kAddIceCandidateSuccess,
            callee_->AddIceCandidate(&candidate));
  auto reoffer = CopyAs(*caller_->local_description(), SdpType::kOffer);
  ASSERT_TRUE(SetRemote(callee_.get(), std::move(reoffer)).ok());
  EXPECT_FALSE(callee_->IceRestartPending("audio"));
  EXPECT_EQ(1u, callee_->remote_description()->candidates(0)->count());
}

TEST_F(SdpOfferAnswerTest, CloseRefusesEveryLaterDescription) {
  caller_ctx_.AddSender(MEDIA_TYPE_AUDIO, "a1", "s1");
  MakeHandlers();
  auto offer = CreateOffer(caller_.get());
  caller_->Close();
  EXPECT_EQ(SignalingState::kClosed, caller_->signaling_state());
  EXPECT_NE(std::string::npos, caller_ctx_.Events().find("state kClosed"));
  RTCError error = SetLocal(caller_.get(), CopyAs(*offer, SdpType::kOffer));
  EXPECT_EQ(std::string("Failed to set local offer sdp: Called in wrong state: "
                        "kClosed"),
            error.message());
  error = SetRemote(caller_.get(), CopyAs(*offer, SdpType::kOffer));
  EXPECT_EQ(RTCErrorType::INVALID_STATE, error.type());
}

TEST_F(SdpOfferAnswerTest, ObserverFormsCarryTheScreenStreamId) {
  caller_ctx_.AddSender(MEDIA_TYPE_AUDIO, "a1", "s1");
  MakeHandlers();
  auto offer = CreateOffer(caller_.get());
  ASSERT_TRUE(
      SetLocal(caller_.get(), CopyAs(*offer, SdpType::kOffer), "screen1").ok());
  EXPECT_EQ("screen1", caller_->local_screen_stream_id());
  // Without an observer only the id is cleared.
  rtc::test::CapturingLogSink log;
  caller_->SetLocalDescription(nullptr,
                               CopyAs(*offer, SdpType::kOffer).release());
  EXPECT_EQ("", caller_->local_screen_stream_id());
  EXPECT_TRUE(log.Contains("SetLocalDescription - observer is NULL"));

  // The first remote form reports through the posted messages.
  auto observer = MakeRef<RecordingSetObserver>();
  callee_->SetRemoteDescription(
      observer.get(), CopyAs(*offer, SdpType::kOffer).release(), "screen2");
  EXPECT_EQ(1, observer->successes);
  EXPECT_EQ("screen2", callee_->remote_screen_stream_id());
  callee_->SetRemoteDescription(observer.get(),
                                CopyAs(*offer, SdpType::kAnswer).release());
  EXPECT_EQ(1, observer->failures);
  EXPECT_EQ(RTCErrorType::INVALID_STATE, observer->last_error.type());
}

TEST_F(SdpOfferAnswerTest, AdapterDoesNothingOnceHandlerIsGone) {
  MakeHandlers();
  auto observer = MakeRef<RecordingSetObserver>();
  rtc::scoped_refptr<SetSessionDescriptionObserverAdapter> adapter;
  {
    auto handler = SdpOfferAnswerHandler::Create(&caller_ctx_,
                                                 RTCConfiguration(), nullptr);
    std::weak_ptr<SdpOfferAnswerHandler*> weak;
    // The adapter of a live handler posts.
    auto live = std::make_shared<SdpOfferAnswerHandler*>(handler.get());
    adapter = rtc::scoped_refptr<SetSessionDescriptionObserverAdapter>(
        new rtc::RefCountedObject<SetSessionDescriptionObserverAdapter>(
            live, observer));
    adapter->OnSetRemoteDescriptionComplete(RTCError::OK());
    EXPECT_EQ(1, observer->successes);
  }
  adapter->OnSetRemoteDescriptionComplete(RTCError::OK());
  EXPECT_EQ(1, observer->successes);
}

TEST_F(SdpOfferAnswerTest, SctpPortsAndStart) {
  auto data = std::make_unique<DataMediaDescription>();
  EXPECT_EQ(-1, SdpOfferAnswerHandler::GetSctpPort(nullptr));
  EXPECT_EQ(-1, SdpOfferAnswerHandler::GetSctpPort(data.get()));
  DataCodec codec(108, "google-sctp-data");
  data->codecs.push_back(codec);
  EXPECT_EQ(-1, SdpOfferAnswerHandler::GetSctpPort(data.get()));
  data->codecs[0].params["x-google-port"] = "5001";
  EXPECT_EQ(5001, SdpOfferAnswerHandler::GetSctpPort(data.get()));
  data->codecs[0].params["x-google-port"] = "50x";
  EXPECT_EQ(-1, SdpOfferAnswerHandler::GetSctpPort(data.get()));
  data->codecs[0].params["x-google-port"] = "99999999999999";
  EXPECT_EQ(-1, SdpOfferAnswerHandler::GetSctpPort(data.get()));

  // A remote data section without a port never starts SCTP with -1.
  SetUpMedia();
  MakeHandlers();
  auto offer = CreateOffer(caller_.get());
  ASSERT_TRUE(SetLocal(caller_.get(), CopyAs(*offer, SdpType::kOffer)).ok());
  auto answer = CopyAs(*offer, SdpType::kAnswer);
  DataMediaDescription* remote_data =
      answer->description()->contents()[2].media_description()->ToData();
  ASSERT_TRUE(remote_data);
  for (DataCodec& c : remote_data->codecs)
    c.params.erase("x-google-port");
  rtc::test::CapturingLogSink log;
  ASSERT_TRUE(SetRemote(caller_.get(), std::move(answer)).ok());
  EXPECT_TRUE(caller_ctx_.sctp_starts.empty());
  EXPECT_TRUE(log.Contains("SCTP not started"));
}

TEST_F(SdpOfferAnswerTest, DataTransportFailureAndRemoval) {
  SetUpMedia();
  caller_ctx_.fail_data_transport = true;
  MakeHandlers();
  auto offer = CreateOffer(caller_.get());
  RTCError error = SetLocal(caller_.get(), CopyAs(*offer, SdpType::kOffer));
  EXPECT_EQ(std::string("Failed to set local offer sdp: Failed to create data "
                        "channel."),
            error.message());

  // A description whose data section is rejected drops the transport.
  ASSERT_TRUE(SetRemote(callee_.get(), CopyAs(*offer, SdpType::kOffer)).ok());
  EXPECT_EQ("data", callee_ctx_.data_transport_mid);
  auto reoffer = CopyAs(*offer, SdpType::kOffer);
  reoffer->description()->contents()[2].rejected = true;
  ASSERT_TRUE(SetRemote(callee_.get(), std::move(reoffer)).ok());
  EXPECT_EQ("", callee_ctx_.data_transport_mid);
}

TEST_F(SdpOfferAnswerTest, TrackInfoLookupsAndRemoval) {
  SetUpMedia();
  MakeHandlers();
  Negotiate();
  const TrackInfo audio = callee_->remote_track_infos(false)[0];
  EXPECT_EQ(std::optional<uint32_t>(audio.track_id),
            callee_->FindTrackInfoTrackId(kRemoteAudioTrack, "s1", "a1"));
  EXPECT_FALSE(callee_->FindTrackInfoTrackId(kRemoteAudioTrack, "s1", "v1"));
  EXPECT_FALSE(callee_->FindTrackInfoTrackId(4, "s1", "a1"));
  EXPECT_EQ(nullptr, callee_->TrackInfoList(4));

  rtc::test::CapturingLogSink log;
  callee_->RemoveRecvStreamByMsid("");
  EXPECT_TRUE(log.Contains("RemoveRecvStreamByMsid - msid is empty"));
  callee_->RemoveRecvStreamByMsid("s1");
  EXPECT_TRUE(callee_->remote_track_infos(false).empty());
  EXPECT_TRUE(callee_->remote_track_infos(true).empty());
  const std::string events = callee_ctx_.Events();
  const size_t audio_gone = events.find("remote sender- a1 in s1");
  const size_t video_gone = events.find("remote sender- v1 in s1");
  ASSERT_NE(std::string::npos, audio_gone);
  ASSERT_NE(std::string::npos, video_gone);
  EXPECT_LT(audio_gone, video_gone);
  // The stream itself stays.
  EXPECT_EQ(1u, callee_->remote_streams().size());

  callee_->RemoveTrackInfo(audio);
  EXPECT_TRUE(log.Contains("remove the track info not found, track_id: " +
                           std::to_string(audio.track_id) +
                           ", stream_id:s1, sender_id:a1"));
  caller_->ClearTrackInfos();
  EXPECT_TRUE(caller_->local_track_infos(false).empty());
}

TEST_F(SdpOfferAnswerTest, LocalStreamsBecomeSenders) {
  caller_ctx_.AddSender(MEDIA_TYPE_AUDIO, "a1", "s1");
  MakeHandlers();
  auto offer = CreateOffer(caller_.get());
  ASSERT_TRUE(SetLocal(caller_.get(), std::move(offer)).ok());
  const uint32_t track_id = caller_->local_track_infos(false)[0].track_id;

  auto stream = MediaStream::Create("s1");
  stream->AddTrack(AudioTrack::Create("a1").get());
  stream->AddTrack(VideoTrack::Create("v9").get());
  caller_ctx_.events.clear();
  EXPECT_TRUE(caller_->AddStream(stream.get()));
  // The audio track has a local record: its id becomes the SSRC.
  EXPECT_EQ("add audio a1 in s1 ssrc " + std::to_string(track_id) +
                ";add video v9 in s1;negotiation;",
            caller_ctx_.Events());
  rtc::test::CapturingLogSink log;
  EXPECT_FALSE(caller_->AddStream(MediaStream::Create("s1").get()));
  EXPECT_TRUE(log.Contains("MediaStream with ID s1 is already added."));
  EXPECT_FALSE(caller_->AddStream(nullptr));

  // A track added to the stream later is seen through its observer.
  caller_ctx_.events.clear();
  stream->AddTrack(AudioTrack::Create("a2").get());
  EXPECT_EQ("add audio a2 in s1;negotiation;", caller_ctx_.Events());

  caller_ctx_.events.clear();
  caller_->RemoveStream(stream.get());
  const std::string events = caller_ctx_.Events();
  EXPECT_NE(std::string::npos,
            events.find("engine- " + std::to_string(track_id) + " kind 0"));
  EXPECT_NE(std::string::npos, events.find("remove audio a1 in s1"));
  EXPECT_NE(std::string::npos, events.find("remove audio a2 in s1"));
  EXPECT_NE(std::string::npos, events.find("remove video v9 in s1"));
  EXPECT_EQ(1, std::count(caller_ctx_.events.begin(), caller_ctx_.events.end(),
                          "negotiation"));
  EXPECT_TRUE(caller_->local_track_infos(false).empty());
  EXPECT_TRUE(caller_->local_streams().empty());
  EXPECT_EQ(0u, caller_->stream_observer_count());

  // Once closed only the stream and its observer go.
  ASSERT_TRUE(caller_->AddStream(stream.get()));
  caller_ctx_.closed = true;
  caller_ctx_.events.clear();
  caller_->RemoveStream(stream.get());
  EXPECT_EQ("", caller_ctx_.Events());
  EXPECT_TRUE(caller_->local_streams().empty());
  EXPECT_EQ(0u, caller_->stream_observer_count());
}

TEST_F(SdpOfferAnswerTest, NextMidSkipsKnownNumbers) {
  MakeHandlers();
  caller_->AddKnownMid("0");
  caller_->AddKnownMid("2");
  caller_->AddKnownMid("audio");
  caller_->AddKnownMid("99999999999");  // Above 32 bits: not a number here.
  EXPECT_EQ("1", caller_->NextMid());
  EXPECT_EQ("3", caller_->NextMid());
  EXPECT_EQ("4", caller_->NextMid());
}

// Unified Plan tests: transceivers of the double, in creation order.
class SdpUnifiedPlanTest : public SdpOfferAnswerTest {
 protected:
  SdpUnifiedPlanTest() {
    caller_ctx_.unified_plan = true;
    callee_ctx_.unified_plan = true;
  }
  // Handlers whose callee takes descriptions without DTLS or SDES.
  void MakePlainHandlers() {
    callee_ctx_.dtls = false;
    MakeHandlers();
    callee_->session_description_factory()->set_sdes_policy(
        SdesPolicy::Disabled);
  }
  rtc::scoped_refptr<sdp_test::FakeTransceiver> AddTrackTransceiver(
      FakeSdpContext* ctx,
      MediaType type,
      const std::string& sender_id) {
    ctx->AddSender(type, sender_id, "s1");
    auto t = rtc::scoped_refptr<sdp_test::FakeTransceiver>(
        new rtc::RefCountedObject<sdp_test::FakeTransceiver>(type));
    t->sender_ = ctx->senders.back();
    t->created_by_addtrack_ = true;
    ctx->unified_transceivers.push_back(t);
    return t;
  }
  // A remote offer with the given sections (type, mid, direction).
  std::unique_ptr<SessionDescriptionInterface> RemoteOffer(
      const std::vector<std::tuple<MediaType, std::string, MediaDirection>>&
          sections) {
    auto d = std::make_unique<SessionDescription>();
    for (const auto& s : sections) {
      std::unique_ptr<MediaDescription> media;
      if (std::get<0>(s) == MEDIA_TYPE_AUDIO)
        media = std::make_unique<AudioMediaDescription>();
      else
        media = std::make_unique<VideoMediaDescription>();
      media->direction = std::get<2>(s);
      media->rtcp_mux = true;
      d->AddContent(std::get<1>(s), CONTENT_PROTOCOL_RTP, std::move(media));
      TransportDescription transport("ufrag" + std::get<1>(s),
                                     "pwd-of-at-least-22-chars");
      d->AddTransport(ContentTransport(std::get<1>(s), transport));
    }
    return std::make_unique<JsepSessionDescription>(SdpType::kOffer,
                                                    std::move(d), "7", "1");
  }
};

TEST_F(SdpUnifiedPlanTest, OfferGivesNewTransceiversConsecutiveMids) {
  MakeHandlers();
  auto audio = AddTrackTransceiver(&caller_ctx_, MEDIA_TYPE_AUDIO, "a1");
  caller_ctx_.unified_transceivers.push_back(
      rtc::scoped_refptr<sdp_test::FakeTransceiver>(
          new rtc::RefCountedObject<sdp_test::FakeTransceiver>(
              MEDIA_TYPE_VIDEO)));
  MediaSessionOptions session;
  caller_->GetOptionsForOffer(OfferAnswerOptions(), &session);
  ASSERT_EQ(2u, session.sections.size());
  EXPECT_EQ("0", session.sections[0].mid);
  EXPECT_EQ(MEDIA_TYPE_AUDIO, session.sections[0].type);
  ASSERT_EQ(1u, session.sections[0].senders.size());
  EXPECT_EQ("a1", session.sections[0].senders[0].track_id);
  EXPECT_EQ(1, session.sections[0].senders[0].simulcast_layer_count);
  EXPECT_EQ("1", session.sections[1].mid);
  EXPECT_EQ(MEDIA_TYPE_VIDEO, session.sections[1].type);
  EXPECT_TRUE(session.sections[1].senders.empty());
  EXPECT_EQ(std::optional<size_t>(0), audio->mline_index_);
  EXPECT_EQ(std::optional<size_t>(1),
            caller_ctx_.unified_transceivers[1]->mline_index_);
}

TEST_F(SdpUnifiedPlanTest, TwoHandlersNegotiateTransceivers) {
  MakeHandlers();
  auto audio = AddTrackTransceiver(&caller_ctx_, MEDIA_TYPE_AUDIO, "a1");
  auto video = AddTrackTransceiver(&caller_ctx_, MEDIA_TYPE_VIDEO, "v1");
  auto answer_audio = AddTrackTransceiver(&callee_ctx_, MEDIA_TYPE_AUDIO, "b1");
  Negotiate();
  EXPECT_EQ(SignalingState::kStable, caller_->signaling_state());
  EXPECT_EQ(std::optional<std::string>("0"), audio->mid_);
  EXPECT_EQ(std::optional<std::string>("1"), video->mid_);
  // The callee's AddTrack audio transceiver took section "0"; section "1"
  // got a new receive-only video transceiver.
  EXPECT_EQ(std::optional<std::string>("0"), answer_audio->mid_);
  ASSERT_EQ(2u, callee_ctx_.unified_transceivers.size());
  auto created = callee_ctx_.unified_transceivers[1];
  EXPECT_EQ(MEDIA_TYPE_VIDEO, created->media_type());
  EXPECT_EQ(std::optional<std::string>("1"), created->mid_);
  EXPECT_EQ(MD_RECVONLY, created->direction_);
  // Its receiver is named by the offer's stream entry.
  EXPECT_EQ("v1", created->receiver_id_);
  // Local tracks per transceiver: the caller's two senders, the callee's
  // audio sender; each sender looks its track up by the SSRC given.
  ASSERT_EQ(1u, caller_->local_track_infos(false).size());
  ASSERT_EQ(1u, caller_->local_track_infos(true).size());
  EXPECT_EQ("0", caller_->local_track_infos(false)[0].mid);
  EXPECT_EQ("a1", caller_->local_track_infos(false)[0].sender_id);
  EXPECT_EQ(caller_->local_track_infos(false)[0].track_id, audio->sender_ssrc_);
  EXPECT_EQ(caller_->local_track_infos(true)[0].track_id, video->sender_ssrc_);
  EXPECT_EQ((std::vector<std::string>{"s1"}), audio->sender_stream_ids_);
  ASSERT_EQ(1u, callee_->local_track_infos(false).size());
  EXPECT_TRUE(callee_->local_track_infos(true).empty());
  // And remote tracks: the callee receives both, the caller the audio.
  EXPECT_EQ(1u, callee_->remote_track_infos(false).size());
  EXPECT_EQ(1u, callee_->remote_track_infos(true).size());
  EXPECT_EQ(1u, caller_->remote_track_infos(false).size());
  EXPECT_TRUE(caller_->remote_track_infos(true).empty());
  // The answer settled the directions on both sides.
  EXPECT_EQ(std::optional<MediaDirection>(MD_SENDRECV), audio->current_);
  EXPECT_EQ(std::optional<MediaDirection>(MD_SENDONLY), video->current_);
  EXPECT_EQ(std::optional<MediaDirection>(MD_RECVONLY), created->current_);

  // A re-offer without the audio stream entry drops the local track.
  auto reoffer = CopyAs(*caller_->local_description(), SdpType::kOffer);
  reoffer->description()->contents()[0].media_description()->streams.clear();
  ASSERT_TRUE(SetLocal(caller_.get(), std::move(reoffer)).ok());
  EXPECT_TRUE(caller_->local_track_infos(false).empty());
  EXPECT_EQ(0u, audio->sender_ssrc_);

  // The answer keeps the offer's mids.
  std::vector<std::string> mids;
  for (const SessionContent& c :
       callee_->local_description()->description()->contents())
    mids.push_back(c.name);
  EXPECT_EQ((std::vector<std::string>{"0", "1"}), mids);
}

TEST_F(SdpUnifiedPlanTest, RemoteSectionsFindOrCreateTransceivers) {
  MakePlainHandlers();
  auto addtrack = AddTrackTransceiver(&callee_ctx_, MEDIA_TYPE_AUDIO, "b1");
  rtc::test::CapturingLogSink log;
  auto offer = RemoteOffer({{MEDIA_TYPE_AUDIO, "a", MD_SENDRECV},
                            {MEDIA_TYPE_VIDEO, "v", MD_SENDRECV}});
  offer->description()->contents()[1].media_description()->streams.push_back(
      StreamParams());
  offer->description()->contents()[1].media_description()->streams[0].id =
      "remote-video";
  ASSERT_TRUE(SetRemote(callee_.get(), std::move(offer)).ok());
  EXPECT_EQ(std::optional<std::string>("a"), addtrack->mid_);
  EXPECT_EQ(std::optional<size_t>(0), addtrack->mline_index_);
  ASSERT_EQ(2u, callee_ctx_.unified_transceivers.size());
  EXPECT_EQ("remote-video", callee_ctx_.unified_transceivers[1]->receiver_id_);
  EXPECT_TRUE(
      log.Contains("Adding video transceiver for MID=v at i=1 in response to "
                   "the remote description."));
  EXPECT_FALSE(log.Contains("Adding audio transceiver"));
}

TEST_F(SdpUnifiedPlanTest, SimulcastSectionGetsItsOwnTransceiver) {
  MakePlainHandlers();
  auto addtrack = AddTrackTransceiver(&callee_ctx_, MEDIA_TYPE_VIDEO, "b1");
  auto offer = RemoteOffer({{MEDIA_TYPE_VIDEO, "0", MD_SENDRECV}});
  SimulcastSpec& simulcast =
      offer->description()->contents()[0].media_description()->simulcast;
  simulcast.receive.AddEntry(SimulcastEntry("hi", true));
  simulcast.receive.AddEntry(SimulcastEntry("lo", false));
  ASSERT_TRUE(SetRemote(callee_.get(), std::move(offer)).ok());
  EXPECT_FALSE(addtrack->mid_);
  ASSERT_EQ(2u, callee_ctx_.unified_transceivers.size());
  const auto& layers = callee_ctx_.unified_transceivers[1]->layers_;
  ASSERT_EQ(2u, layers.size());
  EXPECT_EQ("hi", layers[0].rid);
  EXPECT_TRUE(layers[0].paused);
  EXPECT_EQ("lo", layers[1].rid);
  EXPECT_FALSE(layers[1].paused);
}

TEST_F(SdpUnifiedPlanTest, SlidesSectionMarksReceivedTrackUnderProfile7) {
  struct Case {
    int32_t profile;
    ContentRole role;
    int32_t hint;
  } cases[] = {{7, CONTENT_ROLE_SLIDES, 3},
               {7, CONTENT_ROLE_MAIN, 0},
               {0, CONTENT_ROLE_SLIDES, 0}};
  for (const Case& c : cases) {
    callee_ctx_.unified_transceivers.clear();
    callee_ctx_.profile = c.profile;
    MakePlainHandlers();
    auto offer = RemoteOffer({{MEDIA_TYPE_VIDEO, "0", MD_SENDRECV}});
    offer->description()->contents()[0].media_description()->content_role =
        c.role;
    ASSERT_TRUE(SetRemote(callee_.get(), std::move(offer)).ok());
    ASSERT_EQ(1u, callee_ctx_.unified_transceivers.size());
    EXPECT_EQ(c.hint, callee_ctx_.unified_transceivers[0]->content_hint_);
  }
}

TEST_F(SdpUnifiedPlanTest, AssociationRefusals) {
  MakePlainHandlers();
  AddTrackTransceiver(&callee_ctx_, MEDIA_TYPE_AUDIO, "b1");
  callee_ctx_.unified_transceivers[0]->mid_ = "0";
  auto offer = RemoteOffer({{MEDIA_TYPE_VIDEO, "0", MD_SENDRECV}});
  const SessionContent& content = offer->description()->contents()[0];
  auto result = callee_->AssociateTransceiver(CS_REMOTE, SdpType::kAnswer, 0,
                                              content, nullptr, nullptr);
  EXPECT_EQ(RTCErrorType::INVALID_PARAMETER, result.error().type());
  EXPECT_EQ(std::string("Transceiver type does not match media description "
                        "type."),
            result.error().message());
  auto local = callee_->AssociateTransceiver(
      CS_LOCAL, SdpType::kOffer, 4, offer->description()->contents()[0],
      nullptr, nullptr);
  EXPECT_EQ(std::string("Transceiver type does not match media description "
                        "type."),
            local.error().message());
  auto unknown = RemoteOffer({{MEDIA_TYPE_VIDEO, "9", MD_SENDRECV}});
  local = callee_->AssociateTransceiver(CS_LOCAL, SdpType::kOffer, 4,
                                        unknown->description()->contents()[0],
                                        nullptr, nullptr);
  EXPECT_EQ(std::string("Transceiver not found based on m-line index"),
            local.error().message());
}

TEST_F(SdpUnifiedPlanTest, RecycledSectionDissociatesOldTransceiver) {
  MakePlainHandlers();
  auto old = AddTrackTransceiver(&callee_ctx_, MEDIA_TYPE_VIDEO, "b1");
  old->mid_ = "1";
  old->mline_index_ = 0;
  auto rejected = RemoteOffer({{MEDIA_TYPE_VIDEO, "1", MD_SENDRECV}});
  rejected->description()->contents()[0].rejected = true;
  auto fresh = RemoteOffer({{MEDIA_TYPE_VIDEO, "2", MD_SENDRECV}});
  rtc::test::CapturingLogSink log;
  auto result = callee_->AssociateTransceiver(
      CS_REMOTE, SdpType::kOffer, 0, fresh->description()->contents()[0],
      nullptr, &rejected->description()->contents()[0]);
  ASSERT_TRUE(result.ok());
  EXPECT_TRUE(
      log.Contains("Dissociating transceiver for MID=1 since the "
                   "media section is being recycled"));
  // The dissociated AddTrack transceiver is free again and takes the
  // recycled section.
  EXPECT_EQ(old.get(), result.value().get());
  EXPECT_EQ(std::optional<std::string>("2"), old->mid_);
}

TEST_F(SdpUnifiedPlanTest, LegacyReceiveOptionsChangeTransceivers) {
  MakeHandlers();
  auto sendrecv = AddTrackTransceiver(&caller_ctx_, MEDIA_TYPE_AUDIO, "a1");
  sendrecv->mid_ = "0";
  caller_->AddKnownMid("0");
  auto sendonly = AddTrackTransceiver(&caller_ctx_, MEDIA_TYPE_AUDIO, "a2");
  sendonly->direction_ = MD_SENDONLY;
  rtc::test::CapturingLogSink log;
  OfferAnswerOptions options;
  options.offer_to_receive_audio = 0;
  options.offer_to_receive_video = 1;
  auto offer = CreateOffer(caller_.get(), options);
  ASSERT_TRUE(offer);
  EXPECT_EQ(MD_SENDONLY, sendrecv->direction_);
  EXPECT_EQ(MD_SENDONLY, sendonly->direction_);
  EXPECT_EQ(1, log.Count("Changing audio transceiver"));
  EXPECT_TRUE(
      log.Contains("Changing audio transceiver (MID=0) from kSendRecv "
                   "to kSendOnly since CreateOffer specified "
                   "offer_to_receive=0"));
  ASSERT_EQ(3u, caller_ctx_.unified_transceivers.size());
  EXPECT_EQ(MEDIA_TYPE_VIDEO,
            caller_ctx_.unified_transceivers[2]->media_type());
  EXPECT_EQ(MD_RECVONLY, caller_ctx_.unified_transceivers[2]->direction_);
  // A second offer adds no further receiver.
  CreateOffer(caller_.get(), options);
  EXPECT_EQ(3u, caller_ctx_.unified_transceivers.size());
}

TEST_F(SdpUnifiedPlanTest, RemoteTrackAddedAndRemovedByDirection) {
  MakePlainHandlers();
  auto offer = RemoteOffer({{MEDIA_TYPE_AUDIO, "0", MD_SENDRECV}});
  StreamParams entry;
  entry.id = "ra";
  entry.ssrcs.push_back(1234);
  entry.set_stream_ids({"rs"});
  offer->description()->contents()[0].media_description()->streams.push_back(
      entry);
  auto again = CopyAs(*offer, SdpType::kOffer);
  ASSERT_TRUE(SetRemote(callee_.get(), std::move(offer)).ok());
  ASSERT_EQ(1u, callee_ctx_.unified_transceivers.size());
  auto t = callee_ctx_.unified_transceivers[0];
  ASSERT_EQ(1u, callee_->remote_track_infos(false).size());
  const TrackInfo info = callee_->remote_track_infos(false)[0];
  EXPECT_EQ("rs", info.stream_id);
  EXPECT_EQ("ra", info.sender_id);
  EXPECT_EQ(1234u, info.ssrc);
  EXPECT_EQ("0", info.mid);
  EXPECT_EQ(info.track_id, t->receiver_track_id_);
  EXPECT_EQ(std::optional<MediaDirection>(MD_SENDRECV), t->fired_);
  EXPECT_FALSE(t->current_);
  ASSERT_EQ(1u, callee_->remote_streams().size());
  EXPECT_EQ("rs", callee_->remote_streams()[0]->id());
  EXPECT_EQ(
      "receiving 0;track+ 0;stream+ rs;",
      callee_ctx_.Events().substr(callee_ctx_.Events().find("receiving 0")));

  // The same offer again adds nothing.
  ASSERT_TRUE(SetRemote(callee_.get(), std::move(again)).ok());
  EXPECT_EQ(1u, callee_->remote_track_infos(false).size());

  // The peer stops sending: the track and its stream go.
  callee_ctx_.events.clear();
  auto recvonly = RemoteOffer({{MEDIA_TYPE_AUDIO, "0", MD_RECVONLY}});
  ASSERT_TRUE(SetRemote(callee_.get(), std::move(recvonly)).ok());
  EXPECT_TRUE(callee_->remote_track_infos(false).empty());
  EXPECT_EQ(0u, callee_ctx_.tracks.count(info.track_id));
  EXPECT_EQ(0u, t->receiver_track_id_);
  EXPECT_TRUE(callee_->remote_streams().empty());
  EXPECT_NE(std::string::npos, callee_ctx_.Events().find("track- 0"));
  EXPECT_NE(std::string::npos, callee_ctx_.Events().find("stream- rs"));
  EXPECT_EQ(std::optional<MediaDirection>(MD_SENDONLY), t->fired_);

  // A rejected section stops the transceiver.
  auto rejected = RemoteOffer({{MEDIA_TYPE_AUDIO, "0", MD_SENDRECV}});
  rejected->description()->contents()[0].rejected = true;
  ASSERT_TRUE(SetRemote(callee_.get(), std::move(rejected)).ok());
  EXPECT_TRUE(t->stopped_);
}

// Under channel profile 7 a video sender's section is marked main (or
// slides for a screencast track); other profiles and audio leave it unset.
TEST_F(SdpUnifiedPlanTest, AnswerMarksVideoSenderContentType) {
  struct Case {
    int32_t profile;
    int32_t expected;
    bool logged;
  } cases[] = {{7, 1, true}, {0, 0, false}};
  for (const Case& c : cases) {
    callee_ctx_.unified_transceivers.clear();
    callee_ctx_.senders.clear();
    callee_ctx_.profile = c.profile;
    MakePlainHandlers();
    auto audio = AddTrackTransceiver(&callee_ctx_, MEDIA_TYPE_AUDIO, "b0");
    auto video = AddTrackTransceiver(&callee_ctx_, MEDIA_TYPE_VIDEO, "b1");
    ASSERT_TRUE(SetRemote(callee_.get(),
                          RemoteOffer({{MEDIA_TYPE_AUDIO, "0", MD_SENDRECV},
                                       {MEDIA_TYPE_VIDEO, "1", MD_SENDRECV}}))
                    .ok());
    rtc::test::CapturingLogSink log;
    MediaSessionOptions session;
    callee_->GetOptionsForAnswer(OfferAnswerOptions(), &session);
    ASSERT_EQ(2u, session.sections.size());
    ASSERT_EQ(1u, session.sections[0].senders.size());
    ASSERT_EQ(1u, session.sections[1].senders.size());
    EXPECT_EQ(0, session.sections[0].senders[0].content_type);
    EXPECT_EQ(c.expected, session.sections[1].senders[0].content_type);
    EXPECT_EQ(c.logged, log.Contains(" content_type = "));
  }
}

TEST_F(SdpUnifiedPlanTest, MaxBundleNeedsBundleGroup) {
  callee_ctx_.bundle_policy_value = 1;
  MakePlainHandlers();
  RTCError error = SetRemote(
      callee_.get(), RemoteOffer({{MEDIA_TYPE_AUDIO, "0", MD_SENDRECV}}));
  EXPECT_EQ(std::string("Failed to set remote offer sdp: max-bundle "
                        "configured but session description has no BUNDLE "
                        "group"),
            error.message());
}

}  // namespace sdp_offer_answer_test
}  // namespace vexo

namespace vexo {
namespace sdp_offer_answer_mid_test {

TEST(MidGeneratorTest, NewMidsSkipEveryKnownNumber) {
  MidGenerator generator;
  // Decimal numbers below 2^32 are remembered; other texts are not.
  for (const char* mid : {"0", "2", "audio", "4294967296", "-1", "3x", ""})
    generator.AddKnownMid(mid);
  generator.AddKnownMid("4294967295");
  EXPECT_EQ("1", generator.NextMid());
  EXPECT_EQ("3", generator.NextMid());
  // A mid handed out is known from then on.
  generator.AddKnownMid("5");
  EXPECT_EQ("4", generator.NextMid());
  EXPECT_EQ("6", generator.NextMid());
}

}  // namespace sdp_offer_answer_mid_test
}  // namespace vexo
