// The Tarsi encoder: one frame of 16-bit PCM into one packet. The
// encoder decides mono or stereo coding, the audio bandwidth and the
// rate from its settings and codes the frame with the SILK layer, the
// CELT layer, or both (hybrid: SILK below 8 kHz, CELT above).
#ifndef CODECS_TARSI_SRC_TARSI_ENCODER_H_
#define CODECS_TARSI_SRC_TARSI_ENCODER_H_

#include <cstdint>

#include "codecs/tarsi/celt/celt_encoder.h"
#include "codecs/tarsi/silk/enc_api.h"
#include "codecs/tarsi/src/tarsi_defines.h"
#include "codecs/tarsi/src/tarsi_packet.h"

// Applications.
#define TARSI_APPLICATION_VOIP 2048
#define TARSI_APPLICATION_AUDIO 2049
#define TARSI_APPLICATION_RESTRICTED_LOWDELAY 2051

#define TARSI_AUTO -1000
#define TARSI_BITRATE_MAX -1

// Coding modes of a frame.
#define TARSI_MODE_SILK_ONLY 1000
#define TARSI_MODE_HYBRID 1001
#define TARSI_MODE_CELT_ONLY 1002

#define TARSI_SIGNAL_VOICE 3001
#define TARSI_SIGNAL_MUSIC 3002

// Entries of the lengths record of tarsi_encode.
#define TARSI_ENC_LENGTHS 6
// Octets of the side-packet buffer handed to the frame encoder.
#define TARSI_SIDE_PACKET_OCTETS 1500
#define TARSI_FEC_HISTORY_SLOTS 17
#define TARSI_FEC_HISTORY_OCTETS 750
// Input samples per channel kept between calls (10 ms at 48 kHz).
#define TARSI_ENC_DELAY_BUFFER 480

struct TarsiEncoder {
  int32_t celt_enc_offset;
  int32_t silk_enc_offset;
  tarsi_silk::SilkEncoderApiControl silk_mode;
  int32_t application;
  int32_t channels;
  int32_t delay_compensation;
  int32_t force_channels;
  int32_t signal_type;
  int32_t user_bandwidth;
  int32_t max_bandwidth;
  int32_t user_forced_mode;
  int32_t voice_ratio;
  int32_t Fs;
  int32_t use_vbr;
  int32_t vbr_constraint;
  int32_t variable_duration;
  int32_t bitrate_bps;
  int32_t user_bitrate_bps;
  int32_t lsb_depth;
  int32_t encoder_buffer;
  int32_t lfe;
  int32_t arch;
  int32_t use_dtx;
  // Tarsi settings kept by a reset.
  int32_t plain_flag;
  int32_t setting_20015;
  // Everything from here on is cleared by a reset.
  int32_t stream_channels;
  int16_t hybrid_stereo_width_q14;
  // Stereo width estimate: smoothed channel energies and cross term, the
  // smoothed width and its peak follower (Q15).
  int32_t width_xx;
  int32_t width_xy;
  int32_t width_yy;
  int16_t width_smoothed;
  int16_t width_max_follower;
  int16_t prev_hb_gain;
  int32_t hp_mem[4];
  int32_t mode;
  int32_t prev_mode;
  int32_t prev_channels;
  int32_t prev_framesize;
  int32_t bandwidth;
  int32_t auto_bandwidth;
  int32_t silk_bw_switch;
  int32_t first;
  int32_t detected_bandwidth;
  uint32_t range_final;
  // Multiple descriptions, FEC history and framing.
  int32_t enable_mdc;
  int32_t mdc_desp_num;
  tarsi_silk::TarsiMdcSettings mdc_settings;
  int32_t desc_budget;
  int32_t mdc_auto;
  int32_t mdc_auto_last;
  int32_t mdc_auto_count;
  int32_t mdc_used;
  int32_t hybrid_side_data;
  int32_t frame_index;
  int32_t fec_src_index;
  uint8_t fec_history[TARSI_FEC_HISTORY_SLOTS][TARSI_FEC_HISTORY_OCTETS];
  int32_t fec_history_len[TARSI_FEC_HISTORY_SLOTS];
  uint8_t delayed_desc[TARSI_SIDE_PACKET_OCTETS];
  int32_t delayed_desc_len;
  int32_t prev_toc_only;
  int32_t mf_frames;
  int32_t in_multiframe;
  int32_t mf_history_hit;
  int32_t mf_index;
  uint8_t mf_bwe_data[48];
  int32_t mf_bwe_flag;
  TarsiExtData ext_data;
  int16_t delay_buffer[TARSI_ENC_DELAY_BUFFER * 2];
};

int tarsi_encoder_get_size(int channels);
int tarsi_encoder_init(TarsiEncoder* st,
                       int32_t Fs,
                       int channels,
                       int application);
TarsiEncoder* tarsi_encoder_create(int32_t Fs,
                                   int channels,
                                   int application,
                                   int* error);
void tarsi_encoder_destroy(TarsiEncoder* st);
// Encodes one frame of frame_size samples per channel (2.5 to 120 ms) into
// data; lengths (TARSI_ENC_LENGTHS entries) receives the primary and side
// packet lengths. Returns the packet length or a negative error.
int32_t tarsi_encode(TarsiEncoder* st,
                     const int16_t* pcm,
                     int frame_size,
                     uint8_t* data,
                     int32_t* lengths,
                     int32_t max_data_bytes);
// The frame encoder under tarsi_encode: primary packet into data, side
// packet into side, lengths as described at tarsi_encode.
int32_t tarsi_encode_native(TarsiEncoder* st,
                            const int16_t* pcm,
                            int frame_size,
                            uint8_t* data,
                            int32_t out_data_bytes,
                            int lsb_depth,
                            int32_t* lengths,
                            uint8_t* side);
// Requests: set requests take the value, get requests a pointer (as
// intptr_t). 0, -1 for a bad value or missing pointer, -5 for an unknown
// request.
int tarsi_encoder_ctl(TarsiEncoder* st, int request, intptr_t arg);
// Writes the two side blocks of a multiple-description frame into side:
// the md_index-0 toh octet (length in lengths[mdc_desp_num]) and the
// md_index-1 toh octet with the side data, the bandwidth-extension
// octets, the delayed description and the FEC copy of history slot
// `slot` (length in lengths[mdc_desp_num + 1]). Returns mdc_desp_num.
int tarsi_side_packet_build(TarsiEncoder* st,
                            uint8_t* side,
                            int32_t* lengths,
                            int bwe_flag,
                            int fec_allowed,
                            int toc_only,
                            int slot,
                            const uint8_t* bwe_data);
// Keeps description 1 (at offset desc1_offset of data) and the second side
// block: both move to the start of their buffers; lengths becomes
// {primary, side, 0, 0}. Returns 0, or -1 unless desp_num is 2.
int tarsi_desc_shift(uint8_t* data,
                     uint8_t* side,
                     int32_t* lengths,
                     int desp_num,
                     int32_t desc1_offset);
// Encodes nb_frames sub-frames of frame_size samples each (longer frames
// than the encode core takes) into one multi-frame packet, the last one
// CELT-only with to_celt. The float flag is not used (integer input).
// Returns the packet length or -3.
int32_t tarsi_encode_multiframe(TarsiEncoder* st,
                                const int16_t* pcm,
                                int nb_frames,
                                int frame_size,
                                uint8_t* data,
                                int32_t out_data_bytes,
                                int to_celt,
                                int lsb_depth,
                                int float_api,
                                int32_t* lengths,
                                uint8_t* side);
// As tarsi_encode_multiframe, with two descriptions: each sub-frame is
// encoded into a slot of its own, the descriptions of all sub-frames are
// joined into one packet per description, and description 1 stays as the
// primary packet while the side packet carries the previous packet's
// description 0 (and the FEC copy). Returns primary plus side length, or
// -3.
int32_t tarsi_encode_multiframe_mdc(TarsiEncoder* st,
                                    const int16_t* pcm,
                                    int nb_frames,
                                    int frame_size,
                                    uint8_t* data,
                                    int32_t out_data_bytes,
                                    int to_celt,
                                    int lsb_depth,
                                    int float_api,
                                    int32_t* lengths,
                                    uint8_t* side);
// Clears the multi-frame bookkeeping of one encode call.
int tarsi_mdc_state_reset(TarsiEncoder* st);
// TOC octet of a frame (mode, frames per second, bandwidth, channels).
uint8_t tarsi_gen_toc(int mode, int framerate, int bandwidth, int channels);

#endif  // CODECS_TARSI_SRC_TARSI_ENCODER_H_
