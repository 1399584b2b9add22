// The effect core's extractor records (identifies 200 to 211): an analyser
// of the effect library fed block by block, its parameters, and its feature
// sets turned into PeltraCoreFeatureSet records. Only identify 200 (the f0
// extractor, feature 403) can be made. The routines return the interface's
// result codes; no exception leaves them. A record is used by one thread at
// a time (the f0 extractor's own queue would let process and feature reads
// run apart, but the record's buffer entry is replaced by every block).
#ifndef EFFECTS_PELTRA_INTERFACE_SRC_CAPI_EXTRACTOR_H_
#define EFFECTS_PELTRA_INTERFACE_SRC_CAPI_EXTRACTOR_H_

#include <stdint.h>

#include <memory>
#include <vector>

#include "effects/peltra_interface/src/capi/peltra_core.h"
#include "effects/vorpa/extractor.h"
#include "effects/vorpa/named_audio_buffer.h"

namespace peltra {

struct PeltraCoreExtractor {
  std::unique_ptr<Vorpa::Extractor> extractor;
  // One entry, replaced for every block.
  std::vector<Vorpa::NamedAudioBuffer> buffers;
};
using PeltraCoreExtractorRef = PeltraCoreExtractor*;

// Stores the new record in *field; 120001 (and *field null) when the
// identify or the sample rate makes no extractor.
int32_t createExtractor(void** field,
                        int32_t identify,
                        int32_t sampleRate,
                        int32_t numberChannels);
// 120002 for a null record.
int32_t destroyExtractor(PeltraCoreExtractorRef extractor);
// 100001 for a null record, a block that is not one audio buffer, an empty
// buffer or more than 32 channels.
int32_t processExtractor(PeltraCoreExtractorRef extractor,
                         const PeltraCoreBlock* in);
// Properties 600 and 601 (type 251): 600 sets the named parameter; a
// refused name or value gives 110004.
int32_t setExtractorParameter(PeltraCoreExtractorRef extractor,
                              const PeltraCoreProperty* property);
// Property 700: the octets to the extractor's setDataBlock.
int32_t PeltraCoreExtractorSetProperty(PeltraCoreExtractorRef extractor,
                                       const PeltraCoreProperty* property);
int32_t getExtractorFeatures(PeltraCoreExtractorRef extractor,
                             PeltraCoreFeatureSet* set);
int32_t getExtractorExtraFeatures(PeltraCoreExtractorRef extractor,
                                  PeltraCoreFeatureSet* set);
void featureSetFromExtractor(PeltraCoreFeatureSet* set,
                             const Vorpa::FeatureSet& features);
// Kinds 1 to 16 to feature ids; -1 for the others.
int32_t featureIdOfKind(int32_t kind);
int32_t releaseFeatureSet(PeltraCoreFeatureSet* set);
void releaseFeature(PeltraCoreFeature* feature);

}  // namespace peltra

#endif  // EFFECTS_PELTRA_INTERFACE_SRC_CAPI_EXTRACTOR_H_
