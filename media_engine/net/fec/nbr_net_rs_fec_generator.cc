#include "media_engine/net/fec/nbr_net_rs_fec_generator.h"

#include <string.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "base/rtc/logging.h"
#include "media_engine/framework/nbr_memory.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"

namespace nbr {
namespace nbr_net_rs_fec_generator {

FecProtectionParams DefaultParams() {
  FecProtectionParams p;
  p.frame_threshold = 1;
  p.rate_cap = kRsFecMaxRate;
  return p;
}

size_t MemoryOctets(const NBRBuffer& buffer) {
  size_t total = 0;
  for (const auto& memory : buffer.memories()) {
    const NBRCpuMemory* cpu = memory ? memory->as_cpu_memory() : nullptr;
    if (cpu)
      total += static_cast<size_t>(cpu->size());
  }
  return total;
}

// Logs the first 16 failures, then every power of two up to 32 and every
// multiple of 32.
bool LogMemoryFailure(int count) {
  return count <= 16 || count == 32 || count % 32 == 0;
}

}  // namespace nbr_net_rs_fec_generator

namespace fecgen = nbr_net_rs_fec_generator;

NBRNetRsFecGenerator::NBRNetRsFecGenerator()
    : params_(fecgen::DefaultParams()) {}

NBRNetRsFecGenerator::NBRNetRsFecGenerator(const RtpExtensionMap& extension_map,
                                           uint32_t ssrc,
                                           bool transport_wide)
    : extension_map_(extension_map),
      ssrc_(ssrc),
      transport_wide_(transport_wide),
      params_(fecgen::DefaultParams()) {}

NBRNetRsFecGenerator::~NBRNetRsFecGenerator() = default;

bool NBRNetRsFecGenerator::FecOff() const {
  return params_.rate <= 0 && params_.second_rate <= 0 &&
         (params_.packed_min_fec_counts & 0xFF) == 0;
}

int NBRNetRsFecGenerator::AddPacket(std::unique_ptr<NBRBuffer>* packet) {
  if (FecOff()) {
    pending_.clear();
    Reset();
  }
  if (!packet || !*packet || fecgen::MemoryOctets(**packet) < 32) {
    RTC_LOG(LS_ERROR) << "fec_gen error! receving empty buffer";
    return 0;
  }
  NBRBuffer& buffer = **packet;
  if (buffer.kind() != kRtpPacket || !buffer.info() ||
      buffer.memories().empty() || !buffer.memory(0)->as_cpu_memory()) {
    RTC_LOG(LS_ERROR) << "fec_gen error! receving wrong packet";
    return 0;
  }
  route_tag_ = buffer.info()->route_tag;
  route_subtag_ = buffer.info()->route_subtag;
  capture_time_ms_ = buffer.packet_info()->capture_time_ms;
  timestamp_ns_ = buffer.timestamp_ns();
  media_kind_ = buffer.packet_info()->media_kind;

  NBRNetRtpPacket rtp(std::move(*packet));
  const size_t total = rtp.size();
  const size_t header = rtp.headers_size();
  header_length_ = header;
  if (!(total <= kRsFecMaxPacketLength && header + 1 < total)) {
    RTC_LOG(LS_ERROR) << "fec_gen error! receving wrong packet";
    *packet = rtp.Release();
    return 0;
  }
  auto copy = std::make_shared<RsFecPacketBuffer>();
  rtp.CopyTo(copy->data);
  copy->length = total;
  copy->sequence_number = rtp.SequenceNumber();
  rtp.InsertRedHeader(red_payload_type_);
  if (!rtp.valid() || rtp.size() != total + 1) {
    RTC_LOG(LS_ERROR) << "fec_gen error! no capacity for red header";
    *packet = rtp.Release();
    return 0;
  }
  if (rtp.Marker() || media_kind_ == 1)
    ++frame_counter_;
  pending_[copy->sequence_number] = std::move(copy);
  *packet = rtp.Release();
  return 1;
}

int NBRNetRsFecGenerator::GenerateFec(bool flush) {
  for (;;) {
    const bool ready = frame_counter_ > 0 && params_.frame_threshold > 0 &&
                       frame_counter_ >= params_.frame_threshold;
    if (!ready) {
      if (pending_.empty())
        return 0;
      if (!(flush && pending_.size() > 1) && pending_.size() < group_size_)
        return static_cast<int>(pending_.size());
    }
    if (group_size_ == 0)
      group_size_ = 8;
    std::vector<std::shared_ptr<RsFecPacketBuffer>> group;
    while (!pending_.empty() && group.size() < group_size_) {
      group.push_back(std::move(pending_.begin()->second));
      pending_.erase(pending_.begin());
    }
    std::list<RsFecPacketBuffer*> fec_buffers;
    if (!group.empty() && fec_.EncodeFec(group, params_, &fec_buffers) != 0)
      fec_buffers.clear();
    for (RsFecPacketBuffer* fec : fec_buffers) {
      const size_t d = fec->length;
      const size_t e = d + header_length_ + 1;
      if (e > kRsFecMaxPacketLength) {
        RTC_LOG(LS_ERROR)
            << "fec_gen error! get an error fec packet fec over MTU " << e;
        continue;
      }
      if (d < kRsFecBaseHeaderLength) {
        RTC_LOG(LS_ERROR) << "fec_gen error! get an error fec packet to small "
                          << d;
        continue;
      }
      if (!EmitFecPacket(*fec))
        return 0;
    }
    frame_counter_ = pending_.empty() ? 0 : 1;
  }
}

bool NBRNetRsFecGenerator::EmitFecPacket(const RsFecPacketBuffer& fec) {
  NBRNetRtpPacket rtp =
      NBRNetRtpPacket::CreateWithDefaultCapacity(extension_map_);
  if (rtp.valid()) {
    rtp.SetSsrc(ssrc_);
    rtp.SetPayloadType(fec_payload_type_);
    rtp.SetSequenceNumber(++fec_sequence_);
    rtp.SetTimestamp(0);
    rtp.SetMarker(false);
    // Values written on the send path; zero until then.
    const std::pair<RtpExtensionType, size_t> extensions[] = {
        {kRtpExtensionAbsoluteSendTime, 3},
        {kRtpExtensionTransmissionTimeOffset, 3},
        {kRtpExtensionTransportSequenceNumber, 2}};
    for (const auto& ext : extensions) {
      if (ext.first == kRtpExtensionTransportSequenceNumber && !transport_wide_)
        continue;
      NBRRtpSpan span = rtp.AllocateExtension(ext.first, ext.second);
      if (!span.empty())
        memset(span.data, 0, span.size);
    }
  }
  uint8_t* payload = rtp.valid() ? rtp.AllocatePayload(fec.length) : nullptr;
  if (!payload) {
    if (fecgen::LogMemoryFailure(memory_failures_))
      RTC_LOG(LS_ERROR) << "fec_gen error! memory error";
    ++memory_failures_;
    return false;
  }
  memcpy(payload, fec.data, fec.length);
  rtp.InsertRedHeader(red_payload_type_);
  if (!rtp.valid()) {
    if (fecgen::LogMemoryFailure(memory_failures_))
      RTC_LOG(LS_ERROR) << "fec_gen error! memory error";
    ++memory_failures_;
    return false;
  }
  NBRRtpPacketInfo* info = rtp.info();
  info->capture_time_ms = capture_time_ms_;
  info->packet_type = 1;
  info->media_kind = media_kind_;
  info->mode = static_cast<int32_t>(media_kind_);
  info->route_tag = route_tag_;
  info->route_subtag = route_subtag_;
  std::unique_ptr<NBRBuffer> buffer = rtp.Release();
  buffer->set_timestamp_ns(timestamp_ns_);
  output_.push_back(std::move(buffer));
  return true;
}

std::list<std::unique_ptr<NBRBuffer>> NBRNetRsFecGenerator::TakeFecPackets() {
  std::list<std::unique_ptr<NBRBuffer>> out;
  out.swap(output_);
  return out;
}

void NBRNetRsFecGenerator::SetRedPayloadType(uint8_t payload_type) {
  red_payload_type_ = payload_type;
}

void NBRNetRsFecGenerator::SetFecPayloadType(uint8_t payload_type) {
  fec_payload_type_ = payload_type;
}

void NBRNetRsFecGenerator::SetMaxFecRate(int rate) {
  fec_.set_cap2(rate);
}

void NBRNetRsFecGenerator::SetFecParameters(const FecProtectionParams& params) {
  if (params.rate < 0) {
    RTC_LOG(LS_ERROR) << "fec_gen SetFecParameters with fec rate < 0";
    return;
  }
  params_ = params;
  if (params.rate > kRsFecMaxRate) {
    RTC_LOG(LS_ERROR) << "fec_gen SetFecParameters ERROR with to big fec rate, "
                         "reset to 3*255";
    params_.rate = kRsFecMaxRate;
  }
  fec_.set_cap1(params_.rate_cap);
}

int NBRNetRsFecGenerator::PacketOverhead() const {
  return static_cast<int>(fec_.FecHeaderLength()) + 2;
}

void NBRNetRsFecGenerator::Reset() {
  output_.clear();
  pending_.clear();
  frame_counter_ = 0;
}

void NBRNetRsFecGenerator::SetMaxGroupSize(size_t size) {
  group_size_ = std::min<size_t>(size, kRsFecMaxMediaPackets);
}

}  // namespace nbr
