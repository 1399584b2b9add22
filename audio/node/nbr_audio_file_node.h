/*
 * NBRAudioFileNode: the node of type "audio_file" through which the
 * auxiliary streams (files and application PCM mixed into the call) enter
 * the capture and playback pipelines. It holds no audio: a pull on its play
 * output asks the process-wide aux manager for the mix of all streams to be
 * played locally, a list pull on its publish output for one frame per
 * stream to be sent. Before each pull it hands the aux loudness settings
 * and the audio layer of the engine's context to the aux manager when they
 * changed. Pulls come with an NBRAudioJitterBufferPullRequest carrying the
 * wanted rate and channels.
 */
#ifndef AUDIO_NODE_NBR_AUDIO_FILE_NODE_H_
#define AUDIO_NODE_NBR_AUDIO_FILE_NODE_H_

#include <stdint.h>

#include <memory>

#include "audio/node/nbr_audio_node_context.h"
#include "audio/va_audio_aux_manager.h"
#include "media_engine/framework/nbr_composite_node.h"
#include "media_engine/framework/nbr_node.h"

namespace nbr {

class NBRAudioFileNode : public NBRNode {
 public:
  enum : uint32_t { kRoleKey = 2003 };
  enum : int32_t { kPublishRole = 0, kPlayRole = 1 };

  explicit NBRAudioFileNode(NBRNodeFactory* factory = nullptr,
                            VaeAuxManager* manager = nullptr);
  ~NBRAudioFileNode() override;

  NBROutputPort* create_output_port(const NBRPortParams& params) override;
  void remove_output_port(NBROutputPort* port) override;
  int32_t on_pull(NBROutputPort* port,
                  std::unique_ptr<NBRBuffer>& out,
                  const NBRPullRequest& request) override;
  // The list pull of the publish port.
  int32_t on_pull_list(NBROutputPort* port,
                       NBRBufferBatch& list,
                       const NBRPullRequest& request);
  int32_t on_pull_batch(NBROutputPort* port,
                        NBRBufferBatch& batch,
                        const NBRPullRequest& request) override {
    return on_pull_list(port, batch, request);
  }

  NBROutputPort* publish_port() const { return publish_port_; }
  NBROutputPort* play_port() const { return play_port_; }
  const std::shared_ptr<NBRAudioFrameMemory>& play_frame() const {
    return play_frame_;
  }

 private:
  void ApplySettings();
  static bool WantedFormat(const NBRPullRequest& request,
                           int32_t* sample_rate,
                           int32_t* channels);

  VaeAuxManager* const manager_;
  NBROutputPort* publish_port_ = nullptr;
  NBROutputPort* play_port_ = nullptr;
  std::shared_ptr<NBRAudioFrameMemory> play_frame_;
};

// The factory registered under "audio_file"; its argument is ignored.
class NBRAudioFileNodeFactory : public NBRNodeFactory {
 public:
  static constexpr const char* kTypeName = "audio_file";
  std::unique_ptr<NBRNode> create(void* argument) override;
};

}  // namespace nbr

#endif  // AUDIO_NODE_NBR_AUDIO_FILE_NODE_H_
