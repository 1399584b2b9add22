// The audio media-stream track (kind "audio"): an id, an enabled flag and a
// state that follows its source (ended when the source ends), sinks passed
// on to the source, and the relay of its first packet. Lives on the
// signaling thread; other threads go through its proxy.
#ifndef PC_MEDIA_STREAM_AUDIO_TRACK_H_
#define PC_MEDIA_STREAM_AUDIO_TRACK_H_

#include <string>

#include "base/rtc/scoped_refptr.h"
#include "pc/media_stream/media_source_interface.h"
#include "pc/media_stream/media_stream_track.h"

namespace vexo {

class AudioTrack : public Notifier<AudioTrackInterface>,
                   public ObserverInterface {
 public:
  static rtc::scoped_refptr<AudioTrack> Create(const std::string& id);
  // Registers with `source` (may be null) and takes its state at once.
  static rtc::scoped_refptr<AudioTrack> Create(
      const std::string& id,
      const rtc::scoped_refptr<AudioSourceInterface>& source);

  std::string kind() const override { return "audio"; }
  std::string id() const override { return id_; }
  bool enabled() const override { return enabled_; }
  bool set_enabled(bool enable) override;
  TrackState state() const override { return state_; }
  // No new reference.
  AudioSourceInterface* GetSource() const override { return source_.get(); }
  // Passed on to the source; nothing without one.
  void AddSink(AudioTrackSinkInterface* sink) override;
  void RemoveSink(AudioTrackSinkInterface* sink) override;
  void SetFirstPacketReceived(FirstPacketObserver* receiver) override {
    first_packet_receiver_ = receiver;
  }
  void OnFristPacketReceived(int64_t value) override;
  // No level is measured: false, `level` untouched.
  bool GetSignalLevel(int* level) override;
  rtc::scoped_refptr<AudioProcessorInterface> GetAudioProcessor() override {
    return nullptr;
  }

  // The source changed: the track is ended exactly while the source is.
  void OnChanged() override;

 protected:
  AudioTrack(const std::string& id,
             const rtc::scoped_refptr<AudioSourceInterface>& source);
  ~AudioTrack() override;

 private:
  bool enabled_ = true;
  std::string id_;
  TrackState state_ = TrackState::kLive;
  rtc::scoped_refptr<AudioSourceInterface> source_;
  FirstPacketObserver* first_packet_receiver_ = nullptr;
};

}  // namespace vexo

#endif  // PC_MEDIA_STREAM_AUDIO_TRACK_H_
