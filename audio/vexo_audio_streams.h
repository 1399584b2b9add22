/*
 * The audio engine's input and output streams as the media pipelines use
 * them: options checked by key and type, formats, gain, start and stop, and
 * the sinks and frame observer the pipelines install. Capture, encoding,
 * decoding and playout belong to the engine's threads, which hand frames in
 * through deliver_encoded_frame, pull_frame and deliver_decoded_frame.
 *
 * Setters run on the track's thread; the delivery calls run on the engine's
 * threads. The installed sink and observer are read under the stream's
 * mutex and called outside it.
 */
#ifndef AUDIO_VEXO_AUDIO_STREAMS_H_
#define AUDIO_VEXO_AUDIO_STREAMS_H_

#include <stdint.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/media/vae_audio_types.h"

namespace vexo {

class VexoAudioInputStreamImpl : public VexoAudioInputStream {
 public:
  VexoAudioInputStreamImpl() = default;
  VexoAudioInputStreamImpl(int32_t id, std::string name)
      : id_(id), name_(std::move(name)) {}

  int32_t get_id() const { return id_; }
  const std::string& get_name() const { return name_; }
  int32_t stream_id() const override { return id_; }
  // 0, or -2 with a log line for a key or type the stream does not take.
  int32_t set_value(int32_t key, const VaeValue& value) override;
  void set_mute(bool mute) override;
  void update_stream_format(const VaeAudioFormat& format) override;
  void set_stream_format(const VaeAudioFormat& format) override;
  int32_t start_stream() override;
  int32_t stop_stream() override;
  void set_input_stream_sink(VexoAudioInputStreamSink* sink) override;

  // Hands one encoded frame to the sink; -1 without one.
  int32_t deliver_encoded_frame(const VaeAudioBuffer& buffer);

  bool started() const;
  bool muted() const;
  VaeAudioFormat format() const;
  bool has_value(int32_t key) const;
  // The option's value, or none when it was never set.
  std::optional<VaeValue> value(int32_t key) const;

 private:
  const int32_t id_ = -1;
  const std::string name_;
  mutable std::mutex mutex_;
  std::map<int32_t, VaeValue> values_;
  VaeAudioFormat format_;
  bool mute_ = false;
  bool started_ = false;
  VexoAudioInputStreamSink* sink_ = nullptr;
};

class VexoAudioOutputStreamImpl : public VexoAudioOutputStream {
 public:
  explicit VexoAudioOutputStreamImpl(int32_t id) : id_(id) {}
  VexoAudioOutputStreamImpl(int32_t id, std::string name)
      : id_(id), name_(std::move(name)) {}

  int32_t get_id() const { return id_; }
  const std::string& get_name() const { return name_; }

  void set_stream_format(const VaeAudioFormat& format) override;
  void set_gain(int32_t percent) override;
  // Only key 30003 with a boolean; else -2 with a log line.
  int32_t set_value(int32_t key, const VaeValue& value) override;
  int32_t start_stream() override;
  int32_t stop_stream() override;
  void set_output_stream_sink(VexoAudioOutputStreamSink* sink) override;
  void set_frame_observer(VexoAudioFrameObserver* observer) override;
  int32_t id() const override { return id_; }

  // Asks the sink for the next encoded frame; -1 without a sink.
  int32_t pull_frame(VaeAudioBuffer* buffer, VaeAudioPullRequest* request);
  // Hands one decoded frame to the observer; 0 without one.
  int32_t deliver_decoded_frame(const VaeAudioFrame& frame);

  int32_t gain() const;
  bool started() const;

 private:
  const int32_t id_;
  const std::string name_;
  mutable std::mutex mutex_;
  VaeAudioFormat format_;
  int32_t gain_ = 100;
  bool started_ = false;
  bool option_30003_ = false;
  VexoAudioOutputStreamSink* sink_ = nullptr;
  VexoAudioFrameObserver* observer_ = nullptr;
};

// An aux stream (a file or PCM source mixed into capture and playback). So
// far it has its id, its name and its started state; the source joins it
// with the mixing nodes.
class VexoAudioAuxStreamImpl {
 public:
  VexoAudioAuxStreamImpl(int32_t id, std::string name)
      : id_(id), name_(std::move(name)) {}
  virtual ~VexoAudioAuxStreamImpl() = default;

  int32_t get_id() const { return id_; }
  const std::string& get_name() const { return name_; }
  // -1 with a "not available" line: there is no aux source behind it yet.
  int32_t start_stream();
  int32_t stop_stream();
  bool started() const;
  // The source's options (20002: mixed into the playout; 20011: media mode
  // wanted). Stored as given until the source takes them.
  int32_t set_value(int32_t key, const VaeValue& value);
  std::optional<VaeValue> value(int32_t key) const;

 private:
  const int32_t id_;
  const std::string name_;
  mutable std::mutex mutex_;
  bool started_ = false;
  std::map<int32_t, VaeValue> values_;
};

}  // namespace vexo

#endif  // AUDIO_VEXO_AUDIO_STREAMS_H_
