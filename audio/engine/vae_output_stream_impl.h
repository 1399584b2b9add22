/*
 * The playback end of the audio engine: one output stream per played
 * remote audio stream. It is at the same time the media-engine node at the
 * head of its decode pipeline: the decoder pulls from the stream's single
 * output port (on_pull_buffer), the stream asks the application's sink for
 * the next encoded frame and hands it on as an encoded-audio buffer.
 *
 * Locks as the input stream: the state mutex for setters, start and stop
 * (held across their engine calls), the sink mutex for the sink, the port,
 * the frame observer and the node hooks; never both at once.
 */
#ifndef AUDIO_ENGINE_VAE_OUTPUT_STREAM_IMPL_H_
#define AUDIO_ENGINE_VAE_OUTPUT_STREAM_IMPL_H_

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "audio/engine/vae_input_stream_impl.h"
#include "base/media/vae_audio_types.h"
#include "media_engine/framework/nbr_memory.h"
#include "media_engine/framework/nbr_node.h"
#include "voice/base/audio_rtf_meter.h"

namespace vexo {

class VaeAudioPipeline;
class VexoAudioEngineImp;

// The pull request the decoder passes down to the stream: the stream's
// pull record for its sink, plus the buffer's timestamp slot.
struct VaeOutputPullRequest : nbr::NBRPullRequest {
  VaeAudioPullRequest pull;
};

class VexoAudioOutputStreamImpl : public VexoAudioOutputStream,
                                  public nbr::NBRNode {
 public:
  static constexpr int32_t kNoSink = 1000;
  static constexpr int32_t kNotPlaying = 1001;
  static constexpr int32_t kSinkRefused = 1003;
  static constexpr int32_t kNoPullMemory = 1004;
  static constexpr int32_t kSinkFailed = 1005;
  // Octets a sink may write per pull.
  static constexpr uint64_t kPullCapacity = 15360;

  explicit VexoAudioOutputStreamImpl(int32_t id)
      : VexoAudioOutputStreamImpl(id, "", nullptr) {}
  VexoAudioOutputStreamImpl(int32_t id,
                            std::string name,
                            VexoAudioEngineImp* engine = nullptr);
  ~VexoAudioOutputStreamImpl() override;

  int32_t get_id() const { return id_; }
  const std::string& get_name() const { return name_; }
  int32_t id() const override { return id_; }

  // -2 for an invalid or unsupported format (no started check).
  int32_t apply_stream_format(const VaeAudioFormat& format);
  void set_stream_format(const VaeAudioFormat& format) override {
    apply_stream_format(format);
  }
  // 0..400 percent (-2 otherwise), reached over `fade_ms`.
  int32_t apply_gain(int32_t percent, int32_t fade_ms);
  void set_gain(int32_t percent) override { apply_gain(percent, 0); }
  void set_gain(int32_t percent, int32_t fade_ms) override {
    apply_gain(percent, fade_ms);
  }
  int32_t set_mute(bool mute);
  int32_t set_spatial_position(float x, float y, float z, float w);
  // Only key 30003 with a boolean; else -2 with a log line.
  int32_t set_value(int32_t key, const VaeValue& value) override;
  // Key 30002: the metered level (0..32767) of this stream's decoded audio,
  // 0 before its decoder metered any; key 30000: the level of what the
  // playout device plays. -1 for any other key or without an engine.
  int32_t get_value(int32_t key, int32_t* value) override;
  // -2 without a format, -3 when already started.
  int32_t start_stream() override;
  // -3 when not started.
  int32_t stop_stream() override;
  void set_output_stream_sink(VexoAudioOutputStreamSink* sink) override;
  // Hands the observer to the decode pipeline's frame observer node (kept
  // until the pipeline is there).
  void set_frame_observer(VexoAudioFrameObserver* observer) override;
  // Called once by the engine right after it made the decode pipeline.
  void set_decode_pipeline(VaeAudioPipeline* pipeline);

  // Asks the sink for the next encoded frame and puts it into `out` (kind
  // 4, the stream's pull memory): 0, or a node status code above. A failed
  // pull leaves `out` untouched.
  int32_t on_pull_buffer(nbr::NBROutputPort* port,
                         std::unique_ptr<nbr::NBRBuffer>& out,
                         const nbr::NBRPullRequest& request);
  // The sink's frame without the node (-1 without a sink).
  int32_t pull_frame(VaeAudioBuffer* buffer, VaeAudioPullRequest* request);
  nbr::NBROutputPort* create_output_port(
      const nbr::NBRPortParams& params) override;
  void remove_output_port(nbr::NBROutputPort* port) override;
  int32_t on_pull(nbr::NBROutputPort* port,
                  std::unique_ptr<nbr::NBRBuffer>& out,
                  const nbr::NBRPullRequest& request) override;
  int32_t on_state_change(int32_t from, int32_t to) override;

  int32_t gain() const;
  bool muted() const;
  bool started() const;
  bool format_set() const;
  VaeAudioFormat format() const;
  double sink_rtf() const { return rtf_meter_.GetRtf(); }

 private:
  std::string prefix(const char* operation) const;
  void report(const char* operation,
              VaeOrderedJson params,
              int32_t code,
              int64_t begin_ms,
              const char* message);

  const int32_t id_;
  const std::string name_;
  VexoAudioEngineImp* const engine_;
  // Serialises the public operations (held across their engine calls).
  std::mutex state_mutex_;
  std::atomic<int32_t> gain_{100};
  std::atomic<bool> mute_{false};
  std::atomic<bool> started_{false};
  // A leaf lock: the pulling thread reads the format under the sink mutex.
  mutable std::mutex format_mutex_;
  bool format_set_ = false;
  VaeAudioFormat format_;
  std::mutex sink_mutex_;
  VexoAudioOutputStreamSink* sink_ = nullptr;
  VexoAudioFrameObserver* observer_ = nullptr;
  VaeAudioPipeline* decode_pipeline_ = nullptr;
  nbr::NBROutputPort* output_port_ = nullptr;
  // Reused while no buffer handed out still holds it.
  std::shared_ptr<nbr::NBRMemory> pull_memory_;
  int32_t memory_failures_ = 0;
  nbr::AudioRtfMeter rtf_meter_;
};

}  // namespace vexo

#endif  // AUDIO_ENGINE_VAE_OUTPUT_STREAM_IMPL_H_
