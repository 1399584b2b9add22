// The typed session description of the peer-connection layer (offer,
// provisional answer or answer): it owns a SessionDescription, its session
// id and version, and per media section the ICE candidates that arrived for
// it. Runs on the caller's (signaling) thread; no locks.
#ifndef PC_SDP_JSEP_SESSION_DESCRIPTION_H_
#define PC_SDP_JSEP_SESSION_DESCRIPTION_H_

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "media_engine/session/media_types.h"
#include "media_engine/session/session_description.h"
#include "pc/ice/candidate.h"

namespace vexo {

struct SdpParseError {
  // The line that failed and the reason.
  std::string line;
  std::string description;
};

// One ICE candidate together with the media section it belongs to.
class IceCandidateInterface {
 public:
  virtual ~IceCandidateInterface() = default;
  // The mid of the media section.
  virtual std::string sdp_mid() const = 0;
  // The index of the media section.
  virtual int sdp_mline_index() const = 0;
  virtual const Candidate& candidate() const = 0;
  // The URL of the server the candidate was gathered from.
  virtual std::string server_url() const = 0;
  // The candidate attribute value with its ufrag; false without an output,
  // else true when the text is not empty.
  virtual bool ToString(std::string* out) const = 0;

  // The peer connection's names for the same values.
  std::string mid() const { return sdp_mid(); }
  int mline_index() const { return sdp_mline_index(); }
  std::string source_url() const { return server_url(); }
};

// One ICE candidate of a media section: its mid, its m-line index and the
// candidate. The peer connection knows it as SessionIceCandidate.
class JsepIceCandidate : public IceCandidateInterface {
 public:
  JsepIceCandidate(const std::string& sdp_mid,
                   int sdp_mline_index,
                   const Candidate& candidate);
  ~JsepIceCandidate() override;

  std::string sdp_mid() const override { return sdp_mid_; }
  int sdp_mline_index() const override { return sdp_mline_index_; }
  const Candidate& candidate() const override { return candidate_; }
  std::string server_url() const override { return candidate_.url(); }
  bool ToString(std::string* out) const override;

  // Null (and the reason in `error`) when the text is not a candidate.
  static std::unique_ptr<JsepIceCandidate> Create(const std::string& sdp_mid,
                                                  int sdp_mline_index,
                                                  const std::string& sdp,
                                                  SdpParseError* error);

  // For the reader of candidate text.
  void SetCandidate(const Candidate& candidate) { candidate_ = candidate; }

 private:
  std::string sdp_mid_;
  int sdp_mline_index_;
  Candidate candidate_;
};

using SessionIceCandidate = JsepIceCandidate;

// The candidates of one media section.
class JsepCandidateCollection {
 public:
  JsepCandidateCollection();
  JsepCandidateCollection(JsepCandidateCollection&& o) noexcept;
  JsepCandidateCollection& operator=(JsepCandidateCollection&& o) noexcept;
  virtual ~JsepCandidateCollection();

  virtual size_t count() const { return candidates_.size(); }
  // Same mid, same m-line index and an equivalent candidate.
  virtual bool HasCandidate(const IceCandidateInterface* candidate) const;
  virtual const JsepIceCandidate* at(size_t index) const {
    return candidates_[index].get();
  }
  virtual void add(std::unique_ptr<JsepIceCandidate> candidate);
  // Adds `candidate` unless an equivalent one is there (as HasCandidate
  // tells), computing its key once; true when it was added. A null
  // candidate is not added.
  bool AddIfNew(std::unique_ptr<JsepIceCandidate> candidate);
  // Removes the first entry with the same component, protocol and address;
  // 1 when one was removed, else 0.
  size_t Remove(const Candidate& candidate);

  // The section's connection address as the candidates give it: the best
  // "udp" RTP candidate (relay over stun over local, IPv4 kept over IPv6),
  // else 0.0.0.0 port 9. Kept up to date as candidates are added, so a
  // section with many candidates is built in linear time.
  rtc::SocketAddress ConnectionAddress() const;

 private:
  struct AddressChoice {
    int preference = 0;
    int family = 0;  // AF_UNSPEC
    std::string ip = "0.0.0.0";
    int port = 9;
  };
  static std::string EquivalenceKey(const IceCandidateInterface& candidate);
  static void Consider(const Candidate& c, AddressChoice* choice);

  std::vector<std::unique_ptr<JsepIceCandidate>> candidates_;
  // Equivalence keys of the entries, for HasCandidate.
  std::unordered_multiset<std::string> keys_;
  AddressChoice address_choice_;
};

class SessionDescriptionInterface {
 public:
  virtual ~SessionDescriptionInterface() = default;

  virtual SessionDescription* description() = 0;
  virtual const SessionDescription* description() const = 0;
  virtual std::string session_id() const = 0;
  virtual std::string session_version() const = 0;
  // The only operation with a body: the type text mapped to a type.
  virtual SdpType GetType() const;
  virtual std::string type() const = 0;
  virtual bool AddCandidate(const IceCandidateInterface* candidate) = 0;
  virtual size_t RemoveCandidates(const std::vector<Candidate>& candidates) = 0;
  virtual size_t number_of_mediasections() const = 0;
  virtual const JsepCandidateCollection* candidates(
      size_t mediasection_index) const = 0;
  virtual void RemoveStreamsByStreamId(const std::string& stream_id) = 0;
  virtual std::vector<std::string> AudioStreamIds(bool updated) const = 0;
  virtual bool ToString(std::string* out) const = 0;
  virtual bool GetIceCredentials(std::string* ufrag,
                                 std::string* pwd) const = 0;
  virtual bool GetFingerprint(std::string* algorithm,
                              std::string* digest) const = 0;
  virtual std::vector<std::string> GetCryptoLines() const = 0;
};

class JsepSessionDescription : public SessionDescriptionInterface {
 public:
  explicit JsepSessionDescription(SdpType type);
  // Logs a warning and uses offer for a text that names no type.
  explicit JsepSessionDescription(const std::string& type);
  JsepSessionDescription(SdpType type,
                         std::unique_ptr<SessionDescription> description,
                         const std::string& session_id,
                         const std::string& session_version);
  ~JsepSessionDescription() override;
  JsepSessionDescription(const JsepSessionDescription&) = delete;
  JsepSessionDescription& operator=(const JsepSessionDescription&) = delete;

  // False for an absent description; otherwise takes it and sizes the
  // candidate collections to its sections.
  bool Initialize(std::unique_ptr<SessionDescription> description,
                  const std::string& session_id,
                  const std::string& session_version);

  SessionDescription* description() override { return description_.get(); }
  const SessionDescription* description() const override {
    return description_.get();
  }
  std::string session_id() const override { return session_id_; }
  std::string session_version() const override { return session_version_; }
  SdpType GetType() const override { return type_; }
  std::string type() const override { return SdpTypeToString(type_); }
  bool AddCandidate(const IceCandidateInterface* candidate) override;
  size_t RemoveCandidates(const std::vector<Candidate>& candidates) override;
  size_t number_of_mediasections() const override;
  const JsepCandidateCollection* candidates(
      size_t mediasection_index) const override;
  void RemoveStreamsByStreamId(const std::string& stream_id) override;
  std::vector<std::string> AudioStreamIds(bool updated) const override;
  bool ToString(std::string* out) const override;
  bool GetIceCredentials(std::string* ufrag, std::string* pwd) const override;
  bool GetFingerprint(std::string* algorithm,
                      std::string* digest) const override;
  std::vector<std::string> GetCryptoLines() const override;

 private:
  bool GetMediasectionIndex(const IceCandidateInterface* candidate,
                            size_t* index) const;
  int GetMediasectionIndex(const Candidate& candidate) const;

  std::unique_ptr<SessionDescription> description_;
  std::string session_id_;
  std::string session_version_;
  SdpType type_;
  std::vector<JsepCandidateCollection> candidate_collection_;
};

// Creation from SDP text: null on failure, with the failing line and reason
// in `error` when given.
std::unique_ptr<SessionDescriptionInterface> CreateSessionDescription(
    SdpType type,
    const std::string& sdp,
    SdpParseError* error);
// Null for a type text other than "offer", "pranswer", "answer".
std::unique_ptr<SessionDescriptionInterface> CreateSessionDescription(
    const std::string& type,
    const std::string& sdp,
    SdpParseError* error);

// The ICE credentials, DTLS fingerprint and SDES crypto lines of a
// description (last non-empty values win).
bool FindIceCredentials(const JsepSessionDescription& jdesc,
                        std::string* ufrag,
                        std::string* pwd);
bool FindDtlsFingerprint(const JsepSessionDescription& jdesc,
                         std::string* algorithm,
                         std::string* digest);
std::vector<std::string> CollectCryptoLines(
    const JsepSessionDescription& jdesc);

}  // namespace vexo

#endif  // PC_SDP_JSEP_SESSION_DESCRIPTION_H_
