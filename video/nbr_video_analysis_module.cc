#include "video/nbr_video_analysis_module.h"

#include "base/rtc/logging.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_pipeline.h"

namespace nbr {

bool BindVideoAnalysis(const NBRNode* node,
                       const char* module,
                       NBRVideoAnalysisBinding* binding) {
  *binding = NBRVideoAnalysisBinding();
  const NBRPipeline* pipeline = node ? node->pipeline() : nullptr;
  if (pipeline == nullptr) {
    RTC_LOG(LS_ERROR) << module << ": node has no pipeline";
    return false;
  }
  const int32_t pipeline_id = pipeline->pipeline_id();
  NBRGlobalContext* context = NodePipelineContext(node);
  if (context == nullptr) {
    RTC_LOG(LS_ERROR) << module << ": pipeline context is null, pipeline_id: "
                      << pipeline_id;
    return false;
  }
  NBRVideoSendSubpipelineContext* send =
      context->find_video_send_subpipeline_context(pipeline_id);
  NBRSubPipelineStatistics* statistics =
      context->find_sub_pipeline_statistics(pipeline_id);
  if (send == nullptr || statistics == nullptr) {
    RTC_LOG(LS_ERROR) << module << ": "
                      << (send == nullptr ? "send context" : "statistics")
                      << " is null, pipeline_id: " << pipeline_id;
    return false;
  }
  binding->pipeline_id = pipeline_id;
  binding->context = context;
  binding->config = &context->video_settings();
  binding->send_context = send;
  binding->statistics = statistics;
  return true;
}

}  // namespace nbr
