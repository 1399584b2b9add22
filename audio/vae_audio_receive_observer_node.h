/*
 * VaeAudioReceiveObserverNode ("audio_frame_observer"): sits in a remote
 * audio stream's decode pipeline right after the decoder. Every decoded
 * block pulled through it passes unchanged; on the way the node hands it to
 * the frame observer registered on the output stream, and keeps the
 * stream's spectrum and voice-activity values in the pipeline
 * configuration's statistics up to date while those reports are on.
 *
 * Threads: pulls come from the render thread, set_frame_observer from the
 * engine's API thread, state changes from the pipeline's owner.
 * `observer_mutex_` is held during the observer call, so the observer can
 * be removed between frames; `stats_mutex_` guards the statistics record.
 */
#ifndef AUDIO_VAE_AUDIO_RECEIVE_OBSERVER_NODE_H_
#define AUDIO_VAE_AUDIO_RECEIVE_OBSERVER_NODE_H_

#include <stdint.h>

#include <functional>
#include <memory>
#include <mutex>

#include "audio/engine/vae_audio_context.h"
#include "base/media/vae_audio_types.h"
#include "media_engine/framework/nbr_composite_node.h"
#include "media_engine/framework/nbr_node.h"
#include "voice/dsp/audio_spectrum_analyzer.h"

namespace nbr {

class VaeAudioReceiveObserverNode : public NBRNode {
 public:
  static constexpr int32_t kSpectrumSize = 512;
  // Reads the configuration of the node's pipeline.
  using ContextReader = std::function<vexo::VaeAudioContext*(NBRPipeline*)>;

  VaeAudioReceiveObserverNode(int32_t stream_id,
                              VexoAudioOutputStream* stream_info,
                              NBRNodeFactory* owner_factory = nullptr);
  ~VaeAudioReceiveObserverNode() override;

  // Null removes the observer.
  void set_frame_observer(VexoAudioFrameObserver* observer);
  // Replaces the node's reading of its configuration; without a reader the
  // node reads the context record its pipeline carries
  // (NodeCompositeContext), and without one it only forwards and observes.
  void set_context_reader(ContextReader reader) {
    context_reader_ = std::move(reader);
  }

  int32_t on_state_change(int32_t from, int32_t to) override;
  // 0 with the decoded buffer in `out`; 1001 when not playing (or without
  // an input), the upstream result when it is not 0, 1003 for a buffer
  // without a frame.
  int32_t on_pull(NBROutputPort* port,
                  std::unique_ptr<NBRBuffer>& out,
                  const NBRPullRequest& request) override;

 private:
  vexo::VaeAudioContext* context();

  std::mutex stats_mutex_;
  std::mutex observer_mutex_;
  const int32_t stream_id_;
  VexoAudioOutputStream* const stream_info_;
  VexoAudioFrameObserver* frame_observer_ = nullptr;
  vexo::OutputStreamStatistics* receive_stats_ = nullptr;
  std::unique_ptr<AudioSpectrumAnalyzer> analyzer_;
  ContextReader context_reader_;
};

// What the factory's create takes.
struct VaeReceiveObserverNodeArgs {
  int32_t stream_id = 0;
  VexoAudioOutputStream* stream_info = nullptr;
};

class VaeAudioReceiveObserverNodeFactory : public NBRNodeFactory {
 public:
  // `argument`: a VaeReceiveObserverNodeArgs (null: stream 0, no stream).
  std::unique_ptr<NBRNode> create(void* argument) override;
};

}  // namespace nbr

#endif  // AUDIO_VAE_AUDIO_RECEIVE_OBSERVER_NODE_H_
