// The SEI parsers over arbitrary frames: the first octet picks the codec
// type (0 H.264, 1 VexoVC1, 5 VexoVC1Scc), the rest is the frame. Kind-1
// payloads go through the record parser, kind-3 payloads through the
// "recent_frame_info" reader, and the frame is digested.
#include <stddef.h>
#include <stdint.h>

#include <list>
#include <vector>

#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/video/nbr_get_hash.h"
#include "media_engine/video/nbr_video_sei_utils.h"
#include "media_engine/video/nbr_video_stream_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  static const uint8_t kCodecs[3] = {0, 1, 5};
  const uint8_t codec = kCodecs[data[0] % 3];
  const std::vector<uint8_t> input(data + 1, data + size);
  nbr::SeiPayload user, info;
  std::list<std::vector<uint8_t>> others;
  nbr::ParseSeiMessages(&user, &info, &others, input.data(), input.size(),
                        codec);
  if (info)
    nbr::ParseSeiRecords(info->data(), info->size());
  nbr::ParseSeiRecords(input.data(), input.size());
  nbr::RecentFrameInfo recent;
  if (nbr::ParseRecentFrameInfo(others, &recent, 1) && recent.audio_sig &&
      recent.audio_sig->size() != 20) {
    __builtin_trap();
  }
  nbr::StreamMemory memory(input.size());
  if (!input.empty())
    memory.append(input.data(), input.size());
  nbr::NBREncodedVideoInfo unit_info;
  unit_info.codec_type = codec;
  const std::vector<uint8_t> digest =
      nbr::GetEncodedFrameHash(unit_info, memory, nbr::kHashSha1);
  if (!digest.empty() && digest.size() != 20)
    __builtin_trap();
  return 0;
}
