#include "codecs/vexovc1/nal_unit.h"

#include <cstring>

#include "codecs/vexovc1/vexovc1_log.h"

namespace vexovc1 {
namespace {

bool GrowTable(NalUnitTable* table, int32_t capacity) {
  if (table->capacity >= capacity)
    return true;
  NalUnit* units = static_cast<NalUnit*>(kq_mallocz(
      static_cast<uint32_t>(capacity) * sizeof(NalUnit), "FRAME_CTX_NAL_INFO"));
  if (!units)
    return false;
  if (table->units) {
    memcpy(units, table->units,
           static_cast<size_t>(table->capacity) * sizeof(NalUnit));
    kq_free(table->units, "FRAME_CTX_NAL_INFO");
  }
  table->units = units;
  table->capacity = capacity;
  return true;
}

// Records a NAL unit of [begin, end) of the access unit.
int32_t AddUnit(int variant,
                NalUnitTable* table,
                const uint8_t* data,
                uint32_t begin,
                uint32_t end) {
  if (table->count == table->capacity && !GrowTable(table, table->count + 16))
    return kSplitNoMemory;
  NalUnit* unit = &table->units[table->count];
  uint32_t size = end - begin;
  uint8_t header0 = size > 0 ? data[begin] : 0;
  uint8_t header1 = size > 1 ? data[begin + 1] : 0;
  uint8_t header2 = size > 2 ? data[begin + 2] : 0;
  int forbidden = header0 >> 7;
  if (forbidden != (variant == 1 ? 1 : 0))
    return kSplitForbiddenBit;
  unit->payload_offset = static_cast<int32_t>(begin);
  unit->payload_size = static_cast<int32_t>(size);
  unit->nal_unit_type = (header0 >> 1) & 63;
  unit->temporal_id = static_cast<int32_t>(header1) - 1;
  unit->first_slice_segment_in_pic_flag =
      unit->nal_unit_type <= 21 ? static_cast<uint8_t>(header2 >> 7) : 0;
  unit->escape_count = 0;
  unit->rbsp_offset = 0;
  unit->rbsp_length = 0;
  unit->reader = BitReader();
  ++table->count;
  return kSplitOk;
}

}  // namespace

int32_t split_access_unit(int variant,
                          NalUnitTable* table,
                          const uint8_t* data,
                          uint32_t size) {
  if (!GrowTable(table, 16))
    return kSplitNoMemory;
  table->count = 0;
  if (size <= 2 || !data)
    return kSplitOk;
  bool open = false;
  uint32_t unit_start = 0;
  for (uint32_t c = 0; c + 2 < size; ++c) {
    if (data[c] != 0 || data[c + 1] != 0 || data[c + 2] != 1)
      continue;
    uint32_t code_start = (c >= 1 && data[c - 1] == 0) ? c - 1 : c;
    if (open) {
      // A 4-octet start code may reach back into the previous unit's start.
      uint32_t end = code_start < unit_start ? unit_start : code_start;
      int32_t result = AddUnit(variant, table, data, unit_start, end);
      if (result != kSplitOk)
        return result;
    }
    open = true;
    unit_start = c + 3;
    c += 2;
  }
  if (open) {
    int32_t result = AddUnit(variant, table, data, unit_start, size);
    if (result != kSplitOk)
      return result;
  }
  return kSplitOk;
}

int32_t unescape_one(const uint8_t* nal,
                     int32_t size,
                     uint8_t* out,
                     NalUnit* unit) {
  int32_t length = 0;
  unit->escape_count = 0;
  for (int32_t k = 2; k < size; ++k) {
    uint8_t octet = nal[k];
    if (octet > 3 || nal[k - 1] != 0 || nal[k - 2] != 0 || octet == 0) {
      out[length++] = octet;
      continue;
    }
    if (octet != 3) {
      // A start code inside the unit ends its RBSP before the two zeros.
      length = length >= 2 ? length - 2 : 0;
      break;
    }
    if (unit->escape_count == unit->escape_capacity) {
      int32_t capacity = unit->escape_count + 8;
      int32_t* positions = static_cast<int32_t*>(
          kq_malloc(static_cast<uint32_t>(capacity) * 4u, "ESCAPE_BYTE_LOC"));
      if (!positions)
        return -1;
      if (unit->escape_positions) {
        memcpy(positions, unit->escape_positions,
               static_cast<size_t>(unit->escape_count) * 4u);
        kq_free(unit->escape_positions, "ESCAPE_BYTE_LOC");
      }
      unit->escape_positions = positions;
      unit->escape_capacity = capacity;
    }
    unit->escape_positions[unit->escape_count++] = length;
  }
  return length;
}

int32_t unescape_all(NalUnitTable* table, const uint8_t* data) {
  uint64_t sum = 0;
  for (int32_t i = 0; i < table->count; ++i)
    sum += static_cast<uint32_t>(table->units[i].payload_size);
  uint64_t needed = sum + kRbspPadding;
  if (table->rbsp_capacity < needed) {
    uint64_t capacity = sum + sum / 4 + kRbspPadding;
    if (capacity > kMaxAllocLength)
      return 1;
    uint8_t* buffer = static_cast<uint8_t*>(
        kq_malloc(static_cast<uint32_t>(capacity), "RBSP_BUFFER"));
    if (!buffer)
      return 1;
    kq_free(table->rbsp, "RBSP_BUFFER");
    table->rbsp = buffer;
    table->rbsp_capacity = static_cast<uint32_t>(capacity);
  }
  int32_t offset = 0;
  for (int32_t i = 0; i < table->count; ++i) {
    NalUnit* unit = &table->units[i];
    int32_t length =
        unescape_one(data + unit->payload_offset, unit->payload_size,
                     table->rbsp + offset, unit);
    if (length < 0)
      return 1;
    unit->rbsp_offset = offset;
    unit->rbsp_length = length;
    offset += length;
  }
  memset(table->rbsp + offset, 0, kRbspPadding);
  return 0;
}

void setup_bit_reader(NalUnit* unit, const uint8_t* rbsp) {
  unit->reader.Init(rbsp + unit->rbsp_offset,
                    static_cast<uint32_t>(unit->rbsp_length));
}

void release_nal_table(NalUnitTable* table) {
  for (int32_t i = 0; i < table->capacity; ++i) {
    kq_free(table->units[i].escape_positions, "ESCAPE_BYTE_LOC");
    release_slice_header(&table->units[i].slice_header);
  }
  kq_free(table->units, "FRAME_CTX_NAL_INFO");
  table->units = nullptr;
  table->count = 0;
  table->capacity = 0;
  kq_free(table->rbsp, "RBSP_BUFFER");
  table->rbsp = nullptr;
  table->rbsp_capacity = 0;
}

}  // namespace vexovc1
