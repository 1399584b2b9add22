// Rewrites the VUI of H.264 sequence parameter sets in key frames, bit-exact
// for everything else: a bitstream restriction that says no frame is
// reordered and no more frames than the reference frames need be held, and
// the video signal type and colour description of the frame's colour preset.
// When the frame carries no preset, it is learned from the SPS.
#ifndef MEDIA_ENGINE_VIDEO_NBR_H264_SPS_VUI_REWRITER_H_
#define MEDIA_ENGINE_VIDEO_NBR_H264_SPS_VUI_REWRITER_H_

#include <stddef.h>
#include <stdint.h>

#include <optional>

#include "media_engine/video/nbr_h264_sps_pps_parser.h"

namespace nbr {

class NBRCpuMemory;
class NbrBitReader;
class NbrBitWriter;
class StreamMemory;
struct NBREncodedVideoInfo;

class H264SpsVuiRewriter {
 public:
  enum Result : uint32_t { kFailure = 0, kVuiOk = 1, kVuiRewritten = 3 };

  // `data` is the SPS payload after the NAL header octet. On kVuiRewritten
  // the escaped new payload has been appended to `output`. `sps_out`
  // receives the parsed SPS with the VUI colour fields read from the stream.
  static uint32_t RewriteSps(const uint8_t* data,
                             size_t length,
                             std::optional<H264SpsState>* sps_out,
                             NBRCpuMemory* output,
                             const H264SpsState* rewriting_vui);
  // Reads the colour fields of the VUI that `reader` stands at (right
  // behind vui_parameters_present_flag) into `colour`.
  static bool ReadVuiColour(const H264SpsState& sps,
                            NbrBitReader* reader,
                            H264SpsState* colour);
  static bool RewriteVuiFields(const H264SpsState& sps,
                               NbrBitReader* source,
                               NbrBitWriter* destination,
                               const H264SpsState& rewriting_vui);
  static bool CopyTrailingBits(NbrBitReader* source, NbrBitWriter* destination);
};

bool AddBitstreamRestriction(NbrBitWriter* destination,
                             uint32_t max_num_ref_frames);
bool CopyHrdParameters(NbrBitReader* source, NbrBitWriter* destination);

// Frame-level entry: true when the frame is fine as it is or its SPS was
// rewritten in place; false for an invalid fragment list, an unknown codec
// or a failed rewrite (the payload is then untouched). May set the info's
// colour preset.
bool RewriteVui(NBREncodedVideoInfo* info, StreamMemory* memory);

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_NBR_H264_SPS_VUI_REWRITER_H_
