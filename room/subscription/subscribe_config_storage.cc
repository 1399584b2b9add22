#include "room/subscription/subscribe_config_storage.h"

#include <cstdlib>

#include "base/engine/engine_log.h"
#include "base/engine/source_location.h"

namespace vexo {

namespace subscribe_config_storage {

constexpr char kSourceFile[] = "rtc_room_subconfig_storage";

int64_t Area(int32_t width, int32_t height) {
  return static_cast<int64_t>(width) * static_cast<int64_t>(height);
}

// Decisions are the room's own only for normal streams of other users.
bool WritesDecision(const RemoteStreamInfo* stream) {
  return stream && stream->stream_kind == 1 && !stream->is_local;
}

}  // namespace subscribe_config_storage

SubscribeConfigStorage::SubscribeConfigStorage(const EngineContextRef& engine)
    : engine_(engine) {}

std::string SubscribeConfigStorage::StreamKey(const std::string& user_id,
                                              bool is_screen) {
  return user_id + "_of_" + (is_screen ? "SCR" : "CAM");
}

bool SubscribeConfigStorage::AutomaticAudio(bool is_screen) const {
  if (is_screen && !auto_subscribe_affects_screen_)
    return true;
  return auto_subscribe_audio_;
}

bool SubscribeConfigStorage::AutomaticVideo(bool is_screen) const {
  if (is_screen && !auto_subscribe_affects_screen_)
    return true;
  return auto_subscribe_video_;
}

SubscribeConfigStorage::StreamSubscribeEntry& SubscribeConfigStorage::EntryFor(
    const std::string& user_id,
    bool is_screen) {
  std::string key = StreamKey(user_id, is_screen);
  auto it = stream_entries_.find(key);
  if (it != stream_entries_.end())
    return it->second;
  StreamSubscribeEntry entry;
  entry.config.is_screen = is_screen;
  entry.config.sub_video = AutomaticVideo(is_screen);
  entry.config.sub_audio = AutomaticAudio(is_screen);
  return stream_entries_.emplace(key, entry).first->second;
}

SubscribeConfigStorage::UserSubscribeEntry&
SubscribeConfigStorage::UserEntryFor(const std::string& user_id) {
  auto it = user_entries_.find(user_id);
  if (it != user_entries_.end())
    return it->second;
  UserSubscribeEntry entry;
  entry.audio_off = default_user_audio_off_;
  entry.video_off = default_user_video_off_;
  return user_entries_.emplace(user_id, entry).first->second;
}

const SubscribeConfigStorage::StreamSubscribeEntry*
SubscribeConfigStorage::FindStreamEntry(const std::string& user_id,
                                        bool is_screen) const {
  auto it = stream_entries_.find(StreamKey(user_id, is_screen));
  return it == stream_entries_.end() ? nullptr : &it->second;
}

const SubscribeConfigStorage::UserSubscribeEntry*
SubscribeConfigStorage::FindUserEntry(const std::string& user_id) const {
  auto it = user_entries_.find(user_id);
  return it == user_entries_.end() ? nullptr : &it->second;
}

void SubscribeConfigStorage::StoreUserConfig(const std::string& user_id,
                                             bool is_screen,
                                             const SubscribeConfig& config,
                                             RemoteStreamInfo* stream) {
  StreamSubscribeEntry& entry = EntryFor(user_id, is_screen);
  bool writes = subscribe_config_storage::WritesDecision(stream);
  if (!auto_subscribe_audio_) {
    entry.config.sub_audio = config.sub_audio;
    if (writes)
      stream->auto_subscribe_audio = config.sub_audio;
  }
  if (!auto_subscribe_video_) {
    entry.config.sub_video = config.sub_video;
    entry.config.video_index = config.video_index;
    entry.config.svc_layer = config.svc_layer;
    entry.config.framerate = config.framerate;
    entry.config.sub_width = config.sub_width;
    entry.config.sub_height = config.sub_height;
    entry.config.sub_video_index = config.sub_video_index;
    if (writes)
      stream->auto_subscribe_video = config.sub_video;
  }
}

void SubscribeConfigStorage::StoreUnsubscribe(const std::string& user_id,
                                              bool is_screen,
                                              RemoteStreamInfo* stream) {
  SubscribeConfig config = EntryFor(user_id, is_screen).config;
  config.sub_video = false;
  config.sub_audio = false;
  StoreUserConfig(user_id, is_screen, config, stream);
}

void SubscribeConfigStorage::ApplyAudioWish(StreamSubscribeEntry* entry,
                                            bool wanted,
                                            RemoteStreamInfo* stream) {
  if (auto_subscribe_audio_) {
    entry->audio_opted_out = !wanted;
    return;
  }
  entry->config.sub_audio = wanted;
  if (subscribe_config_storage::WritesDecision(stream) &&
      (wanted || !mute_replaces_unsubscribe_))
    stream->auto_subscribe_audio = wanted;
}

void SubscribeConfigStorage::ApplyVideoWish(StreamSubscribeEntry* entry,
                                            bool wanted,
                                            RemoteStreamInfo* stream) {
  if (auto_subscribe_video_) {
    entry->video_opted_out = !wanted;
    return;
  }
  entry->config.sub_video = wanted;
  if (subscribe_config_storage::WritesDecision(stream) &&
      (wanted || !mute_replaces_unsubscribe_))
    stream->auto_subscribe_video = wanted;
}

bool SubscribeConfigStorage::StoreSubscribeRequest(const std::string& user_id,
                                                   bool is_screen,
                                                   int32_t media_type,
                                                   int32_t video_index,
                                                   RemoteStreamInfo* stream) {
  StreamSubscribeEntry& entry = EntryFor(user_id, is_screen);
  entry.config.video_index = video_index;
  bool audio = media_type == 1 || media_type == 3;
  bool video = media_type == 2 || media_type == 3;
  ApplyAudioWish(&entry, audio, stream);
  ApplyVideoWish(&entry, video, stream);
  return video;
}

void SubscribeConfigStorage::StoreSubscribeState(const std::string& user_id,
                                                 bool is_screen,
                                                 int32_t media_mask,
                                                 bool subscribe,
                                                 RemoteStreamInfo* stream) {
  StreamSubscribeEntry& entry = EntryFor(user_id, is_screen);
  if (media_mask & 1)
    ApplyAudioWish(&entry, subscribe, stream);
  if (media_mask & 2)
    ApplyVideoWish(&entry, subscribe, stream);
}

bool SubscribeConfigStorage::AudioAutoSubscribe(const std::string& user_id,
                                                bool is_screen,
                                                bool is_local) const {
  if (is_local)
    return subscribe_local_stream_;
  if (AutomaticAudio(is_screen))
    return true;
  const StreamSubscribeEntry* entry = FindStreamEntry(user_id, is_screen);
  return entry && entry->config.sub_audio;
}

bool SubscribeConfigStorage::VideoAutoSubscribe(const std::string& user_id,
                                                bool is_screen,
                                                bool is_local) const {
  if (is_local)
    return subscribe_local_stream_;
  if (AutomaticVideo(is_screen))
    return true;
  const StreamSubscribeEntry* entry = FindStreamEntry(user_id, is_screen);
  return entry && entry->config.sub_video;
}

bool SubscribeConfigStorage::AudioDecisionForKind(const std::string& user_id,
                                                  bool is_screen,
                                                  bool is_local,
                                                  int32_t stream_kind) const {
  if (stream_kind == 2)
    return doc_share_subscribe_;
  if (stream_kind == 1)
    return AudioAutoSubscribe(user_id, is_screen, is_local);
  return false;
}

bool SubscribeConfigStorage::VideoDecisionForKind(const std::string& user_id,
                                                  bool is_screen,
                                                  bool is_local,
                                                  int32_t stream_kind) const {
  if (stream_kind == 2)
    return doc_share_subscribe_;
  if (stream_kind == 1)
    return VideoAutoSubscribe(user_id, is_screen, is_local);
  return false;
}

SubscribeConfig SubscribeConfigStorage::GetSubscribeOption(
    const std::string& user_id,
    bool is_screen,
    const RemoteStreamInfo* stream) const {
  SubscribeConfig c;
  bool audio_opted_out = false;
  bool video_opted_out = false;
  if (const StreamSubscribeEntry* entry = FindStreamEntry(user_id, is_screen)) {
    c = entry->config;
    audio_opted_out = entry->audio_opted_out;
    video_opted_out = entry->video_opted_out;
  }
  bool audio_off = default_user_audio_off_;
  bool video_off = default_user_video_off_;
  int32_t priority = 0;
  if (const UserSubscribeEntry* user = FindUserEntry(user_id)) {
    audio_off = user->audio_off;
    video_off = user->video_off;
    priority = user->priority;
  }
  if (stream && (stream->is_local || stream->stream_kind != 1)) {
    c.sub_video = stream->auto_subscribe_video;
    c.sub_audio = stream->auto_subscribe_audio;
  } else {
    bool audio_auto = stream ? stream->auto_subscribe_audio
                             : AudioAutoSubscribe(user_id, is_screen, false);
    bool video_auto = stream ? stream->auto_subscribe_video
                             : VideoAutoSubscribe(user_id, is_screen, false);
    c.sub_audio = c.sub_audio && !audio_off && audio_auto && !audio_opted_out &&
                  !all_audio_paused_;
    c.sub_video = c.sub_video && !video_off && video_auto && !video_opted_out &&
                  !all_video_paused_;
  }
  c.priority = priority;
  auto video = user_video_configs_.find(user_id);
  if (video != user_video_configs_.end()) {
    c.framerate = video->second.framerate;
    c.sub_width = video->second.width;
    c.sub_height = video->second.height;
  } else if (default_video_config_.width > 0 &&
             default_video_config_.height > 0) {
    c.framerate = default_video_config_.framerate;
    c.sub_width = default_video_config_.width;
    c.sub_height = default_video_config_.height;
  }
  SelectVideoIndex(&c, stream);
  if (is_screen)
    AdaptScreenSubscribeConfig(&c, stream);
  return c;
}

void SubscribeConfigStorage::SelectVideoIndex(
    SubscribeConfig* c,
    const RemoteStreamInfo* stream) const {
  using subscribe_config_storage::Area;
  if (!stream || !limits_.max_camera_profile)
    return;
  std::pair<int32_t, int32_t> profile = limits_.max_camera_profile();
  int64_t max_area = Area(profile.first, profile.second);
  int64_t wanted = Area(c->sub_width, c->sub_height);
  const auto& videos = stream->video_descriptions;
  if (wanted <= 0) {
    int32_t index = c->video_index;
    if (index >= 0 && static_cast<size_t>(index) < videos.size() &&
        max_area > 0 &&
        max_area < Area(videos[index].width, videos[index].height)) {
      int32_t best = -1;
      int64_t best_area = -1;
      for (size_t i = 0; i < videos.size(); ++i) {
        int64_t area = Area(videos[i].width, videos[i].height);
        if (area <= max_area && area > best_area) {
          best = static_cast<int32_t>(i);
          best_area = area;
        }
      }
      if (best >= 0)
        index = best;
    }
    c->video_index = index < 0 ? 0 : index;
    c->sub_video_index = -1;
    return;
  }
  int64_t target = (max_area > 0 && max_area < wanted) ? max_area : wanted;
  const auto& subs = stream->sub_video_descriptions;
  if (!subs.empty()) {
    size_t best = 0;
    int64_t best_distance = -1;
    for (size_t i = 0; i < subs.size(); ++i) {
      int64_t distance =
          std::llabs(Area(subs[i].width, subs[i].height) - target);
      if (best_distance < 0 || distance < best_distance) {
        best = i;
        best_distance = distance;
      }
    }
    c->video_index = subs[best].video_index < 0 ? 0 : subs[best].video_index;
    c->sub_video_index = subs[best].sub_index;
    return;
  }
  size_t best = 0;
  int64_t best_distance = -1;
  for (size_t i = 0; i < videos.size(); ++i) {
    int64_t distance =
        std::llabs(Area(videos[i].width, videos[i].height) - target);
    if (best_distance < 0 || distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  c->video_index = static_cast<int32_t>(best);
  c->sub_video_index = -1;
}

void SubscribeConfigStorage::AdaptScreenSubscribeConfig(
    SubscribeConfig* c,
    const RemoteStreamInfo* stream) const {
  using subscribe_config_storage::Area;
  using subscribe_config_storage::kSourceFile;
  if (!stream)
    return;
  if (limits_.max_screen_profile) {
    const auto& subs = stream->sub_video_descriptions;
    if (subs.empty()) {
      EngineLogMessage(kEngineLogWarning, SourceLocation(kSourceFile, __LINE__),
                       "AdaptScreenSubscribeConfig", "Room")
          << "SCREEN-AdaptScreenSubscribeConfig, sub-video-priofiles is empty";
      return;
    }
    std::pair<int32_t, int32_t> profile = limits_.max_screen_profile();
    if (profile.first <= 0 || profile.second <= 0)
      return;
    EngineLogMessage(kEngineLogInfo, SourceLocation(kSourceFile, __LINE__),
                     "AdaptScreenSubscribeConfig", "Room")
        << "SCREEN-AdaptScreenSubScribeConfig, limit width: " << profile.first
        << ", height: " << profile.second << ", sub_desc size: " << subs.size();
    int64_t limit = Area(profile.first, profile.second);
    for (size_t i = 0; i < subs.size(); ++i) {
      if (Area(subs[i].width, subs[i].height) <= limit) {
        c->sub_video_index = static_cast<int32_t>(i);
        break;
      }
    }
  }
  EngineLogMessage(kEngineLogInfo, SourceLocation(kSourceFile, __LINE__),
                   "AdaptScreenSubscribeConfig", "Room")
      << "SCREEN-AdaptScreenSubScribeConfig, sub_video_index: "
      << c->sub_video_index;
}

void SubscribeConfigStorage::SetDefaultVideoConfig(int32_t framerate,
                                                   int32_t width,
                                                   int32_t height) {
  default_video_config_.framerate = framerate;
  default_video_config_.width = width;
  default_video_config_.height = height;
}

void SubscribeConfigStorage::SetUserVideoConfig(const std::string& user_id,
                                                const VideoConfig& c) {
  user_video_configs_[user_id] = c;
}

bool SubscribeConfigStorage::SetUserAudioOff(const std::string& user_id,
                                             bool off) {
  UserSubscribeEntry& entry = UserEntryFor(user_id);
  bool changed = entry.audio_off != off;
  entry.audio_off = off;
  return changed;
}

bool SubscribeConfigStorage::SetUserVideoOff(const std::string& user_id,
                                             bool off) {
  UserSubscribeEntry& entry = UserEntryFor(user_id);
  bool changed = entry.video_off != off;
  entry.video_off = off;
  return changed;
}

bool SubscribeConfigStorage::SetUserPriority(const std::string& user_id,
                                             int32_t priority) {
  UserSubscribeEntry& entry = UserEntryFor(user_id);
  bool changed = entry.priority != priority;
  entry.priority = priority;
  return changed;
}

void SubscribeConfigStorage::SetAllUsersAudioOff(bool off) {
  default_user_audio_off_ = off;
  for (auto& entry : user_entries_)
    entry.second.audio_off = off;
}

void SubscribeConfigStorage::SetAllUsersVideoOff(bool off) {
  default_user_video_off_ = off;
  for (auto& entry : user_entries_)
    entry.second.video_off = off;
}

void SubscribeConfigStorage::SetDocShareSubscribe(
    bool flag,
    std::vector<RemoteStreamInfo*>* streams) {
  doc_share_subscribe_ = flag;
  if (!streams)
    return;
  for (RemoteStreamInfo* stream : *streams) {
    if (stream && stream->stream_kind == 2) {
      stream->auto_subscribe_audio = flag;
      stream->auto_subscribe_video = flag;
    }
  }
}

void SubscribeConfigStorage::SetSubscribeLocalStream(
    bool flag,
    std::vector<RemoteStreamInfo*>* streams) {
  subscribe_local_stream_ = flag;
  if (!streams)
    return;
  for (RemoteStreamInfo* stream : *streams) {
    if (stream && stream->is_local && stream->stream_kind == 1) {
      stream->auto_subscribe_audio = flag;
      stream->auto_subscribe_video = flag;
    }
  }
}

void SubscribeConfigStorage::ForgetUser(const std::string& user_id,
                                        bool is_screen) {
  user_entries_.erase(user_id);
  user_video_configs_.erase(user_id);
  stream_entries_.erase(StreamKey(user_id, is_screen));
}

void SubscribeConfigStorage::Reset() {
  stream_entries_.clear();
  user_entries_.clear();
  user_video_configs_.clear();
  default_video_config_ = VideoConfig();
  default_user_audio_off_ = false;
  default_user_video_off_ = false;
  all_video_paused_ = false;
  all_audio_paused_ = false;
  doc_share_subscribe_ = false;
  subscribe_local_stream_ = false;
  mute_replaces_unsubscribe_ = false;
  auto_subscribe_affects_screen_ = false;
  auto_subscribe_audio_ = true;
  auto_subscribe_video_ = true;
}

}  // namespace vexo
