// The per-layer lists of a local video track object: every "sim_*" list
// holds one value per layer, taken from that layer's entries of the video
// send record, and a layer without a picture keeps 0 everywhere.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/rtc/event.h"
#include "base/rtc/ref_counted_object.h"
#include "base/rtc/thread.h"
#include "pc/stats/rtc_stats_collector.h"
#include "stats/model/rtcstats_objects.h"

namespace vexo {
namespace rtc_stats_track_layers_test {

class LayersCallback : public StatsReportCallback {
 public:
  void OnStatsDelivered(
      const rtc::scoped_refptr<const RTCStatsReport>& delivered) override {
    report = delivered;
    done.Set();
  }
  rtc::scoped_refptr<const RTCStatsReport> report;
  rtc::Event done;
};

// A peer connection without transports or data channels.
class LayersPeer : public RTCStatsCollectorPeer {
 public:
  LayersPeer(rtc::Thread* signaling, rtc::Thread* network)
      : signaling_(signaling), network_(network) {}
  rtc::Thread* signaling_thread() const override { return signaling_; }
  rtc::Thread* worker_thread() const override { return nullptr; }
  rtc::Thread* network_thread() const override { return network_; }
  std::vector<DataChannelStatsInfo> GetDataChannelStats() const override {
    return {};
  }
  std::set<std::string> GetTransportNames() const override { return {}; }
  std::map<std::string, TransportStats> GetTransportStatsByNames(
      const std::set<std::string>&) override {
    return {};
  }
  bool GetLocalCertificate(const std::string&,
                           rtc::scoped_refptr<rtc::RTCCertificate>*) override {
    return false;
  }
  std::unique_ptr<rtc::SSLCertChain> GetRemoteSSLCertChain(
      const std::string&) override {
    return nullptr;
  }
  rtc::Signal<DataChannel*>* SignalDataChannelCreated() override {
    return &created_;
  }

 private:
  rtc::Thread* signaling_;
  rtc::Thread* network_;
  rtc::Signal<DataChannel*> created_;
};

class RtcStatsTrackLayersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    signaling_ = rtc::Thread::Create();
    network_ = rtc::Thread::Create();
    ASSERT_TRUE(signaling_->Start());
    ASSERT_TRUE(network_->Start());
    peer_ = std::make_unique<LayersPeer>(signaling_.get(), network_.get());
    collector_ = signaling_->Invoke<rtc::scoped_refptr<RTCStatsCollector>>(
        RTC_FROM_HERE,
        [this] { return RTCStatsCollector::Create(peer_.get(), 0); });
  }
  void TearDown() override {
    signaling_->Invoke<void>(RTC_FROM_HERE, [this] {
      collector_->WaitForPendingRequest();
      collector_ = nullptr;
    });
    network_->Stop();
    signaling_->Stop();
  }

  // The track object of local video track 1 made from `record`.
  const RTCMediaStreamTrackStats* TrackOf(const VideoSendStatsRecord& record) {
    manager_.SetVideoSendRecord(1, record);
    TrackInfo info;
    info.track_id = 1;
    info.stream_id = "s";
    info.sender_id = "cam";
    auto callback = rtc::make_ref_counted<LayersCallback>();
    signaling_->Invoke<void>(RTC_FROM_HERE, [&] {
      collector_->GetStatsReport(callback, &manager_, {}, {info}, {}, {});
    });
    callback->done.Wait(rtc::Event::kForever);
    report_ = callback->report;
    const RTCStats* stats = report_->Get("RTCMediaStreamTrack_sender_1");
    return stats ? stats->cast_to<RTCMediaStreamTrackStats>() : nullptr;
  }

  std::unique_ptr<rtc::Thread> signaling_;
  std::unique_ptr<rtc::Thread> network_;
  std::unique_ptr<LayersPeer> peer_;
  NBRReportManager manager_;
  rtc::scoped_refptr<RTCStatsCollector> collector_;
  rtc::scoped_refptr<const RTCStatsReport> report_;
};

// Three layers; the middle one has no picture. Each figure of layer i is
// base + i, so a value from the wrong layer or the wrong source shows.
TEST_F(RtcStatsTrackLayersTest, EveryPerLayerListFollowsItsLayer) {
  VideoSendStatsRecord record;
  record.layer_active = {true, false, true};
  const uint32_t sizes[3][2] = {{320, 180}, {0, 0}, {1280, 720}};
  for (int i = 0; i < 3; ++i) {
    VideoSendEncoderLayerStats e;
    e.frame_width = sizes[i][0];
    e.frame_height = sizes[i][1];
    e.enc_bps = 100 + i;
    e.target_enc_bitratebps = 200 + i;
    e.enc_target_framerate = 10 + i;
    e.cfg_values[3] = 300 + i;
    e.analysis_enc_bps = 400 + i;
    e.hash_framerate = 20 + i;
    e.iframe_psnr = 30 + i;
    e.pframe_psnr = 40 + i;
    e.enc_iframe_qp = 50 + i;
    e.enc_pframe_qp = 60 + i;
    e.enc_qp_variance = 1.5 + i;
    e.fec_bitrate_bps = 500 + i;
    e.rtx_bitrate_bps = 600 + i;
    e.request_width = 700 + i;
    e.request_height = 800 + i;
    e.requested_key_frames = 70 + i;
    e.enc_ms = 5 + i;
    record.encoders.push_back(e);
    VideoSendRateEntry rate;
    rate.framerate_sent = 25 + i;
    record.rates.push_back(rate);
    VideoSendRtpEntry rtp;
    rtp.packets_sent = 900 + i;
    rtp.media_bitrate = 1000 + i;
    record.rtp.push_back(rtp);
    VideoSendFrameLayerStats frames;
    frames.enc_i_frame_nums = 80 + i;
    record.frames.push_back(frames);
    record.api_quality_modes.push_back(i + 1);
  }
  const RTCMediaStreamTrackStats* track = TrackOf(record);
  ASSERT_NE(nullptr, track);
  using U = std::vector<uint32_t>;
  using I = std::vector<int32_t>;
  EXPECT_EQ((U{320, 0, 1280}), *track->sim_enc_width);
  EXPECT_EQ((U{180, 0, 720}), *track->sim_enc_height);
  EXPECT_EQ((I{100, 0, 102}), *track->sim_enc_bps);
  EXPECT_EQ((I{25, 0, 27}), *track->sim_enc_framerate);
  EXPECT_EQ((I{200, 0, 202}), *track->sim_enc_target_bps);
  EXPECT_EQ((U{10, 0, 12}), *track->sim_enc_target_framerate);
  EXPECT_EQ((I{300, 0, 302}), *track->sim_cfg_encode_bps);
  EXPECT_EQ((I{400, 0, 402}), *track->sim_cfg_analysis_enc_bps);
  EXPECT_EQ((I{20, 0, 22}), *track->sim_hash_framerate);
  EXPECT_EQ((U{30, 0, 32}), *track->sim_iframe_psnr);
  EXPECT_EQ((U{40, 0, 42}), *track->sim_pframe_psnr);
  EXPECT_EQ((U{50, 0, 52}), *track->sim_enc_iframe_qp);
  EXPECT_EQ((U{60, 0, 62}), *track->sim_enc_pframe_qp);
  EXPECT_EQ((std::vector<double>{1.5, 0, 3.5}), *track->sim_enc_qp_variance);
  EXPECT_EQ((U{900, 0, 902}), *track->sim_packets_sent);
  EXPECT_EQ((U{500, 0, 502}), *track->sim_fec_bitrate);
  EXPECT_EQ((U{600, 0, 602}), *track->sim_rtx_bitrate);
  EXPECT_EQ((U{1000, 0, 1002}), *track->sim_media_bitrate);
  EXPECT_EQ((U{800, 0, 802}), *track->sim_request_height);
  EXPECT_EQ((U{700, 0, 702}), *track->sim_request_width);
  EXPECT_EQ((U{80, 0, 82}), *track->sim_transmitted_key_frames);
  EXPECT_EQ((U{70, 0, 72}), *track->sim_requested_key_frames);
  EXPECT_EQ((I{1, 0, 3}), *track->sim_rcquality_mode);
  EXPECT_EQ((U{5, 0, 7}), *track->sim_enc_ms);
}

// Lists shorter than the layers (a record gathered before its RTP or frame
// entries exist) leave 0, never a read past the end; no layers give empty
// lists.
TEST_F(RtcStatsTrackLayersTest, MissingEntriesGiveZeroAndNoLayersEmpty) {
  VideoSendStatsRecord record;
  record.layer_active = {true, true};
  for (int i = 0; i < 2; ++i) {
    VideoSendEncoderLayerStats e;
    e.frame_width = 640;
    e.frame_height = 360;
    record.encoders.push_back(e);
    record.rates.push_back({});
  }
  VideoSendRtpEntry rtp;
  rtp.packets_sent = 9;
  record.rtp.push_back(rtp);
  const RTCMediaStreamTrackStats* track = TrackOf(record);
  ASSERT_NE(nullptr, track);
  EXPECT_EQ((std::vector<uint32_t>{9, 0}), *track->sim_packets_sent);
  EXPECT_EQ((std::vector<uint32_t>{0, 0}), *track->sim_transmitted_key_frames);
  EXPECT_EQ((std::vector<int32_t>{0, 0}), *track->sim_rcquality_mode);

  const RTCMediaStreamTrackStats* empty = TrackOf(VideoSendStatsRecord());
  ASSERT_NE(nullptr, empty);
  EXPECT_TRUE(empty->sim_media_bitrate->empty());
  EXPECT_TRUE(empty->sim_requested_key_frames->empty());
}

}  // namespace rtc_stats_track_layers_test
}  // namespace vexo
