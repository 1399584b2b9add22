#include "media_engine/rtp_rtcp/rtp_header_extensions.h"

#include <string.h>

#include <cmath>

#include "media_engine/rtp_rtcp/byte_io.h"

namespace nbr {

bool IsExtensionRegistered(const RtpExtensionMap& map, RtpExtensionType type) {
  for (const auto& entry : map) {
    if (entry.first == type)
      return true;
  }
  return false;
}

uint8_t RtpExtensionIdOf(const RtpExtensionMap& map, RtpExtensionType type) {
  for (const auto& entry : map) {
    if (entry.first == type)
      return entry.second;
  }
  return 0;
}

bool VideoSendTiming::operator==(const VideoSendTiming& o) const {
  return flags == o.flags && encode_start_delta_ms == o.encode_start_delta_ms &&
         encode_finish_delta_ms == o.encode_finish_delta_ms &&
         packetization_finish_delta_ms == o.packetization_finish_delta_ms &&
         pacer_exit_delta_ms == o.pacer_exit_delta_ms &&
         network_timestamp_delta_ms == o.network_timestamp_delta_ms &&
         network2_timestamp_delta_ms == o.network2_timestamp_delta_ms;
}

bool TransmissionOffsetExtension::Parse(const uint8_t* data,
                                        size_t size,
                                        int32_t* value) {
  if (size != kValueSize)
    return false;
  uint32_t raw = ReadBe24(data);
  *value = (raw & 0x800000) ? static_cast<int32_t>(raw) - 0x1000000
                            : static_cast<int32_t>(raw);
  return true;
}

bool TransmissionOffsetExtension::Write(uint8_t* data,
                                        size_t size,
                                        int32_t value) {
  if (size != kValueSize)
    return false;
  WriteBe24(data, static_cast<uint32_t>(value) & 0xFFFFFF);
  return true;
}

bool AudioLevelExtension::Parse(const uint8_t* data,
                                size_t size,
                                bool* voice_activity,
                                uint8_t* level) {
  if (size != kValueSize)
    return false;
  *voice_activity = (data[0] & 0x80) != 0;
  *level = data[0] & 0x7F;
  return true;
}

bool AudioLevelExtension::Write(uint8_t* data,
                                size_t size,
                                bool voice_activity,
                                uint8_t level) {
  if (size != kValueSize)
    return false;
  data[0] = static_cast<uint8_t>((voice_activity ? 0x80 : 0) | (level & 0x7F));
  return true;
}

bool AbsoluteSendTimeExtension::Parse(const uint8_t* data,
                                      size_t size,
                                      uint32_t* value) {
  if (size != kValueSize)
    return false;
  *value = ReadBe24(data);
  return true;
}

bool AbsoluteSendTimeExtension::Write(uint8_t* data,
                                      size_t size,
                                      uint32_t value) {
  if (size != kValueSize)
    return false;
  WriteBe24(data, value & 0xFFFFFF);
  return true;
}

bool VideoOrientationExtension::Parse(const uint8_t* data,
                                      size_t size,
                                      int32_t* degrees) {
  if (size != kValueSize)
    return false;
  *degrees = (data[0] & 3) * 90;
  return true;
}

bool VideoOrientationExtension::Write(uint8_t* data,
                                      size_t size,
                                      int32_t degrees) {
  if (size != kValueSize)
    return false;
  data[0] = degrees == 90 ? 1 : degrees == 180 ? 2 : degrees == 270 ? 3 : 0;
  return true;
}

bool TransportSequenceNumberExtension::Parse(const uint8_t* data,
                                             size_t size,
                                             uint16_t* value) {
  if (size != kValueSize)
    return false;
  *value = ReadBe16(data);
  return true;
}

bool TransportSequenceNumberExtension::Write(uint8_t* data,
                                             size_t size,
                                             uint16_t value) {
  if (size != kValueSize)
    return false;
  WriteBe16(data, value);
  return true;
}

bool PlayoutDelayExtension::Parse(const uint8_t* data,
                                  size_t size,
                                  PlayoutDelay* value) {
  if (size != kValueSize)
    return false;
  uint32_t raw = ReadBe24(data);
  int32_t min_ms = static_cast<int32_t>(raw >> 12) * 10;
  int32_t max_ms = static_cast<int32_t>(raw & 0xFFF) * 10;
  if (max_ms < min_ms)
    return false;
  value->min_ms = min_ms;
  value->max_ms = max_ms;
  return true;
}

bool PlayoutDelayExtension::Write(uint8_t* data,
                                  size_t size,
                                  const PlayoutDelay& value) {
  if (size != kValueSize)
    return false;
  uint32_t min_units = static_cast<uint32_t>(value.min_ms / 10) & 0xFFF;
  uint32_t max_units = static_cast<uint32_t>(value.max_ms / 10) & 0xFFF;
  WriteBe24(data, (min_units << 12) | max_units);
  return true;
}

bool VideoContentTypeExtension::Parse(const uint8_t* data,
                                      size_t size,
                                      uint8_t* value) {
  if (size != kValueSize || data[0] >= 64)
    return false;
  *value = data[0];
  return true;
}

bool VideoContentTypeExtension::Write(uint8_t* data,
                                      size_t size,
                                      uint8_t value) {
  if (size != kValueSize)
    return false;
  data[0] = value;
  return true;
}

bool VideoTimingExtension::Parse(const uint8_t* data,
                                 size_t size,
                                 VideoSendTiming* value) {
  size_t offset;
  uint8_t flags;
  if (size == kValueSize) {
    flags = data[0];
    offset = 1;
  } else if (size == kValueSize - 1) {
    flags = 0;
    offset = 0;
  } else {
    return false;
  }
  value->flags = flags;
  value->encode_start_delta_ms = ReadBe16(data + offset);
  value->encode_finish_delta_ms = ReadBe16(data + offset + 2);
  value->packetization_finish_delta_ms = ReadBe16(data + offset + 4);
  value->pacer_exit_delta_ms = ReadBe16(data + offset + 6);
  value->network_timestamp_delta_ms = ReadBe16(data + offset + 8);
  value->network2_timestamp_delta_ms = ReadBe16(data + offset + 10);
  return true;
}

bool VideoTimingExtension::Write(uint8_t* data,
                                 size_t size,
                                 const VideoSendTiming& value) {
  if (size != kValueSize)
    return false;
  data[0] = value.flags;
  WriteBe16(data + 1, value.encode_start_delta_ms);
  WriteBe16(data + 3, value.encode_finish_delta_ms);
  WriteBe16(data + 5, value.packetization_finish_delta_ms);
  WriteBe16(data + 7, value.pacer_exit_delta_ms);
  WriteBe16(data + 9, value.network_timestamp_delta_ms);
  WriteBe16(data + 11, value.network2_timestamp_delta_ms);
  return true;
}

bool Uint32Extension::Parse(const uint8_t* data, size_t size, uint32_t* value) {
  if (size != kValueSize)
    return false;
  *value = ReadBe32(data);
  return true;
}

bool Uint32Extension::Write(uint8_t* data, size_t size, uint32_t value) {
  if (size != kValueSize)
    return false;
  WriteBe32(data, value);
  return true;
}

bool CompositionTimeExtension::Parse(const uint8_t* data,
                                     size_t size,
                                     uint32_t* value) {
  if (size != kValueSize)
    return false;
  *value = ReadBe24(data);
  return true;
}

bool CompositionTimeExtension::Write(uint8_t* data,
                                     size_t size,
                                     uint32_t value) {
  if (size != kValueSize)
    return false;
  WriteBe24(data, value & 0xFFFFFF);
  return true;
}

bool StreamIdExtension::Parse(const uint8_t* data,
                              size_t size,
                              std::string* value) {
  if (size == 0 || data[0] == 0 || size > kRtpStreamIdMaxLength)
    return false;
  const uint8_t* end = static_cast<const uint8_t*>(memchr(data, 0, size));
  size_t length = end ? static_cast<size_t>(end - data) : size;
  value->assign(reinterpret_cast<const char*>(data), length);
  return true;
}

bool StreamIdExtension::ParseToArray(const uint8_t* data,
                                     size_t size,
                                     char (&value)[kRtpStreamIdMaxLength]) {
  // A value that fills the whole array leaves no room for the terminator.
  if (size == 0 || data[0] == 0 || size >= kRtpStreamIdMaxLength)
    return false;
  memcpy(value, data, size);
  value[size] = 0;
  return true;
}

bool StreamIdExtension::Write(uint8_t* data,
                              size_t size,
                              const std::string& value) {
  if (value.empty() || value.size() > kRtpStreamIdMaxLength ||
      size != value.size())
    return false;
  memcpy(data, value.data(), size);
  return true;
}

bool FrameSequenceRangeExtension::Parse(const uint8_t* data,
                                        size_t size,
                                        FrameSequenceRange* value) {
  if (size != kValueSize)
    return false;
  value->first_sequence_number = ReadBe16(data);
  value->last_sequence_number = ReadBe16(data + 2);
  return true;
}

bool FrameSequenceRangeExtension::Write(uint8_t* data,
                                        size_t size,
                                        const FrameSequenceRange& value) {
  if (size != kValueSize)
    return false;
  WriteBe16(data, value.first_sequence_number);
  WriteBe16(data + 2, value.last_sequence_number);
  return true;
}

bool FrameTypeExtension::Parse(const uint8_t* data,
                               size_t size,
                               uint8_t* value) {
  if (size != kValueSize)
    return false;
  *value = data[0];
  return true;
}

bool FrameTypeExtension::Write(uint8_t* data, size_t size, uint8_t value) {
  if (size != kValueSize)
    return false;
  data[0] = value;
  return true;
}

bool StreamSyncInfoExtension::Parse(const uint8_t* data,
                                    size_t size,
                                    std::string* value) {
  if (size == 0 || size > 255)
    return false;
  value->assign(reinterpret_cast<const char*>(data), size);
  return true;
}

bool StreamSyncInfoExtension::Write(uint8_t* data,
                                    size_t size,
                                    const std::string& value) {
  if (value.empty() || value.size() > 255 || size != value.size())
    return false;
  memcpy(data, value.data(), size);
  return true;
}

bool StreamEventSessionIdExtension::Parse(const uint8_t* data,
                                          size_t size,
                                          uint16_t* value) {
  if (size != kValueSize)
    return false;
  *value = ReadBe16(data);
  return true;
}

bool StreamEventSessionIdExtension::Write(uint8_t* data,
                                          size_t size,
                                          uint16_t value) {
  if (size != kValueSize)
    return false;
  WriteBe16(data, value);
  return true;
}

namespace {

void StreamStartReadGroup(const uint8_t* p, StreamStartInfoGroup* group) {
  group->value_a = ReadBe32(p);
  group->value_b = ReadBe32(p + 4);
  group->bits_a = p[8] >> 5;
  group->bits_b = (p[8] >> 2) & 7;
  group->bits_c = p[8] & 3;
}

void StreamStartWriteGroup(uint8_t* p, const StreamStartInfoGroup& group) {
  WriteBe32(p, group.value_a);
  WriteBe32(p + 4, group.value_b);
  p[8] = static_cast<uint8_t>(((group.bits_a & 7) << 5) |
                              ((group.bits_b & 7) << 2) | (group.bits_c & 3));
}

}  // namespace

bool StreamStartInfoExtension::Parse(const uint8_t* data,
                                     size_t size,
                                     StreamStartInfo* value) {
  if (size < kValueSize)
    return false;
  StreamStartReadGroup(data, &value->first);
  StreamStartReadGroup(data + 9, &value->second);
  return true;
}

bool StreamStartInfoExtension::Write(uint8_t* data,
                                     size_t size,
                                     const StreamStartInfo& value) {
  if (size != kValueSize)
    return false;
  StreamStartWriteGroup(data, value.first);
  StreamStartWriteGroup(data + 9, value.second);
  return true;
}

HdrMetadata HdrMetadataFromValues(const ColorSpaceHdrValues& values) {
  float floats[12] = {values.luminance_max,
                      values.luminance_min,
                      values.primaries[0],
                      values.primaries[1],
                      values.primaries[2],
                      values.primaries[3],
                      values.primaries[4],
                      values.primaries[5],
                      values.white_point[0],
                      values.white_point[1],
                      values.max_content_light_level,
                      values.max_frame_average_light_level};
  HdrMetadata metadata;
  static_assert(sizeof(floats) == sizeof(metadata.octets), "12 floats");
  memcpy(metadata.octets.data(), floats, sizeof(floats));
  return metadata;
}

ColorSpaceHdrValues HdrValuesFromMetadata(const HdrMetadata& metadata) {
  float floats[12];
  memcpy(floats, metadata.octets.data(), sizeof(floats));
  ColorSpaceHdrValues values;
  values.luminance_max = floats[0];
  values.luminance_min = floats[1];
  for (int i = 0; i < 6; ++i)
    values.primaries[i] = floats[2 + i];
  values.white_point[0] = floats[8];
  values.white_point[1] = floats[9];
  values.max_content_light_level = floats[10];
  values.max_frame_average_light_level = floats[11];
  return values;
}

bool ColorSpaceExtension::Parse(const uint8_t* data,
                                size_t size,
                                VideoColorSpace* value) {
  if (size != kValueSizeWithoutHdr && size != kValueSizeWithHdr)
    return false;
  VideoColorSpace parsed;
  if (!parsed.set_primaries(data[0]) || !parsed.set_transfer(data[1]) ||
      !parsed.set_matrix(data[2]) || !parsed.set_range((data[3] >> 4) & 3) ||
      !parsed.set_chroma_siting_horizontal((data[3] >> 2) & 3) ||
      !parsed.set_chroma_siting_vertical(data[3] & 3)) {
    return false;
  }
  if (size == kValueSizeWithHdr) {
    const uint8_t* p = data + 4;
    ColorSpaceHdrValues hdr;
    hdr.luminance_max = ReadBe16(p);
    hdr.luminance_min = ReadBe16(p + 2) / 10000.0f;
    for (int i = 0; i < 6; ++i)
      hdr.primaries[i] = ReadBe16(p + 4 + 2 * i) / 50000.0f;
    hdr.white_point[0] = ReadBe16(p + 16) / 50000.0f;
    hdr.white_point[1] = ReadBe16(p + 18) / 50000.0f;
    hdr.max_content_light_level = ReadBe16(p + 20);
    hdr.max_frame_average_light_level = ReadBe16(p + 22);
    bool valid = hdr.max_content_light_level <= 20000 &&
                 hdr.max_frame_average_light_level <= 20000 &&
                 hdr.luminance_max <= 20000 && hdr.luminance_min <= 5;
    for (int i = 0; i < 6; ++i)
      valid = valid && hdr.primaries[i] <= 1;
    valid = valid && hdr.white_point[0] <= 1 && hdr.white_point[1] <= 1;
    if (!valid)
      return false;
    HdrMetadata metadata = HdrMetadataFromValues(hdr);
    parsed.set_hdr_metadata(&metadata);
  } else {
    parsed.set_hdr_metadata(nullptr);
  }
  *value = parsed;
  return true;
}

size_t ColorSpaceExtension::ValueSize(const VideoColorSpace& value) {
  return value.hdr_metadata() ? kValueSizeWithHdr : kValueSizeWithoutHdr;
}

bool ColorSpaceExtension::Write(uint8_t* data,
                                size_t size,
                                const VideoColorSpace& value) {
  if (size != ValueSize(value))
    return false;
  data[0] = value.primaries();
  data[1] = value.transfer();
  data[2] = value.matrix();
  data[3] = static_cast<uint8_t>(((value.range() & 3) << 4) |
                                 ((value.chroma_siting_horizontal() & 3) << 2) |
                                 (value.chroma_siting_vertical() & 3));
  if (value.hdr_metadata()) {
    ColorSpaceHdrValues hdr = HdrValuesFromMetadata(*value.hdr_metadata());
    auto put = [](uint8_t* p, float v, float scale) {
      long rounded = std::lround(v * scale);
      if (rounded < 0)
        rounded = 0;
      if (rounded > 0xFFFF)
        rounded = 0xFFFF;
      WriteBe16(p, static_cast<uint16_t>(rounded));
    };
    uint8_t* p = data + 4;
    put(p, hdr.luminance_max, 1);
    put(p + 2, hdr.luminance_min, 10000);
    for (int i = 0; i < 6; ++i)
      put(p + 4 + 2 * i, hdr.primaries[i], 50000);
    put(p + 16, hdr.white_point[0], 50000);
    put(p + 18, hdr.white_point[1], 50000);
    put(p + 20, hdr.max_content_light_level, 1);
    put(p + 22, hdr.max_frame_average_light_level, 1);
  }
  return true;
}

bool FrameMarkingExtension::Parse(const uint8_t* data,
                                  size_t size,
                                  NBRVideoFrameDescriptor* value) {
  if (size != kShortSize && size != kLongSize)
    return false;
  NBRVideoFrameDescriptor out = *value;
  uint8_t first = data[0];
  out.from_frame_marking = true;
  out.start_of_frame = (first & 0x80) != 0;
  out.end_of_frame = (first & 0x40) != 0;
  bool independent = (first & 0x20) != 0;
  if (independent)
    out.descriptor_kind = 4;
  if (size == kShortSize) {
    out.temporal_layer_id = 255;
    out.layer_id = 255;
    *value = out;
    return true;
  }
  out.frame_flag_b = true;
  uint8_t tid = first & 7;
  uint8_t layer_id = data[1];
  uint8_t pattern = data[9];
  // Temporal ids above 3 are not produced by our packetizer.
  if ((layer_id != 255 && layer_id > 4) || pattern > 2 || tid > 3)
    return false;
  int64_t x = data[2];
  bool sync = (first & 0x08) != 0;
  int64_t frame;
  if (pattern == 0) {
    frame = x;
  } else if (pattern == 1) {
    frame = 2 * x + (tid == 0 ? 0 : 1);
  } else if (sync) {
    static const int kSyncOffset[4] = {0, 2, 1, 3};
    frame = 4 * x + kSyncOffset[tid];
  } else {
    frame = (independent || tid == 0) ? 4 * x : 4 * x + 3;
  }
  out.temporal_layer_id = tid;
  out.layer_id = layer_id;
  out.frame_number = frame;
  out.pattern_size = pattern;
  out.marking_counters[0] = ReadBe16(data + 3);
  out.marking_counters[1] = ReadBe16(data + 5);
  out.marking_counters[2] = ReadBe16(data + 7);
  out.has_sequence_number = false;
  *value = out;
  return true;
}

size_t FrameMarkingExtension::ValueSize(const NBRVideoFrameDescriptor& value) {
  return (value.temporal_layer_id == 255 && value.layer_id == 255) ? kShortSize
                                                                   : kLongSize;
}

bool FrameMarkingExtension::Write(uint8_t* data,
                                  size_t size,
                                  const NBRVideoFrameDescriptor& value) {
  if (size != ValueSize(value))
    return false;
  if (value.layer_id != 255 && value.layer_id > 4)
    return false;
  bool independent = value.descriptor_kind == 4 || value.descriptor_kind == 5;
  uint8_t tid = independent || value.temporal_layer_id == 255
                    ? 0
                    : (value.temporal_layer_id & 7);
  uint8_t first = static_cast<uint8_t>((value.start_of_frame ? 0x80 : 0) |
                                       (value.end_of_frame ? 0x40 : 0) |
                                       (independent ? 0x20 : 0));
  if (size == kShortSize) {
    data[0] = first;
    return true;
  }
  uint8_t m = value.pattern_size & 3;
  int64_t period = int64_t{1} << m;
  int64_t phase = ((value.frame_number % period) + period) % period;
  if (tid != 0 && m >= phase)
    first |= 0x08;
  first |= tid;
  data[0] = first;
  data[1] = value.layer_id;
  data[2] = static_cast<uint8_t>(value.frame_number >> m);
  WriteBe16(data + 3, value.marking_counters[0]);
  WriteBe16(data + 5, value.marking_counters[1]);
  WriteBe16(data + 7, value.marking_counters[2]);
  data[9] = m;
  return true;
}

namespace {

// Reads a kind-1 list of 7-bit values; false when it runs past the end.
bool FrameDescriptorReadList(const uint8_t* data,
                             size_t size,
                             size_t* pos,
                             std::vector<uint8_t>* list) {
  list->clear();
  while (*pos < size) {
    uint8_t octet = data[(*pos)++];
    list->push_back(octet >> 1);
    if ((octet & 1) == 0)
      return true;
  }
  return false;
}

size_t FrameDescriptorGroups(uint64_t number) {
  size_t groups = 0;
  while (number != 0) {
    ++groups;
    number >>= 7;
  }
  return groups;
}

void FrameDescriptorWriteList(uint8_t* data,
                              size_t* pos,
                              const std::vector<uint8_t>& list) {
  for (size_t i = 0; i < list.size(); ++i) {
    uint8_t more = i + 1 < list.size() ? 1 : 0;
    data[(*pos)++] = static_cast<uint8_t>(((list[i] & 0x7F) << 1) | more);
  }
}

}  // namespace

bool FrameDescriptorExtension::Parse(const uint8_t* data,
                                     size_t size,
                                     NBRVideoFrameDescriptor* value) {
  if (size == 0)
    return false;
  NBRVideoFrameDescriptor out = *value;
  uint8_t first = data[0];
  out.from_frame_marking = false;
  out.start_of_frame = (first & 0x80) != 0;
  out.frame_flag_a = (first & 0x40) != 0;
  out.frame_flag_b = (first & 0x10) != 0;
  out.temporal_layer_id = (first >> 2) & 3;
  out.layer_id = first & 3;
  size_t pos = 1;
  if (out.start_of_frame) {
    if (size < 3)
      return false;
    uint16_t field = ReadBe16(data + 1);
    pos = 3;
    out.frame_flag_c = (field & 0x8000) != 0;
    uint8_t kind =
        static_cast<uint8_t>(((first & 0x20) ? 4 : 0) | ((field >> 12) & 3));
    out.frame_number = field & 0x0FFF;
    out.descriptor_kind = kind;
    switch (kind) {
      case 0:
      case 4:
        break;
      case 1:
        if (!FrameDescriptorReadList(data, size, &pos, &out.kind1_list))
          return false;
        break;
      case 2: {
        uint64_t number = 0;
        bool done = false;
        size_t groups = 0;
        while (pos < size && !done) {
          uint8_t octet = data[pos++];
          number = (number << 7) | (octet >> 1);
          done = (octet & 1) == 0;
          if (++groups > 9)
            return false;
        }
        if (!done)
          return false;
        out.kind2_number = number;
        break;
      }
      case 5: {
        if (pos >= size)
          return false;
        size_t count = data[pos++];
        out.kind5_lists.assign(count, {});
        for (size_t i = 0; i < count; ++i) {
          if (!FrameDescriptorReadList(data, size, &pos, &out.kind5_lists[i]))
            return false;
        }
        break;
      }
      default:
        return false;
    }
  }
  if (pos == size) {
    out.has_sequence_number = false;
  } else if (pos + 2 == size) {
    out.has_sequence_number = true;
    out.sequence_number = ReadBe16(data + pos);
  } else {
    return false;
  }
  *value = out;
  return true;
}

size_t FrameDescriptorExtension::ValueSize(const NBRVideoFrameDescriptor& value,
                                           bool with_sequence_number) {
  size_t size = 1;
  if (value.start_of_frame) {
    switch (value.descriptor_kind) {
      case 0:
      case 4:
        size = 3;
        break;
      case 1:
        if (value.kind1_list.empty())
          return 0;
        size = 3 + value.kind1_list.size();
        break;
      case 2:
        if (value.kind2_number == 0)
          return 0;
        size = 3 + FrameDescriptorGroups(value.kind2_number);
        break;
      case 5: {
        if (value.kind5_lists.size() > 255)
          return 0;
        size = 4;
        for (const auto& list : value.kind5_lists) {
          if (list.empty())
            return 0;
          size += list.size();
        }
        break;
      }
      default:
        return 0;
    }
  }
  return size + (with_sequence_number ? 2 : 0);
}

bool FrameDescriptorExtension::Write(uint8_t* data,
                                     size_t size,
                                     const NBRVideoFrameDescriptor& value,
                                     bool with_sequence_number) {
  size_t expected = ValueSize(value, with_sequence_number);
  if (expected == 0 || size != expected)
    return false;
  uint8_t kind = value.descriptor_kind;
  data[0] = static_cast<uint8_t>(
      (value.start_of_frame ? 0x80 : 0) | (value.frame_flag_a ? 0x40 : 0) |
      ((kind & 4) ? 0x20 : 0) | (value.frame_flag_b ? 0x10 : 0) |
      ((value.temporal_layer_id & 3) << 2) | (value.layer_id & 3));
  size_t pos = 1;
  if (value.start_of_frame) {
    uint16_t field = static_cast<uint16_t>((value.frame_flag_c ? 0x8000 : 0) |
                                           ((kind & 3) << 12) |
                                           (value.frame_number & 0x0FFF));
    WriteBe16(data + 1, field);
    pos = 3;
    if (kind == 1) {
      FrameDescriptorWriteList(data, &pos, value.kind1_list);
    } else if (kind == 2) {
      size_t groups = FrameDescriptorGroups(value.kind2_number);
      for (size_t i = 0; i < groups; ++i) {
        uint8_t group = static_cast<uint8_t>(
            (value.kind2_number >> (7 * (groups - 1 - i))) & 0x7F);
        data[pos++] = static_cast<uint8_t>((group << 1) | (i + 1 < groups));
      }
    } else if (kind == 5) {
      data[pos++] = static_cast<uint8_t>(value.kind5_lists.size());
      for (const auto& list : value.kind5_lists)
        FrameDescriptorWriteList(data, &pos, list);
    }
  }
  if (with_sequence_number)
    WriteBe16(data + pos, value.sequence_number);
  return true;
}

}  // namespace nbr
