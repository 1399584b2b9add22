/*
 * NBRPipeline: the composite that forms one media pipeline. It carries the
 * pipeline id and type, hands its message manager (never owned) to every node
 * it takes in, and can be linked to another pipeline by the pipeline kinds
 * that derive from it.
 */
#ifndef MEDIA_ENGINE_FRAMEWORK_NBR_PIPELINE_H_
#define MEDIA_ENGINE_FRAMEWORK_NBR_PIPELINE_H_

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>

#include "media_engine/framework/nbr_composite_node.h"

namespace nbr {

class NBRGlobalContext;

struct NBRPipelineDescription {
  int32_t pipeline_id = 0;
  // 0..5 audio, 6..9 video, 10 network transport.
  int32_t pipeline_type = 0;
};

class NBRPipeline : public NBRCompositeNode {
 public:
  NBRPipeline(NBRNodeFactoryRegistry* registry,
              NBRGlobalContext* context,
              const std::string& name,
              NBRMessageManager* message_manager,
              const NBRPipelineDescription* description);
  ~NBRPipeline() override;

  // The node joins this pipeline (and its message manager) as a child.
  void add_child(std::unique_ptr<NBRNode> node) override {
    add_node(std::move(node));
  }
  void remove_child(NBRNode* node) override { remove_node(node); }

  void add_node(std::unique_ptr<NBRNode> node);
  // The node drops its subscriptions and is deleted; null is logged.
  void remove_node(NBRNode* node);

  // Pipeline kinds connect their boundary nodes to `other`; false here.
  virtual bool link(NBRPipeline* other);
  virtual void unlink(NBRPipeline* other);

  NBRMessageManager* message_manager() const { return pipeline_manager_; }
  int32_t pipeline_id() const { return pipeline_id_; }
  int32_t pipeline_type() const { return pipeline_type_; }

 protected:
  // For kinds built without a configuration that set their own type.
  void set_description(const NBRPipelineDescription& description) {
    pipeline_id_ = description.pipeline_id;
    pipeline_type_ = description.pipeline_type;
  }

 private:
  NBRMessageManager* const pipeline_manager_;
  int32_t pipeline_id_ = 0;
  int32_t pipeline_type_ = 0;
};

// The context record of the node's pipeline, or null without a pipeline.
NBRGlobalContext* NodePipelineContext(const NBRNode* node);

// An optional extension component the media engine may ask for.
class NBRExtension {
 public:
  virtual ~NBRExtension() = default;
};

// Created once per media engine and shared with the records of its
// pipelines.
class NBRExtensionProvider {
 public:
  using Callback = std::function<void(int32_t event, const std::string& info)>;

  explicit NBRExtensionProvider(NBRGlobalContext* context);
  virtual std::unique_ptr<NBRExtension> create_extension();
  virtual ~NBRExtensionProvider();

  void set_source(std::shared_ptr<void> source) { source_ = std::move(source); }
  void set_callback(Callback callback) { callback_ = std::move(callback); }
  void set_flag(int32_t flag) { flag_ = flag; }
  const std::shared_ptr<void>& source() const { return source_; }
  const Callback& callback() const { return callback_; }
  int32_t flag() const { return flag_; }
  const std::shared_ptr<void>& context_handle() const {
    return context_handle_;
  }

 private:
  std::shared_ptr<void> source_;
  Callback callback_;
  int32_t flag_ = 0;
  std::shared_ptr<void> context_handle_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_FRAMEWORK_NBR_PIPELINE_H_
