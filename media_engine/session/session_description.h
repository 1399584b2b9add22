// The in-memory form of an SDP session description: contents (one per
// m-section, in m-line order), transport entries per content name, content
// groups, and the media descriptions of audio, video and data sections. The
// description owns every content's media description. No locks: one thread
// at a time; a Clone is an independent copy.
#ifndef MEDIA_ENGINE_SESSION_SESSION_DESCRIPTION_H_
#define MEDIA_ENGINE_SESSION_SESSION_DESCRIPTION_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/rtc/socket_address.h"
#include "media_engine/session/codec.h"
#include "media_engine/session/rtp_extension.h"
#include "media_engine/session/simulcast_description.h"
#include "media_engine/session/stream_params.h"
#include "media_engine/session/transport_description.h"

namespace vexo {

enum MediaDirection : int32_t {
  MD_SENDRECV = 0,
  MD_SENDONLY = 1,
  MD_RECVONLY = 2,
  MD_INACTIVE = 3,
};

enum ContentProtocol : int32_t {
  CONTENT_PROTOCOL_RTP = 0,
  CONTENT_PROTOCOL_SCTP = 1,
};

enum ContentRole : int32_t {
  CONTENT_ROLE_NONE = 0,
  CONTENT_ROLE_MAIN = 1,
  CONTENT_ROLE_SLIDES = 2,
  CONTENT_ROLE_SPEAKER = 3,
  CONTENT_ROLE_SL = 4,
  CONTENT_ROLE_ALT = 5,
};

enum ExtmapMixedMode : int32_t {
  EXTMAP_MIXED_NONE = 0,
  EXTMAP_MIXED_SESSION = 1,
  EXTMAP_MIXED_MEDIA = 2,
};

// msid signaling bits.
constexpr int kMsidSignalingMediaSection = 1;
constexpr int kMsidSignalingSsrcAttribute = 2;

// kvfec schemes.
constexpr int kKvfecTypeNone = -1;
constexpr int kKvfecTypeUlpfec = 0;
constexpr int kKvfecTypeRsfec = 1;

struct CryptoAttribute {
  CryptoAttribute() = default;
  CryptoAttribute(int tag,
                  const std::string& crypto_suite,
                  const std::string& key_params,
                  const std::string& session_params)
      : tag(tag),
        crypto_suite(crypto_suite),
        key_params(key_params),
        session_params(session_params) {}
  bool operator==(const CryptoAttribute& o) const {
    return tag == o.tag && crypto_suite == o.crypto_suite &&
           key_params == o.key_params && session_params == o.session_params;
  }
  int tag = 0;
  std::string crypto_suite;
  std::string key_params;
  std::string session_params;
};

// The SDES negotiation and SRTP layers name the same record CryptoParams.
using CryptoParams = CryptoAttribute;

class AudioMediaDescription;
class VideoMediaDescription;
class DataMediaDescription;

// What one m-section says about media.
class MediaDescription {
 public:
  MediaDescription();
  virtual ~MediaDescription();

  virtual MediaType Type() const = 0;
  virtual AudioMediaDescription* ToAudio() { return nullptr; }
  virtual const AudioMediaDescription* ToAudio() const { return nullptr; }
  virtual VideoMediaDescription* ToVideo() { return nullptr; }
  virtual const VideoMediaDescription* ToVideo() const { return nullptr; }
  virtual DataMediaDescription* ToData() { return nullptr; }
  virtual const DataMediaDescription* ToData() const { return nullptr; }
  virtual bool HasCodecs() const = 0;
  virtual std::unique_ptr<MediaDescription> Clone() const = 0;
  virtual bool HasSimulcast() const {
    return !simulcast.send.IsEmpty() || !simulcast.receive.IsEmpty();
  }
  virtual SimulcastSpec& Simulcast() { return simulcast; }
  virtual const SimulcastSpec& Simulcast() const { return simulcast; }
  virtual void SetSimulcast(const SimulcastSpec& spec) {
    if (&spec != &simulcast)
      simulcast = spec;
  }
  virtual void SetAuxText(const std::string& text) { aux_text = text; }
  virtual std::string AuxText() const { return aux_text; }

  bool rtcp_mux = false;
  bool rtcp_reduced_size = false;
  // Bits per second; -1 when not set.
  int bandwidth = -1;
  std::string protocol;
  std::vector<CryptoAttribute> cryptos;
  std::vector<RtpExtension> rtp_header_extensions;
  bool rtp_header_extensions_set = false;
  std::vector<StreamParams> streams;
  std::vector<StreamParams> updated_streams;
  std::optional<StreamParams> receive_rid_stream;
  bool conference_mode = false;
  int kvfec_type = kKvfecTypeRsfec;
  int rsfec_version = -1;
  std::string aux_text;
  MediaDirection direction = MD_SENDRECV;
  rtc::SocketAddress connection_address;
  ExtmapMixedMode extmap_mixed_mode = EXTMAP_MIXED_NONE;
  SimulcastSpec simulcast;
  ContentRole content_role = CONTENT_ROLE_NONE;
  // The values of the section's "rtcp-xr" lines (RFC 3611 report blocks), in
  // order, kept so that a description read and written again still offers
  // them.
  std::vector<std::string> rtcp_xr;
  // The section said "end-of-candidates": its peer gathers no more.
  bool end_of_candidates = false;

 protected:
  MediaDescription(const MediaDescription&);
};

// The layer that adds the codec list of one kind.
template <class C>
class MediaDescriptionWithCodecs : public MediaDescription {
 public:
  bool HasCodecs() const override { return !codecs.empty(); }
  bool HasCodec(int id) const {
    for (const C& c : codecs) {
      if (c.id == id)
        return true;
    }
    return false;
  }
  void AddCodec(const C& codec) { codecs.push_back(codec); }

  std::vector<C> codecs;
};

class AudioMediaDescription : public MediaDescriptionWithCodecs<AudioCodec> {
 public:
  MediaType Type() const override { return MEDIA_TYPE_AUDIO; }
  AudioMediaDescription* ToAudio() override { return this; }
  const AudioMediaDescription* ToAudio() const override { return this; }
  std::unique_ptr<MediaDescription> Clone() const override {
    return std::make_unique<AudioMediaDescription>(*this);
  }
};

class VideoMediaDescription : public MediaDescriptionWithCodecs<VideoCodec> {
 public:
  MediaType Type() const override { return MEDIA_TYPE_VIDEO; }
  VideoMediaDescription* ToVideo() override { return this; }
  const VideoMediaDescription* ToVideo() const override { return this; }
  std::unique_ptr<MediaDescription> Clone() const override {
    return std::make_unique<VideoMediaDescription>(*this);
  }
};

class DataMediaDescription : public MediaDescriptionWithCodecs<DataCodec> {
 public:
  MediaType Type() const override { return MEDIA_TYPE_DATA; }
  DataMediaDescription* ToData() override { return this; }
  const DataMediaDescription* ToData() const override { return this; }
  std::unique_ptr<MediaDescription> Clone() const override {
    return std::make_unique<DataMediaDescription>(*this);
  }

  // Selects the "sctpmap" form of the SCTP lines.
  bool use_sctpmap = false;
  // The stream count of the "sctpmap" line (1..65535).
  int sctpmap_streams = 1024;
  // The largest message the section's end takes ("max-message-size", RFC
  // 8841), in bytes; 0 for any size; -1 when the section does not say (the
  // peer is then taken to take 65536).
  int64_t max_message_size = -1;
};

struct SessionContent {
  SessionContent() = default;
  SessionContent(SessionContent&&) = default;
  SessionContent& operator=(SessionContent&&) = default;

  MediaDescription* media_description() { return description.get(); }
  const MediaDescription* media_description() const {
    return description.get();
  }

  std::string name;
  ContentProtocol protocol = CONTENT_PROTOCOL_RTP;
  bool rejected = false;
  bool bundle_only = false;
  std::unique_ptr<MediaDescription> description;
};

struct ContentTransport {
  ContentTransport() = default;
  ContentTransport(const std::string& content_name,
                   const TransportDescription& description)
      : content_name(content_name), description(description) {}
  std::string content_name;
  TransportDescription description;
};

class ContentGroup {
 public:
  explicit ContentGroup(const std::string& semantics) : semantics_(semantics) {}

  const std::string& semantics() const { return semantics_; }
  const std::vector<std::string>& content_names() const {
    return content_names_;
  }
  const std::string* FirstContentName() const {
    return content_names_.empty() ? nullptr : &content_names_[0];
  }
  bool HasContentName(const std::string& name) const;
  void AddContentName(const std::string& name);
  bool RemoveContentName(const std::string& name);

 private:
  std::string semantics_;
  std::vector<std::string> content_names_;
};

extern const char GROUP_TYPE_BUNDLE[];  // "BUNDLE"

class SessionDescription {
 public:
  SessionDescription();
  ~SessionDescription();
  SessionDescription(const SessionDescription&) = delete;
  SessionDescription& operator=(const SessionDescription&) = delete;

  std::unique_ptr<SessionDescription> Clone() const;

  std::vector<SessionContent>& contents() { return contents_; }
  const std::vector<SessionContent>& contents() const { return contents_; }
  SessionContent* GetContentByName(const std::string& name);
  const SessionContent* GetContentByName(const std::string& name) const;
  MediaDescription* GetContentDescriptionByName(const std::string& name);
  const MediaDescription* GetContentDescriptionByName(
      const std::string& name) const;
  const SessionContent* FirstContent() const;
  const SessionContent* FirstContentOfProtocol(ContentProtocol protocol) const;

  void AddContent(const std::string& name,
                  ContentProtocol protocol,
                  std::unique_ptr<MediaDescription> description);
  void AddContent(const std::string& name,
                  ContentProtocol protocol,
                  bool rejected,
                  std::unique_ptr<MediaDescription> description);
  void AddContent(const std::string& name,
                  ContentProtocol protocol,
                  bool rejected,
                  bool bundle_only,
                  std::unique_ptr<MediaDescription> description);
  bool RemoveContentByName(const std::string& name);

  const std::vector<ContentTransport>& transports() const {
    return transports_;
  }
  void AddTransport(const ContentTransport& transport) {
    transports_.push_back(transport);
  }
  bool RemoveTransportByName(const std::string& name);
  ContentTransport* GetTransportByName(const std::string& name);
  const ContentTransport* GetTransportByName(const std::string& name) const;

  const std::vector<ContentGroup>& content_groups() const {
    return content_groups_;
  }
  const std::vector<ContentGroup>& groups() const { return content_groups_; }
  bool HasGroup(const std::string& semantics) const;
  const ContentGroup* GetGroupByName(const std::string& semantics) const;
  std::vector<const ContentGroup*> GetGroupsByName(
      const std::string& semantics) const;
  void RemoveGroupByName(const std::string& semantics);
  void AddGroup(const ContentGroup& group) { content_groups_.push_back(group); }

  bool msid_supported() const { return msid_supported_; }
  void set_msid_supported(bool supported) { msid_supported_ = supported; }
  int msid_signaling() const { return msid_signaling_; }
  void set_msid_signaling(int signaling) { msid_signaling_ = signaling; }
  bool extmap_allow_mixed() const { return extmap_allow_mixed_; }
  // Setting it also turns every present section's mixed mode to session;
  // clearing it turns sections in session mode back to none.
  void set_extmap_allow_mixed(bool supported);

 private:
  std::vector<SessionContent> contents_;
  std::vector<ContentTransport> transports_;
  std::vector<ContentGroup> content_groups_;
  bool msid_supported_ = true;
  int msid_signaling_ = kMsidSignalingSsrcAttribute;
  bool extmap_allow_mixed_ = false;
};

}  // namespace vexo

#endif  // MEDIA_ENGINE_SESSION_SESSION_DESCRIPTION_H_
