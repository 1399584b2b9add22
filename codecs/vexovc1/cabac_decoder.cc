#include "codecs/vexovc1/cabac_decoder.h"

#include "codecs/vexovc1/vexovc1_log.h"

namespace vexovc1 {
void cabac_init_decoder(CabacDecoder* decoder,
                        const uint8_t* data,
                        uint32_t length) {
  decoder->start = data;
  decoder->end = data + length;
  decoder->cur = data;
  // By index: no pointer is formed past the data (an empty slice may come
  // without any).
  int32_t b0 = length > 0 ? data[0] : 0;
  int32_t b1 = length > 1 ? data[1] : 0;
  int32_t b2 = length > 2 ? data[2] : 0;
  decoder->low = ((b0 << 18) | (b1 << 10) | (b2 << 2)) + 2;
  decoder->range = 510;
  decoder->cur = data + (length < 3 ? length : 3);
}

const uint8_t* cabac_restart_position(const CabacDecoder* decoder) {
  const uint8_t* p = decoder->cur;
  if (decoder->low & 0x1)
    --p;
  if (decoder->low & 0x1FF)
    --p;
  return p;
}

int init_context_states(ContextStates* states,
                        int32_t slice_type,
                        int cabac_init_flag,
                        int32_t slice_qp_y) {
  int init_type;
  switch (slice_type) {
    case 2:
      init_type = 0;
      break;
    case 1:
      init_type = cabac_init_flag ? 2 : 1;
      break;
    case 0:
      init_type = cabac_init_flag ? 1 : 2;
      break;
    default:
      vexovc1_log("vexovc1_cabac", kLogError, "%s():%d, unknow slice type\n",
                  "kq_vc1_cabac_init_state", 476);
      return 1;
  }
  int qp = slice_qp_y < 0 ? 0 : (slice_qp_y > 51 ? 51 : slice_qp_y);
  for (int i = 0; i < kNumContexts; ++i) {
    int v = kCabacInitValues[init_type][i];
    int m = (v >> 4) * 5 - 45;
    int n = ((v & 15) << 3) - 16;
    int pre = ((m * qp) >> 4) + n;
    pre = pre < 1 ? 1 : (pre > 126 ? 126 : pre);
    int mps = pre >= 64 ? 1 : 0;
    int p_state = mps ? pre - 64 : 63 - pre;
    states->state[i] = static_cast<uint8_t>((p_state << 1) | mps);
  }
  return 0;
}

}  // namespace vexovc1
