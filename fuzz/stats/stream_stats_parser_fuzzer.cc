// Reports of any shape flattened into stream records: the bytes choose the
// stream's direction and label and build stats objects of the stream's and
// of other kinds, with track ids, media types, figures, lists and doubles
// (NaN and out-of-range ones among them) taken from the input, and objects
// whose members carry the model's names with any kind and any value. Both calls
// must never crash, and an audio call without the media stream object must
// leave its record untouched.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "stats/model/rtcstats_objects.h"
#include "stats/stream_stats/stream_stats_parser.h"

namespace {

class ParserFuzzInput {
 public:
  ParserFuzzInput(const uint8_t* data, size_t size)
      : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
      v = (v << 8) | Byte();
    return v;
  }
  uint64_t U64() { return (uint64_t{U32()} << 32) | U32(); }
  // A double: mostly a fraction, sometimes NaN, an infinity or a value far
  // beyond any integer's range.
  double Double() {
    switch (Byte() % 8) {
      case 0:
        return std::nan("");
      case 1:
        return (Byte() & 1) ? HUGE_VAL : -HUGE_VAL;
      case 2:
        return static_cast<int32_t>(U32()) * 1e300;
      default:
        return static_cast<int32_t>(U32()) / 1024.0;
    }
  }
  // A short text: one of a few that the stream uses, or raw bytes.
  std::string Text() {
    static const char* const kTexts[] = {"ta",    "tv", "audio",
                                         "video", "",   "label"};
    const uint8_t choice = Byte();
    if (choice < 6 * 40)
      return kTexts[choice % 6];
    std::string raw;
    const size_t length = Byte() % 8;
    for (size_t i = 0; i < length; ++i)
      raw.push_back(static_cast<char>(Byte()));
    return raw;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

void FillInbound(ParserFuzzInput& in, vexo::RTCInboundRtpStreamStats* s) {
  const uint8_t mask = in.Byte();
  if (mask & 1)
    s->track_id = in.Text();
  if (mask & 2)
    s->media_type = in.Text();
  if (mask & 4)
    s->bytes_received = in.U64();
  if (mask & 8)
    s->jitter = in.Double();
  if (mask & 16)
    s->remote_rx_quality = static_cast<int32_t>(in.U32());
  if (mask & 32)
    s->stuck_times = in.U64();
  if (mask & 64)
    s->stall_start_time =
        std::vector<int64_t>(in.Byte() % 4, static_cast<int64_t>(in.U64()));
  if (mask & 128)
    s->rttms = in.U32();
}

void FillOutbound(ParserFuzzInput& in, vexo::RTCOutboundRtpStreamStats* s) {
  const uint8_t mask = in.Byte();
  if (mask & 1)
    s->track_id = in.Text();
  if (mask & 2)
    s->media_type = in.Text();
  if (mask & 4)
    s->bytes_sent = in.U64();
  if (mask & 8)
    s->net_jitter = in.Double();
  if (mask & 16)
    s->rtt = static_cast<int64_t>(in.U64());
  if (mask & 32)
    s->gcc_overuse_report = in.U64();
  if (mask & 64)
    s->media_bitratebps = static_cast<int32_t>(in.U32());
  if (mask & 128)
    s->media_bitratebps_2 = static_cast<int32_t>(in.U32());
}

// A track object with a few members of the video track extractors: sizes,
// texts, frame counters, the pre-encode delay, lists and doubles.
void FillTrack(ParserFuzzInput& in, vexo::RTCMediaStreamTrackStats* s) {
  const uint8_t mask = in.Byte();
  if (mask & 1)
    s->kind = in.Text();
  if (mask & 2) {
    s->frame_width = in.U32();
    s->frame_height = in.U32();
  }
  if (mask & 4)
    s->codec_name = in.Text();
  if (mask & 8) {
    s->enc_i_frame_nums = in.U64();
    s->enc_p_frame_nums = in.U64();
  }
  if (mask & 16)
    s->pre_enc_delay = in.U32();
  if (mask & 32)
    s->auto_scc = in.U32();
  if (mask & 64) {
    s->sync_ntp_offset_ms =
        std::vector<int64_t>(in.Byte() % 4, static_cast<int64_t>(in.U64()));
    s->sim_enc_qp_variance = std::vector<double>(in.Byte() % 4, in.Double());
  }
  if (mask & 128) {
    s->enc_qp_variance = in.Double();
    s->boot_enc_state = static_cast<int32_t>(in.U32());
  }
}

// A stats object of one of the parser's type names holding members that
// carry the model's names with any kind: a peer's report whose members are
// of another kind than the model declares.
class ParserFuzzLooseStats : public vexo::RTCStats {
 public:
  ParserFuzzLooseStats(const std::string& id, const char* type)
      : RTCStats(id, 0), type_(type) {}
  template <typename T>
  void Add(const char* name, bool defined, T value) {
    auto member = std::make_unique<vexo::RTCStatsMember<T>>(name);
    if (defined)
      *member = std::move(value);
    members_.push_back(std::move(member));
  }
  std::unique_ptr<vexo::RTCStats> copy() const override { return nullptr; }
  const char* type() const override { return type_; }

 protected:
  std::vector<const vexo::RTCStatsMemberBase*> CollectMembers(
      size_t additional_capacity) const override {
    std::vector<const vexo::RTCStatsMemberBase*> members;
    members.reserve(members_.size() + additional_capacity);
    for (const auto& member : members_)
      members.push_back(member.get());
    return members;
  }

 private:
  const char* type_;
  std::vector<std::unique_ptr<vexo::RTCStatsMemberBase>> members_;
};

// Every member name of the types the parser reads; the names are static
// texts of the model, so the pointers stay valid.
const std::vector<const char*>& ParserFuzzMemberNames() {
  static const std::vector<const char*> names = [] {
    std::vector<const char*> all;
    auto collect = [&all](const vexo::RTCStats& stats) {
      for (const vexo::RTCStatsMemberBase* member : stats.Members()) {
        if (member->name())
          all.push_back(member->name());
      }
    };
    collect(vexo::RTCInboundRtpStreamStats("i", 0));
    collect(vexo::RTCOutboundRtpStreamStats("o", 0));
    collect(vexo::RTCMediaStreamTrackStats("t", 0));
    collect(vexo::RTCMediaStreamStats("s", 0));
    return all;
  }();
  return names;
}

std::unique_ptr<vexo::RTCStats> BuildLoose(ParserFuzzInput& in,
                                           const std::string& id) {
  static const char* const kTypes[] = {"inbound-rtp", "outbound-rtp", "track",
                                       "stream"};
  const char* type = kTypes[in.Byte() % 4];
  auto stats = std::make_unique<ParserFuzzLooseStats>(
      type[0] == 's' ? "RTCMediaStream_" + id : id, type);
  const std::vector<const char*>& names = ParserFuzzMemberNames();
  const int count = in.Byte() % 24;
  for (int i = 0; i < count && !in.empty(); ++i) {
    const char* name = names[in.U32() % names.size()];
    const uint8_t choice = in.Byte();
    const bool defined = (choice & 0x80) == 0;
    switch (choice % 12) {
      case 0:
        stats->Add<bool>(name, defined, in.Byte() & 1);
        break;
      case 1:
        stats->Add<int32_t>(name, defined, static_cast<int32_t>(in.U32()));
        break;
      case 2:
        stats->Add<uint32_t>(name, defined, in.U32());
        break;
      case 3:
        stats->Add<int64_t>(name, defined, static_cast<int64_t>(in.U64()));
        break;
      case 4:
        stats->Add<uint64_t>(name, defined, in.U64());
        break;
      case 5:
        stats->Add<double>(name, defined, in.Double());
        break;
      case 6:
        stats->Add<std::string>(name, defined, in.Text());
        break;
      case 7:
        stats->Add<std::vector<int32_t>>(
            name, defined,
            std::vector<int32_t>(in.Byte() % 4,
                                 static_cast<int32_t>(in.U32())));
        break;
      case 8:
        stats->Add<std::vector<uint32_t>>(
            name, defined, std::vector<uint32_t>(in.Byte() % 4, in.U32()));
        break;
      case 9:
        stats->Add<std::vector<int64_t>>(
            name, defined,
            std::vector<int64_t>(in.Byte() % 4,
                                 static_cast<int64_t>(in.U64())));
        break;
      case 10:
        stats->Add<std::vector<double>>(
            name, defined, std::vector<double>(in.Byte() % 4, in.Double()));
        break;
      default: {
        std::vector<std::string> texts(in.Byte() % 4);
        for (std::string& text : texts)
          text = in.Text();
        stats->Add<std::vector<std::string>>(name, defined, std::move(texts));
        break;
      }
    }
  }
  return stats;
}

rtc::scoped_refptr<vexo::RTCStatsReport> BuildReport(ParserFuzzInput& in) {
  rtc::scoped_refptr<vexo::RTCStatsReport> report =
      vexo::RTCStatsReport::Create(0);
  for (int objects = 0; objects < 32 && !in.empty(); ++objects) {
    const uint8_t kind = in.Byte() % 6;
    std::string id = in.Text();
    if (kind == 0) {
      auto stream = std::make_unique<vexo::RTCMediaStreamStats>(
          "RTCMediaStream_" + id, 0);
      if (in.Byte() & 1) {
        std::vector<std::string> tracks(in.Byte() % 4);
        for (std::string& track : tracks)
          track = in.Text();
        stream->track_ids = tracks;
      }
      report->AddStats(std::move(stream));
    } else if (kind == 1) {
      auto stats = std::make_unique<vexo::RTCInboundRtpStreamStats>(id, 0);
      FillInbound(in, stats.get());
      report->AddStats(std::move(stats));
    } else if (kind == 2) {
      auto stats = std::make_unique<vexo::RTCOutboundRtpStreamStats>(id, 0);
      FillOutbound(in, stats.get());
      report->AddStats(std::move(stats));
    } else if (kind == 3) {
      auto track = std::make_unique<vexo::RTCMediaStreamTrackStats>(id, 0);
      FillTrack(in, track.get());
      report->AddStats(std::move(track));
    } else if (kind == 4) {
      report->AddStats(std::make_unique<vexo::RTCTransportStats>(id, 0));
    } else {
      report->AddStats(BuildLoose(in, id));
    }
  }
  return report;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ParserFuzzInput in(data, size);
  vexo::StreamStatsState state;
  state.entry.direction = static_cast<int32_t>(in.Byte() % 3);
  state.entry.media_stream_id = in.Text();
  state.stats_interval_ms = static_cast<int64_t>(in.U64());
  const uint8_t flags = in.Byte();
  state.stall_rate_enabled = flags & 1;
  state.audio_stall_rate_enabled = flags & 2;
  state.entry.pre_enc_delay_offset = static_cast<int32_t>(in.U32());
  state.video_receive_values.video_stall_time_ms = in.U32();
  // Two reports in a row, so that the counters of the first one are the
  // previous ones of the second.
  for (int round = 0; round < 2; ++round) {
    rtc::scoped_refptr<const vexo::RTCStatsReport> report = BuildReport(in);
    const bool has_stream =
        report->Get("RTCMediaStream_" + state.entry.media_stream_id) != nullptr;
    vexo::StreamStatsRecord audio;
    vexo::StreamStatsParser::IntegrateAudioStreamStatsReport(report, &audio,
                                                             &state);
    if (!has_stream && audio.PresentCount() != 0)
      std::abort();
    vexo::StreamStatsRecord video;
    vexo::StreamStatsParser::IntegrateVideoStreamStatsReport(report, &video,
                                                             &state);
    if (!video.Has(vexo::stream_field::stream_id))
      std::abort();
  }
  return 0;
}
