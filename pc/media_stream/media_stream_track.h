// The media-stream tracks' common parts: the change notifier every track and
// source carries, the track state, the first-packet relay of a track to one
// receiver (the media stream that holds it), and the two helpers that build
// a section's track records without SSRCs.
#ifndef PC_MEDIA_STREAM_MEDIA_STREAM_TRACK_H_
#define PC_MEDIA_STREAM_MEDIA_STREAM_TRACK_H_

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/rtc/ref_count.h"
#include "base/rtc/scoped_refptr.h"
#include "media_engine/session/stream_params.h"
#include "pc/media_stream/notifier_interface.h"

namespace vexo {

// Keeps an ordered list of change observers (not owned). Notification walks
// a copy of the list, so an observer may unregister itself or others while
// it is being told.
template <class T>
class Notifier : public T {
 public:
  // Appends; no duplicate check.
  void RegisterObserver(ObserverInterface* observer) override {
    observers_.push_back(observer);
  }
  // Removes the first entry equal to `observer`.
  void UnregisterObserver(ObserverInterface* observer) override {
    auto it = std::find(observers_.begin(), observers_.end(), observer);
    if (it != observers_.end())
      observers_.erase(it);
  }
  size_t observer_count() const { return observers_.size(); }

 protected:
  void NotifyObservers() {
    std::vector<ObserverInterface*> copy = observers_;
    for (ObserverInterface* observer : copy)
      observer->OnChanged();
  }

 private:
  std::vector<ObserverInterface*> observers_;
};

enum class TrackState : int32_t {
  kLive = 0,
  kEnded = 1,
};

// Receives a track's first packet: track id, kind ("audio", "video") and a
// value chosen by the track.
class FirstPacketObserver {
 public:
  virtual void OnFirstPacketArrived(const std::string& track_id,
                                    const std::string& kind,
                                    int64_t value) = 0;

 protected:
  virtual ~FirstPacketObserver() = default;
};

class VideoTrackSourceInterface;

// The content hints of a video track.
enum class ContentHint : int32_t {
  kNone = 0,
  kFluid = 1,
  kDetailed = 2,
  kText = 3,
};

class MediaStreamTrackInterface : public rtc::RefCountInterface,
                                  public NotifierInterface {
 public:
  virtual std::string kind() const = 0;
  virtual std::string id() const = 0;
  virtual bool enabled() const { return true; }
  // Answers whether the flag changed.
  virtual bool set_enabled(bool enable) {
    (void)enable;
    return false;
  }
  virtual TrackState state() const { return TrackState::kLive; }
  // Not owned; replaces the previous receiver; null clears it.
  virtual void SetFirstPacketReceived(FirstPacketObserver* receiver) = 0;
  // Reports the first packet to the receiver when one is set.
  virtual void OnFristPacketReceived(int64_t value) = 0;
  void OnFirstPacket(int64_t value) { OnFristPacketReceived(value); }
  void RegisterObserver(ObserverInterface*) override {}
  void UnregisterObserver(ObserverInterface*) override {}

 protected:
  ~MediaStreamTrackInterface() override = default;
};

class AudioSourceInterface;
class AudioTrackSinkInterface;

// Audio processing attached to one audio track. The tracks of this layer
// carry none: their audio is processed inside the media engine.
class AudioProcessorInterface : public rtc::RefCountInterface {
 protected:
  ~AudioProcessorInterface() override = default;
};

// Every track whose kind is "audio" implements this (the track and its
// proxy).
class AudioTrackInterface : public MediaStreamTrackInterface {
 public:
  // No new reference; null without a source.
  virtual AudioSourceInterface* GetSource() const = 0;
  virtual void AddSink(AudioTrackSinkInterface* sink) = 0;
  virtual void RemoveSink(AudioTrackSinkInterface* sink) = 0;
  // False when no level is measured.
  virtual bool GetSignalLevel(int* level) = 0;
  // Null when the track has no processor of its own.
  virtual rtc::scoped_refptr<AudioProcessorInterface> GetAudioProcessor() = 0;

 protected:
  ~AudioTrackInterface() override = default;
};

// Every track whose kind is "video" implements this (the track and its
// proxy).
class VideoTrackInterface : public MediaStreamTrackInterface {
 public:
  // No new reference.
  virtual VideoTrackSourceInterface* GetSource() const = 0;
  virtual ContentHint content_hint() const = 0;
  virtual void set_content_hint(ContentHint hint) = 0;

 protected:
  ~VideoTrackInterface() override = default;
};

// Appends one record (id = track id, the stream ids and RIDs, no SSRC) when
// both the track id and the stream id list are non-empty.
void CreateTrackWithoutSsrcs(const std::vector<std::string>& stream_ids,
                             const std::string& track_id,
                             const std::vector<RidDescription>& rids,
                             std::vector<StreamParams>* tracks);
// The same under the name the description parser uses.
inline void AddTrackWithoutSsrcs(const std::vector<std::string>& stream_ids,
                                 const std::string& track_id,
                                 const std::vector<RidDescription>& rids,
                                 std::vector<StreamParams>* tracks) {
  CreateTrackWithoutSsrcs(stream_ids, track_id, rids, tracks);
}
void AppendStream(std::vector<StreamParams>* streams,
                  const StreamParams& stream);

}  // namespace vexo

#endif  // PC_MEDIA_STREAM_MEDIA_STREAM_TRACK_H_
