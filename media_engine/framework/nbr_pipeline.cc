#include "media_engine/framework/nbr_pipeline.h"

#include <utility>

#include "base/rtc/logging.h"
#include "media_engine/context/nbr_global_context.h"

namespace nbr {

NBRPipeline::NBRPipeline(NBRNodeFactoryRegistry* registry,
                         NBRGlobalContext* context,
                         const std::string& name,
                         NBRMessageManager* message_manager,
                         const NBRPipelineDescription* description)
    : NBRCompositeNode(registry, context, name),
      pipeline_manager_(message_manager) {
  if (description) {
    pipeline_id_ = description->pipeline_id;
    pipeline_type_ = description->pipeline_type;
  }
  set_message_manager(message_manager);
}

NBRPipeline::~NBRPipeline() {
  // Children read their pipeline (id, type, manager) while they stop.
  StopAndClearChildren();
}

void NBRPipeline::add_node(std::unique_ptr<NBRNode> node) {
  if (!node)
    return;
  node->set_pipeline(this);
  NBRCompositeNode::add_child(std::move(node));
}

void NBRPipeline::remove_node(NBRNode* node) {
  if (!node) {
    RTC_LOG(LS_ERROR) << "node is null";
    return;
  }
  node->set_pipeline(nullptr);
  NBRCompositeNode::remove_child(node);
}

bool NBRPipeline::link(NBRPipeline* /*other*/) {
  return false;
}

void NBRPipeline::unlink(NBRPipeline* /*other*/) {}

NBRGlobalContext* NodePipelineContext(const NBRNode* node) {
  if (!node || !node->pipeline())
    return nullptr;
  return node->pipeline()->context();
}

NBRExtensionProvider::NBRExtensionProvider(NBRGlobalContext* context) {
  if (context)
    context_handle_ = context->creation_handle();
}

std::unique_ptr<NBRExtension> NBRExtensionProvider::create_extension() {
  return nullptr;
}

NBRExtensionProvider::~NBRExtensionProvider() = default;

}  // namespace nbr
