// The media manager as factory and registry of the engine layer's media
// streams, and the binding of a canvas the application set before its
// stream existed once the canvas manager announces it.
#include <utility>

#include "engine/audio/local_audio_track.h"
#include "engine/audio/remote_audio_track.h"
#include "engine/audio/rtc_audio_manager.h"
#include "engine/media_manager/rtc_media_manager.h"
#include "engine/media_manager/rtc_media_stream_context.h"
#include "engine/video_manager/dar_evuro_manager.h"

namespace vexo {
namespace rtc_media_manager_streams {

// A canvas matches a remote stream by stream id alone when the stream has
// no room and user id, else by room id, user id and screen flag.
bool CanvasMatches(const audio_tracks::MediaStreamDescription& d,
                   const CanvasRecord& record) {
  if (d.room_id.empty() && d.user_id.empty())
    return d.stream_id == record.stream_id;
  return d.room_id == record.room_id && d.user_id == record.user_id &&
         (d.stream_index == 1) == record.is_screen;
}

}  // namespace rtc_media_manager_streams

namespace rmms2 = rtc_media_manager_streams;

std::shared_ptr<audio_tracks::LocalMediaStream>
RtcMediaManager::CreateLocalStream(const Description& description) {
  if (!description)
    return nullptr;
  std::shared_ptr<audio_tracks::LocalMediaStream> stream;
  {
    std::lock_guard<std::recursive_mutex> lock(stream_mutex_);
    auto it = local_streams_.find(description->stream_id);
    if (it != local_streams_.end() && it->second)
      return nullptr;
    std::shared_ptr<audio_tracks::LocalAudioTrack> audio;
    if (audio_manager_) {
      audio = audio_manager_->GetLocalAudioTrack(description->stream_index);
      if (!audio)
        audio =
            audio_manager_->CreateLocalAudioTrack(description->stream_index);
    }
    std::shared_ptr<VideoManagerTrack> video;
    if (video_manager_) {
      video =
          video_manager_->GetOrCreateLocalVideoTrack(description->stream_index);
      if (video)
        video->SetHardwareDeviceContext(
            video_manager_->GetHardwareDeviceContext());
    }
    stream = std::make_shared<audio_tracks::LocalMediaStream>(
        engine_, description, audio, video);
    local_streams_[description->stream_id] = stream;
    if (audio)
      audio->SetStreamDescription(description);
    if (video)
      video->SetStreamDescription(description);
  }
  stream_contexts_->AddLocalStreamContext(description);
  main_stream_holder_->Offer(description);
  encoded_frame_pusher_->SetLocalStream(description);
  if (video_manager_) {
    if (std::shared_ptr<RtcCanvasManager> canvases =
            video_manager_->GetCanvasManager().lock()) {
      CanvasRecord record;
      record.is_screen = description->stream_index == 1;
      canvases->NotifyCanvas(record);
    }
  }
  return stream;
}

std::shared_ptr<audio_tracks::RemoteMediaStream>
RtcMediaManager::CreateRemoteStream(const Description& description) {
  if (!description)
    return nullptr;
  std::shared_ptr<audio_tracks::RemoteMediaStream> stream;
  {
    std::lock_guard<std::recursive_mutex> lock(stream_mutex_);
    auto it = remote_streams_.find(description->stream_id);
    if (it != remote_streams_.end() && it->second)
      return nullptr;
    std::shared_ptr<audio_tracks::RemoteAudioTrack> audio;
    if (audio_manager_)
      audio = audio_manager_->CreateRemoteAudioTrack(description->stream_id);
    std::shared_ptr<VideoManagerRemoteTrack> video;
    if (video_manager_) {
      video =
          video_manager_->GetOrCreateRemoteVideoTrack(description->stream_id);
      if (video)
        video->SetVideoDecoderConfig(
            video_manager_->GetVideoDecoderConfig(StreamKeyOf(*description)));
    }
    stream = std::make_shared<audio_tracks::RemoteMediaStream>(
        engine_, description, audio, video);
    remote_streams_[description->stream_id] = stream;
    if (audio)
      audio->SetStreamDescription(description);
    if (video)
      video->SetStreamDescription(description);
  }
  stream_contexts_->AddReceiveStream(description);
  if (video_manager_) {
    if (std::shared_ptr<RtcCanvasManager> canvases =
            video_manager_->GetCanvasManager().lock()) {
      CanvasRecord record;
      record.room_id = description->room_id;
      record.user_id = description->user_id;
      if (record.room_id.empty() && record.user_id.empty())
        record.stream_id = description->stream_id;
      record.is_screen = description->stream_index == 1;
      canvases->NotifyCanvas(record);
    }
  }
  return stream;
}

std::shared_ptr<audio_tracks::LocalMediaStream> RtcMediaManager::GetLocalStream(
    const std::string& stream_id) {
  std::lock_guard<std::recursive_mutex> lock(stream_mutex_);
  auto it = local_streams_.find(stream_id);
  return it == local_streams_.end() ? nullptr : it->second;
}

std::shared_ptr<audio_tracks::RemoteMediaStream>
RtcMediaManager::GetRemoteStream(const std::string& stream_id) {
  std::lock_guard<std::recursive_mutex> lock(stream_mutex_);
  auto it = remote_streams_.find(stream_id);
  return it == remote_streams_.end() ? nullptr : it->second;
}

void RtcMediaManager::RemoveLocalStream(const std::string& stream_id) {
  std::lock_guard<std::recursive_mutex> lock(stream_mutex_);
  auto it = local_streams_.find(stream_id);
  if (it == local_streams_.end())
    return;
  main_stream_holder_->ClearIf(stream_id);
  encoded_frame_pusher_->ClearLocalStream(stream_id);
  stream_contexts_->RemoveLocalStreamContext(stream_id);
  local_streams_.erase(it);
}

void RtcMediaManager::RemoveRemoteStream(const std::string& stream_id) {
  std::lock_guard<std::recursive_mutex> lock(stream_mutex_);
  auto it = remote_streams_.find(stream_id);
  if (it == remote_streams_.end())
    return;
  if (video_manager_)
    video_manager_->RemoveRemoteVideoTrack(stream_id);
  if (audio_manager_)
    audio_manager_->RemoveRemoteAudioTrack(stream_id);
  stream_contexts_->RemoveReceiveStream(stream_id);
  remote_streams_.erase(it);
}

std::shared_ptr<::vexo::LocalMediaStream> RtcMediaManager::AddSendStream(
    const std::shared_ptr<MediaStreamDescription>& description) {
  return CreateLocalStream(description);
}

std::shared_ptr<::vexo::RemoteMediaStream> RtcMediaManager::AddReceiveStream(
    const std::shared_ptr<MediaStreamDescription>& description) {
  return CreateRemoteStream(description);
}

void RtcMediaManager::RemoveSendStream(const std::string& stream_id) {
  RemoveLocalStream(stream_id);
}

void RtcMediaManager::RemoveReceiveStream(const std::string& stream_id) {
  RemoveRemoteStream(stream_id);
}

std::shared_ptr<MediaStreamDescription> RtcMediaManager::GetMediaStreamContext(
    const StreamKey& key) {
  if (!key.remote) {
    if (!key.media_stream_id.empty()) {
      if (std::shared_ptr<MediaStreamDescription> found =
              stream_contexts_->GetLocalStreamContext(key.media_stream_id))
        return found;
    }
    return stream_contexts_->GetLocalStreamContext(key.stream_id);
  }
  if (!key.stream_id.empty()) {
    if (std::shared_ptr<MediaStreamDescription> found =
            stream_contexts_->GetReceiveStreamContext(key.stream_id))
      return found;
  }
  vexortc::RemoteStreamKey remote;
  remote.room_id = key.room_id.c_str();
  remote.user_id = key.user_id.c_str();
  remote.stream_index =
      key.is_screen ? vexortc::kStreamIndexScreen : vexortc::kStreamIndexMain;
  return stream_contexts_->GetReceiveStreamContextByKey(remote);
}

void RtcMediaManager::ApplyCanvas(const CanvasRecord& record) {
  if (!video_manager_)
    return;
  std::shared_ptr<RtcCanvasManager> canvases =
      video_manager_->GetCanvasManager().lock();
  if (!canvases)
    return;
  canvases->QueryCanvas(
      record, [this, record](int32_t render_mode, uint32_t background_color,
                             ViewHandle view,
                             std::shared_ptr<CanvasObserverHolder> observer) {
        OnCanvasRenderInfo(record, render_mode, background_color, view,
                           std::move(observer));
      });
}

void RtcMediaManager::OnCanvasRenderInfo(
    const CanvasRecord& record,
    int32_t render_mode,
    uint32_t background_color,
    ViewHandle view,
    std::shared_ptr<CanvasObserverHolder> observer) {
  if (!video_manager_)
    return;
  std::lock_guard<std::recursive_mutex> lock(stream_mutex_);
  if (record.room_id.empty() && record.user_id.empty() &&
      record.stream_id.empty()) {
    const int index = record.is_screen ? 1 : 0;
    video_manager_->SetLocalRenderObserver(index, std::move(observer));
    video_manager_->SetLocalVideoRender(index, view, render_mode,
                                        background_color);
    return;
  }
  for (const auto& entry : remote_streams_) {
    const auto& description =
        entry.second ? entry.second->description() : Description();
    if (!description || !rmms2::CanvasMatches(*description, record))
      continue;
    video_manager_->SetRemoteRenderObserver(entry.first, std::move(observer));
    video_manager_->SetRemoteVideoRender(entry.first, view, render_mode,
                                         background_color);
    return;
  }
}

}  // namespace vexo
