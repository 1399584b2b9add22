#include "voice/preprocess/vexo_voice_engine_factory.h"

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <new>
#include <vector>

#include "base/media/nbr_resource_dirs.h"
#include "voice/ns/denoiser_network.h"
#include "voice/vad/speech_net_weights.h"
#include "voice/vad/vad_gmm_models.h"

namespace nbr {
namespace {

constexpr char kFactoryTag[] = "VexoVoiceEngineFactory";
constexpr char kEnvironmentTag[] = "VexoVoiceEnvironment";
constexpr char kResourceFolder[] = "RTCSDK_RES";
// Fixed file names in the resource folder: no outside input picks a path.
constexpr char kSpeechNetFile[] = "speech_net_weights.bin";
constexpr char kVadCovarianceFile[] = "vad_inverse_covariances.bin";

void EnvLog(const char* tag, const char* function, const char* format, int v) {
  char message[128];
  snprintf(message, sizeof(message), format, v);
  nimbra::VoiceLogPrintf(nimbra::GetVoiceLogHandler(), 0,
                         nimbra::kVoiceLogError, "[%s][%s][::%s] %s",
                         nimbra::kVoiceLogModule, tag, function, message);
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int32_t CheckShape(const char* function,
                   int32_t channels,
                   int32_t frame_length,
                   int32_t sample_size) {
  if (channels < 1) {
    EnvLog(kEnvironmentTag, function, "channel num %d error", channels);
    return kVoiceEnvBadChannels;
  }
  if (frame_length < 1) {
    EnvLog(kEnvironmentTag, function, "frame length %d error", frame_length);
    return kVoiceEnvBadFrameLength;
  }
  if (sample_size < 1) {
    EnvLog(kEnvironmentTag, function, "sample size %d error", sample_size);
    return kVoiceEnvBadSampleSize;
  }
  const uint64_t octets = static_cast<uint64_t>(channels) *
                          static_cast<uint64_t>(frame_length) *
                          static_cast<uint64_t>(sample_size);
  if (octets > kVoiceEnvMaxInPlaceOctets) {
    EnvLog(kEnvironmentTag, function, "data of %d octets exceeds the scratch",
           static_cast<int>(octets > INT32_MAX ? INT32_MAX : octets));
    return kVoiceEnvBadSampleSize;
  }
  return kVoiceEnvOk;
}

// The in-place routines' scratch area: one per thread, grown to the largest
// data seen and kept between calls, so steady frames allocate nothing.
uint8_t* InPlaceScratch(const char* function, size_t octets) {
  thread_local std::vector<uint8_t> scratch;
  if (scratch.size() < octets) {
    try {
      scratch.resize(octets);
    } catch (const std::bad_alloc&) {
      EnvLog(kEnvironmentTag, function, "no memory for %d octets of scratch",
             static_cast<int>(octets));
      return nullptr;
    }
  }
  return scratch.data();
}

bool KnownSampleSize(int32_t size) {
  return size == 2 || size == 4 || size == 8;
}

int32_t RecordSamples(const VoiceAudioData* record) {
  return record->length / record->sample_size;
}

}  // namespace

int16_t VoiceFloatToInt16(double value) {
  if (!(value < 1.0))  // also NaN
    return 32767;
  if (value <= -1.0)
    return -32767;
  return static_cast<int16_t>(value * 32767.0);
}

std::unique_ptr<VoicePreProcessor>
VexoVoiceEngineFactory::create_voice_pre_processor() {
  const std::string folder = ModelPathGetter::getRTCSDK_RESPath();
  if (!folder.empty()) {
    const std::string speech = folder + "/" + kSpeechNetFile;
    if (IsFile(speech))
      LoadSpeechNetWeights(speech);
    const std::string covariance = folder + "/" + kVadCovarianceFile;
    if (IsFile(covariance))
      LoadVadInverseCovariancesFromFile(covariance);
    if (IsFile(folder + "/" + kDenoiserWeightsFileName))
      LoadDenoiserWeightsFromFolder(folder);
  }
  return std::make_unique<VXDefaultPreProcessImpl>();
}

int32_t VexoVoiceEngineFactory::SetVoiceLogHandler(
    nimbra::VoiceLogHandler handler) {
  *nimbra::GetVoiceLogHandler() = handler;
  return 0;
}

bool VexoVoiceEngineFactory::AudioDataValid(const VoiceAudioData* record) {
  return record != nullptr && record->channels > 0 && record->rate > 0 &&
         KnownSampleSize(record->sample_size) && record->length > 0 &&
         record->length / record->sample_size <= kVoiceAudioDataMaxSamples &&
         record->data != nullptr;
}

int32_t VexoVoiceEngineFactory::data_deinterleave_to_audio_frame(
    const void* source,
    VoiceAudioData* record) {
  if (!AudioDataValid(record) || source == nullptr) {
    EnvLog(kFactoryTag, "data_deinterleave_to_audio_frame",
           "audio frame is not valid%.0d", 0);
    return kVoiceEnvBadRecord;
  }
  const size_t size = static_cast<size_t>(record->sample_size);
  const int32_t channels = record->channels;
  const int32_t frames = RecordSamples(record) / channels;
  const uint8_t* in = static_cast<const uint8_t*>(source);
  uint8_t* out = static_cast<uint8_t*>(record->data);
  for (int32_t f = 0; f < frames; ++f) {
    for (int32_t c = 0; c < channels; ++c) {
      memcpy(out + (static_cast<size_t>(c) * frames + f) * size,
             in + (static_cast<size_t>(f) * channels + c) * size, size);
    }
  }
  return kVoiceEnvOk;
}

int32_t VexoVoiceEngineFactory::audio_frame_interleave_to_data(
    const VoiceAudioData* record,
    void* destination) {
  if (!AudioDataValid(record) || destination == nullptr) {
    EnvLog(kFactoryTag, "audio_frame_interleave_to_data",
           "audio frame is not valid%.0d", 0);
    return kVoiceEnvBadRecord;
  }
  const size_t size = static_cast<size_t>(record->sample_size);
  const int32_t channels = record->channels;
  const int32_t frames = RecordSamples(record) / channels;
  const uint8_t* in = static_cast<const uint8_t*>(record->data);
  uint8_t* out = static_cast<uint8_t*>(destination);
  for (int32_t f = 0; f < frames; ++f) {
    for (int32_t c = 0; c < channels; ++c) {
      memcpy(out + (static_cast<size_t>(f) * channels + c) * size,
             in + (static_cast<size_t>(c) * frames + f) * size, size);
    }
  }
  return kVoiceEnvOk;
}

int32_t VexoVoiceEnvironment::interleave_data_in_place(void* data,
                                                       int32_t channels,
                                                       int32_t frame_length,
                                                       int32_t sample_size) {
  const int32_t check = CheckShape("interleave_data_in_place", channels,
                                   frame_length, sample_size);
  if (check != kVoiceEnvOk || channels == 1 || data == nullptr)
    return check;
  const size_t size = static_cast<size_t>(sample_size);
  uint8_t* scratch =
      InPlaceScratch("interleave_data_in_place",
                     size * static_cast<size_t>(channels) * frame_length);
  if (scratch == nullptr)
    return kVoiceEnvBadSampleSize;
  uint8_t* bytes = static_cast<uint8_t*>(data);
  for (int32_t f = 0; f < frame_length; ++f) {
    for (int32_t c = 0; c < channels; ++c) {
      memcpy(scratch + (static_cast<size_t>(f) * channels + c) * size,
             bytes + (static_cast<size_t>(c) * frame_length + f) * size, size);
    }
  }
  memcpy(bytes, scratch, size * channels * frame_length);
  return kVoiceEnvOk;
}

int32_t VexoVoiceEnvironment::deinterleave_data_in_place(void* data,
                                                         int32_t channels,
                                                         int32_t frame_length,
                                                         int32_t sample_size) {
  const int32_t check = CheckShape("deinterleave_data_in_place", channels,
                                   frame_length, sample_size);
  if (check != kVoiceEnvOk || channels == 1 || data == nullptr)
    return check;
  const size_t size = static_cast<size_t>(sample_size);
  uint8_t* scratch =
      InPlaceScratch("deinterleave_data_in_place",
                     size * static_cast<size_t>(channels) * frame_length);
  if (scratch == nullptr)
    return kVoiceEnvBadSampleSize;
  uint8_t* bytes = static_cast<uint8_t*>(data);
  for (int32_t f = 0; f < frame_length; ++f) {
    for (int32_t c = 0; c < channels; ++c) {
      memcpy(scratch + (static_cast<size_t>(c) * frame_length + f) * size,
             bytes + (static_cast<size_t>(f) * channels + c) * size, size);
    }
  }
  memcpy(bytes, scratch, size * channels * frame_length);
  return kVoiceEnvOk;
}

int32_t voice_audio_data_to_int16(const VoiceAudioData* record, int16_t* out) {
  if (record == nullptr || out == nullptr ||
      !KnownSampleSize(record->sample_size) || record->data == nullptr)
    return kVoiceEnvBadSampleSize;
  const int32_t n = RecordSamples(record);
  switch (record->sample_size) {
    case 2:
      memcpy(out, record->data, sizeof(int16_t) * std::max(n, 0));
      break;
    case 4:
      for (int32_t i = 0; i < n; ++i)
        out[i] = VoiceFloatToInt16(static_cast<const float*>(record->data)[i]);
      break;
    default:
      for (int32_t i = 0; i < n; ++i)
        out[i] = VoiceFloatToInt16(static_cast<const double*>(record->data)[i]);
      break;
  }
  return kVoiceEnvOk;
}

int32_t voice_audio_data_from_int16(VoiceAudioData* record, const int16_t* in) {
  if (record == nullptr || in == nullptr ||
      !KnownSampleSize(record->sample_size) || record->data == nullptr)
    return kVoiceEnvBadSampleSize;
  const int32_t n = RecordSamples(record);
  switch (record->sample_size) {
    case 2:
      memcpy(record->data, in, sizeof(int16_t) * std::max(n, 0));
      break;
    case 4:
      for (int32_t i = 0; i < n; ++i)
        static_cast<float*>(record->data)[i] = in[i] / 32767.0f;
      break;
    default:
      for (int32_t i = 0; i < n; ++i)
        static_cast<double*>(record->data)[i] = in[i] / 32767.0;
      break;
  }
  return kVoiceEnvOk;
}

int32_t voice_audio_data_to_float(const VoiceAudioData* record, float* out) {
  if (record == nullptr || out == nullptr ||
      !KnownSampleSize(record->sample_size) || record->data == nullptr)
    return kVoiceEnvBadSampleSize;
  const int32_t n = RecordSamples(record);
  switch (record->sample_size) {
    case 2:
      for (int32_t i = 0; i < n; ++i)
        out[i] = static_cast<const int16_t*>(record->data)[i] / 32767.0f;
      break;
    case 4:
      memcpy(out, record->data, sizeof(float) * std::max(n, 0));
      break;
    default:
      for (int32_t i = 0; i < n; ++i)
        out[i] =
            static_cast<float>(static_cast<const double*>(record->data)[i]);
      break;
  }
  return kVoiceEnvOk;
}

int32_t voice_audio_data_from_float(VoiceAudioData* record, const float* in) {
  if (record == nullptr || in == nullptr ||
      !KnownSampleSize(record->sample_size) || record->data == nullptr)
    return kVoiceEnvBadSampleSize;
  const int32_t n = RecordSamples(record);
  switch (record->sample_size) {
    case 2:
      for (int32_t i = 0; i < n; ++i)
        static_cast<int16_t*>(record->data)[i] = VoiceFloatToInt16(in[i]);
      break;
    case 4:
      memcpy(record->data, in, sizeof(float) * std::max(n, 0));
      break;
    default:
      for (int32_t i = 0; i < n; ++i)
        static_cast<double*>(record->data)[i] = in[i];
      break;
  }
  return kVoiceEnvOk;
}

int32_t voice_audio_data_to_buffer(const VoiceAudioData* record,
                                   int32_t kind,
                                   void* out) {
  if (kind == kVoiceBufferFloat)
    return voice_audio_data_to_float(record, static_cast<float*>(out));
  if (kind == kVoiceBufferInt16)
    return voice_audio_data_to_int16(record, static_cast<int16_t*>(out));
  return kVoiceEnvBadSampleSize;
}

int32_t voice_audio_data_from_buffer(VoiceAudioData* record,
                                     int32_t kind,
                                     const void* in) {
  if (kind == kVoiceBufferFloat)
    return voice_audio_data_from_float(record, static_cast<const float*>(in));
  if (kind == kVoiceBufferInt16)
    return voice_audio_data_from_int16(record, static_cast<const int16_t*>(in));
  return kVoiceEnvBadSampleSize;
}

std::string ModelPathGetter::getRTCSDK_RESPath() {
  const std::string path = ResourceBaseDir() + kResourceFolder;
  return IsFolder(path) ? path : std::string();
}

void ModelPathGetter::AppendRTCSDK_RESPath(std::vector<std::string>* paths) {
  if (paths != nullptr)
    paths->push_back(getRTCSDK_RESPath());
}

}  // namespace nbr
