#include "pc/sdp/media_session.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <map>
#include <unordered_set>
#include <utility>

#include "absl/strings/match.h"
#include "base/rtc/base64.h"
#include "base/rtc/helpers.h"
#include "base/rtc/pc_log.h"
#include "base/rtc/srtp_crypto_suites.h"
#include "pc/rtp/rtp_transceiver_direction.h"

namespace vexo {

namespace media_session_internal {

const char kMediaSessionLog[] = "media_session.cc";

const char kRtxCodecName[] = "rtx";
const char kFlexfecCodecName[] = "flexfec-03";
const char kComfortNoiseCodecName[] = "CN";
const char kGoogleRtpDataCodecName[] = "google-data";
const char kGoogleSctpDataCodecName[] = "google-sctp-data";

const char kMediaProtocolAvpf[] = "RTP/AVPF";
const char kMediaProtocolSavpf[] = "RTP/SAVPF";
const char kMediaProtocolDtlsSavpf[] = "UDP/TLS/RTP/SAVPF";
const char kMediaProtocolSctp[] = "SCTP";
const char kMediaProtocolDtlsSctp[] = "DTLS/SCTP";

bool IsSctpProtocolName(const std::string& protocol) {
  return protocol == "SCTP" || protocol == "DTLS/SCTP" ||
         protocol == "UDP/DTLS/SCTP" || protocol == "TCP/DTLS/SCTP";
}

bool HasFingerprint(const TransportDescription* description) {
  return description && description->identity_fingerprint != nullptr;
}

// Parses a whole base-10 text into a signed 32-bit value.
bool ParseWholeInt(const std::string& text, int* out) {
  if (text.empty())
    return false;
  char first = text[0];
  if (first != '-' && (first < '0' || first > '9'))
    return false;
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end != text.c_str() + text.size())
    return false;
  if (value < std::numeric_limits<int>::min() ||
      value > std::numeric_limits<int>::max())
    return false;
  *out = static_cast<int>(value);
  return true;
}

// atoi-style: leading white space and one sign, digits up to the first
// other character; false when no digit follows.
bool ParseLeadingInt(const std::string& text, long long* out) {
  size_t i = 0;
  while (i < text.size() &&
         (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i >= text.size() || text[i] < '0' || text[i] > '9')
    return false;
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > std::numeric_limits<uint32_t>::max())
      value = std::numeric_limits<uint32_t>::max() + 1LL;  // Saturate.
  }
  *out = negative ? -value : value;
  return true;
}

template <class C>
bool MatchesWithKindRule(const C& self, const C& other) {
  return self.MatchesCodec(other);
}

template <class C>
const C* FindCodecById(const std::vector<C>& codecs, int id) {
  for (const C& c : codecs) {
    if (c.id == id)
      return &c;
  }
  return nullptr;
}

template <class C>
bool FindCodecMatchImpl(const std::vector<C>& list1,
                        const std::vector<C>& list2,
                        const C& codec,
                        C* found) {
  const bool rtx = IsRtxCodec(codec);
  for (const C& candidate : list2) {
    if (!MatchesWithKindRule(candidate, codec))
      continue;
    if (!rtx) {
      if (found)
        *found = candidate;
      return true;
    }
    int apt1 = 0;
    int apt2 = 0;
    if (!codec.GetParam("apt", &apt1) || !candidate.GetParam("apt", &apt2)) {
      PC_LOG(kMediaSessionLog, LS_WARNING)
          << "RTX missing associated payload type.";
      continue;
    }
    const C* assoc1 = FindCodecById(list1, apt1);
    const C* assoc2 = FindCodecById(list2, apt2);
    if (assoc1 && assoc2 && MatchesWithKindRule(*assoc1, *assoc2)) {
      if (found)
        *found = candidate;
      return true;
    }
  }
  return false;
}

template <class C>
void MergeCodecListsImpl(const std::vector<C>& reference,
                         std::vector<C>* codecs,
                         UsedIdSet* used_ids) {
  for (const C& ref : reference) {
    if (IsRtxCodec(ref) ||
        FindCodecMatchImpl(reference, *codecs, ref, static_cast<C*>(nullptr)))
      continue;
    C copy = ref;
    if (!used_ids->Claim(&copy))
      continue;
    codecs->push_back(copy);
  }
  for (const C& ref : reference) {
    if (!IsRtxCodec(ref) ||
        FindCodecMatchImpl(reference, *codecs, ref, static_cast<C*>(nullptr)))
      continue;
    std::string apt_text;
    if (!ref.GetParam("apt", &apt_text)) {
      PC_LOG(kMediaSessionLog, LS_WARNING)
          << "RTX codec " << ref.name
          << " is missing an associated payload type.";
      continue;
    }
    int apt = 0;
    if (!ParseWholeInt(apt_text, &apt)) {
      PC_LOG(kMediaSessionLog, LS_WARNING)
          << "Couldn't convert payload type " << apt_text << " of RTX codec "
          << ref.name << " to an integer.";
      continue;
    }
    const C* associated = FindCodecById(reference, apt);
    if (!associated) {
      PC_LOG(kMediaSessionLog, LS_WARNING)
          << "Couldn't find associated codec with payload type " << apt
          << " for RTX codec " << ref.name << ".";
      continue;
    }
    C matching;
    if (!FindCodecMatchImpl(reference, *codecs, *associated, &matching)) {
      PC_LOG(kMediaSessionLog, LS_WARNING)
          << "Couldn't find matching " << associated->name << " codec.";
      continue;
    }
    C copy = ref;
    copy.SetParam("apt", std::to_string(matching.id));
    if (!used_ids->Claim(&copy))
      continue;
    codecs->push_back(copy);
  }
}

template <class C>
void NegotiateAnswerCodecsImpl(const std::vector<C>& local,
                               const std::vector<C>& offered,
                               std::vector<C>* out,
                               bool h264_limits) {
  std::vector<C> negotiated;
  for (const C& ours : local) {
    C theirs;
    if (!FindCodecMatchImpl(local, offered, ours, &theirs))
      continue;
    C codec = ours;
    codec.IntersectFeedbackParams(theirs);
    if (IsRtxCodec(codec)) {
      std::string apt;
      if (theirs.GetParam("apt", &apt))
        codec.SetParam("apt", apt);
    }
    if (absl::EqualsIgnoreCase(ours.name, "H264")) {
      MakeH264AnswerProfileLevelId(ours.params, theirs.params, &codec.params);
      if (h264_limits) {
        NegotiateH264Limit("max-mbps", ours.params, theirs.params,
                           &codec.params);
        NegotiateH264Limit("max-fps", ours.params, theirs.params,
                           &codec.params);
        NegotiateH264Limit("max-fs", ours.params, theirs.params, &codec.params);
      }
    }
    if (absl::EqualsIgnoreCase(ours.name, "VexoVC1"))
      MakeVexoVC1AnswerProfileLevel(ours.params, theirs.params, &codec.params);
    codec.id = theirs.id;
    codec.name = theirs.name;
    negotiated.push_back(codec);
  }
  // Order by the offer's preference; equal ids keep negotiation order.
  std::map<int, int32_t> preference;
  const int32_t count = static_cast<int32_t>(offered.size());
  for (int32_t i = 0; i < count; ++i)
    preference[offered[i].id] = count + 1 - i;
  auto pref_of = [&preference](const C& c) {
    auto it = preference.find(c.id);
    return it == preference.end() ? 0 : it->second;
  };
  std::stable_sort(
      negotiated.begin(), negotiated.end(),
      [&pref_of](const C& a, const C& b) { return pref_of(a) > pref_of(b); });
  for (C& c : negotiated)
    out->push_back(std::move(c));
}

template <class C>
void AddSenderStreamsImpl(const std::vector<C>& codecs,
                          const std::vector<LocalSenderOptions>& senders,
                          const std::string& cname,
                          std::vector<StreamParams>* current_streams,
                          MediaDescription* description) {
  if (IsSctpProtocolName(description->protocol))
    return;
  bool with_rtx = false;
  bool with_flexfec = false;
  for (const C& c : codecs) {
    if (absl::EqualsIgnoreCase(c.name, kRtxCodecName))
      with_rtx = true;
    if (absl::EqualsIgnoreCase(c.name, kFlexfecCodecName))
      with_flexfec = true;
  }
  for (const LocalSenderOptions& sender : senders) {
    StreamParams* existing = nullptr;
    for (StreamParams& s : *current_streams) {
      if (s.groupid.empty() && s.id == sender.track_id) {
        existing = &s;
        break;
      }
    }
    if (existing) {
      existing->set_stream_ids(sender.stream_ids);
      description->streams.push_back(*existing);
      continue;
    }
    StreamParams stream;
    if (sender.rids.empty()) {
      stream = CreateSsrcStream(sender, cname, *current_streams, with_rtx,
                                with_flexfec);
    } else {
      stream.id = sender.track_id;
      stream.cname = cname;
      stream.set_stream_ids(sender.stream_ids);
      // A single RID is not signalled.
      if (sender.rids.size() > 1)
        stream.rids = sender.rids;
    }
    description->streams.push_back(stream);
    current_streams->push_back(stream);
  }
}

// The codec list of a description of any kind.
void AddSenderStreamsOfKind(const std::vector<LocalSenderOptions>& senders,
                            const std::string& cname,
                            std::vector<StreamParams>* current_streams,
                            MediaDescription* description) {
  if (AudioMediaDescription* audio = description->ToAudio()) {
    AddSenderStreamsImpl(audio->codecs, senders, cname, current_streams,
                         description);
  } else if (VideoMediaDescription* video = description->ToVideo()) {
    AddSenderStreamsImpl(video->codecs, senders, cname, current_streams,
                         description);
  } else if (DataMediaDescription* data = description->ToData()) {
    AddSenderStreamsImpl(data->codecs, senders, cname, current_streams,
                         description);
  }
}

// Generates SSRCs that are neither zero nor in the seeded set.
class SsrcGenerator {
 public:
  explicit SsrcGenerator(const std::vector<StreamParams>& streams) {
    for (const StreamParams& s : streams)
      used_.insert(s.ssrcs.begin(), s.ssrcs.end());
  }
  uint32_t Generate() {
    uint32_t ssrc;
    do {
      ssrc = rtc::CreateRandomNonZeroId();
    } while (ssrc == 0 || used_.count(ssrc));
    used_.insert(ssrc);
    return ssrc;
  }

 private:
  std::unordered_set<uint32_t> used_;
};

void GetSdesCryptoSuiteNames(const std::vector<int>& suites,
                             std::vector<std::string>* names) {
  for (int suite : suites)
    names->push_back(rtc::SrtpCryptoSuiteToName(suite));
}

// Everything one builder call needs.
struct SectionContext {
  const MediaSessionFactory* factory = nullptr;
  const MediaSectionOptions* section = nullptr;
  const MediaSessionOptions* session = nullptr;
  const SessionContent* current_content = nullptr;
  const SessionDescription* current_description = nullptr;
  size_t index = 0;
  std::vector<StreamParams>* current_streams = nullptr;
  SessionDescription* description = nullptr;
  PooledIceCredentials* ice_credentials = nullptr;
  // Answers only.
  const SessionContent* offered_content = nullptr;
  const SessionDescription* offer = nullptr;
  const ContentTransport* bundle_transport = nullptr;
};

bool CurrentContentCarriesMid(const SectionContext& ctx) {
  return ctx.current_content && !ctx.current_content->rejected &&
         ctx.current_content->name == ctx.section->mid &&
         ctx.current_content->media_description();
}

template <class C>
const std::vector<C>* CodecsOf(const MediaDescription* description);
template <>
const std::vector<AudioCodec>* CodecsOf<AudioCodec>(
    const MediaDescription* description) {
  const AudioMediaDescription* d = description ? description->ToAudio() : 0;
  return d ? &d->codecs : nullptr;
}
template <>
const std::vector<VideoCodec>* CodecsOf<VideoCodec>(
    const MediaDescription* description) {
  const VideoMediaDescription* d = description ? description->ToVideo() : 0;
  return d ? &d->codecs : nullptr;
}
template <>
const std::vector<DataCodec>* CodecsOf<DataCodec>(
    const MediaDescription* description) {
  const DataMediaDescription* d = description ? description->ToData() : 0;
  return d ? &d->codecs : nullptr;
}

// The current content's codecs that the call still has, in their order;
// empty when the section has no current content with this mid.
template <class C>
std::vector<C> CurrentCodecsInCall(const SectionContext& ctx,
                                   const std::vector<C>& call_codecs) {
  std::vector<C> chosen;
  if (!CurrentContentCarriesMid(ctx))
    return chosen;
  const std::vector<C>* current =
      CodecsOf<C>(ctx.current_content->media_description());
  if (!current)
    return chosen;
  for (const C& c : *current) {
    if (FindCodecMatchImpl(*current, call_codecs, c, static_cast<C*>(nullptr)))
      chosen.push_back(c);
  }
  return chosen;
}

// Offer codecs: the current content's that the call still has, then the
// candidates' matches in the call's list.
template <class C>
std::vector<C> OfferSectionCodecs(const SectionContext& ctx,
                                  const std::vector<C>& candidates,
                                  const std::vector<C>& call_codecs) {
  std::vector<C> chosen = CurrentCodecsInCall(ctx, call_codecs);
  for (const C& c : candidates) {
    C match;
    if (!FindCodecMatchImpl(candidates, call_codecs, c, &match))
      continue;
    if (FindCodecMatchImpl(call_codecs, chosen, match,
                           static_cast<C*>(nullptr)))
      continue;
    chosen.push_back(match);
  }
  return chosen;
}

// Answer local codecs: the current content's that the call has, then the
// candidates (the factory's own codecs) that the call has.
template <class C>
std::vector<C> AnswerLocalCodecs(const SectionContext& ctx,
                                 const std::vector<C>& candidates,
                                 const std::vector<C>& call_codecs) {
  std::vector<C> chosen = CurrentCodecsInCall(ctx, call_codecs);
  for (const C& c : candidates) {
    if (!FindCodecMatchImpl(candidates, call_codecs, c,
                            static_cast<C*>(nullptr)))
      continue;
    if (FindCodecMatchImpl(candidates, chosen, c, static_cast<C*>(nullptr)))
      continue;
    chosen.push_back(c);
  }
  return chosen;
}

SdesPolicy OfferSdesPolicy(const SectionContext& ctx) {
  if (ctx.current_content && ctx.current_description &&
      ctx.index < ctx.current_description->transports().size() &&
      HasFingerprint(
          &ctx.current_description->transports()[ctx.index].description))
    return SdesPolicy::Disabled;
  return ctx.factory->sdes_policy;
}

bool OfferCryptoStep(const SectionContext& ctx,
                     SdesPolicy policy,
                     const std::vector<std::string>& suites,
                     MediaDescription* description) {
  if (policy == SdesPolicy::Disabled)
    return true;
  if (const std::vector<CryptoAttribute>* current =
          GetCryptosOfContent(ctx.current_content)) {
    for (const CryptoAttribute& c : *current)
      description->cryptos.push_back(c);
  }
  if (description->cryptos.empty() &&
      !CreateMediaCryptos(suites, description)) {
    PC_LOG(kMediaSessionLog, LS_ERROR)
        << "Failed to create SDES crypto for section " << ctx.section->mid;
    return false;
  }
  if (policy == SdesPolicy::Required && description->cryptos.empty()) {
    PC_LOG(kMediaSessionLog, LS_ERROR)
        << "SDES crypto required but none offered for section "
        << ctx.section->mid;
    return false;
  }
  return true;
}

bool AddTransportOffer(const SectionContext& ctx) {
  const TransportDescriptionFactory* tdf = ctx.factory->transport_factory;
  if (!tdf)
    return false;
  const ContentTransport* current =
      ctx.current_description
          ? ctx.current_description->GetTransportByName(ctx.section->mid)
          : nullptr;
  std::unique_ptr<TransportDescription> transport = tdf->CreateOffer(
      ctx.section->transport_options, current ? &current->description : nullptr,
      ctx.ice_credentials);
  if (!transport) {
    PC_LOG(kMediaSessionLog, LS_ERROR)
        << "Failed to AddTransportOffer, content name=" << ctx.section->mid;
    return false;
  }
  ctx.description->AddTransport(ContentTransport(ctx.section->mid, *transport));
  return true;
}

std::unique_ptr<TransportDescription> CreateTransportAnswer(
    const SectionContext& ctx) {
  const TransportDescriptionFactory* tdf = ctx.factory->transport_factory;
  if (!tdf)
    return nullptr;
  const ContentTransport* offered =
      ctx.offer->GetTransportByName(ctx.section->mid);
  const ContentTransport* current =
      ctx.current_description
          ? ctx.current_description->GetTransportByName(ctx.section->mid)
          : nullptr;
  return tdf->CreateAnswer(
      offered ? &offered->description : nullptr, ctx.section->transport_options,
      ctx.bundle_transport != nullptr,
      current ? &current->description : nullptr, ctx.ice_credentials);
}

template <class D, class C>
bool BuildRtpMediaOffer(const SectionContext& ctx,
                        const std::vector<C>& candidates,
                        const std::vector<C>& call_codecs,
                        const std::vector<RtpExtension>& extensions,
                        const std::vector<std::string>& suites) {
  auto description = std::make_unique<D>();
  description->codecs = OfferSectionCodecs(ctx, candidates, call_codecs);
  description->rtcp_mux = ctx.session->use_rtcp_mux;
  description->rtp_header_extensions = extensions;
  description->rtp_header_extensions_set = true;
  if (description->Type() == MEDIA_TYPE_VIDEO)
    description->rtcp_reduced_size = true;
  AddSenderStreams(ctx.section->senders, ctx.session->cname,
                   ctx.current_streams, description.get());
  AddSimulcastToDescription(*ctx.section, description.get());
  if (!OfferCryptoStep(ctx, OfferSdesPolicy(ctx), suites, description.get()))
    return false;
  ChooseRtpProtocol(ctx.factory->transport_factory &&
                        ctx.factory->transport_factory->secure() != 0,
                    description.get());
  description->direction = ctx.section->direction;
  ctx.description->AddContent(ctx.section->mid, CONTENT_PROTOCOL_RTP,
                              ctx.section->stopped, std::move(description));
  return AddTransportOffer(ctx);
}

bool BuildDataOffer(const SectionContext& ctx,
                    const std::vector<DataCodec>& call_codecs) {
  bool sctp = ctx.session->data_channel_kind == 2;
  if (ctx.session->data_channel_kind == 0 && ctx.current_content &&
      ctx.current_content->media_description())
    sctp = ctx.current_content->media_description()->protocol ==
           kMediaProtocolSctp;
  const bool secure = ctx.factory->transport_factory &&
                      ctx.factory->transport_factory->secure() != 0;
  auto description = std::make_unique<DataMediaDescription>();
  SdesPolicy policy = OfferSdesPolicy(ctx);
  std::vector<std::string> suites;
  if (sctp) {
    policy = SdesPolicy::Disabled;
    description->protocol =
        secure ? kMediaProtocolDtlsSctp : kMediaProtocolSctp;
    description->max_message_size = kSctpMaxReceivedMessageSize;
  } else {
    GetSupportedDataSdesCryptoSuiteNames(ctx.session->crypto_options, &suites);
  }
  description->codecs = call_codecs;
  description->use_sctpmap = true;
  description->rtcp_mux = ctx.session->use_rtcp_mux;
  description->rtp_header_extensions.clear();
  description->rtp_header_extensions_set = true;
  AddSenderStreams(ctx.section->senders, ctx.session->cname,
                   ctx.current_streams, description.get());
  AddSimulcastToDescription(*ctx.section, description.get());
  if (!OfferCryptoStep(ctx, policy, suites, description.get()))
    return false;
  if (sctp) {
    ctx.description->AddContent(ctx.section->mid, CONTENT_PROTOCOL_SCTP, false,
                                std::move(description));
  } else {
    description->bandwidth = kRtpDataMaxBandwidth;
    ChooseRtpProtocol(secure, description.get());
    ctx.description->AddContent(ctx.section->mid, CONTENT_PROTOCOL_RTP,
                                ctx.section->stopped, std::move(description));
  }
  return AddTransportOffer(ctx);
}

MediaDirection AnswerDirection(MediaDirection offered, MediaDirection wanted) {
  return RtpTransceiverDirectionFromSendRecv(
      RtpTransceiverDirectionHasRecv(offered) &&
          RtpTransceiverDirectionHasSend(wanted),
      RtpTransceiverDirectionHasSend(offered) &&
          RtpTransceiverDirectionHasRecv(wanted));
}

// True when one of the codecs carries media: redundancy, FEC, RTX, comfort
// noise and DTMF formats only travel beside a media codec, so a section that
// has none of those cannot be received or sent.
template <class C>
bool HasPrimaryCodec(const std::vector<C>& codecs) {
  static const char* const kAuxiliaryCodecNames[] = {
      "red", "rtx", "ulpfec", "flexfec-03", "kvfec", "CN", "telephone-event"};
  for (const C& codec : codecs) {
    bool auxiliary = false;
    for (const char* name : kAuxiliaryCodecNames)
      auxiliary |= absl::EqualsIgnoreCase(codec.name, name);
    if (!auxiliary)
      return true;
  }
  return false;
}

// A section the answer rejects: port 0 (written from `rejected`), the
// offered formats so that the format list and its rtpmap lines stay valid,
// direction inactive, and nothing that would start media (no streams,
// simulcast, header extensions or keys).
template <class D, class C>
void MakeRejectedSection(const std::vector<C>& offered_codecs, D* description) {
  description->codecs = offered_codecs;
  description->direction = MD_INACTIVE;
  description->streams.clear();
  description->receive_rid_stream.reset();
  description->SetSimulcast(SimulcastSpec());
  description->rtp_header_extensions.clear();
  description->cryptos.clear();
  description->bandwidth = -1;
}

template <class D, class C>
bool BuildAnswerSection(const SectionContext& ctx,
                        const std::vector<C>& local_codecs,
                        const std::vector<RtpExtension>& local_extensions,
                        MediaType type) {
  const MediaDescription* offered = ctx.offered_content->media_description();
  if (!ctx.factory->transport_factory || !offered)
    return false;
  std::unique_ptr<TransportDescription> transport = CreateTransportAnswer(ctx);
  if (!transport) {
    PC_LOG(kMediaSessionLog, LS_ERROR)
        << "Failed to create transport answer, content name="
        << ctx.section->mid;
    return false;
  }
  const bool bundle_enabled =
      ctx.offer->HasGroup(GROUP_TYPE_BUNDLE) && ctx.session->use_bundle;
  SdesPolicy policy = HasFingerprint(transport.get())
                          ? SdesPolicy::Disabled
                          : ctx.factory->sdes_policy;
  auto description = std::make_unique<D>();
  const std::vector<C>* offered_codecs = CodecsOf<C>(offered);
  if (offered_codecs) {
    NegotiateAnswerCodecsImpl(local_codecs, *offered_codecs,
                              &description->codecs,
                              ctx.factory->negotiate_h264_limits);
  }
  description->protocol = offered->protocol;
  description->extmap_mixed_mode = offered->extmap_mixed_mode;
  NegotiateHeaderExtensions(local_extensions, offered->rtp_header_extensions,
                            ctx.factory->encrypted_rtp_header_extensions,
                            &description->rtp_header_extensions);
  description->rtp_header_extensions_set = true;
  description->rtcp_mux = ctx.session->use_rtcp_mux && offered->rtcp_mux;
  if (type == MEDIA_TYPE_VIDEO)
    description->rtcp_reduced_size = offered->rtcp_reduced_size;
  if (policy != SdesPolicy::Disabled) {
    CryptoAttribute crypto;
    if (SelectCrypto(*offered, bundle_enabled, ctx.session->crypto_options,
                     &crypto)) {
      if (const std::vector<CryptoAttribute>* current =
              GetCryptosOfContent(ctx.current_content)) {
        FindMatchingCrypto(*current, crypto, &crypto);
      }
      description->cryptos.push_back(crypto);
    }
    if (policy == SdesPolicy::Required && description->cryptos.empty()) {
      PC_LOG(kMediaSessionLog, LS_ERROR)
          << "SDES crypto required but none selected for section "
          << ctx.section->mid;
      return false;
    }
  }
  AddSenderStreams(ctx.section->senders, ctx.session->cname,
                   ctx.current_streams, description.get());
  AddSimulcastToDescription(*ctx.section, description.get());
  description->direction =
      AnswerDirection(offered->direction, ctx.section->direction);

  const TransportDescription* secure_source =
      ctx.bundle_transport ? &ctx.bundle_transport->description
                           : transport.get();
  const bool secure = HasFingerprint(secure_source);
  bool rejected = ctx.section->stopped || ctx.offered_content->rejected ||
                  !IsAnswerProtocolAcceptable(type, offered->protocol, secure);
  if (type == MEDIA_TYPE_DATA && ctx.session->data_channel_kind == 0)
    rejected = true;
  if (type != MEDIA_TYPE_DATA && !HasPrimaryCodec(description->codecs)) {
    if (!rejected) {
      PC_LOG(kMediaSessionLog, LS_WARNING)
          << "No offered codec of section '" << ctx.section->mid
          << "' is supported: the section is rejected.";
    }
    rejected = true;
    if (offered_codecs)
      MakeRejectedSection(*offered_codecs, description.get());
  }
  if (!rejected) {
    if (type == MEDIA_TYPE_VIDEO)
      description->bandwidth = -1;
    else if (type == MEDIA_TYPE_DATA)
      description->bandwidth = kRtpDataMaxBandwidth;
  }
  ctx.description->AddTransport(ContentTransport(ctx.section->mid, *transport));
  if (rejected) {
    if (type == MEDIA_TYPE_AUDIO) {
      PC_LOG(kMediaSessionLog, LS_INFO)
          << "Audio m= section '" << ctx.section->mid
          << "' being rejected in answer.";
    } else if (type == MEDIA_TYPE_VIDEO) {
      PC_LOG(kMediaSessionLog, LS_INFO)
          << "Video m= section '" << ctx.section->mid
          << "' being rejected in answer.";
    } else {
      PC_LOG(kMediaSessionLog, LS_INFO)
          << "Data is not supported in the answer.";
    }
  }
  ctx.description->AddContent(ctx.section->mid, ctx.offered_content->protocol,
                              rejected, std::move(description));
  return true;
}

bool BuildDataAnswer(const SectionContext& ctx,
                     const std::vector<DataCodec>& call_codecs) {
  if (!BuildAnswerSection<DataMediaDescription, DataCodec>(
          ctx, call_codecs, std::vector<RtpExtension>(), MEDIA_TYPE_DATA))
    return false;
  SessionContent& added = ctx.description->contents().back();
  const DataMediaDescription* offered =
      ctx.offered_content->media_description()->ToData();
  if (DataMediaDescription* data = added.media_description()->ToData()) {
    data->use_sctpmap = offered ? offered->use_sctpmap : false;
    if (!added.rejected && data->protocol.find("SCTP") != std::string::npos)
      data->max_message_size = kSctpMaxReceivedMessageSize;
  }
  return true;
}

}  // namespace media_session_internal

namespace msi = media_session_internal;

// ---------------------------------------------------------------------------
// Options records.

void MediaSectionOptions::AddSender(
    const std::string& track_id,
    const std::vector<std::string>& stream_ids) {
  AddSenderInternal(track_id, stream_ids, {}, SimulcastEntryList(), 1);
}

void MediaSectionOptions::AddSenderWithStream(const std::string& track_id,
                                              const std::string& stream_id) {
  AddSender(track_id, std::vector<std::string>{stream_id});
}

void MediaSectionOptions::AddSenderInternal(
    const std::string& track_id,
    const std::vector<std::string>& stream_ids,
    const std::vector<RidDescription>& rids,
    const SimulcastEntryList& simulcast_layers,
    int32_t simulcast_layer_count) {
  LocalSenderOptions sender;
  sender.track_id = track_id;
  sender.stream_ids = stream_ids;
  sender.rids = rids;
  sender.simulcast_layers = simulcast_layers;
  sender.simulcast_layer_count = simulcast_layer_count;
  senders.push_back(sender);
}

bool MediaSessionOptions::HasMediaSection(MediaType type) const {
  for (const MediaSectionOptions& s : sections) {
    if (s.type == type)
      return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Used ids.

bool UsedIdSet::ClaimId(int* id) {
  int value = *id;
  if (value > max_id_ || value < min_id_)
    return true;
  if (used_.count(value)) {
    int candidate = next_id_;
    while (candidate >= min_id_ && used_.count(candidate)) {
      --candidate;
      next_id_ = candidate;
    }
    if (candidate < min_id_) {
      // Every id of the range is taken: no duplicate, no id outside it.
      PC_LOG(msi::kMediaSessionLog, LS_WARNING)
          << "No free id left in range " << min_id_ << "-" << max_id_
          << " for duplicate id " << value << "; leaving it out.";
      return false;
    }
    PC_LOG(msi::kMediaSessionLog, LS_WARNING)
        << "Duplicate id found. Reassigning from " << value << " to "
        << candidate;
    *id = candidate;
    value = candidate;
  }
  used_.insert(value);
  return true;
}

// ---------------------------------------------------------------------------
// Section rules.

bool HasRtpProtocol(const std::string& protocol) {
  return protocol.empty() || protocol.find("RTP/") != std::string::npos;
}

bool IsRtpOrSctpContent(const SessionContent* content) {
  return content && (content->protocol == CONTENT_PROTOCOL_RTP ||
                     content->protocol == CONTENT_PROTOCOL_SCTP);
}

void ChooseRtpProtocol(bool secure_transport, MediaDescription* description) {
  if (!description->cryptos.empty())
    description->protocol = msi::kMediaProtocolSavpf;
  else if (secure_transport)
    description->protocol = msi::kMediaProtocolDtlsSavpf;
  else
    description->protocol = msi::kMediaProtocolAvpf;
}

bool IsAnswerProtocolAcceptable(MediaType type,
                                const std::string& protocol,
                                bool secure) {
  if (protocol.empty())
    return true;
  static const char* const kDataSecure[] = {"DTLS/SCTP",
                                            "UDP/DTLS/SCTP",
                                            "TCP/DTLS/SCTP",
                                            "UDP/TLS/RTP/SAVPF",
                                            "TCP/TLS/RTP/SAVPF",
                                            "UDP/TLS/RTP/SAVP",
                                            "TCP/TLS/RTP/SAVP",
                                            "RTP/SAVPF",
                                            "RTP/AVPF",
                                            "RTP/SAVP",
                                            "RTP/AVP"};
  static const char* const kDataPlain[] = {"SCTP", "RTP/SAVPF", "RTP/AVPF",
                                           "RTP/SAVP", "RTP/AVP"};
  static const char* const kMediaSecure[] = {
      "UDP/TLS/RTP/SAVPF", "TCP/TLS/RTP/SAVPF",
      "UDP/TLS/RTP/SAVP",  "TCP/TLS/RTP/SAVP",
      "RTP/SAVPF",         "RTP/AVPF",
      "RTP/SAVP",          "RTP/AVP"};
  static const char* const kMediaPlain[] = {"RTP/SAVPF", "RTP/AVPF", "RTP/SAVP",
                                            "RTP/AVP"};
  auto in = [&protocol](const char* const* begin, const char* const* end) {
    for (const char* const* p = begin; p != end; ++p) {
      if (protocol == *p)
        return true;
    }
    return false;
  };
  if (type == MEDIA_TYPE_DATA) {
    return secure ? in(std::begin(kDataSecure), std::end(kDataSecure))
                  : in(std::begin(kDataPlain), std::end(kDataPlain));
  }
  return secure ? in(std::begin(kMediaSecure), std::end(kMediaSecure))
                : in(std::begin(kMediaPlain), std::end(kMediaPlain));
}

ActiveContents GetActiveContents(const SessionDescription* current,
                                 const MediaSessionOptions& options) {
  ActiveContents active;
  if (!current)
    return active;
  const std::vector<SessionContent>& contents = current->contents();
  for (size_t i = 0; i < contents.size() && i < options.sections.size(); ++i) {
    const SessionContent& content = contents[i];
    if (!content.rejected && !options.sections[i].stopped &&
        content.name == options.sections[i].mid && content.media_description())
      active.push_back(&content);
  }
  return active;
}

// ---------------------------------------------------------------------------
// Codecs.

bool IsRtxCodec(const Codec& codec) {
  return absl::EqualsIgnoreCase(codec.name, msi::kRtxCodecName);
}

bool FindCodecMatch(const std::vector<AudioCodec>& list1,
                    const std::vector<AudioCodec>& list2,
                    const AudioCodec& codec,
                    AudioCodec* found) {
  return msi::FindCodecMatchImpl(list1, list2, codec, found);
}
bool FindCodecMatch(const std::vector<VideoCodec>& list1,
                    const std::vector<VideoCodec>& list2,
                    const VideoCodec& codec,
                    VideoCodec* found) {
  return msi::FindCodecMatchImpl(list1, list2, codec, found);
}
bool FindCodecMatch(const std::vector<DataCodec>& list1,
                    const std::vector<DataCodec>& list2,
                    const DataCodec& codec,
                    DataCodec* found) {
  return msi::FindCodecMatchImpl(list1, list2, codec, found);
}

void MergeCodecLists(const std::vector<AudioCodec>& reference,
                     std::vector<AudioCodec>* codecs,
                     UsedIdSet* used_ids) {
  msi::MergeCodecListsImpl(reference, codecs, used_ids);
}
void MergeCodecLists(const std::vector<VideoCodec>& reference,
                     std::vector<VideoCodec>* codecs,
                     UsedIdSet* used_ids) {
  msi::MergeCodecListsImpl(reference, codecs, used_ids);
}
void MergeCodecLists(const std::vector<DataCodec>& reference,
                     std::vector<DataCodec>* codecs,
                     UsedIdSet* used_ids) {
  msi::MergeCodecListsImpl(reference, codecs, used_ids);
}

void NegotiateAnswerCodecs(const std::vector<AudioCodec>& local,
                           const std::vector<AudioCodec>& offered,
                           std::vector<AudioCodec>* out,
                           bool h264_limits) {
  msi::NegotiateAnswerCodecsImpl(local, offered, out, h264_limits);
}
void NegotiateAnswerCodecs(const std::vector<VideoCodec>& local,
                           const std::vector<VideoCodec>& offered,
                           std::vector<VideoCodec>* out,
                           bool h264_limits) {
  msi::NegotiateAnswerCodecsImpl(local, offered, out, h264_limits);
}
void NegotiateAnswerCodecs(const std::vector<DataCodec>& local,
                           const std::vector<DataCodec>& offered,
                           std::vector<DataCodec>* out,
                           bool h264_limits) {
  msi::NegotiateAnswerCodecsImpl(local, offered, out, h264_limits);
}

void StripComfortNoiseCodecs(std::vector<AudioCodec>* codecs) {
  codecs->erase(std::remove_if(codecs->begin(), codecs->end(),
                               [](const AudioCodec& c) {
                                 return absl::EqualsIgnoreCase(
                                     c.name, msi::kComfortNoiseCodecName);
                               }),
                codecs->end());
}

void FilterDataCodecsByTransport(std::vector<DataCodec>* codecs, bool sctp) {
  const char* drop =
      sctp ? msi::kGoogleRtpDataCodecName : msi::kGoogleSctpDataCodecName;
  codecs->erase(std::remove_if(codecs->begin(), codecs->end(),
                               [drop](const DataCodec& c) {
                                 return absl::EqualsIgnoreCase(c.name, drop);
                               }),
                codecs->end());
}

bool LevelAsymmetryAllowed(const CodecParameterMap& params) {
  auto it = params.find("level-asymmetry-allowed");
  return it != params.end() && it->second == "1";
}

void NegotiateH264Limit(const std::string& name,
                        const CodecParameterMap& local,
                        const CodecParameterMap& remote,
                        CodecParameterMap* out) {
  auto read = [&name](const CodecParameterMap& params, long long* value) {
    auto it = params.find(name);
    if (it == params.end())
      return false;
    // Not a positive number: counts as absent.
    return msi::ParseLeadingInt(it->second, value) && *value > 0;
  };
  long long l = 0;
  long long r = 0;
  const bool has_l = read(local, &l);
  const bool has_r = read(remote, &r);
  if (!has_l && !has_r) {
    // Neither side gives a usable limit; never answer with an unusable one.
    out->erase(name);
    return;
  }
  long long result;
  if (!has_r)
    result = l;
  else if (!has_l)
    result = r;
  else if (LevelAsymmetryAllowed(local) && LevelAsymmetryAllowed(remote))
    result = l;
  else
    result = std::min(l, r);
  if (result > std::numeric_limits<uint32_t>::max())
    result = std::numeric_limits<uint32_t>::max();
  (*out)[name] = std::to_string(result);
}

// ---------------------------------------------------------------------------
// Header extensions.

bool FindByUriAndEncryption(const std::vector<RtpExtension>& list,
                            const RtpExtension& extension,
                            RtpExtension* found) {
  for (const RtpExtension& e : list) {
    if (e.uri == extension.uri && e.encrypt == extension.encrypt) {
      if (found)
        *found = e;
      return true;
    }
  }
  return false;
}

void MergeHeaderExtensions(const std::vector<RtpExtension>& reference,
                           std::vector<RtpExtension>* out,
                           std::vector<RtpExtension>* all_regular,
                           std::vector<RtpExtension>* all_encrypted,
                           UsedIdSet* used_ids) {
  for (const RtpExtension& ext : reference) {
    if (FindByUriAndEncryption(*out, ext, nullptr))
      continue;
    std::vector<RtpExtension>* shared =
        ext.encrypt ? all_encrypted : all_regular;
    RtpExtension existing;
    if (FindByUriAndEncryption(*shared, ext, &existing)) {
      out->push_back(existing);
      continue;
    }
    RtpExtension copy = ext;
    if (!used_ids->Claim(&copy))
      continue;
    shared->push_back(copy);
    out->push_back(copy);
  }
}

void AddEncryptedHeaderExtensions(std::vector<RtpExtension>* extensions,
                                  std::vector<RtpExtension>* all_encrypted,
                                  UsedIdSet* used_ids) {
  std::vector<RtpExtension> taken;
  const std::vector<RtpExtension> entry = *extensions;
  for (const RtpExtension& ext : entry) {
    if (ext.encrypt || !RtpExtension::IsEncryptionSupported(ext.uri))
      continue;
    if (FindByUriAndEncryption(*extensions, RtpExtension(ext.uri, 0, true),
                               nullptr) ||
        FindByUriAndEncryption(taken, RtpExtension(ext.uri, 0, true), nullptr))
      continue;
    if (const RtpExtension* shared =
            RtpExtension::FindByUri(*all_encrypted, ext.uri)) {
      taken.push_back(*shared);
      continue;
    }
    RtpExtension copy(ext.uri, ext.id, true);
    if (!used_ids->Claim(&copy))
      continue;
    all_encrypted->push_back(copy);
    taken.push_back(copy);
  }
  extensions->insert(extensions->end(), taken.begin(), taken.end());
}

void NegotiateHeaderExtensions(const std::vector<RtpExtension>& local,
                               const std::vector<RtpExtension>& offered,
                               bool prefer_encrypted,
                               std::vector<RtpExtension>* out) {
  for (const RtpExtension& ours : local) {
    const RtpExtension* pick = nullptr;
    const RtpExtension* last_plain = nullptr;
    for (const RtpExtension& theirs : offered) {
      if (theirs.uri != ours.uri)
        continue;
      if (!prefer_encrypted) {
        pick = &theirs;
        break;
      }
      if (theirs.encrypt) {
        pick = &theirs;
        break;
      }
      last_plain = &theirs;
    }
    if (!pick)
      pick = last_plain;
    if (pick)
      out->push_back(*pick);
  }
}

// ---------------------------------------------------------------------------
// SDES crypto.

void GetSupportedAudioSdesCryptoSuiteNames(const CryptoOptions& options,
                                           std::vector<std::string>* names) {
  msi::GetSdesCryptoSuiteNames(options.SupportedSrtpSuites(), names);
}

void GetSupportedVideoSdesCryptoSuiteNames(const CryptoOptions& options,
                                           std::vector<std::string>* names) {
  CryptoOptions no_short_tag = options;
  no_short_tag.aes128_sha1_32_suite = false;
  msi::GetSdesCryptoSuiteNames(no_short_tag.SupportedSrtpSuites(), names);
}

void GetSupportedDataSdesCryptoSuiteNames(const CryptoOptions& options,
                                          std::vector<std::string>* names) {
  GetSupportedVideoSdesCryptoSuiteNames(options, names);
}

bool CreateCryptoAttribute(int tag,
                           const std::string& suite,
                           CryptoAttribute* out) {
  int key_len = 0;
  int salt_len = 0;
  if (!rtc::GetSrtpKeyAndSaltLengths(rtc::SrtpCryptoSuiteFromName(suite),
                                     &key_len, &salt_len))
    return false;
  std::string master_key;
  // The secure random source; the key never reaches a log line.
  if (!rtc::CreateRandomData(static_cast<size_t>(key_len + salt_len),
                             &master_key))
    return false;
  std::string encoded;
  rtc::Base64::EncodeFromArray(master_key.data(), master_key.size(), &encoded);
  std::fill(master_key.begin(), master_key.end(), '\0');
  out->tag = tag;
  out->crypto_suite = suite;
  out->key_params = "inline:" + encoded;
  out->session_params.clear();
  return true;
}

bool CreateMediaCryptos(const std::vector<std::string>& suites,
                        MediaDescription* description) {
  std::vector<CryptoAttribute> made;
  for (size_t i = 0; i < suites.size(); ++i) {
    CryptoAttribute crypto;
    if (!CreateCryptoAttribute(static_cast<int>(i), suites[i], &crypto))
      return false;
    made.push_back(crypto);
  }
  description->cryptos.insert(description->cryptos.end(), made.begin(),
                              made.end());
  return true;
}

bool FindMatchingCrypto(const std::vector<CryptoAttribute>& cryptos,
                        const CryptoAttribute& crypto,
                        CryptoAttribute* out) {
  for (const CryptoAttribute& c : cryptos) {
    if (c.tag == crypto.tag && c.crypto_suite == crypto.crypto_suite) {
      *out = c;
      return true;
    }
  }
  return false;
}

const std::vector<CryptoAttribute>* GetCryptosOfContent(
    const SessionContent* content) {
  if (!content || !content->media_description())
    return nullptr;
  return &content->media_description()->cryptos;
}

bool SelectCrypto(const MediaDescription& offered,
                  bool bundle,
                  const CryptoOptions& options,
                  CryptoAttribute* out) {
  const bool audio = offered.Type() == MEDIA_TYPE_AUDIO;
  for (const CryptoAttribute& c : offered.cryptos) {
    const std::string& name = c.crypto_suite;
    if ((options.gcm_suites &&
         (name == rtc::kCsAeadAes256Gcm || name == rtc::kCsAeadAes128Gcm)) ||
        name == rtc::kCsAesCm128HmacSha1_80 ||
        (!bundle && audio && options.aes128_sha1_32_suite &&
         name == rtc::kCsAesCm128HmacSha1_32)) {
      return CreateCryptoAttribute(c.tag, name, out);
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// Streams.

void AddSenderStreams(const std::vector<LocalSenderOptions>& senders,
                      const std::string& cname,
                      std::vector<StreamParams>* current_streams,
                      MediaDescription* description) {
  msi::AddSenderStreamsOfKind(senders, cname, current_streams, description);
}

bool AddFecFrSsrc(StreamParams* stream,
                  uint32_t media_ssrc,
                  uint32_t fec_ssrc) {
  return stream->AddSecondarySsrc(kFecFrSsrcGroupSemantics, media_ssrc,
                                  fec_ssrc);
}

StreamParams CreateSsrcStream(const LocalSenderOptions& sender,
                              const std::string& cname,
                              const std::vector<StreamParams>& current_streams,
                              bool with_rtx,
                              bool with_flexfec) {
  StreamParams stream;
  stream.id = sender.track_id;
  msi::SsrcGenerator generator(current_streams);
  for (int32_t i = 0; i < sender.simulcast_layer_count; ++i)
    stream.ssrcs.push_back(generator.Generate());
  const std::vector<uint32_t> media = stream.ssrcs;
  if (sender.simulcast_layer_count > 1)
    stream.ssrc_groups.push_back(SsrcGroup(kSimSsrcGroupSemantics, media));
  if (with_rtx) {
    for (uint32_t ssrc : media)
      stream.AddSecondarySsrc(kFidSsrcGroupSemantics, ssrc,
                              generator.Generate());
  }
  if (with_flexfec) {
    if (media.size() == 1) {
      AddFecFrSsrc(&stream, media[0], generator.Generate());
    } else if (media.size() > 1) {
      PC_LOG(msi::kMediaSessionLog, LS_WARNING)
          << "Our FlexFEC implementation only supports protecting a single "
             "media streams. This session has multiple media streams "
             "however, so no FlexFEC SSRC will be generated.";
    }
  }
  stream.cname = cname;
  stream.set_stream_ids(sender.stream_ids);
  stream.content_type = sender.content_type;
  return stream;
}

void AddSimulcastToDescription(const MediaSectionOptions& section,
                               MediaDescription* description) {
  bool any_rid = false;
  for (const StreamParams& s : description->streams) {
    if (!s.rids.empty())
      any_rid = true;
  }
  if (!any_rid || description->streams.front().rids.size() < 2)
    return;
  StreamParams receive;
  receive.rids = section.receive_rids;
  description->receive_rid_stream = receive;
  SimulcastSpec spec;
  if (!section.senders.empty())
    spec.send = section.senders.front().simulcast_layers;
  spec.receive = section.receive_simulcast_layers;
  description->SetSimulcast(spec);
}

// ---------------------------------------------------------------------------
// BUNDLE.

bool UpdateTransportInfoForBundle(const ContentGroup& group,
                                  SessionDescription* description) {
  if (!description || !group.FirstContentName())
    return false;
  const std::string first = *group.FirstContentName();
  const ContentTransport* selected = description->GetTransportByName(first);
  if (!selected)
    return false;
  const std::string ufrag = selected->description.ice_ufrag;
  const std::string pwd = selected->description.ice_pwd;
  const ConnectionRole role = selected->description.connection_role;
  for (const std::string& name : group.content_names()) {
    if (name == first)
      continue;
    ContentTransport* t = description->GetTransportByName(name);
    if (!t)
      continue;
    t->description.ice_ufrag = ufrag;
    t->description.ice_pwd = pwd;
    t->description.connection_role = role;
  }
  return true;
}

bool UpdateCryptoParamsForBundle(const ContentGroup& group,
                                 SessionDescription* description) {
  if (!description || !group.FirstContentName())
    return false;
  std::vector<std::string> rtp_names;
  for (const std::string& name : group.content_names()) {
    const SessionContent* content = description->GetContentByName(name);
    if (content && content->media_description() &&
        HasRtpProtocol(content->media_description()->protocol))
      rtp_names.push_back(name);
  }
  bool crypto_needed = false;
  std::vector<CryptoAttribute> common;
  for (size_t i = 0; i < rtp_names.size(); ++i) {
    const ContentTransport* t = description->GetTransportByName(rtp_names[i]);
    if (!t || !t->description.identity_fingerprint)
      crypto_needed = true;
    const std::vector<CryptoAttribute>& cryptos =
        description->GetContentByName(rtp_names[i])
            ->media_description()
            ->cryptos;
    if (i == 0) {
      common = cryptos;
      if (common.empty())
        return true;
      continue;
    }
    common.erase(std::remove_if(common.begin(), common.end(),
                                [&cryptos](const CryptoAttribute& c) {
                                  for (const CryptoAttribute& o : cryptos) {
                                    if (o.crypto_suite == c.crypto_suite)
                                      return false;
                                  }
                                  return true;
                                }),
                 common.end());
  }
  if (common.empty() && crypto_needed)
    return false;
  for (const std::string& name : rtp_names) {
    SessionContent* content = description->GetContentByName(name);
    if (IsRtpOrSctpContent(content))
      content->media_description()->cryptos = common;
  }
  return true;
}

// ---------------------------------------------------------------------------
// The factory.

MediaSessionFactory::MediaSessionFactory(
    TransportDescriptionFactory* transport_factory)
    : transport_factory(transport_factory) {}

MediaSessionFactory::~MediaSessionFactory() = default;

void MediaSessionFactory::SetAudioCodecs(
    const std::vector<AudioCodec>& send_codecs,
    const std::vector<AudioCodec>& recv_codecs) {
  audio_send_codecs = send_codecs;
  audio_recv_codecs = recv_codecs;
  ComputeAudioCodecs();
}

void MediaSessionFactory::ComputeAudioCodecs() {
  audio_sendrecv_codecs.clear();
  all_audio_codecs.clear();
  all_audio_codecs = audio_send_codecs;
  for (const AudioCodec& c : audio_recv_codecs) {
    if (!FindCodecMatch(audio_recv_codecs, audio_send_codecs, c, nullptr))
      all_audio_codecs.push_back(c);
  }
  NegotiateAnswerCodecs(audio_recv_codecs, audio_send_codecs,
                        &audio_sendrecv_codecs, negotiate_h264_limits);
}

const std::vector<AudioCodec>&
MediaSessionFactory::AudioCodecsForOfferDirection(
    MediaDirection direction) const {
  switch (direction) {
    case MD_SENDONLY:
      return audio_send_codecs;
    case MD_RECVONLY:
      return audio_recv_codecs;
    default:
      return audio_sendrecv_codecs;
  }
}

const std::vector<AudioCodec>&
MediaSessionFactory::AudioCodecsForAnswerDirection(
    MediaDirection offered_direction,
    MediaDirection answer_direction) const {
  switch (answer_direction) {
    case MD_SENDONLY:
      return audio_send_codecs;
    case MD_RECVONLY:
      return audio_recv_codecs;
    default:
      return AudioCodecsForOfferDirection(
          RtpTransceiverDirectionReversed(offered_direction));
  }
}

std::vector<RtpExtension> MediaSessionFactory::AudioRtpHeaderExtensions()
    const {
  std::vector<RtpExtension> list = audio_rtp_extensions;
  if (unified_plan) {
    list.emplace_back(RtpExtension::kMidUri, 9);
    list.emplace_back(RtpExtension::kRidUri, 13);
    list.emplace_back(RtpExtension::kRepairedRidUri, 14);
  }
  return list;
}

std::vector<RtpExtension> MediaSessionFactory::VideoRtpHeaderExtensions()
    const {
  std::vector<RtpExtension> list = video_rtp_extensions;
  if (unified_plan) {
    list.emplace_back(RtpExtension::kMidUri, 9);
    list.emplace_back(RtpExtension::kRidUri, 13);
    list.emplace_back(RtpExtension::kRepairedRidUri, 14);
  }
  return list;
}

namespace media_session_internal {

void MergeActiveContentCodecs(const ActiveContents& active,
                              std::vector<AudioCodec>* audio,
                              std::vector<VideoCodec>* video,
                              std::vector<DataCodec>* data,
                              UsedIdSet* used_ids) {
  for (const SessionContent* content : active) {
    const MediaDescription* d = content->media_description();
    if (const AudioMediaDescription* a = d->ToAudio())
      MergeCodecLists(a->codecs, audio, used_ids);
    else if (const VideoMediaDescription* v = d->ToVideo())
      MergeCodecLists(v->codecs, video, used_ids);
    else if (const DataMediaDescription* dd = d->ToData())
      MergeCodecLists(dd->codecs, data, used_ids);
  }
}

template <class C>
void FilterOfferedCodecs(const std::vector<C>& offered,
                         const std::vector<C>& supported,
                         std::vector<C>* filtered) {
  for (const C& c : offered) {
    if (!FindCodecMatchImpl(offered, *filtered, c, static_cast<C*>(nullptr)) &&
        FindCodecMatchImpl(offered, supported, c, static_cast<C*>(nullptr)))
      filtered->push_back(c);
  }
}

}  // namespace media_session_internal

void MediaSessionFactory::BuildOfferCodecLists(
    const ActiveContents& active,
    std::vector<AudioCodec>* audio,
    std::vector<VideoCodec>* video,
    std::vector<DataCodec>* data) const {
  UsedIdSet used_ids(kDynamicPayloadTypeMin, kDynamicPayloadTypeMax);
  msi::MergeActiveContentCodecs(active, audio, video, data, &used_ids);
  MergeCodecLists(all_audio_codecs, audio, &used_ids);
  MergeCodecLists(video_codecs, video, &used_ids);
  MergeCodecLists(data_codecs, data, &used_ids);
}

void MediaSessionFactory::BuildAnswerCodecLists(
    const ActiveContents& active,
    const SessionDescription& remote_offer,
    std::vector<AudioCodec>* audio,
    std::vector<VideoCodec>* video,
    std::vector<DataCodec>* data) const {
  UsedIdSet used_ids(kDynamicPayloadTypeMin, kDynamicPayloadTypeMax);
  msi::MergeActiveContentCodecs(active, audio, video, data, &used_ids);
  std::vector<AudioCodec> filtered_audio;
  std::vector<VideoCodec> filtered_video;
  std::vector<DataCodec> filtered_data;
  for (const SessionContent& content : remote_offer.contents()) {
    const MediaDescription* d = content.media_description();
    if (!d)
      continue;
    if (const AudioMediaDescription* a = d->ToAudio())
      msi::FilterOfferedCodecs(a->codecs, all_audio_codecs, &filtered_audio);
    else if (const VideoMediaDescription* v = d->ToVideo())
      msi::FilterOfferedCodecs(v->codecs, video_codecs, &filtered_video);
    else if (const DataMediaDescription* dd = d->ToData())
      msi::FilterOfferedCodecs(dd->codecs, data_codecs, &filtered_data);
  }
  MergeCodecLists(filtered_audio, audio, &used_ids);
  MergeCodecLists(filtered_video, video, &used_ids);
  MergeCodecLists(filtered_data, data, &used_ids);
}

void MediaSessionFactory::BuildOfferHeaderExtensions(
    const ActiveContents& active,
    std::vector<RtpExtension>* audio,
    std::vector<RtpExtension>* video) const {
  UsedIdSet used_ids(kOneByteHeaderExtensionIdMin,
                     kOneByteHeaderExtensionIdMax);
  std::vector<RtpExtension> all_regular;
  std::vector<RtpExtension> all_encrypted;
  for (const SessionContent* content : active) {
    const MediaDescription* d = content->media_description();
    if (d->Type() == MEDIA_TYPE_AUDIO) {
      MergeHeaderExtensions(d->rtp_header_extensions, audio, &all_regular,
                            &all_encrypted, &used_ids);
    } else if (d->Type() == MEDIA_TYPE_VIDEO) {
      MergeHeaderExtensions(d->rtp_header_extensions, video, &all_regular,
                            &all_encrypted, &used_ids);
    }
  }
  MergeHeaderExtensions(AudioRtpHeaderExtensions(), audio, &all_regular,
                        &all_encrypted, &used_ids);
  MergeHeaderExtensions(VideoRtpHeaderExtensions(), video, &all_regular,
                        &all_encrypted, &used_ids);
  if (encrypted_rtp_header_extensions && active.empty()) {
    AddEncryptedHeaderExtensions(audio, &all_encrypted, &used_ids);
    AddEncryptedHeaderExtensions(video, &all_encrypted, &used_ids);
  }
}

std::unique_ptr<SessionDescription> MediaSessionFactory::CreateOffer(
    const MediaSessionOptions& options,
    const SessionDescription* current_description) const {
  PooledIceCredentials ice_credentials(options.ice_credential_pool);
  const ActiveContents active = GetActiveContents(current_description, options);
  std::vector<StreamParams> current_streams;
  for (const SessionContent* content : active) {
    for (const StreamParams& s : content->media_description()->streams)
      current_streams.push_back(s);
  }

  std::vector<AudioCodec> audio_codecs;
  std::vector<VideoCodec> video_codecs_call;
  std::vector<DataCodec> data_codecs_call;
  BuildOfferCodecLists(active, &audio_codecs, &video_codecs_call,
                       &data_codecs_call);
  if (!options.voice_activity_detection)
    StripComfortNoiseCodecs(&audio_codecs);
  FilterDataCodecsByTransport(&data_codecs_call,
                              options.data_channel_kind == 2);

  std::vector<RtpExtension> audio_extensions;
  std::vector<RtpExtension> video_extensions;
  BuildOfferHeaderExtensions(active, &audio_extensions, &video_extensions);

  auto offer = std::make_unique<SessionDescription>();
  for (size_t i = 0; i < options.sections.size(); ++i) {
    const MediaSectionOptions& section = options.sections[i];
    msi::SectionContext ctx;
    ctx.factory = this;
    ctx.section = &section;
    ctx.session = &options;
    ctx.current_description = current_description;
    if (current_description && i < current_description->contents().size())
      ctx.current_content = &current_description->contents()[i];
    ctx.index = i;
    ctx.current_streams = &current_streams;
    ctx.description = offer.get();
    ctx.ice_credentials = &ice_credentials;
    bool ok = true;
    std::vector<std::string> suites;
    switch (section.type) {
      case MEDIA_TYPE_AUDIO:
        GetSupportedAudioSdesCryptoSuiteNames(options.crypto_options, &suites);
        ok = msi::BuildRtpMediaOffer<AudioMediaDescription>(
            ctx, AudioCodecsForOfferDirection(section.direction), audio_codecs,
            audio_extensions, suites);
        break;
      case MEDIA_TYPE_VIDEO:
        GetSupportedVideoSdesCryptoSuiteNames(options.crypto_options, &suites);
        ok = msi::BuildRtpMediaOffer<VideoMediaDescription>(
            ctx, video_codecs, video_codecs_call, video_extensions, suites);
        break;
      case MEDIA_TYPE_DATA:
        ok = msi::BuildDataOffer(ctx, data_codecs_call);
        break;
      default:
        break;
    }
    if (!ok) {
      PC_LOG(msi::kMediaSessionLog, LS_ERROR)
          << "Failed to add section " << section.mid << " to the offer.";
      return nullptr;
    }
  }

  if (options.use_bundle) {
    ContentGroup group(GROUP_TYPE_BUNDLE);
    for (const SessionContent& content : offer->contents()) {
      if (!content.rejected)
        group.AddContentName(content.name);
    }
    if (group.FirstContentName()) {
      offer->AddGroup(group);
      if (!UpdateTransportInfoForBundle(group, offer.get())) {
        PC_LOG(msi::kMediaSessionLog, LS_ERROR)
            << "CreateOffer failed to UpdateTransportInfoForBundle.";
        return nullptr;
      }
      if (!UpdateCryptoParamsForBundle(group, offer.get())) {
        PC_LOG(msi::kMediaSessionLog, LS_ERROR)
            << "CreateOffer failed to UpdateCryptoParamsForBundle.";
        return nullptr;
      }
    }
  }

  offer->set_msid_signaling(
      unified_plan ? (kMsidSignalingMediaSection | kMsidSignalingSsrcAttribute)
                   : kMsidSignalingSsrcAttribute);
  offer->set_extmap_allow_mixed(options.allow_mixed_extmap);
  for (SessionContent& content : offer->contents()) {
    MediaDescription* d = content.media_description();
    if (!d)
      continue;
    if (options.allow_mixed_extmap)
      d->extmap_mixed_mode = EXTMAP_MIXED_SESSION;
    else if (d->extmap_mixed_mode != EXTMAP_MIXED_MEDIA)
      d->extmap_mixed_mode = EXTMAP_MIXED_NONE;
  }
  return offer;
}

std::unique_ptr<SessionDescription> MediaSessionFactory::CreateAnswer(
    const SessionDescription* offer,
    const MediaSessionOptions& options,
    const SessionDescription* current_description) const {
  if (!offer)
    return nullptr;
  if (options.sections.size() != offer->contents().size()) {
    PC_LOG(msi::kMediaSessionLog, LS_ERROR)
        << "CreateAnswer: " << options.sections.size()
        << " section options for an offer of " << offer->contents().size()
        << " sections.";
    return nullptr;
  }
  PooledIceCredentials ice_credentials(options.ice_credential_pool);
  const ActiveContents active = GetActiveContents(current_description, options);
  std::vector<StreamParams> current_streams;
  for (const SessionContent* content : active) {
    for (const StreamParams& s : content->media_description()->streams)
      current_streams.push_back(s);
  }

  std::vector<AudioCodec> audio_codecs;
  std::vector<VideoCodec> video_codecs_call;
  std::vector<DataCodec> data_codecs_call;
  BuildAnswerCodecLists(active, *offer, &audio_codecs, &video_codecs_call,
                        &data_codecs_call);
  if (!options.voice_activity_detection)
    StripComfortNoiseCodecs(&audio_codecs);
  FilterDataCodecsByTransport(&data_codecs_call,
                              options.data_channel_kind == 2);

  auto answer = std::make_unique<SessionDescription>();
  const ContentGroup* offer_bundle = offer->GetGroupByName(GROUP_TYPE_BUNDLE);
  ContentGroup answer_bundle(GROUP_TYPE_BUNDLE);
  std::unique_ptr<ContentTransport> bundle_transport;
  answer->set_extmap_allow_mixed(offer->extmap_allow_mixed());

  for (size_t i = 0; i < options.sections.size(); ++i) {
    const MediaSectionOptions& section = options.sections[i];
    msi::SectionContext ctx;
    ctx.factory = this;
    ctx.section = &section;
    ctx.session = &options;
    ctx.current_description = current_description;
    if (current_description && i < current_description->contents().size())
      ctx.current_content = &current_description->contents()[i];
    ctx.index = i;
    ctx.current_streams = &current_streams;
    ctx.description = answer.get();
    ctx.ice_credentials = &ice_credentials;
    ctx.offered_content = &offer->contents()[i];
    ctx.offer = offer;
    ctx.bundle_transport = bundle_transport.get();
    if (!ctx.offered_content->media_description()) {
      PC_LOG(msi::kMediaSessionLog, LS_ERROR)
          << "CreateAnswer: offered section " << i << " has no description.";
      return nullptr;
    }
    bool ok = false;
    switch (section.type) {
      case MEDIA_TYPE_AUDIO: {
        const MediaDirection direction = msi::AnswerDirection(
            ctx.offered_content->media_description()->direction,
            section.direction);
        std::vector<AudioCodec> local = msi::AnswerLocalCodecs(
            ctx,
            AudioCodecsForAnswerDirection(
                ctx.offered_content->media_description()->direction, direction),
            audio_codecs);
        ok = msi::BuildAnswerSection<AudioMediaDescription>(
            ctx, local, AudioRtpHeaderExtensions(), MEDIA_TYPE_AUDIO);
        break;
      }
      case MEDIA_TYPE_VIDEO: {
        std::vector<VideoCodec> local =
            msi::AnswerLocalCodecs(ctx, video_codecs, video_codecs_call);
        ok = msi::BuildAnswerSection<VideoMediaDescription>(
            ctx, local, VideoRtpHeaderExtensions(), MEDIA_TYPE_VIDEO);
        break;
      }
      case MEDIA_TYPE_DATA:
        ok = msi::BuildDataAnswer(ctx, data_codecs_call);
        break;
      default:
        PC_LOG(msi::kMediaSessionLog, LS_ERROR)
            << "CreateAnswer: section " << i << " has an unknown type.";
        break;
    }
    if (!ok)
      return nullptr;
    const SessionContent& added = answer->contents().back();
    if (!added.rejected && offer_bundle && options.use_bundle &&
        offer_bundle->HasContentName(added.name)) {
      answer_bundle.AddContentName(added.name);
      const ContentTransport* t = answer->GetTransportByName(added.name);
      if (t)
        bundle_transport = std::make_unique<ContentTransport>(*t);
    }
  }

  if (offer_bundle)
    answer->AddGroup(answer_bundle);
  if (answer_bundle.FirstContentName()) {
    if (!UpdateTransportInfoForBundle(answer_bundle, answer.get())) {
      PC_LOG(msi::kMediaSessionLog, LS_ERROR)
          << "CreateAnswer failed to UpdateTransportInfoForBundle.";
      return nullptr;
    }
    if (!UpdateCryptoParamsForBundle(answer_bundle, answer.get())) {
      PC_LOG(msi::kMediaSessionLog, LS_ERROR)
          << "CreateAnswer failed to UpdateCryptoParamsForBundle.";
      return nullptr;
    }
  }

  if (unified_plan) {
    const int offered = offer->msid_signaling();
    if (offered == 0)
      answer->set_msid_signaling(3);
    else if (offered == 3)
      answer->set_msid_signaling(1);
    else
      answer->set_msid_signaling(offered);
  } else {
    answer->set_msid_signaling(kMsidSignalingSsrcAttribute);
  }
  return answer;
}

}  // namespace vexo
