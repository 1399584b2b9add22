#include "media_engine/rtp_rtcp/sdes.h"

#include <string.h>

#include <utility>

#include "base/rtc/logging.h"
#include "media_engine/rtp_rtcp/byte_io.h"

namespace nbr {

namespace {

const uint8_t kSdesTerminatorType = 0;
const uint8_t kSdesCnameType = 1;

// SSRC, type, length, text and 1 to 4 zero octets up to a 32-bit boundary.
size_t SdesChunkSize(const Sdes::Chunk& chunk) {
  size_t chunk_payload_size = 4 + 1 + 1 + chunk.cname.size();
  size_t padding_size = 4 - (chunk_payload_size % 4);
  return chunk_payload_size + padding_size;
}

}  // namespace

bool Sdes::Parse(const CommonHeader& packet) {
  uint8_t number_of_chunks = packet.count();
  std::vector<Chunk> chunks;
  size_t block_length = kHeaderLength;

  if (packet.payload_size_bytes() % 4 != 0) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING)
        << "Invalid payload size " << packet.payload_size_bytes()
        << " bytes for a valid Sdes packet. Size should be multiple of 4 "
           "bytes";
  }
  const uint8_t* const payload_end =
      packet.payload() + packet.payload_size_bytes();
  const uint8_t* looking_at = packet.payload();
  chunks.reserve(number_of_chunks);
  size_t chunk_number = 0;
  while (chunks.size() < number_of_chunks) {
    ++chunk_number;
    if (payload_end - looking_at < 8) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << "Not enough space left for chunk #" << chunk_number;
      return false;
    }
    Chunk chunk;
    chunk.ssrc = ReadBe32(looking_at);
    looking_at += 4;
    bool cname_found = false;
    uint8_t item_type;
    while (looking_at < payload_end &&
           (item_type = *(looking_at++)) != kSdesTerminatorType) {
      if (looking_at >= payload_end) {
        RTC_LOG_M(LM_NETWORK, LS_WARNING)
            << "Unexpected end of packet while reading chunk #" << chunk_number
            << ". Expected to find size of the text.";
        return false;
      }
      uint8_t item_length = *(looking_at++);
      const size_t kTerminatorSize = 1;
      if (looking_at + item_length + kTerminatorSize > payload_end) {
        RTC_LOG_M(LM_NETWORK, LS_WARNING)
            << "Unexpected end of packet while reading chunk #" << chunk_number
            << ". Expected to find text of size "
            << static_cast<int>(item_length);
        return false;
      }
      if (item_type == kSdesCnameType) {
        if (cname_found) {
          RTC_LOG_M(LM_NETWORK, LS_WARNING)
              << "Found extra CNAME for same ssrc in chunk #" << chunk_number;
          return false;
        }
        cname_found = true;
        chunk.cname.assign(reinterpret_cast<const char*>(looking_at),
                           item_length);
      }
      looking_at += item_length;
    }
    if (cname_found) {
      block_length += SdesChunkSize(chunk);
      chunks.push_back(std::move(chunk));
    } else {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << "CNAME not found for ssrc " << chunk.ssrc;
      --number_of_chunks;
    }
    // The next chunk starts at a 32-bit boundary counted from the end.
    size_t padding = (payload_end - looking_at) % 4;
    looking_at += padding;
  }
  chunks_ = std::move(chunks);
  block_length_ = block_length;
  return true;
}

bool Sdes::AddCName(uint32_t ssrc, std::string cname) {
  if (chunks_.size() >= kMaxNumberOfChunks) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << "Max SDES chunks reached.";
    return false;
  }
  // The length travels in one octet.
  if (cname.size() > 0xFF) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << "CNAME too long for an SDES item.";
    return false;
  }
  Chunk chunk;
  chunk.ssrc = ssrc;
  chunk.cname = std::move(cname);
  block_length_ += SdesChunkSize(chunk);
  chunks_.push_back(std::move(chunk));
  return true;
}

bool Sdes::Create(uint8_t* packet,
                  size_t* index,
                  size_t max_length,
                  void* context,
                  RtcpPacketReadyCallback callback) const {
  while (*index + BlockLength() > max_length) {
    if (!OnBufferFull(packet, index, context, callback))
      return false;
  }
  CreateHeader(static_cast<uint8_t>(chunks_.size()), kPacketType,
               HeaderLength(), packet, index);
  for (const Chunk& chunk : chunks_) {
    WriteBe32(&packet[*index + 0], chunk.ssrc);
    packet[*index + 4] = kSdesCnameType;
    packet[*index + 5] = static_cast<uint8_t>(chunk.cname.size());
    memcpy(&packet[*index + 6], chunk.cname.data(), chunk.cname.size());
    *index += 6 + chunk.cname.size();
    size_t padding_size = 4 - ((6 + chunk.cname.size()) % 4);
    memset(packet + *index, 0, padding_size);
    *index += padding_size;
  }
  return true;
}

}  // namespace nbr
