/*
 * The effect core's function interface: opaque handles made for an identify,
 * numbered properties, blocks of planar audio, and the release functions for
 * what the interface allocates. Every function returns a result code (0 is
 * success) and no exception crosses it. The functions are internal to the
 * framework and are not exported.
 *
 * Identify 0 (graph text) and 1 (graph file) make an effect context that
 * renders the graph document in real time (peltra_core_effect_context.h):
 * each block goes in through the graph's audio input 0 and comes out of its
 * single audio output; property 1003 (text) or 1002 (file) replaces the
 * graph with a 100 ms cross-fade, and property 1004 sends a value into one
 * of its parameter-change inputs. Identifies 100 to 111 and 113 make the
 * same context around one processor built by name, whose parameters
 * property 1001 sets. Identify 200 makes the f0
 * extractor (extractor.h): property 400 hands out, as feature 403, one frame
 * per 20 ms analysis frame completed since the last query (the f0 in Hz, -1
 * when unvoiced); a query before the first 2048 samples have arrived has no
 * feature. Effect objects (identifies 300 to 305) are in effect/.
 *
 * Log lines go to the logger "PELTRA_CORE" and reach only the callback given
 * to PeltraCoreSetLogCallback, never the console or a file. The library never
 * installs a signal handler.
 *
 * A handle is used by one thread at a time; different handles are
 * independent.
 */
#ifndef EFFECTS_PELTRA_INTERFACE_SRC_CAPI_PELTRA_CORE_H_
#define EFFECTS_PELTRA_INTERFACE_SRC_CAPI_PELTRA_CORE_H_

#include <stdint.h>

namespace peltra {

// Result codes.
constexpr int32_t kPeltraCoreOk = 0;
constexpr int32_t kPeltraCoreErrorMissingOrInvalid = 100001;
constexpr int32_t kPeltraCoreErrorUnsupported = 100002;
constexpr int32_t kPeltraCoreErrorEffectSampleRate = 100005;
constexpr int32_t kPeltraCoreErrorEffectChannels = 100006;
constexpr int32_t kPeltraCoreErrorProcessorCreation = 110001;
constexpr int32_t kPeltraCoreErrorSettingRefused = 110004;
constexpr int32_t kPeltraCoreErrorExtractorCreation = 120001;
constexpr int32_t kPeltraCoreErrorExtractorMissing = 120002;
constexpr int32_t kPeltraCoreErrorNotPrepared = 130001;
constexpr int32_t kPeltraCoreErrorGraphText = 130002;
constexpr int32_t kPeltraCoreErrorGraphFile = 130003;
constexpr int32_t kPeltraCoreErrorContextMissing = 130004;
constexpr int32_t kPeltraCoreErrorNoOutputBuffer = 140001;

using PeltraCoreIdentify = int32_t;
enum PeltraCoreIdentifyValue : int32_t {
  PeltraCoreIdentify_EffectContext_GraphString = 0,
  PeltraCoreIdentify_EffectContext_GraphFile = 1,
  PeltraCoreIdentify_EffectContext_ProcessorName = 100,
  PeltraCoreIdentify_Processor_Gain = 101,
  PeltraCoreIdentify_Processor_Compressor = 102,
  PeltraCoreIdentify_Processor_Chorus = 103,
  PeltraCoreIdentify_Processor_Distortion = 104,
  PeltraCoreIdentify_Processor_Echo = 105,
  PeltraCoreIdentify_Processor_Filter = 106,
  PeltraCoreIdentify_Processor_GainAndPan = 107,
  PeltraCoreIdentify_Processor_Limiter = 108,
  PeltraCoreIdentify_Processor_Reverb = 109,
  PeltraCoreIdentify_Processor_Vibrato = 110,
  PeltraCoreIdentify_Processor_TimeDomainPitchShifter = 111,
  PeltraCoreIdentify_Processor_AECompressor = 113,
  PeltraCoreIdentify_Extractor_F0 = 200,
  PeltraCoreIdentify_Extractor_Loudness = 201,
  PeltraCoreIdentify_Extractor_Last = 211,
};

using PeltraCorePropertyId = int32_t;
enum PeltraCorePropertyIdValue : int32_t {
  PeltraCorePropertyId_Prepare = 100,
  PeltraCorePropertyId_Features = 400,
  PeltraCorePropertyId_ExtraFeatures = 500,
  PeltraCorePropertyId_ExtractorParameter = 600,
  PeltraCorePropertyId_ExtractorReserved = 601,
  PeltraCorePropertyId_RawOctets = 700,
  PeltraCorePropertyId_EffectChannels = 800,
  PeltraCorePropertyId_PrepareContext = 1000,
  PeltraCorePropertyId_ProcessorParameters = 1001,
  PeltraCorePropertyId_GraphFile = 1002,
  PeltraCorePropertyId_GraphString = 1003,
  PeltraCorePropertyId_ParameterValue = 1004,
};

// Property data tags.
constexpr int32_t kPeltraCoreTagSettingsText = 2;
constexpr int32_t kPeltraCoreTagPrepareSettings = 100;
constexpr int32_t kPeltraCoreTagGraphSource = 101;
constexpr int32_t kPeltraCoreTagParameterRecords = 150;
constexpr int32_t kPeltraCoreTagFeatureSet = 250;
constexpr int32_t kPeltraCoreTagExtractorParameter = 251;

// Block data types.
constexpr int32_t kPeltraCoreBlockAudioBuffer = 50;
constexpr int32_t kPeltraCoreBlockAecInput = 350;

// The pitch extractor's feature id.
constexpr int32_t kPeltraCoreFeaturePitchHz = 403;

// Names the voice-effect node uses.
constexpr int32_t kPeltraIdentifyGraph =
    PeltraCoreIdentify_EffectContext_GraphString;
constexpr int32_t kPeltraIdentifyPitchExtractor =
    PeltraCoreIdentify_Extractor_F0;
constexpr int32_t kPeltraBlockBufferObject = kPeltraCoreBlockAudioBuffer;
constexpr int32_t kPeltraPropertyFormat = PeltraCorePropertyId_Prepare;
constexpr int32_t kPeltraPropertyResults = PeltraCorePropertyId_Features;
constexpr int32_t kPeltraPropertyGraph = PeltraCorePropertyId_GraphString;
constexpr int32_t kPeltraResultPitchHz = kPeltraCoreFeaturePitchHz;
constexpr int32_t kPeltraPropertyTypeFormat = kPeltraCoreTagPrepareSettings;
constexpr int32_t kPeltraPropertyTypeGraph = kPeltraCoreTagGraphSource;
constexpr int32_t kPeltraPropertyTypeResults = kPeltraCoreTagFeatureSet;

struct PeltraCoreHandleRecord;
using PeltraCoreHandle = PeltraCoreHandleRecord*;

struct PeltraCoreProperty {
  int32_t type;
  int32_t id;
  int64_t reserved;
  void* data;
  uint32_t dataLength;
};

struct PeltraCoreBlock {
  int32_t dataType;
  int32_t count;
  void* data;
};

// Planar audio: numberChannels arrays of numberSamples floats.
struct PeltraCoreAudioBuffer {
  uint32_t numberChannels;
  uint32_t numberSamples;
  int32_t reserved;
  float** channels;
};

struct PeltraCoreGraphSource {
  const char* text;  // graph document or graph file name
  int32_t numberPaths;
  const char* const* resourcePaths;
};

struct PeltraCorePrepareSettings {
  uint32_t sampleRate;
  int32_t maximumBlockSize;
};

struct PeltraCoreParameterValue {
  int32_t inputIndex;
  int32_t parameterIndex;
  float value;
};

struct PeltraCoreExtractorSettings {
  int32_t sampleRate;
  int32_t numberChannels;
};

struct PeltraCoreExtractorParameter {
  const char* name;
  int64_t reserved;
  float value;
};

struct PeltraCoreFeatureFrame {
  uint32_t time0;
  uint32_t time1;
  float* values;
  int32_t valueCount;
};

struct PeltraCoreFeature {
  PeltraCoreFeatureFrame* frames;
  int32_t frameCount;
  int32_t featureId;
};

struct PeltraCoreFeatureSet {
  int32_t featureCount;
  PeltraCoreFeature* features;
};

struct PeltraCorePropertyList {
  PeltraCoreProperty* items;
  uint32_t size;  // octets
};

static_assert(sizeof(void*) != 8 || sizeof(PeltraCoreProperty) == 32,
              "PeltraCoreProperty is 32 octets on 64-bit targets");
static_assert(sizeof(void*) != 8 || sizeof(PeltraCoreFeatureSet) == 16,
              "PeltraCoreFeatureSet is 16 octets on 64-bit targets");

// Level values passed to the log callback: Debug 4, Error 16, Info 128.
using PeltraCoreLogCallback = void (*)(const char* line, int32_t level);

int32_t PeltraCoreCreateHandleByIdentify(PeltraCoreHandle* out,
                                         PeltraCoreIdentify identify,
                                         const void* init);
int32_t PeltraCoreDestroyHandle(PeltraCoreHandle handle);
int32_t PeltraCoreSetPropertyById(PeltraCoreHandle handle,
                                  PeltraCorePropertyId id,
                                  const PeltraCoreProperty* property);
int32_t PeltraCoreGetPropertyById(PeltraCoreHandle handle,
                                  PeltraCorePropertyId id,
                                  PeltraCoreProperty* property);
int32_t PeltraCoreProcess(PeltraCoreHandle handle,
                          const PeltraCoreBlock* in,
                          PeltraCoreBlock* out);
// Checks its arguments only: 0 for a handle and two valid audio blocks.
int32_t PeltraCoreProcessRealtime(PeltraCoreHandle handle,
                                  const PeltraCoreBlock* in,
                                  PeltraCoreBlock* out);
// Frees the data the interface allocated for a block; always 0.
int32_t PeltraCoreBlockRelease(PeltraCoreBlock* block);
// Frees the data of a filled property; always 0.
int32_t PeltraCorePropertyRelease(PeltraCoreProperty* property);
int32_t PeltraCorePropertyListRelease(PeltraCorePropertyList* list);
// Stores the callback (null removes it); installs nothing else. Always 0.
int32_t PeltraCoreSetLogCallback(PeltraCoreLogCallback callback);

// The two reserved entry points: the first answers 0 for null and 100002
// otherwise, the second 100001 for a missing handle and 100002 otherwise.
int32_t PeltraCoreReservedQuery(const void* pointer);
int32_t PeltraCoreReservedHandleQuery(PeltraCoreHandle handle);

}  // namespace peltra

#endif  // EFFECTS_PELTRA_INTERFACE_SRC_CAPI_PELTRA_CORE_H_
