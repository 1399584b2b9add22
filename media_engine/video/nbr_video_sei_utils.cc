#include "media_engine/video/nbr_video_sei_utils.h"

#include <string.h>

#include "base/rtc/json.h"
#include "base/rtc/logging.h"
#include "media_engine/context/nbr_payload_type_allocator.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/video/nbr_get_hash.h"
#include "media_engine/video/nbr_nalu.h"
#include "media_engine/video/nbr_video_stream_memory.h"

namespace nbr {

namespace {

constexpr uint8_t kSeiFrameInfoId[16] = {0x6d, 0xa7, 0x35, 0xbe, 0x67, 0x5a,
                                         0x48, 0x01, 0xaa, 0x59, 0x3f, 0xa4,
                                         0xc2, 0xc7, 0x13, 0x55};
constexpr uint8_t kSeiUserDataId[16] = {0x6d, 0xa7, 0x35, 0xbe, 0x67, 0x5a,
                                        0x48, 0x01, 0xaa, 0x59, 0x3f, 0xa4,
                                        0xc2, 0xc7, 0x13, 0x54};

// 0xFF per full 255, then the remainder.
void SeiAppendFfCoded(uint64_t value, std::vector<uint8_t>* out) {
  while (value >= 255) {
    out->push_back(0xFF);
    value -= 255;
  }
  out->push_back(static_cast<uint8_t>(value));
}

// Reads an 0xFF-coded value at *pos; false when the data ends inside it.
bool SeiReadFfCoded(const uint8_t* data,
                    size_t length,
                    size_t* pos,
                    uint64_t* value) {
  uint64_t sum = 0;
  while (*pos < length && data[*pos] == 0xFF) {
    sum += 255;
    ++*pos;
  }
  if (*pos >= length)
    return false;
  sum += data[(*pos)++];
  *value = sum;
  return true;
}

bool SeiCodecKnown(uint8_t codec_type) {
  return codec_type == 0 || codec_type == 1 || codec_type == 5;
}

}  // namespace

void WriteSeiEscaped(StreamMemory* memory,
                     const uint8_t* begin,
                     const uint8_t* end) {
  if (memory == nullptr || begin == nullptr || end <= begin)
    return;
  const uint8_t* p = begin;
  for (int i = 0; i < 2 && p < end; ++i)
    memory->push_back(*p++);
  for (; p < end; ++p) {
    const size_t n = memory->size();
    if (*p <= 3 && n >= 2 && memory->data()[n - 1] == 0 &&
        memory->data()[n - 2] == 0) {
      memory->push_back(0x03);
    }
    memory->push_back(*p);
  }
}

size_t AppendSeiNal(StreamMemory* memory,
                    const uint8_t* payload,
                    size_t length,
                    bool skip,
                    bool frame_info) {
  if (skip || memory == nullptr || !memory->has_buffer())
    return 0;
  const size_t start = memory->size();
  std::vector<uint8_t> head = {0, 0, 0, 1, 0x06, 0x05};
  SeiAppendFfCoded(16 + static_cast<uint64_t>(length), &head);
  const uint8_t* id = frame_info ? kSeiFrameInfoId : kSeiUserDataId;
  head.insert(head.end(), id, id + 16);
  memory->append(head.data(), head.size());
  if (payload != nullptr)
    WriteSeiEscaped(memory, payload, payload + length);
  memory->push_back(0x80);
  memory->zero_padding();
  const size_t written = memory->size() - start;
  memory->add_fragment(start + 4, written - 4);
  return written;
}

std::vector<uint8_t> SerializeSeiRecords(const SeiRecords& records) {
  std::vector<uint8_t> out;
  for (const auto& record : records) {
    if (record.first == 0)
      continue;
    SeiAppendFfCoded(record.first, &out);
    SeiAppendFfCoded(record.second.size(), &out);
    out.insert(out.end(), record.second.begin(), record.second.end());
  }
  return out;
}

SeiRecords ParseSeiRecords(const uint8_t* data, size_t length) {
  SeiRecords records;
  if (data == nullptr)
    return records;
  size_t pos = 0;
  while (length - pos >= 2) {
    uint64_t key = 0, size = 0;
    if (!SeiReadFfCoded(data, length, &pos, &key) ||
        !SeiReadFfCoded(data, length, &pos, &size) || key > UINT32_MAX) {
      break;
    }
    if (records.count(static_cast<uint32_t>(key)) != 0 || size > length - pos) {
      break;
    }
    records[static_cast<uint32_t>(key)].assign(data + pos, data + pos + size);
    pos += size;
  }
  return records;
}

std::pair<int32_t, std::vector<uint8_t>> ParseSeiNal(const uint8_t* nal,
                                                     size_t length,
                                                     uint8_t codec_type) {
  std::pair<int32_t, std::vector<uint8_t>> none(kSeiNone, {});
  if (nal == nullptr)
    return none;
  size_t header = 0;
  if (codec_type == 0) {
    if (length < 4 || (nal[0] & 0x1F) != 6)
      return none;
    header = 1;
  } else if (codec_type == 1 || codec_type == 5) {
    const uint8_t type = (nal[0] >> 1) & 0x3F;
    if (length < 5 || (type != 39 && type != 40))
      return none;
    header = 2;
  } else {
    return none;
  }
  const std::vector<uint8_t> rbsp = ParseRbsp(nal + header, length - header);
  if (rbsp.size() <= 2 || (rbsp[0] != 100 && rbsp[0] != 5))
    return none;
  size_t pos = 1;
  uint64_t size = 0;
  if (!SeiReadFfCoded(rbsp.data(), rbsp.size(), &pos, &size) ||
      size >= rbsp.size() - pos) {
    return none;
  }
  const uint8_t* payload = rbsp.data() + pos;
  if (size >= 16) {
    if (memcmp(payload, kSeiFrameInfoId, 16) == 0)
      return {kSeiFrameInfo,
              std::vector<uint8_t>(payload + 16, payload + size)};
    if (memcmp(payload, kSeiUserDataId, 16) == 0)
      return {kSeiUserData, std::vector<uint8_t>(payload + 16, payload + size)};
  }
  return {kSeiOther, std::vector<uint8_t>(payload, payload + size)};
}

bool ParseSeiMessages(SeiPayload* user_data,
                      SeiPayload* frame_info,
                      std::list<std::vector<uint8_t>>* others,
                      const uint8_t* frame,
                      size_t length,
                      uint8_t codec_type) {
  if (!SeiCodecKnown(codec_type)) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "unknown codec standard: " << VideoCodecTypeName(codec_type);
    return false;
  }
  bool found = false;
  for (const NaluIndex& index : FindNaluIndices(frame, length)) {
    auto parsed = ParseSeiNal(frame + index.payload_start_offset,
                              index.payload_size, codec_type);
    switch (parsed.first) {
      case kSeiFrameInfo:
        if (frame_info)
          *frame_info =
              std::make_shared<std::vector<uint8_t>>(std::move(parsed.second));
        found = true;
        break;
      case kSeiUserData:
        if (user_data)
          *user_data =
              std::make_shared<std::vector<uint8_t>>(std::move(parsed.second));
        found = true;
        break;
      case kSeiOther:
        if (others)
          others->push_back(std::move(parsed.second));
        found = true;
        break;
      default:
        break;
    }
  }
  return found;
}

std::vector<uint8_t> GetEncodedFrameHash(const NBREncodedVideoInfo& info,
                                         const StreamMemory& memory,
                                         int32_t hash_type) {
  if (!SeiCodecKnown(info.codec_type)) {
    RTC_LOG_M(LM_VIDEO, LS_ERROR)
        << "unknown codec standard: " << VideoCodecTypeName(info.codec_type);
    return {};
  }
  if (!memory.has_buffer())
    return {};
  const uint8_t* data = memory.data();
  const std::vector<NaluIndex> units = FindNaluIndices(data, memory.size());
  if (units.empty())
    return {};
  const size_t begin = units.front().start_offset;
  size_t end = begin;
  for (const NaluIndex& unit : units) {
    const uint8_t* nal = data + unit.payload_start_offset;
    const bool sei = unit.payload_size > 0 &&
                     (info.codec_type == 0 ? (nal[0] & 0x1F) == 6
                                           : (((nal[0] >> 1) & 0x3F) == 39 ||
                                              ((nal[0] >> 1) & 0x3F) == 40));
    if (sei && ParseSeiNal(nal, unit.payload_size, info.codec_type).first ==
                   kSeiFrameInfo) {
      break;
    }
    if (unit.start_offset == end)
      end = unit.payload_start_offset + unit.payload_size;
  }
  if (end == begin)
    return {};
  return ComputeHash(data + begin, end - begin, hash_type);
}

uint8_t HexDigitValue(char c) {
  if (c >= '0' && c <= '9')
    return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F')
    return static_cast<uint8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f')
    return static_cast<uint8_t>(c - 'a' + 10);
  return 0;
}

bool HexToOctets(const std::string& text,
                 int32_t count,
                 std::vector<uint8_t>* octets) {
  if (octets == nullptr)
    return false;
  if (count <= 0 || text.empty())
    return true;
  size_t i = 0;
  for (int32_t written = 0; written < count && i < text.size(); ++written) {
    if (i + 1 >= text.size())
      return false;
    const uint8_t octet = static_cast<uint8_t>(HexDigitValue(text[i]) << 4 |
                                               HexDigitValue(text[i + 1]));
    if (static_cast<size_t>(written) < octets->size())
      (*octets)[written] = octet;
    else
      octets->push_back(octet);
    i += 2;
  }
  return true;
}

bool ParseRecentFrameInfo(const std::list<std::vector<uint8_t>>& others,
                          RecentFrameInfo* info,
                          int32_t tag) {
  if (others.empty() || info == nullptr)
    return false;
  const std::string text(others.front().begin(), others.front().end());
  if (text.empty())
    return false;
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors) ||
      !root.isObject()) {
    return false;
  }
  Json::Value recent;
  if (!rtc::GetValueFromJsonObject(root, "recent_frame_info", &recent))
    return false;
  info->tag = tag;
  int value = 0;
  if (rtc::GetIntFromJsonObject(recent, "video_fps", &value))
    info->video_fps = value;
  if (rtc::GetIntFromJsonObject(recent, "video_pts", &value))
    info->video_pts = value;
  if (rtc::GetIntFromJsonObject(recent, "audio_sr", &value))
    info->audio_sr = value;
  std::string profile;
  if (rtc::GetStringFromJsonObject(recent, "audio_profile", &profile)) {
    if (profile == "LC")
      info->audio_profile = 2;
    else if (profile == "HE")
      info->audio_profile = 5;
    else if (profile == "HEv2")
      info->audio_profile = 29;
  }
  if (rtc::GetIntFromJsonObject(recent, "audio_pts", &value))
    info->audio_pts = value;
  if (rtc::GetIntFromJsonObject(recent, "audio_len", &value))
    info->audio_len = value;
  std::string signature;
  if (rtc::GetStringFromJsonObject(recent, "audio_sig", &signature)) {
    auto octets = std::make_shared<std::vector<uint8_t>>(20, 0);
    // A signature that does not fill its 20 octets is refused: a receiver
    // must not compare against zero-filled octets.
    if (signature.size() >= 40 && HexToOctets(signature, 20, octets.get()))
      info->audio_sig = octets;
  }
  return true;
}

}  // namespace nbr
