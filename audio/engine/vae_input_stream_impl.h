/*
 * The publishing end of the audio engine: one input stream per published
 * audio stream. It is at the same time a media-engine node at the end of
 * its encode pipeline: the encoder pushes each encoded frame into the
 * stream's single input port (on_push_buffer), and the stream hands it,
 * with its format, timing and attached sync text, to the application's
 * sink on the encoder's thread.
 *
 * The stream keeps gain, mute, format and typed options that steer the
 * input side of the engine; while started, each change reaches the engine
 * at once, while stopped the engine reads them at the next start.
 *
 * Locks: the state mutex (setters, start, stop; held across the engine
 * calls they make), the sink mutex (sink, input port and the node hooks)
 * and the sync mutex (the sync text queue, taken under the sink mutex).
 * The state and sink mutexes are never held together.
 */
#ifndef AUDIO_ENGINE_VAE_INPUT_STREAM_IMPL_H_
#define AUDIO_ENGINE_VAE_INPUT_STREAM_IMPL_H_

#include <stdint.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "audio/engine/vae_json_text.h"
#include "base/media/vae_audio_types.h"
#include "media_engine/framework/nbr_node.h"
#include "voice/base/audio_rtf_meter.h"

namespace vexo {

class VexoAudioEngineImp;

// The stream format and the per-frame record handed to stream sinks.
using VexoAudioStreamFormat = VaeAudioFormat;
using VexoAudioStreamBuffer = VaeAudioBuffer;

// Codec ids of stream formats.
enum VexoAudioCodecType : int32_t {
  kVexoAudioCodecPcm16 = 10000,
  kVexoAudioCodecOpus = 10001,
  kVexoAudioCodecG711a = 10002,
  kVexoAudioCodecG711u = 10003,
  kVexoAudioCodecAac = 10004,
  kVexoAudioCodecG7221 = 10005,
  kVexoAudioCodecOther = 10006
};

// "pcm16", "opus", "g711a", "g711u", "aac", "G7221", or "unknow".
const char* vae_codec_name(int32_t codec);
// The format's JSON form: {"sr","chn","codec","bitrate_bps"}.
std::string vae_format_json(const VaeAudioFormat& format);

// What get_report_stats fills for an input stream.
struct VexoAudioStreamReport {
  std::string stream_name;
  int32_t stream_id = 0;
  std::string stream_addr;
  int32_t stream_state = 0;
  bool impact_device = true;
  std::string input_sink_addr;
  double input_sink_rtf = 0;
  double input_sink_frame_rate = 0;
  bool smart_mix = false;
  bool loudnorm = false;
};

class VexoAudioInputStreamImpl : public VexoAudioInputStream,
                                 public nbr::NBRNode {
 public:
  // Node status codes of on_push_buffer.
  static constexpr int32_t kNotConsumed = 1000;
  static constexpr int32_t kNotPlaying = 1001;
  static constexpr int32_t kBadBuffer = 1003;
  static constexpr int32_t kNoPortOrBuffer = 1004;
  // Steady clock in milliseconds (replaceable for tests).
  using Clock = std::function<int64_t()>;

  VexoAudioInputStreamImpl() : VexoAudioInputStreamImpl(-1, "", nullptr) {}
  VexoAudioInputStreamImpl(int32_t id,
                           std::string name,
                           VexoAudioEngineImp* engine = nullptr);
  ~VexoAudioInputStreamImpl() override;

  int32_t get_id() const { return id_; }
  const std::string& get_name() const { return name_; }
  int32_t stream_id() const override { return id_; }

  // 0, or -2 (logged, reported) for a key or type the stream does not take.
  int32_t set_value(int32_t key, const VaeValue& value) override;
  // The stored option, or none (keys 40000..99999 and the option table).
  std::optional<VaeValue> value(int32_t key) const;
  // The capture level (0..32767) of the engine's capture device for keys
  // 10010 and 10013 (the same for every input stream); -1 for any other
  // key or without an engine.
  int32_t get_value(int32_t key, int32_t* value) override;
  bool has_value(int32_t key) const;
  // 0..400 percent; -2 above.
  int32_t set_gain(uint32_t gain);
  void set_mute(bool mute) override;
  // The checked format setters with their codes: -2 an invalid or
  // unsupported format, -3 (set only) while started.
  int32_t apply_stream_format(const VaeAudioFormat& format);
  int32_t apply_updated_stream_format(const VaeAudioFormat& format);
  void update_stream_format(const VaeAudioFormat& format) override {
    apply_updated_stream_format(format);
  }
  void set_stream_format(const VaeAudioFormat& format) override {
    apply_stream_format(format);
  }
  // -2 without a format, -3 when already started; else the engine starts
  // the stream's encode pipeline before this returns.
  int32_t start_stream() override;
  // -3 when not started.
  int32_t stop_stream() override;
  void set_input_stream_sink(VexoAudioInputStreamSink* sink) override;
  // Attaches `length` octets of text to the next outgoing frames: up to
  // `repeat` + 1 frames (at most 25 queued; -1 queues nothing). The number
  // queued; -2 no data or length 0, -1 length 256 or more. Entries older
  // than 2000 ms are never attached.
  int32_t send_stream_sync_info(const uint8_t* data,
                                int32_t length,
                                int32_t repeat);
  VexoAudioStreamReport get_report_stats();

  // Hands one encoded frame (kind 4) that came in on the input port to the
  // sink: 0, or a node status code above.
  int32_t on_push_buffer(nbr::NBRInputPort* port,
                         std::unique_ptr<nbr::NBRBuffer> buffer);
  // Hands one encoded frame to the sink directly (no port, no node state);
  // -1 without a sink.
  int32_t deliver_encoded_frame(const VaeAudioBuffer& buffer);

  // Node hooks: one input port at most.
  nbr::NBRInputPort* create_input_port(
      const nbr::NBRPortParams& params) override;
  void remove_input_port(nbr::NBRInputPort* port) override;
  int32_t on_push(nbr::NBRInputPort* port,
                  std::unique_ptr<nbr::NBRBuffer>& buffer) override;
  int32_t on_state_change(int32_t from, int32_t to) override;

  bool started() const;
  bool muted() const;
  uint32_t gain() const;
  bool format_set() const;
  VaeAudioFormat format() const;
  void set_clock_for_testing(Clock clock) { clock_ = std::move(clock); }

 private:
  int32_t check_format(const VaeAudioFormat& format, bool full) const;
  void drop_stale_sync_info(int64_t now_ms);
  void report(const char* operation,
              VaeOrderedJson params,
              int32_t code,
              int64_t begin_ms,
              const char* message);
  std::string prefix(const char* operation) const;
  int64_t now_ms() const;

  const int32_t id_;
  const std::string name_;
  VexoAudioEngineImp* const engine_;
  // Serialises the public operations (held across their engine calls).
  std::mutex state_mutex_;
  // A leaf lock over the stored values: the engine reads them while a
  // setter holds the state mutex.
  mutable std::mutex data_mutex_;
  std::atomic<uint32_t> gain_{100};
  std::atomic<bool> mute_{false};
  std::atomic<bool> started_{false};
  bool format_set_ = false;
  VaeAudioFormat format_;
  std::map<int32_t, VaeValue> values_;
  // Read by on_push_buffer without the state mutex.
  std::mutex sink_mutex_;
  VexoAudioInputStreamSink* sink_ = nullptr;
  nbr::NBRInputPort* encoder_input_port_ = nullptr;
  nbr::AudioRtfMeter rtf_meter_;
  int64_t frames_ = 0;
  int64_t first_frame_ms_ = -1;
  std::mutex sync_mutex_;
  std::deque<std::pair<int64_t, std::string>> sync_queue_;
  std::string current_sync_info_;
  bool sync_mark_ = false;
  Clock clock_;
};

}  // namespace vexo

#endif  // AUDIO_ENGINE_VAE_INPUT_STREAM_IMPL_H_
