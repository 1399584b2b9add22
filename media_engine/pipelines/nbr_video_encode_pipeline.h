/*
 * NBRVideoEncodePipeline (type 7): the raw video of one published video
 * track encoded into one RTP stream per simulcast stream and handed to the
 * network transport pipeline. The front (pre-analysis, in mode 2 a tee and
 * the external-stream decoder, and the pre-encode composite "PVFP" that fans
 * frames out) is the pipeline's composite; each stream is a branch object
 * the pipeline owns outside the composite, whose nodes carry this pipeline.
 *
 * Build modes: 1 encode branches fed by "PVFP"; 2 a pass-through branch 0
 * plus encode branches of the decoded external stream; 3 pass-through
 * branches only; 4 as 1 plus an intermediate encoder feeding branch 0's send
 * part. Construction, link, unlink, states and destruction run on the
 * caller's thread; the pipeline takes no lock of its own.
 */
#ifndef MEDIA_ENGINE_PIPELINES_NBR_VIDEO_ENCODE_PIPELINE_H_
#define MEDIA_ENGINE_PIPELINES_NBR_VIDEO_ENCODE_PIPELINE_H_

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/pipelines/nbr_pipeline_config.h"

namespace nbr {

class NBRVideoEncodePipeline;

// "PVFP": the composite that fans raw frames out to the streams through its
// one child, the tee "VSTP<id>".
class NBRVideoPreEncodeComposite : public NBRCompositeNode {
 public:
  NBRVideoPreEncodeComposite(
      NBRNodeFactoryRegistry* registry,
      NBRGlobalContext* context,
      NBRVideoEncodePipeline* pipeline,
      std::shared_ptr<NBRVideoEncodePipelineConfig> config);
  ~NBRVideoPreEncodeComposite() override;

  NBRNode* input_node() const { return input_; }
  virtual NBRNode* output_node() const { return output_; }
  void set_media_transport_proxy(void* proxy) { proxy_ = proxy; }
  void* media_transport_proxy() const { return proxy_; }

 private:
  std::shared_ptr<NBRVideoEncodePipelineConfig> config_;
  void* proxy_ = nullptr;
  NBRNode* input_ = nullptr;
  NBRNode* output_ = nullptr;
};

// The send part of every stream: "NEnc" (with encryption), "NPP<id>_<i>",
// "NFG<id>_<i>".
class NBRVideoSendBranch {
 public:
  NBRVideoSendBranch(NBRNodeFactoryRegistry* registry,
                     NBRVideoEncodePipeline* pipeline,
                     uint32_t stream_index,
                     int32_t mode);
  virtual ~NBRVideoSendBranch();

  NBRVideoSendBranch(const NBRVideoSendBranch&) = delete;
  NBRVideoSendBranch& operator=(const NBRVideoSendBranch&) = delete;

  virtual void set_state(int32_t state);
  virtual NBRNode* input_node() const;
  NBRNode* output_node() const { return fec_generator_.get(); }
  // Builds the send part's nodes, then the derived class's.
  virtual void build(const NBRVideoEncodePipelineConfig& config);
  void link_nodes();

  NBRNode* send_input_node() const;
  uint32_t stream_index() const { return stream_index_; }
  NBRNode* encryption() const { return encryption_.get(); }
  NBRNode* packetizer() const { return packetizer_.get(); }

 protected:
  // A node made through the registry, named, with this pipeline set.
  std::unique_ptr<NBRNode> MakeNode(const std::string& name,
                                    const char* factory,
                                    void* settings);
  void SetStates(const std::vector<NBRNode*>& nodes, int32_t state);

  NBRNodeFactoryRegistry* const registry_;
  NBRVideoEncodePipeline* const pipeline_;
  const uint32_t stream_index_;
  const int32_t mode_;
  std::unique_ptr<NBRNode> encryption_;
  std::unique_ptr<NBRNode> packetizer_;
  std::unique_ptr<NBRNode> fec_generator_;
};

class NBRVideoEncodeBranch : public NBRVideoSendBranch {
 public:
  NBRVideoEncodeBranch(NBRNodeFactoryRegistry* registry,
                       NBRVideoEncodePipeline* pipeline,
                       uint32_t stream_index,
                       int32_t mode,
                       bool psnr);
  ~NBRVideoEncodeBranch() override;

  void set_state(int32_t state) override;
  NBRNode* input_node() const override;
  void build(const NBRVideoEncodePipelineConfig& config) override;

  NBRNode* encoder() const { return encoder_.get(); }
  NBRNode* metric() const { return metric_.get(); }
  NBRNode* metric_tee() const { return metric_tee_.get(); }
  NBRNode* output_tee() const { return tee_.get(); }
  NBRNode* stream_output() const { return stream_output_.get(); }

 private:
  const bool psnr_;
  std::unique_ptr<NBRNode> encoder_;
  std::unique_ptr<NBRNode> metric_;
  std::unique_ptr<NBRNode> metric_tee_;
  std::unique_ptr<NBRNode> tee_;
  std::unique_ptr<NBRNode> stream_output_;
};

class NBRVideoPassThroughBranch : public NBRVideoSendBranch {
 public:
  using NBRVideoSendBranch::NBRVideoSendBranch;
  ~NBRVideoPassThroughBranch() override;

  void set_state(int32_t state) override;
  NBRNode* input_node() const override;
  void build(const NBRVideoEncodePipelineConfig& config) override;

  NBRNode* encoder() const { return encoder_.get(); }

 private:
  std::unique_ptr<NBRNode> encoder_;
};

class NBRVideoEncodePipeline : public NBRPipeline {
 public:
  NBRVideoEncodePipeline(NBRNodeFactoryRegistry* registry,
                         NBRGlobalContext* context,
                         const std::string& name,
                         NBRMessageManager* message_manager,
                         std::shared_ptr<NBRVideoEncodePipelineConfig> config);
  ~NBRVideoEncodePipeline() override;

  // The front first, then every branch in index order; answers 0.
  int32_t set_state(int32_t state) override;
  // Accepts only the network transport pipeline.
  bool link(NBRPipeline* other) override;
  void unlink(NBRPipeline* other) override;

  // Input ports {0: upstream id} for the video input pipeline; empty when
  // the nodes to feed do not exist.
  std::vector<NBRInputPort*> input_ports_for(uint32_t upstream_pipeline_id);
  void release_input_ports_for(uint32_t upstream_pipeline_id);

  const NBRVideoEncodePipelineConfig& config() const { return *config_; }
  bool psnr() const { return psnr_; }
  int32_t mode() const { return mode_; }
  size_t branch_count() const { return branches_.size(); }
  NBRVideoSendBranch* branch(size_t i) const {
    return i < branches_.size() ? branches_[i].get() : nullptr;
  }
  NBRNode* first_preanalysis() const { return first_preanalysis_; }
  NBRNode* second_preanalysis() const { return second_preanalysis_; }
  NBRVideoPreEncodeComposite* pre_encode() const { return pre_encode_; }

 private:
  void BuildMode1Or4();
  void BuildMode2();
  void BuildMode3();
  NBRVideoPreEncodeComposite* AddPreEncodeComposite();
  std::unique_ptr<NBRVideoSendBranch> MakeBranch(bool encode,
                                                 uint32_t index,
                                                 bool psnr);
  std::vector<NBRNode*> InputPortNodes() const;

  std::shared_ptr<NBRVideoEncodePipelineConfig> config_;
  NBRNode* first_preanalysis_ = nullptr;
  NBRNode* second_preanalysis_ = nullptr;
  NBRVideoPreEncodeComposite* pre_encode_ = nullptr;
  int32_t stream_count_ = 0;
  std::vector<std::unique_ptr<NBRVideoSendBranch>> branches_;
  bool psnr_ = false;
  int32_t mode_ = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_PIPELINES_NBR_VIDEO_ENCODE_PIPELINE_H_
