#include "room/pc_session_mux.h"

#include <algorithm>
#include <utility>

#include "base/engine/message_bus.h"
#include "base/engine/not_available.h"
#include "pc/pc_factory_wrapper.h"
#include "room/abstract_stream.h"

namespace vexo {
namespace {

// Bus type of the peer connection's track notices to the session mux.
constexpr int32_t kSessionMuxBusType = 0x1000E;

}  // namespace

PCSessionMux::PCSessionMux() = default;
PCSessionMux::~PCSessionMux() = default;

void PCSessionMux::AttachStream(AbstractStream* stream) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (std::find(streams_.begin(), streams_.end(), stream) == streams_.end())
    streams_.push_back(stream);
}

void PCSessionMux::DetachStream(AbstractStream* stream) {
  std::lock_guard<std::mutex> lock(mutex_);
  streams_.erase(std::remove(streams_.begin(), streams_.end(), stream),
                 streams_.end());
}

bool PCSessionMux::HasStream(const AbstractStream* stream) {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::find(streams_.begin(), streams_.end(), stream) != streams_.end();
}

std::vector<AbstractStream*> PCSessionMux::streams() {
  std::lock_guard<std::mutex> lock(mutex_);
  return streams_;
}

bool PCSessionMux::FireCreateSessionDescription(AbstractStream* stream,
                                                int code,
                                                const std::string& message) {
  if (!HasStream(stream))
    return false;
  stream->OnCreateSessionDescription("", code, message);
  return true;
}

bool PCSessionMux::FireLocalSdp(AbstractStream* stream,
                                const std::string& media_stream_id,
                                const std::string& sdp,
                                const std::string& event_session_id,
                                const std::string& mux_session) {
  if (!HasStream(stream))
    return false;
  stream->OnLocalSdp(media_stream_id, sdp, 0, 0, 0, event_session_id,
                     mux_session);
  return true;
}

bool PCSessionMux::FireSetSessionDescription(AbstractStream* stream,
                                             bool is_local,
                                             int code,
                                             const std::string& message) {
  if (!HasStream(stream))
    return false;
  stream->OnSetSessionDescription(is_local, "", code, message);
  return true;
}

void PCSessionMux::SetRemoteSdp(const std::string& sdp,
                                const StreamIdentity& info,
                                int32_t answer_int,
                                const std::string& answer_text,
                                bool incremental,
                                uint8_t value_b,
                                int32_t value_a) {
  std::lock_guard<std::mutex> lock(mutex_);
  remote_sdp_calls_.push_back({sdp, info.media_stream_id, answer_int,
                               answer_text, incremental, value_b, value_a});
}

std::vector<PCSessionMux::RemoteSdpCall> PCSessionMux::remote_sdp_calls() {
  std::lock_guard<std::mutex> lock(mutex_);
  return remote_sdp_calls_;
}

void PCSessionMux::RaiseListenerEvent(int32_t event, int32_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  listener_events_.emplace_back(event, value);
}

std::vector<std::pair<int32_t, int32_t>> PCSessionMux::listener_events() {
  std::lock_guard<std::mutex> lock(mutex_);
  return listener_events_;
}

void PCSessionMux::SetScreenPublishMediaStreamId(const std::string& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  screen_publish_id_ = id;
}

void PCSessionMux::SetScreenSubscribeMediaStreamId(const std::string& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  screen_subscribe_id_ = id;
}

void PCSessionMux::SetAudioVolumeIndicationInterval(int32_t interval_ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  volume_interval_ = std::max(interval_ms, 0);
}

int32_t PCSessionMux::audio_volume_indication_interval() {
  std::lock_guard<std::mutex> lock(mutex_);
  return volume_interval_;
}

int32_t PCSessionMux::Publish(const std::string& stream_key,
                              RtcBaseStream* observer,
                              MediaStreamTrackInterface* audio_track,
                              MediaStreamTrackInterface* video_track,
                              const std::string& session_key,
                              int32_t value) {
  (void)stream_key;
  (void)observer;
  (void)audio_track;
  (void)video_track;
  (void)session_key;
  (void)value;
  return NotAvailable<int32_t>("PCSessionMux", "Publish");
}

void PCSessionMux::Unpublish(const MediaStreamDescription& description) {
  (void)description;
}

int32_t PCSessionMux::Subscribe(const MediaStreamDescription& description,
                                RtcBaseStream* observer,
                                StreamReceiveSink* audio_sink,
                                StreamReceiveSink* video_sink,
                                const std::string& session_key) {
  (void)description;
  (void)observer;
  (void)audio_sink;
  (void)video_sink;
  (void)session_key;
  return NotAvailable<int32_t>("PCSessionMux", "Subscribe");
}

void PCSessionMux::GetExistingRtpReceiver(
    const MediaStreamDescription& description,
    StreamReceiveSink* audio_sink,
    StreamReceiveSink* video_sink) {
  (void)description;
  (void)audio_sink;
  (void)video_sink;
}

void PCSessionMux::Unsubscribe(const MediaStreamDescription& description) {
  (void)description;
}

void PCSessionMux::SetRemoteSdp(const std::string& sdp,
                                const MediaStreamDescription& description,
                                uint32_t sequence_id,
                                const std::string& peer_connection_id,
                                bool incremental,
                                int32_t value_a,
                                int32_t value_b) {
  (void)sdp;
  (void)description;
  (void)sequence_id;
  (void)peer_connection_id;
  (void)incremental;
  (void)value_a;
  (void)value_b;
  NotAvailableVoid("PCSessionMux", "SetRemoteSdp");
}

std::shared_ptr<PCSessionMux> GetPCSessionMux(const EngineContextRef& engine) {
  return engine.GetComponentAs<PCSessionMux>(kSlotSessionMux);
}

void SetPCSessionMux(const EngineContextRef& engine,
                     std::shared_ptr<PCSessionMux> mux) {
  if (mux)
    engine.SetComponent(kSlotSessionMux, std::move(mux));
  else if (engine.HasComponent(kSlotSessionMux))
    engine.RemoveComponent(kSlotSessionMux);
}

void CreateSessionMuxComponent(const EngineContextRef& engine) {
  if (!engine.HasComponent(kSlotSessionMux))
    engine.SetComponent(kSlotSessionMux, std::make_shared<PCSessionMux>());
}

void StartSessionMuxComponent(const EngineContextRef& engine) {
  std::shared_ptr<PCSessionMux> mux = GetPCSessionMux(engine);
  if (!mux)
    return;
  mux->Start();
  if (auto wrapper =
          engine.GetComponentAs<PCFactoryWrapper>(kSlotPeerConnectionFactory))
    wrapper->SetTrackObserver(mux);
}

void StopSessionMuxComponent(const EngineContextRef& engine) {
  std::shared_ptr<PCSessionMux> mux = GetPCSessionMux(engine);
  if (!mux)
    return;
  if (auto wrapper =
          engine.GetComponentAs<PCFactoryWrapper>(kSlotPeerConnectionFactory))
    wrapper->SetTrackObserver(std::weak_ptr<PCSessionMux>());
  MessageBus::Unsubscribe(kSessionMuxBusType, "PCSessionMux", engine);
  mux->Stop();
}

void DestroySessionMuxComponent(const EngineContextRef& engine) {
  if (engine.HasComponent(kSlotSessionMux))
    engine.RemoveComponent(kSlotSessionMux);
}

}  // namespace vexo
