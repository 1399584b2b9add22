/*
 * The application's audio processors as the engine hands them to the
 * pre-process node (raw and processed capture) and the post-process node
 * (playback mix and each remote stream), and the filter list both nodes
 * run them through.
 *
 * A filter may ask for a sample rate and channel count (0 or less: any); a
 * frame in another format is converted in place first and keeps the new
 * format for every later stage. Each call gets an AudioFilterFrame over the
 * frame's samples, processed in place.
 *
 * AudioFilterList: filters are added and removed by the engine's worker and
 * run by the audio thread, both under the list's mutex (held while the
 * filters run). Filters are not owned.
 */
#ifndef AUDIO_NODE_AUDIO_FRAME_FILTER_H_
#define AUDIO_NODE_AUDIO_FRAME_FILTER_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/media/nbr_clock.h"
#include "voice/base/audio_level_meter.h"
#include "voice/base/audio_rtf_meter.h"
#include "voice/base/nbr_audio_frame.h"
#include "voice/signal/multi_channel_resampler.h"

namespace nbr {

// The record a filter's process call receives.
struct AudioFilterFrame {
  int16_t* samples = nullptr;  // interleaved, processed in place
  int32_t size = 0;            // octets
  int32_t sample_rate = 0;
  int32_t channels = 0;
  int32_t reserved_a = 0;
  int32_t reserved_b = 0;
  int32_t frame_ms = 20;
  int32_t five = 5;
  int32_t minus_one = -1;
  int32_t codec = 10000;
  bool first_flag = false;
  uint32_t timestamp = 0;  // the filter's running sample counter
  bool second_flag = true;
  int32_t kind = 2;
  std::string text;
  int32_t pipeline_id = -1;  // the stream of a per-stream filter
};

class AudioFrameFilter {
 public:
  virtual ~AudioFrameFilter() = default;
  // The wanted format; 0 or less means any.
  virtual int32_t sample_rate() const { return 0; }
  virtual int32_t channels() const { return 0; }
  virtual void process(AudioFilterFrame* frame) = 0;

  // Advanced by the nodes by the samples per channel of each call.
  uint32_t sample_counter = 0;
};

// Fills `record` for a call on `frame`: frame duration 1000 / (rate /
// samples per channel) ms in integer arithmetic, 20 without samples.
void FillAudioFilterFrame(NBRAudioFrame* frame,
                          uint32_t counter,
                          int32_t pipeline_id,
                          AudioFilterFrame* record);

class AudioFilterList {
 public:
  // `clock` times the filters (steady clock when null).
  explicit AudioFilterList(NbrClock* clock = nullptr);

  // Appends `filter` unless present.
  void Add(AudioFrameFilter* filter);
  void Remove(AudioFrameFilter* filter);
  size_t size();

  // Runs every filter on `frame` (converting it when a filter asks for
  // another format), meters it before and after and adds the time spent
  // with `duration_s` to the real-time meter.
  void Run(NBRAudioFrame* frame, double duration_s, int32_t pipeline_id);

  double rtf() const { return rtf_.GetRtf(); }
  int16_t peak_before() const { return before_.LevelFullRange(); }
  int16_t peak_after() const { return after_.LevelFullRange(); }

 private:
  NbrSteadyClock steady_clock_;
  NbrClock* clock_;
  std::mutex mutex_;
  std::vector<AudioFrameFilter*> filters_;
  AudioRtfMeter rtf_;
  AudioLevelMeter before_;
  AudioLevelMeter after_;
  MultiChannelResampler resampler_;
  NBRAudioFrame scratch_;
};

}  // namespace nbr

#endif  // AUDIO_NODE_AUDIO_FRAME_FILTER_H_
