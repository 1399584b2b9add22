// The media side of the server node: one media peer per client peer
// connection (a signaling leg and the "peerConnectionId" of its requests).
// - Answers: the client's offer is read with the project's SDP reader and
//   answered by its media session factory: ICE lite with the peer's fixed
//   credentials, one host candidate on the node's UDP port (an offer
//   without ICE credentials rides its signaling leg instead: the node keeps
//   that leg's DTLS-SRTP keys for it), the node's
//   certificate fingerprint with the "active" role (the node is the DTLS
//   client), every offered codec and header extension accepted, data
//   sections rejected. The sending sections of an answer carry the "a=ssrc"
//   lines of the streams the peer subscribed to, as their publishers
//   offered them, under the published stream's id.
// - Forwarding: RTP from a publisher is unprotected with its peer's SRTP
//   keys and protected again for every peer subscribed to the stream that
//   owns the packet's SSRC; RTCP goes to the peers on the other side of the
//   peer's publications and subscriptions, except that a receiver's report
//   or feedback about a stream it subscribed to goes to that stream's
//   publisher alone. No mixing, no transcoding.
//
// Transport-free: the server node hands in datagrams and DTLS keys and
// sends what comes out through the send function. Threads: one caller at a
// time (the server node's thread); no lock.
#ifndef TOOLS_TEST_SERVICE_MEDIA_SESSIONS_H_
#define TOOLS_TEST_SERVICE_MEDIA_SESSIONS_H_

#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "media_engine/session/stream_params.h"

namespace vexo {
class SrtpSession;
}

namespace corvane_test_service {

class MediaSessions {
 public:
  using PeerId = uint64_t;
  // Sends one datagram to a peer's address.
  using SendFunction =
      std::function<void(const sockaddr_in& to, const char* data, size_t size)>;

  struct Answer {
    bool ok = false;
    std::string sdp;
    std::string peer_connection_id;
    int32_t sequence_id = 0;
    std::string error;  // Why there is no answer.
  };

  // `cert_pem`/`key_pem`: the node's DTLS certificate; `node_port`: the UDP
  // port of the node's candidate.
  MediaSessions(const std::string& cert_pem,
                const std::string& key_pem,
                uint16_t node_port,
                SendFunction send);
  ~MediaSessions();
  MediaSessions(const MediaSessions&) = delete;
  MediaSessions& operator=(const MediaSessions&) = delete;

  bool valid() const { return certificate_ok_; }

  // The publish offer of stream `stream_id` from the peer connection
  // (`leg`, `pc_id`): its sending SSRCs of media stream `msid` (all of its
  // sending SSRCs when none carries that id) become the stream's.
  Answer Publish(uint64_t leg,
                 const std::string& pc_id,
                 const std::string& stream_id,
                 const std::string& msid,
                 const std::string& offer);
  // The subscribe offer for `stream_id`; false answer for an unknown
  // stream.
  Answer Subscribe(uint64_t leg,
                   const std::string& pc_id,
                   const std::string& stream_id,
                   const std::string& offer);
  void Unpublish(const std::string& stream_id);
  void Unsubscribe(uint64_t leg, const std::string& stream_id);
  // The signaling leg is gone: its peers and their streams go with it.
  void OnLegClosed(uint64_t leg);

  bool HasStream(const std::string& stream_id) const;
  // The published SSRCs of a stream; empty for an unknown one.
  std::vector<uint32_t> StreamSsrcs(const std::string& stream_id) const;

  // ICE: the password of the peer whose local fragment is `ufrag`, and the
  // remote fragment its checks must name; false for an unknown fragment.
  bool FindIce(const std::string& ufrag,
               PeerId* peer,
               std::string* pwd,
               std::string* remote_ufrag) const;
  // The peer's checked address (media goes there from now on).
  void SetAddress(PeerId peer, const sockaddr_in& address);
  // DTLS-SRTP is up: `send_key` and `recv_key` hold master key and salt.
  bool SetSrtpKeys(PeerId peer,
                   int crypto_suite,
                   const std::vector<uint8_t>& send_key,
                   const std::vector<uint8_t>& recv_key);
  // One RTP or RTCP datagram from the peer.
  void OnMedia(PeerId peer, const char* data, size_t size);
  bool HasPeer(PeerId peer) const { return peers_.count(peer) != 0; }
  // Peers whose offers carried no ICE credentials: their media runs over
  // the DTLS-SRTP of their signaling leg, as an engine's session mux sends
  // it. The first such peer of `leg` (0 when none), and those of `leg` that
  // have no SRTP keys yet.
  PeerId SignalingLegPeer(uint64_t leg) const;
  // The peer connection id of the first peer of `leg` (the oldest); empty
  // when the leg has none.
  std::string FirstPeerConnectionId(uint64_t leg) const;
  std::vector<PeerId> SignalingLegPeersWithoutKeys(uint64_t leg) const;

  // Peer connections one signaling leg may have; offers on further ones are
  // refused.
  static constexpr size_t kMaxPeersPerLeg = 16;

  // Sees every RTP packet a publisher sent, unprotected, with the id of
  // the stream it belongs to, before it is forwarded (tests compare what
  // was sent with what a subscriber decoded).
  using RtpTap = std::function<
      void(const std::string& stream_id, const char* data, size_t size)>;
  void SetRtpTap(RtpTap tap) { rtp_tap_ = std::move(tap); }

  struct Counters {
    uint64_t received = 0;   // RTP and RTCP unprotected.
    uint64_t forwarded = 0;  // Datagrams sent on.
    uint64_t dropped = 0;    // Not unprotected or nowhere to go.
  };
  const Counters& counters() const { return counters_; }

  // RTP packets (and their octets) forwarded to subscribers, by the
  // publisher the signaling
  // named for the stream (NamePublisher), audio and video apart. Kept after
  // the stream is gone, so that a program can print them at its end.
  struct Forwarded {
    uint64_t audio = 0;
    uint64_t video = 0;
    uint64_t octets = 0;  // RTP octets as sent on, SRTP included.
  };
  void NamePublisher(const std::string& stream_id, const std::string& user_id);
  const std::map<std::string, Forwarded>& forwarded() const {
    return forwarded_;
  }

 private:
  struct Peer;
  struct Stream {
    std::string id;
    PeerId publisher = 0;
    // Sections' streams by media type (audio 0, video 1) as offered.
    std::vector<vexo::StreamParams> audio;
    std::vector<vexo::StreamParams> video;
    std::set<PeerId> subscribers;
    std::string publisher_name;
  };

  // Null when the leg has kMaxPeersPerLeg peers and `pc_id` is new.
  Peer* PeerOf(uint64_t leg, const std::string& pc_id);
  Answer MakeAnswer(
      Peer* peer,
      const std::string& offer,
      std::map<std::string, std::vector<vexo::StreamParams>>* offered_senders);
  void RemoveStream(const std::string& stream_id);
  // `data` failed to unprotect: a packet the publisher sent again (see
  // Peer::resent). True with the packet unprotected into `packet`.
  bool UnprotectRepeat(Peer* peer,
                       const char* data,
                       size_t size,
                       std::vector<char>* packet,
                       int* out);
  void ForwardRtp(Peer* from, std::vector<char>* packet, int size);
  void ForwardRtcp(Peer* from, std::vector<char>* packet, int size);
  // The stream a receiver's RTCP packet is about (the first packet of the
  // compound: a receiver report's first block, a feedback message's media
  // source); empty for other packets and unknown SSRCs.
  std::string ReceiverRtcpSubject(const char* data, int size) const;
  // False when the packet could not be protected or sent; `sent` (when
  // given) gets the protected length.
  bool SendProtected(Peer* to,
                     const char* data,
                     int size,
                     bool rtcp,
                     int* sent = nullptr);

  std::string cert_pem_;
  std::string key_pem_;
  bool certificate_ok_ = false;
  uint16_t node_port_;
  SendFunction send_;
  // The FEC streams of the published streams that the offers do not name:
  // a sender without a negotiated "FEC-FR" partner sends the FEC packets of
  // a media SSRC on that SSRC + 1. Forwarded with their stream; not among
  // its published SSRCs.
  std::map<uint32_t, std::string> fec_ssrc_owner_;  // SSRC to stream id.
  std::map<PeerId, std::unique_ptr<Peer>> peers_;
  PeerId next_peer_ = 1;
  std::map<std::string, Stream> streams_;       // By stream id.
  std::map<uint32_t, std::string> ssrc_owner_;  // SSRC to stream id.
  Counters counters_;
  std::map<std::string, Forwarded> forwarded_;  // By publisher name.
  RtpTap rtp_tap_;
};

}  // namespace corvane_test_service

#endif  // TOOLS_TEST_SERVICE_MEDIA_SESSIONS_H_
