#include "base/media/nbr_aac_config.h"

#include <cstring>

namespace nbr {

namespace {

const int kSampleRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                            22050, 16000, 12000, 11025, 8000,  7350};
constexpr uint32_t kRateEscape = 15;

bool IsSbrType(int type) {
  return type == 5 || type == 29;
}

bool WriteObjectType(NbrBitWriter* writer, int type) {
  uint32_t value = type < 0 ? 0 : static_cast<uint32_t>(type);
  if (value < 32)
    return writer->WriteBits(value, 5);
  return writer->WriteBits(31, 5) && writer->WriteBits(value - 32, 6);
}

bool ReadObjectType(NbrBitReader* reader, int* type) {
  uint32_t value = 0;
  if (!reader->ReadBits(&value, 5))
    return false;
  if (value == 31) {
    uint32_t extended = 0;
    if (!reader->ReadBits(&extended, 6))
      return false;
    value = 32 + extended;
  }
  *type = static_cast<int>(value);
  return true;
}

int RateIndex(int rate) {
  if (rate == 0)
    return 13;
  for (size_t i = 0; i < sizeof(kSampleRates) / sizeof(kSampleRates[0]); ++i) {
    if (kSampleRates[i] == rate)
      return static_cast<int>(i);
  }
  return -1;
}

bool WriteSampleRate(NbrBitWriter* writer, int rate) {
  int index = RateIndex(rate);
  if (index >= 0)
    return writer->WriteBits(static_cast<uint32_t>(index), 4);
  return writer->WriteBits(kRateEscape, 4) &&
         writer->WriteBits(static_cast<uint32_t>(rate), 24);
}

bool ReadSampleRate(NbrBitReader* reader, int* rate) {
  uint32_t index = 0;
  if (!reader->ReadBits(&index, 4))
    return false;
  if (index == kRateEscape) {
    uint32_t value = 0;
    if (!reader->ReadBits(&value, 24))
      return false;
    *rate = static_cast<int>(value);
  } else if (index < sizeof(kSampleRates) / sizeof(kSampleRates[0])) {
    *rate = kSampleRates[index];
  } else {
    *rate = 0;
  }
  return true;
}

// Counts without a standard channel configuration are written as 0 (the
// layout would then come from a program config element).
uint32_t ChannelConfigOf(int channels) {
  if (channels >= 0 && channels <= 6)
    return static_cast<uint32_t>(channels);
  if (channels == 8)
    return 7;
  return 0;
}

int ChannelsOfConfig(uint32_t config) {
  if (config <= 6)
    return static_cast<int>(config);
  if (config == 7)
    return 8;
  return 0;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

}  // namespace

bool NbrWriteAudioSpecificConfig(NbrBitWriter* writer,
                                 const NbrAacConfig& config) {
  const int type = config.object_type;
  const bool sbr = IsSbrType(type);
  bool ok = WriteObjectType(writer, type);
  ok = ok && WriteSampleRate(writer,
                             sbr ? config.sample_rate / 2 : config.sample_rate);
  ok = ok &&
       writer->WriteBits(type == 29 ? 1 : ChannelConfigOf(config.channels), 4);
  if (sbr) {
    ok = ok && WriteSampleRate(writer, config.sample_rate);
    ok = ok && writer->WriteBits(2, 5);
  }
  // Frame length flag, depends on core coder, extension flag.
  ok = ok && writer->WriteBits(0, 3);
  if (sbr) {
    ok = ok && writer->WriteBits(695, 11) && writer->WriteBits(5, 5) &&
         writer->WriteBits(1, 1) && WriteSampleRate(writer, config.sample_rate);
  }
  if (type == 29)
    ok = ok && writer->WriteBits(1352, 11) && writer->WriteBits(1, 1);
  return ok;
}

bool NbrParseAudioSpecificConfig(NbrBitReader* reader, NbrAacConfig* config) {
  NbrAacConfig parsed;
  uint32_t channel_config = 0;
  if (!ReadObjectType(reader, &parsed.object_type) ||
      !ReadSampleRate(reader, &parsed.sample_rate) ||
      !reader->ReadBits(&channel_config, 4)) {
    return false;
  }
  parsed.channels = ChannelsOfConfig(channel_config);
  if (parsed.object_type == 29 && parsed.channels == 1)
    parsed.channels = 2;
  if (IsSbrType(parsed.object_type)) {
    int ignored_type = 0;
    if (!ReadSampleRate(reader, &parsed.sample_rate) ||
        !ReadObjectType(reader, &ignored_type)) {
      return false;
    }
  }
  *config = parsed;
  return true;
}

bool NbrMakeLatmConfigHex(std::string* out, const NbrAacConfig& config) {
  uint8_t buffer[32] = {0};
  NbrBitWriter writer(buffer, sizeof(buffer));
  writer.WriteBits(0, 1);  // audioMuxVersion
  writer.WriteBits(1, 1);  // allStreamsSameTimeFraming
  writer.WriteBits(0, 6);  // numSubFrames
  writer.WriteBits(0, 4);  // numProgram
  writer.WriteBits(0, 3);  // numLayer
  NbrWriteAudioSpecificConfig(&writer, config);
  writer.WriteBits(0, 3);  // frameLengthType
  writer.WriteBits(0, 8);  // latmBufferFullness
  writer.WriteBits(0, 1);  // otherDataPresent
  writer.WriteBits(0, 1);  // crcCheckPresent
  NbrEncodeWrittenHex(writer, out);
  return true;
}

bool NbrParseLatmConfigHex(const std::string& text, NbrAacConfig* config) {
  static constexpr size_t kMaxOctets = 1024;
  uint8_t buffer[kMaxOctets] = {0};
  NbrBitWriter writer(buffer, sizeof(buffer));
  if (!NbrDecodeHex(text, &writer))
    return false;
  NbrBitReader reader(buffer, sizeof(buffer));
  uint32_t mux_version = 0, same_framing = 0, sub_frames = 0, programs = 0;
  reader.ReadBits(&mux_version, 1);
  if (mux_version != 0)
    return false;
  reader.ReadBits(&same_framing, 1);
  reader.ReadBits(&sub_frames, 6);
  reader.ReadBits(&programs, 4);
  if (sub_frames != 0 && programs != 0)
    return false;
  uint32_t layers = 0;
  reader.ReadBits(&layers, 3);
  return NbrParseAudioSpecificConfig(&reader, config);
}

bool NbrDecodeHex(const std::string& text, NbrBitWriter* writer) {
  std::string digits;
  digits.reserve(text.size() + 1);
  for (char c : text)
    digits += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (digits.size() % 2)
    digits += '0';
  for (size_t i = 0; i < digits.size(); i += 2) {
    int high = HexValue(digits[i]);
    int low = HexValue(digits[i + 1]);
    if (high < 0 || low < 0)
      return false;
    // Input longer than the writer's room is cut; the rest is still checked.
    writer->WriteUInt8(static_cast<uint8_t>(high << 4 | low));
  }
  return true;
}

void NbrEncodeWrittenHex(const NbrBitWriter& writer, std::string* out) {
  static const char kDigits[] = "0123456789abcdef";
  uint64_t octets = 0;
  writer.GetPosition(&octets, nullptr);
  const uint8_t* data = writer.buffer();
  for (uint64_t i = 0; i < octets; ++i) {
    *out += kDigits[data[i] >> 4];
    *out += kDigits[data[i] & 0xF];
  }
}

int NbrMakeAacConfigData(const NbrAacConfig& config,
                         uint8_t* buffer,
                         size_t capacity) {
  if (!buffer)
    return 0;
  memset(buffer, 0, capacity);
  uint32_t index = 0, core_index = 0;
  if (config.sample_rate == 48000) {
    index = 3;
    core_index = 6;
  } else if (config.sample_rate == 44100) {
    index = 4;
    core_index = 7;
  } else {
    return 0;
  }
  if (config.channels != 1 && config.channels != 2)
    return 0;
  const int type = config.object_type;
  if (type == 29 && config.channels < 2)
    return 0;
  NbrBitWriter writer(buffer, capacity);
  if (type == 2) {
    bool ok = writer.WriteBits(2, 5) && writer.WriteBits(index, 4) &&
              writer.WriteBits(static_cast<uint32_t>(config.channels), 4) &&
              writer.WriteBits(0, 3);
    return ok ? 2 : 0;
  }
  if (type == 5 || type == 29) {
    uint32_t channel_config =
        type == 29 ? 1 : static_cast<uint32_t>(config.channels);
    bool ok = writer.WriteBits(static_cast<uint32_t>(type), 5) &&
              writer.WriteBits(core_index, 4) &&
              writer.WriteBits(channel_config, 4) &&
              writer.WriteBits(index, 4) && writer.WriteBits(2, 5) &&
              writer.WriteBits(0, 3) && writer.WriteBits(0, 7);
    return ok ? 4 : 0;
  }
  return 0;
}

}  // namespace nbr
