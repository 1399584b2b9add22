/*
 * The nodes that join the audio engine's pipelines to the audio device:
 *
 * NBRAudioInputDeviceNode ("audio_input_device"): the record observer of the
 * device module from kReady until kNull. Each recorded block is reduced
 * (stereo captures whose channels cancel take the left channel, captures of
 * three or more channels the channel that carries the voice), converted to
 * the capture pipeline's format, metered and pushed downstream as a
 * raw-audio buffer stamped with its capture time.
 *
 * NBRAudioLoopbackInputDeviceNode ("audio_loopback_input_device"): collects
 * the PCM the engine pushes per remote stream and, on each pull, mixes 10 ms
 * of every stream into one frame. Streams short of 10 ms hold the output
 * back for up to 6 pulls and are then skipped.
 *
 * NBRAudioOutputDeviceNode ("audio_output_device"): the playout observer of
 * the device module from kReady until kNull. Each playout request pulls one
 * frame from upstream, converts it to the device's format and meters it;
 * without a frame the device gets silence and -1.
 *
 * Every entry of a node takes the node's mutex; the device calls them on
 * its audio threads, the engine on its worker, pullers on their threads. The
 * input node's record memory is one shared block: a pushed buffer refers to
 * memory the next recorded block overwrites.
 */
#ifndef AUDIO_NODE_NBR_AUDIO_DEVICE_NODE_H_
#define AUDIO_NODE_NBR_AUDIO_DEVICE_NODE_H_

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "audio/device/audio_device_buffer.h"
#include "audio/node/audio_frame_combiner.h"
#include "audio/node/audio_frame_observer.h"
#include "audio/node/nbr_audio_node_context.h"
#include "base/media/nbr_clock.h"
#include "media_engine/framework/nbr_composite_node.h"
#include "media_engine/framework/nbr_node.h"
#include "voice/base/audio_level_meter.h"
#include "voice/base/nbr_audio_frame.h"
#include "voice/signal/audio_channel_filter.h"
#include "voice/signal/multi_channel_resampler.h"

namespace vexo {
class AudioDeviceModuleImpl;
}  // namespace vexo

namespace nbr {

class NBRAudioBufferPool;
class NBRAudioFrameMemory;

// The creation record of the three device node kinds.
struct AudioDeviceNodeParams {
  vexo::AudioDeviceModuleImpl* device = nullptr;
};

// The rate and channel count a node's frame gets from a wanted (target) and
// a delivered (source) format: the first of 8000, 16000, 32000, 48000 that
// is not below the smaller rate (48000 when none is), and the smaller
// channel count.
void PickDeviceFormat(int32_t target_rate,
                      int32_t target_channels,
                      int32_t source_rate,
                      int32_t source_channels,
                      int32_t* rate,
                      int32_t* channels);

// What a device node measured of the last block (capture or playout).
struct AudioDeviceNodeStats {
  int32_t audio_layer = 0;
  int32_t sample_rate = 0;
  int32_t channels = 0;
  bool first_block = false;
  int16_t previous_peak = 0;
  int16_t peak = 0;
  double rms_level_db = 127.0;
  double right_rms_level_db = 127.0;
  double total_energy = 0.0;
  double total_duration = 0.0;
  int64_t callbacks = 0;
};

// The whole-signal meter and, for stereo frames, one meter per channel.
class AudioDeviceNodeMeters {
 public:
  AudioDeviceNodeMeters();
  // Meters `frame` (samples per channel / rate seconds).
  void Meter(const NBRAudioFrame& frame);
  void Reset();
  // Copies the measured values into `stats` (left RMS when stereo).
  void Report(AudioDeviceNodeStats* stats) const;
  bool has_channel_meters() const { return left_ != nullptr; }

 private:
  std::unique_ptr<AudioLevelMeter> level_;
  std::unique_ptr<AudioLevelMeter> left_;
  std::unique_ptr<AudioLevelMeter> right_;
  NBRAudioFrame left_frame_;
  NBRAudioFrame right_frame_;
};

class NBRAudioInputDeviceNode : public NBRNode,
                                public vexo::AudioInputTransport {
 public:
  static constexpr uint32_t kCaptureTimeKey = 1631797584;
  static constexpr int32_t kExternalLayer = 15;

  // `clock` (capture times) defaults to the steady clock.
  NBRAudioInputDeviceNode(vexo::AudioDeviceModuleImpl* device,
                          NBRNodeFactory* factory = nullptr,
                          NbrClock* clock = nullptr);
  ~NBRAudioInputDeviceNode() override;

  int32_t on_state_change(int32_t from, int32_t to) override;

  // The device's recorded block: 0, or -1 when the record memory cannot be
  // made.
  virtual int32_t on_recorded_data(const int16_t* samples,
                                   size_t samples_per_channel,
                                   size_t channels,
                                   uint32_t sample_rate,
                                   bool first_block);

  // vexo::AudioInputTransport.
  int32_t RecordedDataIsAvailable(const void* samples,
                                  size_t samples_per_channel,
                                  size_t bytes_per_frame,
                                  size_t channels,
                                  uint32_t sample_rate,
                                  uint32_t total_delay_ms,
                                  int32_t clock_drift,
                                  uint32_t current_mic_level,
                                  bool key_pressed,
                                  uint32_t& new_mic_level,
                                  bool first) override;
  void on_recording_state(bool) override {}

  AudioDeviceNodeStats stats();
  const StereoPhaseDetector& phase_detector() const { return phase_detector_; }
  const AudioChannelFilter* channel_filter() const {
    return channel_filter_.get();
  }

 private:
  void ResetMeters();

  vexo::AudioDeviceModuleImpl* const device_;
  NbrSteadyClock steady_clock_;
  NbrClock* clock_;
  std::mutex mutex_;
  MultiChannelResampler resampler_;
  AudioDeviceNodeMeters meters_;
  StereoPhaseDetector phase_detector_;
  std::unique_ptr<AudioChannelFilter> channel_filter_;
  std::vector<int16_t> channel_scratch_;
  std::shared_ptr<NBRAudioFrameMemory> record_memory_;
  AudioDeviceNodeStats stats_;
  bool attached_ = false;
};

// One chunk of a remote stream's played PCM that the engine pushes into the
// loopback node.
struct LoopbackAudioChunk {
  const int16_t* samples = nullptr;
  int32_t size = 0;  // octets
  int32_t sample_rate = 0;
  int32_t channels = 0;
  // The rest of the chunk's format, kept per stream as given.
  int32_t codec_type = 0;
  int32_t frame_ms = 0;
  uint8_t flag = 0;
};

class NBRAudioLoopbackInputDeviceNode : public NBRNode {
 public:
  static constexpr int64_t kRateCheckMs = 50001;
  static constexpr size_t kMaxBufferedPerChannel = 8192;
  static constexpr int32_t kMaxShortPulls = 6;

  NBRAudioLoopbackInputDeviceNode(vexo::AudioDeviceModuleImpl* device,
                                  NBRNodeFactory* factory = nullptr,
                                  NbrClock* clock = nullptr);
  ~NBRAudioLoopbackInputDeviceNode() override;

  // 0 stored; 1 an order key older than the newest (nothing stored); 2 every
  // stream's delivery rate is off its format.
  int32_t push(uint64_t stream_key,
               const LoopbackAudioChunk& chunk,
               uint64_t order_key);
  // 0 removed, 1 absent.
  int32_t remove(uint64_t order_key);
  void reset_short_counts();

  int32_t on_state_change(int32_t from, int32_t to) override;
  int32_t on_pull(NBROutputPort* port,
                  std::unique_ptr<NBRBuffer>& out,
                  const NBRPullRequest& request) override;

  int32_t output_channels();
  size_t buffered_samples(uint64_t stream_key);
  int32_t short_pulls(uint64_t stream_key);
  bool off_rate(uint64_t stream_key);

 private:
  struct Stream {
    std::vector<int16_t> samples;
    LoopbackAudioChunk format;
    std::unique_ptr<MultiChannelResampler> resampler;
    std::unique_ptr<NBRAudioBufferPool> pool;
  };
  struct StreamStats {
    int64_t reference_ns = 0;
    int64_t received = 0;
    bool off_rate = false;
    int32_t short_pulls = 0;
  };

  vexo::AudioDeviceModuleImpl* const device_;
  NbrSteadyClock steady_clock_;
  NbrClock* clock_;
  std::mutex mutex_;
  std::map<uint64_t, Stream> streams_;
  std::map<uint64_t, StreamStats> stats_;
  std::set<uint64_t> order_keys_;
  AudioFrameCombiner combiner_{false};
  std::shared_ptr<NBRAudioFrameMemory> output_memory_;
  int32_t output_channels_ = 1;
};

class NBRAudioOutputDeviceNode : public NBRNode,
                                 public vexo::AudioOutputTransport {
 public:
  static constexpr int32_t kObserverKind = 7;

  NBRAudioOutputDeviceNode(vexo::AudioDeviceModuleImpl* device,
                           NBRNodeFactory* factory = nullptr);
  ~NBRAudioOutputDeviceNode() override;

  int32_t on_state_change(int32_t from, int32_t to) override;
  void set_frame_observer(AudioFrameObserver* observer);

  // The device's playout request: 0, or -1 after zero-filling `destination`
  // when no frame came from upstream.
  virtual int32_t on_need_playout_data(size_t samples_per_channel,
                                       size_t octets_per_frame,
                                       size_t channels,
                                       uint32_t sample_rate,
                                       void* destination,
                                       size_t& written,
                                       int64_t* time_a,
                                       int64_t* time_b,
                                       bool first_call);

  // vexo::AudioOutputTransport.
  int32_t FillPlayoutData(size_t samples_per_channel,
                          size_t bytes_per_frame,
                          size_t channels,
                          uint32_t sample_rate,
                          void* buffer,
                          size_t& samples_out,
                          int64_t* elapsed_time_ms,
                          int64_t* ntp_time_ms,
                          bool first) override;
  void on_playout_state(bool) override {}

  AudioDeviceNodeStats stats();

 private:
  vexo::AudioDeviceModuleImpl* const device_;
  std::mutex mutex_;
  MultiChannelResampler resampler_;
  AudioDeviceNodeMeters meters_;
  AudioFrameObserver* observer_ = nullptr;
  std::vector<int16_t> converted_;
  AudioDeviceNodeStats stats_;
  bool attached_ = false;
};

class NBRAudioInputDeviceNodeFactory : public NBRNodeFactory {
 public:
  static constexpr const char* kTypeName = "audio_input_device";
  // `argument`: an AudioDeviceNodeParams (null: a node without device).
  std::unique_ptr<NBRNode> create(void* argument) override;
};

class NBRAudioLoopbackInputDeviceNodeFactory : public NBRNodeFactory {
 public:
  static constexpr const char* kTypeName = "audio_loopback_input_device";
  std::unique_ptr<NBRNode> create(void* argument) override;
};

class NBRAudioOutputDeviceNodeFactory : public NBRNodeFactory {
 public:
  static constexpr const char* kTypeName = "audio_output_device";
  std::unique_ptr<NBRNode> create(void* argument) override;
};

}  // namespace nbr

#endif  // AUDIO_NODE_NBR_AUDIO_DEVICE_NODE_H_
