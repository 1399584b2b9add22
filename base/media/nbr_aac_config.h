#ifndef BASE_MEDIA_NBR_AAC_CONFIG_H_
#define BASE_MEDIA_NBR_AAC_CONFIG_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/media/nbr_bit_reader.h"

namespace nbr {

// An AAC stream's AudioSpecificConfig essentials.
struct NbrAacConfig {
  int object_type = 2;  // 2 AAC-LC, 5 SBR, 29 parametric stereo.
  int sample_rate = 0;  // Hz.
  int channels = 0;
};

// Appends the lower-case hex StreamMuxConfig (the "config" format parameter
// of MP4A-LATM) of the config. Always true.
bool NbrMakeLatmConfigHex(std::string* out, const NbrAacConfig& config);
// Parses a "config" StreamMuxConfig hex text. False for bad hex digits, a mux
// version other than 0, or several sub-frames and programs.
bool NbrParseLatmConfigHex(const std::string& text, NbrAacConfig* config);

// Writes the AudioSpecificConfig fields. False when the writer is full.
bool NbrWriteAudioSpecificConfig(NbrBitWriter* writer,
                                 const NbrAacConfig& config);
// Reads an AudioSpecificConfig. False when the data ends too early.
bool NbrParseAudioSpecificConfig(NbrBitReader* reader, NbrAacConfig* config);

// Decodes hex digits (either case; an odd length reads as if a 0 followed)
// into the writer, stopping when it is full. False at a non-hex character.
bool NbrDecodeHex(const std::string& text, NbrBitWriter* writer);
// Appends the hex of every whole octet written so far.
void NbrEncodeWrittenHex(const NbrBitWriter& writer, std::string* out);

// The fixed 2- or 4-octet AudioSpecificConfig for 44.1/48 kHz mono or stereo
// AAC-LC, SBR and parametric stereo. Returns the octets written, 0 when the
// combination is not supported or the buffer is too small.
int NbrMakeAacConfigData(const NbrAacConfig& config,
                         uint8_t* buffer,
                         size_t capacity);

}  // namespace nbr

#endif  // BASE_MEDIA_NBR_AAC_CONFIG_H_
