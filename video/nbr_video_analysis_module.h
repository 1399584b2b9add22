/*
 * NBRVideoAnalysisModule (also named NBRVideoAnalysis): what the
 * pre-analysis node uses of every analysis module of a send stream (the
 * bitrate, codec and quality-side analyses). `AnalyzeAndProcess` analyses
 * one unit; `Init` (re)initialises the module for the stream's layer list.
 * The node calls both on its processing thread under its lock.
 *
 * NBRVideoAnalysisBinding: the records of its pipeline that a module binds
 * to at the start of `Init` (kept, not owned): the global context, the
 * engine configuration part, the send context and the statistics record of
 * the node's pipeline. A module whose records cannot be found logs and
 * answers false from `Init`, so that the node refuses to start instead of
 * running on absent records.
 */
#ifndef VIDEO_NBR_VIDEO_ANALYSIS_MODULE_H_
#define VIDEO_NBR_VIDEO_ANALYSIS_MODULE_H_

#include <stdint.h>

#include <vector>

#include "media_engine/context/nbr_encoder_config.h"

namespace nbr {

class NBRBuffer;
class NBRGlobalContext;
class NBRNode;
class NBRSubPipelineStatistics;
class NBRVideoSendSubpipelineContext;
struct NBRVideoSettings;

class NBRVideoAnalysisModule {
 public:
  virtual ~NBRVideoAnalysisModule() = default;
  // False makes the node log the module's error text; the unit goes on.
  virtual bool AnalyzeAndProcess(NBRBuffer* buffer) = 0;
  // False makes the node fail its start.
  virtual bool Init(const std::vector<EncoderConfig>& layers) = 0;
};
using NBRVideoAnalysis = NBRVideoAnalysisModule;

struct NBRVideoAnalysisBinding {
  int32_t pipeline_id = 0;
  NBRGlobalContext* context = nullptr;
  NBRVideoSettings* config = nullptr;
  NBRVideoSendSubpipelineContext* send_context = nullptr;
  NBRSubPipelineStatistics* statistics = nullptr;

  bool bound() const { return context && config && send_context && statistics; }
};

// Fills `binding` from `node`'s pipeline. On a missing pipeline, context,
// send context or statistics record it logs "<module>: ..." naming what is
// missing, clears the binding and answers false.
bool BindVideoAnalysis(const NBRNode* node,
                       const char* module,
                       NBRVideoAnalysisBinding* binding);

}  // namespace nbr

#endif  // VIDEO_NBR_VIDEO_ANALYSIS_MODULE_H_
