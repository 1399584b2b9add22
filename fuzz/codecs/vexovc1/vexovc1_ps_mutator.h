// Structure-aware mutation of VexoVC1 Annex B streams for the decode fuzz
// target: finds a video, sequence or picture parameter set, reads its leading
// fields with their positions and ranges, sets one or a few of them to a
// value at, inside or just outside its range, and writes the set back
// (re-coding Exp-Golomb fields, shifting the bits that follow and restoring
// the emulation prevention octets).
#ifndef FUZZ_CODECS_VEXOVC1_VEXOVC1_PS_MUTATOR_H_
#define FUZZ_CODECS_VEXOVC1_VEXOVC1_PS_MUTATOR_H_

#include <cstddef>
#include <cstdint>

namespace vexovc1_fuzz {

// Mutates the stream data[0..size) in place (at most max_size octets) and
// returns the new size, or 0 when the stream holds no parameter set that
// could be edited (the caller then mutates the bytes some other way).
size_t MutateParameterSets(uint8_t* data,
                           size_t size,
                           size_t max_size,
                           unsigned int seed);

}  // namespace vexovc1_fuzz

#endif  // FUZZ_CODECS_VEXOVC1_VEXOVC1_PS_MUTATOR_H_
