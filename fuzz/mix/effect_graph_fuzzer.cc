// Graph texts into the effect core: creation, preparation, graph replacement
// and one block of processing.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "effects/peltra_interface/src/capi/peltra_core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  peltra::PeltraCoreGraphSource source{text.c_str(), 0, nullptr};
  peltra::PeltraCoreHandle handle = nullptr;
  if (peltra::PeltraCoreCreateHandleByIdentify(
          &handle, peltra::kPeltraIdentifyGraph, &source) != 0) {
    return 0;
  }
  peltra::PeltraCorePrepareSettings prepare{48000, 480};
  peltra::PeltraCoreProperty format{peltra::kPeltraPropertyTypeFormat,
                                    peltra::kPeltraPropertyFormat, 0, &prepare,
                                    sizeof(prepare)};
  peltra::PeltraCoreSetPropertyById(handle, peltra::kPeltraPropertyFormat,
                                    &format);
  peltra::PeltraCoreProperty swap{peltra::kPeltraPropertyTypeGraph,
                                  peltra::kPeltraPropertyGraph, 0, &source,
                                  sizeof(source)};
  peltra::PeltraCoreSetPropertyById(handle, peltra::kPeltraPropertyGraph,
                                    &swap);
  std::vector<float> in(480, 0.25f), out(480);
  float* in_ptr = in.data();
  float* out_ptr = out.data();
  peltra::PeltraCoreAudioBuffer in_buffer{1, 480, 0, &in_ptr};
  peltra::PeltraCoreAudioBuffer out_buffer{1, 480, 0, &out_ptr};
  peltra::PeltraCoreBlock in_block{peltra::kPeltraBlockBufferObject, 1,
                                   &in_buffer};
  peltra::PeltraCoreBlock out_block{peltra::kPeltraBlockBufferObject, 1,
                                    &out_buffer};
  peltra::PeltraCoreProcess(handle, &in_block, &out_block);
  peltra::PeltraCoreDestroyHandle(handle);
  return 0;
}
