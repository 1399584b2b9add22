// The audio of a local media stream as the peer-connection layer sees it: a
// holder that makes, on first use, the factory's audio track over a new
// audio source, hangs a sink on it that drops the audio handed to it, keeps
// the track's enabled state in line with its own flag, and releases both
// with the holder.
//
// Threads: the holder is used on the thread of its stream and has no lock;
// the sink and the track count their references atomically, since the
// peer-connection layer keeps references on its own threads.
#ifndef FEATURES_GAME_LOCAL_AUDIO_TRACK_HOLDER_H_
#define FEATURES_GAME_LOCAL_AUDIO_TRACK_HOLDER_H_

#include <cstdint>
#include <string>

#include "base/engine/vexo_basic_engine_context.h"
#include "base/rtc/ref_count.h"
#include "base/rtc/scoped_refptr.h"
#include "pc/media_stream/media_source_interface.h"
#include "pc/media_stream/media_stream_track.h"

namespace vexo {

// An audio sink that drops everything it is handed.
class NullAudioTrackSink : public AudioTrackSinkInterface,
                           public rtc::RefCountInterface {
 public:
  void OnData(const void* /*audio_data*/,
              int /*bits_per_sample*/,
              int /*sample_rate*/,
              size_t /*number_of_channels*/,
              size_t /*number_of_frames*/) override {}
  void OnDataRecord(const AudioSinkData& /*data*/) override {}

 protected:
  ~NullAudioTrackSink() override = default;
};

class LocalAudioTrackHolder {
 public:
  LocalAudioTrackHolder();
  ~LocalAudioTrackHolder();
  LocalAudioTrackHolder(const LocalAudioTrackHolder&) = delete;
  LocalAudioTrackHolder& operator=(const LocalAudioTrackHolder&) = delete;

  // The holder's audio track, made on the first call through the engine's
  // peer-connection factory (its audio source with default options and its
  // audio track of `track_id`), given the sink and the enabled flag; null
  // without factory wrapper or factory, or when the factory made no track.
  rtc::scoped_refptr<AudioTrackInterface> GetOrCreateTrack(
      const EngineContextRef& engine,
      const std::string& track_id);
  // The engine layer's name of GetOrCreateTrack.
  rtc::scoped_refptr<AudioTrackInterface> CreateTrack(
      const EngineContextRef& engine,
      const std::string& track_id) {
    return GetOrCreateTrack(engine, track_id);
  }

  bool enabled() const { return enabled_; }
  AudioTrackInterface* track() const { return track_.get(); }
  NullAudioTrackSink* sink() const { return sink_.get(); }

 private:
  bool enabled_ = true;
  rtc::scoped_refptr<AudioTrackInterface> track_;
  rtc::scoped_refptr<NullAudioTrackSink> sink_;
};

}  // namespace vexo

#endif  // FEATURES_GAME_LOCAL_AUDIO_TRACK_HOLDER_H_
