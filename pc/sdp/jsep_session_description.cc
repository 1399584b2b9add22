#include "pc/sdp/jsep_session_description.h"

#include <charconv>
#include <unordered_set>

#include "base/rtc/ip_address.h"
#include "base/rtc/pc_log.h"
#include "pc/sdp/webrtc_sdp.h"

namespace vexo {

namespace jsep_session_description_impl {

int CandidatePreference(const Candidate& c) {
  if (c.type() == LOCAL_PORT_TYPE)
    return 1;
  if (c.type() == STUN_PORT_TYPE)
    return 2;
  if (c.type() == RELAY_PORT_TYPE)
    return 3;
  return 0;
}

}  // namespace jsep_session_description_impl

JsepIceCandidate::JsepIceCandidate(const std::string& sdp_mid,
                                   int sdp_mline_index,
                                   const Candidate& candidate)
    : sdp_mid_(sdp_mid),
      sdp_mline_index_(sdp_mline_index),
      candidate_(candidate) {}

JsepIceCandidate::~JsepIceCandidate() = default;

bool JsepIceCandidate::ToString(std::string* out) const {
  if (!out)
    return false;
  *out = SdpSerializeCandidate(*this);
  return !out->empty();
}

std::unique_ptr<JsepIceCandidate> JsepIceCandidate::Create(
    const std::string& sdp_mid,
    int sdp_mline_index,
    const std::string& sdp,
    SdpParseError* error) {
  auto candidate =
      std::make_unique<JsepIceCandidate>(sdp_mid, sdp_mline_index, Candidate());
  if (!SdpDeserializeCandidate(sdp, candidate.get(), error))
    return nullptr;
  return candidate;
}

JsepCandidateCollection::JsepCandidateCollection() = default;
JsepCandidateCollection::JsepCandidateCollection(
    JsepCandidateCollection&& o) noexcept = default;
JsepCandidateCollection& JsepCandidateCollection::operator=(
    JsepCandidateCollection&& o) noexcept = default;
JsepCandidateCollection::~JsepCandidateCollection() = default;

namespace jsep_session_description_impl {

// Appends `value` in decimal.
void AppendKeyDecimal(std::string* key, long long value) {
  char digits[24];
  const std::to_chars_result end =
      std::to_chars(digits, digits + sizeof(digits), value);
  key->append(digits, end.ptr);
}

// Appends one length-prefixed part of an equivalence key.
void AppendKeyPart(std::string* key, const char* data, size_t size) {
  AppendKeyDecimal(key, static_cast<long long>(size));
  key->push_back(':');
  key->append(data, size);
}

void AppendKeyPart(std::string* key, const std::string& part) {
  AppendKeyPart(key, part.data(), part.size());
}

void AppendKeyNumber(std::string* key, long long value) {
  char digits[24];
  const std::to_chars_result end =
      std::to_chars(digits, digits + sizeof(digits), value);
  AppendKeyPart(key, digits, static_cast<size_t>(end.ptr - digits));
}

// Addresses compare by IP and port, and by host text only for an
// unspecified IP: the part is "ip|port|" and then the host name or nothing.
void AppendKeyAddress(std::string* key, const rtc::SocketAddress& a) {
  const rtc::IPAddress& ip = a.ipaddr();
  const std::string ip_text = ip.ToString();
  char port[8];
  const std::to_chars_result port_end =
      std::to_chars(port, port + sizeof(port), a.port());
  const size_t port_length = static_cast<size_t>(port_end.ptr - port);
  const bool with_host = ip.IsNil() || rtc::IPIsAny(ip);
  const size_t host_length = with_host ? a.hostname().size() : 0;
  AppendKeyDecimal(key, static_cast<long long>(ip_text.size() + port_length +
                                               2 + host_length));
  key->push_back(':');
  key->append(ip_text);
  key->push_back('|');
  key->append(port, port_length);
  key->push_back('|');
  if (with_host)
    key->append(a.hostname());
}

}  // namespace jsep_session_description_impl

std::string JsepCandidateCollection::EquivalenceKey(
    const IceCandidateInterface& jc) {
  namespace impl = jsep_session_description_impl;
  // The fields IsEquivalent compares, plus mid and m-line index, each
  // prefixed with its length.
  const Candidate& c = jc.candidate();
  std::string key;
  key.reserve(160);
  impl::AppendKeyPart(&key, jc.sdp_mid());
  impl::AppendKeyNumber(&key, jc.sdp_mline_index());
  impl::AppendKeyNumber(&key, c.component());
  impl::AppendKeyPart(&key, c.protocol());
  impl::AppendKeyAddress(&key, c.address());
  impl::AppendKeyPart(&key, c.username());
  impl::AppendKeyPart(&key, c.password());
  impl::AppendKeyPart(&key, c.type());
  impl::AppendKeyNumber(&key, c.generation());
  impl::AppendKeyPart(&key, c.foundation());
  impl::AppendKeyAddress(&key, c.related_address());
  impl::AppendKeyNumber(&key, c.network_id());
  return key;
}

void JsepCandidateCollection::Consider(const Candidate& c,
                                       AddressChoice* choice) {
  if (c.component() != 1 || c.protocol() != "udp")
    return;
  const int preference = jsep_session_description_impl::CandidatePreference(c);
  const int family = c.address().ipaddr().family();
  if ((preference <= choice->preference && choice->family == family) ||
      (choice->family == AF_INET && family == AF_INET6)) {
    return;
  }
  choice->preference = preference;
  choice->family = family;
  choice->port = c.address().port();
  choice->ip = c.address().ipaddr().ToString();
}

bool JsepCandidateCollection::HasCandidate(
    const IceCandidateInterface* candidate) const {
  return candidate && keys_.count(EquivalenceKey(*candidate)) > 0;
}

void JsepCandidateCollection::add(std::unique_ptr<JsepIceCandidate> candidate) {
  keys_.insert(EquivalenceKey(*candidate));
  Consider(candidate->candidate(), &address_choice_);
  candidates_.push_back(std::move(candidate));
}

bool JsepCandidateCollection::AddIfNew(
    std::unique_ptr<JsepIceCandidate> candidate) {
  if (!candidate)
    return false;
  std::string key = EquivalenceKey(*candidate);
  if (keys_.count(key) > 0)
    return false;
  keys_.insert(std::move(key));
  Consider(candidate->candidate(), &address_choice_);
  candidates_.push_back(std::move(candidate));
  return true;
}

size_t JsepCandidateCollection::Remove(const Candidate& candidate) {
  for (auto it = candidates_.begin(); it != candidates_.end(); ++it) {
    if ((*it)->candidate().IsSameTransportAddress(candidate)) {
      keys_.erase(keys_.find(EquivalenceKey(**it)));
      candidates_.erase(it);
      // The choice depends on the order of the rest: walk them again.
      address_choice_ = AddressChoice();
      for (const auto& entry : candidates_)
        Consider(entry->candidate(), &address_choice_);
      return 1;
    }
  }
  return 0;
}

rtc::SocketAddress JsepCandidateCollection::ConnectionAddress() const {
  return rtc::SocketAddress(address_choice_.ip, address_choice_.port);
}

SdpType SessionDescriptionInterface::GetType() const {
  auto type = SdpTypeFromString(this->type());
  if (type)
    return *type;
  PC_LOG("jsep_session_description", LS_WARNING)
      << "Default implementation of SessionDescriptionInterface::GetType does "
         "not recognize the result from type(), returning kOffer.";
  return SdpType::kOffer;
}

JsepSessionDescription::JsepSessionDescription(SdpType type) : type_(type) {}

JsepSessionDescription::JsepSessionDescription(const std::string& type) {
  auto parsed = SdpTypeFromString(type);
  if (parsed) {
    type_ = *parsed;
  } else {
    PC_LOG("jsep_session_description", LS_WARNING)
        << "JsepSessionDescription constructed with invalid type string: "
        << type << ". Assuming it is an offer.";
    type_ = SdpType::kOffer;
  }
}

JsepSessionDescription::JsepSessionDescription(
    SdpType type,
    std::unique_ptr<SessionDescription> description,
    const std::string& session_id,
    const std::string& session_version)
    : description_(std::move(description)),
      session_id_(session_id),
      session_version_(session_version),
      type_(type) {
  if (description_)
    candidate_collection_.resize(description_->contents().size());
}

JsepSessionDescription::~JsepSessionDescription() = default;

bool JsepSessionDescription::Initialize(
    std::unique_ptr<SessionDescription> description,
    const std::string& session_id,
    const std::string& session_version) {
  if (!description)
    return false;
  session_id_ = session_id;
  session_version_ = session_version;
  description_ = std::move(description);
  candidate_collection_.resize(number_of_mediasections());
  return true;
}

bool JsepSessionDescription::GetMediasectionIndex(
    const IceCandidateInterface* candidate,
    size_t* index) const {
  if (!candidate || candidate->sdp_mline_index() < 0)
    return false;
  *index = static_cast<size_t>(candidate->sdp_mline_index());
  if (description_ && !candidate->sdp_mid().empty()) {
    const auto& contents = description_->contents();
    for (size_t i = 0; i < contents.size(); ++i) {
      if (contents[i].name == candidate->sdp_mid()) {
        *index = i;
        return true;
      }
    }
    return false;
  }
  return true;
}

int JsepSessionDescription::GetMediasectionIndex(
    const Candidate& candidate) const {
  if (!description_)
    return -1;
  const auto& contents = description_->contents();
  for (size_t i = 0; i < contents.size(); ++i) {
    if (contents[i].name == candidate.transport_name())
      return static_cast<int>(i);
  }
  return -1;
}

bool JsepSessionDescription::AddCandidate(
    const IceCandidateInterface* candidate) {
  size_t index = 0;
  if (!GetMediasectionIndex(candidate, &index))
    return false;
  if (index >= number_of_mediasections())
    return false;
  const std::string& content_name = description_->contents()[index].name;
  const ContentTransport* transport =
      description_->GetTransportByName(content_name);
  if (!transport)
    return false;
  Candidate updated = candidate->candidate();
  if (updated.username().empty())
    updated.set_username(transport->description.ice_ufrag);
  if (updated.password().empty())
    updated.set_password(transport->description.ice_pwd);
  auto updated_candidate = std::make_unique<JsepIceCandidate>(
      candidate->sdp_mid(), static_cast<int>(index), updated);
  JsepCandidateCollection& collection = candidate_collection_[index];
  if (collection.AddIfNew(std::move(updated_candidate))) {
    if (MediaDescription* media =
            description_->contents()[index].description.get())
      media->connection_address = collection.ConnectionAddress();
  }
  return true;
}

size_t JsepSessionDescription::RemoveCandidates(
    const std::vector<Candidate>& candidates) {
  size_t removed = 0;
  for (const Candidate& candidate : candidates) {
    const int index = GetMediasectionIndex(candidate);
    if (index < 0 || static_cast<size_t>(index) >= candidate_collection_.size())
      continue;
    removed += candidate_collection_[index].Remove(candidate);
    if (MediaDescription* media =
            description_->contents()[index].description.get())
      media->connection_address =
          candidate_collection_[index].ConnectionAddress();
  }
  return removed;
}

size_t JsepSessionDescription::number_of_mediasections() const {
  return description_ ? description_->contents().size() : 0;
}

const JsepCandidateCollection* JsepSessionDescription::candidates(
    size_t mediasection_index) const {
  if (mediasection_index >= candidate_collection_.size())
    return nullptr;
  return &candidate_collection_[mediasection_index];
}

void JsepSessionDescription::RemoveStreamsByStreamId(
    const std::string& stream_id) {
  if (!description_)
    return;
  for (const char* name : {"audio", "video"}) {
    MediaDescription* media = description_->GetContentDescriptionByName(name);
    if (!media)
      continue;
    std::vector<StreamParams> kept;
    for (const StreamParams& stream : media->streams) {
      if (stream.first_stream_id() != stream_id)
        kept.push_back(stream);
    }
    media->streams.swap(kept);
  }
}

std::vector<std::string> JsepSessionDescription::AudioStreamIds(
    bool updated) const {
  std::vector<std::string> ids;
  if (!description_)
    return ids;
  const MediaDescription* media =
      description_->GetContentDescriptionByName("audio");
  if (!media)
    return ids;
  for (const StreamParams& stream :
       updated ? media->updated_streams : media->streams)
    ids.push_back(stream.first_stream_id());
  return ids;
}

bool JsepSessionDescription::ToString(std::string* out) const {
  if (!out || !description_)
    return false;
  *out = SdpSerialize(*this);
  return !out->empty();
}

bool JsepSessionDescription::GetIceCredentials(std::string* ufrag,
                                               std::string* pwd) const {
  return FindIceCredentials(*this, ufrag, pwd);
}

bool JsepSessionDescription::GetFingerprint(std::string* algorithm,
                                            std::string* digest) const {
  return FindDtlsFingerprint(*this, algorithm, digest);
}

std::vector<std::string> JsepSessionDescription::GetCryptoLines() const {
  return CollectCryptoLines(*this);
}

bool FindIceCredentials(const JsepSessionDescription& jdesc,
                        std::string* ufrag,
                        std::string* pwd) {
  const SessionDescription* desc = jdesc.description();
  if (!ufrag || !pwd || !desc)
    return false;
  for (const SessionContent& content : desc->contents()) {
    const ContentTransport* t = desc->GetTransportByName(content.name);
    if (!t)
      continue;
    if (!t->description.ice_ufrag.empty())
      *ufrag = t->description.ice_ufrag;
    if (!t->description.ice_pwd.empty())
      *pwd = t->description.ice_pwd;
  }
  return true;
}

bool FindDtlsFingerprint(const JsepSessionDescription& jdesc,
                         std::string* algorithm,
                         std::string* digest) {
  const SessionDescription* desc = jdesc.description();
  if (!algorithm || !digest || !desc)
    return false;
  for (const SessionContent& content : desc->contents()) {
    const ContentTransport* t = desc->GetTransportByName(content.name);
    if (!t || !t->description.identity_fingerprint)
      continue;
    *algorithm = t->description.identity_fingerprint->algorithm;
    *digest = t->description.identity_fingerprint->GetRfc4572Fingerprint();
  }
  return true;
}

std::vector<std::string> CollectCryptoLines(
    const JsepSessionDescription& jdesc) {
  std::vector<std::string> lines;
  const SessionDescription* desc = jdesc.description();
  if (!desc || desc->contents().empty() || !desc->contents()[0].description)
    return lines;
  for (const CryptoAttribute& c : desc->contents()[0].description->cryptos) {
    std::string line = "a=crypto:" + std::to_string(c.tag) + " " +
                       c.crypto_suite + " " + c.key_params;
    if (!c.session_params.empty())
      line += " " + c.session_params;
    lines.push_back(line);
  }
  return lines;
}

std::unique_ptr<SessionDescriptionInterface> CreateSessionDescription(
    SdpType type,
    const std::string& sdp,
    SdpParseError* error) {
  auto jdesc = std::make_unique<JsepSessionDescription>(type);
  if (!SdpDeserialize(sdp, jdesc.get(), error))
    return nullptr;
  return jdesc;
}

std::unique_ptr<SessionDescriptionInterface> CreateSessionDescription(
    const std::string& type,
    const std::string& sdp,
    SdpParseError* error) {
  auto sdp_type = SdpTypeFromString(type);
  if (!sdp_type)
    return nullptr;
  return CreateSessionDescription(*sdp_type, sdp, error);
}

}  // namespace vexo
