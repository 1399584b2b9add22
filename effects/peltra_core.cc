#include "effects/peltra_core.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace peltra {

namespace peltra_core_internal {

constexpr uint32_t kGraphMagic = 0x70677268;  // "pgrh"
constexpr uint32_t kPitchMagic = 0x70706974;  // "ppit"
constexpr size_t kPitchHistory = 960;

struct HandleBase {
  explicit HandleBase(uint32_t m) : magic(m) {}
  uint32_t magic;
};

struct GraphHandle : HandleBase {
  GraphHandle() : HandleBase(kGraphMagic) {}
  nlohmann::json graph;
  int32_t sample_rate = 48000;
  int32_t frame_size = 480;
};

struct PitchHandle : HandleBase {
  PitchHandle() : HandleBase(kPitchMagic) {}
  int32_t sample_rate = 48000;
  std::vector<float> history;
  float pitch_hz = 0;
};

// A node object of the graph format, checked down through its children.
bool ValidNode(const nlohmann::json& node, int depth) {
  if (depth > 32 || !node.is_object())
    return false;
  auto id = node.find("node_id");
  auto type = node.find("node_type");
  if (id == node.end() || !id->is_string() || type == node.end() ||
      !type->is_string()) {
    return false;
  }
  const std::string kind = type->get<std::string>();
  if (kind == "processor_node") {
    auto name = node.find("processor_name");
    return name != node.end() && name->is_string();
  }
  if (kind != "graph_container_node")
    return false;
  auto nodes = node.find("nodes");
  if (nodes == node.end() || !nodes->is_array())
    return false;
  for (const auto& child : *nodes) {
    if (!ValidNode(child, depth + 1))
      return false;
  }
  auto connections = node.find("connections");
  if (connections != node.end() && !connections->is_null() &&
      !connections->is_array()) {
    return false;
  }
  return true;
}

bool ParseGraph(const char* text, nlohmann::json* out) {
  if (text == nullptr)
    return false;
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !ValidNode(parsed, 0))
    return false;
  *out = std::move(parsed);
  return true;
}

const PeltraCoreBuffer* BufferOf(const PeltraCoreBlock* block) {
  if (block == nullptr || block->data_type != kPeltraBlockBufferObject ||
      block->data == nullptr) {
    return nullptr;
  }
  const auto* buffer = static_cast<const PeltraCoreBuffer*>(block->data);
  if (buffer->channels <= 0 || buffer->frames <= 0 ||
      buffer->channel_data == nullptr) {
    return nullptr;
  }
  return buffer;
}

// The autocorrelation pitch of `samples`: the shortest lag between 1 and
// 12.5 ms (with at least 160 samples of overlap) whose normalised
// correlation comes within 10 % of the best; 0 when the best stays below
// 0.5.
float EstimatePitch(const std::vector<float>& samples, int32_t sample_rate) {
  constexpr int32_t kMinOverlap = 160;
  const int32_t n = static_cast<int32_t>(samples.size());
  const int32_t min_lag = std::max(2, sample_rate / 1000);
  const int32_t max_lag =
      std::min(sample_rate * 125 / 10000, n - kMinOverlap - 1);
  if (max_lag <= min_lag)
    return 0;
  std::vector<double> score(static_cast<size_t>(max_lag + 2), 0.0);
  double best = 0;
  for (int32_t lag = min_lag - 1; lag <= max_lag + 1; ++lag) {
    double cross = 0, e0 = 0, e1 = 0;
    for (int32_t i = 0; i + lag < n; ++i) {
      cross += samples[i] * samples[i + lag];
      e0 += samples[i] * samples[i];
      e1 += samples[i + lag] * samples[i + lag];
    }
    score[lag] = (e0 > 0 && e1 > 0) ? cross / std::sqrt(e0 * e1) : 0;
    if (lag >= min_lag && lag <= max_lag)
      best = std::max(best, score[lag]);
  }
  if (best < 0.5)
    return 0;
  for (int32_t lag = min_lag; lag <= max_lag; ++lag) {
    if (score[lag] >= 0.9 * best && score[lag] >= score[lag - 1] &&
        score[lag] >= score[lag + 1]) {
      // Parabolic refinement around the peak.
      const double a = score[lag - 1], b = score[lag], c = score[lag + 1];
      const double denominator = a - 2 * b + c;
      const double shift = denominator != 0 ? 0.5 * (a - c) / denominator : 0.0;
      return static_cast<float>(sample_rate / (lag + shift));
    }
  }
  return 0;
}

}  // namespace peltra_core_internal

using peltra_core_internal::GraphHandle;
using peltra_core_internal::HandleBase;
using peltra_core_internal::PitchHandle;

int32_t PeltraCoreCreateHandleByIdentify(PeltraCoreHandle* handle,
                                         int32_t identify,
                                         const void* configuration) {
  if (handle == nullptr || configuration == nullptr)
    return kPeltraErrorArgument;
  *handle = nullptr;
  if (identify == kPeltraIdentifyGraph) {
    const auto* source =
        static_cast<const PeltraCoreGraphSource*>(configuration);
    auto graph = new GraphHandle();
    if (!peltra_core_internal::ParseGraph(source->text, &graph->graph)) {
      delete graph;
      return kPeltraErrorGraph;
    }
    *handle = graph;
    return 0;
  }
  if (identify == kPeltraIdentifyPitchExtractor) {
    const auto* config =
        static_cast<const PeltraCorePitchConfig*>(configuration);
    if (config->sample_rate < 8000 || config->sample_rate > 192000 ||
        config->channels != 1) {
      return kPeltraErrorArgument;
    }
    auto pitch = new PitchHandle();
    pitch->sample_rate = config->sample_rate;
    *handle = pitch;
    return 0;
  }
  return kPeltraErrorArgument;
}

void PeltraCoreDestroyHandle(PeltraCoreHandle handle) {
  if (handle == nullptr)
    return;
  auto* base = static_cast<HandleBase*>(handle);
  if (base->magic == peltra_core_internal::kGraphMagic)
    delete static_cast<GraphHandle*>(base);
  else if (base->magic == peltra_core_internal::kPitchMagic)
    delete static_cast<PitchHandle*>(base);
}

int32_t PeltraCoreSetPropertyById(PeltraCoreHandle handle,
                                  int32_t id,
                                  const PeltraCoreProperty* property) {
  if (handle == nullptr)
    return kPeltraErrorNoHandle;
  if (property == nullptr || property->data == nullptr)
    return kPeltraErrorArgument;
  auto* base = static_cast<HandleBase*>(handle);
  if (base->magic != peltra_core_internal::kGraphMagic)
    return kPeltraErrorArgument;
  auto* graph = static_cast<GraphHandle*>(base);
  if (id == kPeltraPropertyFormat) {
    if (property->length != static_cast<int32_t>(sizeof(PeltraCoreFormat)))
      return kPeltraErrorArgument;
    const auto* format = static_cast<const PeltraCoreFormat*>(property->data);
    if (format->sample_rate <= 0 || format->frame_size <= 0)
      return kPeltraErrorArgument;
    graph->sample_rate = format->sample_rate;
    graph->frame_size = format->frame_size;
    return 0;
  }
  if (id == kPeltraPropertyGraph) {
    const auto* source =
        static_cast<const PeltraCoreGraphSource*>(property->data);
    nlohmann::json parsed;
    if (!peltra_core_internal::ParseGraph(source->text, &parsed))
      return kPeltraErrorGraph;
    graph->graph = std::move(parsed);
    return 0;
  }
  return kPeltraErrorArgument;
}

int32_t PeltraCoreGetPropertyById(PeltraCoreHandle handle,
                                  int32_t id,
                                  PeltraCoreProperty* property) {
  if (handle == nullptr)
    return kPeltraErrorNoHandle;
  if (property == nullptr)
    return kPeltraErrorArgument;
  auto* base = static_cast<HandleBase*>(handle);
  if (base->magic != peltra_core_internal::kPitchMagic ||
      id != kPeltraPropertyResults) {
    return kPeltraErrorArgument;
  }
  auto* pitch = static_cast<PitchHandle*>(base);
  auto* results = new PeltraCoreResults();
  results->count = 1;
  results->entries = new PeltraCoreResultEntry[1];
  auto* holder = new PeltraCoreValueHolder();
  holder->kind = nullptr;
  holder->value = new float(pitch->pitch_hz);
  results->entries[0].holder = holder;
  results->entries[0].reserved = 0;
  results->entries[0].id = kPeltraResultPitchHz;
  property->type = kPeltraPropertyTypeResults;
  property->data = results;
  property->length = static_cast<int32_t>(sizeof(PeltraCoreResults));
  return 0;
}

void PeltraCorePropertyRelease(PeltraCoreProperty* property) {
  if (property == nullptr || property->data == nullptr)
    return;
  if (property->type == kPeltraPropertyTypeResults) {
    auto* results = static_cast<PeltraCoreResults*>(property->data);
    for (int32_t i = 0; i < results->count; ++i) {
      if (results->entries[i].holder != nullptr) {
        delete results->entries[i].holder->value;
        delete results->entries[i].holder;
      }
    }
    delete[] results->entries;
    delete results;
  }
  property->data = nullptr;
  property->length = 0;
}

int32_t PeltraCoreProcess(PeltraCoreHandle handle,
                          const PeltraCoreBlock* input,
                          PeltraCoreBlock* output) {
  if (handle == nullptr)
    return kPeltraErrorNoHandle;
  const PeltraCoreBuffer* in = peltra_core_internal::BufferOf(input);
  if (in == nullptr)
    return kPeltraErrorArgument;
  auto* base = static_cast<HandleBase*>(handle);
  if (base->magic == peltra_core_internal::kPitchMagic) {
    auto* pitch = static_cast<PitchHandle*>(base);
    const float* samples = in->channel_data[0];
    if (samples == nullptr)
      return kPeltraErrorArgument;
    pitch->history.insert(pitch->history.end(), samples, samples + in->frames);
    if (pitch->history.size() > peltra_core_internal::kPitchHistory) {
      pitch->history.erase(
          pitch->history.begin(),
          pitch->history.end() - peltra_core_internal::kPitchHistory);
    }
    pitch->pitch_hz =
        peltra_core_internal::EstimatePitch(pitch->history, pitch->sample_rate);
    return 0;
  }
  if (base->magic != peltra_core_internal::kGraphMagic)
    return kPeltraErrorArgument;
  const PeltraCoreBuffer* out = peltra_core_internal::BufferOf(output);
  if (out == nullptr || out->channels < in->channels ||
      out->frames < in->frames) {
    return kPeltraErrorArgument;
  }
  for (int32_t c = 0; c < in->channels; ++c) {
    if (in->channel_data[c] == nullptr || out->channel_data[c] == nullptr)
      return kPeltraErrorArgument;
    std::memcpy(out->channel_data[c], in->channel_data[c],
                sizeof(float) * static_cast<size_t>(in->frames));
  }
  return 0;
}

}  // namespace peltra
