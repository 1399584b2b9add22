// Bandwidth-extension synthesis of a hybrid multiple-description frame:
// fills the lines of the extension range that the CELT band coding left at
// zero with tiles copied from below the range (as they are, whitened, or
// replaced by noise) and scales them so that each CELT band of the range
// reaches its decoded energy, less what the band coding already put there.
#ifndef CODECS_TARSI_CELT_BWE_SYNTHESIS_H_
#define CODECS_TARSI_CELT_BWE_SYNTHESIS_H_

#include <cstdint>

#include "codecs/tarsi/celt/bwe_params.h"

// Rewrites X (lines 0 .. N - 1 of one channel, the SILK spectrum already
// added below the start line) in place. `exponent` is the spectrum's
// exponent (19 on entry) and is raised when the filled lines need headroom.
// log_energies are the frame's band log energies (Q10), indexed
// channel x band_count + band. bwe_decode_parameters of the same frame must
// have run on `state`. Only state->config.noise_seed changes.
void bwe_synthesize(BweDecoderState* state,
                    int16_t frame_kind,
                    int32_t* X,
                    int16_t* exponent,
                    const int16_t* log_energies,
                    int16_t channel,
                    int16_t band_count,
                    int16_t rate_index);

#endif  // CODECS_TARSI_CELT_BWE_SYNTHESIS_H_
