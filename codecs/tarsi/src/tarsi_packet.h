// Tarsi packets: Opus packets (RFC 6716 section 3) whose code-3 padding may
// carry a side packet with the multiple-description, FEC and extension data.
// Every reader takes pointer + length, never reads past the length and
// reports a damaged packet through its result (-4 or "not present").
#ifndef CODECS_TARSI_SRC_TARSI_PACKET_H_
#define CODECS_TARSI_SRC_TARSI_PACKET_H_

#include <cstdint>

#include "codecs/tarsi/src/tarsi_defines.h"

// Bandwidths reported by tarsi_packet_get_bandwidth.
#define TARSI_BANDWIDTH_NARROWBAND 1101
#define TARSI_BANDWIDTH_MEDIUMBAND 1102
#define TARSI_BANDWIDTH_WIDEBAND 1103
#define TARSI_BANDWIDTH_SUPERWIDEBAND 1104
#define TARSI_BANDWIDTH_FULLBAND 1105

// Decode modes of tarsi_decode.
#define TARSI_DECODE_PLC 10000
#define TARSI_DECODE_FEC 10001
#define TARSI_DECODE_NEXT 10002
#define TARSI_DECODE_CURRENT 10003
#define TARSI_DECODE_BOTH 10004

// Most descriptions of one frame.
#define MAX_INTERLEAVE_NUM 3
// Type of the application side data record.
#define TARSI_EXT_DATA_TYPE 1000

// Application side data carried in a side packet.
struct TarsiExtData {
  int32_t present;
  int32_t type;
  int32_t length;
  uint8_t data[255];
};

// ---- Opus framing -------------------------------------------------------

// Writes a frame length in one or two octets; returns the octets written.
int tarsi_encode_size(int size, uint8_t* data);
// Samples of one frame at `fs` from the TOC octet (data must hold 1 octet).
int tarsi_packet_get_samples_per_frame(const uint8_t* data, int32_t fs);
int tarsi_packet_get_bandwidth(const uint8_t* data);
int tarsi_packet_get_nb_channels(const uint8_t* data);
// Frames in the packet; -1 for an empty packet, -4 for a code-3 packet
// without its count octet.
int tarsi_packet_get_nb_frames(const uint8_t* packet, int32_t len);
// Samples in the packet at `fs`; -4 above 120 ms.
int tarsi_packet_get_total_samples(const uint8_t* packet,
                                   int32_t len,
                                   int32_t fs);

// Splits a packet into frames. Returns the frame count or a negative error;
// `padding_len` (optional) receives the padding length of a code-3 packet.
int tarsi_packet_parse_impl(const uint8_t* data,
                            int32_t len,
                            int self_delimited,
                            uint8_t* out_toc,
                            const uint8_t* frames[48],
                            int16_t size[48],
                            int* payload_offset,
                            int32_t* packet_offset,
                            int32_t* padding_len);
int tarsi_packet_parse(const uint8_t* data,
                       int32_t len,
                       uint8_t* out_toc,
                       const uint8_t* frames[48],
                       int16_t size[48],
                       int* payload_offset);

// ---- Repacketizer ---------------------------------------------------------

// Collects frames of packets with the same TOC configuration (at most
// 120 ms) and writes them out as one packet. Holds pointers into the added
// packets, which must outlive it.
struct TarsiRepacketizer {
  uint8_t toc;
  int nb_frames;
  const uint8_t* frames[48];
  int16_t len[48];
  int framesize;
};

int tarsi_repacketizer_get_size();
TarsiRepacketizer* tarsi_repacketizer_init(TarsiRepacketizer* rp);
TarsiRepacketizer* tarsi_repacketizer_create();
void tarsi_repacketizer_destroy(TarsiRepacketizer* rp);
int tarsi_repacketizer_cat(TarsiRepacketizer* rp,
                           const uint8_t* data,
                           int32_t len);
int tarsi_repacketizer_get_nb_frames(const TarsiRepacketizer* rp);
int32_t tarsi_repacketizer_out_range(TarsiRepacketizer* rp,
                                     int begin,
                                     int end,
                                     uint8_t* data,
                                     int32_t maxlen);
int32_t tarsi_repacketizer_out(TarsiRepacketizer* rp,
                               uint8_t* data,
                               int32_t maxlen);

// Pads a packet in place to new_len octets (code-3 framing, zero padding).
int tarsi_packet_pad(uint8_t* data, int32_t len, int32_t new_len);
// Removes all padding in place; returns the new length or a negative error.
int32_t tarsi_packet_unpad(uint8_t* data, int32_t len);
int tarsi_multistream_packet_pad(uint8_t* data,
                                 int32_t len,
                                 int32_t new_len,
                                 int nb_streams);
int32_t tarsi_multistream_packet_unpad(uint8_t* data,
                                       int32_t len,
                                       int nb_streams);

// ---- The toh octet -------------------------------------------------------

uint8_t tarsi_toh_build(int enable_mdc,
                        int mdc_desp_num,
                        int md_index,
                        int lbrr_flag,
                        int inbandfec_offset_index,
                        int packet_has_bwe,
                        int resv);
int tarsi_toh_resv(const uint8_t* toh);
int tarsi_toh_is_mdc(const uint8_t* toh);
int tarsi_toh_desc_count(const uint8_t* toh);
int tarsi_toh_md_index(const uint8_t* toh);
int tarsi_toh_has_bwe(const uint8_t* toh);
int tarsi_toh_fec_offset(const uint8_t* toh);
int tarsi_toh_lbrr(const uint8_t* toh);

// ---- Side packets ----------------------------------------------------------

// Length P of the side packet (the padding of a code-3 packet when
// 0 < P < len); 0 when there is none.
int32_t tarsi_packet_padding_len(const uint8_t* data, int32_t len);
int tarsi_packet_is_mdc(const uint8_t* data, int32_t len);
int tarsi_packet_has_lbrr(const uint8_t* data, int32_t len);
int tarsi_packet_lbrr_present(const uint8_t* data,
                              int32_t len,
                              const uint8_t* toh);
int tarsi_packet_fec_distance(const uint8_t* data,
                              int32_t len,
                              const uint8_t* toh);
int tarsi_packet_fec_offset(const uint8_t* data, int32_t len);
int tarsi_packet_has_redundancy(const uint8_t* data, int32_t len);
int tarsi_packet_has_delayed_desc(const uint8_t* data, int32_t len);
int tarsi_packet_is_empty(const uint8_t* data, int32_t len);
int tarsi_packet_get_nb_samples(const uint8_t* data,
                                int32_t len,
                                int32_t fs,
                                int single_frame);
int tarsi_packet_get_side_data(TarsiExtData* record,
                               const uint8_t* data,
                               const int32_t* len,
                               int decode_mode);
int tarsi_side_data_set(TarsiExtData* record,
                        int present,
                        int type,
                        int length,
                        const uint8_t* octets);
int tarsi_side_data_clear(TarsiExtData* record);

// Turns each of the n side packets into the padding of its packet. `out`
// holds n packets in slots of 1500/n octets, `side` the side packets back to
// back, `lengths` the n packet lengths followed by the n side lengths.
// Returns the sum of the packet lengths afterwards (0 for n < 1).
int32_t tarsi_packet_append_side(uint8_t* out,
                                 const uint8_t* side,
                                 int n,
                                 int mf_frames,
                                 int32_t* lengths);

#endif  // CODECS_TARSI_SRC_TARSI_PACKET_H_
