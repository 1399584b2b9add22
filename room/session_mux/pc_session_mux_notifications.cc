// The track, first-packet, ICE, gathering and volume notifications of the
// session mux.
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "room/connection/ice_connection_manager_engine_info.h"
#include "room/room_bus_params.h"
#include "room/session_mux/pc_session_mux.h"
#include "stats/traces/callback_names.h"
#include "stats/traces/callback_records.h"
#include "stats/traces/room_telemetry.h"

namespace vexo {

#define SESSMUX_NOTE_LOG VEXO_ENGINE_LOG(2, "PCSessionMux")

namespace pc_session_mux_notifications {

const char* const kConnectionStateNames[] = {
    "NEW",    "CHECKING",     "CONNECTED", "COMPLETED",
    "FAILED", "DISCONNECTED", "CLOSED"};
const char* const kExtendedStateNames[] = {"ICETIMEOUT_MEDIACONNTECTED",
                                           "ICETIMEOUT_MEDIATIMEOUT",
                                           "NEW",
                                           "CHECKING",
                                           "CONNECTED",
                                           "COMPLETED",
                                           "FAILED",
                                           "DISCONNECTED",
                                           "CLOSED"};

// The ICE connection state that ends a pc session.
constexpr int32_t kIceFailedState = 4;

}  // namespace pc_session_mux_notifications

std::string IceConnectionStateName(int32_t state) {
  if (state < 0 || state > 6)
    return std::string();
  return pc_session_mux_notifications::kConnectionStateNames[state];
}

std::string IceExtendedStateName(int32_t index) {
  if (index < 0 || index > 8)
    return std::string();
  return pc_session_mux_notifications::kExtendedStateNames[index];
}

int32_t IceStateCode(const std::string& name) {
  if (name == "NEW")
    return 0;
  if (name == "COMPLETED")
    return 1;
  if (name == "CHECKING")
    return 2;
  if (name == "CONNECTED")
    return 3;
  if (name == "FAILED")
    return 5;
  if (name == "DISCONNECTED")
    return 6;
  if (name == "ICETIMEOUT_MEDIACONNTECTED")
    return 7;
  if (name == "ICETIMEOUT_MEDIATIMEOUT")
    return 8;
  return 4;
}

// ---------------------------------------------------------------------------
// Track notifications (media engine threads). They read media_stream_ as
// the media engine creates or removes tracks while the worker waits in the
// peer connection's blocking calls.

namespace {

TrackObserver* PcSessionMuxSlot(const MediaStreamEntry& entry,
                                bool video,
                                bool send) {
  if (video)
    return send ? entry.video_send_observer : entry.video_receive_observer;
  return send ? entry.audio_send_observer : entry.audio_receive_observer;
}

}  // namespace

#define SESSMUX_PREPARE(Name, field, video, send)                          \
  SESSMUX_NOTE_LOG << #Name ", stream_id" << stream_id;                    \
  auto it = media_stream_.find(stream_id);                                 \
  if (it == media_stream_.end())                                           \
    return;                                                                \
  MuxTrack track;                                                          \
  track.field = std::move(params);                                         \
  if (TrackObserver* observer = PcSessionMuxSlot(it->second, video, send)) \
    observer->OnPrepareTrack(stream_id, track);                            \
  else                                                                     \
    SESSMUX_NOTE_LOG << #Name " stream_observer_ not found, stream_id"     \
                     << stream_id;

void PCSessionMux::OnPrepareVideoSendTrack(
    const std::string& stream_id,
    std::shared_ptr<nbr::VideoSendTrackParams> params) {
  SESSMUX_PREPARE(OnPrepareVideoSendTrack, video_send_params, true, true)
}

void PCSessionMux::OnPrepareVideoReceiveTrack(
    const std::string& stream_id,
    std::shared_ptr<nbr::VideoReceiveTrackParams> params) {
  SESSMUX_PREPARE(OnPrepareVideoReceiveTrack, video_receive_params, true, false)
}

void PCSessionMux::OnPrepareAudioSendTrack(
    const std::string& stream_id,
    std::shared_ptr<nbr::AudioSendTrackParams> params) {
  SESSMUX_PREPARE(OnPrepareAudioSendTrack, audio_send_params, false, true)
}

void PCSessionMux::OnPrepareAudioReceiveTrack(
    const std::string& stream_id,
    std::shared_ptr<nbr::AudioReceiveTrackParams> params) {
  SESSMUX_PREPARE(OnPrepareAudioReceiveTrack, audio_receive_params, false,
                  false)
}

#undef SESSMUX_PREPARE

#define SESSMUX_READY(Name, field, video, send)                            \
  SESSMUX_NOTE_LOG << #Name ", stream_id" << stream_id;                    \
  MuxTrack handle;                                                         \
  handle.field = track;                                                    \
  auto it = media_stream_.find(stream_id);                                 \
  if (it == media_stream_.end()) {                                         \
    if (!send)                                                             \
      CacheReceiveTrack(stream_id, video, handle);                         \
    return;                                                                \
  }                                                                        \
  if (TrackObserver* observer = PcSessionMuxSlot(it->second, video, send)) \
    observer->OnTrackReady(stream_id, handle);                             \
  else                                                                     \
    SESSMUX_NOTE_LOG << #Name " stream_observer_ not found, stream_id"     \
                     << stream_id;

void PCSessionMux::OnVideoSendTrackReady(
    const std::string& stream_id,
    nbr::NBRVideoSendTrackProxyWithInternal* track) {
  SESSMUX_READY(OnVideoSendTrackReady, video_send, true, true)
}

void PCSessionMux::OnVideoReceiveTrackReady(
    const std::string& stream_id,
    nbr::NBRVideoReceiveTrackProxyWithInternal* track) {
  SESSMUX_READY(OnVideoReceiveTrackReady, video_receive, true, false)
}

void PCSessionMux::OnAudioSendTrackReady(
    const std::string& stream_id,
    nbr::NBRAudioSendTrackProxyWithInternal* track) {
  SESSMUX_READY(OnAudioSendTrackReady, audio_send, false, true)
}

void PCSessionMux::OnAudioReceiveTrackReady(
    const std::string& stream_id,
    nbr::NBRAudioReceiveTrackProxyWithInternal* track) {
  SESSMUX_READY(OnAudioReceiveTrackReady, audio_receive, false, false)
}

#undef SESSMUX_READY

// A removed receive track also reaches the observers that took it from the
// cache: the room's subscriptions are not in media_stream_ and would keep
// the track after the media engine frees it.
#define SESSMUX_REMOVE(Name, video, send)                                      \
  SESSMUX_NOTE_LOG << #Name ", stream_id" << stream_id;                        \
  TrackObserver* told = nullptr;                                               \
  auto it = media_stream_.find(stream_id);                                     \
  if (it != media_stream_.end()) {                                             \
    if (TrackObserver* observer = PcSessionMuxSlot(it->second, video, send)) { \
      SESSMUX_NOTE_LOG << "media stream " #Name ", stream_id" << stream_id;    \
      observer->OnTrackRemove(stream_id);                                      \
      told = observer;                                                         \
    }                                                                          \
  }                                                                            \
  if (!send) {                                                                 \
    EraseCachedReceiveTrack(stream_id, video);                                 \
    TellReceiveTrackTakers(stream_id, video, told);                            \
  }

void PCSessionMux::OnVideoSendTrackRemove(const std::string& stream_id) {
  SESSMUX_REMOVE(OnVideoSendTrackRemove, true, true)
}

void PCSessionMux::OnVideoReceiveTrackRemove(const std::string& stream_id) {
  SESSMUX_REMOVE(OnVideoReceiveTrackRemove, true, false)
}

void PCSessionMux::OnAudioSendTrackRemove(const std::string& stream_id) {
  SESSMUX_REMOVE(OnAudioSendTrackRemove, false, true)
}

void PCSessionMux::OnAudioReceiveTrackRemove(const std::string& stream_id) {
  SESSMUX_REMOVE(OnAudioReceiveTrackRemove, false, false)
}

#undef SESSMUX_REMOVE

void PCSessionMux::CacheReceiveTrack(const std::string& stream_id,
                                     bool video,
                                     const MuxTrack& track) {
  SESSMUX_NOTE_LOG << (video ? "video_receive_track_cache_ add, stream_id"
                             : "audio_receive_track_cache_ add, stream_id")
                   << stream_id;
  std::lock_guard<std::mutex> lock(receive_track_cache_lock_);
  (video ? video_receive_track_cache_ : audio_receive_track_cache_)[stream_id] =
      track;
}

void PCSessionMux::EraseCachedReceiveTrack(const std::string& stream_id,
                                           bool video) {
  std::lock_guard<std::mutex> lock(receive_track_cache_lock_);
  (video ? video_receive_track_cache_ : audio_receive_track_cache_)
      .erase(stream_id);
}

void PCSessionMux::TellReceiveTrackTakers(const std::string& stream_id,
                                          bool video,
                                          TrackObserver* already_told) {
  std::lock_guard<std::mutex> lock(receive_track_cache_lock_);
  ReceiveTrackTakerMap& takers =
      video ? video_receive_track_takers_ : audio_receive_track_takers_;
  auto it = takers.find(stream_id);
  if (it == takers.end())
    return;
  // A played stream's record tells its video part itself.
  TrackObserver* forwarded =
      video ? ForwardedVideoReceiveObserver(stream_id, already_told) : nullptr;
  // Told under the lock, so that an observer that has released itself is
  // never called afterwards.
  for (const ReceiveTrackTaker& taker : it->second) {
    if (taker.observer != already_told && taker.observer != forwarded)
      taker.observer->OnTrackRemove(stream_id);
  }
  takers.erase(it);
}

bool PCSessionMux::HoldsTakenReceiveTrack(const std::string& stream_id,
                                          bool video,
                                          TrackObserver* observer,
                                          uint64_t serial) {
  std::lock_guard<std::mutex> lock(receive_track_cache_lock_);
  const ReceiveTrackTakerMap& takers =
      video ? video_receive_track_takers_ : audio_receive_track_takers_;
  auto it = takers.find(stream_id);
  if (it == takers.end())
    return false;
  for (const ReceiveTrackTaker& taker : it->second) {
    if (taker.observer == observer && taker.serial == serial)
      return true;
  }
  return false;
}

void PCSessionMux::ReleaseReceiveTrackObserver(TrackObserver* observer) {
  std::lock_guard<std::mutex> lock(receive_track_cache_lock_);
  for (ReceiveTrackTakerMap* takers :
       {&video_receive_track_takers_, &audio_receive_track_takers_}) {
    for (auto it = takers->begin(); it != takers->end();) {
      std::vector<ReceiveTrackTaker>& list = it->second;
      for (auto t = list.begin(); t != list.end();)
        t = t->observer == observer ? list.erase(t) : t + 1;
      it = list.empty() ? takers->erase(it) : std::next(it);
    }
  }
}

bool PCSessionMux::HasCachedReceiveTrack(const std::string& stream_id,
                                         const std::string& kind) {
  std::lock_guard<std::mutex> lock(receive_track_cache_lock_);
  if (kind == "video")
    return video_receive_track_cache_.count(stream_id) != 0;
  return audio_receive_track_cache_.count(stream_id) != 0;
}

void PCSessionMux::GetExistingRtpReceiver(
    const std::string& stream_id,
    TrackObserver* audio_receive_observer,
    TrackObserver* video_receive_observer) {
  if (!pc_mux_)
    return;
  struct Step {
    TrackObserver* observer;
    bool video;
    std::map<std::string, MuxTrack>* cache;
    ReceiveTrackTakerMap* takers;
    const char* message;
    const char* name;
  };
  const Step steps[] = {
      {video_receive_observer, true, &video_receive_track_cache_,
       &video_receive_track_takers_, "video",
       "PCSessionMux::GetExistingRtpReceiver::OnVideoReceiveTrackReady"},
      {audio_receive_observer, false, &audio_receive_track_cache_,
       &audio_receive_track_takers_, "audio",
       "PCSessionMux::GetExistingRtpReceiver::OnAudioReceiveTrackReady"}};
  for (const Step& step : steps) {
    if (!step.observer)
      continue;
    MuxTrack track;
    uint64_t serial = 0;
    {
      std::lock_guard<std::mutex> lock(receive_track_cache_lock_);
      auto it = step.cache->find(stream_id);
      if (it == step.cache->end())
        continue;
      track = it->second;
      step.cache->erase(it);
      serial = ++receive_track_take_serial_;
      (*step.takers)[stream_id].push_back({step.observer, serial});
    }
    // The observer is called outside the lock: it may add tracks itself.
    step.observer->OnTrackReady(stream_id, track);
    // A removal that came before the observer stored the track found it
    // without one: tell it again now that it holds the track.
    if (!HoldsTakenReceiveTrack(stream_id, step.video, step.observer, serial))
      step.observer->OnTrackRemove(stream_id);
    ReportRtcInvokeStatus(engine_, RoomKey(), step.message, 0, step.name,
                          stream_id, 0);
  }
}

// ---------------------------------------------------------------------------
// First packets.

void PCSessionMux::OnFirstPacketArrived(const std::string& stream_id,
                                        const std::string& /*track_id*/,
                                        const std::string& kind,
                                        int64_t value) {
  PostGuarded([this, stream_id, kind, value]() {
    HandleFirstPacket(stream_id, kind, value);
  });
}

void PCSessionMux::HandleFirstPacket(const std::string& stream_id,
                                     const std::string& kind,
                                     int64_t value) {
  if (kind != "audio" && kind != "video")
    return;
  const bool video = kind == "video";
  auto it = media_stream_.find(stream_id);
  if (it != media_stream_.end()) {
    const MediaStreamEntry& entry = it->second;
    TrackObserver* send =
        video ? entry.video_send_observer : entry.audio_send_observer;
    TrackObserver* receive =
        video ? entry.video_receive_observer : entry.audio_receive_observer;
    std::string event_session_id = entry.event_session_id;
    if (send)
      send->OnFirstPacket(stream_id, value, pc_session_id_, event_session_id,
                          conn_id_);
    if (receive)
      receive->OnFirstPacket(stream_id, value, pc_session_id_, event_session_id,
                             conn_id_);
    return;
  }
  ReportRtcInvokeStatus(engine_, RoomKey(), kind, 0,
                        "PCSessionMux::OnFirstPacketArrived", stream_id, 0);
  auto record = std::make_shared<FirstPacketRecord>();
  record->kind = kind;
  record->stream_id = stream_id;
  record->pc_session_id = pc_session_id_;
  record->value = value;
  auto& cached = first_packet_cache_[stream_id];
  (video ? cached.second : cached.first) = std::move(record);
}

bool PCSessionMux::HasFirstPacketRecord(const std::string& stream_id,
                                        const std::string& kind) const {
  auto it = first_packet_cache_.find(stream_id);
  if (it == first_packet_cache_.end())
    return false;
  return kind == "video" ? it->second.second != nullptr
                         : it->second.first != nullptr;
}

void PCSessionMux::ReplayMeidaStreamCallback(const std::string& stream_id) {
  auto cached = first_packet_cache_.find(stream_id);
  auto entry_it = media_stream_.find(stream_id);
  if (cached == first_packet_cache_.end() || entry_it == media_stream_.end())
    return;
  ReportRtcInvokeStatus(engine_, RoomKey(), "", 0,
                        "PCSessionMux::ReplayMeidaStreamCallback", stream_id,
                        0);
  auto records = cached->second;
  first_packet_cache_.erase(cached);
  const MediaStreamEntry entry = entry_it->second;
  if (records.first) {
    for (TrackObserver* observer :
         {entry.audio_send_observer, entry.audio_receive_observer}) {
      if (observer)
        observer->OnFirstPacket(records.first->stream_id, records.first->value,
                                pc_session_id_, entry.event_session_id,
                                conn_id_);
    }
  }
  if (records.second) {
    for (TrackObserver* observer :
         {entry.video_send_observer, entry.video_receive_observer}) {
      if (observer)
        observer->OnFirstPacket(records.second->stream_id,
                                records.second->value, pc_session_id_,
                                entry.event_session_id, conn_id_);
    }
  }
}

// ---------------------------------------------------------------------------
// Peer connection notifications.

void PCSessionMux::OnAddStream(rtc::scoped_refptr<MediaStream> stream) {
  if (stream)
    stream->SetFirstPacketObserver(this);
}

void PCSessionMux::OnIceConnectionChange(int32_t state) {
  std::string session = CurrentSessionId();
  ReportIceState(IceStateCode(IceConnectionStateName(state)), 0, session);
  PostGuarded([this, session, state]() {
    if (session != pc_session_id_)
      return;
    if (state == pc_session_mux_notifications::kIceFailedState) {
      // Results of this session are dropped from now on.
      std::lock_guard<std::mutex> lock(session_id_lock_);
      pc_session_id_.clear();
    }
    if (listener_)
      listener_->OnIceStateChanged(state, false);
  });
}

void PCSessionMux::OnIceStateReport(int32_t index, int32_t value) {
  SESSMUX_NOTE_LOG << "OnIceStateReport, state:" << IceExtendedStateName(index)
                   << " code:" << IceStateCode(IceExtendedStateName(index))
                   << " value:" << value;
  ReportIceState(IceStateCode(IceExtendedStateName(index)), value,
                 CurrentSessionId());
}

void PCSessionMux::ReportIceState(int32_t code,
                                  int64_t value,
                                  const std::string& pc_session_id) {
  const IceConnectionEngineInfo info = ReadIceConnectionEngineInfo(engine_);
  ReportRtcIceState(engine_, code, std::string(), 2, 0, std::string(),
                    std::string(), pc_session_id, std::string(), value,
                    info.media_server_ip, std::string(), info.socks5_proxy);
}

void PCSessionMux::OnIceGatheringChange(int32_t state) {
  PostGuarded([this, state]() {
    if (!pc_mux_)
      return;
    ice_gathering_state_ = state;
    if (state == 2 && pc_mux_->local_description())
      offer_sdp_ = LocalDescriptionText();
  });
}

void PCSessionMux::OnRemoteAudioVolume(const RemoteAudioVolumeReport& report) {
  PostGuarded([this, report]() { DeliverRemoteAudioVolume(report); });
}

int32_t RemoteLinearVolume(int32_t raw_volume) {
  return static_cast<int32_t>(raw_volume / 32767.0 * 255.0);
}

int32_t RemoteNonlinearVolume(int32_t raw_volume) {
  double db = 20.0 * std::log10(raw_volume / 32767.0 + 1e-20);
  int32_t value = static_cast<int32_t>(db);
  return value < -127 ? -127 : value;
}

void PCSessionMux::DeliverRemoteAudioVolume(
    const RemoteAudioVolumeReport& report) {
  if (listener_)
    listener_->OnRemoteAudioVolume(report);
  if (!remote_audio_properties_enabled_ ||
      !remote_audio_properties_enabled_() || report.entries.empty())
    return;
  RemoteAudioStreamMap streams;
  if (!remote_audio_stream_source_ || !remote_audio_stream_source_(&streams))
    return;
  std::vector<RemoteAudioPropertyRecord> records;
  for (const RemoteAudioVolumeEntry& entry : report.entries) {
    auto it = streams.find(entry.stream_id);
    if (it == streams.end())
      continue;
    RemoteAudioPropertyRecord record;
    record.user_id = it->second.user_id;
    record.room_id = it->second.room_id;
    record.stream_index =
        static_cast<vexortc::StreamIndex>(it->second.stream_index);
    record.properties.linear_volume = RemoteLinearVolume(entry.raw_volume);
    record.properties.nonlinear_volume =
        RemoteNonlinearVolume(entry.raw_volume);
    // The producer's spectrum block is 1028 octets: 257 floats.
    static_assert(sizeof(record.properties.spectrum) == 1028,
                  "the spectrum holds 257 floats");
    if (entry.spectrum)
      memcpy(record.properties.spectrum, entry.spectrum,
             sizeof(record.properties.spectrum));
    record.properties.vad = entry.voice_activity;
    records.push_back(record);
  }
  int32_t total = RemoteLinearVolume(report.total_raw_volume);
  BusMessage message(0x10008, VEXO_FROM_HERE);
  message.AddParam("callback_name", roomparam::MakeCallbackNameParam(
                                        kOnRemoteAudioPropertiesReport));
  std::string text = JoinWithBraces(records);
  message.AddParam("audio_properties_infos",
                   roomparam::MakeValueParam(std::move(records), text));
  message.AddParam("total_remote_volume", roomparam::MakeIntParam(total));
  message.Post(engine_);
}

void PCSessionMux::NotifyIceMediaConnectedTimeout() {
  if (listener_)
    listener_->OnIceStateChanged(7, true);
}

void PCSessionMux::RunIfCurrentSession(std::function<void()> function) {
  if (!function)
    return;
  std::string session = CurrentSessionId();
  PostGuarded([this, session, function]() {
    if (pc_mux_ && session == pc_session_id_)
      function();
  });
}

#undef SESSMUX_NOTE_LOG

}  // namespace vexo
