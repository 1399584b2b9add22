// The aux streams of the audio mixing manager, made over the audio engine's
// aux sources (nbr::VaeAuxInterface) registered with the process-wide aux
// stream manager, from which the audio file node pulls the playout mix and
// the publish buffers every 10 ms.
//
// A source is bound to its path, kind and track when it is made, while the
// mixing manager names them option by option before it starts or preloads
// the stream. So a stream keeps what it is told and makes its source at the
// first start or preload (again when the path, kind or track changed since),
// then hands every option through to it.
#ifndef ENGINE_AUDIO_MIXING_AUDIO_MIXING_AUX_STREAMS_H_
#define ENGINE_AUDIO_MIXING_AUDIO_MIXING_AUX_STREAMS_H_

#include <stdint.h>

#include <atomic>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "audio/vexo_audio_aux_types.h"
#include "base/media/vae_aux_stream.h"

namespace nbr {
class VaeAuxInterface;
}

namespace vexo {

class IVexoAudioEngine;

class MixingAuxStream : public VexoAudioAuxStream, public ::IVexoAudioAuxSink {
 public:
  explicit MixingAuxStream(const char* name);
  ~MixingAuxStream() override;
  MixingAuxStream(const MixingAuxStream&) = delete;
  MixingAuxStream& operator=(const MixingAuxStream&) = delete;

  // VexoAudioAuxStream
  const char* get_name() const override;
  void set_gain(int32_t gain) override;
  int32_t get_gain() override;
  int32_t set_stream_format(const VaeAudioFormat& format) override;
  int32_t set_value(int32_t key, const VaeValue& value) override;
  int32_t get_value(int32_t key, VaeValue* value) override;
  int32_t pause_stream() override;
  int32_t resume_stream() override;
  int32_t preload_stream() override;
  int32_t start_stream() override;
  int32_t stop_stream() override;
  void set_aux_stream_sink(vexo::IVexoAudioAuxSink* sink) override;
  void set_aux_stream_source_path(const char* path) override;
  int32_t push_audio_frame(const VaeAudioBuffer& buffer) override;
  AuxStreamStats get_report_stats() override;

  // ::IVexoAudioAuxSink: the source's reports, on its threads, handed to
  // the mixing manager's sink with this stream.
  int32_t on_pull_audio_buffer(::VexoAudioAuxStream* stream,
                               ::VexoAudioStreamBuffer* buffer) override;
  void on_aux_mixing_begin(::VexoAudioAuxStream* stream) override;
  void on_aux_mixing_end(::VexoAudioAuxStream* stream) override;
  void on_aux_mixing_progress(::VexoAudioAuxStream* stream,
                              int64_t position_ms) override;
  void on_aux_file_opened(::VexoAudioAuxStream* stream, bool opened) override;

 private:
  using SourceRef = std::shared_ptr<nbr::VaeAuxInterface>;

  // The current source, or null before the first start or preload.
  SourceRef Source();
  // The source for the path, kind and track now set; a new one (with every
  // kept option applied) when there is none or it was made for others.
  SourceRef SourceForStart();

  const std::string name_;
  std::mutex mutex_;
  SourceRef source_;
  // What the current source was made for.
  std::string source_path_;
  int32_t source_kind_ = -1;
  int32_t source_track_ = 1;
  // What the stream was told.
  std::string path_;
  int32_t kind_ = -1;  // not set
  int32_t track_ = 1;
  std::optional<int32_t> gain_;
  std::optional<VaeAudioFormat> format_;
  std::map<int32_t, VaeValue> options_;
  std::optional<int32_t> pending_position_;
  std::atomic<vexo::IVexoAudioAuxSink*> sink_{nullptr};
  std::atomic<int64_t> pushed_samples_{0};
  std::atomic<int64_t> dropped_samples_{0};
};

// A mixing manager's aux stream that is one of the process-wide audio
// engine's own aux streams (made by its create_aux_stream): the engine counts
// a running stream whose playout flag is set as a reason to run the playout
// device, and its playback pulls pace the file's reading. Every operation is
// handed to the engine's stream; the engine's sink calls come back here and
// go to the mixing manager's sink with this stream.
//
// Holds the engine while it lives; destroying it destroys the engine's
// stream (whose source is stopped first, so no sink call arrives after).
class EngineMixingAuxStream : public VexoAudioAuxStream,
                              public ::IVexoAudioAuxSink {
 public:
  // `stream` is made by `engine`, non-null.
  EngineMixingAuxStream(std::shared_ptr<IVexoAudioEngine> engine,
                        ::VexoAudioAuxStream* stream);
  ~EngineMixingAuxStream() override;
  EngineMixingAuxStream(const EngineMixingAuxStream&) = delete;
  EngineMixingAuxStream& operator=(const EngineMixingAuxStream&) = delete;

  // The engine's stream, for tests.
  ::VexoAudioAuxStream* engine_stream() const { return stream_; }

  // VexoAudioAuxStream
  const char* get_name() const override;
  void set_gain(int32_t gain) override;
  int32_t get_gain() override;
  int32_t set_stream_format(const VaeAudioFormat& format) override;
  int32_t set_value(int32_t key, const VaeValue& value) override;
  int32_t get_value(int32_t key, VaeValue* value) override;
  int32_t pause_stream() override;
  int32_t resume_stream() override;
  int32_t preload_stream() override;
  int32_t start_stream() override;
  int32_t stop_stream() override;
  void set_aux_stream_sink(vexo::IVexoAudioAuxSink* sink) override;
  void set_aux_stream_source_path(const char* path) override;
  int32_t push_audio_frame(const VaeAudioBuffer& buffer) override;
  AuxStreamStats get_report_stats() override;

  // ::IVexoAudioAuxSink: the engine stream's source reports, on its
  // threads.
  int32_t on_pull_audio_buffer(::VexoAudioAuxStream* stream,
                               ::VexoAudioStreamBuffer* buffer) override;
  void on_aux_mixing_begin(::VexoAudioAuxStream* stream) override;
  void on_aux_mixing_end(::VexoAudioAuxStream* stream) override;
  void on_aux_mixing_progress(::VexoAudioAuxStream* stream,
                              int64_t position_ms) override;
  void on_aux_file_opened(::VexoAudioAuxStream* stream, bool opened) override;

 private:
  const std::shared_ptr<IVexoAudioEngine> engine_;
  ::VexoAudioAuxStream* const stream_;
  // The kind the mixing manager set (-1 not set): a stream without one
  // answers no kind, as the manager's kind check expects.
  std::atomic<int32_t> kind_{-1};
  // The mixing id (any int32; kMixIdUnset, outside that range, before it is
  // set), answered here: the mixing manager's sink calls read it while the
  // aux stream manager's lock is held, and the engine's stream holds its own
  // lock while it calls into that manager, so asking the engine's stream
  // there could deadlock.
  static constexpr int64_t kMixIdUnset = std::numeric_limits<int64_t>::min();
  std::atomic<int64_t> mix_id_{kMixIdUnset};
  // The caller's flag tag (option 20021: -1 not set, else 0 or 1), answered
  // here for the same reason: the effect player reads it, with the mixing
  // id as its sound id, in its end callback.
  std::atomic<int32_t> caller_flag_{-1};
  std::atomic<vexo::IVexoAudioAuxSink*> sink_{nullptr};
  std::atomic<int64_t> pushed_samples_{0};
  std::atomic<int64_t> dropped_samples_{0};
};

// Makes the mixing manager's, the effect player's and the device test's aux
// streams; destroying one stops its source. Made with the process-wide audio
// engine, its streams are the engine's own (EngineMixingAuxStream; null when
// the engine makes none); made without one, they drive their aux sources
// themselves (MixingAuxStream), and the engine does not know of them.
class MixingAuxStreamFactory : public VexoAudioAuxStreamFactory {
 public:
  MixingAuxStreamFactory() = default;
  explicit MixingAuxStreamFactory(std::shared_ptr<IVexoAudioEngine> engine);

  VexoAudioAuxStream* create_aux_stream(const char* name) override;
  void destroy_aux_stream(VexoAudioAuxStream* stream) override;

 private:
  const std::shared_ptr<IVexoAudioEngine> engine_;
};

}  // namespace vexo

#endif  // ENGINE_AUDIO_MIXING_AUDIO_MIXING_AUX_STREAMS_H_
