/*
 * NBRAudioPostprocessNode ("audio_postprocess"): the head of the playback
 * pipeline. Each pull pulls one 10 ms frame from every remote stream's input
 * port (one port per pipeline id), keeps the loudest unmuted, voice-active
 * streams (at most the context's mix count; local inputs always), mixes
 * them to floats, runs the playback volume stage and the playback filters
 * and hands the int16 mix to the pulling output: the render output (towards
 * the playback mixer) or the refer output (towards the send side's input
 * mix), which gets the plain mix without filters or volume.
 *
 * Threads: pulls come from the playout thread; ports are added and released
 * by the engine's worker; both under the node mutex. State changes take the
 * state mutex. Each filter list has its own mutex. The context is read
 * without a lock.
 */
#ifndef AUDIO_NODE_NBR_AUDIO_POSTPROCESS_NODE_H_
#define AUDIO_NODE_NBR_AUDIO_POSTPROCESS_NODE_H_

#include <stdint.h>

#include <memory>
#include <mutex>
#include <vector>

#include "audio/node/audio_frame_combiner.h"
#include "audio/node/audio_frame_filter.h"
#include "audio/node/nbr_audio_node_context.h"
#include "media_engine/framework/nbr_composite_node.h"
#include "media_engine/framework/nbr_node.h"
#include "voice/dsp/post_process_volume_stage.h"

namespace nbr {

class NBRAudioFrameMemory;

// What the node reports of its last render pull.
struct PostprocessNodeStats {
  PostProcessVolumeStats volume;
  double mix_filter_rtf = 0.0;
  double stream_filter_rtf = 0.0;
  int16_t mix_peak_before = 0;
  int16_t mix_peak_after = 0;
  int16_t stream_peak_before = 0;
  int16_t stream_peak_after = 0;
};

class NBRAudioPostprocessNode : public NBRNode {
 public:
  enum : uint32_t {
    kRoleKey = 2000,
    kPipelineIdKey = 0,
  };
  enum : int32_t { kRenderRole = 0, kReferRole = 1 };

  explicit NBRAudioPostprocessNode(NBRNodeFactory* factory = nullptr);
  ~NBRAudioPostprocessNode() override;

  NBRInputPort* create_input_port(const NBRPortParams& params) override;
  void remove_input_port(NBRInputPort* port) override;
  void release_input_port_by_pipeline_id(uint32_t pipeline_id) override;
  NBROutputPort* create_output_port(const NBRPortParams& params) override;
  void remove_output_port(NBROutputPort* port) override;
  int32_t on_state_change(int32_t from, int32_t to) override;
  int32_t on_pull(NBROutputPort* port,
                  std::unique_ptr<NBRBuffer>& out,
                  const NBRPullRequest& request) override;

  void add_mix_filter(AudioFrameFilter* filter) { mix_filters.Add(filter); }
  void remove_mix_filter(AudioFrameFilter* filter) {
    mix_filters.Remove(filter);
  }
  void add_stream_filter(AudioFrameFilter* filter) {
    stream_filters.Add(filter);
  }
  void remove_stream_filter(AudioFrameFilter* filter) {
    stream_filters.Remove(filter);
  }

  int32_t cng_type() const { return cng_type_; }
  size_t input_port_count();
  PostprocessNodeStats stats();
  bool has_playback_processor();

 private:
  struct Collected {
    NBRAudioFrame* frame;
    bool local;
    uint64_t energy;
    int32_t pipeline_id;
  };
  void ConvertToRefer();
  void PublishStatistics();

  NBROutputPort* render_port = nullptr;
  NBROutputPort* refer_port_ = nullptr;
  std::vector<NBRInputPort*> inputs_;
  std::mutex node_mutex_;
  std::mutex state_mutex_;
  std::unique_ptr<PostProcessVolumeStage> playback_processor;
  AudioFilterList mix_filters;
  AudioFilterList stream_filters;
  AudioFrameCombiner frame_combiner{true};
  int32_t playback_sample_rate_ = 16000;
  int32_t playback_channels = 1;
  int32_t max_mixed_streams = 6;
  int32_t cng_type_ = 0;
  std::vector<std::shared_ptr<NBRAudioFrameMemory>> stream_frames;
  std::shared_ptr<NBRAudioFrameMemory> render_frame_;
  std::shared_ptr<NBRAudioFrameMemory> refer_frame;
  bool eq_enabled = false;
  bool drc_enabled = false;
  bool first_eq_log = true;
  int32_t last_playback_rate = -1;
  int32_t last_playback_channels = -1;
  PostprocessNodeStats stats_;
};

class NBRAudioPostprocessNodeFactory : public NBRNodeFactory {
 public:
  static constexpr const char* kTypeName = "audio_postprocess";
  std::unique_ptr<NBRNode> create(void* argument) override;
};

}  // namespace nbr

#endif  // AUDIO_NODE_NBR_AUDIO_POSTPROCESS_NODE_H_
