// A reference-counted, observable set of audio and video tracks under one
// stream id, which relays its tracks' first packets to one observer; and
// MediaStreamObserver, which turns change notifications into per-track
// added and removed callbacks. Only the count is atomic: the stream is used
// from one thread at a time (other threads go through the stream proxy).
#ifndef PC_MEDIA_STREAM_MEDIA_STREAM_H_
#define PC_MEDIA_STREAM_MEDIA_STREAM_H_

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "base/rtc/ref_count.h"
#include "base/rtc/scoped_refptr.h"
#include "pc/media_stream/audio_track.h"
#include "pc/media_stream/notifier_interface.h"
#include "pc/media_stream/video_track.h"

namespace vexo {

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

// The operations of a media stream, implemented by the stream and by its
// thread proxy. A stream is its tracks' first-packet receiver and passes
// their reports on, with its id in front, to one first-packet observer.
class MediaStreamInterface : public rtc::RefCountInterface,
                             public FirstPacketObserver,
                             public NotifierInterface {
 public:
  virtual std::string id() const = 0;
  // Not owned; replaces the previous one; null clears it.
  virtual void SetFirstPacketObserver(StreamFirstPacketObserver* observer) = 0;
  virtual AudioTrackVector GetAudioTracks() const = 0;
  virtual VideoTrackVector GetVideoTracks() const = 0;
  // Null when no track of that kind has the id.
  virtual rtc::scoped_refptr<AudioTrack> FindAudioTrack(
      const std::string& id) const = 0;
  virtual rtc::scoped_refptr<VideoTrack> FindVideoTrack(
      const std::string& id) const = 0;
  virtual bool AddTrack(AudioTrack* track) = 0;
  virtual bool AddTrack(VideoTrack* track) = 0;
  virtual bool RemoveTrack(AudioTrack* track) = 0;
  virtual bool RemoveTrack(VideoTrack* track) = 0;

 protected:
  ~MediaStreamInterface() override = default;
};

class MediaStream : public MediaStreamInterface {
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

  std::string id() const override { return id_; }
  // Not owned; null clears it.
  void SetFirstPacketObserver(StreamFirstPacketObserver* observer) override {
    first_packet_observer_ = observer;
  }
  AudioTrackVector GetAudioTracks() const override { return audio_tracks_; }
  VideoTrackVector GetVideoTracks() const override { return video_tracks_; }
  rtc::scoped_refptr<AudioTrack> FindAudioTrack(
      const std::string& id) const override;
  rtc::scoped_refptr<VideoTrack> FindVideoTrack(
      const std::string& id) const override;
  // The track reports its first packet to this stream even when refused
  // (false: a track with that id is already present).
  bool AddTrack(AudioTrack* track) override;
  bool AddTrack(VideoTrack* track) override;
  // Clears the track's first-packet receiver even when it is not here.
  bool RemoveTrack(AudioTrack* track) override;
  bool RemoveTrack(VideoTrack* track) override;
  // Not owned; no duplicate check.
  void RegisterObserver(ObserverInterface* observer) override;
  void UnregisterObserver(ObserverInterface* observer) override;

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

#endif  // PC_MEDIA_STREAM_MEDIA_STREAM_H_
