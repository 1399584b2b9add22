// A reference-counted, observable set of audio and video tracks under one
// stream id, which relays its tracks' first packets to one observer; and
// MediaStreamObserver, which turns change notifications into per-track
// added and removed callbacks. Only the count is atomic: the stream is used
// from one thread at a time (other threads go through the stream proxy).
#ifndef PC_MEDIA_STREAM_H_
#define PC_MEDIA_STREAM_H_

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "base/rtc/ref_count.h"
#include "base/rtc/scoped_refptr.h"
#include "pc/audio_track.h"
#include "pc/video_track.h"

namespace vexo {

class ObserverInterface {
 public:
  virtual void OnChanged() = 0;

 protected:
  virtual ~ObserverInterface() = default;
};

class StreamFirstPacketObserver {
 public:
  virtual void OnFirstPacketArrived(const std::string& stream_id,
                                    const std::string& track_id,
                                    const std::string& kind,
                                    int64_t value) = 0;

 protected:
  virtual ~StreamFirstPacketObserver() = default;
};

using AudioTrackVector = std::vector<rtc::scoped_refptr<AudioTrack>>;
using VideoTrackVector = std::vector<rtc::scoped_refptr<VideoTrack>>;

class MediaStream : public rtc::RefCountInterface,
                    public TrackFirstPacketReceiver {
 public:
  static rtc::scoped_refptr<MediaStream> Create(const std::string& id);

  // Shared ownership: an atomic count; the last release destroys the
  // stream. Release answers whether references remain.
  void AddReference() const { AddRef(); }
  bool ReleaseReference() const {
    return Release() == rtc::RefCountReleaseStatus::kOtherRefsRemained;
  }
  bool HasOneReference() const { return ref_count_.load() == 1; }
  void AddRef() const override;
  rtc::RefCountReleaseStatus Release() const override;

  std::string id() const { return id_; }
  // Not owned; null clears it.
  void SetFirstPacketObserver(StreamFirstPacketObserver* observer) {
    first_packet_observer_ = observer;
  }
  AudioTrackVector GetAudioTracks() const { return audio_tracks_; }
  VideoTrackVector GetVideoTracks() const { return video_tracks_; }
  rtc::scoped_refptr<AudioTrack> FindAudioTrack(const std::string& id) const;
  rtc::scoped_refptr<VideoTrack> FindVideoTrack(const std::string& id) const;
  // The track reports its first packet to this stream even when refused
  // (false: a track with that id is already present).
  bool AddTrack(AudioTrack* track);
  bool AddTrack(VideoTrack* track);
  // Clears the track's first-packet receiver even when it is not here.
  bool RemoveTrack(AudioTrack* track);
  bool RemoveTrack(VideoTrack* track);
  // Not owned; no duplicate check.
  void RegisterObserver(ObserverInterface* observer);
  void UnregisterObserver(ObserverInterface* observer);

  void OnFirstPacketArrived(const std::string& track_id,
                            const std::string& kind,
                            int64_t value) override;

 protected:
  explicit MediaStream(const std::string& id);
  ~MediaStream() override;

 private:
  template <class T>
  bool AddTrackTo(std::vector<rtc::scoped_refptr<T>>* list, T* track);
  template <class T>
  bool RemoveTrackFrom(std::vector<rtc::scoped_refptr<T>>* list, T* track);
  void FireOnChanged();

  std::vector<ObserverInterface*> observers_;
  std::string id_;
  AudioTrackVector audio_tracks_;
  VideoTrackVector video_tracks_;
  StreamFirstPacketObserver* first_packet_observer_ = nullptr;
  mutable std::atomic<int> ref_count_{0};
};

class MediaStreamObserver : public ObserverInterface {
 public:
  using AudioCallback = std::function<void(AudioTrack*, MediaStream*)>;
  using VideoCallback = std::function<void(VideoTrack*, MediaStream*)>;

  MediaStreamObserver(rtc::scoped_refptr<MediaStream> stream,
                      AudioCallback audio_track_added,
                      AudioCallback audio_track_removed,
                      VideoCallback video_track_added,
                      VideoCallback video_track_removed);
  ~MediaStreamObserver() override;

  void OnChanged() override;

 private:
  rtc::scoped_refptr<MediaStream> stream_;
  AudioTrackVector cached_audio_tracks_;
  VideoTrackVector cached_video_tracks_;
  AudioCallback audio_track_added_;
  AudioCallback audio_track_removed_;
  VideoCallback video_track_added_;
  VideoCallback video_track_removed_;
};

}  // namespace vexo

#endif  // PC_MEDIA_STREAM_H_
