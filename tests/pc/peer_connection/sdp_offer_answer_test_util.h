// A recording double of the peer connection around an offer/answer
// handler: transports that accept every description, a media engine that
// numbers its tracks and records what each track is told, senders and
// transceivers of the Plan B shape (one audio and one video transceiver),
// and every observer call in one event log.
#ifndef TESTS_PC_PEER_CONNECTION_SDP_OFFER_ANSWER_TEST_UTIL_H_
#define TESTS_PC_PEER_CONNECTION_SDP_OFFER_ANSWER_TEST_UTIL_H_

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/rtc/ref_count.h"
#include "base/rtc/thread.h"
#include "pc/media_stream/audio_track.h"
#include "pc/media_stream/video_track.h"
#include "pc/peer_connection/sdp_offer_answer.h"
#include "pc/rtp/rtp_sender.h"

namespace vexo {
namespace sdp_test {

class FakeTransceiver : public RtpTransceiverInterface {
 public:
  explicit FakeTransceiver(MediaType type) : type_(type) {}
  MediaType media_type() const override { return type_; }
  std::optional<std::string> mid() const override { return mid_; }
  rtc::scoped_refptr<RtpSenderInterface> sender() const override {
    return sender_;
  }
  // A receiver object is not needed by the handler beyond its presence.
  rtc::scoped_refptr<RtpReceiverInterface> receiver() const override {
    return nullptr;
  }
  bool has_receiver_ = false;
  bool stopped() const override { return stopped_; }
  MediaDirection direction() const override { return direction_; }

  std::optional<std::string> mid_;
  rtc::scoped_refptr<RtpSenderInterface> sender_;
  bool stopped_ = false;
  MediaDirection direction_ = MD_SENDRECV;
  std::optional<size_t> mline_index_;
  bool created_by_addtrack_ = false;
  bool ever_sent_ = false;
  int32_t content_hint_ = 0;
  std::vector<SimulcastEntry> layers_;
  std::string receiver_id_ = "receiver";
  std::optional<MediaDirection> current_;
  std::optional<MediaDirection> fired_;
  std::vector<rtc::scoped_refptr<MediaStreamInterface>> streams_;
  uint32_t receiver_track_id_ = 0;
  std::vector<std::string> sender_stream_ids_;
  uint32_t sender_ssrc_ = 0;
  std::optional<MediaDirection> current_direction() const override {
    return current_;
  }
  std::optional<MediaDirection> fired_direction() const override {
    return fired_;
  }

 private:
  MediaType type_;
};

// One media-engine track as the double keeps it.
struct FakeEngineTrack {
  TrackInfo info;
  std::vector<TrackSdpParams> local_sdps;
  std::vector<TrackSdpParams> remote_sdps;
  int confirmations = 0;
};

class FakeSdpContext : public SdpOfferAnswerContext {
 public:
  explicit FakeSdpContext(std::string session_id)
      : session_id_(std::move(session_id)) {
    audio_transceiver = rtc::scoped_refptr<FakeTransceiver>(
        new rtc::RefCountedObject<FakeTransceiver>(MEDIA_TYPE_AUDIO));
    video_transceiver = rtc::scoped_refptr<FakeTransceiver>(
        new rtc::RefCountedObject<FakeTransceiver>(MEDIA_TYPE_VIDEO));
  }

  void AddSender(MediaType type,
                 const std::string& id,
                 const std::string& stream) {
    // Real senders without a media engine; their SSRCs are kept here.
    rtc::scoped_refptr<RtpSenderInternal> sender;
    if (type == MEDIA_TYPE_VIDEO)
      sender = VideoRtpSender::Create(rtc::Thread::Current(), id, nullptr);
    else
      sender = AudioRtpSender::Create(rtc::Thread::Current(), id, nullptr);
    sender->set_stream_ids({stream});
    senders.push_back(sender);
  }
  std::string Events() const {
    std::string text;
    for (const std::string& e : events)
      text += e + ";";
    return text;
  }

  rtc::Thread* signaling_thread() const override {
    return rtc::Thread::Current();
  }
  rtc::Thread* worker_thread() const override { return worker; }
  rtc::Thread* network_thread() const override { return nullptr; }
  std::string session_id() const override { return session_id_; }
  bool IsClosed() const override { return closed; }
  bool IsUnifiedPlan() const override { return unified_plan; }
  bool dtls_enabled() const override { return dtls; }
  int32_t bundle_policy() const override { return bundle_policy_value; }
  CryptoOptions crypto_options() const override { return crypto; }
  int32_t channel_profile() const override { return profile; }
  std::vector<AudioCodec> GetSupportedAudioSendCodecs() const override {
    return {AudioCodec(111, "opus", 48000, 0, 2)};
  }
  std::vector<AudioCodec> GetSupportedAudioReceiveCodecs() const override {
    return GetSupportedAudioSendCodecs();
  }
  std::vector<RtpExtension> GetSupportedAudioRtpHeaderExtensions()
      const override {
    return {};
  }
  std::vector<VideoCodec> GetSupportedVideoCodecs() const override {
    return {VideoCodec(96, "VP8")};
  }
  std::vector<RtpExtension> GetSupportedVideoRtpHeaderExtensions()
      const override {
    return {};
  }

  void OnSignalingStateChanged(SignalingState state) override {
    events.push_back("state " + SignalingStateName(state));
  }
  void OnNegotiationNeeded() override { events.push_back("negotiation"); }
  void OnStreamAdded(rtc::scoped_refptr<MediaStreamInterface> s) override {
    events.push_back("stream+ " + s->id());
  }
  void OnStreamRemoved(rtc::scoped_refptr<MediaStreamInterface> s) override {
    events.push_back("stream- " + s->id());
  }
  void PostSetSessionDescriptionSuccess(
      SetSessionDescriptionObserver* observer) override {
    events.push_back("set ok");
    observer->OnSuccess();
  }
  void PostSetSessionDescriptionFailure(SetSessionDescriptionObserver* observer,
                                        RTCError error) override {
    events.push_back("set fail");
    observer->OnFailure(std::move(error));
  }
  void PostCreateSessionDescriptionFailure(
      CreateSessionDescriptionObserver* observer,
      RTCError error) override {
    observer->OnFailure(std::move(error));
  }

  RTCError SetTransportDescription(bool local,
                                   SdpType type,
                                   const SessionDescription* desc) override {
    events.push_back(std::string("transport ") +
                     (local ? "local " : "remote ") + SdpTypeToString(type));
    if (transport_error)
      return *transport_error;
    for (const SessionContent& c : desc->contents())
      transport_mids.insert(c.name);
    return RTCError::OK();
  }
  void SetLocalCertificate(
      const rtc::scoped_refptr<rtc::RTCCertificate>&) override {}
  void MaybeStartGathering() override { events.push_back("gather"); }
  bool IceRestartNeeded(const std::string&) const override { return false; }
  std::optional<rtc::SslRole> GetDtlsRole(const std::string&) const override {
    return std::nullopt;
  }
  bool CheckBundleRtcpMux(const SessionDescription& desc) const override {
    const ContentGroup* group = desc.GetGroupByName(GROUP_TYPE_BUNDLE);
    if (!group)
      return true;
    for (const SessionContent& c : desc.contents()) {
      if (group->HasContentName(c.name) && !c.rejected &&
          c.media_description() &&
          c.media_description()->Type() != MEDIA_TYPE_DATA &&
          !c.media_description()->rtcp_mux)
        return false;
    }
    return true;
  }
  std::string TransportNameOfContent(const std::string& mid) const override {
    return transport_mids.count(mid) ? mid : std::string();
  }
  bool UseRemoteCandidate(const IceCandidateInterface* candidate) override {
    used_candidates.push_back(candidate->sdp_mid() + " " +
                              candidate->candidate().address().ToString());
    return use_candidate_result;
  }
  RTCError RemoveRemoteCandidates(const std::vector<Candidate>&) override {
    return RTCError::OK();
  }
  void DiscardCandidatePool() override { events.push_back("discard pool"); }
  std::vector<IceCredentials> GetPooledIceCredentials() override { return {}; }
  int32_t ice_connection_state() const override { return ice_state; }
  void SetIceConnectionState(int32_t state) override { ice_state = state; }
  void NoteUsageEvent(int32_t event) override { usage_events |= event; }

  int32_t data_channel_type() const override { return data_type; }
  bool HasRtpDataChannels() const override { return false; }
  bool HasDataChannels() const override { return has_data_channels; }
  bool HasDataChannelOrTransport() const override {
    return !data_transport_mid.empty();
  }
  bool CreateDataChannelTransport(const std::string& mid) override {
    if (fail_data_transport)
      return false;
    data_transport_mid = mid;
    return true;
  }
  void DestroyDataChannelTransport() override { data_transport_mid.clear(); }
  std::optional<std::string> sctp_mid() const override {
    if (data_transport_mid.empty())
      return std::nullopt;
    return data_transport_mid;
  }
  void StartSctpTransport(int32_t local_port, int32_t remote_port) override {
    sctp_starts.emplace_back(local_port, remote_port);
  }
  void AllocateStreamIds() override {}
  void AddRtpDataChannelOptions(MediaSectionOptions*) override {}
  void ApplyLocalDataStreams(const std::vector<StreamParams>&) override {}
  void ApplyRemoteDataStreams(const std::vector<StreamParams>&) override {}

  std::vector<rtc::scoped_refptr<RtpSenderInterface>> GetSenders()
      const override {
    return {senders.begin(), senders.end()};
  }
  std::vector<rtc::scoped_refptr<RtpTransceiverInterface>> GetTransceivers()
      const override {
    if (unified_plan) {
      return {unified_transceivers.begin(), unified_transceivers.end()};
    }
    return {audio_transceiver, video_transceiver};
  }
  std::vector<uint32_t> TransceiverSenderSsrcs(
      const RtpTransceiverInterface& transceiver) const override {
    std::vector<uint32_t> out;
    for (const auto& s : senders) {
      if (s->media_type() == transceiver.media_type())
        out.push_back(SsrcOf(s->id()));
    }
    return out;
  }
  std::vector<uint32_t> TransceiverReceiverTrackIds(
      const RtpTransceiverInterface& transceiver) const override {
    std::vector<uint32_t> out;
    for (const auto& r : receivers) {
      if ((r.kind == kRemoteVideoTrack) ==
          (transceiver.media_type() == MEDIA_TYPE_VIDEO))
        out.push_back(r.track_id);
    }
    return out;
  }
  void AddAudioTrack(AudioTrack* track,
                     MediaStreamInterface* stream,
                     std::optional<uint32_t> track_id) override {
    events.push_back("add audio " + track->id() + " in " + stream->id() +
                     (track_id ? " ssrc " + std::to_string(*track_id) : ""));
  }
  void AddVideoTrack(VideoTrack* track,
                     MediaStreamInterface* stream,
                     std::optional<uint32_t> track_id) override {
    events.push_back("add video " + track->id() + " in " + stream->id() +
                     (track_id ? " ssrc " + std::to_string(*track_id) : ""));
  }
  void RemoveAudioTrack(AudioTrack* track,
                        MediaStreamInterface* stream) override {
    events.push_back("remove audio " + track->id() + " in " + stream->id());
  }
  void RemoveVideoTrack(VideoTrack* track,
                        MediaStreamInterface* stream) override {
    events.push_back("remove video " + track->id() + " in " + stream->id());
  }
  static FakeTransceiver* Fake(const RtpTransceiverInterface* t) {
    return static_cast<FakeTransceiver*>(
        const_cast<RtpTransceiverInterface*>(t));
  }
  void SetTransceiverMid(RtpTransceiverInterface* t,
                         const std::optional<std::string>& mid) override {
    Fake(t)->mid_ = mid;
  }
  std::optional<size_t> TransceiverMLineIndex(
      const RtpTransceiverInterface& t) const override {
    return Fake(&t)->mline_index_;
  }
  void SetTransceiverMLineIndex(RtpTransceiverInterface* t,
                                std::optional<size_t> index) override {
    Fake(t)->mline_index_ = index;
  }
  bool TransceiverCreatedByAddTrack(
      const RtpTransceiverInterface& t) const override {
    return Fake(&t)->created_by_addtrack_;
  }
  bool TransceiverHasEverSent(const RtpTransceiverInterface& t) const override {
    return Fake(&t)->ever_sent_;
  }
  void SetTransceiverDirectionDirectly(RtpTransceiverInterface* t,
                                       MediaDirection direction) override {
    Fake(t)->direction_ = direction;
  }
  rtc::scoped_refptr<RtpTransceiverInterface> CreateRemoteTransceiver(
      MediaType type,
      const std::string& sender_id,
      const std::vector<SimulcastEntry>& layers,
      const std::string& receiver_id) override {
    auto t = rtc::scoped_refptr<FakeTransceiver>(
        new rtc::RefCountedObject<FakeTransceiver>(type));
    t->layers_ = layers;
    t->receiver_id_ = receiver_id;
    t->has_receiver_ = true;
    events.push_back("created " + MediaTypeToString(type) + " for " +
                     receiver_id + " sender " +
                     std::to_string(sender_id.size()));
    unified_transceivers.push_back(t);
    return t;
  }
  void SetReceiverTrackContentHint(RtpTransceiverInterface* t,
                                   int32_t hint) override {
    Fake(t)->content_hint_ = hint;
  }
  void AddTransceiverOfType(MediaType type, MediaDirection direction) override {
    auto t = rtc::scoped_refptr<FakeTransceiver>(
        new rtc::RefCountedObject<FakeTransceiver>(type));
    t->direction_ = direction;
    unified_transceivers.push_back(t);
  }
  void SetTransceiverNegotiatedDirections(
      RtpTransceiverInterface* t,
      std::optional<MediaDirection> current,
      std::optional<MediaDirection> fired) override {
    if (current)
      Fake(t)->current_ = current;
    if (fired)
      Fake(t)->fired_ = fired;
  }
  void SetSenderStreamIds(RtpTransceiverInterface* t,
                          const std::vector<std::string>& ids) override {
    Fake(t)->sender_stream_ids_ = ids;
  }
  void SetSenderSsrc(RtpTransceiverInterface* t, uint32_t ssrc) override {
    Fake(t)->sender_ssrc_ = ssrc;
  }
  void StopTransceiver(RtpTransceiverInterface* t) override {
    Fake(t)->stopped_ = true;
  }
  int32_t ReceiverTrackContentHint(
      const RtpTransceiverInterface& t) const override {
    return Fake(&t)->content_hint_;
  }
  void SetReceiverStreams(
      RtpTransceiverInterface* t,
      const std::vector<rtc::scoped_refptr<MediaStreamInterface>>& streams)
      override {
    FakeTransceiver* fake = Fake(t);
    for (const auto& s : fake->streams_) {
      if (auto a = s->FindAudioTrack(fake->receiver_id_))
        s->RemoveTrack(a.get());
      if (auto v = s->FindVideoTrack(fake->receiver_id_))
        s->RemoveTrack(v.get());
    }
    fake->streams_ = streams;
    for (const auto& s : streams) {
      if (fake->media_type() == MEDIA_TYPE_VIDEO)
        s->AddTrack(VideoTrack::Create(fake->receiver_id_).get());
      else
        s->AddTrack(AudioTrack::Create(fake->receiver_id_).get());
    }
  }
  std::vector<rtc::scoped_refptr<MediaStreamInterface>> ReceiverStreams(
      const RtpTransceiverInterface& t) const override {
    return Fake(&t)->streams_;
  }
  void SetReceiverTrackId(RtpTransceiverInterface* t,
                          uint32_t track_id) override {
    Fake(t)->receiver_track_id_ = track_id;
  }
  void OnTransceiverReceiving(RtpTransceiverInterface* t) override {
    events.push_back("receiving " + t->mid().value_or(""));
  }
  void OnTrackAdded(RtpTransceiverInterface* t) override {
    events.push_back("track+ " + t->mid().value_or(""));
  }
  void OnTrackRemoved(RtpTransceiverInterface* t) override {
    events.push_back("track- " + t->mid().value_or(""));
  }
  RTCError UpdateDataMediaSection(ContentSource,
                                  const SessionContent& content,
                                  const std::vector<StreamParams>&) override {
    data_transport_mid = content.name;
    return RTCError::OK();
  }

  void OnLocalSenderAdded(const TrackInfo& info) override {
    events.push_back("local sender+ " + info.sender_id);
    sender_ssrcs[info.sender_id] = info.track_id;
  }
  void OnLocalSenderRemoved(const TrackInfo& info) override {
    events.push_back("local sender- " + info.sender_id);
    sender_ssrcs[info.sender_id] = 0;
  }
  void OnRemoteSenderAdded(
      const TrackInfo& info,
      rtc::scoped_refptr<MediaStreamInterface> stream) override {
    events.push_back("remote sender+ " + info.sender_id + " in " +
                     (stream ? stream->id() : std::string("none")));
    receivers.push_back(info);
    // The receiver's track joins the stream, as the transmission manager
    // does.
    if (stream) {
      if (info.kind == kRemoteVideoTrack)
        stream->AddTrack(VideoTrack::Create(info.sender_id).get());
      else
        stream->AddTrack(AudioTrack::Create(info.sender_id).get());
    }
  }
  void OnRemoteSenderRemoved(
      const TrackInfo& info,
      rtc::scoped_refptr<MediaStreamInterface> stream) override {
    events.push_back("remote sender- " + info.sender_id + " in " +
                     (stream ? stream->id() : std::string("none")));
    if (stream) {
      if (auto v = stream->FindVideoTrack(info.sender_id))
        stream->RemoveTrack(v.get());
      if (auto a = stream->FindAudioTrack(info.sender_id))
        stream->RemoveTrack(a.get());
    }
    for (auto it = receivers.begin(); it != receivers.end(); ++it) {
      if (it->track_id == info.track_id) {
        receivers.erase(it);
        break;
      }
    }
  }

  bool AddMediaEngineTrack(TrackInfo* info,
                           const MediaDescription*,
                           const StreamParams&) override {
    if (worker && !worker->IsCurrent())
      off_worker_calls++;
    if (fail_track_adds)
      return false;
    info->session_id = session_id_;
    info->track_id = next_track_id++;
    tracks[info->track_id].info = *info;
    return true;
  }
  void RemoveMediaEngineTrack(uint32_t track_id, int32_t kind) override {
    events.push_back("engine- " + std::to_string(track_id) + " kind " +
                     std::to_string(kind));
    tracks.erase(track_id);
  }
  void ConfirmRemoteTrack(uint32_t track_id) override {
    auto it = tracks.find(track_id);
    if (it != tracks.end())
      ++it->second.confirmations;
  }
  bool KeepTrackAheadOfDescription(const TrackInfo&) override { return false; }
  std::optional<int32_t> UpdateTrackLocalSdp(
      uint32_t track_id,
      const TrackSdpParams& params) override {
    auto it = tracks.find(track_id);
    if (it == tracks.end())
      return std::nullopt;
    it->second.local_sdps.push_back(params);
    return track_answer;
  }
  std::optional<int32_t> UpdateTrackRemoteSdp(
      uint32_t track_id,
      const TrackSdpParams& params) override {
    if (worker && !worker->IsCurrent())
      off_worker_calls++;
    auto it = tracks.find(track_id);
    if (it == tracks.end())
      return std::nullopt;
    it->second.remote_sdps.push_back(params);
    return track_answer;
  }

  // Settings a test changes.
  rtc::Thread* worker = nullptr;
  bool closed = false;
  bool unified_plan = false;
  bool dtls = false;
  int32_t bundle_policy_value = 0;
  CryptoOptions crypto;
  int32_t profile = 0;
  std::optional<RTCError> transport_error;
  bool use_candidate_result = true;
  int32_t ice_state = 0;
  int32_t data_type = 0;
  bool has_data_channels = false;
  bool fail_data_transport = false;
  bool fail_track_adds = false;
  int32_t track_answer = 0;

  // What happened.
  int off_worker_calls = 0;
  std::vector<std::string> events;
  std::set<std::string> transport_mids;
  std::vector<std::string> used_candidates;
  int32_t usage_events = 0;
  std::string data_transport_mid;
  std::vector<std::pair<int32_t, int32_t>> sctp_starts;
  std::vector<rtc::scoped_refptr<RtpSenderInternal>> senders;
  std::map<std::string, uint32_t> sender_ssrcs;
  uint32_t SsrcOf(const std::string& id) const {
    auto it = sender_ssrcs.find(id);
    return it == sender_ssrcs.end() ? 0 : it->second;
  }
  std::vector<TrackInfo> receivers;
  rtc::scoped_refptr<FakeTransceiver> audio_transceiver;
  rtc::scoped_refptr<FakeTransceiver> video_transceiver;
  // Unified Plan: every transceiver, in creation order.
  std::vector<rtc::scoped_refptr<FakeTransceiver>> unified_transceivers;
  std::map<uint32_t, FakeEngineTrack> tracks;
  uint32_t next_track_id = 100;

 private:
  std::string session_id_;
};

// Keeps the outcome of one set-description call.
class RecordingSetObserver : public SetSessionDescriptionObserver {
 public:
  void OnSuccess() override { ++successes; }
  void OnFailure(RTCError error) override {
    ++failures;
    last_error = error;
  }
  int successes = 0;
  int failures = 0;
  RTCError last_error;
};

class RecordingRemoteObserver : public SetRemoteDescriptionObserverInterface {
 public:
  void OnSetRemoteDescriptionComplete(RTCError error) override {
    ++calls;
    last_error = std::move(error);
  }
  int calls = 0;
  RTCError last_error;
};

class RecordingCreateObserver : public CreateSessionDescriptionObserver {
 public:
  void OnSuccess(SessionDescriptionInterface* desc) override {
    description.reset(desc);
  }
  void OnFailure(RTCError error) override {
    ++failures;
    last_error = error;
  }
  std::unique_ptr<SessionDescriptionInterface> description;
  int failures = 0;
  RTCError last_error;
};

template <class T>
rtc::scoped_refptr<T> MakeRef() {
  return rtc::scoped_refptr<T>(new rtc::RefCountedObject<T>());
}

}  // namespace sdp_test
}  // namespace vexo

#endif  // TESTS_PC_PEER_CONNECTION_SDP_OFFER_ANSWER_TEST_UTIL_H_
