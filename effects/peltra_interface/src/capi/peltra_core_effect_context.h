// The effect context behind the effect core handles of identifies 0, 1, 100
// to 111 and 113: a music DSP graph rendered in real time, built from graph
// text, from a graph file, or around one processor made by name. Each block
// goes in through the graph's audio input 0 and comes out of its single
// audio output.
//
// The routines run on the thread that owns the handle, between blocks; the
// processing call is the rendering context's audio-thread call. Failures are
// result codes: no exception leaves a routine. Log lines go through
// vorpaLog.
#ifndef EFFECTS_PELTRA_INTERFACE_SRC_CAPI_PELTRA_CORE_EFFECT_CONTEXT_H_
#define EFFECTS_PELTRA_INTERFACE_SRC_CAPI_PELTRA_CORE_EFFECT_CONTEXT_H_

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "effects/music_dsp/graph/node.h"
#include "effects/music_dsp/graph/realtime_rendering_context.h"
#include "effects/music_dsp/processors/parameter.h"
#include "effects/music_dsp/processors/processor.h"
#include "effects/peltra_interface/src/capi/peltra_core.h"

namespace peltra {

// One record of a property-1001 parameter array, 156 octets.
constexpr uint32_t kPeltraCoreParameterRecordSize = 156;

struct PeltraCoreEffectContext {
  std::shared_ptr<Melodan::VuzezAVO::Graph::RealtimeRenderingContext>
      renderingContext;
  // Empty for contexts made from a graph document.
  std::shared_ptr<Melodan::VuzezAVO::Processors::IProcessor> processor;
  // The root of the graph last given to the context.
  std::shared_ptr<Melodan::VuzezAVO::Graph::INode> graph;
  bool prepared = false;
  // The caller's input of the block being processed (the last one after).
  const PeltraCoreAudioBuffer* currentInput = nullptr;
  // The last accepted preparation, repeated after processor settings.
  int32_t maximumBlockSize = 0;
  double sampleRate = 0.0;
};

// Creation: each stores the new context's address in *objectField (the
// handle's object field, which must not move for the context's life) and
// leaves it null on failure.
int32_t contextWithString(void** objectField,
                          const char* text,
                          int32_t numberPaths,
                          const char* const* resourcePaths);
int32_t contextWithFileName(void** objectField,
                            const char* fileName,
                            int32_t numberPaths,
                            const char* const* resourcePaths);
int32_t contextWithProcessorName(void** objectField, const char* name);

int32_t prepareEffectContext(PeltraCoreEffectContext* context,
                             int32_t maximumBlockSize,
                             double sampleRate);
int32_t processEffectContext(PeltraCoreEffectContext* context,
                             const PeltraCoreBlock* in,
                             PeltraCoreBlock* out);
int32_t replaceGraphWithString(PeltraCoreEffectContext* context,
                               const char* text,
                               int32_t numberPaths,
                               const char* const* resourcePaths);
int32_t replaceGraphWithFileName(PeltraCoreEffectContext* context,
                                 const char* fileName,
                                 int32_t numberPaths,
                                 const char* const* resourcePaths);
int32_t setEffectContextParameterValue(PeltraCoreEffectContext* context,
                                       const PeltraCoreParameterValue* value);
int32_t setEffectContextProcessorParameters(PeltraCoreEffectContext* context,
                                            const PeltraCoreProperty* property);
// Frees the context and everything it owns; a null context is fine. 0.
int32_t destroyEffectContext(PeltraCoreEffectContext* context);

// The building blocks, exposed for tests.
std::shared_ptr<Melodan::VuzezAVO::Graph::INode> buildGraphFromString(
    const std::string& text,
    const std::vector<std::string>& paths);
std::shared_ptr<Melodan::VuzezAVO::Processors::IProcessor>
createProcessorByName(const std::string& name);
// A container with one audio input, one audio output and one
// parameter-change input, all wired to a node over the processor.
std::shared_ptr<Melodan::VuzezAVO::Graph::INode> wrapProcessorInGraph(
    const std::shared_ptr<Melodan::VuzezAVO::Processors::IProcessor>&
        processor);
// Raises std::invalid_argument for a record its parameter refuses.
Melodan::VuzezAVO::Processors::Parameters parametersFromRecords(
    const uint8_t* records,
    uint32_t count);

}  // namespace peltra

#endif  // EFFECTS_PELTRA_INTERFACE_SRC_CAPI_PELTRA_CORE_EFFECT_CONTEXT_H_
