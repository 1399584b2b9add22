/*
 * The effect core's C interface: handles made from an identify code and a
 * configuration, numbered properties, and block processing.
 *
 * Identify 0 builds a processor graph from its JSON graph text (a node
 * object: "node_id", "node_type" "graph_container_node" with "nodes",
 * "connections" and "ports", or "processor_node" with "processor_name");
 * texts that do not parse or do not describe a graph are refused. The graph
 * passes its input through to its output: the processors themselves are not
 * part of this core.
 *
 * Identify 200 builds the pitch extractor: it keeps the last 960 samples it
 * analysed and reports the autocorrelation pitch estimate in Hz as result
 * 403 of property 400 (0 when no period stands out).
 *
 * A handle is used by one thread at a time.
 */
#ifndef EFFECTS_PELTRA_CORE_H_
#define EFFECTS_PELTRA_CORE_H_

#include <stdint.h>

namespace peltra {

constexpr int32_t kPeltraIdentifyGraph = 0;
constexpr int32_t kPeltraIdentifyPitchExtractor = 200;
constexpr int32_t kPeltraBlockBufferObject = 50;
constexpr int32_t kPeltraPropertyFormat = 100;
constexpr int32_t kPeltraPropertyResults = 400;
constexpr int32_t kPeltraPropertyGraph = 1003;
constexpr int32_t kPeltraResultPitchHz = 403;
constexpr int32_t kPeltraPropertyTypeFormat = 100;
constexpr int32_t kPeltraPropertyTypeGraph = 101;
constexpr int32_t kPeltraPropertyTypeResults = 250;
constexpr int32_t kPeltraErrorNoHandle = 100001;
constexpr int32_t kPeltraErrorArgument = 100002;
constexpr int32_t kPeltraErrorGraph = 100003;

using PeltraCoreHandle = void*;

// Audio of a block: `channels` arrays of `frames` floats.
struct PeltraCoreBuffer {
  int32_t channels;
  int32_t frames;
  int32_t reserved;
  float** channel_data;
};

struct PeltraCoreBlock {
  int32_t data_type;  // 50: a PeltraCoreBuffer
  int32_t count;
  void* data;
};

struct PeltraCoreProperty {
  int32_t type;
  void* data;
  int32_t length;
};

// A graph text and its options (32 octets).
struct PeltraCoreGraphSource {
  const char* text;
  int32_t flags;
  void* extra;
  void* reserved;
};

// Identify 200's configuration.
struct PeltraCorePitchConfig {
  int32_t sample_rate;
  int32_t channels;
};

// Property 100's data.
struct PeltraCoreFormat {
  int32_t sample_rate;
  int32_t frame_size;
};

// One result of property 400 (16 octets): the value holder (whose second
// word points at the float value) and the result id at octet 12.
struct PeltraCoreValueHolder {
  void* kind;
  float* value;
};
struct PeltraCoreResultEntry {
  PeltraCoreValueHolder* holder;
  int32_t reserved;
  int32_t id;
};
struct PeltraCoreResults {
  int32_t count;
  PeltraCoreResultEntry* entries;
};

int32_t PeltraCoreCreateHandleByIdentify(PeltraCoreHandle* handle,
                                         int32_t identify,
                                         const void* configuration);
void PeltraCoreDestroyHandle(PeltraCoreHandle handle);
int32_t PeltraCoreSetPropertyById(PeltraCoreHandle handle,
                                  int32_t id,
                                  const PeltraCoreProperty* property);
int32_t PeltraCoreGetPropertyById(PeltraCoreHandle handle,
                                  int32_t id,
                                  PeltraCoreProperty* property);
void PeltraCorePropertyRelease(PeltraCoreProperty* property);
int32_t PeltraCoreProcess(PeltraCoreHandle handle,
                          const PeltraCoreBlock* input,
                          PeltraCoreBlock* output);

}  // namespace peltra

#endif  // EFFECTS_PELTRA_CORE_H_
