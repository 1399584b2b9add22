/*
 * The audio engine's records and sink interface that aux streams use: the
 * stream format and buffer of pulls and pushes, the sink through which an
 * aux stream asks the application for PCM and reports its file.
 */
#ifndef AUDIO_VEXO_AUDIO_AUX_TYPES_H_
#define AUDIO_VEXO_AUDIO_AUX_TYPES_H_

#include <stddef.h>
#include <stdint.h>

#include "base/media/vae_audio_types.h"
#include "base/media/vae_loudnorm_settings.h"

// The stream format record: sample rate, channels, bitrates, frame length in
// ms (20 by default), codec id (10000 16-bit PCM).
using VexoAudioStreamFormat = VaeAudioFormat;

constexpr int32_t kVexoAudioCodecPcm16 = 10000;

// A block of PCM between the application and an aux stream.
struct VexoAudioStreamBuffer {
  // 16-bit interleaved samples.
  int16_t* data = nullptr;
  // Octets: on a pull the capacity offered on the way in and the octets
  // filled on the way out.
  size_t length = 0;
  VexoAudioStreamFormat format;
  int16_t audio_level = 0;
  int32_t stream_id = 0;
  uint32_t rtp_timestamp = 0;
  bool voice = false;
  int64_t source_time_ms = -1;
};

// The engine's aux stream, passed back to the sink with every call.
class VexoAudioAuxStream;

class IVexoAudioAuxSink {
 public:
  virtual ~IVexoAudioAuxSink() = default;
  // 0 when `buffer` was filled (data written, length, rate and channels
  // set).
  virtual int32_t on_pull_audio_buffer(VexoAudioAuxStream* stream,
                                       VexoAudioStreamBuffer* buffer) = 0;
  virtual void on_aux_mixing_begin(VexoAudioAuxStream* stream) = 0;
  virtual void on_aux_mixing_end(VexoAudioAuxStream* stream) = 0;
  virtual void on_aux_mixing_progress(VexoAudioAuxStream* stream,
                                      int64_t position_ms) = 0;
  virtual void on_aux_file_opened(VexoAudioAuxStream* stream, bool opened) = 0;
};

#endif  // AUDIO_VEXO_AUDIO_AUX_TYPES_H_
