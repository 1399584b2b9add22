#include "media_engine/tracks/nbr_tracks.h"

#include <algorithm>
#include <utility>

#include "base/media/nbr_safe_conversions.h"
#include "base/media/vae_audio_types.h"
#include "base/rtc/logging.h"
#include "media_engine/framework/nbr_node.h"
#include "media_engine/tracks/nbr_audio_receive_track.h"
#include "media_engine/tracks/nbr_audio_receive_track_proxy.h"
#include "media_engine/tracks/nbr_audio_send_track.h"
#include "media_engine/tracks/nbr_audio_send_track_proxy.h"
#include "media_engine/tracks/nbr_track_engine_calls.h"
#include "media_engine/tracks/nbr_track_event_relay.h"
#include "media_engine/tracks/nbr_track_proxy.h"
#include "media_engine/tracks/nbr_video_receive_track.h"
#include "media_engine/tracks/nbr_video_receive_track_proxy.h"
#include "media_engine/tracks/nbr_video_send_track.h"
#include "media_engine/tracks/nbr_video_send_track_proxy.h"
#include "media_engine/video/nbr_video_sink_holder.h"

namespace nbr {
namespace nbr_tracks {

const char* const kDefaultNames[] = {"audio_send_track", "audio_receive_track",
                                     "video_send_track", "video_receive_track"};
const char* const kPrefixes[] = {"AST", "ART", "VST", "VRT"};

// Same elements in any order (duplicates counted).
template <typename T>
bool SameElements(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size())
    return false;
  std::vector<bool> used(b.size(), false);
  for (const T& item : a) {
    bool found = false;
    for (size_t i = 0; i < b.size(); ++i) {
      if (!used[i] && b[i] == item) {
        used[i] = true;
        found = true;
        break;
      }
    }
    if (!found)
      return false;
  }
  return true;
}

}  // namespace nbr_tracks

bool NBRTrackMediaDescriptionEqual(const NBRTrackMediaDescription& a,
                                   const NBRTrackMediaDescription& b) {
  return a.stream_params == b.stream_params && a.name == b.name &&
         a.media_type == b.media_type && a.extra_value == b.extra_value &&
         nbr_tracks::SameElements(a.header_extensions, b.header_extensions) &&
         nbr_tracks::SameElements(a.audio_codecs, b.audio_codecs) &&
         nbr_tracks::SameElements(a.video_codecs, b.video_codecs);
}

void NBRLogProxyCallNotRun(const rtc::Location& location) {
  RTC_LOG_M(LM_ENGINE, LS_WARNING)
      << location.function_name() << " not run: track thread stopped ("
      << location.ToShortString() << ")";
}

NBRTrackConfig::~NBRTrackConfig() = default;
NBRAudioSendTrackConfig::~NBRAudioSendTrackConfig() = default;
NBRVideoSendTrackConfig::~NBRVideoSendTrackConfig() = default;

NBRAudioReceiveTrackConfig::NBRAudioReceiveTrackConfig(uint32_t id)
    : NBRTrackConfig(1, id),
      embedded_relay(std::make_shared<NBRReceiveTrackEventRelay>(1)) {
  event_relay = embedded_relay.get();
}
NBRAudioReceiveTrackConfig::~NBRAudioReceiveTrackConfig() = default;

NBRVideoReceiveTrackConfig::NBRVideoReceiveTrackConfig(uint32_t id)
    : NBRTrackConfig(3, id),
      embedded_relay(std::make_shared<NBRReceiveTrackEventRelay>(2)) {
  event_relay = embedded_relay.get();
}
NBRVideoReceiveTrackConfig::~NBRVideoReceiveTrackConfig() = default;

std::string NBRTrackName(int32_t kind, uint32_t id) {
  if (kind < 0 || kind > 3)
    return std::to_string(id);
  return nbr_tracks::kPrefixes[kind] + std::to_string(id);
}

std::shared_ptr<NBRTrackConfig> create_track_config(int32_t kind, uint32_t id) {
  switch (kind) {
    case kNBRAudioSendTrack:
      return std::make_shared<NBRAudioSendTrackConfig>(id);
    case kNBRAudioReceiveTrack:
      return std::make_shared<NBRAudioReceiveTrackConfig>(id);
    case kNBRVideoSendTrack:
      return std::make_shared<NBRVideoSendTrackConfig>(id);
    case kNBRVideoReceiveTrack:
      return std::make_shared<NBRVideoReceiveTrackConfig>(id);
    default:
      break;
  }
  NbrFatalCheckFailure(NbrCheckLocation{"nbr_tracks.cc", __LINE__, "FATAL()"},
                       0);
}

// NBRTrack

NBRTrack::NBRTrack(int32_t type,
                   const std::string& name,
                   std::shared_ptr<NBRTrackConfig> config,
                   NBRMediaEngine* media_engine)
    : type_(type),
      id_(config ? config->id : 0),
      name_(name),
      config_(std::move(config)),
      media_engine_(media_engine) {}

NBRTrack::~NBRTrack() = default;

bool NBRTrack::is_linked() const {
  return linked_;
}
const NBRTrackConfig* NBRTrack::get_config() const {
  return config_.get();
}
NBRTrackConfig* NBRTrack::get_config() {
  return config_.get();
}
int32_t NBRTrack::type() const {
  return type_;
}
uint32_t NBRTrack::id() const {
  return id_;
}
std::string NBRTrack::name() const {
  return name_;
}
const NBRMediaEngine* NBRTrack::media_engine() const {
  return media_engine_;
}
NBRMediaEngine* NBRTrack::media_engine() {
  return media_engine_;
}
int32_t NBRTrack::update_local_sdp(const NBRTrackMediaDescription*) {
  return 3;
}
int32_t NBRTrack::update_remote_sdp(const NBRTrackMediaDescription*) {
  return 3;
}
bool NBRTrack::config_flag() const {
  return true;
}

bool NBRTrack::check_media_engine() const {
  if (media_engine_)
    return true;
  RTC_LOG_M(LM_ENGINE, LS_WARNING) << "media engine is empty, track id:" << id_;
  return false;
}

int32_t NBRTrack::apply_remote_description(const NBRTrackMediaDescription* desc,
                                           RemoteDescriptionAdaptor adaptor) {
  if (!check_media_engine())
    return 1;
  if (!desc)
    return 0;
  if (!config_)
    return 1;
  if (!config_->description)
    config_->description = std::make_shared<NBRTrackMediaDescription>();
  if (NBRTrackMediaDescriptionEqual(*desc, *config_->description))
    return 0;
  *config_->description = *desc;
  set_state(kPaused);
  const int32_t result =
      adaptor(NBRTrackEngineContext(media_engine_), id_, *desc);
  set_state(kPlaying);
  return result;
}

// Interfaces: the default constructors make the proxies' own track part.

#define NBR_TRACK_INTERFACE_CTORS(Interface, kind)             \
  Interface::Interface()                                       \
      : NBRTrack(kind, nbr_tracks::kDefaultNames[kind],        \
                 create_track_config(kind, 0), nullptr) {}     \
  Interface::Interface(const std::string& name,                \
                       std::shared_ptr<NBRTrackConfig> config, \
                       NBRMediaEngine* media_engine)           \
      : NBRTrack(kind, name, std::move(config), media_engine) {}

NBR_TRACK_INTERFACE_CTORS(NBRAudioSendTrackInterface, 0)
NBR_TRACK_INTERFACE_CTORS(NBRAudioReceiveTrackInterface, 1)
NBR_TRACK_INTERFACE_CTORS(NBRVideoSendTrackInterface, 2)
NBR_TRACK_INTERFACE_CTORS(NBRVideoReceiveTrackInterface, 3)

// Receive tracks without an output stream of their own (the doubles of the
// tests) have nothing to hand a playout option to and keep no sink state.
int32_t NBRAudioReceiveTrackInterface::set_receive_option(
    int32_t /*key*/,
    const VaeValue& /*value*/) {
  return vexo::NotAvailable<int32_t>("audio receive track",
                                     "set_receive_option");
}

void NBRAudioReceiveTrackInterface::set_sink_state(uint16_t /*code*/) {}

uint16_t NBRAudioReceiveTrackInterface::sink_state() const {
  return 0;
}

#undef NBR_TRACK_INTERFACE_CTORS

// Creation.

std::unique_ptr<NBRAudioSendTrackInterface> create_audio_send_track(
    std::shared_ptr<NBRTrackConfig> config,
    NBRMediaEngine* media_engine) {
  return std::make_unique<NBRAudioSendTrack>(std::move(config), media_engine);
}

std::unique_ptr<NBRAudioReceiveTrackInterface> create_audio_receive_track(
    std::shared_ptr<NBRTrackConfig> config,
    NBRMediaEngine* media_engine) {
  return std::make_unique<NBRAudioReceiveTrack>(std::move(config),
                                                media_engine);
}

std::unique_ptr<NBRVideoSendTrackInterface> create_video_send_track(
    std::shared_ptr<NBRTrackConfig> config,
    NBRMediaEngine* media_engine) {
  return std::make_unique<NBRVideoSendTrack>(std::move(config), media_engine);
}

std::unique_ptr<NBRVideoReceiveTrackInterface> create_video_receive_track(
    std::shared_ptr<NBRTrackConfig> config,
    NBRMediaEngine* media_engine) {
  return std::make_unique<NBRVideoReceiveTrack>(std::move(config),
                                                media_engine);
}

std::shared_ptr<NBRAudioSendTrackProxyWithInternal>
create_audio_send_track_proxy(std::shared_ptr<NBRTrackConfig> config,
                              rtc::Thread* thread,
                              NBRMediaEngine* media_engine) {
  return std::make_shared<NBRAudioSendTrackProxyWithInternal>(
      thread, create_audio_send_track(std::move(config), media_engine));
}

std::shared_ptr<NBRAudioReceiveTrackProxyWithInternal>
create_audio_receive_track_proxy(std::shared_ptr<NBRTrackConfig> config,
                                 rtc::Thread* thread,
                                 NBRMediaEngine* media_engine) {
  return std::make_shared<NBRAudioReceiveTrackProxyWithInternal>(
      thread, create_audio_receive_track(std::move(config), media_engine));
}

std::shared_ptr<NBRVideoSendTrackProxyWithInternal>
create_video_send_track_proxy(std::shared_ptr<NBRTrackConfig> config,
                              rtc::Thread* thread,
                              NBRMediaEngine* media_engine) {
  return std::make_shared<NBRVideoSendTrackProxyWithInternal>(
      thread, create_video_send_track(std::move(config), media_engine));
}

std::shared_ptr<NBRVideoReceiveTrackProxyWithInternal>
create_video_receive_track_proxy(std::shared_ptr<NBRTrackConfig> config,
                                 rtc::Thread* thread,
                                 NBRMediaEngine* media_engine) {
  return std::make_shared<NBRVideoReceiveTrackProxyWithInternal>(
      thread, create_video_receive_track(std::move(config), media_engine));
}

}  // namespace nbr
