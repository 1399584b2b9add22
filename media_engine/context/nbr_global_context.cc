#include "media_engine/context/nbr_global_context.h"

#include <thread>
#include <utility>

#include "base/media/nbr_thread_pool.h"

namespace nbr {

namespace {

template <typename Map>
typename Map::mapped_type::element_type* FindIn(const Map& map,
                                                typename Map::key_type key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : it->second.get();
}

}  // namespace

template <typename Map>
typename Map::mapped_type::element_type* NBRGlobalContext::LockedFind(
    const Map& map,
    typename Map::key_type key) const {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  return FindIn(map, key);
}

int32_t NBRThreadPoolSettings::ThreadCountFor(unsigned processors) const {
  const float share =
      static_cast<float>(processors) * max_thread_percent / 100.0f;
  int32_t n = static_cast<int32_t>(static_cast<double>(share) + 0.5);
  if (n < min_thread_count)
    n = min_thread_count;
  if (n >= max_thread_count)
    n = max_thread_count;
  return n;
}

NBRGlobalContext::NBRGlobalContext(int32_t value) : construction_value(value) {
  audio_send_statistics_.max_load_factor(1.0f);
  audio_recv_statistics_.max_load_factor(1.0f);
  sub_pipeline_statistics_.max_load_factor(1.0f);
  video_receive_track_statistics_.max_load_factor(1.0f);
}

NBRGlobalContext::~NBRGlobalContext() = default;

NBRNetworkContext* NBRGlobalContext::AddNetworkContextLocked(
    int32_t pipeline_id,
    int32_t stream_count) {
  auto& slot = config_.network_contexts[static_cast<uint32_t>(pipeline_id)];
  if (!slot)
    slot = std::make_unique<NBRNetworkContext>();
  slot->Register(stream_count > 0 ? static_cast<size_t>(stream_count) : 0);
  return slot.get();
}

void NBRGlobalContext::AddNetworkStatisticsLocked(int32_t pipeline_id,
                                                  bool send,
                                                  int32_t stream_count) {
  auto& slot = network_statistics_group_
                   .network_statistics[static_cast<uint32_t>(pipeline_id)];
  if (!slot)
    slot = std::make_unique<NBRNetworkStatistics>(send);
  if (send)
    slot->RegisterSend(stream_count > 0 ? static_cast<size_t>(stream_count)
                                        : 0);
}

void NBRGlobalContext::add_audio_send_pipeline(int32_t id) {
  std::unique_lock<std::shared_mutex> lock(mutex_);
  auto& context = audio_send_settings_.contexts[id];
  if (!context)
    context = std::make_unique<NBRAudioSendSubpipelineContext>();
  auto& statistics = audio_send_statistics_[id];
  if (!statistics)
    statistics = std::make_unique<NBRAudioSendStatistics>();
  audio_send_ids_.insert(id);
  AddNetworkContextLocked(id, 1);
  AddNetworkStatisticsLocked(id, true, 1);
}

void NBRGlobalContext::add_audio_recv_pipeline(int32_t id) {
  std::unique_lock<std::shared_mutex> lock(mutex_);
  auto& context = audio_recv_settings_.contexts[id];
  if (!context)
    context = std::make_unique<NBRAudioRecvSubpipelineContext>();
  auto& statistics = audio_recv_statistics_[id];
  if (!statistics)
    statistics = std::make_unique<NBRAudioRecvStatistics>();
  audio_recv_ids_.insert(id);
  AddNetworkContextLocked(id, 1);
  AddNetworkStatisticsLocked(id, false, 1);
}

void NBRGlobalContext::add_video_send_pipeline(int32_t id,
                                               int32_t stream_count,
                                               int32_t layer_count) {
  std::unique_lock<std::shared_mutex> lock(mutex_);
  auto& context = video_settings_.contexts[id];
  if (!context) {
    context = std::make_unique<NBRVideoSendSubpipelineContext>(stream_count,
                                                               layer_count);
  }
  auto& statistics = sub_pipeline_statistics_[id];
  if (!statistics)
    statistics = std::make_unique<NBRSubPipelineStatistics>(stream_count);
  video_send_ids_.insert(id);
  AddNetworkContextLocked(id, stream_count);
  AddNetworkStatisticsLocked(id, true, stream_count);
}

void NBRGlobalContext::add_video_recv_pipeline(int32_t id,
                                               bool with_statistics) {
  std::unique_lock<std::shared_mutex> lock(mutex_);
  auto& context = video_recv_settings_.contexts[id];
  if (!context)
    context = std::make_unique<NBRVideoRecvSubpipelineContext>();
  if (with_statistics) {
    auto& statistics = video_receive_track_statistics_[id];
    if (!statistics)
      statistics = std::make_unique<NBRVideoReceiveTrackStatisticsGroup>();
  }
  video_recv_ids_.insert(id);
  AddNetworkContextLocked(id, 1);
  if (with_statistics)
    AddNetworkStatisticsLocked(id, false, 1);
}

void NBRGlobalContext::add_network_pipeline(int32_t id,
                                            bool send,
                                            int32_t stream_count) {
  std::unique_lock<std::shared_mutex> lock(mutex_);
  AddNetworkContextLocked(id, stream_count);
  AddNetworkStatisticsLocked(id, send, stream_count);
}

void NBRGlobalContext::remove_video_receive_statistics(int32_t id) {
  std::unique_lock<std::shared_mutex> lock(mutex_);
  video_receive_track_statistics_.erase(id);
}

void NBRGlobalContext::remove_network_statistics(int32_t id) {
  std::unique_lock<std::shared_mutex> lock(mutex_);
  network_statistics_group_.network_statistics.erase(static_cast<uint32_t>(id));
}

void NBRGlobalContext::add_video_receive_statistics(int32_t id) {
  std::unique_lock<std::shared_mutex> lock(mutex_);
  auto& statistics = video_receive_track_statistics_[id];
  if (!statistics)
    statistics = std::make_unique<NBRVideoReceiveTrackStatisticsGroup>();
}

void NBRGlobalContext::add_network_statistics(int32_t id,
                                              bool send,
                                              bool fresh) {
  std::unique_lock<std::shared_mutex> lock(mutex_);
  if (fresh)
    network_statistics_group_.network_statistics.erase(
        static_cast<uint32_t>(id));
  AddNetworkStatisticsLocked(id, send, 1);
}

void NBRGlobalContext::remove_pipeline(int32_t kind, int32_t id) {
  std::unique_lock<std::shared_mutex> lock(mutex_);
  config_.network_contexts.erase(static_cast<uint32_t>(id));
  network_statistics_group_.network_statistics.erase(static_cast<uint32_t>(id));
  switch (kind) {
    case kPipelineAudioSend:
      audio_send_settings_.contexts.erase(id);
      audio_send_statistics_.erase(id);
      audio_send_ids_.erase(id);
      break;
    case kPipelineAudioRecv:
      audio_recv_settings_.contexts.erase(id);
      audio_recv_statistics_.erase(id);
      audio_recv_ids_.erase(id);
      break;
    case kPipelineVideoSend:
      video_settings_.contexts.erase(id);
      sub_pipeline_statistics_.erase(id);
      video_send_ids_.erase(id);
      break;
    case kPipelineVideoRecv:
      video_recv_settings_.contexts.erase(id);
      video_receive_track_statistics_.erase(id);
      video_recv_ids_.erase(id);
      break;
    default:
      break;
  }
}

void NBRGlobalContext::set_remote_audio_stream_states(
    std::vector<RemoteAudioStreamState> states) {
  std::lock_guard<std::mutex> lock(remote_audio_mutex_);
  remote_audio_stream_states_ = std::move(states);
}

bool NBRGlobalContext::all_remote_audio_muted() const {
  std::lock_guard<std::mutex> lock(remote_audio_mutex_);
  for (const RemoteAudioStreamState& state : remote_audio_stream_states_) {
    if (!state.muted)
      return false;
  }
  return true;
}

NBRNetworkContext* NBRGlobalContext::find_network_context(uint32_t id) const {
  return LockedFind(config_.network_contexts, id);
}

NBRNetworkStatistics* NBRGlobalContext::find_network_statistics(
    uint32_t id) const {
  return LockedFind(network_statistics_group_.network_statistics, id);
}

NBRTransportTrackContext* NBRGlobalContext::add_transport_track_context(
    uint32_t id) {
  std::unique_lock<std::shared_mutex> lock(mutex_);
  auto& slot = transport_track_contexts_[id];
  if (!slot)
    slot = std::make_unique<NBRTransportTrackContext>();
  return slot.get();
}

NBRTransportTrackContext* NBRGlobalContext::find_transport_track_context(
    uint32_t id) const {
  return LockedFind(transport_track_contexts_, id);
}

NBRAudioSendSubpipelineContext*
NBRGlobalContext::find_audio_send_subpipeline_context(int32_t id) const {
  return LockedFind(audio_send_settings_.contexts, id);
}

NBRAudioSendStatistics* NBRGlobalContext::find_audio_send_statistics(
    int32_t id) const {
  return LockedFind(audio_send_statistics_, id);
}

NBRAudioRecvSubpipelineContext*
NBRGlobalContext::find_audio_recv_subpipeline_context(int32_t id) const {
  return LockedFind(audio_recv_settings_.contexts, id);
}

NBRAudioRecvStatistics* NBRGlobalContext::find_audio_recv_statistics(
    int32_t id) const {
  return LockedFind(audio_recv_statistics_, id);
}

NBRVideoSendSubpipelineContext*
NBRGlobalContext::find_video_send_subpipeline_context(int32_t id) const {
  return LockedFind(video_settings_.contexts, id);
}

NBRSubPipelineStatistics* NBRGlobalContext::find_sub_pipeline_statistics(
    int32_t id) const {
  return LockedFind(sub_pipeline_statistics_, id);
}

NBRVideoRecvSubpipelineContext*
NBRGlobalContext::find_video_recv_subpipeline_context(int32_t id) const {
  return LockedFind(video_recv_settings_.contexts, id);
}

NBRVideoReceiveTrackStatisticsGroup*
NBRGlobalContext::find_video_receive_track_statistics_group(int32_t id) const {
  return LockedFind(video_receive_track_statistics_, id);
}

std::set<int32_t> NBRGlobalContext::video_send_pipeline_ids() const {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  return video_send_ids_;
}
std::set<int32_t> NBRGlobalContext::video_recv_pipeline_ids() const {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  return video_recv_ids_;
}
std::set<int32_t> NBRGlobalContext::audio_send_pipeline_ids() const {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  return audio_send_ids_;
}
std::set<int32_t> NBRGlobalContext::audio_recv_pipeline_ids() const {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  return audio_recv_ids_;
}

size_t NBRGlobalContext::audio_recv_context_count() const {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  return audio_recv_settings_.contexts.size();
}

void NBRGlobalContext::set_audio_codec(int32_t codec_id) {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  audio_send_settings_.audio_codec_id = codec_id;
  audio_send_settings_.audio_codec_changed = 1;
  for (int32_t id : audio_send_ids_) {
    auto* context = FindIn(audio_send_settings_.contexts, id);
    if (context)
      context->codec_fallback.store(true);
  }
}

int32_t NBRGlobalContext::audio_codec() const {
  return audio_send_settings_.audio_codec_id;
}

bool NBRGlobalContext::audio_codec_changed() const {
  return audio_send_settings_.audio_codec_changed != 0;
}

void NBRGlobalContext::set_video_codec(const std::string& codec_name) {
  video_settings_.video_codec_id = VideoCodecIdFromName(codec_name);
  video_settings_.codec_changed = 1;
}

void NBRGlobalContext::set_screen_codec(const std::string& codec_name) {
  video_settings_.screen_codec_id = VideoCodecIdFromName(codec_name);
  video_settings_.codec_changed = 1;
}

NbrThreadPool* NBRGlobalContext::thread_pool() {
  NBRThreadPoolSettings& settings = thread_pool_settings_;
  std::call_once(settings.created_once, [&settings] {
    unsigned processors = std::thread::hardware_concurrency();
    settings.pool =
        std::make_unique<NbrThreadPool>(settings.ThreadCountFor(processors));
  });
  return settings.pool.get();
}

void NBRGlobalContext::set_channel_profile(int32_t profile,
                                           int32_t client_role) {
  channel_profile_ = profile;
  client_role_ = client_role;
}

void NBRGlobalContext::set_min_jb_ms_by_sdk(int32_t ms) {
  min_jb_ms_by_sdk_ = (ms >= 1 && ms <= 99999) ? ms : 0;
}

}  // namespace nbr
