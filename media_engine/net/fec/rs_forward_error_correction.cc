#include "media_engine/net/fec/rs_forward_error_correction.h"

#include <string.h>

#include <algorithm>
#include <utility>

#include "base/rtc/logging.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"

namespace nbr {
namespace rs_forward_error_correction {

uint16_t ReadBe16(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

uint32_t ReadBe32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) |
         (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

void WriteBe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

void WriteBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

}  // namespace rs_forward_error_correction

namespace rsfec = rs_forward_error_correction;

bool RsFecHeader::IsProtected(const RsFecHeader& header, uint16_t seq) {
  const uint16_t offset = static_cast<uint16_t>(seq - header.base);
  const int word = offset >> 5;
  if (word > header.A())
    return false;
  return (header.mask[word] >> (offset & 31)) & 1;
}

std::vector<uint16_t> RsFecHeader::ProtectSeqs(const RsFecHeader& header) {
  std::vector<uint16_t> seqs;
  for (int w = 0; w <= header.A(); ++w) {
    for (int j = 0; j < 32; ++j) {
      if ((header.mask[w] >> j) & 1)
        seqs.push_back(static_cast<uint16_t>(header.base + 32 * w + j));
    }
  }
  return seqs;
}

bool RsFecHeaderReader::ReadHeader(const uint8_t* data,
                                   size_t size,
                                   size_t offset,
                                   RsFecReceivedPacket* packet) {
  if (!data || !packet || offset >= size)
    return false;
  const uint8_t* p = data + offset;
  const size_t avail = size - offset;
  const int a = p[0] & 3;
  const size_t header_length = kRsFecBaseHeaderLength + 4 * a;
  if (avail < header_length + 2)
    return false;
  // The length octet must be the one the format gives for A; any other value
  // would move the parity and its length outside what was checked here.
  if (p[1] != header_length)
    return false;
  RsFecHeader& h = packet->header;
  h.octet0 = p[0];
  h.header_length = p[1];
  h.k = p[2];
  h.n = p[3];
  h.index = p[4];
  h.base = rsfec::ReadBe16(p + 5);
  h.protection_length = rsfec::ReadBe16(p + 7);
  for (int w = 0; w < 4; ++w)
    h.mask[w] = w <= a ? rsfec::ReadBe32(p + 9 + 4 * w) : 0;
  return true;
}

void RsFecHeaderWriter::Write(uint8_t* out,
                              uint8_t index,
                              uint8_t k,
                              uint8_t n,
                              uint16_t base,
                              uint16_t protection_length,
                              const uint32_t* mask) const {
  out[0] = static_cast<uint8_t>(0x20 | a_);
  out[1] = static_cast<uint8_t>(HeaderLength());
  out[2] = k;
  out[3] = n;
  out[4] = index;
  rsfec::WriteBe16(out + 5, base);
  rsfec::WriteBe16(out + 7, protection_length);
  for (int w = 0; w <= a_; ++w)
    rsfec::WriteBe32(out + 9 + 4 * w, mask[w]);
}

RsForwardErrorCorrection::RsForwardErrorCorrection() = default;

RsForwardErrorCorrection::RsForwardErrorCorrection(RsKernel kernel)
    : codec_(kernel) {}

RsForwardErrorCorrection::~RsForwardErrorCorrection() = default;

int RsForwardErrorCorrection::NumFecPackets(
    int k,
    const FecProtectionParams& params) const {
  if (k <= 0)
    return 0;
  int r = (k * params.rate + 128) >> 8;
  const int band = k + r < 10 ? 0 : (k + r < 20 ? 1 : 2);
  const int minimum = (params.packed_min_fec_counts >> (8 * band)) & 0xFF;
  r = std::max(r, minimum);
  if (r == 0 && params.rate > 0)
    r = 1;
  int m = std::min(r, k * std::min(cap1_, cap2_) / 255) & 0xFF;
  // The count octet holds n = k + m: keep it at most 255 so that receivers,
  // which refuse n = 0, can use the group.
  m = std::min(m, 255 - k);
  return std::max(m, 0);
}

int RsForwardErrorCorrection::MaxMediaPacketLength(
    const std::vector<std::shared_ptr<RsFecPacketBuffer>>& group) const {
  const int k = static_cast<int>(group.size());
  if (k > kRsFecMaxMediaPackets) {
    RTC_LOG(LS_ERROR) << "fec_gen Can't protect " << k
                      << " media packets per frame. Max is "
                      << kRsFecMaxMediaPackets << ".";
    return -1;
  }
  size_t longest = 0;
  for (const auto& copy : group) {
    if (!copy) {
      RTC_LOG(LS_ERROR) << "fec_gen Media packet null";
      continue;
    }
    if (copy->length < 12) {
      RTC_LOG(LS_ERROR) << "fec_gen Media packet " << copy->length << " bytes "
                        << "is smaller than RTP header.";
      return -1;
    }
    if (copy->length + kRsFecBaseHeaderLength + 28 > kRsFecMaxPacketLength) {
      RTC_LOG(LS_ERROR) << "fec_gen Media packet " << copy->length << " bytes "
                        << "with overhead is larger than "
                        << kRsFecMaxPacketLength << " bytes.";
      return -1;
    }
    longest = std::max(longest, copy->length);
  }
  return static_cast<int>(longest);
}

int RsForwardErrorCorrection::EncodeFec(
    const std::vector<std::shared_ptr<RsFecPacketBuffer>>& group,
    const FecProtectionParams& params,
    std::list<RsFecPacketBuffer*>* out) {
  const int k = static_cast<int>(group.size());
  if (k == 0 || !out || !group[0])
    return -1;
  const uint16_t base = group[0]->sequence_number;
  uint32_t mask[4] = {};
  int a = 0;
  for (const auto& copy : group) {
    if (!copy)
      continue;
    const uint16_t offset = static_cast<uint16_t>(copy->sequence_number - base);
    const int word = offset >> 5;
    if (word > 3)
      return -1;
    mask[word] |= 1u << (offset & 31);
    a = std::max(a, word);
  }
  const size_t h = kRsFecBaseHeaderLength + 4 * a;
  const int longest = MaxMediaPacketLength(group);
  if (longest < 0 || h + longest >= 1448)
    return -1;
  const int m = NumFecPackets(k, params);
  if (m <= 0)
    return -1;
  while (fec_buffers_.size() < static_cast<size_t>(m))
    fec_buffers_.push_back(std::make_unique<RsFecPacketBuffer>());
  for (int j = 0; j < m; ++j)
    fec_buffers_[j]->length = h + 2 + longest;
  writer_.set_a(static_cast<uint8_t>(a));
  WriteFecHeaders(m, static_cast<uint8_t>(k), static_cast<uint8_t>(k + m), base,
                  static_cast<uint16_t>(longest), mask);
  if (EncodePayloads(group, m) != 0)
    return -1;
  for (int j = 0; j < m; ++j)
    out->push_back(fec_buffers_[j].get());
  return 0;
}

void RsForwardErrorCorrection::WriteFecHeaders(size_t count,
                                               uint8_t k,
                                               uint8_t n,
                                               uint16_t base,
                                               uint16_t protection_length,
                                               const uint32_t* mask) {
  for (size_t j = 0; j < count; ++j) {
    writer_.Write(fec_buffers_[j]->data, static_cast<uint8_t>(j), k, n, base,
                  protection_length, mask);
  }
}

int RsForwardErrorCorrection::EncodePayloads(
    const std::vector<std::shared_ptr<RsFecPacketBuffer>>& group,
    int m) {
  const int k = static_cast<int>(group.size());
  if (k + m > 256) {
    RTC_LOG(LS_ERROR) << "fec_gen, media_num: " << k << " + "
                      << " fec_num: " << m << " > MAX_PACKET_COUNT";
    return -1;
  }
  const RsCodeMatrix* matrix = codec_.GetCodeMatrix(k, k + m);
  if (!matrix) {
    RTC_LOG(LS_ERROR) << "fec_gen, Get rs parms failed";
    return -1;
  }
  // A missing copy counts as an empty source.
  static const uint8_t kEmpty[1] = {0};
  std::vector<const uint8_t*> sources(k);
  std::vector<size_t> lengths(k);
  std::vector<uint32_t> words(k);
  std::vector<const uint32_t*> word_ptrs(k);
  for (int i = 0; i < k; ++i) {
    sources[i] = group[i] ? group[i]->data : kEmpty;
    lengths[i] = group[i] ? group[i]->length : 0;
    words[i] = static_cast<uint32_t>(lengths[i]);
    word_ptrs[i] = &words[i];
  }
  const size_t h = writer_.HeaderLength();
  // Every parity payload in one pass over the sources.
  std::vector<uint8_t*> payloads(m);
  for (int j = 0; j < m; ++j)
    payloads[j] = fec_buffers_[j]->data + h + 2;
  if (codec_.EncodeRows(matrix, sources.data(), lengths.data(), k, m,
                        payloads.data()) != 0)
    return -1;
  for (int j = 0; j < m; ++j) {
    uint8_t* data = fec_buffers_[j]->data;
    uint32_t length_parity = 0;
    if (codec_.EncodeLengthRow(matrix, word_ptrs.data(), 4, k + j,
                               &length_parity) != 0)
      return -1;
    data[h] = static_cast<uint8_t>(length_parity);
    data[h + 1] = static_cast<uint8_t>(length_parity >> 8);
  }
  return 0;
}

bool RsForwardErrorCorrection::IsDecodable(const RsFecMediaMap& media,
                                           const RsFecList& group,
                                           bool* complete) {
  if (group.empty() || !group.front())
    return false;
  const RsFecHeader& header = group.front()->header;
  int received = 0;
  int rebuilt = 0;
  for (uint16_t seq : RsFecHeader::ProtectSeqs(header)) {
    auto it = media.find(seq);
    if (it == media.end())
      continue;
    ++received;
    if (it->second->packet_class == 5)
      ++rebuilt;
  }
  const int k = header.k;
  if (received > k) {
    RTC_LOG(LS_WARNING)
        << " fec_recv number_media_packet_in_total < media_packet_received ("
        << k << " < " << received << ")";
    return false;
  }
  if (received == k) {
    if (rebuilt == 0 && complete)
      *complete = true;
    return false;
  }
  return static_cast<int>(group.size()) >= k - received;
}

bool RsForwardErrorCorrection::FindGroup(const RsFecReceivedPacket& last,
                                         const RsFecMediaMap& media,
                                         const RsFecGroupMap& groups,
                                         uint16_t* base,
                                         bool* complete) {
  if (last.is_fec) {
    auto it = groups.find(last.header.base);
    if (it == groups.end())
      return false;
    bool group_complete = false;
    const bool decodable = IsDecodable(media, it->second, &group_complete);
    if (group_complete && complete)
      *complete = true;
    if ((decodable || group_complete) && base)
      *base = it->first;
    return decodable;
  }
  const uint16_t s = last.sequence_number;
  for (int d = 32; d >= 0; --d) {
    const uint16_t b = static_cast<uint16_t>(s - d);
    auto it = groups.find(b);
    if (it == groups.end() || it->second.empty() ||
        !RsFecHeader::IsProtected(it->second.front()->header, s))
      continue;
    bool group_complete = false;
    const bool decodable = IsDecodable(media, it->second, &group_complete);
    if (group_complete) {
      if (complete)
        *complete = true;
      if (base)
        *base = b;
    }
    if (decodable) {
      if (base)
        *base = b;
      return true;
    }
  }
  return false;
}

bool RsForwardErrorCorrection::RecoverGroup(
    const RsFecMediaMap& media,
    RsFecList* group,
    std::vector<RsFecPacketPtr>* rebuilt) {
  if (!group || !rebuilt || group->empty())
    return false;
  rebuilt->clear();
  const RsFecHeader& header = group->front()->header;
  int present = 0;
  for (uint16_t seq : RsFecHeader::ProtectSeqs(header))
    present += media.count(seq) ? 1 : 0;
  const int missing = header.k - present;
  for (int i = 0; i < missing; ++i) {
    auto placeholder = std::make_shared<RsFecReceivedPacket>();
    placeholder->octets = rtc::CopyOnWriteBuffer(header.protection_length);
    rebuilt->push_back(std::move(placeholder));
  }
  const size_t keep = static_cast<size_t>(std::max(missing, 0));
  if (group->size() > keep)
    group->resize(std::max<size_t>(keep, 1));
  const bool ok = recoverPacket(*group, media, rebuilt);
  if (!ok)
    rebuilt->clear();
  return ok;
}

bool RsForwardErrorCorrection::recoverPacket(
    const RsFecList& group,
    const RsFecMediaMap& media,
    std::vector<RsFecPacketPtr>* rebuilt) {
  if (group.empty() || !group.front() || !rebuilt)
    return false;
  const RsFecPacketPtr& first = group.front();
  const RsFecHeader& h0 = first->header;
  const int k = h0.k;
  const int n = h0.n;
  const size_t protect_len = h0.protection_length;
  if (h0.mask[0] == 0 || !(0 < k && k < n) || protect_len < 1 ||
      protect_len > 1449)
    return false;
  const std::vector<uint16_t> seqs = RsFecHeader::ProtectSeqs(h0);
  if (static_cast<int>(seqs.size()) != k)
    return false;
  std::map<uint16_t, int> position;
  for (int i = 0; i < k; ++i)
    position[seqs[i]] = i;

  std::vector<const uint8_t*> sources;
  std::vector<size_t> lengths;
  std::vector<uint32_t> words;
  std::vector<int> rows;
  std::vector<bool> taken(k, false);
  for (const auto& entry : media) {
    if (static_cast<int>(sources.size()) >= k)
      break;
    auto pos = position.find(entry.first);
    if (pos == position.end())
      continue;
    const RsFecReceivedPacket& p = *entry.second;
    const size_t len = p.octets.size() - std::min(p.offset, p.octets.size());
    if (len > protect_len)
      return false;
    sources.push_back(p.octets.cdata() + p.offset);
    lengths.push_back(len);
    words.push_back(static_cast<uint32_t>(len));
    rows.push_back(pos->second);
    taken[pos->second] = true;
  }
  const int media_taken = static_cast<int>(sources.size());
  std::vector<int> missing;
  for (int i = 0; i < k; ++i) {
    if (!taken[i])
      missing.push_back(i);
  }
  const int fec_count = static_cast<int>(group.size());
  if (fec_count != static_cast<int>(rebuilt->size()) || n - k < fec_count ||
      media_taken >= k || k - media_taken != fec_count ||
      static_cast<int>(missing.size()) != fec_count) {
    RTC_LOG(LS_WARNING) << "fec_recv num_media_packets: " << k
                        << ", received media: " << media_taken
                        << ", received fec: " << fec_count
                        << ", protect base: " << h0.base;
    return false;
  }
  size_t first_parity_len = 0;
  for (int i = 0; i < fec_count; ++i) {
    const RsFecReceivedPacket& f = *group[i];
    const RsFecHeader& h = f.header;
    if (h.k != h0.k || h.n != h0.n ||
        h.protection_length != h0.protection_length ||
        h.header_length != h0.header_length || h.A() != h0.A() ||
        h.mask[0] != h0.mask[0]) {
      RTC_LOG(LS_WARNING) << "fec_recv fec header not match";
      return false;
    }
    const size_t fixed = f.offset + h.header_length + 2;
    if (f.octets.size() < fixed)
      return false;
    const size_t parity_len = f.octets.size() - fixed;
    if (i == 0)
      first_parity_len = parity_len;
    if (parity_len != first_parity_len) {
      RTC_LOG(LS_WARNING) << "fec_recv, fec payload size is incorrect: fec "
                             "payloadlen: "
                          << first_parity_len << ", media len: " << parity_len;
      return false;
    }
    if (parity_len > protect_len)
      return false;
    const uint8_t* length_field = f.octets.cdata() + f.offset + h.header_length;
    sources.push_back(length_field + 2);
    lengths.push_back(parity_len);
    words.push_back(
        static_cast<uint32_t>(length_field[0] | (length_field[1] << 8)));
    rows.push_back(k + h.index);
  }
  std::vector<uint8_t*> outputs;
  std::vector<uint32_t> rebuilt_lengths(fec_count, 0);
  std::vector<uint32_t*> length_outputs;
  for (int i = 0; i < fec_count; ++i) {
    RsFecReceivedPacket* placeholder = (*rebuilt)[i].get();
    if (!placeholder || placeholder->octets.size() < protect_len) {
      RTC_LOG(LS_WARNING) << "fec_recv recovery buffer is NULL";
      return false;
    }
    if (missing[i] >= static_cast<int>(seqs.size())) {
      RTC_LOG(LS_WARNING) << "fec_recv fec_patch_seq not included in "
                             "protect_seqs";
      return false;
    }
    placeholder->sequence_number = seqs[missing[i]];
    outputs.push_back(placeholder->octets.MutableData());
    length_outputs.push_back(&rebuilt_lengths[i]);
  }
  const RsCodeMatrix* matrix = codec_.GetCodeMatrix(k, n);
  if (!matrix) {
    RTC_LOG(LS_WARNING) << "fec_recv recoverPacket: Create get rs parms failed";
    return false;
  }
  std::vector<const uint32_t*> word_ptrs;
  for (const uint32_t& w : words)
    word_ptrs.push_back(&w);
  if (codec_.DecodeBlocks(matrix, sources.data(), lengths.data(), rows.data(),
                          outputs.data(), missing.data(), fec_count) != 0 ||
      codec_.DecodeLengths(matrix, word_ptrs.data(), rows.data(),
                           length_outputs.data(), missing.data(),
                           fec_count) != 0) {
    RTC_LOG(LS_WARNING) << "fec_recv decode fec failed";
    return false;
  }
  for (int i = 0; i < fec_count; ++i) {
    RsFecReceivedPacket* placeholder = (*rebuilt)[i].get();
    const uint32_t z = rebuilt_lengths[i];
    if (z < 1 || z > protect_len) {
      RTC_LOG(LS_WARNING) << "fec_recv recover size: " << z
                          << " exceeds max_protect_len: " << protect_len;
      return false;
    }
    placeholder->octets.SetSize(z);
    NBRNetRtpPacket parsed = NBRNetRtpPacket::Create();
    if (!parsed.Parse(placeholder->octets.cdata(), z)) {
      RTC_LOG(LS_WARNING) << "fec_recv recover parse failed seq: "
                          << placeholder->sequence_number << ", len: " << z;
      return false;
    }
    if (parsed.SequenceNumber() != placeholder->sequence_number) {
      RTC_LOG(LS_WARNING) << "fec_recv recover check seq failed, required seq: "
                          << placeholder->sequence_number
                          << ", recover seq: " << parsed.SequenceNumber();
      return false;
    }
    placeholder->packet_class = 5;
  }
  return true;
}

}  // namespace nbr
