// Hands a caller's sink the raw 16-bit PCM of the capture side: the tap
// creates its own input stream in the audio engine, selects which sources
// its mix holds, passes every buffer on and measures the octets per second.
#ifndef ENGINE_AUDIO_RTC_AUDIO_MANAGER_PCM_CAPTURE_H_
#define ENGINE_AUDIO_RTC_AUDIO_MANAGER_PCM_CAPTURE_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/media/pcm_capture_config.h"
#include "base/media/vae_audio_types.h"

namespace vexo {

struct PcmCaptureStats {
  int32_t expected_data_rate = 0;  // octets per second
  int32_t measured_data_rate = 0;  // octets in the last full second
};

// How the tap makes and destroys its input stream in the audio engine.
struct PcmCaptureStreams {
  std::function<VexoAudioInputStream*(const char* name)> create;
  std::function<void(VexoAudioInputStream* stream)> destroy;
};

class PcmCaptureTap;

// The tap's stream sink: counts octets per one-second window and passes
// every buffer to the caller's sink. Runs on the capture thread.
class PcmDataRateCounter : public VexoAudioInputStreamSink {
 public:
  explicit PcmDataRateCounter(PcmCaptureTap* tap) : tap_(tap) {}
  int32_t on_push_audio_buffer(VexoAudioInputStream* stream,
                               const VaeAudioBuffer& buffer) override;

 private:
  PcmCaptureTap* tap_;
  int32_t window_total_ = 0;
  int64_t window_start_us_ = 0;
};

class PcmCaptureTap {
 public:
  // `clock_us` gives monotonic microseconds.
  PcmCaptureTap(PcmCaptureStreams streams, std::function<int64_t()> clock_us);
  virtual ~PcmCaptureTap();
  PcmCaptureTap(const PcmCaptureTap&) = delete;
  PcmCaptureTap& operator=(const PcmCaptureTap&) = delete;

  void Configure(VexoAudioInputStreamSink* sink, const std::string& name);
  // Creates, configures and starts the stream; 0. Does nothing without a
  // sink, a positive format, or while a stream exists.
  int32_t Start(const PcmCaptureConfig& config);
  // The format is fixed while the stream runs; 0.
  int32_t UpdateConfig(const PcmCaptureConfig& config);
  // Detaches, stops and destroys the stream; 0.
  int32_t Stop();
  void Clear();
  void FillStats(PcmCaptureStats* stats);

 private:
  friend class PcmDataRateCounter;

  std::string stream_name_;
  VexoAudioInputStream* stream_ = nullptr;
  VexoAudioInputStreamSink* sink_ = nullptr;
  std::unique_ptr<PcmDataRateCounter> counter_;
  int32_t expected_data_rate_ = 0;
  std::atomic<int32_t> measured_data_rate_{0};
  std::mutex mutex_;
  // Guards sink_ against the capture thread's calls: Clear waits for a call
  // in progress, so the caller's sink is never used after it.
  std::mutex sink_mutex_;
  PcmCaptureStreams streams_;
  std::function<int64_t()> clock_us_;
};

}  // namespace vexo

#endif  // ENGINE_AUDIO_RTC_AUDIO_MANAGER_PCM_CAPTURE_H_
