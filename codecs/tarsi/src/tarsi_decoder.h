// The Tarsi decoder: public calls, decode modes and requests. A decoder is
// one allocation (header and CELT decoder), used by one thread at a time.
// tarsi_decode assembles the descriptions of a frame from the current
// packet, the next packet or the in-band FEC copy; every length taken from
// the caller's lengths record or from a side packet is checked against the
// data and the 1500-octet buffers before anything is copied, and a packet
// whose lengths do not fit is concealed.
//
// SILK-only, hybrid and CELT-only frames are decoded; multiple-description
// frames combine the descriptions that arrived in the SILK layer and take
// the CELT part from description 1.
#ifndef CODECS_TARSI_SRC_TARSI_DECODER_H_
#define CODECS_TARSI_SRC_TARSI_DECODER_H_

#include <cstdint>

#include "codecs/tarsi/celt/celt_decoder.h"
#include "codecs/tarsi/silk/decoder_state.h"
#include "codecs/tarsi/src/tarsi_packet.h"

#define TARSI_MODE_SILK_ONLY 1000
#define TARSI_MODE_HYBRID 1001
#define TARSI_MODE_CELT_ONLY 1002

struct TarsiMdcControl {
  int32_t enable_mdc;
  int32_t reserved0;
  int32_t desc_expected;
  int32_t reserved1;
  int32_t plain;
};

struct TarsiDescInfo {
  int32_t is_mdc;
  int32_t desc_count;
  int32_t md_index;
  int32_t has_bwe;
  int32_t fec_distance;
};

struct TarsiDecoder {
  int32_t channels;
  int32_t Fs;
  int32_t decode_gain;
  int32_t arch;
  // Everything from here on is cleared by a reset.
  int32_t stream_channels;
  int32_t bandwidth;
  int32_t mode;
  int32_t prev_mode;
  int32_t frame_size;
  int32_t prev_redundancy;
  int32_t last_packet_duration;
  uint32_t range_final;
  int32_t enable_mdc;
  TarsiMdcControl mdc_control;
  TarsiDescInfo desc_info[MAX_INTERLEAVE_NUM];
  int32_t packet_has_bwe;
  uint8_t celt_bwe_data;
  tarsi_silk::SilkDecControl dec_control;
  tarsi_silk::SilkDecoder silk;
  CeltDecoder celt;
};

int tarsi_decoder_get_size(int channels);
int tarsi_decoder_init(TarsiDecoder* st, int32_t Fs, int channels);
TarsiDecoder* tarsi_decoder_create(int32_t Fs, int channels, int* error);
void tarsi_decoder_destroy(TarsiDecoder* st);
// Decodes one frame into pcm (frame_size samples per channel at most);
// returns the samples per channel or a negative error. lengths: first and
// second packet length, then four values that are not used; null means
// {length, 0}.
int tarsi_decode(TarsiDecoder* st,
                 const uint8_t* data,
                 int32_t length,
                 int16_t* pcm,
                 int frame_size,
                 int decode_fec,
                 const int32_t* lengths,
                 int mode);
// Requests: set requests take the value, get requests a pointer (as
// intptr_t). 0, -1 for a bad value or missing pointer, -5 for an unknown
// request.
int tarsi_decoder_ctl(TarsiDecoder* st, int request, intptr_t arg);

#endif  // CODECS_TARSI_SRC_TARSI_DECODER_H_
