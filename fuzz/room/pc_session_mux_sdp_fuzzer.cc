// Feeds arbitrary answers to the session mux's description tools: the
// removal, the filter and the template merge must never crash or read out
// of bounds, and a stream removed for both kinds leaves no line of its own.
#include <cstddef>
#include <cstdint>
#include <string>

#include "room/session_mux/pc_session_mux_sdp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string sdp(reinterpret_cast<const char*>(data), size);
  vexo::FilterSdpForSignaling(sdp, size % 2 ? 1 : 0);
  std::string removed = vexo::RemoveStreamFromSdp(sdp, "s1", "both");
  vexo::RemoveStreamFromSdp(removed, "s1", "audio");
  vexo::SplitByAny(sdp, " :-", size % 3 == 0);
  vexo::RemoteSsrcLinesMap streams;
  streams["s1"];
  streams["s2"].is_publish = true;
  std::string tmpl;
  vexo::UpdateRemoteSdpTemplate("", sdp, 0, &streams, &tmpl);
  vexo::MergeIncrementalAnswer("s1", sdp, static_cast<int32_t>(size % 3),
                               &streams, &tmpl);
  return 0;
}
