/*
 * The audio engine's stream interfaces and records as the media engine's
 * audio pipelines see them. The audio engine implements the streams; the
 * pipelines install their sinks and observers on them. Kept here, below both
 * libraries, so that neither depends on the other.
 *
 * Threads: an input stream calls its sink on the thread that delivers
 * encoded frames; an output stream calls its sink and frame observer on its
 * playout thread. Setters are called on the track's thread.
 */
#ifndef BASE_MEDIA_VAE_AUDIO_TYPES_H_
#define BASE_MEDIA_VAE_AUDIO_TYPES_H_

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "base/engine/not_available.h"

class VaeEngineEventHandler;

// The audio engine's typed option value: a type tag, an 8-octet payload and
// a size. It owns nothing and is copied bitwise: buffer and text payloads
// point into the caller's memory. The accessors do not check the tag.
class VaeValue {
 public:
  enum Type : int32_t {
    kEmpty = 0,
    kBool = 1,
    kInt32 = 2,
    kUint32 = 3,
    kInt64 = 4,
    kFloat = 5,
    kDouble = 6,
    kBuffer = 7,
    kText = 8
  };

  // The empty value (size 4).
  VaeValue() : type_(kEmpty), size_(4) {}
  explicit VaeValue(bool value) : type_(kBool), size_(1) {
    payload_[0] = value ? 1 : 0;
  }
  explicit VaeValue(int32_t value) : type_(kInt32), size_(4) { Put(value); }
  explicit VaeValue(uint32_t value) : type_(kUint32), size_(4) { Put(value); }
  explicit VaeValue(int64_t value) : type_(kInt64), size_(8) { Put(value); }
  explicit VaeValue(float value) : type_(kFloat), size_(4) { Put(value); }
  explicit VaeValue(double value) : type_(kDouble), size_(8) { Put(value); }
  // A buffer of `size` octets in the caller's memory.
  VaeValue(void* buffer, uint64_t size) : type_(kBuffer), size_(size) {
    Put(buffer);
  }
  // A NUL-terminated text of `length` characters in the caller's memory.
  VaeValue(const char* text, uint64_t length) : type_(kText), size_(length) {
    Put(text);
  }

  Type type() const { return type_; }
  uint64_t size() const { return size_; }
  bool is_set() const { return type_ != kEmpty; }
  bool AsBool() const { return payload_[0] != 0; }
  int32_t AsInt32() const { return Get<int32_t>(); }
  uint32_t AsUint32() const { return Get<uint32_t>(); }
  int64_t AsInt64() const { return Get<int64_t>(); }
  float AsFloat() const { return Get<float>(); }
  double AsDouble() const { return Get<double>(); }
  void* AsBuffer() const { return Get<void*>(); }
  const char* AsText() const { return Get<const char*>(); }

  // Same tag and the same value for it; texts by content; empty values
  // never compare equal.
  bool operator==(const VaeValue& other) const;
  bool operator!=(const VaeValue& other) const { return !(*this == other); }
  // "null", "true"/"false", decimal, "%g", "%p", the text ("null_cstring"
  // for a null text), or "Unknow".
  std::string to_string() const;

 private:
  template <typename T>
  void Put(T value) {
    static_assert(sizeof(T) <= sizeof(payload_), "payload is 8 octets");
    memcpy(payload_, &value, sizeof(T));
  }
  template <typename T>
  T Get() const {
    T value;
    memcpy(&value, payload_, sizeof(T));
    return value;
  }

  Type type_;
  uint8_t payload_[8] = {0};
  uint64_t size_;
};

struct VaeAudioFormat {
  int32_t sample_rate = 0;
  int32_t channel_num = 0;
  int32_t alloc_bitrate_bps = 0;
  int32_t bitrate_bps = 0;
  int32_t frame_duration_ms = 20;
  int32_t aac_trans_type = 5;
  int32_t aac_aot = -1;
  int32_t codec_type = 0;
  bool dtx = false;
};

// One entry of the audio engine's parameter 101 (36 octets on the wire).
constexpr int32_t kVaeParameterSupportedFormats = 101;
constexpr size_t kVaeSupportedFormatEntrySize = 36;

// One codec the audio engine can encode, as it fills parameter 101: records
// lie 36 octets apart. The defaults are those of a record the engine did
// not fill.
struct AudioCodecCapability {
  int32_t clock_rate = 0;
  int32_t channels = 0;
  int32_t bitrate = 0;
  int32_t reserved = 0;
  int32_t reserved_b = 20;
  int32_t profile = 5;   // 0 to 5
  int32_t object = -1;   // -1 when none
  int32_t codec_id = 0;  // 10000 to 10005, 0 for any other codec
  uint8_t flag = 0;
};
static_assert(sizeof(AudioCodecCapability) == kVaeSupportedFormatEntrySize,
              "parameter 101 records are 36 octets apart");

// An encoded frame between the audio engine and the sinks.
struct VaeAudioBuffer {
  uint8_t* payload = nullptr;
  size_t length = 0;
  size_t capacity = 0;    // of payload, for pulls
  VaeAudioFormat format;  // sample rate, channels, bitrate, codec, DTX
  std::vector<std::pair<std::string, std::string>> value_pairs;
  int32_t value_pair_count = 0;
  uint8_t frame_flag_a = 0;
  uint8_t frame_flag_b = 0;
  int32_t frame_value = 0;
  int32_t frame_mode = 0;    // 0..4, other values read as 5
  int32_t channel_mode = 2;  // -1..3, other values read as 4
  uint16_t route_tag = 0;
  uint16_t route_subtag = 0;
  int64_t extra_a = 0;
  int64_t extra_b = 0;
  std::string text;
  // The frames a pulled payload holds, as the jitter buffer cut it: their
  // count (at most two) and octet sizes. The Tarsi decoder needs them to
  // find the descriptions of a packet.
  int32_t frame_count = 0;
  int32_t frame_sizes[2] = {0, 0};
};

// What the output stream asks of a pull: its wish and its decoder's state.
// The sink writes back the status word (the playout operation the jitter
// buffer chose: -1 resynchronise, 0 normal, 1 expand, 2 accelerate,
// 3 preemptive expand, 4 comfort noise, as a 32-bit word) and the flag.
struct VaeAudioPullRequest {
  int32_t sample_rate = 48000;
  int32_t channel_num = 2;
  int32_t frame_mode = 0;
  uint32_t status = 0;
  uint8_t flag = 0;
  // The decoder's state.
  bool payload_extensions = false;
  bool dtx = false;
  uint32_t sync_buffer_samples = 0;
  uint32_t target_timestamp = 0;
  int32_t time_stretch_samples = 0;
  uint32_t decoder_frame_samples = 0;
  uint32_t noise_samples = 0;
};

// A decoded PCM frame (16-bit samples).
struct VaeAudioFrame {
  const void* data = nullptr;
  int32_t size = 0;  // octets
  int32_t sample_rate = 0;
  int32_t channels = 0;
  int32_t timestamp_ms = 0;
  uint8_t flag = 0;
};

class VexoAudioInputStream;
class VexoAudioOutputStream;

class VexoAudioInputStreamSink {
 public:
  virtual ~VexoAudioInputStreamSink() = default;
  // 0 accepted, -1 rejected.
  virtual int32_t on_push_audio_buffer(VexoAudioInputStream* stream,
                                       const VaeAudioBuffer& buffer) = 0;
};

class VexoAudioOutputStreamSink {
 public:
  virtual ~VexoAudioOutputStreamSink() = default;
  virtual int32_t pull_audio(VaeAudioBuffer* buffer,
                             VaeAudioPullRequest* request) = 0;
};

class VexoAudioFrameObserver {
 public:
  virtual ~VexoAudioFrameObserver() = default;
  virtual int32_t on_frame(VexoAudioOutputStream* stream,
                           const VaeAudioFrame& frame) = 0;
};

class VexoAudioInputStream {
 public:
  virtual ~VexoAudioInputStream() = default;
  // 0, or -2 for a key or value type the stream does not take.
  virtual int32_t set_value(int32_t key, const VaeValue& value) = 0;
  virtual void set_mute(bool mute) = 0;
  virtual void update_stream_format(const VaeAudioFormat& format) = 0;
  virtual void set_stream_format(const VaeAudioFormat& format) = 0;
  virtual int32_t start_stream() = 0;
  virtual int32_t stop_stream() = 0;
  virtual void set_input_stream_sink(VexoAudioInputStreamSink* sink) = 0;
  // Keys 10013 and 10010: capture-side values of the audio engine. 0 on
  // success, -1 when the key holds no value.
  virtual int32_t get_value(int32_t key, int32_t* value) {
    (void)key;
    (void)value;
    return vexo::NotAvailable<int32_t>("audio input stream", "get_value");
  }
  // The audio engine's id of the stream (-1 when it has none).
  virtual int32_t stream_id() const { return -1; }
};

// The last two fields of an output stream's information record.
struct VaeOutputStreamInfo {
  int64_t value64 = 0;
  int32_t value32 = -1;
};

class VexoAudioOutputStream {
 public:
  virtual ~VexoAudioOutputStream() = default;
  virtual void set_stream_format(const VaeAudioFormat& format) = 0;
  virtual void set_gain(int32_t percent) = 0;
  // The gain reached over `fade_ms`; streams without fading apply it at
  // once.
  virtual void set_gain(int32_t percent, int32_t fade_ms) {
    (void)fade_ms;
    set_gain(percent);
  }
  // Places the stream's voice (four floats); 0, or -1 when the stream
  // cannot place it.
  virtual int32_t set_output_direction(const float direction[4]) {
    (void)direction;
    return vexo::NotAvailable<int32_t>("audio output stream",
                                       "set_output_direction");
  }
  virtual int32_t set_value(int32_t key, const VaeValue& value) = 0;
  virtual int32_t start_stream() = 0;
  virtual int32_t stop_stream() = 0;
  virtual void set_output_stream_sink(VexoAudioOutputStreamSink* sink) = 0;
  virtual void set_frame_observer(VexoAudioFrameObserver* observer) = 0;
  virtual int32_t id() const = 0;
  // Keys 30002 (the stream's volume) and 30000 (overall playout value). 0 on
  // success, -1 otherwise.
  virtual int32_t get_value(int32_t key, int32_t* value) {
    (void)key;
    (void)value;
    return vexo::NotAvailable<int32_t>("audio output stream", "get_value");
  }
  virtual VaeOutputStreamInfo info() const { return VaeOutputStreamInfo(); }
};

class VaeEngine {
 public:
  virtual ~VaeEngine() = default;
  virtual VexoAudioOutputStream* create_output_stream(
      const std::string& name) = 0;
  virtual void destroy_output_stream(VexoAudioOutputStream* stream) = 0;
  // Size in octets of a parameter's value (0 when unknown).
  virtual size_t get_parameter_size(int32_t parameter) = 0;
  // Fills `data` with up to `size` octets; 0 on success.
  virtual int32_t get_parameter(int32_t parameter, void* data, size_t size) = 0;
  // The size in octets of value `key` in `size`: 0 on success; -1 and size
  // 0 for a key without a size.
  virtual int32_t get_value_size(int32_t key, size_t* size) {
    const size_t found = get_parameter_size(key);
    if (size)
      *size = found;
    return found > 0 ? 0 : -1;
  }

  // Operations an audio engine may offer; the defaults have nothing behind
  // them and answer -1 (null for streams) with a "not available" line.
  virtual int32_t add_event_handler(VaeEngineEventHandler* handler) {
    (void)handler;
    return vexo::NotAvailable<int32_t>("audio engine", "add_event_handler");
  }
  virtual int32_t remove_event_handler(VaeEngineEventHandler* handler) {
    (void)handler;
    return vexo::NotAvailable<int32_t>("audio engine", "remove_event_handler");
  }
  virtual VexoAudioInputStream* create_input_stream(const std::string& name) {
    (void)name;
    return vexo::NotAvailable<VexoAudioInputStream*>("audio engine",
                                                     "create_input_stream");
  }
  virtual void destroy_input_stream(VexoAudioInputStream* stream) {
    (void)stream;
    vexo::NotAvailableVoid("audio engine", "destroy_input_stream");
  }
  // Key 40 takes an int32.
  virtual int32_t set_value(int32_t key, const VaeValue& value) {
    (void)key;
    (void)value;
    return vexo::NotAvailable<int32_t>("audio engine", "set_value");
  }
  // Keys 19, 46 and 47 take the local path of a downloaded model.
  virtual int32_t set_text_value(int32_t key, const std::string& text) {
    (void)key;
    (void)text;
    return vexo::NotAvailable<int32_t>("audio engine", "set_text_value");
  }
};

#endif  // BASE_MEDIA_VAE_AUDIO_TYPES_H_
