// The offer/answer factory: builds the local session descriptions of the
// offer/answer exchange from local capabilities, the options of one offer
// or answer, the remote offer and the current local description. It picks
// codecs and payload types, header extensions and their ids, SDES crypto,
// sending streams with their SSRC groups, transports and the BUNDLE group.
//
// Everything here runs on the peer connection's signalling thread; nothing
// carries a lock. CreateOffer and CreateAnswer keep no state between calls
// and return an owned description or null, never a partial one.
#ifndef PC_SDP_MEDIA_SESSION_H_
#define PC_SDP_MEDIA_SESSION_H_

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "media_engine/session/codec.h"
#include "media_engine/session/profile_level_id.h"
#include "media_engine/session/rtp_extension.h"
#include "media_engine/session/rtp_parameters.h"
#include "media_engine/session/session_description.h"
#include "media_engine/session/simulcast_description.h"
#include "media_engine/session/stream_params.h"
#include "pc/sdp/transport_description_factory.h"

namespace vexo {

enum class SdesPolicy : int32_t {
  Disabled = 0,  // No SDES crypto.
  Enabled = 1,   // Offer and accept SDES crypto.
  Required = 2,  // A section without SDES crypto fails.
};

struct LocalSenderOptions {
  std::string track_id;
  std::vector<std::string> stream_ids;
  std::vector<RidDescription> rids;
  SimulcastEntryList simulcast_layers;
  int32_t simulcast_layer_count = 0;
  // 1 main, 2 slides; copied to the sender's stream.
  int32_t content_type = 0;
};

struct MediaSectionOptions {
  MediaSectionOptions() = default;
  MediaSectionOptions(MediaType type,
                      const std::string& mid,
                      MediaDirection direction,
                      bool stopped)
      : type(type), mid(mid), direction(direction), stopped(stopped) {}

  void AddSender(const std::string& track_id,
                 const std::vector<std::string>& stream_ids);
  void AddSenderWithStream(const std::string& track_id,
                           const std::string& stream_id);
  void AddSenderInternal(const std::string& track_id,
                         const std::vector<std::string>& stream_ids,
                         const std::vector<RidDescription>& rids,
                         const SimulcastEntryList& simulcast_layers,
                         int32_t simulcast_layer_count);

  MediaType type = MEDIA_TYPE_AUDIO;
  std::string mid;
  MediaDirection direction = MD_SENDRECV;
  bool stopped = false;
  TransportOptions transport_options;
  std::vector<LocalSenderOptions> senders;
  std::vector<RidDescription> receive_rids;
  SimulcastEntryList receive_simulcast_layers;
};

// The offer/answer handler's name for the options of one media section.
using MediaDescriptionOptions = MediaSectionOptions;

struct MediaSessionOptions {
  bool HasMediaSection(MediaType type) const;

  // 0: no data channels; 2: SCTP; anything else: data over RTP.
  int32_t data_channel_kind = 0;
  bool voice_activity_detection = true;
  bool use_rtcp_mux = true;
  bool use_bundle = false;
  bool allow_mixed_extmap = false;
  std::string cname = "DefaultRtcpCname";
  CryptoOptions crypto_options;
  std::vector<MediaSectionOptions> sections;
  std::vector<IceCredentials> ice_credential_pool;
};

// Payload types and header-extension ids of one offer or answer. A
// colliding id moves to the highest free id of the range; ids outside the
// range pass through unchanged and unrecorded.
class UsedIdSet {
 public:
  UsedIdSet(int min_id, int max_id)
      : min_id_(min_id), max_id_(max_id), next_id_(max_id) {}

  // Records the item's id, changing it first when it collides. False (with
  // a warning, item unchanged) when the range has no free id left: the
  // caller then leaves the item out.
  bool Claim(Codec* codec) { return ClaimId(&codec->id); }
  bool Claim(RtpExtension* extension) { return ClaimId(&extension->id); }

  int min_id() const { return min_id_; }
  int max_id() const { return max_id_; }
  int next_id() const { return next_id_; }
  bool IsUsed(int id) const { return used_.count(id) != 0; }

 private:
  bool ClaimId(int* id);

  int min_id_;
  int max_id_;
  int next_id_;
  std::set<int> used_;
};

// Dynamic payload types and one-octet header-extension ids.
constexpr int kDynamicPayloadTypeMin = 96;
constexpr int kDynamicPayloadTypeMax = 127;
constexpr int kOneByteHeaderExtensionIdMin = 1;
constexpr int kOneByteHeaderExtensionIdMax = 14;

// Bandwidth of an RTP data section, bits per second.
constexpr int kRtpDataMaxBandwidth = 30720;

// The largest data channel message this side takes, offered as the SCTP
// section's "max-message-size": what the SCTP transport reassembles.
constexpr int64_t kSctpMaxReceivedMessageSize = 16 * 1024 * 1024;

using ActiveContents = std::vector<const SessionContent*>;

class MediaSessionFactory {
 public:
  explicit MediaSessionFactory(TransportDescriptionFactory* transport_factory);
  ~MediaSessionFactory();

  void SetAudioCodecs(const std::vector<AudioCodec>& send_codecs,
                      const std::vector<AudioCodec>& recv_codecs);
  void ComputeAudioCodecs();
  const std::vector<AudioCodec>& AudioCodecsForOfferDirection(
      MediaDirection direction) const;
  const std::vector<AudioCodec>& AudioCodecsForAnswerDirection(
      MediaDirection offered_direction,
      MediaDirection answer_direction) const;

  // The configured lists; under Unified Plan the MID and RID extensions
  // are appended.
  std::vector<RtpExtension> AudioRtpHeaderExtensions() const;
  std::vector<RtpExtension> VideoRtpHeaderExtensions() const;

  std::unique_ptr<SessionDescription> CreateOffer(
      const MediaSessionOptions& options,
      const SessionDescription* current_description) const;
  std::unique_ptr<SessionDescription> CreateAnswer(
      const SessionDescription* offer,
      const MediaSessionOptions& options,
      const SessionDescription* current_description) const;

  // Per-call codec lists.
  void BuildOfferCodecLists(const ActiveContents& active,
                            std::vector<AudioCodec>* audio,
                            std::vector<VideoCodec>* video,
                            std::vector<DataCodec>* data) const;
  void BuildAnswerCodecLists(const ActiveContents& active,
                             const SessionDescription& remote_offer,
                             std::vector<AudioCodec>* audio,
                             std::vector<VideoCodec>* video,
                             std::vector<DataCodec>* data) const;
  void BuildOfferHeaderExtensions(const ActiveContents& active,
                                  std::vector<RtpExtension>* audio,
                                  std::vector<RtpExtension>* video) const;

  // Plain record fields, filled by the session description factory.
  bool unified_plan = false;
  std::vector<AudioCodec> audio_send_codecs;
  std::vector<AudioCodec> audio_recv_codecs;
  std::vector<AudioCodec> audio_sendrecv_codecs;
  std::vector<AudioCodec> all_audio_codecs;
  std::vector<RtpExtension> audio_rtp_extensions;
  std::vector<VideoCodec> video_codecs;
  std::vector<RtpExtension> video_rtp_extensions;
  std::vector<DataCodec> data_codecs;
  bool encrypted_rtp_header_extensions = false;
  SdesPolicy sdes_policy = SdesPolicy::Disabled;
  TransportDescriptionFactory* transport_factory = nullptr;  // Not owned.
  bool negotiate_h264_limits = false;
};

// Section rules shared by the builders.
bool HasRtpProtocol(const std::string& protocol);
bool IsRtpOrSctpContent(const SessionContent* content);
void ChooseRtpProtocol(bool secure_transport, MediaDescription* description);
bool IsAnswerProtocolAcceptable(MediaType type,
                                const std::string& protocol,
                                bool secure);

// Active contents of the current description: at index i, not rejected,
// the options at i not stopped and the name equal to their mid.
ActiveContents GetActiveContents(const SessionDescription* current,
                                 const MediaSessionOptions& options);

// Codec list rules.
bool IsRtxCodec(const Codec& codec);
bool FindCodecMatch(const std::vector<AudioCodec>& list1,
                    const std::vector<AudioCodec>& list2,
                    const AudioCodec& codec,
                    AudioCodec* found);
bool FindCodecMatch(const std::vector<VideoCodec>& list1,
                    const std::vector<VideoCodec>& list2,
                    const VideoCodec& codec,
                    VideoCodec* found);
bool FindCodecMatch(const std::vector<DataCodec>& list1,
                    const std::vector<DataCodec>& list2,
                    const DataCodec& codec,
                    DataCodec* found);
void MergeCodecLists(const std::vector<AudioCodec>& reference,
                     std::vector<AudioCodec>* codecs,
                     UsedIdSet* used_ids);
void MergeCodecLists(const std::vector<VideoCodec>& reference,
                     std::vector<VideoCodec>* codecs,
                     UsedIdSet* used_ids);
void MergeCodecLists(const std::vector<DataCodec>& reference,
                     std::vector<DataCodec>* codecs,
                     UsedIdSet* used_ids);
void NegotiateAnswerCodecs(const std::vector<AudioCodec>& local,
                           const std::vector<AudioCodec>& offered,
                           std::vector<AudioCodec>* out,
                           bool h264_limits);
void NegotiateAnswerCodecs(const std::vector<VideoCodec>& local,
                           const std::vector<VideoCodec>& offered,
                           std::vector<VideoCodec>* out,
                           bool h264_limits);
void NegotiateAnswerCodecs(const std::vector<DataCodec>& local,
                           const std::vector<DataCodec>& offered,
                           std::vector<DataCodec>* out,
                           bool h264_limits);
void StripComfortNoiseCodecs(std::vector<AudioCodec>* codecs);
void FilterDataCodecsByTransport(std::vector<DataCodec>* codecs, bool sctp);
// "max-mbps", "max-fs" or "max-fps". A value that does not read as a
// positive number counts as absent.
void NegotiateH264Limit(const std::string& name,
                        const CodecParameterMap& local,
                        const CodecParameterMap& remote,
                        CodecParameterMap* out);
bool LevelAsymmetryAllowed(const CodecParameterMap& params);

// Header extensions.
bool FindByUriAndEncryption(const std::vector<RtpExtension>& list,
                            const RtpExtension& extension,
                            RtpExtension* found);
void MergeHeaderExtensions(const std::vector<RtpExtension>& reference,
                           std::vector<RtpExtension>* out,
                           std::vector<RtpExtension>* all_regular,
                           std::vector<RtpExtension>* all_encrypted,
                           UsedIdSet* used_ids);
void AddEncryptedHeaderExtensions(std::vector<RtpExtension>* extensions,
                                  std::vector<RtpExtension>* all_encrypted,
                                  UsedIdSet* used_ids);
void NegotiateHeaderExtensions(const std::vector<RtpExtension>& local,
                               const std::vector<RtpExtension>& offered,
                               bool prefer_encrypted,
                               std::vector<RtpExtension>* out);

// SDES crypto.
void GetSupportedAudioSdesCryptoSuiteNames(const CryptoOptions& options,
                                           std::vector<std::string>* names);
void GetSupportedVideoSdesCryptoSuiteNames(const CryptoOptions& options,
                                           std::vector<std::string>* names);
void GetSupportedDataSdesCryptoSuiteNames(const CryptoOptions& options,
                                          std::vector<std::string>* names);
bool CreateCryptoAttribute(int tag,
                           const std::string& suite,
                           CryptoAttribute* out);
bool CreateMediaCryptos(const std::vector<std::string>& suites,
                        MediaDescription* description);
bool FindMatchingCrypto(const std::vector<CryptoAttribute>& cryptos,
                        const CryptoAttribute& crypto,
                        CryptoAttribute* out);
const std::vector<CryptoAttribute>* GetCryptosOfContent(
    const SessionContent* content);
bool SelectCrypto(const MediaDescription& offered,
                  bool bundle,
                  const CryptoOptions& options,
                  CryptoAttribute* out);

// Sending streams.
void AddSenderStreams(const std::vector<LocalSenderOptions>& senders,
                      const std::string& cname,
                      std::vector<StreamParams>* current_streams,
                      MediaDescription* description);
StreamParams CreateSsrcStream(const LocalSenderOptions& sender,
                              const std::string& cname,
                              const std::vector<StreamParams>& current_streams,
                              bool with_rtx,
                              bool with_flexfec);
bool AddFecFrSsrc(StreamParams* stream, uint32_t media_ssrc, uint32_t fec_ssrc);
void AddSimulcastToDescription(const MediaSectionOptions& section,
                               MediaDescription* description);

// BUNDLE post-processing.
bool UpdateTransportInfoForBundle(const ContentGroup& group,
                                  SessionDescription* description);
bool UpdateCryptoParamsForBundle(const ContentGroup& group,
                                 SessionDescription* description);

}  // namespace vexo

#endif  // PC_SDP_MEDIA_SESSION_H_
