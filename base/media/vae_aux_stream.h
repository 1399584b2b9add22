/*
 * The audio engine's aux streams as their users see them: one file or PCM
 * source per stream, mixed into the published audio and the playout, with
 * its options set as typed values (keys 20000..20022), and the sink through
 * which a stream reports file open, progress and end on its own thread.
 * Kept below both the audio engine and the engine layer.
 */
#ifndef BASE_MEDIA_VAE_AUX_STREAM_H_
#define BASE_MEDIA_VAE_AUX_STREAM_H_

#include <stdint.h>

#include "base/media/vae_audio_types.h"

namespace vexo {

// Option keys of aux streams.
enum VexoAudioAuxOption : int32_t {
  kAuxOptionKind = 20000,           // int: 0 file, 1 PCM pulled, 2 PCM pushed
  kAuxOptionPublish = 20001,        // bool
  kAuxOptionPlayout = 20002,        // bool
  kAuxOptionPublishVolume = 20003,  // int 0..400
  kAuxOptionPlayoutVolume = 20004,  // int 0..400
  kAuxOptionPosition = 20005,       // int ms: read position, write seeks
  kAuxOptionDuration = 20006,       // int ms
  kAuxOptionLoop = 20008,           // int, negative endless
  kAuxOptionAudioTrack = 20009,     // int, from 1
  kAuxOptionPreloaded = 20010,      // bool
  kAuxOptionLoudness = 20012,       // float
  kAuxOptionRunning = 20015,        // bool: playing or paused
  kAuxOptionDualMonoMode = 20016,   // int
  kAuxOptionTrackCount = 20017,     // int
  kAuxOptionProgressInterval = 20018,  // int64 ms
  kAuxOptionPitch = 20019,             // int semitones
  kAuxOptionSpeed = 20020,             // int percent
  kAuxOptionMixId = 20022,             // int
};

// Kinds held in kAuxOptionKind.
enum VexoAudioAuxKind : int32_t {
  kAuxKindFile = 0,
  kAuxKindPcmPulled = 1,
  kAuxKindPcmPushed = 2,
};

// One stream's figures for the statistics of the local audio track.
struct AuxStreamStats {
  int32_t kind = 0;
  int64_t played_ms = 0;
  int64_t pushed_samples = 0;
  int64_t dropped_samples = 0;
  // Last playout peak on the 16-bit sample scale.
  double playout_level = 0;
};

class VexoAudioAuxStream;

// Called on the stream's own threads.
class IVexoAudioAuxSink {
 public:
  virtual ~IVexoAudioAuxSink() = default;
  // Fills `buffer` for a pulled-PCM stream; 0 when it did.
  virtual int32_t on_pull_audio_buffer(VexoAudioAuxStream* stream,
                                       VaeAudioBuffer* buffer) = 0;
  virtual void on_aux_mixing_begin(VexoAudioAuxStream* stream) = 0;
  virtual void on_aux_mixing_end(VexoAudioAuxStream* stream) = 0;
  virtual void on_aux_mixing_progress(VexoAudioAuxStream* stream,
                                      int64_t progress_ms) = 0;
  virtual void on_aux_file_opened(VexoAudioAuxStream* stream, bool ok) = 0;
};

class VexoAudioAuxStream {
 public:
  virtual ~VexoAudioAuxStream() = default;
  virtual const char* get_name() const = 0;
  // Overall gain in percent, 0..400; other values are refused.
  virtual void set_gain(int32_t gain) = 0;
  // 100 for a stream without a source behind it.
  virtual int32_t get_gain() { return 100; }
  // The format of PCM the sink gives a pulled-PCM stream; -1 when the
  // stream takes none (it has started, or it plays files).
  virtual int32_t set_stream_format(const VaeAudioFormat& format) {
    (void)format;
    return -1;
  }
  // 0 when taken.
  virtual int32_t set_value(int32_t key, const VaeValue& value) = 0;
  // 0 and the value when the option is set.
  virtual int32_t get_value(int32_t key, VaeValue* value) = 0;
  virtual int32_t pause_stream() = 0;
  virtual int32_t resume_stream() = 0;
  virtual int32_t preload_stream() = 0;
  virtual int32_t start_stream() = 0;
  virtual int32_t stop_stream() = 0;
  virtual void set_aux_stream_sink(IVexoAudioAuxSink* sink) = 0;
  virtual void set_aux_stream_source_path(const char* path) = 0;
  // Queues pushed PCM; 0 when queued.
  virtual int32_t push_audio_frame(const VaeAudioBuffer& buffer) = 0;
  virtual AuxStreamStats get_report_stats() = 0;
};

// The part of the audio engine that makes and destroys aux streams. Both
// calls block until the engine's worker thread has done them.
class VexoAudioAuxStreamFactory {
 public:
  virtual ~VexoAudioAuxStreamFactory() = default;
  // Null when no stream can be made.
  virtual VexoAudioAuxStream* create_aux_stream(const char* name) = 0;
  virtual void destroy_aux_stream(VexoAudioAuxStream* stream) = 0;
};

}  // namespace vexo

#endif  // BASE_MEDIA_VAE_AUX_STREAM_H_
