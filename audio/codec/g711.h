/*
 * G.711 sample conversion: 16-bit linear PCM to 8-bit A-law or mu-law code
 * words and back, one sample per octet, bit-exact with the ITU-T G.191
 * reference routines (negative samples in one's complement) applied to full
 * 16-bit samples. Stateless.
 */
#ifndef AUDIO_CODEC_G711_H_
#define AUDIO_CODEC_G711_H_

#include <stddef.h>
#include <stdint.h>

namespace nbr {

size_t G711EncodeALaw(const int16_t* input, size_t count, uint8_t* output);
size_t G711EncodeMuLaw(const int16_t* input, size_t count, uint8_t* output);
// Both set *speech_type to 1 (speech).
size_t G711DecodeALaw(const uint8_t* input,
                      size_t count,
                      int16_t* output,
                      int16_t* speech_type);
size_t G711DecodeMuLaw(const uint8_t* input,
                       size_t count,
                       int16_t* output,
                       int16_t* speech_type);
// Copies "2.0.0" with bounded-copy semantics (zero padding, no terminator
// when the length is 5 or less); returns 0.
int16_t G711Version(char* buffer, int16_t length);

uint8_t G711ALawFromLinear(int16_t sample);
uint8_t G711MuLawFromLinear(int16_t sample);
int16_t G711ALawToLinear(uint8_t code);
int16_t G711MuLawToLinear(uint8_t code);

}  // namespace nbr

#endif  // AUDIO_CODEC_G711_H_
