#include "tools/test_service/media_sessions.h"

#include <algorithm>
#include <map>
#include <utility>

#include "base/rtc/rtc_certificate.h"
#include "base/rtc/socket_address.h"
#include "media_engine/session/media_types.h"
#include "media_engine/session/session_description.h"
#include "pc/dtls_srtp/srtp_session.h"
#include "pc/ice/candidate.h"
#include "pc/rtp/rtp_transceiver_direction.h"
#include "pc/sdp/jsep_session_description.h"
#include "pc/sdp/media_session.h"
#include "pc/sdp/transport_description_factory.h"
#include "pc/sdp/webrtc_sdp.h"
#include "tools/test_service/credential_book.h"
#include "tools/test_service/service_log.h"

namespace corvane_test_service {
namespace media_sessions {

// Room for the SRTP tag behind a packet.
constexpr int kSrtpRoom = 64;
// Most repeats of one packet taken from a publisher: a receiver asks for a
// lost packet at most 15 times.
constexpr int kMaxRepeatsPerPacket = 15;
constexpr uint32_t kHostPriority = 2130706431u;

template <class C>
void AddMissingCodecs(const std::vector<C>& offered, std::vector<C>* list) {
  for (const C& codec : offered) {
    bool known = false;
    for (const C& have : *list)
      known = known || have.id == codec.id;
    if (!known)
      list->push_back(codec);
  }
}

void AddMissingExtensions(const std::vector<vexo::RtpExtension>& offered,
                          std::vector<vexo::RtpExtension>* list) {
  for (const vexo::RtpExtension& extension : offered) {
    bool known = false;
    for (const vexo::RtpExtension& have : *list)
      known = known || (have.uri == extension.uri && have.id == extension.id);
    if (!known)
      list->push_back(extension);
  }
}

// The stream parameters of a published section, renamed for a subscriber:
// the stream id becomes the published stream's id.
vexo::StreamParams Renamed(const vexo::StreamParams& params,
                           const std::string& stream_id) {
  vexo::StreamParams out = params;
  out.set_stream_ids({stream_id});
  return out;
}

// The media SSRCs of a stream: its "SIM" group's, else its first one.
std::vector<uint32_t> PrimarySsrcs(const vexo::StreamParams& params) {
  for (const vexo::SsrcGroup& group : params.ssrc_groups) {
    if (group.semantics == vexo::kSimSsrcGroupSemantics)
      return group.ssrcs;
  }
  if (params.ssrcs.empty())
    return {};
  return {params.ssrcs.front()};
}

// Whether a group of `semantics` pairs `primary` with a second SSRC.
bool HasGroupPartner(const vexo::StreamParams& params,
                     const char* semantics,
                     uint32_t primary) {
  for (const vexo::SsrcGroup& group : params.ssrc_groups) {
    if (group.semantics == semantics && group.ssrcs.size() >= 2 &&
        group.ssrcs[0] == primary)
      return true;
  }
  return false;
}

}  // namespace media_sessions

struct MediaSessions::Peer {
  PeerId id = 0;
  uint64_t leg = 0;
  std::string pc_id;
  std::string ufrag;
  std::string pwd;
  std::string remote_ufrag;
  // The offer carried no ICE credentials: media on the signaling leg.
  bool on_signaling_leg = false;
  int32_t sequence_id = 0;
  std::unique_ptr<vexo::SessionDescription> last_answer;
  bool has_address = false;
  sockaddr_in address{};
  std::unique_ptr<vexo::SrtpSession> send;
  std::unique_ptr<vexo::SrtpSession> recv;
  // Retransmissions: a publisher answers a NACK by sending the packet again
  // with its own sequence number when no RTX stream is negotiated, and
  // `recv` refuses that as a replay of the packet it already took. A second
  // session with the same keys unprotects such a packet (its tag is still
  // checked); it is made afresh when it has seen the packet too. `repeats`
  // counts the repeats taken per SSRC and sequence number, so that an old
  // packet replayed over and over is not forwarded more than a sender's
  // resend limit allows. A fresh session starts its rollover counter at 0:
  // after a stream's sequence numbers wrap (65536 packets) its resent
  // packets no longer unprotect and are dropped, as before.
  int crypto_suite = 0;
  std::vector<uint8_t> recv_key;
  std::unique_ptr<vexo::SrtpSession> resent;
  std::map<std::pair<uint32_t, uint16_t>, int> repeats;
  std::set<std::string> published;   // Stream ids.
  std::set<std::string> subscribed;  // Stream ids.
};

MediaSessions::MediaSessions(const std::string& cert_pem,
                             const std::string& key_pem,
                             uint16_t node_port,
                             SendFunction send)
    : cert_pem_(cert_pem),
      key_pem_(key_pem),
      node_port_(node_port),
      send_(std::move(send)) {
  certificate_ok_ =
      rtc::RTCCertificate::FromPEM(rtc::RTCCertificatePEM(key_pem, cert_pem))
          .get() != nullptr;
}

MediaSessions::~MediaSessions() = default;

MediaSessions::Peer* MediaSessions::PeerOf(uint64_t leg,
                                           const std::string& pc_id) {
  size_t of_leg = 0;
  for (auto& entry : peers_) {
    if (entry.second->leg == leg && entry.second->pc_id == pc_id)
      return entry.second.get();
    of_leg += entry.second->leg == leg ? 1 : 0;
  }
  if (of_leg >= kMaxPeersPerLeg)
    return nullptr;
  auto peer = std::make_unique<Peer>();
  peer->id = next_peer_++;
  peer->leg = leg;
  peer->pc_id = pc_id;
  // ICE fragments of at least 4 and passwords of at least 22 characters.
  peer->ufrag = "m" + RandomBase64(6);
  peer->pwd = RandomBase64(18);
  Peer* out = peer.get();
  peers_[out->id] = std::move(peer);
  return out;
}

MediaSessions::Answer MediaSessions::MakeAnswer(
    Peer* peer,
    const std::string& offer_text,
    std::map<std::string, std::vector<vexo::StreamParams>>* offered_senders) {
  Answer result;
  result.peer_connection_id = peer->pc_id;
  if (!certificate_ok_) {
    result.error = "the node has no usable certificate";
    return result;
  }
  vexo::JsepSessionDescription offer(vexo::SdpType::kOffer);
  vexo::SdpParseError parse_error;
  if (offer_text.empty() ||
      !vexo::SdpDeserialize(offer_text, &offer, &parse_error)) {
    result.error = "offer does not parse: " + parse_error.description;
    return result;
  }
  const vexo::SessionDescription* offered = offer.description();
  std::string remote_ufrag;
  if (!offered->transports().empty())
    remote_ufrag = offered->transports()[0].description.ice_ufrag;
  // An offer without ICE credentials (the engine's session mux leaves the
  // transport lines out) has its media on the signaling leg's transport.
  const bool on_signaling_leg = remote_ufrag.empty();

  vexo::TransportDescriptionFactory transports;
  transports.set_secure(vexo::SEC_REQUIRED);
  transports.set_certificate(rtc::RTCCertificate::FromPEM(
      rtc::RTCCertificatePEM(key_pem_, cert_pem_)));
  vexo::MediaSessionFactory factory(&transports);
  vexo::MediaSessionOptions options;
  options.use_bundle = true;
  options.data_channel_kind = 0;
  options.ice_credential_pool.push_back(
      vexo::IceCredentials(peer->ufrag, peer->pwd));
  std::vector<vexo::AudioCodec> audio;
  for (const vexo::SessionContent& content : offered->contents()) {
    const vexo::MediaDescription* media = content.media_description();
    if (!media) {
      result.error = "offer section without a description";
      return result;
    }
    vexo::MediaSectionOptions section(media->Type(), content.name,
                                      vexo::MD_SENDRECV, content.rejected);
    options.sections.push_back(section);
    if (const vexo::AudioMediaDescription* a = media->ToAudio()) {
      media_sessions::AddMissingCodecs(a->codecs, &audio);
      media_sessions::AddMissingExtensions(a->rtp_header_extensions,
                                           &factory.audio_rtp_extensions);
    } else if (const vexo::VideoMediaDescription* v = media->ToVideo()) {
      media_sessions::AddMissingCodecs(v->codecs, &factory.video_codecs);
      media_sessions::AddMissingExtensions(v->rtp_header_extensions,
                                           &factory.video_rtp_extensions);
    }
    if (offered_senders &&
        vexo::RtpTransceiverDirectionHasSend(media->direction)) {
      std::vector<vexo::StreamParams>& list =
          (*offered_senders)[media->Type() == vexo::MEDIA_TYPE_AUDIO ? "audio"
                                                                     : "video"];
      if (media->Type() != vexo::MEDIA_TYPE_DATA)
        list.insert(list.end(), media->streams.begin(), media->streams.end());
    }
  }
  factory.SetAudioCodecs(audio, audio);

  std::unique_ptr<vexo::SessionDescription> answer =
      factory.CreateAnswer(offered, options, peer->last_answer.get());
  if (!answer) {
    result.error = "no answer can be made to the offer";
    return result;
  }
  // What this peer receives from its subscriptions.
  std::vector<vexo::StreamParams> send_audio;
  std::vector<vexo::StreamParams> send_video;
  for (const std::string& id : peer->subscribed) {
    auto stream = streams_.find(id);
    if (stream == streams_.end())
      continue;
    for (const vexo::StreamParams& p : stream->second.audio)
      send_audio.push_back(media_sessions::Renamed(p, id));
    for (const vexo::StreamParams& p : stream->second.video)
      send_video.push_back(media_sessions::Renamed(p, id));
  }
  bool audio_given = false;
  bool video_given = false;
  for (size_t i = 0; i < answer->contents().size(); ++i) {
    vexo::SessionContent& content = answer->contents()[i];
    vexo::MediaDescription* media = content.media_description();
    if (!media || content.rejected)
      continue;
    const vexo::MediaDescription* offered_media =
        offered->contents()[i].media_description();
    const bool offer_receives =
        vexo::RtpTransceiverDirectionHasRecv(offered_media->direction);
    const bool offer_sends =
        vexo::RtpTransceiverDirectionHasSend(offered_media->direction);
    std::vector<vexo::StreamParams>* give = nullptr;
    if (media->Type() == vexo::MEDIA_TYPE_AUDIO && !audio_given) {
      give = &send_audio;
      audio_given = offer_receives;
    } else if (media->Type() == vexo::MEDIA_TYPE_VIDEO && !video_given) {
      give = &send_video;
      video_given = offer_receives;
    }
    media->streams.clear();
    const bool sends = offer_receives && give && !give->empty();
    if (sends)
      media->streams = *give;
    media->direction =
        vexo::RtpTransceiverDirectionFromSendRecv(sends, offer_sends);
  }
  for (size_t i = 0; i < answer->transports().size(); ++i) {
    vexo::ContentTransport* transport =
        answer->GetTransportByName(answer->transports()[i].content_name);
    transport->description.ice_ufrag = peer->ufrag;
    transport->description.ice_pwd = peer->pwd;
    transport->description.ice_mode = vexo::ICEMODE_LITE;
    transport->description.connection_role = vexo::CONNECTIONROLE_ACTIVE;
  }
  auto last = answer->Clone();
  vexo::JsepSessionDescription jsep(vexo::SdpType::kAnswer);
  peer->sequence_id += 1;
  if (!jsep.Initialize(std::move(answer), "1",
                       std::to_string(peer->sequence_id))) {
    result.error = "answer could not be set up";
    return result;
  }
  for (size_t i = 0; i < jsep.description()->contents().size(); ++i) {
    const vexo::SessionContent& content = jsep.description()->contents()[i];
    if (content.rejected)
      continue;
    vexo::Candidate host(1, "udp", rtc::SocketAddress("127.0.0.1", node_port_),
                         media_sessions::kHostPriority, peer->ufrag, peer->pwd,
                         vexo::LOCAL_PORT_TYPE, 0, "1");
    vexo::JsepIceCandidate candidate(content.name, static_cast<int>(i), host);
    jsep.AddCandidate(&candidate);
  }
  peer->remote_ufrag = remote_ufrag;
  peer->on_signaling_leg = on_signaling_leg;
  peer->last_answer = std::move(last);
  result.sdp = vexo::SdpSerialize(jsep);
  result.sequence_id = peer->sequence_id;
  result.ok = !result.sdp.empty();
  if (!result.ok)
    result.error = "answer could not be written";
  return result;
}

MediaSessions::Answer MediaSessions::Publish(uint64_t leg,
                                             const std::string& pc_id,
                                             const std::string& stream_id,
                                             const std::string& msid,
                                             const std::string& offer) {
  Peer* peer = PeerOf(leg, pc_id);
  if (!peer) {
    Answer refused;
    refused.peer_connection_id = pc_id;
    refused.error = "too many peer connections";
    return refused;
  }
  std::map<std::string, std::vector<vexo::StreamParams>> senders;
  Answer answer = MakeAnswer(peer, offer, &senders);
  if (!answer.ok)
    return answer;
  // A new offer for a published stream keeps its subscribers.
  std::set<PeerId> subscribers;
  auto previous = streams_.find(stream_id);
  if (previous != streams_.end())
    subscribers = previous->second.subscribers;
  RemoveStream(stream_id);
  Stream stream;
  stream.id = stream_id;
  stream.publisher = peer->id;
  stream.subscribers = subscribers;
  for (PeerId id : subscribers) {
    auto subscriber = peers_.find(id);
    if (subscriber != peers_.end())
      subscriber->second->subscribed.insert(stream_id);
  }
  bool any_named = false;
  for (const auto& kind : senders) {
    for (const vexo::StreamParams& p : kind.second)
      any_named = any_named || (!msid.empty() && p.first_stream_id() == msid);
  }
  for (const auto& kind : senders) {
    for (const vexo::StreamParams& p : kind.second) {
      if (any_named && p.first_stream_id() != msid)
        continue;
      // An SSRC already owned by another stream stays with that stream.
      bool taken = false;
      for (uint32_t ssrc : p.ssrcs)
        taken = taken || ssrc_owner_.count(ssrc) != 0;
      if (taken)
        continue;
      (kind.first == "audio" ? stream.audio : stream.video).push_back(p);
      for (uint32_t ssrc : p.ssrcs)
        ssrc_owner_[ssrc] = stream_id;
      for (uint32_t primary : media_sessions::PrimarySsrcs(p)) {
        if (!media_sessions::HasGroupPartner(p, vexo::kFecFrSsrcGroupSemantics,
                                             primary)) {
          fec_ssrc_owner_[primary + 1] = stream_id;
        }
      }
    }
  }
  streams_[stream_id] = std::move(stream);
  peer->published.insert(stream_id);
  ServiceLog() << "media: stream " << stream_id << " published with "
               << StreamSsrcs(stream_id).size() << " SSRCs";
  return answer;
}

MediaSessions::Answer MediaSessions::Subscribe(uint64_t leg,
                                               const std::string& pc_id,
                                               const std::string& stream_id,
                                               const std::string& offer) {
  auto stream = streams_.find(stream_id);
  if (stream == streams_.end()) {
    Answer answer;
    answer.peer_connection_id = pc_id;
    answer.error = "unknown stream " + stream_id;
    return answer;
  }
  Peer* peer = PeerOf(leg, pc_id);
  if (!peer) {
    Answer refused;
    refused.peer_connection_id = pc_id;
    refused.error = "too many peer connections";
    return refused;
  }
  const bool was_subscribed = peer->subscribed.count(stream_id) != 0;
  peer->subscribed.insert(stream_id);
  Answer answer = MakeAnswer(peer, offer, nullptr);
  if (!answer.ok) {
    if (!was_subscribed)
      peer->subscribed.erase(stream_id);
    return answer;
  }
  stream->second.subscribers.insert(peer->id);
  return answer;
}

void MediaSessions::Unpublish(const std::string& stream_id) {
  RemoveStream(stream_id);
}

void MediaSessions::Unsubscribe(uint64_t leg, const std::string& stream_id) {
  for (auto& entry : peers_) {
    Peer* peer = entry.second.get();
    if (peer->leg != leg || peer->subscribed.erase(stream_id) == 0)
      continue;
    auto stream = streams_.find(stream_id);
    if (stream != streams_.end())
      stream->second.subscribers.erase(peer->id);
  }
}

void MediaSessions::RemoveStream(const std::string& stream_id) {
  auto stream = streams_.find(stream_id);
  if (stream == streams_.end())
    return;
  for (auto it = ssrc_owner_.begin(); it != ssrc_owner_.end();) {
    if (it->second == stream_id)
      it = ssrc_owner_.erase(it);
    else
      ++it;
  }
  for (auto it = fec_ssrc_owner_.begin(); it != fec_ssrc_owner_.end();) {
    if (it->second == stream_id)
      it = fec_ssrc_owner_.erase(it);
    else
      ++it;
  }
  for (auto& entry : peers_) {
    entry.second->subscribed.erase(stream_id);
    entry.second->published.erase(stream_id);
  }
  streams_.erase(stream);
}

void MediaSessions::OnLegClosed(uint64_t leg) {
  std::vector<PeerId> gone;
  for (const auto& entry : peers_) {
    if (entry.second->leg == leg)
      gone.push_back(entry.first);
  }
  for (PeerId id : gone) {
    const std::set<std::string> published = peers_[id]->published;
    for (const std::string& stream : published)
      RemoveStream(stream);
    for (auto& stream : streams_)
      stream.second.subscribers.erase(id);
    peers_.erase(id);
  }
}

bool MediaSessions::HasStream(const std::string& stream_id) const {
  return streams_.count(stream_id) != 0;
}

std::vector<uint32_t> MediaSessions::StreamSsrcs(
    const std::string& stream_id) const {
  std::vector<uint32_t> out;
  for (const auto& entry : ssrc_owner_) {
    if (entry.second == stream_id)
      out.push_back(entry.first);
  }
  return out;
}

bool MediaSessions::FindIce(const std::string& ufrag,
                            PeerId* peer,
                            std::string* pwd,
                            std::string* remote_ufrag) const {
  for (const auto& entry : peers_) {
    if (entry.second->ufrag == ufrag) {
      *peer = entry.first;
      *pwd = entry.second->pwd;
      *remote_ufrag = entry.second->remote_ufrag;
      return true;
    }
  }
  return false;
}

MediaSessions::PeerId MediaSessions::SignalingLegPeer(uint64_t leg) const {
  for (const auto& entry : peers_) {
    if (entry.second->leg == leg && entry.second->on_signaling_leg)
      return entry.first;
  }
  return 0;
}

std::string MediaSessions::FirstPeerConnectionId(uint64_t leg) const {
  for (const auto& entry : peers_) {
    if (entry.second->leg == leg)
      return entry.second->pc_id;
  }
  return std::string();
}

std::vector<MediaSessions::PeerId> MediaSessions::SignalingLegPeersWithoutKeys(
    uint64_t leg) const {
  std::vector<PeerId> out;
  for (const auto& entry : peers_) {
    if (entry.second->leg == leg && entry.second->on_signaling_leg &&
        !entry.second->recv)
      out.push_back(entry.first);
  }
  return out;
}

void MediaSessions::SetAddress(PeerId id, const sockaddr_in& address) {
  auto it = peers_.find(id);
  if (it == peers_.end())
    return;
  it->second->has_address = true;
  it->second->address = address;
}

bool MediaSessions::SetSrtpKeys(PeerId id,
                                int crypto_suite,
                                const std::vector<uint8_t>& send_key,
                                const std::vector<uint8_t>& recv_key) {
  auto it = peers_.find(id);
  if (it == peers_.end())
    return false;
  auto send = std::make_unique<vexo::SrtpSession>();
  auto recv = std::make_unique<vexo::SrtpSession>();
  if (!send->SetSend(crypto_suite, send_key.data(), send_key.size(), {}) ||
      !recv->SetRecv(crypto_suite, recv_key.data(), recv_key.size(), {})) {
    ServiceLog() << "media: SRTP keys of peer " << id << " refused";
    return false;
  }
  it->second->send = std::move(send);
  it->second->recv = std::move(recv);
  it->second->crypto_suite = crypto_suite;
  it->second->recv_key = recv_key;
  it->second->resent.reset();
  it->second->repeats.clear();
  ServiceLog() << "media: peer " << id << " SRTP up";
  return true;
}

void MediaSessions::OnMedia(PeerId id, const char* data, size_t size) {
  auto it = peers_.find(id);
  if (it == peers_.end() || !it->second->recv || size < 4 ||
      size > 65535 - media_sessions::kSrtpRoom) {
    ++counters_.dropped;
    return;
  }
  Peer* peer = it->second.get();
  std::vector<char> packet(data, data + size);
  packet.resize(size + media_sessions::kSrtpRoom);
  const bool rtcp = vexo::LooksLikeRtcp(data, size);
  int out = 0;
  bool ok = rtcp ? peer->recv->UnprotectRtcp(packet.data(),
                                             static_cast<int>(size), &out)
                 : peer->recv->UnprotectRtp(packet.data(),
                                            static_cast<int>(size), &out);
  if (!ok && !rtcp)
    ok = UnprotectRepeat(peer, data, size, &packet, &out);
  if (!ok) {
    ++counters_.dropped;
    return;
  }
  ++counters_.received;
  if (rtcp)
    ForwardRtcp(peer, &packet, out);
  else
    ForwardRtp(peer, &packet, out);
}

bool MediaSessions::UnprotectRepeat(Peer* peer,
                                    const char* data,
                                    size_t size,
                                    std::vector<char>* packet,
                                    int* out) {
  uint32_t ssrc = 0;
  if (size < 12 || !vexo::RtpSsrcOf(data, size, &ssrc))
    return false;
  // Only a stream the peer publishes is resent; anything else costs no
  // session.
  auto owner = ssrc_owner_.find(ssrc);
  if (owner == ssrc_owner_.end() || peer->published.count(owner->second) == 0)
    return false;
  const uint16_t sequence = static_cast<uint16_t>(
      (static_cast<uint8_t>(data[2]) << 8) | static_cast<uint8_t>(data[3]));
  // The counts are forgotten when they grow past a few seconds of packets.
  if (peer->repeats.size() > 4096)
    peer->repeats.clear();
  if (peer->repeats[{ssrc, sequence}] >= media_sessions::kMaxRepeatsPerPacket)
    return false;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!peer->resent || attempt == 1) {
      peer->resent = std::make_unique<vexo::SrtpSession>();
      if (!peer->resent->SetRecv(peer->crypto_suite, peer->recv_key.data(),
                                 peer->recv_key.size(), {})) {
        peer->resent.reset();
        return false;
      }
    }
    std::copy(data, data + size, packet->begin());
    if (peer->resent->UnprotectRtp(packet->data(), static_cast<int>(size),
                                   out)) {
      ++peer->repeats[{ssrc, sequence}];
      return true;
    }
  }
  return false;
}

void MediaSessions::ForwardRtp(Peer* from,
                               std::vector<char>* packet,
                               int size) {
  uint32_t ssrc = 0;
  if (!vexo::RtpSsrcOf(packet->data(), static_cast<size_t>(size), &ssrc)) {
    ++counters_.dropped;
    return;
  }
  auto owner = ssrc_owner_.find(ssrc);
  auto fec_owner = fec_ssrc_owner_.find(ssrc);
  if (owner == ssrc_owner_.end() && fec_owner == fec_ssrc_owner_.end()) {
    ++counters_.dropped;
    return;
  }
  auto stream = streams_.find(owner != ssrc_owner_.end() ? owner->second
                                                         : fec_owner->second);
  if (stream == streams_.end() || stream->second.publisher != from->id) {
    ++counters_.dropped;
    return;
  }
  if (rtp_tap_)
    rtp_tap_(stream->first, packet->data(), static_cast<size_t>(size));
  bool audio = false;
  for (const vexo::StreamParams& p : stream->second.audio)
    audio = audio || p.has_ssrc(ssrc);
  for (PeerId id : stream->second.subscribers) {
    auto to = peers_.find(id);
    int sent = 0;
    if (to != peers_.end() &&
        SendProtected(to->second.get(), packet->data(), size, false, &sent) &&
        !stream->second.publisher_name.empty()) {
      Forwarded& f = forwarded_[stream->second.publisher_name];
      ++(audio ? f.audio : f.video);
      f.octets += static_cast<uint64_t>(sent);
    }
  }
}

void MediaSessions::NamePublisher(const std::string& stream_id,
                                  const std::string& user_id) {
  auto stream = streams_.find(stream_id);
  if (stream != streams_.end())
    stream->second.publisher_name = user_id;
}

void MediaSessions::ForwardRtcp(Peer* from,
                                std::vector<char>* packet,
                                int size) {
  // A receiver's report or feedback about a stream it receives goes to that
  // stream's publisher alone: the other subscribers of the peer's own
  // streams have no use for it (and with many subscribers each would get
  // every other one's reports).
  const std::string subject = ReceiverRtcpSubject(packet->data(), size);
  if (!subject.empty() && from->subscribed.count(subject) != 0) {
    auto stream = streams_.find(subject);
    if (stream != streams_.end() && stream->second.publisher != from->id) {
      auto to = peers_.find(stream->second.publisher);
      if (to != peers_.end())
        SendProtected(to->second.get(), packet->data(), size, true);
      return;
    }
  }
  std::set<PeerId> targets;
  // Reports of its own streams go to their subscribers ...
  for (const std::string& id : from->published) {
    auto stream = streams_.find(id);
    if (stream != streams_.end())
      targets.insert(stream->second.subscribers.begin(),
                     stream->second.subscribers.end());
  }
  // ... feedback on received streams to their publishers.
  for (const std::string& id : from->subscribed) {
    auto stream = streams_.find(id);
    if (stream != streams_.end())
      targets.insert(stream->second.publisher);
  }
  targets.erase(from->id);
  for (PeerId id : targets) {
    auto to = peers_.find(id);
    if (to != peers_.end())
      SendProtected(to->second.get(), packet->data(), size, true);
  }
}

std::string MediaSessions::ReceiverRtcpSubject(const char* data,
                                               int size) const {
  // Receiver report (201) with at least one block, transport (205) or
  // payload-specific (206) feedback: the SSRC after the sender's.
  if (size < 12)
    return std::string();
  const uint8_t type = static_cast<uint8_t>(data[1]);
  const int count = static_cast<uint8_t>(data[0]) & 0x1F;
  if (type != 205 && type != 206 && !(type == 201 && count > 0))
    return std::string();
  uint32_t ssrc = 0;
  for (int i = 8; i < 12; ++i)
    ssrc = (ssrc << 8) | static_cast<uint8_t>(data[i]);
  auto owner = ssrc_owner_.find(ssrc);
  if (owner != ssrc_owner_.end())
    return owner->second;
  auto fec_owner = fec_ssrc_owner_.find(ssrc);
  return fec_owner != fec_ssrc_owner_.end() ? fec_owner->second : std::string();
}

bool MediaSessions::SendProtected(Peer* to,
                                  const char* data,
                                  int size,
                                  bool rtcp,
                                  int* sent) {
  if (!to->send || !to->has_address) {
    ++counters_.dropped;
    return false;
  }
  std::vector<char> out(data, data + size);
  out.resize(static_cast<size_t>(size) + media_sessions::kSrtpRoom);
  int length = 0;
  const int room = static_cast<int>(out.size());
  const bool ok = rtcp ? to->send->ProtectRtcp(out.data(), size, room, &length)
                       : to->send->ProtectRtp(out.data(), size, room, &length);
  if (!ok) {
    ++counters_.dropped;
    return false;
  }
  ++counters_.forwarded;
  send_(to->address, out.data(), static_cast<size_t>(length));
  if (sent)
    *sent = length;
  return true;
}

}  // namespace corvane_test_service
