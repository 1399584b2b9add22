// Splitting of an Annex B access unit into NAL units and removal of the
// emulation prevention octets (H.265 7.4.2).
//
// The table and the RBSP buffer belong to one frame context and are reused
// for every access unit. The RBSP buffer keeps kRbspPadding zero octets after
// the RBSPs, so look-ahead of the entropy decoder stays in zeroed memory.
#ifndef CODECS_VEXOVC1_NAL_UNIT_H_
#define CODECS_VEXOVC1_NAL_UNIT_H_

#include <cstdint>

#include "codecs/vexovc1/bit_reader.h"
#include "codecs/vexovc1/slice_header.h"

namespace vexovc1 {

constexpr uint32_t kRbspPadding = 64;

enum NalUnitType : int32_t {
  kNalTrailN = 0,
  kNalTrailR = 1,
  kNalRaslN = 8,
  kNalRaslR = 9,
  kNalBlaWLp = 16,
  kNalIdrWRadl = 19,
  kNalIdrNLp = 20,
  kNalCraNut = 21,
  kNalVps = 32,
  kNalSps = 33,
  kNalPps = 34,
  kNalAud = 35,
  kNalEos = 36,
  kNalEob = 37,
  kNalPrefixSei = 39,
};

struct NalUnit {
  int32_t payload_offset;
  int32_t payload_size;
  int32_t nal_unit_type;
  int32_t temporal_id;
  uint8_t first_slice_segment_in_pic_flag;
  int32_t* escape_positions;  // tag "ESCAPE_BYTE_LOC"
  int32_t escape_count;
  int32_t escape_capacity;
  int32_t rbsp_offset;
  int32_t rbsp_length;
  BitReader reader;
  SliceHeader slice_header;
};

struct NalUnitTable {
  NalUnit* units;  // tag "FRAME_CTX_NAL_INFO"
  int32_t count;
  int32_t capacity;
  uint8_t* rbsp;  // tag "RBSP_BUFFER"
  uint32_t rbsp_capacity;
};

enum SplitResult : int32_t {
  kSplitOk = 0,
  kSplitForbiddenBit = 1,
  kSplitNoMemory = 2,
};

// Splits `size` octets of Annex B data into the table. Returns kSplitOk,
// kSplitForbiddenBit when a header's first bit contradicts the variant, or
// kSplitNoMemory.
int32_t split_access_unit(int variant,
                          NalUnitTable* table,
                          const uint8_t* data,
                          uint32_t size);

// Unescapes every NAL unit of the table into its RBSP buffer. 0, or 1 when
// memory runs out.
int32_t unescape_all(NalUnitTable* table, const uint8_t* data);

// Unescapes one NAL unit of `size` octets into `out`; returns the RBSP length
// or -1 when the escape array cannot grow.
int32_t unescape_one(const uint8_t* nal,
                     int32_t size,
                     uint8_t* out,
                     NalUnit* unit);

// Points the unit's bit reader at its RBSP.
void setup_bit_reader(NalUnit* unit, const uint8_t* rbsp);

// Frees the records' arrays, the record array and the RBSP buffer.
void release_nal_table(NalUnitTable* table);

}  // namespace vexovc1

#endif  // CODECS_VEXOVC1_NAL_UNIT_H_
