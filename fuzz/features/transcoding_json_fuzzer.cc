// Transcoding and public-stream parameter bodies of any content through
// inflatten (and the public stream's parameter check). A transcoding body
// that reads must write a text that reads back and writes the same text
// again. A public-stream parameter reads its own text back only with layout
// mode 2 and at least one region: any other mode is written as it is held
// and refused on reading, no regions are written as null and refused too
// (a body without "layoutMode" reads with mode 0), so for those the written
// text must be refused rather than read differently.
//
// Input: one octet choosing the parameter kind (even: transcoding, odd:
// public stream), then the body.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "features/transcoding/public_stream_param.h"
#include "features/transcoding/transcoder_parameter.h"
#include "features/transcoding/transcoding_json.h"

namespace {

bool ReadsBack(vexo::TranscoderParam&) {
  return true;
}

bool ReadsBack(vexo::PublicStreamParam& param) {
  return param.getLayoutMode() == 2 && param.getRegionCount() > 0;
}

template <typename Param>
void RoundTrip(const std::string& body, const char* type, const char* action) {
  Param param;
  if (param.inflatten(body.c_str()) == nullptr)
    return;
  const std::string written = param.flatten(type, action);
  Param copy;
  if (!ReadsBack(param)) {
    if (copy.inflatten(written.c_str()) != nullptr)
      __builtin_trap();
    return;
  }
  if (copy.inflatten(written.c_str()) != &copy)
    __builtin_trap();
  if (std::string(copy.flatten(type, action)) != written)
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  // The parameters read C strings: the body ends at its first zero octet.
  const std::string body(
      reinterpret_cast<const char*>(data) + 1,
      strnlen(reinterpret_cast<const char*>(data) + 1, size - 1));
  namespace tj = vexo::transcoding_json;
  Json::Value root;
  if (tj::ParseObject(body.c_str(), &root)) {
    for (const std::string& key : root.getMemberNames()) {
      tj::ReadText(root, key.c_str());
      tj::ReadInt(root, key.c_str());
      tj::ReadInt64(root, key.c_str());
      tj::ReadFloat(root, key.c_str());
      tj::ReadBool(root, key.c_str());
    }
  }
  if (data[0] % 2 == 0) {
    RoundTrip<vexo::TranscoderParam>(body, "transcode", "started");
  } else {
    vexo::PublicStreamParam check;
    check.checkParameter(body.c_str());
    RoundTrip<vexo::PublicStreamParam>(body, "publicstream", "started");
  }
  return 0;
}
