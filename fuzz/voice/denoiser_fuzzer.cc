// The neural denoiser's weight table loader and frame pipeline. The octets
// are first offered as a table file; an accepted table (any int8 values)
// denoises frames shaped from the input's last octets. Octets that are not
// a table are taken as int16 audio of up to three bands and denoised with
// a fixed table, at the level the first octet picks.
#include <stddef.h>
#include <stdint.h>

#include <cstring>
#include <memory>
#include <vector>

#include "voice/ns/denoiser_frame.h"

namespace {

std::shared_ptr<const nbr::DenoiserWeights> FixedTable() {
  static const std::shared_ptr<const nbr::DenoiserWeights> table = [] {
    std::vector<int8_t> values(nbr::DenoiserWeights::kValueCount);
    for (size_t i = 0; i < values.size(); ++i) {
      values[i] = static_cast<int8_t>((i * 37) % 61 - 30);
    }
    const std::vector<uint8_t> file =
        nbr::DenoiserWeights::EncodeFile(values.data());
    return nbr::DenoiserWeights::Parse(file.data(), file.size());
  }();
  return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  std::shared_ptr<const nbr::DenoiserWeights> table =
      nbr::DenoiserWeights::Parse(data, size);
  const bool audio = table == nullptr;
  if (audio) {
    table = FixedTable();
  }
  nbr::DenoiserState* state = nbr::CreateDenoiserState();
  if (state == nullptr) {
    return 0;
  }
  const int level = data[0] % 4;
  const int bands = 1 + (size > 1 ? data[1] % 3 : 0);
  std::vector<int16_t> samples(bands * 160);
  int16_t* views[3];
  for (int b = 0; b < bands; ++b) {
    views[b] = samples.data() + b * 160;
  }
  const size_t frames = audio ? 1 + size / (samples.size() * 2) : 4;
  float in_energy = 0.f;
  float out_energy = 0.f;
  int32_t activity = 0;
  for (size_t f = 0; f < frames && f < 64; ++f) {
    for (size_t i = 0; i < samples.size(); ++i) {
      if (audio) {
        const size_t at = (f * samples.size() + i) * 2;
        uint16_t v = 0;
        if (at + 1 < size) {
          v = static_cast<uint16_t>(data[at] | (data[at + 1] << 8));
        }
        std::memcpy(&samples[i], &v, sizeof(v));
      } else {
        const int a = data[(size - 1 - i) % size] - 128;
        samples[i] = static_cast<int16_t>(a * 64 * static_cast<int>(f + 1));
      }
    }
    nbr::DenoiseFrame(state, table.get(), views, bands, views, &in_energy,
                      &out_energy, level, &activity);
  }
  nbr::DestroyDenoiserState(state);
  return 0;
}
