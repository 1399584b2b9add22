// Feeds arbitrary octets as the encoded key frame whose parameter-set header
// a recording copies (first octet: the codec) and as the room and stream ids
// of a recording file name. The header lies inside the unit; the name has
// no separator after the directory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/media_manager/rtc_media_muxer_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 20)
    return 0;
  const int32_t codec = data[0] % 4;
  const int32_t length =
      vexo::ParameterSetHeaderLength(data + 1, size - 1, codec);
  if (length < -1 || length >= 100 ||
      (length >= 0 && static_cast<size_t>(length) > size - 1))
    std::abort();
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t half = text.size() / 2;
  const std::string name =
      vexo::RecordingFileNameOf("/rec", text.substr(0, half), text.substr(half),
                                data[0] & 1, data[0] % 3, "T");
  if (name.compare(0, 5, "/rec/") != 0 ||
      name.find('/', 5) != std::string::npos)
    std::abort();
  return 0;
}
