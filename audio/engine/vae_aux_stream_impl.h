/*
 * The audio engine's aux stream: its handle on one auxiliary audio source,
 * an audio file (type 0), PCM pulled from the application's sink (type 1)
 * or PCM the application pushes (type 2).
 *
 * The stream moves no audio itself. It keeps the source's settings (type,
 * path, sink, gain, format, options and the names of the input streams the
 * source is mixed into), creates the aux source (nbr::VaeAuxInterface) when
 * it is preloaded or started, hands it every setting, and forwards later
 * changes. The source stays until the stream is destroyed or a later start
 * replaces a source that was not preloaded.
 *
 * Locks: `mutex_` guards the source pointer, the options, the gain, the
 * sink, the path, the type and the names for mix; every call into the
 * source is made while it is held, so no call reaches a source that a
 * concurrent start is replacing. The engine's calls (on_stream_update_state,
 * the API-call records) are made under it too; the engine never calls back
 * into the stream from them.
 */
#ifndef AUDIO_ENGINE_VAE_AUX_STREAM_IMPL_H_
#define AUDIO_ENGINE_VAE_AUX_STREAM_IMPL_H_

#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "audio/vexo_audio_aux_types.h"
#include "base/media/vae_audio_types.h"

namespace nbr {
class VaeAuxInterface;
}

// The application's sink of an aux stream: the source calls it for pulled
// PCM and with its mixing begin, end, progress and file-open notices.
using VexoAudioAuxStreamSink = IVexoAudioAuxSink;

// What get_report_stats fills for an aux stream.
struct VexoAudioAuxStreamReport {
  char name[128] = {0};
  int32_t id = 0;
  char address[128] = {0};
  // -1 without a source, else the source's state.
  int32_t source_state = -1;
  int32_t type = -1;
  bool hold = false;  // option 20007
  int32_t gain = 100;
  bool publish = false;        // option 20001
  int32_t publish_volume = 0;  // option 20003
  bool playout = false;        // option 20002
  int32_t playout_volume = 0;  // option 20004
  int16_t publish_level = 0;
  double publish_energy = 0;
  double publish_duration = 0;
  int16_t playout_level = 0;
  double playout_energy = 0;
  double playout_duration = 0;
  float time_pitch = 1.0f;
  int32_t publish_delay_ms = 0;
  int32_t position_ms = 0;  // option 20005
  int32_t duration_ms = 0;  // option 20006
  int32_t play_count = 0;   // option 20008
  int32_t track = 0;        // option 20009
  char sink_address[128] = {0};
  double sink_rtf = 0;
  double sink_frame_rate = 0;
  int32_t source_value_a = 0;
  int32_t source_value_b = 0;
};

// The aux stream as its callers use it, in the order of its interface.
class VexoAudioAuxStream {
 public:
  virtual ~VexoAudioAuxStream() = default;
  virtual const std::string& get_name() const = 0;
  virtual int32_t get_id() const = 0;
  // 0..400 percent; -2 above.
  virtual int32_t set_gain(uint32_t gain) = 0;
  // The source's gain, else the stored one.
  virtual int32_t get_gain() = 0;
  virtual int32_t set_stream_format(VexoAudioStreamFormat format) = 0;
  virtual VexoAudioStreamFormat get_stream_format() = 0;
  virtual int32_t set_value(int32_t key, const VaeValue& value) = 0;
  // 0 with `value` set, -1 when there is no value of the right type.
  virtual int32_t get_value(int32_t key, VaeValue* value) = 0;
  virtual int32_t pause_stream() = 0;
  virtual int32_t resume_stream() = 0;
  virtual int32_t preload_stream() = 0;
  virtual int32_t unload_stream() = 0;
  virtual int32_t start_stream() = 0;
  virtual int32_t stop_stream() = 0;
  virtual int32_t set_aux_stream_sink(VexoAudioAuxStreamSink* sink) = 0;
  virtual int32_t set_aux_stream_source_path(const char* path) = 0;
  // 10001 without a name.
  virtual int32_t add_input_stream_name_for_mix(const char* name) = 0;
  // The source's push result; 10001 without a source.
  virtual int32_t push_audio_frame(const ::VexoAudioStreamBuffer& frame) = 0;
  virtual int32_t clear_input_stream_name_for_mix() = 0;
  virtual VexoAudioAuxStreamReport get_report_stats() = 0;
};

namespace vexo {

class VexoAudioEngineImp;

class VexoAudioAuxStreamImpl : public ::VexoAudioAuxStream {
 public:
  // Codes of add_input_stream_name_for_mix and push_audio_frame.
  static constexpr int32_t kNoNameOrSource = 10001;

  VexoAudioAuxStreamImpl(int32_t id,
                         std::string name,
                         VexoAudioEngineImp* engine = nullptr);
  ~VexoAudioAuxStreamImpl() override;
  VexoAudioAuxStreamImpl(const VexoAudioAuxStreamImpl&) = delete;
  VexoAudioAuxStreamImpl& operator=(const VexoAudioAuxStreamImpl&) = delete;

  const std::string& get_name() const override { return name_; }
  int32_t get_id() const override { return id_; }
  int32_t set_gain(uint32_t gain) override;
  int32_t get_gain() override;
  int32_t set_stream_format(VexoAudioStreamFormat format) override;
  VexoAudioStreamFormat get_stream_format() override;
  int32_t set_value(int32_t key, const VaeValue& value) override;
  int32_t get_value(int32_t key, VaeValue* value) override;
  int32_t pause_stream() override;
  int32_t resume_stream() override;
  int32_t preload_stream() override;
  int32_t unload_stream() override;
  int32_t start_stream() override;
  int32_t stop_stream() override;
  int32_t set_aux_stream_sink(VexoAudioAuxStreamSink* sink) override;
  int32_t set_aux_stream_source_path(const char* path) override;
  int32_t add_input_stream_name_for_mix(const char* name) override;
  int32_t push_audio_frame(const ::VexoAudioStreamBuffer& frame) override;
  int32_t clear_input_stream_name_for_mix() override;
  VexoAudioAuxStreamReport get_report_stats() override;

  // Whether the source runs (playing or paused); false without a source.
  // The engine asks this for its device strategy and before destroying.
  bool started() const;
  // The stored option (what the stream was given), or none.
  std::optional<VaeValue> value(int32_t key) const;
  int32_t type() const;
  std::set<std::string> names_for_mix() const;
  // The source, for the engine's tests; null before the first preload or
  // start.
  nbr::VaeAuxInterface* source() const;

 private:
  // Under `mutex_`.
  std::unique_ptr<nbr::VaeAuxInterface> make_file_source();
  void apply_options_to_source();
  bool source_running() const;
  void report(const char* operation,
              const std::string& params,
              int32_t code,
              int64_t begin_ms,
              const std::string& message);
  std::string prefix(const char* operation) const;
  std::string values_json() const;

  const int32_t id_;
  const std::string name_;
  VexoAudioEngineImp* const engine_;
  mutable std::mutex mutex_;
  int32_t type_ = -1;
  VexoAudioStreamFormat format_;
  std::map<int32_t, VaeValue> values_;
  // Owned copies of the text and buffer payloads of stored options: a
  // stored value points into these, not into the caller's memory.
  std::map<int32_t, std::string> payloads_;
  VexoAudioAuxStreamSink* sink_ = nullptr;
  std::string source_path_;
  int32_t gain_ = 100;
  std::set<std::string> names_for_mix_;
  std::unique_ptr<nbr::VaeAuxInterface> source_;
};

}  // namespace vexo

#endif  // AUDIO_ENGINE_VAE_AUX_STREAM_IMPL_H_
