#include "stats/stream_stats/stream_stats_parser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/engine/engine_log.h"
#include "stats/model/rtcstats_objects.h"
#include "tests/stats/stream_stats/loose_stats.h"

namespace vexo {
namespace {

// What the recording extractors saw, as "extractor:object id".
std::vector<std::string>* g_calls = nullptr;

void Record(const char* name, const std::string& id) {
  if (g_calls)
    g_calls->push_back(std::string(name) + ":" + id);
}

#define PARSER_TEST_EXTRACTOR(fn, label)                                  \
  void fn(const RTCStats& stats, StreamStatsState*, StreamStatsRecord*) { \
    Record(label, stats.id());                                            \
  }
PARSER_TEST_EXTRACTOR(SeenInboundAudio, "in_a")
PARSER_TEST_EXTRACTOR(SeenOutboundAudio, "out_a")
PARSER_TEST_EXTRACTOR(SeenReceiveAudioTrack, "rtrack_a")
PARSER_TEST_EXTRACTOR(SeenSendAudioTrack, "strack_a")
PARSER_TEST_EXTRACTOR(SeenInboundVideo, "in_v")
PARSER_TEST_EXTRACTOR(SeenReceiveVideoTrack, "rtrack_v")
PARSER_TEST_EXTRACTOR(SeenOutboundVideo, "out_v")
PARSER_TEST_EXTRACTOR(SeenSendVideoTrack, "strack_v")
#undef PARSER_TEST_EXTRACTOR
void SeenAudioExtras(StreamStatsRecord*, StreamStatsState*) {
  Record("extras_a", "");
}
void SeenVideoReceiveExtras(StreamStatsRecord*, StreamStatsState*) {
  Record("extras_vr", "");
}
void SeenVideoSendExtras(StreamStatsRecord*, StreamStatsState*) {
  Record("extras_vs", "");
}

const StreamStatsExtractors kRecording = {
    &SeenInboundAudio,       &SeenOutboundAudio,   &SeenReceiveAudioTrack,
    &SeenSendAudioTrack,     &SeenInboundVideo,    &SeenReceiveVideoTrack,
    &SeenOutboundVideo,      &SeenSendVideoTrack,  &SeenAudioExtras,
    &SeenVideoReceiveExtras, &SeenVideoSendExtras,
};

class StreamStatsParserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls = &calls_;
    report_ = RTCStatsReport::Create(1000);
    state_.entry.media_stream_id = "label";
    state_.entry.room_id = "room";
    state_.entry.user_id = "me";
    state_.entry.stream_id = "stream";
    state_.entry.stream_user_id = "peer";
    state_.entry.pc_session_id = "pc";
    state_.entry.direction = 1;
    state_.entry.is_screen = true;
    state_.stats_interval_ms = 2000;
    state_.rtc_vid = "vid";
    state_.rtc_session_id = "rsid";
    state_.signaling_connected = true;
    SetEngineLogSink([this](int32_t severity, const std::string& tag,
                            const SourceLocation& location,
                            const std::string& function,
                            const std::string& text) {
      if (std::string(location.file()) == "rtc_log_stream_stats")
        lines_.push_back(std::to_string(severity) + "|" + tag + "|" +
                         std::to_string(location.line()) + "|" + function +
                         "|" + text);
    });
  }
  void TearDown() override {
    SetEngineLogSink(nullptr);
    g_calls = nullptr;
  }

  void AddStream(std::vector<std::string> tracks, bool defined = true) {
    auto stream =
        std::make_unique<RTCMediaStreamStats>("RTCMediaStream_label", 1000);
    if (defined)
      stream->track_ids = std::move(tracks);
    report_->AddStats(std::move(stream));
  }
  template <typename T>
  void AddRtp(const std::string& id,
              const std::string& track,
              const std::string& media_type) {
    auto rtp = std::make_unique<T>(id, 1000);
    if (!track.empty())
      rtp->track_id = track;
    if (!media_type.empty())
      rtp->media_type = media_type;
    report_->AddStats(std::move(rtp));
  }
  void AddTrack(const std::string& id, const std::string& kind) {
    auto track = std::make_unique<RTCMediaStreamTrackStats>(id, 1000);
    if (!kind.empty())
      track->kind = kind;
    report_->AddStats(std::move(track));
  }
  // A report with one stream of tracks "ta" (audio) and "tv" (video), and
  // objects of every kind for both, plus objects of other streams.
  void AddFullStream() {
    AddStream({"ta", "tv"});
    AddRtp<RTCInboundRtpStreamStats>("in1", "ta", "audio");
    AddRtp<RTCInboundRtpStreamStats>("in2", "tv", "video");
    AddRtp<RTCInboundRtpStreamStats>("in3", "other", "audio");
    AddRtp<RTCInboundRtpStreamStats>("in4", "ta", "");
    AddRtp<RTCInboundRtpStreamStats>("in5", "ta", "data");
    AddRtp<RTCOutboundRtpStreamStats>("out1", "ta", "audio");
    AddRtp<RTCOutboundRtpStreamStats>("out2", "tv", "video");
    AddTrack("ta", "audio");
    AddTrack("tv", "video");
    AddTrack("tz", "audio");  // not a track of the stream
  }
  rtc::scoped_refptr<const RTCStatsReport> Report() const { return report_; }

  rtc::scoped_refptr<RTCStatsReport> report_;
  StreamStatsState state_;
  StreamStatsRecord record_;
  std::vector<std::string> calls_;
  std::vector<std::string> lines_;
};

TEST_F(StreamStatsParserTest, HandsEachObjectToTheExtractorOfItsKind) {
  AddFullStream();
  struct Case {
    int32_t direction;
    std::vector<std::string> audio;
    std::vector<std::string> video;
  };
  const Case kCases[] = {
      {1,
       {"extras_a:", "in_a:in1", "rtrack_a:ta"},
       {"extras_vr:", "in_v:in2", "out_v:out2", "rtrack_v:tv"}},
      {0,
       {"extras_a:", "out_a:out1", "strack_a:ta"},
       {"extras_vs:", "out_v:out2", "strack_v:tv"}},
      // Neither direction: only the video outbound object is extracted.
      {7, {"extras_a:"}, {"out_v:out2"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.direction);
    state_.entry.direction = c.direction;
    calls_.clear();
    StreamStatsRecord audio;
    EXPECT_EQ(StreamStatsParser::IntegrateAudioStreamStatsReport(
                  Report(), &audio, &state_, kRecording),
              c.audio.size() > 1);
    EXPECT_EQ(calls_, c.audio);
    EXPECT_EQ(*audio.Get<stream_field::media_type>(), "audio");
    calls_.clear();
    StreamStatsRecord video;
    EXPECT_TRUE(StreamStatsParser::IntegrateVideoStreamStatsReport(
        Report(), &video, &state_, kRecording));
    EXPECT_EQ(calls_, c.video);
    EXPECT_EQ(*video.Get<stream_field::media_type>(), "video");
    EXPECT_EQ(*video.Get<stream_field::direction>(),
              c.direction == 1 ? "down" : "up");
  }
  EXPECT_TRUE(lines_.empty());
}

TEST_F(StreamStatsParserTest, MissingMediaStreamObject) {
  AddRtp<RTCInboundRtpStreamStats>("in1", "ta", "audio");
  EXPECT_FALSE(StreamStatsParser::IntegrateAudioStreamStatsReport(
      Report(), &record_, &state_, kRecording));
  EXPECT_EQ(record_.PresentCount(), 0);
  EXPECT_TRUE(calls_.empty());
  EXPECT_FALSE(StreamStatsParser::IntegrateVideoStreamStatsReport(
      Report(), &record_, &state_, kRecording));
  // The video call fills the identity and the copies first.
  EXPECT_EQ(calls_, (std::vector<std::string>{"extras_vr:"}));
  EXPECT_EQ(*record_.Get<stream_field::stream_id>(), "stream");
  EXPECT_EQ(lines_,
            (std::vector<std::string>{
                "3|Stats|36|IntegrateAudioStreamStatsReport|StreamStatsParser::"
                "IntegrateAudioStreamStatsReport, get media track is failed",
                "3|Stats|92|IntegrateVideoStreamStatsReport|StreamStatsParser::"
                "IntegrateVideoStreamStatsReport, get media track is failed"}));
}

TEST_F(StreamStatsParserTest, UndefinedOrEmptyTrackIds) {
  AddStream({}, false);
  std::vector<std::string> ids = {"kept"};
  EXPECT_FALSE(StreamStatsParser::FindStreamTrackIds(*report_, &ids, "label"));
  EXPECT_EQ(ids, std::vector<std::string>{"kept"});

  report_ = RTCStatsReport::Create(1000);
  AddStream({});
  AddTrack("ta", "audio");
  AddRtp<RTCInboundRtpStreamStats>("in1", "ta", "audio");
  EXPECT_TRUE(StreamStatsParser::FindStreamTrackIds(*report_, &ids, "label"));
  EXPECT_TRUE(ids.empty());
  EXPECT_FALSE(StreamStatsParser::IntegrateAudioStreamStatsReport(
      Report(), &record_, &state_, kRecording));
  EXPECT_FALSE(StreamStatsParser::IntegrateVideoStreamStatsReport(
      Report(), &record_, &state_, kRecording));
  EXPECT_TRUE(record_.Has(stream_field::room_id));
  EXPECT_TRUE(lines_.empty());
}

TEST_F(StreamStatsParserTest, TwoMatchingObjectsAreBothExtractedInIdOrder) {
  AddStream({"ta"});
  AddRtp<RTCInboundRtpStreamStats>("b", "ta", "audio");
  AddRtp<RTCInboundRtpStreamStats>("a", "ta", "audio");
  EXPECT_TRUE(StreamStatsParser::IntegrateAudioStreamStatsReport(
      Report(), &record_, &state_, kRecording));
  EXPECT_EQ(calls_,
            (std::vector<std::string>{"extras_a:", "in_a:a", "in_a:b"}));
}

TEST_F(StreamStatsParserTest, MediaKindOf) {
  const std::vector<std::string> tracks = {"t1", "t2"};
  struct Case {
    const char* track;
    const char* media_type;
    int32_t want;
  };
  const Case kCases[] = {
      {"t1", "audio", 1}, {"t2", "video", 2}, {"t3", "audio", 0},
      {"", "audio", 0},   {"t1", "", 0},      {"t1", "Audio", 0},
  };
  for (const Case& c : kCases) {
    RTCInboundRtpStreamStats in("in", 0);
    RTCOutboundRtpStreamStats out("out", 0);
    if (*c.track) {
      in.track_id = std::string(c.track);
      out.track_id = std::string(c.track);
    }
    if (*c.media_type) {
      in.media_type = std::string(c.media_type);
      out.media_type = std::string(c.media_type);
    }
    EXPECT_EQ(StreamStatsParser::MediaKindOf(in, tracks), c.want) << c.track;
    EXPECT_EQ(StreamStatsParser::MediaKindOf(out, tracks), c.want) << c.track;
  }
  // A track object answers by its kind alone; other types answer 0.
  RTCMediaStreamTrackStats video("elsewhere", 0);
  video.kind = std::string("video");
  EXPECT_EQ(StreamStatsParser::MediaKindOf(video, tracks), 2);
  RTCMediaStreamTrackStats none("t1", 0);
  EXPECT_EQ(StreamStatsParser::MediaKindOf(none, tracks), 0);
  RTCMediaStreamStats stream("t1", 0);
  EXPECT_EQ(StreamStatsParser::MediaKindOf(stream, tracks), 0);
}

TEST_F(StreamStatsParserTest, FillStreamIdentity) {
  // Only the low 32 bits of the interval reach field 913.
  state_.stats_interval_ms = (int64_t{1} << 32) + 0xFFFFFFFFu;
  StreamStatsParser::FillStreamIdentity(state_, &record_, "audio");
  EXPECT_EQ(*record_.Get<stream_field::room_id>(), "room");
  EXPECT_EQ(*record_.Get<stream_field::user_id>(), "me");
  EXPECT_FALSE(*record_.Get<stream_field::no_room_info>());
  EXPECT_EQ(*record_.Get<stream_field::stream_user_id>(), "peer");
  EXPECT_EQ(*record_.Get<stream_field::pc_session_id>(), "pc");
  EXPECT_EQ(*record_.Get<stream_field::stream_id>(), "stream");
  EXPECT_EQ(*record_.Get<stream_field::rtc_vid>(), "vid");
  EXPECT_EQ(*record_.Get<stream_field::media_type>(), "audio");
  EXPECT_EQ(*record_.Get<stream_field::direction>(), "down");
  EXPECT_TRUE(*record_.Get<stream_field::is_screen>());
  EXPECT_EQ(*record_.Get<stream_field::stats_interval_ms>(), 0xFFFFFFFFu);
  EXPECT_EQ(*record_.Get<stream_field::rtc_session_id>(), "rsid");
  EXPECT_TRUE(*record_.Get<stream_field::signaling_connected>());
  EXPECT_FALSE(*record_.Get<stream_field::network_connected>());
  EXPECT_EQ(record_.PresentCount(), 14);

  // Both room id and user id empty: field 1430 is true, the texts are set.
  struct Case {
    const char* room;
    const char* user;
    bool no_room_info;
  };
  for (const Case& c :
       {Case{"", "", true}, Case{"r", "", false}, Case{"", "u", false}}) {
    state_.entry.room_id = c.room;
    state_.entry.user_id = c.user;
    StreamStatsRecord record;
    StreamStatsParser::FillStreamIdentity(state_, &record, "video");
    EXPECT_EQ(*record.Get<stream_field::no_room_info>(), c.no_room_info);
    EXPECT_EQ(*record.Get<stream_field::room_id>(), c.room);
    EXPECT_EQ(*record.Get<stream_field::user_id>(), c.user);
  }
}

TEST_F(StreamStatsParserTest, DefinedMemberMapKeepsDefinedMembersOnly) {
  RTCInboundRtpStreamStats in("in", 0);
  in.track_id = std::string("t1");
  StatsMemberMap map = DefinedMemberMap(in);
  ASSERT_EQ(map.count("trackId"), 1u);
  EXPECT_EQ(map["trackId"]->ValueToString(), "t1");
  EXPECT_EQ(map.count("mediaType"), 0u);
  size_t defined = 0;
  for (const RTCStatsMemberBase* member : in.Members())
    defined += member->is_defined() ? 1 : 0;
  EXPECT_EQ(map.size(), defined);
  for (const auto& entry : map)
    EXPECT_TRUE(entry.second->is_defined()) << entry.first;
}

TEST_F(StreamStatsParserTest, NullArgumentsAnswerFalse) {
  AddFullStream();
  EXPECT_FALSE(StreamStatsParser::IntegrateAudioStreamStatsReport(
      nullptr, &record_, &state_, kRecording));
  EXPECT_FALSE(StreamStatsParser::IntegrateVideoStreamStatsReport(
      Report(), nullptr, &state_, kRecording));
  EXPECT_TRUE(calls_.empty());
}

// With the library's extractors a sending stream's video record carries the
// outbound RTP object's and the sending track's figures, and the state the
// figures the summaries read; the copies of the stream layer's values come
// first.
TEST_F(StreamStatsParserTest, DefaultExtractorsFillASendingVideoRecord) {
  state_.entry.direction = 0;
  state_.video_send_values.video_source_type = 2;
  AddStream({"tv"});
  auto out = std::make_unique<RTCOutboundRtpStreamStats>("o1", 1000);
  out->track_id = std::string("tv");
  out->media_type = std::string("video");
  out->bytes_sent = uint64_t{4000};
  out->sent_bitrate = 300000u;
  out->framerate_sent = 15u;
  report_->AddStats(std::move(out));
  auto track = std::make_unique<RTCMediaStreamTrackStats>("tv", 1000, "video");
  track->codec_name = std::string("H264");
  track->frame_width = 640u;
  track->enc_cfg_width = 640;
  report_->AddStats(std::move(track));
  StreamStatsRecord record;
  ASSERT_TRUE(StreamStatsParser::IntegrateVideoStreamStatsReport(
      report_, &record, &state_));
  EXPECT_EQ(*record.Get<stream_field::direction>(), "up");
  EXPECT_EQ(*record.Get<stream_field::video_source_type>(), 2);
  EXPECT_EQ(*record.Get<stream_field::codecName>(), "H264");
  EXPECT_EQ(*record.Get<stream_field::frameWidth>(), 640u);
  EXPECT_EQ(*record.Get<stream_field::framerateSent>(), 15u);
  EXPECT_EQ(state_.video_octets_delta, 4000);
  EXPECT_EQ(state_.sent_bitrate, 300000u);
  EXPECT_EQ(state_.first_codec_name, "H264");
  EXPECT_EQ(state_.enc_cfg_width, 640);
  EXPECT_TRUE(lines_.empty());
}

// Members whose kind is not the one the model declares for their names are
// read as absent: their rows take the absent rule's value (0 for "zero when
// absent", nothing for "only when present"), and each integration call that
// met any writes one warning, however many members and objects it met.
TEST_F(StreamStatsParserTest, WrongKindMembersGiveOneWarningPerCall) {
  using loose_stats::LooseStats;
  AddStream({"ta", "tv"});
  auto in = std::make_unique<LooseStats>("in1", "inbound-rtp");
  in->Add<std::string>("trackId", "ta");
  in->Add<std::string>("mediaType", "audio");
  in->Add<double>("bytesReceived", 1000.0);  // declared uint64
  in->Add<std::string>("jitter", "0.5");     // declared double
  in->Add<int64_t>("rttms", int64_t{40});    // declared uint32
  in->Add<uint32_t>("packetsLost", 7u);      // declared int32
  in->Add<int32_t>("local_rx_quality", 3);   // the right kind
  report_->AddStats(std::move(in));
  auto track = std::make_unique<LooseStats>("ta", "track");
  track->Add<std::string>("kind", "audio");
  track->Add<std::string>("totalSamplesDuration", "x");
  report_->AddStats(std::move(track));
  auto video = std::make_unique<LooseStats>("in2", "inbound-rtp");
  video->Add<std::string>("trackId", "tv");
  video->Add<std::string>("mediaType", "video");
  video->Add<int32_t>("bytesReceived", 5);
  report_->AddStats(std::move(video));

  state_.audio_last_octets = 100;
  state_.audio_rtt_ms = 9;
  StreamStatsRecord audio;
  EXPECT_TRUE(StreamStatsParser::IntegrateAudioStreamStatsReport(
      report_, &audio, &state_));
  // A wrong kind reads as absent: the counter as 0, no jitter, no loss.
  EXPECT_EQ(state_.audio_last_octets, 0u);
  EXPECT_EQ(state_.audio_rtt_ms, 0);
  EXPECT_EQ(*audio.Get<stream_field::rttms>(), 0);
  EXPECT_EQ(*audio.Get<stream_field::jitter>(), 0.0);
  EXPECT_FALSE(audio.Has(stream_field::packetsLost));
  EXPECT_EQ(*audio.Get<stream_field::local_rx_quality>(), 3u);
  ASSERT_EQ(lines_.size(), 1u) << lines_.back();
  EXPECT_EQ(lines_[0].rfind("3|Stats|", 0), 0u) << lines_[0];
  EXPECT_NE(lines_[0].find("|IntegrateAudioStreamStatsReport|StreamStatsParser"
                           "::IntegrateAudioStreamStatsReport, 5 members of "
                           "an unexpected kind read as absent, first: "
                           "bytesReceived"),
            std::string::npos)
      << lines_[0];

  StreamStatsRecord video_record;
  EXPECT_TRUE(StreamStatsParser::IntegrateVideoStreamStatsReport(
      report_, &video_record, &state_));
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_NE(lines_[1].find("IntegrateVideoStreamStatsReport, 1 members of an "
                           "unexpected kind read as absent, first: "
                           "bytesReceived"),
            std::string::npos)
      << lines_[1];

  // A second report of the same shape warns again, once.
  StreamStatsRecord again;
  StreamStatsParser::IntegrateAudioStreamStatsReport(report_, &again, &state_);
  EXPECT_EQ(lines_.size(), 3u);
  // A track id list of another kind is a missing list, and says why.
  report_ = RTCStatsReport::Create(1000);
  auto stream = std::make_unique<LooseStats>("RTCMediaStream_label", "stream");
  stream->Add<std::string>("trackIds", "ta");
  report_->AddStats(std::move(stream));
  lines_.clear();
  StreamStatsRecord missing;
  EXPECT_FALSE(StreamStatsParser::IntegrateAudioStreamStatsReport(
      report_, &missing, &state_));
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_NE(lines_[0].find("get media track is failed"), std::string::npos);
  EXPECT_NE(lines_[1].find("first: trackIds"), std::string::npos);
}

}  // namespace
}  // namespace vexo
