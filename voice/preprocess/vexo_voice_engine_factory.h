/*
 * The voice library's entry points outside the pre-processor:
 *
 * - VexoVoiceEngineFactory creates the voice pre-processor (the caller owns
 *   it and destroys it through its virtual destructor), installs the log
 *   handler, and converts between interleaved samples and the planar
 *   VoiceAudioData record.
 * - VexoVoiceEnvironment interleaves and de-interleaves planar data in place.
 * - The sample-format conversions of VoiceAudioData.
 * - ModelPathGetter locates the library's resource folder "RTCSDK_RES".
 *
 * Results: 0 success; 21 bad channel count, 22 bad sample size, 23 bad
 * frame length, 24 invalid audio data record (each logged at error level
 * where it is found). Nothing here keeps state but the log slot; every
 * routine may run on any thread.
 */
#ifndef VOICE_PREPROCESS_VEXO_VOICE_ENGINE_FACTORY_H_
#define VOICE_PREPROCESS_VEXO_VOICE_ENGINE_FACTORY_H_

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "voice/base/voice_log.h"
#include "voice/preprocess/voice_pre_processor.h"

namespace nbr {

constexpr int32_t kVoiceEnvOk = 0;
constexpr int32_t kVoiceEnvBadChannels = 21;
constexpr int32_t kVoiceEnvBadSampleSize = 22;
constexpr int32_t kVoiceEnvBadFrameLength = 23;
constexpr int32_t kVoiceEnvBadRecord = 24;
// Samples in all (every channel) that the record conversions take.
constexpr int32_t kVoiceAudioDataMaxSamples = 4096;
// The most data the in-place routines rearrange (64 MiB); larger shapes are
// refused as a bad sample size, as their scratch area is sized to the data.
constexpr uint64_t kVoiceEnvMaxInPlaceOctets = uint64_t{1} << 26;

// Planar samples: all of channel 0, then channel 1, and so on.
struct VoiceAudioData {
  int32_t rate = 0;
  int32_t sample_size = 0;  // 2 int16, 4 float, 8 double
  int32_t channels = 0;
  int32_t length = 0;    // octets of data
  void* data = nullptr;  // owned by the caller
};

// Buffer kinds of the kind conversions.
constexpr int32_t kVoiceBufferInt16 = 2;
constexpr int32_t kVoiceBufferFloat = 4;

class VexoVoiceEngineFactory {
 public:
  // Loads the speech-model weights, the VAD covariance blocks and the
  // denoiser weights from the resource folder when it holds them, then
  // creates the pre-processor. Never null.
  static std::unique_ptr<VoicePreProcessor> create_voice_pre_processor();
  // Stores `handler` in the library's log slot; null silences the library.
  static int32_t SetVoiceLogHandler(nimbra::VoiceLogHandler handler);
  // Interleaved `source` (length / sample_size samples) into the record's
  // planar data; 24 for an invalid record or a null source.
  static int32_t data_deinterleave_to_audio_frame(const void* source,
                                                  VoiceAudioData* record);
  // The record's planar data interleaved into `destination`.
  static int32_t audio_frame_interleave_to_data(const VoiceAudioData* record,
                                                void* destination);
  // True when the record passes the conversions' validity rule.
  static bool AudioDataValid(const VoiceAudioData* record);
};

class VexoVoiceEnvironment {
 public:
  // Planar (channels x frame_length samples of sample_size octets) to
  // interleaved, in the same memory. 21, 23, 22 for a count below 1 (in
  // that order of checks); 22 too for data above 64 MiB or when the
  // scratch area (sized to the data, kept between calls) cannot grow.
  static int32_t interleave_data_in_place(void* data,
                                          int32_t channels,
                                          int32_t frame_length,
                                          int32_t sample_size);
  static int32_t deinterleave_data_in_place(void* data,
                                            int32_t channels,
                                            int32_t frame_length,
                                            int32_t sample_size);
};

// Sample-format conversions of a record (samples = length / sample_size);
// 0, or 22 for a sample size other than 2, 4 and 8 (or a null pointer).
int32_t voice_audio_data_to_int16(const VoiceAudioData* record, int16_t* out);
int32_t voice_audio_data_from_int16(VoiceAudioData* record, const int16_t* in);
int32_t voice_audio_data_to_float(const VoiceAudioData* record, float* out);
int32_t voice_audio_data_from_float(VoiceAudioData* record, const float* in);
// Kind 4 float, 2 int16; other kinds 22.
int32_t voice_audio_data_to_buffer(const VoiceAudioData* record,
                                   int32_t kind,
                                   void* out);
int32_t voice_audio_data_from_buffer(VoiceAudioData* record,
                                     int32_t kind,
                                     const void* in);
// Floating point to int16: 32767 at 1 and above (and for NaN), -32767 at -1
// and below, else value x 32767 truncated toward zero.
int16_t VoiceFloatToInt16(double value);

// The resource folder "RTCSDK_RES" beside the library. There is no bundle
// lookup on this platform: the folder is ResourceBaseDir() + "RTCSDK_RES",
// or "" when that folder does not exist.
class ModelPathGetter {
 public:
  static std::string getRTCSDK_RESPath();
  // Appends getRTCSDK_RESPath() to `paths`.
  static void AppendRTCSDK_RESPath(std::vector<std::string>* paths);
};

}  // namespace nbr

#endif  // VOICE_PREPROCESS_VEXO_VOICE_ENGINE_FACTORY_H_
