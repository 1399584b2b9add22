#include "media_engine/perf/nbr_report_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/media/nbr_metrics.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/engine/nbr_media_engine.h"

namespace vexo {
namespace nbr_report_manager_test {

using TrackList = NBRReportManager::TrackList;

// A manager whose lines are kept and whose link inputs can be set.
class RecordingManager : public NBRReportManager {
 public:
  std::vector<std::string> lines;
  std::vector<int> severities;
  bool fixed_link = false;
  ReportLinkInputs link;

  // The lines that start with `tag` (exactly, before any "_SHARE").
  std::vector<std::string> Tagged(const std::string& tag) const {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
      if (line.compare(0, tag.size(), tag) == 0)
        out.push_back(line);
    }
    return out;
  }

 protected:
  ReportLinkInputs ReadLinkInputs(nbr::NBRGlobalContext* context) override {
    return fixed_link ? link : NBRReportManager::ReadLinkInputs(context);
  }
  bool LineEnabled(int) const override { return true; }
  void WriteLine(int severity, const std::string& text) override {
    severities.push_back(severity);
    lines.push_back(text);
  }
};

nbr::NBRTrackInfo Track(uint32_t id, uint32_t ssrc, bool screen = false) {
  nbr::NBRTrackInfo info;
  info.id = id;
  info.ssrc = ssrc;
  info.is_screen = screen;
  return info;
}

// Gives an audio send pipeline the send-side node's figures of one stream.
void SetSendFigures(nbr::NBRGlobalContext* context,
                    uint32_t id,
                    int32_t media,
                    int32_t fec,
                    int32_t retransmit,
                    int32_t padding,
                    uint32_t packets) {
  nbr::NBRNetworkStatistics* network = context->find_network_statistics(id);
  ASSERT_NE(nullptr, network);
  std::lock_guard<std::mutex> lock(network->send_counts_mutex);
  network->stream_l[0][0] = media;
  network->stream_l[1][0] = fec;
  network->stream_l[2][0] = retransmit;
  network->stream_l[3][0] = padding;
  network->packets_sent[0] = packets;
  network->octets_sent[0] = packets * 100;
}

class ReportCycleTest : public ::testing::Test {
 protected:
  void Cycle(const TrackList& audio_send,
             const TrackList& audio_receive = {},
             const TrackList& video_send = {},
             const TrackList& video_receive = {}) {
    manager_.lines.clear();
    manager_.severities.clear();
    manager_.Update(audio_send, audio_receive, video_send, video_receive,
                    &context_);
  }

  nbr::NBRGlobalContext context_{0};
  RecordingManager manager_;
};

TEST_F(ReportCycleTest, AnUpdateWithoutContextDoesNothing) {
  manager_.SetAudioSendRecord(1, AudioSendReport());
  manager_.Update({Track(1, 11)}, {}, {}, {}, nullptr);
  EXPECT_TRUE(manager_.lines.empty());
  AudioSendReport record;
  EXPECT_TRUE(manager_.GetAudioSendRecord(1, &record));
}

TEST_F(ReportCycleTest,
       EachCycleReplacesTheTablesAndSkipsTracksWithoutRecords) {
  context_.add_audio_send_pipeline(1);
  context_.add_audio_recv_pipeline(2);
  SetSendFigures(&context_, 1, 32000, 8000, 4000, 1000, 150);
  manager_.SetAudioSendRecord(9, AudioSendReport());  // a stale record
  manager_.SetTrackCodecs(0, 1, {{"opus", 0, 111, 48000u}});

  // Track 3 has no records in the context: skipped.
  Cycle({Track(1, 11), Track(3, 33)}, {Track(2, 22)});
  AudioSendReport send;
  ASSERT_TRUE(manager_.GetAudioSendReport(Track(1, 11), &send));
  EXPECT_EQ(1u, send.down_stream_num) << "one audio receive track";
  EXPECT_EQ(11u, send.ssrc);
  EXPECT_EQ(32000, send.media_bitratebps);
  EXPECT_EQ(8000, send.fec_bitratebps);
  EXPECT_EQ(4000, send.retransmit_bitratebps);
  EXPECT_EQ(1000u, send.padding_bitrate);
  EXPECT_EQ(44000u, send.rtp_bitrate);
  EXPECT_EQ(150u, send.packets_sent);
  EXPECT_EQ(15000u, send.bytes_sent);
  ASSERT_EQ(1u, send.codecs.size()) << "the codec list outlives the cycle";
  EXPECT_EQ("opus", send.codec_name);
  EXPECT_EQ(5, send.reported_level) << "no network state: level 5";
  EXPECT_FALSE(manager_.GetAudioSendRecord(3, &send));
  EXPECT_FALSE(manager_.GetAudioSendRecord(9, &send)) << "table replaced";
  AudioReceiveReport receive;
  EXPECT_TRUE(manager_.GetAudioReceiveRecord(2, &receive));

  // A track that left the lists is gone after the next cycle.
  Cycle({}, {Track(2, 22)});
  EXPECT_FALSE(manager_.GetAudioSendRecord(1, &send));
  EXPECT_TRUE(manager_.GetAudioReceiveRecord(2, &receive));
}

// The engine's send-direction loss: the link-quality estimate's mean loss
// while it has one, else the loss of the receiver reports.
TEST(NBRReportLinkFiguresTest, SendLossPercent) {
  struct Case {
    int32_t mean_loss_percent;
    float fraction_loss;
    uint32_t expected;
  };
  const Case cases[] = {
      {0, 0.0f, 0},      // no reports
      {0, 0.05f, 5},     // 5 % in the receiver reports
      {0, 0.054f, 5},    // rounded
      {0, 1.0f, 100},    // everything lost
      {0, 2.0f, 100},    // kept within range
      {0, -0.2f, 0},     // negative
      {0, NAN, 0},       // not a number
      {12, 0.05f, 12},   // the estimate's mean loss first
      {150, 0.0f, 100},  // kept within range
      {-3, 0.02f, 2},    // a negative mean counts as none
  };
  for (const Case& c : cases) {
    nbr::NBRCongestionControlStatistics cc;
    cc.mean_loss_percent = c.mean_loss_percent;
    cc.fraction_loss = c.fraction_loss;
    EXPECT_EQ(c.expected, SendLossPercent(cc))
        << c.mean_loss_percent << " " << c.fraction_loss;
  }
}

TEST(NBRReportLinkFiguresTest, ReceiveRoundTripMs) {
  struct Case {
    int64_t receiver_rtt_ms;
    uint32_t expected;
  };
  const Case cases[] = {
      {0, 0},  // no DLRR answer yet
      {47, 47},
      {-5, 0},
      {int64_t{1} << 40, UINT32_MAX},
  };
  for (const Case& c : cases) {
    nbr::NBRNetworkStatistics network(false);
    network.receiver_rtt_ms = c.receiver_rtt_ms;
    EXPECT_EQ(c.expected, ReceiveRoundTripMs(network)) << c.receiver_rtt_ms;
  }
}

// The uplink queue-delay jitter is the largest jitter the receiver reports
// give any send pipeline; receive pipelines do not count.
TEST(NBRReportLinkFiguresTest, UplinkQueueDelayJitter) {
  EXPECT_EQ(0, UplinkQueueDelayJitter(nullptr));
  nbr::NBRGlobalContext context(0);
  EXPECT_EQ(0, UplinkQueueDelayJitter(&context)) << "no pipelines";
  context.add_audio_send_pipeline(1);
  context.add_video_send_pipeline(2, 1, 1);
  context.add_audio_recv_pipeline(3);
  EXPECT_EQ(0, UplinkQueueDelayJitter(&context)) << "no reports";
  context.find_network_statistics(1)->jitter_ms = 7;
  context.find_network_statistics(2)->jitter_ms = 13;
  context.find_network_statistics(3)->jitter_ms = 40;
  EXPECT_EQ(13, UplinkQueueDelayJitter(&context));
  context.find_network_statistics(2)->jitter_ms = UINT32_MAX;
  EXPECT_EQ(INT32_MAX, UplinkQueueDelayJitter(&context));
}

// One cycle carries the link figures into the network meta record that the
// statistics collector reads: the send loss, the engine-wide receive loss,
// the uplink queue-delay jitter; and the receive records' round trips.
TEST_F(ReportCycleTest, TheCycleCarriesTheLinkFiguresToTheMetaRecord) {
  context_.add_audio_send_pipeline(1);
  context_.add_audio_recv_pipeline(2);
  context_.add_video_recv_pipeline(4, true);
  SetSendFigures(&context_, 1, 32000, 0, 0, 0, 100);
  context_.find_network_statistics(1)->jitter_ms = 21;
  context_.find_network_statistics(2)->receiver_rtt_ms = 38;
  context_.find_network_statistics(4)->receiver_rtt_ms = 52;
  {
    std::lock_guard<std::mutex> lock(context_.cc_statistics.mutex);
    context_.cc_statistics.fraction_loss = 0.05f;
  }
  // 5 % of 400 transport-wide numbers never arrived.
  nbr::NBRReceiveLossWindow& window =
      context_.network_statistics_group().receive_loss_window;
  const int64_t now = nbr::NbrSteadyNowMs();
  for (int i = 0; i < 400; ++i) {
    if (i % 20 != 19)
      window.Insert(static_cast<uint16_t>(i), now);
  }
  window.Insert(400, now);
  Cycle({Track(1, 11)}, {Track(2, 22)}, {}, {Track(4, 44)});
  const NetworkMetaRecord meta = manager_.GetNetworkMetaRecord();
  EXPECT_EQ(5, meta.send_net_loss_percent);
  EXPECT_EQ(5, meta.receive_net_loss_percent);
  EXPECT_EQ(21, meta.qos_qdelay_jitter);
  AudioReceiveReport audio;
  ASSERT_TRUE(manager_.GetAudioReceiveRecord(2, &audio));
  EXPECT_EQ(38u, audio.rttms);
  VideoReceiveReport video;
  ASSERT_TRUE(manager_.GetVideoReceiveRecord(4, &video));
  EXPECT_EQ(52u, video.rttms);
  EXPECT_EQ(52, video.rtt);
}

// The streams' network quality is rated only while the link's network
// state (the ICE connection state) is connected or completed; otherwise the
// level is 5.
TEST_F(ReportCycleTest, NetworkQualityIsRatedWhileTheLinkIsConnected) {
  struct Case {
    int32_t network_state;
    int32_t expected_level;
  };
  // A round trip of 30 ms and 5 % loss rate 1 (the best level).
  const Case cases[] = {{0, 5}, {1, 5}, {2, 1}, {3, 1}, {4, 5}, {5, 5}};
  context_.add_audio_send_pipeline(1);
  SetSendFigures(&context_, 1, 32000, 0, 0, 0, 100);
  nbr::NBRNetworkStatistics* network = context_.find_network_statistics(1);
  network->rtt_ms = 30;
  network->loss_fraction = 0.05f;
  for (const Case& c : cases) {
    context_.network_state = c.network_state;
    Cycle({Track(1, 11)});
    AudioSendReport send;
    ASSERT_TRUE(manager_.GetAudioSendRecord(1, &send));
    EXPECT_EQ(c.expected_level, send.reported_level) << c.network_state;
    EXPECT_EQ(c.expected_level, send.network_quality) << c.network_state;
  }
}

TEST_F(ReportCycleTest, GettersNeverCreateEntries) {
  AudioSendReport send;
  send.audio_level = 3;
  EXPECT_FALSE(manager_.GetAudioSendRecord(5, &send));
  EXPECT_DOUBLE_EQ(3, send.audio_level) << "left as it was";
  EXPECT_FALSE(manager_.GetAudioSendRecord(5, &send));
  AudioReceiveReport receive;
  EXPECT_FALSE(manager_.GetAudioReceiveReport(Track(5, 1), &receive));
  VideoSendReport video_send;
  EXPECT_FALSE(manager_.GetVideoSendReport(Track(5, 1), &video_send));
  VideoReceiveReport video_receive;
  EXPECT_FALSE(manager_.GetVideoReceiveReport(Track(5, 1), &video_receive));
  EXPECT_FALSE(manager_.GetAudioSendRecord(5, nullptr));
  EXPECT_FALSE(manager_.GetVideoReceiveRecord(5, &video_receive));
}

TEST_F(ReportCycleTest, AnEngineWithoutTracksWritesTheThresholdAndMetaLines) {
  manager_.fixed_link = true;
  manager_.link.rtcp_receive_rate = 4999;
  Cycle({});
  ASSERT_EQ(1u, manager_.lines.size()) << "no threshold line at first";
  Cycle({});
  ASSERT_EQ(2u, manager_.lines.size());
  EXPECT_EQ("bw_low_threshold:300,bw_exlow_threshold:100,addition:200",
            manager_.lines[0]);
  EXPECT_EQ(2, manager_.severities[0]);
  EXPECT_EQ(
      "STAT_META, br: { req: 0, avail: 0, ack: 0, snd: 0, rcv: 4, rtcpsnd: 0, "
      "rtcprcv: 4, padcfg: 0, pad: 0, drop: 0, minreq: 0 }, netdroppkt: 0, "
      "is_p2p: 0, txbwstat:0, txbw:0, rxbwstat:0, rxbw:0, rxoribw:0, "
      "up_qdly_jitter:0, dn_qdly_jitter:0",
      manager_.lines[1]);
  EXPECT_EQ(0, manager_.severities[1]) << "statistics log flag off";
}

TEST_F(ReportCycleTest, MetaLineSumsTheCyclesRecordsAndTheLinkFigures) {
  context_.add_audio_send_pipeline(1);
  context_.add_audio_recv_pipeline(2);
  SetSendFigures(&context_, 1, 32000, 0, 0, 3000, 10);
  manager_.fixed_link = true;
  ReportLinkInputs& link = manager_.link;
  link.requested_bitrate = 800999;
  link.send_bandwidth = 1200000;
  link.send_bandwidth_kbps = 1200;
  link.acknowledged_bitrate = 750000;
  link.sent_bitrate = 780000;
  link.rtcp_send_rate = 3000;
  link.rtcp_receive_rate = 2000;
  link.padding_bitrate_cfg = 1000;
  link.dropped_bitrate = 999;
  link.network_dropped_packets = 7;
  link.p2p_flag = 3;  // bit 0
  link.up_qdelay_jitter = 4;
  manager_.set_statistics_log(true);
  Cycle({Track(1, 11)}, {Track(2, 22)});
  const std::vector<std::string> meta = manager_.Tagged("STAT_META");
  ASSERT_EQ(1u, meta.size());
  EXPECT_EQ(
      "STAT_META, br: { req: 800, avail: 1200, ack: 750, snd: 780, rcv: 2, "
      "rtcpsnd: 3, rtcprcv: 2, padcfg: 1, pad: 3, drop: 0, minreq: 0 }, "
      "netdroppkt: 7, is_p2p: 1, txbwstat:1, txbw:1200, rxbwstat:0, rxbw:0, "
      "rxoribw:0, up_qdly_jitter:4, dn_qdly_jitter:0",
      meta[0]);
  EXPECT_EQ(2, manager_.severities.back()) << "statistics log flag on";
  ReportMetaBlock block;
  manager_.GetMetaSnapshot(&block);
  EXPECT_EQ(800999u, block.requested_bitrate);
  EXPECT_EQ(1, block.is_p2p);
  EXPECT_EQ(1200, manager_.GetNetworkMetaRecord().local_tx_bwe_kbps);
}

TEST_F(ReportCycleTest, SessionLinesSeeTheLinkValuesOfThePreviousCycle) {
  context_.add_audio_send_pipeline(1);
  SetSendFigures(&context_, 1, 32000, 0, 0, 0, 10);
  manager_.fixed_link = true;
  manager_.link.loss = 25;
  manager_.link.rloss = 5;
  manager_.link.queue_delay = 12.7;
  manager_.link.relative_delay = 3;
  Cycle({Track(1, 11)});
  std::vector<std::string> sessions = manager_.Tagged("STAT_ATX_SESS");
  ASSERT_EQ(1u, sessions.size());
  EXPECT_NE(std::string::npos,
            sessions[0].find(", loss/rloss: 0/0, Qdelay/relatDelay: 0/0,"))
      << sessions[0];
  Cycle({Track(1, 11)});
  sessions = manager_.Tagged("STAT_ATX_SESS");
  ASSERT_EQ(1u, sessions.size());
  EXPECT_NE(
      std::string::npos,
      sessions[0].find(", loss/rloss: 0.25/0.05, Qdelay/relatDelay: 12/3,"))
      << sessions[0];
}

TEST_F(ReportCycleTest, InactiveSendTracksWriteNoLinesAndScreenTracksShare) {
  for (uint32_t id : {1u, 2u, 3u})
    context_.add_audio_send_pipeline(static_cast<int32_t>(id));
  SetSendFigures(&context_, 2, 16000, 0, 0, 0, 5);
  SetSendFigures(&context_, 3, 24000, 0, 0, 0, 5);
  Cycle({Track(1, 11), Track(2, 22, true), Track(3, 33, true)});
  const std::vector<std::string> streams = manager_.Tagged("STAT_ATX_STRM");
  ASSERT_EQ(2u, streams.size()) << "track 1 sends nothing";
  EXPECT_EQ(0u,
            streams[0].rfind("STAT_ATX_STRM_SHARE, netMOS: 5, ssrc: 22,", 0));
  const std::vector<std::string> sessions = manager_.Tagged("STAT_ATX_SESS");
  ASSERT_EQ(2u, sessions.size());
  for (const std::string& line : sessions) {
    EXPECT_EQ(0u, line.rfind("STAT_ATX_SESS_SHARE", 0)) << line;
    EXPECT_NE(std::string::npos, line.find(" }, trans: 1,")) << line;
  }
  AudioSendReport record;
  ASSERT_TRUE(manager_.GetAudioSendRecord(1, &record));
  EXPECT_EQ(0, record.media_bitratebps) << "stored, but writes no line";
}

TEST_F(ReportCycleTest, CameraReceiveStreamsShareOneSessionLine) {
  context_.add_audio_recv_pipeline(1);
  context_.add_audio_recv_pipeline(2);
  manager_.SetAudioReceiveRecord(1, AudioReceiveReport());
  AudioReceiveReport a;
  a.is_screen = 0;
  a.recv_media_bitratebps = 30000;
  a.recv_fec_bitratebps = 2000;
  a.jitter = 7;
  a.rttms = 40;
  a.jitter_buffer_loss = 10;
  a.fec_repaired_packets = 3;
  AudioReceiveReport b = a;
  b.recv_media_bitratebps = 20000;
  b.recv_retransmit_bitratebps = 5000;
  b.recv_fec_bitratebps = 0;
  b.jitter = 12;
  b.rttms = 30;
  b.jitter_buffer_loss = 30;
  b.fec_repaired_packets = 0;
  b.retransmit_repaired_packets = 4;
  AudioReceiveReport quiet;  // no bitrate: not in the session
  quiet.jitter = 99;
  manager_.SetAudioReceiveRecord(1, a);
  manager_.SetAudioReceiveRecord(2, b);
  manager_.SetAudioReceiveRecord(3, quiet);
  const TrackList tracks = {Track(1, 1), Track(2, 2), Track(3, 3)};
  std::vector<AudioReceiveSessionReport> camera;
  manager_.BuildAudioReceiveSessionReport(&camera, tracks, 0);
  ASSERT_EQ(1u, camera.size());
  EXPECT_EQ(
      "STAT_ARX_SESS, br: { rtp/m/r/f: 57/50/5/2, max: 0 }, trans: 1, rtt: "
      "40, jitter: 12, loss/rloss: 0/0.2, fecRcvr/nackRcvr: 3/4, "
      "srtpErr/srtcpErr: 0/0",
      NBRReportManager::AudioReceiveSessionLineText(camera[0]));
  std::vector<AudioReceiveSessionReport> screen;
  manager_.BuildAudioReceiveSessionReport(&screen, tracks, 1);
  EXPECT_TRUE(screen.empty()) << "no active screen stream, no session";
}

// The exact text of each line for known records.
struct LineCase {
  const char* name;
  std::function<std::string()> make;
  const char* expected;
};

AudioSendReport KnownSendRecord() {
  AudioSendReport r;
  r.is_screen = 1;
  r.reported_level = 3;
  r.ssrc = 4000000000u;
  r.media_bitratebps = 32999;
  r.retransmit_bitratebps = 4500;
  r.fec_bitratebps = 8000;
  r.rtp_bitrate = 45499;
  r.target_bitrate = 32000;
  r.encoder_bitrate = 31999;
  r.pacer_input_rtp_bitrate = 46000;
  r.pacer_input_media_bitrate = 33000;
  r.pacer_drop_bitrate = 1000;
  r.padding_bitrate = 2000;
  r.line_codec = "opus";
  r.frame_duration_ms = 20;
  r.packets_sent = 500;
  r.pacer_expected_queue = 6;
  r.pacer_average_queue = 4;
  r.nack_count = 2;
  r.media_seq_gap = 1;
  r.fec_seq_gap = 2;
  r.retransmit_seq_gap = -1;
  return r;
}

AudioReceiveReport KnownReceiveRecord() {
  AudioReceiveReport r;
  r.reported_level = 5;
  r.ssrc = 77;
  r.rtp_bitrate = 41000;
  r.recv_media_bitratebps = 32000;
  r.recv_retransmit_bitratebps = 1000;
  r.recv_fec_bitratebps = 8000;
  r.line_codec = "";
  r.stuck_count_increase = 2;
  r.stuck_length_increase = 300;
  r.active_length_increase = 2000;
  r.jitter = 9;
  r.fec_repaired_packets = 4;
  r.retransmit_repaired_packets = 5;
  r.level = 120;
  r.buffer_delay = 60;
  r.target_delay = 80;
  r.base_delay = 40;
  r.peak_delay = 100;
  r.disorder_delay = -1;
  r.lost_ratio = 0.125f;
  r.late_ratio = 0.5f;
  r.flush_count = 1;
  r.overflow_count = 0;
  r.concealment_events = 3;
  r.concealed_ms = 60;
  r.accelerated_ms = 10;
  r.preemptive_ms = 20;
  r.e2e_delay = -5;
  r.packets_received = 100;
  r.played = 99;
  r.dtx_ms = 0;
  r.nack_count = 6;
  r.retransmit_recovery_word = 12345;
  r.retransmit_recovery_duration_word = 123456;
  r.continuous_dtx_time = 7;
  r.local_long_term_mute = true;
  return r;
}

AudioSendSessionReport KnownSendSession() {
  AudioSendSessionReport s;
  s.is_screen = 0;
  s.rtp_bitrate = 44000;
  s.media_bitrate = 32000;
  s.retransmit_bitrate = 0;
  s.fec_bitrate = 8000;
  s.max_bitrate = 96000;
  s.available_bitrate = 1500000;
  s.down_value = 2;
  s.padding_bitrate = 1000;
  s.rtt = 40;
  s.jitter = 3;
  s.loss = 0.1;
  s.rloss = 0.02;
  s.queue_delay = 12;
  s.relative_delay = -3;
  s.bwa_input_media_bitrate = 32000;
  s.bwa_allocation[0] = 150;
  s.bwa_allocation[1] = 25;
  s.bwa_allocation[2] = 0;
  s.bwa_target[0] = 100;
  s.bwa_target[1] = 50;
  s.bwa_target[2] = 1;
  s.bwa_encoder_ratio = 90;
  return s;
}

TEST(NBRReportLineTest, LinesHaveTheirExactText) {
  const LineCase cases[] = {
      {"audio send stream",
       [] {
         return NBRReportManager::AudioSendStreamLineText(KnownSendRecord());
       },
       "STAT_ATX_STRM_SHARE, netMOS: 3, ssrc: 4000000000, br: { rtp/m/r/f: "
       "45/32/4/8, tar: 32, enc: 31, pinRtp/pinM: 46/33, pdrop: 1, pad: 2 }, "
       "codec: opus, frameMs: 20, pkt: 500, exp_q/avg_q: 6/4, nacks: 2, "
       "seqgap: { m/f/r: 1/2/-1 }"},
      {"audio send session",
       [] {
         return NBRReportManager::AudioSendSessionLineText(KnownSendSession(),
                                                           1);
       },
       "STAT_ATX_SESS, br: { rtp/m/r/f: 44/32/0/8, max: 96, avail: 1500, "
       "down: 2, pad: 1 }, trans: 1, rtt: 40, jitter: 3, loss/rloss: "
       "0.1/0.02, Qdelay/relatDelay: 12/-3, allTxMute:1, bwa: { in_m/p/r/f: "
       "32/1.5/0.25/0 target_p/r/f: 1/0.5/0.01 ratio_enc/fec: 0.9 }"},
      {"audio receive stream",
       [] {
         return NBRReportManager::AudioReceiveStreamLineText(
             KnownReceiveRecord());
       },
       "STAT_ARX_STRM, netMOS: 5, ssrc: 77, br: { rtp/m/r/f: 41/32/1/8 }, "
       "codec: , stuckCnt: 2, stuckLen: 300, activLen: 2000, jitter: 9, "
       "fecRcvr/nackRcvr: 4/5, level: 120, jb: { Dly: { Buff: 60, Tar: 80, "
       "Base: 40, Peak: 100, Disorder: -1 }, PktLost/PktLate: 0.125/0.5, "
       "Flush/Overflow: 1/0 }, plcEvts:3, plcMs: 60, accMs: 10, prmptMs: 20, "
       "e2eDly: -5, pkt: 100, play: 99, dtxMs: 0, nacks: 6, rtxRcvrTimes: "
       "345, rtxRcvrDur: 3456, conDtxTime: 7, localLTMute: 1"},
      {"audio receive session (screen)",
       [] {
         AudioReceiveSessionReport s;
         s.is_screen = 1;
         s.rtp_bitrate = 999;
         s.loss = 0.5;
         s.srtp_errors = 2;
         s.srtcp_errors = 1;
         return NBRReportManager::AudioReceiveSessionLineText(s);
       },
       "STAT_ARX_SESS_SHARE, br: { rtp/m/r/f: 0/0/0/0, max: 0 }, trans: 1, "
       "rtt: 0, jitter: 0, loss/rloss: 0.5/0, fecRcvr/nackRcvr: 0/0, "
       "srtpErr/srtcpErr: 2/1"},
  };
  for (const LineCase& c : cases)
    EXPECT_EQ(c.expected, c.make()) << c.name;
}

TEST_F(ReportCycleTest, AReceiveTrackReportsTheIncreaseOfItsRunningCounters) {
  // Output stream blocks given by a test source.
  class Source : public RecordingManager {
   public:
    AudioOutputStreamBlock block;

   protected:
    bool ReadOutputStreamBlock(const nbr::NBRTrackInfo&,
                               AudioOutputStreamBlock* out) override {
      *out = block;
      return true;
    }
  } manager;
  context_.add_audio_recv_pipeline(4);
  manager.block.codec_name = "opus";
  manager.block.sample_rate = 48000;
  manager.block.concealed_samples = 4800;
  manager.block.stuck_count = 2;
  manager.block.stuck_length = 300;
  manager.block.active_length = 1000;
  manager.Update({}, {Track(4, 44)}, {}, {}, &context_);
  AudioReceiveReport record;
  ASSERT_TRUE(manager.GetAudioReceiveRecord(4, &record));
  EXPECT_EQ(2u, record.stuck_count_increase) << "first cycle: whole totals";
  EXPECT_EQ(300u, record.stuck_length_increase);
  EXPECT_EQ(100u, record.concealed_ms);
  EXPECT_EQ("opus", record.codec_name);
  manager.block.stuck_count = 3;
  manager.block.stuck_length = 350;
  manager.block.active_length = 3000;
  manager.block.sample_rate = 0;
  manager.Update({}, {Track(4, 44)}, {}, {}, &context_);
  ASSERT_TRUE(manager.GetAudioReceiveRecord(4, &record));
  EXPECT_EQ(1u, record.stuck_count_increase);
  EXPECT_EQ(50u, record.stuck_length_increase);
  EXPECT_EQ(2000u, record.active_length_increase);
  EXPECT_EQ(3u, record.stuck_times);
  EXPECT_EQ(0u, record.concealed_ms) << "no sample rate: left 0";
  EXPECT_NEAR(50.0f / 2001.0f, record.stall_ratio, 1e-6);
}

TEST_F(ReportCycleTest, ReceiveFiguresComeFromTheTracksRecoveryCounters) {
  context_.add_audio_recv_pipeline(2);
  nbr::NBRNetworkStatistics* network = context_.find_network_statistics(2);
  ASSERT_NE(nullptr, network);
  // Packets of the last second, stamped with their (past) arrival times.
  const int64_t start_ms = nbr::NbrSteadyNowMs() - 1000;
  for (int i = 0; i < 50; ++i) {
    network->recovery.class4_rate.UpdateAt(8 * 100, start_ms + 20 * i);
    network->recovery.total_packets.fetch_add(1);
    network->recovery.total_octets.fetch_add(100);
  }
  network->jitter_q4 = 16 * 9;
  Cycle({}, {Track(2, 22)});
  AudioReceiveReport record;
  ASSERT_TRUE(manager_.GetAudioReceiveRecord(2, &record));
  EXPECT_GT(record.recv_media_bitratebps, 0);
  EXPECT_EQ(50u, record.packets_received);
  EXPECT_EQ(5000u, record.bytes_received);
  EXPECT_EQ(9u, record.jitter);
  EXPECT_EQ(1u, manager_.Tagged("STAT_ARX_STRM").size());
  EXPECT_EQ(1u, manager_.Tagged("STAT_ARX_SESS").size());
}

TEST_F(ReportCycleTest, SendThresholdsRiseWithThreeActiveStreams) {
  struct Case {
    int active;
    int32_t exlow;
    int32_t low;
  };
  for (const Case& c : {Case{2, 100, 300}, Case{3, 300, 500}}) {
    nbr::NBRGlobalContext context(0);
    RecordingManager manager;
    TrackList tracks;
    for (int i = 1; i <= c.active; ++i) {
      context.add_audio_send_pipeline(i);
      SetSendFigures(&context, static_cast<uint32_t>(i), 20000, 0, 0, 0, 1);
      tracks.push_back(Track(static_cast<uint32_t>(i), 1));
    }
    manager.Update(tracks, {}, {}, {}, &context);
    EXPECT_EQ(c.exlow, manager.bandwidth_states().send.exlow_threshold)
        << c.active;
    EXPECT_EQ(c.low, manager.bandwidth_states().send.low_threshold) << c.active;
    EXPECT_EQ(100, manager.bandwidth_states().receive.exlow_threshold);
  }
}

TEST_F(ReportCycleTest, BadAllocCountIsTakenOncePerCycle) {
  context_.performance_readings().counter.store(5);
  Cycle({});
  EXPECT_EQ(5u, manager_.GetPerformanceSnapshot().bad_alloc_count);
  EXPECT_EQ(0, context_.performance_readings().counter.load());
  context_.performance_readings().counter.fetch_add(2);
  Cycle({});
  EXPECT_EQ(2u, manager_.GetPerformanceSnapshot().bad_alloc_count);
  Cycle({});
  EXPECT_EQ(0u, manager_.GetPerformanceSnapshot().bad_alloc_count);
}

TEST_F(ReportCycleTest, VideoReceiveTracksWithoutStatisticsAreSkipped) {
  context_.add_video_recv_pipeline(7, true);
  context_.add_video_recv_pipeline(8, false);
  nbr::NBRVideoReceiveTrackStatisticsGroup* group =
      context_.find_video_receive_track_statistics_group(7);
  ASSERT_NE(nullptr, group);
  const int64_t start_ms = nbr::NbrSteadyNowMs() - 1000;
  for (int i = 0; i < 15; ++i)
    group->frame_rate_decoded.UpdateAt(1, start_ms + 66 * i);
  Cycle({}, {}, {}, {Track(7, 70), Track(8, 80)});
  VideoReceiveReport record;
  ASSERT_TRUE(manager_.GetVideoReceiveRecord(7, &record));
  EXPECT_GT(record.framerate_decoded, 0u);
  EXPECT_FALSE(manager_.GetVideoReceiveRecord(8, &record));
}

TEST(NBRReportLineTest, VideoReceiveLinesHaveTheirExactText) {
  nbr::NBRTrackInfo track = Track(12, 3000000000u, true);
  track.stream_id = "alice_main";
  track.sender_id = "alice";
  VideoReceiveReport r;
  r.is_screen = 1;
  r.network_mos = 5;
  r.is_p2p = 1;
  r.cpu_total_usage = 0.25;
  r.rtp_bitrate = 512999;
  r.recv_media_bitratebps = 480000;
  r.recv_retransmit_bitratebps = 20000;
  r.recv_fec_bitratebps = 12999;
  r.codec_name = "H264";
  r.stuck_count = 2;
  r.stuck_length = 800;
  r.active_length = 2000;
  r.network_jitter = 6;
  r.recovered_fec_packets = 3;
  r.nack_repaired_packets = 9;
  r.frame_height = 360;
  r.frame_width = 640;
  r.framerate_received = 15.7;
  r.framerate_output = 14;
  r.framerate_decoder_input = 15;
  r.framerate_decoded = 15;
  r.fir_count = 1;
  r.pli_count = 2;
  r.received_key_frames = 4;
  r.decoder_input_frames = 300;
  r.qp = -1;
  r.sync_relative_delay_ms = -20;
  r.sync_audio_delay_ms = 40;
  r.sync_video_delay_ms = 60;
  r.ntp_offsets[0] = 100;
  r.ntp_offsets[1] = 90;
  r.e2e_delay = 120;
  r.packets_received = 700;
  r.nack_count = 5;
  r.retransmit_receive_word = 1001234;
  r.retransmit_duration_word = 98765;
  r.fraction_lost = 0.1;
  r.rtt = 42;
  r.fec_rate_word = 5003012;
  r.render_stall_500 = 1500003;
  r.model_info = "none";
  r.video_abnormal_code = 7;
  r.temporal_layer_nums = 1;
  r.frame_complete_delay = 120050;
  r.frame_relative_delay = 4294967295u;
  EXPECT_EQ(
      "++-+STAT_VRX_STRM_SHARE, netMOS:5, ssrc:3000000000, sub_id:12, "
      "stream_id:alice_main, send_id:alice, is_p2p:1, cpu_total_usage: 0.25, "
      "br:{ rtp/m/r/f:512/480/20/12 }, codec:H264, stuckCnt:2, stuckLen:800, "
      "activLen:2000, jitter:6, jbJitter:0, fecRcvr/nackRcvr:3/9, "
      "rxH/rxW:360/640, Fps:{ rx:15, render:14, decIn/decOut:15/15 }, "
      "reqKeys/rxKeys:3/4, dec_in_frame_cnt:300, snd_pli/fir:2/1, QP:-1, "
      "Dly:{ sync:{ Relat/A/V/OffsetA/OffsetV/OffsetVA/DiffDev:-20/40/60/"
      "100/90/-10/0 }, e2e:120, pb/dec/net_recv:0/0/0, jbTar/jbBuff:0/0 }, "
      "pkt:700, nacks:5, rtxRcvrTimes:234, rtxRcvrDur:8765, "
      "jb_iframes(in/out):0/0, jb_pframes(in/out):0/0, "
      "frames_drop_by_frmbuf:0, "
      "frmbuf(list_nums/in_interval/out_interval):0/0/0, "
      "nextframe_invoke_interval:0, fraction_lost:0.1, rtt:42, fec_rate:12, "
      "retrans_fec_lossrate:0, fec_group_recover:0, fec_cost_delay_infor:0, "
      "mlos:0, render_stall_500(elapse/count):1500/3 model_info:none, "
      "video_sp_node(state/speed):0/0, video_strategy_status_recv:0, "
      "video_mos(metric/node_state/speed):0/0/0, video_abnormal_code:7"
      "temporal_layer_num: 1, delay complete/relative/dec/trend: "
      "50/7295/0/0, stall/incomplete ratio:0.12005/4294.97",
      NBRReportManager::VideoReceiveStreamLineText(track, r));
  VideoReceiveSessionReport s;
  s.rtp_bitrate = 500000;
  s.media_bitrate = 480000;
  s.retransmit_bitrate = 20000;
  s.rtt = 42;
  s.jitter = 6;
  s.loss = 0.03;
  s.rloss = 0.015;
  s.fec_repaired_packets = 3;
  s.retransmit_repaired_packets = 9;
  EXPECT_EQ(
      "STAT_VRX_SESS, br: { rtp/m/r/f: 500/480/20/0, max: 0 }, trans: 1, "
      "rtt: 42, jitter: 6, loss/rloss: 0.03/0.015, fecRcvr/nackRcvr: 3/9, "
      "srtpErr/srtcpErr: 0/0",
      NBRReportManager::VideoReceiveSessionLineText(s));
}

TEST_F(ReportCycleTest, VideoReceiveSessionsCameraFirstAndOnlyActiveTracks) {
  for (int32_t id : {1, 2, 3})
    context_.add_video_recv_pipeline(id, true);
  const int64_t start_ms = nbr::NbrSteadyNowMs() - 1000;
  for (uint32_t id : {1u, 2u}) {
    nbr::NBRNetworkStatistics* network = context_.find_network_statistics(id);
    ASSERT_NE(nullptr, network);
    for (int i = 0; i < 20; ++i)
      network->recovery.class4_rate.UpdateAt(8000, start_ms + 50 * i);
  }
  // Track 3 (camera) received nothing.
  Cycle({}, {}, {}, {Track(1, 10, true), Track(2, 20), Track(3, 30)});
  EXPECT_EQ(2u, manager_.Tagged("++-+STAT_VRX_STRM").size());
  const std::vector<std::string> sessions = manager_.Tagged("STAT_VRX_SESS");
  ASSERT_EQ(2u, sessions.size());
  EXPECT_EQ(0u, sessions[0].rfind("STAT_VRX_SESS, br:", 0)) << sessions[0];
  EXPECT_EQ(0u, sessions[1].rfind("STAT_VRX_SESS_SHARE, br:", 0))
      << sessions[1];
  VideoReceiveReport quiet;
  ASSERT_TRUE(manager_.GetVideoReceiveRecord(3, &quiet));
  EXPECT_EQ(0u, quiet.rtp_bitrate);
  EXPECT_EQ(5, quiet.network_mos) << "no network state: 5";
}

TEST(NBRReportLineTest, VideoSendLinesHaveTheirExactText) {
  nbr::NBRTrackInfo track = Track(3, 1234);
  track.stream_id = "s1";
  track.sender_id = "u1";
  EXPECT_EQ("track_id:3 type:VideoSend stream_id:s1 send_id:u1 ssrc:1234",
            NBRReportManager::VideoSendHeaderLineText(track));
  VideoSendReport r;
  r.is_screen = 1;
  r.network_mos = 5;
  r.ssrcs = {1234, 5678};
  r.codec_name = "H264";
  r.nack_count = 4;
  r.fir_count = 1;
  r.pli_count = 1;
  VideoSendRtpEntry layer0;
  VideoSendRtpEntry layer1;
  layer1.media_bitrate = 600999;
  layer1.rtx_bitrate = 30000;
  layer1.fec_bitrate = 20000;
  layer1.packets_sent = 900;
  layer1.media_seq_gap = 1;
  layer1.rtx_seq_gap = 3;
  r.rtp = {layer0, layer1};
  VideoSendEncoderLayerStats encoder;
  encoder.enc_bitratebps = 640000;
  encoder.frame_width = 640;
  encoder.frame_height = 360;
  encoder.enc_ms = 5;
  r.encoders = {VideoSendEncoderLayerStats(), encoder};
  VideoSendRateEntry rate;
  rate.framerate_sent = 15;
  r.rates = {VideoSendRateEntry(), rate};
  EXPECT_EQ(
      "STAT_VTX_STRM_SHARE, netMOS: 5, ssrc: 5678, br: { rtp/m/r/f: "
      "650/600/30/20, enc: 640, pdrop: 0, pad: 0 }, codec: H264, txFps: 15, "
      "txH/txW: 360/640, keys: { tx/req/preq/pdrop: 0/2/0/0 }, pkt: 900, "
      "encMs: 5, exp_q/avg_q: 0/0, avg_max/min: 0/0, exp_max/min: 0/0, "
      "dropframe: 0, framePacing: 0, PSNR: { i/p/pSR/pBic: 0/0/0/0 }, "
      "iQP/pQP: 0/0, nacks: 4, frameInfo: { pauseCnt/Ms: 0/0 "
      "unackFrame/Pkt: 0/0 pause/free: 0/0 resendPeriod:0 }, seqgap: { "
      "m/f/r: 1/0/3 }, fb_limit_cnt: 0",
      NBRReportManager::VideoSendLayerLineText(r, 1));
  VideoSendSessionReport session;
  session.rtp_bitrate = 650000;
  session.media_bitrate = 600000;
  session.retransmit_bitrate = 30000;
  session.fec_bitrate = 20000;
  session.available_bitrate = 1200000;
  session.rtt = 30;
  session.jitter = 2;
  session.loss = 0.1;
  session.capture_width = 640;
  session.capture_height = 360;
  session.capture_frame_rate = 15;
  EXPECT_EQ(
      "STAT_VTX_SESS, br: { rtp/m/r/f: 650/600/30/20, max: 0, avail: 1200, "
      "down: 0, pad: 0 }, trans: 1, rtt: 30, jitter: 2, loss/rloss: 0.1/0, "
      "Qdelay/relatDelay: 0/0, capW/capH: 640/360, capFps: 15, bwa: { "
      "in_m/p/r/f: 0/0/0/0 target_p/r/f: 0/0/0 ratio_enc/fec: 1 }",
      NBRReportManager::VideoSendSessionLineText(session));
}

TEST(NBRReportLineTest, EncoderDetailTextListsEveryLayerPerLabel) {
  VideoSendReport none;
  EXPECT_EQ(
      " encoder:  target_width:  target_height:  target_kbps:  output_kbps:  "
      "target_fps:  output_fps:  enc_elapse:  iframe_max_size:  "
      "iframe_min_size:  pframe_max_size:  pframe_min_size:  pframe_count:  "
      "iframe_count:  request_filtered_by_interval:  "
      "request_filtered_by_pacer:  iframe_request_count:  pframe_QP:  "
      "Iframe_QP:  br_adp_fps:  encode_usage:  rcquality_mode:  "
      "framedrop_count:{ capture:  encode_queue:  encode_disabled:  encoder: "
      " bitrate_adjuser:  pacer_oversize: };;",
      NBRReportManager::VideoEncoderDetailText(none));
  VideoSendReport two;
  two.codec_name = "VP8";
  two.encoders.resize(2);
  two.encoders[0].target_enc_bitratebps = 300000;
  two.encoders[1].target_enc_bitratebps = 1200999;
  two.encoders[1].bitrate_adapt_fps = -1;
  VideoSendDropEntry drop;
  drop.by_pacer = 7;
  two.drops = {VideoSendDropEntry(), drop};
  const std::string text = NBRReportManager::VideoEncoderDetailText(two);
  EXPECT_EQ(0u, text.rfind(" encoder: VP8;VP8; target_width: 0;0;", 0)) << text;
  EXPECT_NE(std::string::npos, text.find(" target_kbps: 300;1200;")) << text;
  EXPECT_NE(std::string::npos, text.find(" br_adp_fps: 0;-1;")) << text;
  EXPECT_EQ(text.size() - 24, text.rfind(" pacer_oversize: 0;7;};;")) << text;
  two.is_p2p = 1;
  two.content_type = "camera";
  const std::string detail = NBRReportManager::VideoSendDetailLineText(two);
  EXPECT_EQ(0u, detail.rfind("+++on_demand: 0 perf_active: 0 active_sim: 0 "
                             "content:camera is_p2p:1, cpu_total_usage: 0 "
                             "sim{ encoder: VP8;VP8;",
                             0))
      << detail;
  EXPECT_NE(std::string::npos, detail.find(";;} duplicate_frame_drop_count: 0"))
      << detail;
}

TEST_F(ReportCycleTest, OnlyLayersWithMediaGetAStreamLineAndSessionShare) {
  context_.add_video_send_pipeline(5, 2, 2);
  nbr::NBRNetworkStatistics* network = context_.find_network_statistics(5);
  ASSERT_NE(nullptr, network);
  {
    std::lock_guard<std::mutex> lock(network->send_counts_mutex);
    network->stream_l[0][0] = 300000;
    network->stream_l[2][0] = 10000;
    network->stream_l[3][0] = 15000;  // padding above the retransmissions
    network->stream_l[3][1] = 4000;   // an idle layer's padding
  }
  Cycle({}, {}, {Track(5, 50)});
  ASSERT_EQ(1u, manager_.Tagged("track_id:5 type:VideoSend").size());
  EXPECT_EQ(2, manager_.severities[0]) << "the header line is always info";
  const std::vector<std::string> layers = manager_.Tagged("STAT_VTX_STRM");
  ASSERT_EQ(1u, layers.size());
  EXPECT_NE(std::string::npos, layers[0].find("rtp/m/r/f: 310/300/10/0"))
      << layers[0];
  const std::vector<std::string> sessions = manager_.Tagged("STAT_VTX_SESS");
  ASSERT_EQ(1u, sessions.size());
  EXPECT_NE(std::string::npos,
            sessions[0].find("rtp/m/r/f: 315/300/0/0, max: 0, avail: 0, "
                             "down: 0, pad: 15 }, trans: 1,"))
      << sessions[0];
}

TEST_F(ReportCycleTest, VideoSendLayersCarryTheSendSideFigures) {
  context_.add_video_send_pipeline(5, 2, 2);
  nbr::NBRNetworkStatistics* network = context_.find_network_statistics(5);
  ASSERT_NE(nullptr, network);
  {
    std::lock_guard<std::mutex> lock(network->send_counts_mutex);
    ASSERT_EQ(2u, network->packets_sent.size());
    network->stream_l[0][1] = 500000;
    network->stream_l[3][1] = 7000;
    network->octets_sent[1] = 12345;
  }
  Cycle({}, {}, {Track(5, 50)});
  VideoSendReport record;
  ASSERT_TRUE(manager_.GetVideoSendRecord(5, &record));
  ASSERT_EQ(2u, record.rtp.size());
  EXPECT_EQ(500000, record.rtp[1].media_bitrate);
  EXPECT_EQ(12345u, record.rtp[1].bytes_sent);
  EXPECT_EQ((std::vector<bool>{false, true}), record.layer_active);
  EXPECT_EQ(7000u, record.padding_bitrate);
  EXPECT_NE(std::string::npos,
            manager_.Tagged("STAT_META")[0].find(", pad: 7,"));
}

TEST(NBRReportManagerTest, TheCycleAndTheCollectorRunOnTwoThreads) {
  nbr::NBRGlobalContext context(0);
  context.add_audio_send_pipeline(1);
  context.add_audio_recv_pipeline(2);
  NBRReportManager manager;
  std::atomic<bool> done{false};
  std::thread cycle([&] {
    for (int i = 0; i < 300; ++i) {
      SetSendFigures(&context, 1, 1000 + i, 0, 0, 0, 1);
      manager.Update({Track(1, 1)}, {Track(2, 2)}, {}, {}, &context);
    }
    done = true;
  });
  while (!done) {
    // A record read while the cycle writes is one the cycle made.
    AudioSendReport send;
    if (manager.GetAudioSendRecord(1, &send)) {
      EXPECT_GE(send.media_bitratebps, 1000);
      EXPECT_LE(send.media_bitratebps, 1299);
    }
    AudioReceiveReport receive;
    manager.GetAudioReceiveRecord(2, &receive);
    // Nothing in the context sets an RTCP receive rate.
    EXPECT_EQ(0u, manager.GetNetworkMetaRecord().rtcp_recv_bitrate);
  }
  cycle.join();
  AudioSendReport last;
  ASSERT_TRUE(manager.GetAudioSendRecord(1, &last));
  EXPECT_EQ(1299, last.media_bitratebps);
}

// The link figures are written where they are measured (the controller's
// statistics export, the RTCP receive node, the receive-side controller
// node, the peer connection) while the report thread reads them.
TEST(NBRReportManagerTest, LinkFiguresAreWrittenWhileTheCycleReadsThem) {
  nbr::NBRGlobalContext context(0);
  context.add_audio_send_pipeline(1);
  context.add_audio_recv_pipeline(2);
  NBRReportManager manager;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    nbr::NBRNetworkStatistics* send = context.find_network_statistics(1);
    nbr::NBRNetworkStatistics* receive = context.find_network_statistics(2);
    const int64_t now = nbr::NbrSteadyNowMs();
    for (int i = 0; !done; ++i) {
      {
        std::lock_guard<std::mutex> lock(context.cc_statistics.mutex);
        context.cc_statistics.fraction_loss = (i % 10) / 100.0f;
      }
      context.network_statistics_group().receive_loss_window.Insert(
          static_cast<uint16_t>(i), now);
      send->jitter_ms = static_cast<uint32_t>(i % 50);
      receive->receiver_rtt_ms = i % 80;
      context.network_state = 2 + i % 2;
    }
  });
  for (int i = 0; i < 300; ++i) {
    SetSendFigures(&context, 1, 1000, 0, 0, 0, 1);
    manager.Update({Track(1, 1)}, {Track(2, 2)}, {}, {}, &context);
    const NetworkMetaRecord meta = manager.GetNetworkMetaRecord();
    EXPECT_LE(meta.send_net_loss_percent, 9);
    EXPECT_LE(meta.receive_net_loss_percent, 100);
    EXPECT_LT(meta.qos_qdelay_jitter, 50);
  }
  done = true;
  writer.join();
}

TEST(NBRReportManagerTest, LookupsCopyOrLeaveTheRecordAlone) {
  NBRReportManager manager;
  AudioSendStatsRecord send;
  EXPECT_DOUBLE_EQ(127.0, send.audio_level);
  EXPECT_EQ("null", send.codec_name);
  send.audio_level = 3;
  EXPECT_FALSE(manager.GetAudioSendRecord(1, &send));
  EXPECT_DOUBLE_EQ(3, send.audio_level);

  AudioSendStatsRecord stored;
  stored.audio_level = 9;
  stored.codecs = {{"opus", 0, 111, 48000u}};
  manager.SetAudioSendRecord(1, stored);
  ASSERT_TRUE(manager.GetAudioSendRecord(1, &send));
  EXPECT_DOUBLE_EQ(9, send.audio_level);
  ASSERT_EQ(1u, send.codecs.size());
  EXPECT_FALSE(manager.GetAudioReceiveRecord(1, nullptr));

  VideoReceiveStatsRecord video;
  EXPECT_EQ("unknown", video.codec_name);
  manager.SetVideoReceiveRecord(1, video);
  manager.RemoveTrackRecords(1);
  EXPECT_FALSE(manager.GetAudioSendRecord(1, &send));
  EXPECT_FALSE(manager.GetVideoReceiveRecord(1, &video));
}

TEST(NBRReportManagerTest, WritersAndReadersOnTwoThreads) {
  NBRReportManager manager;
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) {
      AudioReceiveStatsRecord record;
      record.codecs.resize(static_cast<size_t>(i % 5));
      record.recv_audio_level = i;
      manager.SetAudioReceiveRecord(7, record);
      NetworkMetaRecord meta;
      meta.send_net_loss_percent = i;
      manager.SetNetworkMetaRecord(meta);
    }
  });
  for (int i = 0; i < 2000; ++i) {
    AudioReceiveStatsRecord record;
    if (manager.GetAudioReceiveRecord(7, &record)) {
      EXPECT_LE(record.codecs.size(), 4u);
    }
    EXPECT_GE(manager.GetNetworkMetaRecord().send_net_loss_percent, 0);
  }
  writer.join();
}

TEST(NBRReportManagerTest, DirectWritersStoreUntilTheNextCycle) {
  NBRReportManager manager;
  AudioSendStatsRecord stored;
  stored.audio_level = 9;
  stored.codecs = {{"opus", 0, 111, 48000u}};
  manager.SetAudioSendRecord(1, stored);
  AudioSendStatsRecord send;
  ASSERT_TRUE(manager.GetAudioSendRecord(1, &send));
  EXPECT_DOUBLE_EQ(9, send.audio_level);
  ASSERT_EQ(1u, send.codecs.size());

  VideoReceiveStatsRecord video;
  EXPECT_EQ("unknown", video.codec_name);
  manager.SetVideoReceiveRecord(1, video);
  manager.RemoveTrackRecords(1);
  EXPECT_FALSE(manager.GetAudioSendRecord(1, &send));
  EXPECT_FALSE(manager.GetVideoReceiveRecord(1, &video));
}

}  // namespace nbr_report_manager_test
}  // namespace vexo
