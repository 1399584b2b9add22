/*
 * VexoAudioSampleImpl, the audio sample dumper: while started it copies at
 * most 10 ms of each frame that a pipeline point hands in and writes it, on
 * its own queue "audio_dump_task-queue", into WAV files per sample type and
 * stream text (through AudioWaveFilesWriterComposite).
 *
 * The directory comes from the caller and is used as given; the parts of
 * file names taken from frame texts become plain names, and the files are
 * readable by their owner only. A dump is bounded in size and time (the
 * limits below); reaching a limit stops it with a log line.
 *
 * Every public operation holds the dumper's mutex; files are touched only on
 * the dump queue. The result callback runs on the dump queue.
 */
#ifndef AUDIO_ENGINE_VAE_AUDIO_SAMPLE_IMPL_H_
#define AUDIO_ENGINE_VAE_AUDIO_SAMPLE_IMPL_H_

#include <stdint.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "audio/engine/vae_audio_wave_file_writer.h"
#include "audio/engine/vae_thread.h"

namespace vexo {

// "1" or "0": a bool through a standard text stream.
std::string StreamBoolToString(bool value);

class VexoAudioSampleImpl {
 public:
  static constexpr int32_t kSampleTypes = 15;

  using WriterFactory =
      std::function<std::shared_ptr<AudioWaveFilesWriterComposite>(
          const std::string& directory,
          const std::string& tag)>;
  using ResultCallback =
      std::function<void(void* context, int32_t code, const char* text)>;
  using Clock = std::function<int64_t()>;

  // Bounds of one dump: the audio octets accepted and the time since start.
  struct Limits {
    int64_t max_octets = 512LL * 1024 * 1024;
    int64_t max_duration_ms = 30LL * 60 * 1000;
  };

  // Without a factory, files are written by AudioWaveFilesWriterComposite.
  explicit VexoAudioSampleImpl(WriterFactory factory = WriterFactory(),
                               Clock clock = Clock());
  virtual ~VexoAudioSampleImpl();

  // 0 when queued; -1 when stopped, the channel count is not 1 or 2, or the
  // frame would hold more than 7680 samples.
  virtual int on_audio_frame(int32_t type,
                             const int16_t* samples,
                             int32_t samples_per_channel,
                             int32_t sample_rate,
                             int32_t channels,
                             const char* text);
  virtual int on_audio_frame(int32_t type,
                             const float* samples,
                             int32_t samples_per_channel,
                             int32_t sample_rate,
                             int32_t channels,
                             const char* text);
  virtual void set_result_callback(void* context, ResultCallback callback);
  virtual bool is_started();
  // One switch per sample type, by index.
  virtual void set_sample_types(const bool (&types)[kSampleTypes]);
  // 0, or -1 without a switched-on type or when already started.
  virtual int start_audio_sample(const std::string& path);
  // 0, or -1 when not started.
  virtual int stop_audio_sample();

  void set_limits(const Limits& limits);
  // Waits until the dump queue has run everything queued before.
  bool flush_tasks();

 private:
  template <typename Sample>
  int queue_frame(int32_t type,
                  const Sample* samples,
                  int32_t samples_per_channel,
                  int32_t sample_rate,
                  int32_t channels,
                  const char* text);
  bool dump_enabled() const;
  int stop_locked(const char* reason);
  void report(int32_t code, const char* text);
  int64_t now_ms() const;

  std::mutex mutex_;
  std::shared_ptr<std::map<int32_t, bool>> enabled_types_;
  std::shared_ptr<
      std::map<int32_t, std::shared_ptr<AudioWaveFilesWriterComposite>>>
      writers_;
  std::unique_ptr<VaeThread> queue_;
  std::atomic<bool> starting_{false};
  WriterFactory factory_;
  Clock clock_;
  std::map<int32_t, int32_t> log_counter_;
  // Read on the dump queue.
  std::shared_ptr<std::pair<void*, ResultCallback>> result_callback_;
  Limits limits_;
  int64_t started_ms_ = 0;
  int64_t octets_ = 0;
};

}  // namespace vexo

#endif  // AUDIO_ENGINE_VAE_AUDIO_SAMPLE_IMPL_H_
