// SEI messages of the system's own: the writer that appends a user-data or
// frame-information SEI NAL unit to an encoded H.264 frame, the parsers of
// the receive side, the record list carried in the frame-information SEI,
// the digest of an encoded frame, and the reader of the "recent_frame_info"
// JSON that a third kind of SEI may carry. Stateless; any thread.
#ifndef MEDIA_ENGINE_VIDEO_NBR_VIDEO_SEI_UTILS_H_
#define MEDIA_ENGINE_VIDEO_NBR_VIDEO_SEI_UTILS_H_

#include <stddef.h>
#include <stdint.h>

#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace nbr {

class StreamMemory;
struct NBREncodedVideoInfo;

enum SeiKind : int32_t {
  kSeiNone = 0,
  kSeiFrameInfo = 1,
  kSeiUserData = 2,
  kSeiOther = 3,
};

using SeiRecords = std::map<uint32_t, std::vector<uint8_t>>;
using SeiPayload = std::shared_ptr<std::vector<uint8_t>>;

struct RecentFrameInfo {
  int32_t video_fps = 0;
  int64_t video_pts = 0;
  int32_t tag = 0;
  int32_t audio_sr = 0;
  int32_t audio_profile = 0;
  int64_t audio_pts = 0;
  int32_t audio_len = 0;
  std::shared_ptr<std::vector<uint8_t>> audio_sig;
};

// Writes one SEI NAL unit (start code, header 06, payload type 5, size,
// identifier, escaped payload, 80) and records its fragment: the octets
// written, or 0 when `skip` is set.
size_t AppendSeiNal(StreamMemory* memory,
                    const uint8_t* payload,
                    size_t length,
                    bool skip,
                    bool frame_info);
// Appends [begin, end) with emulation prevention.
void WriteSeiEscaped(StreamMemory* memory,
                     const uint8_t* begin,
                     const uint8_t* end);

std::vector<uint8_t> SerializeSeiRecords(const SeiRecords& records);
// Records until the data ends, a value runs past it or a key repeats.
SeiRecords ParseSeiRecords(const uint8_t* data, size_t length);

std::pair<int32_t, std::vector<uint8_t>> ParseSeiNal(const uint8_t* nal,
                                                     size_t length,
                                                     uint8_t codec_type);
bool ParseSeiMessages(SeiPayload* user_data,
                      SeiPayload* frame_info,
                      std::list<std::vector<uint8_t>>* others,
                      const uint8_t* frame,
                      size_t length,
                      uint8_t codec_type);

// The digest of the frame's units from the first start code up to (not
// including) its frame-information SEI.
std::vector<uint8_t> GetEncodedFrameHash(const NBREncodedVideoInfo& info,
                                         const StreamMemory& memory,
                                         int32_t hash_type);

bool ParseRecentFrameInfo(const std::list<std::vector<uint8_t>>& others,
                          RecentFrameInfo* info,
                          int32_t tag);
bool HexToOctets(const std::string& text,
                 int32_t count,
                 std::vector<uint8_t>* octets);
uint8_t HexDigitValue(char c);

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_NBR_VIDEO_SEI_UTILS_H_
