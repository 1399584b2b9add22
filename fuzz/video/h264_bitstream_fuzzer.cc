// The H.264 readers over arbitrary input: the first octet picks nothing but
// the colour preset of the VUI rewrite; the rest is an Annex B access unit
// that the bitstream parser keeps state over, the SPS/PPS readers parse unit
// by unit, and the VUI rewriter rewrites in place.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/video/nbr_h264_sps_pps_parser.h"
#include "media_engine/video/nbr_h264_sps_vui_rewriter.h"
#include "media_engine/video/nbr_nalu.h"
#include "media_engine/video/nbr_video_stream_memory.h"
#include "video/nbr_h264_bitstream_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  const int32_t preset = data[0] % 5;
  // A copy of exactly the input, so that any overread is caught.
  const std::vector<uint8_t> input(data + 1, data + size);
  nbr::H264BitstreamParser parser;
  parser.ParseBitstream(input.data(), input.size());
  int qp = 0;
  if (parser.GetLastSliceQp(&qp) && (qp < 0 || qp > 51))
    __builtin_trap();
  for (const nbr::NaluIndex& index :
       nbr::FindNaluIndices(input.data(), input.size())) {
    if (index.payload_size < 2)
      continue;
    const uint8_t* body = input.data() + index.payload_start_offset + 1;
    const size_t length = index.payload_size - 1;
    nbr::H264SpsParser::ParseSps(body, length);
    nbr::H264PpsParser::ParsePps(body, length);
    nbr::H264PpsParser::ParsePpsIdFromSlice(body, length);
  }
  nbr::H264FirstNaluRefIdc(input.data(), input.size());

  nbr::StreamMemory memory(input.size());
  if (!input.empty())
    memory.append(input.data(), input.size());
  nbr::NBREncodedVideoInfo info;
  info.picture_type = 1;
  info.codec_type = 0;
  info.video_range = preset;
  const std::vector<uint8_t> before(memory.data(),
                                    memory.data() + memory.size());
  if (!nbr::RewriteVui(&info, &memory)) {
    // A failed rewrite leaves the frame as it was.
    if (std::vector<uint8_t>(memory.data(), memory.data() + memory.size()) !=
        before) {
      __builtin_trap();
    }
  }
  return 0;
}
