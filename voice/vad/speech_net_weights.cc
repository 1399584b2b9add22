#include "voice/vad/speech_net_weights.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "voice/base/voice_log.h"

namespace nbr {

namespace {

constexpr char kSpeechNetMagic[4] = {'V', 'S', 'N', 'W'};

struct SpeechNetLayerShape {
  bool gru;
  int32_t inputs;
  int32_t neurons;
  int32_t activation;
};

// Table order of the seven layers: GRU A, B, C, dense D, GRU E, F, dense G.
constexpr SpeechNetLayerShape kSpeechNetLayers[7] = {
    {true, 64, 32, kSpeechNetTanh},   {true, 16, 12, kSpeechNetTanh},
    {true, 6, 4, kSpeechNetTanh},     {false, 4, 1, kSpeechNetSigmoid},
    {true, 48, 24, kSpeechNetTanh},   {true, 12, 6, kSpeechNetTanh},
    {false, 6, 1, kSpeechNetSigmoid},
};

constexpr size_t SpeechNetLayerValues(const SpeechNetLayerShape& s) {
  const size_t m = static_cast<size_t>(s.inputs);
  const size_t n = static_cast<size_t>(s.neurons);
  return s.gru ? 3 * n + 3 * n + 3 * n * m + 3 * n * n : n + n * m;
}

constexpr size_t SpeechNetTotalValues() {
  size_t total = 0;
  for (const SpeechNetLayerShape& s : kSpeechNetLayers) {
    total += SpeechNetLayerValues(s);
  }
  return total;
}
static_assert(SpeechNetTotalValues() == SpeechNetTable::kValueCount,
              "layer table and value count disagree");

std::mutex& SpeechNetTableMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<const SpeechNetTable>& SpeechNetTableSlot() {
  static std::shared_ptr<const SpeechNetTable> table;
  return table;
}

}  // namespace

std::shared_ptr<const SpeechNetTable> SpeechNetTable::Parse(const uint8_t* data,
                                                            size_t size) {
  if (data == nullptr || size != kFileSize) {
    nimbra::VoiceLogPrintf(
        nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogError,
        "[%s][%s][::%s] weights refused: %zu octets, expected %zu",
        nimbra::kVoiceLogModule, "SpeechNetTable", "Parse", size,
        static_cast<size_t>(kFileSize));
    return nullptr;
  }
  uint32_t version = 0;
  for (int i = 3; i >= 0; --i) {
    version = (version << 8) | data[4 + i];
  }
  if (std::memcmp(data, kSpeechNetMagic, 4) != 0 || version != kVersion) {
    nimbra::VoiceLogPrintf(
        nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogError,
        "[%s][%s][::%s] weights refused: not a version %u table (version "
        "field %u)",
        nimbra::kVoiceLogModule, "SpeechNetTable", "Parse",
        static_cast<unsigned>(kVersion), static_cast<unsigned>(version));
    return nullptr;
  }
  std::shared_ptr<SpeechNetTable> table(new SpeechNetTable);
  table->values_.resize(kValueCount);
  for (size_t i = 0; i < kValueCount; ++i) {
    table->values_[i] =
        static_cast<float>(static_cast<int8_t>(data[kHeaderSize + i]));
  }
  const float* p = table->values_.data();
  size_t gru = 0;
  size_t dense = 0;
  for (const SpeechNetLayerShape& s : kSpeechNetLayers) {
    const size_t m = static_cast<size_t>(s.inputs);
    const size_t n = static_cast<size_t>(s.neurons);
    if (s.gru) {
      GruLayerDesc& d = table->gru_[gru++];
      d.bias = p;
      d.recurrent_bias = p + 3 * n;
      d.input_weights = p + 6 * n;
      d.recurrent_weights = p + 6 * n + 3 * n * m;
      d.input_count = s.inputs;
      d.neuron_count = s.neurons;
      d.activation = s.activation;
    } else {
      DenseLayerDesc& d = table->dense_[dense++];
      d.bias = p;
      d.weights = p + n;
      d.input_count = s.inputs;
      d.neuron_count = s.neurons;
      d.activation = s.activation;
    }
    p += SpeechNetLayerValues(s);
  }
  return table;
}

bool LoadSpeechNetWeightsFromMemory(const uint8_t* data, size_t size) {
  std::shared_ptr<const SpeechNetTable> table =
      SpeechNetTable::Parse(data, size);
  if (!table) {
    return false;
  }
  std::lock_guard<std::mutex> lock(SpeechNetTableMutex());
  SpeechNetTableSlot() = std::move(table);
  return true;
}

bool LoadSpeechNetWeights(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    nimbra::VoiceLogPrintf(
        nimbra::GetVoiceLogHandler(), 0, nimbra::kVoiceLogError,
        "[%s][%s][::%s] cannot open %s", nimbra::kVoiceLogModule,
        "SpeechNetTable", "LoadSpeechNetWeights", path.c_str());
    return false;
  }
  // Read one octet more than a table so that a longer file is seen as such.
  std::vector<uint8_t> bytes(SpeechNetTable::kFileSize + 1);
  in.read(reinterpret_cast<char*>(bytes.data()),
          static_cast<std::streamsize>(bytes.size()));
  const size_t got = static_cast<size_t>(in.gcount());
  return LoadSpeechNetWeightsFromMemory(bytes.data(), got);
}

void UnloadSpeechNetWeights() {
  std::lock_guard<std::mutex> lock(SpeechNetTableMutex());
  SpeechNetTableSlot().reset();
}

std::shared_ptr<const SpeechNetTable> CurrentSpeechNetTable() {
  std::lock_guard<std::mutex> lock(SpeechNetTableMutex());
  return SpeechNetTableSlot();
}

}  // namespace nbr
