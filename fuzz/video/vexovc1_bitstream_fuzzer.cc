// The VexoVC1 readers over arbitrary input: an Annex B access unit that the
// bitstream parser keeps state over (parameter sets, then slices that use
// them), and the stateless parameter-set and id readers unit by unit.
// Seeds (fuzz/corpus/vexovc1_bitstream) are x265 streams made with
//   ffmpeg -f lavfi -i testsrc2=size=64x48:rate=25 -frames:v 6
//     -vf fade=in:0:6 -c:v libx265
//     -x265-params weightp=1:weightb=1:bframes=2:ref=3 -f hevc
//   ffmpeg -f lavfi -i testsrc2=size=66x34:rate=25 -frames:v 4 -c:v libx265
//     -x265-params slices=2:sao=0:open-gop=1:keyint=2:min-keyint=2:bframes=1
//     -f hevc
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "media_engine/video/nbr_nalu.h"
#include "media_engine/video/nbr_vexovc1_vps_sps_pps_parser.h"
#include "video/nbr_vexovc1_bitstream_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input, so that any overread is caught.
  const std::vector<uint8_t> input(data, data + size);
  nbr::VexoVC1BitstreamParser parser;
  for (const nbr::NaluIndex& index :
       nbr::FindNaluIndices(input.data(), input.size())) {
    if (index.payload_size <= 2)
      continue;
    parser.ParseNalu(input.data() + index.payload_start_offset,
                     index.payload_size);
    int qp = 0;
    if (parser.GetLastSliceQp(&qp) && (qp < 0 || qp > 51))
      __builtin_trap();
    // The records hold 16 pictures and 15 active references per list.
    const nbr::ShortTermRefPicSet& set = parser.slice_ref_pic_set();
    if (set.number_of_pictures < 0 || set.number_of_pictures > 16 ||
        parser.NumRefPicsUsedByCurr() > 16 ||
        parser.num_ref_idx_l0_active() > 15 ||
        parser.num_ref_idx_l1_active() > 15) {
      __builtin_trap();
    }
    const uint8_t* body = input.data() + index.payload_start_offset + 2;
    const size_t length = index.payload_size - 2;
    const uint8_t type = nbr::ParseVexoVC1NaluType(body[-2]);
    uint32_t a = 0;
    uint32_t b = 0;
    nbr::VexoVC1VpsParser::ParseVps(body, length);
    nbr::VexoVC1VpsParser::ParseVpsId(body, length, &a);
    const auto sps = nbr::VexoVC1SpsParser::ParseSps(body, length);
    if (sps && sps->short_term_ref_pic_sets.size() > 64)
      __builtin_trap();
    nbr::VexoVC1SpsParser::ParseSpsIds(body, length, &a, &b);
    nbr::VexoVC1PpsParser::ParsePps(body, length);
    nbr::VexoVC1PpsParser::ParsePpsIds(body, length, &a, &b);
    nbr::VexoVC1PpsParser::ParsePpsIdFromSliceSegment(body, length, type);
  }
  parser.ParseBitstream(input.data(), input.size());
  return 0;
}
