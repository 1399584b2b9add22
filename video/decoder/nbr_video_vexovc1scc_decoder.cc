#include "video/decoder/nbr_video_vexovc1scc_decoder.h"

#include <stdarg.h>

#include "codecs/vexovc1/vexovc1_decoder.h"
#include "video/nbr_video_codec_utils.h"

namespace nbr {

namespace {

// Screen-content decoder levels 1..5 to log severities; 5 (none) outside.
int VexoVC1SccLogSeverity(int32_t level) {
  static const int kSeverity[] = {4, 3, 2, 0, 0};
  return level >= 1 && level <= 5 ? kSeverity[level - 1] : 5;
}

void VexoVC1SccLogBridge(void* user, int32_t level, const char* fmt, ...) {
  (void)user;
  va_list args;
  va_start(args, fmt);
  CodecLogCallback("VexoVC1SDec", VexoVC1SccLogSeverity(level), fmt, args);
  va_end(args);
}

const NBRVexoVC1DecoderApi kVexoVC1SccApi = {
    5,
    "vexovc1s decoder init failed",
    "Vexovc1SccDec",
    &VexoVC1SccLogBridge,
    &vexovc1s_param_new,
    &vexovc1s_param_free,
    &vexovc1s_param_set_wpp,
    &vexovc1s_param_set_frame_parallel,
    &vexovc1s_dec_open,
    &vexovc1s_dec_decode,
    &vexovc1s_dec_close,
    &vexovc1s_packet_new,
    &vexovc1s_packet_free,
    &vexovc1s_packet_set,
    &vexovc1s_frame_new,
    &vexovc1s_frame_free,
    &vexovc1s_frame_is_ready,
    &vexovc1s_frame_get_info,
    &vexovc1s_frame_get_props,
    &vexovc1s_frame_get_planes,
    &vexovc1s_set_log_callback,
};

}  // namespace

NBRVideoVexoVC1SccDecoder::NBRVideoVexoVC1SccDecoder(uint32_t config)
    : NBRVideoVexoVC1DecoderBase(config, &kVexoVC1SccApi) {}

}  // namespace nbr
