#include "pc/stats/rtc_stats_collector.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "base/rtc/event.h"
#include "base/rtc/ref_counted_object.h"
#include "base/rtc/ssl_identity.h"
#include "base/rtc/thread.h"
#include "base/rtc/time_utils.h"
#include "pc/rtp/rtp_receiver_proxy.h"
#include "pc/rtp/rtp_sender_proxy.h"
#include "stats/model/rtcstats_objects.h"
#include "tests/pc/rtp_sender_receiver_doubles.h"

namespace vexo {
namespace rtc_stats_collector_test {

using rtp_test_doubles::RecordingReceiver;
using rtp_test_doubles::RecordingSender;

rtc::scoped_refptr<RtpSenderInterface> FakeSender(int number) {
  auto sender = rtc::make_ref_counted<RecordingSender>(MEDIA_TYPE_AUDIO);
  sender->number = number;
  return sender;
}

rtc::scoped_refptr<RtpReceiverInterface> FakeReceiver(int number) {
  auto receiver = rtc::make_ref_counted<RecordingReceiver>(MEDIA_TYPE_VIDEO);
  receiver->number = number;
  return receiver;
}

class TestClock : public rtc::ClockInterface {
 public:
  // Read by the test's threads too.
  int64_t TimeNanos() const override { return nanos_.load(); }
  void AdvanceMs(int64_t ms) { nanos_ += ms * 1000000; }

 private:
  std::atomic<int64_t> nanos_{1700000000000000000LL};
};

// Records the reports it receives and the thread they arrive on; signals
// each arrival.
class RecordingCallback : public StatsReportCallback {
 public:
  void OnStatsDelivered(
      const rtc::scoped_refptr<const RTCStatsReport>& report) override {
    reports.push_back(report);
    threads.push_back(rtc::Thread::Current());
    delivered.Set();
  }
  ~RecordingCallback() override {
    if (destroyed)
      *destroyed = true;
  }
  std::vector<rtc::scoped_refptr<const RTCStatsReport>> reports;
  std::vector<rtc::Thread*> threads;
  rtc::Event delivered;
  bool* destroyed = nullptr;
};

class FakePeer : public RTCStatsCollectorPeer {
 public:
  FakePeer(rtc::Thread* signaling, rtc::Thread* network)
      : signaling_(signaling), network_(network) {}
  rtc::Thread* signaling_thread() const override { return signaling_; }
  rtc::Thread* worker_thread() const override { return nullptr; }
  rtc::Thread* network_thread() const override { return network_; }
  std::vector<DataChannelStatsInfo> GetDataChannelStats() const override {
    return data_channels;
  }
  std::set<std::string> GetTransportNames() const override {
    std::set<std::string> names;
    for (const auto& entry : transports)
      names.insert(entry.first);
    return names;
  }
  std::map<std::string, TransportStats> GetTransportStatsByNames(
      const std::set<std::string>& names) override {
    EXPECT_TRUE(network_->IsCurrent());
    std::map<std::string, TransportStats> result;
    for (const std::string& name : names) {
      auto it = transports.find(name);
      if (it != transports.end())
        result[name] = it->second;
    }
    return result;
  }
  bool GetLocalCertificate(
      const std::string& name,
      rtc::scoped_refptr<rtc::RTCCertificate>* certificate) override {
    auto it = local_certificates.find(name);
    if (it == local_certificates.end())
      return false;
    *certificate = it->second;
    return true;
  }
  std::unique_ptr<rtc::SSLCertChain> GetRemoteSSLCertChain(
      const std::string& name) override {
    auto it = remote_chains.find(name);
    if (it == remote_chains.end())
      return nullptr;
    std::vector<std::unique_ptr<rtc::SSLCertificate>> certs;
    for (const rtc::RTCCertificate* cert : it->second)
      certs.push_back(cert->GetSSLCertificate().Clone());
    return std::make_unique<rtc::SSLCertChain>(std::move(certs));
  }
  rtc::Signal<DataChannel*>* SignalDataChannelCreated() override {
    return &data_channel_created;
  }

  std::vector<DataChannelStatsInfo> data_channels;
  std::map<std::string, TransportStats> transports;
  std::map<std::string, rtc::scoped_refptr<rtc::RTCCertificate>>
      local_certificates;
  std::map<std::string, std::vector<const rtc::RTCCertificate*>> remote_chains;
  rtc::Signal<DataChannel*> data_channel_created;

 private:
  rtc::Thread* signaling_;
  rtc::Thread* network_;
};

TrackInfo MakeTrack(uint32_t number,
                    const std::string& stream_id,
                    const std::string& sender_id,
                    uint32_t ssrc,
                    bool screen = false) {
  TrackInfo info;
  info.track_id = number;
  info.stream_id = stream_id;
  info.sender_id = sender_id;
  info.ssrc = ssrc;
  info.is_screen = screen;
  return info;
}

Candidate MakeCandidate(const std::string& id,
                        const std::string& type,
                        int32_t network_type) {
  Candidate candidate(1, "udp", rtc::SocketAddress("192.0.2.7", 4000), 100, "u",
                      "p", type, 0, "f");
  candidate.set_id(id);
  candidate.set_network_type(network_type);
  if (type == "relay")
    candidate.set_relay_protocol("tcp");
  return candidate;
}

class RTCStatsCollectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_clock_ = rtc::SetInjectedClock(&clock_);
    signaling_ = rtc::Thread::Create();
    network_ = rtc::Thread::Create();
    ASSERT_TRUE(signaling_->Start());
    ASSERT_TRUE(network_->Start());
    peer_ = std::make_unique<FakePeer>(signaling_.get(), network_.get());
    collector_ = signaling_->Invoke<rtc::scoped_refptr<RTCStatsCollector>>(
        RTC_FROM_HERE,
        [this] { return RTCStatsCollector::Create(peer_.get(), 50000); });
  }
  void TearDown() override {
    signaling_->Invoke<void>(RTC_FROM_HERE, [this] {
      collector_->WaitForPendingRequest();
      collector_ = nullptr;
    });
    network_->Stop();
    signaling_->Stop();
    rtc::SetInjectedClock(previous_clock_);
  }

  rtc::scoped_refptr<RecordingCallback> NewCallback() {
    return rtc::make_ref_counted<RecordingCallback>();
  }

  // Asks for the whole report on the signaling thread and waits for it.
  rtc::scoped_refptr<const RTCStatsReport> Gather() {
    auto callback = NewCallback();
    signaling_->Invoke<void>(RTC_FROM_HERE, [&] {
      collector_->GetStatsReport(callback, &manager_, local_audio_,
                                 local_video_, remote_audio_, remote_video_);
    });
    callback->delivered.Wait(rtc::Event::kForever);
    return callback->reports.at(0);
  }

  rtc::scoped_refptr<const RTCStatsReport> AudioLevels(
      const std::string& type) {
    auto callback = NewCallback();
    signaling_->Invoke<void>(RTC_FROM_HERE, [&] {
      collector_->GetStatsReport(type, callback, &manager_, local_audio_,
                                 local_video_, remote_audio_, remote_video_);
    });
    callback->delivered.Wait(rtc::Event::kForever);
    return callback->reports.at(0);
  }

  template <typename T>
  const T& GetAs(const RTCStatsReport& report, const std::string& id) {
    const RTCStats* stats = report.Get(id);
    EXPECT_NE(nullptr, stats) << id;
    static const T kEmpty("none", 0);
    if (!stats)
      return kEmpty;
    const T* typed = stats->cast_to<T>();
    EXPECT_NE(nullptr, typed) << id;
    return typed ? *typed : kEmpty;
  }

  TestClock clock_;
  rtc::ClockInterface* previous_clock_ = nullptr;
  std::unique_ptr<rtc::Thread> signaling_;
  std::unique_ptr<rtc::Thread> network_;
  std::unique_ptr<FakePeer> peer_;
  NBRReportManager manager_;
  rtc::scoped_refptr<RTCStatsCollector> collector_;
  std::vector<TrackInfo> local_audio_;
  std::vector<TrackInfo> local_video_;
  std::vector<TrackInfo> remote_audio_;
  std::vector<TrackInfo> remote_video_;
};

TEST_F(RTCStatsCollectorTest, NoReportSourceDeliversEmptyReportDuringRequest) {
  for (int form = 0; form < 4; ++form) {
    auto callback = NewCallback();
    signaling_->Invoke<void>(RTC_FROM_HERE, [&] {
      switch (form) {
        case 0:
          collector_->GetStatsReport(callback, nullptr, {}, {}, {}, {});
          break;
        case 1:
          collector_->GetStatsReport(FakeSender(1), callback, nullptr, {}, {},
                                     {}, {});
          break;
        case 2:
          collector_->GetStatsReport(FakeReceiver(1), callback, nullptr, {}, {},
                                     {}, {});
          break;
        default:
          collector_->GetStatsReport("audio-level", callback, nullptr, {}, {},
                                     {}, {});
      }
      ASSERT_EQ(1u, callback->reports.size()) << form;
    });
    EXPECT_EQ(0u, callback->reports[0]->size());
    EXPECT_EQ(rtc::TimeUTCMicros(), callback->reports[0]->timestamp_us());
  }
}

TEST_F(RTCStatsCollectorTest, CacheServesWithinLifetimeAndGathersAfter) {
  auto first = Gather();
  EXPECT_EQ(rtc::TimeUTCMicros(), first->timestamp_us());
  clock_.AdvanceMs(10);
  auto callback = NewCallback();
  signaling_->Invoke<void>(RTC_FROM_HERE, [&] {
    collector_->GetStatsReport(callback, &manager_, {}, {}, {}, {});
    // Even a cached report arrives after the request returns.
    EXPECT_TRUE(callback->reports.empty());
  });
  callback->delivered.Wait(rtc::Event::kForever);
  EXPECT_EQ(first.get(), callback->reports[0].get());
  EXPECT_EQ(signaling_.get(), callback->threads[0]);

  clock_.AdvanceMs(50);
  auto fresh = Gather();
  EXPECT_NE(first.get(), fresh.get());
  EXPECT_EQ(rtc::TimeUTCMicros(), fresh->timestamp_us());

  signaling_->Invoke<void>(RTC_FROM_HERE,
                           [&] { collector_->ClearCachedStatsReport(); });
  EXPECT_NE(fresh.get(), Gather().get());
}

TEST_F(RTCStatsCollectorTest, RequestsDuringOneGatherShareItsReport) {
  auto a = NewCallback();
  auto b = NewCallback();
  signaling_->Invoke<void>(RTC_FROM_HERE, [&] {
    collector_->GetStatsReport(a, &manager_, {}, {}, {}, {});
    collector_->GetStatsReport(b, &manager_, {}, {}, {}, {});
  });
  a->delivered.Wait(rtc::Event::kForever);
  b->delivered.Wait(rtc::Event::kForever);
  ASSERT_EQ(1u, a->reports.size());
  ASSERT_EQ(1u, b->reports.size());
  EXPECT_EQ(a->reports[0].get(), b->reports[0].get());
  EXPECT_NE(nullptr, a->reports[0]->Get("RTCPeerConnection"));
}

TEST_F(RTCStatsCollectorTest, WaitForPendingRequestWithoutGatherReturns) {
  signaling_->Invoke<void>(RTC_FROM_HERE,
                           [&] { collector_->WaitForPendingRequest(); });
  // And with one pending, it waits until the gather completed.
  auto callback = NewCallback();
  signaling_->Invoke<void>(RTC_FROM_HERE, [&] {
    collector_->GetStatsReport(callback, &manager_, {}, {}, {}, {});
    collector_->WaitForPendingRequest();
    EXPECT_EQ(1u, callback->reports.size());
  });
}

TEST_F(RTCStatsCollectorTest, SelectorsKeepTheirStreamsAndReferences) {
  AudioSendStatsRecord audio;
  manager_.SetAudioSendRecord(7, audio);
  VideoReceiveStatsRecord video;
  manager_.SetVideoReceiveRecord(9, video);
  local_audio_ = {MakeTrack(7, "s1", "mic", 1111)};
  remote_video_ = {MakeTrack(9, "s2", "cam", 2222)};
  auto full = Gather();
  ASSERT_NE(nullptr, full->Get("RTCOutboundRTPAudioStream_1111"));

  struct Case {
    // 0 sender, 1 receiver, 2 null sender, 3 sender and 4 receiver behind
    // their proxies.
    int kind;
    int number;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {0,
       7,
       {"RTCMediaStreamTrack_sender_7", "RTCOutboundRTPAudioStream_1111"}},
      {1,
       9,
       {"RTCInboundRTPVideoStream_2222", "RTCMediaStreamTrack_receiver_9"}},
      {0, 9, {}},
      {1, 7, {}},
      {2, 0, {}},
      {3,
       7,
       {"RTCMediaStreamTrack_sender_7", "RTCOutboundRTPAudioStream_1111"}},
      {4,
       9,
       {"RTCInboundRTPVideoStream_2222", "RTCMediaStreamTrack_receiver_9"}},
      {4, 7, {}},
  };
  for (const Case& c : cases) {
    auto callback = NewCallback();
    signaling_->Invoke<void>(RTC_FROM_HERE, [&] {
      if (c.kind == 1 || c.kind == 4) {
        rtc::scoped_refptr<RtpReceiverInterface> receiver =
            FakeReceiver(c.number);
        if (c.kind == 4) {
          auto* internal = static_cast<RtpReceiverInternal*>(receiver.get());
          receiver = RtpReceiverProxyWithInternal::Create(
              signaling_.get(),
              rtc::scoped_refptr<RtpReceiverInternal>(internal));
        }
        collector_->GetStatsReport(receiver, callback, &manager_, local_audio_,
                                   {}, {}, remote_video_);
      } else {
        rtc::scoped_refptr<RtpSenderInterface> sender;
        if (c.kind != 2)
          sender = FakeSender(c.number);
        if (c.kind == 3) {
          auto* internal = static_cast<RtpSenderInternal*>(sender.get());
          sender = RtpSenderProxyWithInternal::Create(
              signaling_.get(),
              rtc::scoped_refptr<RtpSenderInternal>(internal));
        }
        collector_->GetStatsReport(sender, callback, &manager_, local_audio_,
                                   {}, {}, remote_video_);
      }
    });
    callback->delivered.Wait(rtc::Event::kForever);
    const auto& report = callback->reports[0];
    std::vector<std::string> ids;
    for (const RTCStats& stats : *report)
      ids.push_back(stats.id());
    EXPECT_EQ(c.ids, ids) << c.kind << " " << c.number;
    EXPECT_EQ(full->timestamp_us(), report->timestamp_us());
  }
  // The full report is untouched by the filtering.
  EXPECT_NE(nullptr, full->Get("RTCOutboundRTPAudioStream_1111"));
}

TEST_F(RTCStatsCollectorTest, AudioLevelTypesAndUnknownType) {
  AudioSendStatsRecord mic;
  mic.audio_level = 0.5;
  mic.audio_level_right = -1;
  mic.smoothed_level = 16383.5;
  mic.smoothed_level_int = 16383;
  mic.total_audio_energy = 2.5;
  mic.total_samples_duration = 3.5;
  mic.pitch_vad = true;
  manager_.SetAudioSendRecord(1, mic);
  AudioSendStatsRecord silent;
  silent.audio_level = -1;
  manager_.SetAudioSendRecord(2147483648u, silent);
  manager_.SetAudioSendRecord(3, mic);  // screen audio: never reported
  local_audio_ = {
      MakeTrack(1, "s", "mic1", 1), MakeTrack(2147483648u, "s", "mic2", 2),
      MakeTrack(3, "s", "screen", 3, true), MakeTrack(4, "s", "no-record", 4)};
  remote_audio_ = {MakeTrack(5, "r", "unknown-remote", 5)};

  auto full = AudioLevels("audio-level");
  ASSERT_EQ(3u, full->size());
  const auto& up = GetAs<VexoAudioLevelInfo>(
      *full, "VexoRTCAudioLevelStats_stream_audio_up_1");
  EXPECT_EQ("mic1", *up.track_id);
  EXPECT_DOUBLE_EQ(0.5, *up.audio_level);
  EXPECT_FALSE(up.audio_level_r.is_defined());
  EXPECT_DOUBLE_EQ(16383 / 32767.0, *up.smooth_audio_level);
  EXPECT_DOUBLE_EQ(2.5, *up.total_energy);
  EXPECT_DOUBLE_EQ(3.5, *up.total_duration);
  EXPECT_TRUE(*up.pitch_vad);
  const auto& negative = GetAs<VexoAudioLevelInfo>(
      *full, "VexoRTCAudioLevelStats_stream_audio_up_-2147483648");
  EXPECT_FALSE(negative.audio_level.is_defined());
  EXPECT_EQ(0.0, *negative.smooth_audio_level);
  const auto& down = GetAs<VexoAudioLevelInfo>(
      *full, "VexoRTCAudioLevelStats_stream_audio_down_5");
  EXPECT_DOUBLE_EQ(127.0, *down.audio_level);
  EXPECT_EQ(0.0, *down.smooth_audio_level);
  EXPECT_EQ(0.0, *down.total_energy);
  EXPECT_FALSE(down.pitch_vad.is_defined());

  auto local = AudioLevels("local-audio-level");
  ASSERT_EQ(2u, local->size());
  EXPECT_EQ(0.0, *GetAs<VexoAudioLevelInfo>(
                      *local, "VexoRTCAudioLevelStats_stream_audio_up_1")
                      .smooth_audio_level);

  for (const char* type :
       {"audio-levels", "local-audio-level ", "", "Audio-level"}) {
    bool destroyed = false;
    {
      auto callback = NewCallback();
      callback->destroyed = &destroyed;
      signaling_->Invoke<void>(RTC_FROM_HERE, [&] {
        collector_->GetStatsReport(type, callback, &manager_, local_audio_, {},
                                   remote_audio_, {});
      });
      // Nothing is queued for it: a later gather completes without it.
      Gather();
      EXPECT_TRUE(callback->reports.empty()) << type;
    }
    EXPECT_TRUE(destroyed) << type;
  }
}

TEST_F(RTCStatsCollectorTest, GatherKeepsItsListsWhileLaterRequestsArrive) {
  AudioSendStatsRecord mic;
  manager_.SetAudioSendRecord(1, mic);
  manager_.SetAudioSendRecord(2, mic);
  const std::vector<TrackInfo> first = {MakeTrack(1, "s", "one", 11)};
  const std::vector<TrackInfo> second = {MakeTrack(2, "s", "two", 22)};
  auto gather = NewCallback();
  auto levels = NewCallback();
  auto joined = NewCallback();
  signaling_->Invoke<void>(RTC_FROM_HERE, [&] {
    collector_->GetStatsReport(gather, &manager_, first, {}, {}, {});
    // While the network half runs: an audio-level report of other lists,
    // and a full request that joins the running gather.
    collector_->GetStatsReport("local-audio-level", levels, &manager_, second,
                               {}, {}, {});
    collector_->GetStatsReport(joined, &manager_, second, {}, {}, {});
  });
  gather->delivered.Wait(rtc::Event::kForever);
  levels->delivered.Wait(rtc::Event::kForever);
  joined->delivered.Wait(rtc::Event::kForever);
  EXPECT_NE(nullptr, gather->reports[0]->Get("RTCOutboundRTPAudioStream_11"));
  EXPECT_EQ(nullptr, gather->reports[0]->Get("RTCOutboundRTPAudioStream_22"));
  EXPECT_EQ(gather->reports[0].get(), joined->reports[0].get());
  EXPECT_NE(nullptr, levels->reports[0]->Get(
                         "VexoRTCAudioLevelStats_stream_audio_up_2"));
  EXPECT_EQ(1u, levels->reports[0]->size());
  // A later gather takes the lists of its own request.
  clock_.AdvanceMs(60);
  local_audio_ = second;
  EXPECT_NE(nullptr, Gather()->Get("RTCOutboundRTPAudioStream_22"));
}

TEST_F(RTCStatsCollectorTest, DataChannelCountersCountOpenedChannelsOnly) {
  auto* a = reinterpret_cast<DataChannel*>(0x1000);
  auto* b = reinterpret_cast<DataChannel*>(0x2000);
  signaling_->Invoke<void>(RTC_FROM_HERE, [&] {
    collector_->OnDataChannelClosed(a);  // closed without opening
    collector_->OnDataChannelOpened(b);
    collector_->OnDataChannelClosed(b);
    collector_->OnDataChannelClosed(b);  // a second close counts nothing
    collector_->OnDataChannelOpened(a);
  });
  peer_->data_channels = {{"chat", "proto\"x", 3, 1, 4, 40, 5, 50}};
  auto report = Gather();
  const auto& pc = GetAs<RTCPeerConnectionStats>(*report, "RTCPeerConnection");
  EXPECT_EQ(2u, *pc.data_channels_opened);
  EXPECT_EQ(1u, *pc.data_channels_closed);
  const auto& channel = GetAs<RTCDataChannelStats>(*report, "RTCDataChannel_3");
  EXPECT_EQ("chat", *channel.label);
  EXPECT_EQ("proto\"x", *channel.protocol);
  EXPECT_EQ(3, *channel.datachannelid);
  EXPECT_EQ("open", *channel.state);
  EXPECT_EQ(4u, *channel.messages_sent);
  EXPECT_EQ(40u, *channel.bytes_sent);
  EXPECT_EQ(5u, *channel.messages_received);
  EXPECT_EQ(50u, *channel.bytes_received);
}

TEST_F(RTCStatsCollectorTest, MediaStreamsAndTrackIdsPrintSigned) {
  AudioSendStatsRecord audio;
  audio.codecs = {{"opus", 0, 111, 48000u},
                  {"opus", 0, 111, 16000u},
                  {"PCMU", 0, 0, std::nullopt}};
  manager_.SetAudioSendRecord(4294967295u, audio);
  manager_.SetAudioSendRecord(8, audio);
  local_audio_ = {MakeTrack(4294967295u, "shared", "mic", 1),
                  MakeTrack(8, "other", "mic2", 2)};
  local_video_ = {MakeTrack(6, "shared", "cam", 3)};
  remote_audio_ = {MakeTrack(4294967291u, "remote", "ra", 4, true)};
  auto report = Gather();

  const auto& shared =
      GetAs<RTCMediaStreamStats>(*report, "RTCMediaStream_shared");
  EXPECT_EQ("shared", *shared.stream_identifier);
  EXPECT_EQ((std::vector<std::string>{"RTCMediaStreamTrack_sender_-1",
                                      "RTCMediaStreamTrack_sender_6"}),
            *shared.track_ids);
  EXPECT_EQ(
      (std::vector<std::string>{"RTCMediaStreamTrack_receiver_-5"}),
      *GetAs<RTCMediaStreamStats>(*report, "RTCMediaStream_remote").track_ids);

  // The codec key prints the track number unsigned; the same payload type
  // twice in one list keeps the first.
  const auto& opus = GetAs<RTCCodecStats>(
      *report, "RTCCodec_audio_sender4294967295_Outbound_111");
  EXPECT_EQ("audio/opus", *opus.mime_type);
  EXPECT_EQ(48000u, *opus.clock_rate);
  EXPECT_EQ(111u, *opus.payload_type);
  EXPECT_FALSE(GetAs<RTCCodecStats>(
                   *report, "RTCCodec_audio_sender4294967295_Outbound_0")
                   .clock_rate.is_defined());
  EXPECT_NE(nullptr, report->Get("RTCCodec_audio_sender8_Outbound_111"));
}

TEST_F(RTCStatsCollectorTest, TrackObjectsFollowRecordsAndLayers) {
  VideoSendStatsRecord send;
  send.codec_name = "H264";
  send.codec_implementation_name = "hw";
  send.layer_active = {false, true, true};
  const uint32_t sizes[3][2] = {{320, 180}, {640, 360}, {1280, 720}};
  for (int i = 0; i < 3; ++i) {
    VideoSendEncoderLayerStats encoder;
    encoder.frame_width = sizes[i][0];
    encoder.frame_height = sizes[i][1];
    encoder.temporal_layer_count = i + 1;
    encoder.layer_codec_name = "c" + std::to_string(i);
    encoder.implementation_name = "i" + std::to_string(i);
    encoder.enc_bps = 100 * (i + 1);
    encoder.cfg_values[0] = sizes[i][0];
    encoder.cfg_values[1] = sizes[i][1];
    encoder.cfg_values[2] = 30;
    encoder.cfg_values[3] = 1500000;
    encoder.cfg_values[4] = 2;
    send.encoders.push_back(encoder);
    send.rates.push_back({});
  }
  manager_.SetVideoSendRecord(1, send);
  VideoSendStatsRecord single;
  single.codec_name = "VP8";
  single.layer_active = {true};
  single.encoders.resize(1);
  single.encoders[0].frame_width = 640;
  single.encoders[0].frame_height = 480;
  single.rates.resize(1);
  manager_.SetVideoSendRecord(2, single);

  AudioReceiveStatsRecord remote_audio;
  remote_audio.dec_sample_rate = 48000;
  remote_audio.concealed_samples_count = 4800;
  remote_audio.accelerated_samples = 480;
  remote_audio.smoothed_level_int = 32767;
  manager_.SetAudioReceiveRecord(3, remote_audio);
  VideoReceiveStatsRecord remote_video;
  remote_video.main_stall_packed = 2500003;
  remote_video.screen_stall_packed = 7000001;
  remote_video.net_recv_delay = 50;
  remote_video.receive_path_delay = 20;
  remote_video.decoder_input_frames = 30;
  remote_video.decoder_input_i_frames = 2;
  manager_.SetVideoReceiveRecord(5, remote_video);
  manager_.SetVideoReceiveRecord(6, remote_video);

  local_video_ = {MakeTrack(1, "s", "cam", 11), MakeTrack(2, "s", "cam2", 12),
                  MakeTrack(13, "s", "no-record", 13)};
  remote_audio_ = {MakeTrack(3, "r", "ra", 21),
                   MakeTrack(4, "r", "unknown", 22)};
  remote_video_ = {MakeTrack(5, "r", "rv", 23),
                   MakeTrack(6, "r", "share", 24, true),
                   MakeTrack(7, "r", "no-record", 25)};
  auto report = Gather();

  const auto& video =
      GetAs<RTCMediaStreamTrackStats>(*report, "RTCMediaStreamTrack_sender_1");
  EXPECT_EQ("video", *video.kind);
  EXPECT_EQ("cam", *video.track_identifier);
  EXPECT_EQ(640u, *video.frame_width);  // lowest active layer: 1
  EXPECT_EQ("320x180+640x360+1280x720", *video.simulcast_resolution);
  EXPECT_EQ("640x360+1280x720", *video.simulcast_streams);
  EXPECT_EQ(321, *video.temporal_layer_nums);
  EXPECT_EQ((std::vector<int32_t>{100, 200, 300}), *video.sim_enc_bps);
  EXPECT_EQ("c1+c2", *video.codec_name);
  EXPECT_EQ("i1+i2", *video.codec_implementation_name);
  EXPECT_EQ("320x180x30x1500x2+640x360x30x1500x2+1280x720x30x1500x2",
            *video.external_cfg_params);
  EXPECT_FALSE(video.decoder_name.is_defined());

  EXPECT_EQ("VP8", *GetAs<RTCMediaStreamTrackStats>(
                        *report, "RTCMediaStreamTrack_sender_2")
                        .codec_name);
  // A local video track without a record comes from the defaults.
  const auto& defaults =
      GetAs<RTCMediaStreamTrackStats>(*report, "RTCMediaStreamTrack_sender_13");
  EXPECT_EQ("unknown", *defaults.codec_name);
  EXPECT_EQ(0, *defaults.temporal_layer_nums);
  EXPECT_EQ("", *defaults.simulcast_resolution);
  EXPECT_FALSE(defaults.frame_width.is_defined());

  const auto& audio = GetAs<RTCMediaStreamTrackStats>(
      *report, "RTCMediaStreamTrack_receiver_3");
  EXPECT_EQ(100u, *audio.conceal_ms);
  EXPECT_EQ(10u, *audio.accelerate_ms);
  EXPECT_EQ(255.0, *audio.volume);
  const auto& unknown = GetAs<RTCMediaStreamTrackStats>(
      *report, "RTCMediaStreamTrack_receiver_4");
  EXPECT_DOUBLE_EQ(127.0, *unknown.audio_level);
  EXPECT_EQ("null", *unknown.codec_name);
  EXPECT_EQ(0u, *unknown.conceal_ms);

  const auto& rv = GetAs<RTCMediaStreamTrackStats>(
      *report, "RTCMediaStreamTrack_receiver_5");
  EXPECT_EQ(3u, *rv.stuck_times);
  EXPECT_EQ(2500u, *rv.stuck_length);
  EXPECT_EQ(30u, *rv.video_take_delay);
  EXPECT_EQ(28u, *rv.dec_input_p_frames);
  const auto& share = GetAs<RTCMediaStreamTrackStats>(
      *report, "RTCMediaStreamTrack_receiver_6");
  EXPECT_TRUE(*share.is_share);
  EXPECT_EQ(1u, *share.stuck_times);
  EXPECT_EQ(7000u, *share.stuck_length);
  EXPECT_EQ(nullptr, report->Get("RTCMediaStreamTrack_receiver_7"));
  EXPECT_EQ(nullptr, report->Get("RTCInboundRTPVideoStream_25"));
  // A remote audio track without a record still has both objects.
  EXPECT_NE(nullptr, report->Get("RTCInboundRTPAudioStream_22"));
}

TEST_F(RTCStatsCollectorTest, RtpStreamsPackAndSumRecordValues) {
  AudioSendStatsRecord audio;
  audio.bwa_inputs[0] = 1234;
  audio.bwa_inputs[1] = 567;
  audio.bwa_inputs[2] = 89;
  audio.bwa_results[0] = 10000;  // (10000 / 10) mod 999 = 1
  audio.bwa_results[1] = 120;
  audio.bwa_results[2] = 130;
  audio.bwa_results[3] = 140;
  audio.media_bitratebps = 1000;
  audio.fec_bitratebps = 200;
  audio.retransmit_bitratebps = 30;
  audio.bandwidth = 1234.9;
  audio.send_delay_queue = 3;
  audio.send_delay_pacer = 1.2;
  audio.send_delay_network = 4.5;
  manager_.SetAudioSendRecord(7, audio);
  VideoSendStatsRecord video;
  video.layer_active = {false, true, false};
  for (uint32_t packets : {100u, 200u, 300u}) {
    VideoSendRtpEntry rtp;
    rtp.media_packets = packets;
    rtp.media_bitrate = static_cast<int32_t>(packets * 10);
    rtp.stall_500 = packets / 100;
    video.rtp.push_back(rtp);
  }
  video.pacers = {{5}, {9}, {2}};
  video.rtx_durations = {3, 8, 1};
  manager_.SetVideoSendRecord(8, video);
  NetworkMetaRecord meta;
  meta.send_net_loss_percent = 25;
  meta.receive_net_loss_percent = 5;
  meta.video_stall_threshold = 77;
  manager_.SetNetworkMetaRecord(meta);
  AudioReceiveStatsRecord inbound;
  inbound.jitter_us = 1500;
  manager_.SetAudioReceiveRecord(9, inbound);

  local_audio_ = {MakeTrack(7, "s", "mic", 4294967295u)};
  local_video_ = {MakeTrack(8, "s", "cam", 42)};
  remote_audio_ = {MakeTrack(9, "r", "ra", 43)};
  auto report = Gather();

  const auto& out = GetAs<RTCOutboundRtpStreamStats>(
      *report, "RTCOutboundRTPAudioStream_4294967295");
  EXPECT_EQ("RTCMediaStreamTrack_sender_7", *out.track_id);
  EXPECT_EQ(4294967295u, *out.ssrc);
  EXPECT_EQ("audio", *out.media_type);
  EXPECT_EQ(1235608u, *out.bwa_input);
  EXPECT_EQ(1u * 1000000 + 12 * 10000 + 13 * 100 + 140 % 99, *out.bwa_result);
  EXPECT_EQ(1230u, *out.sent_bitrate);
  EXPECT_EQ(1234u, *out.total_bandwidth);
  EXPECT_DOUBLE_EQ(1234.9, *out.gcc_send_bitrate);
  EXPECT_EQ(9u, *out.sendside_total_delay);  // 3 + ceil(1.2) + 4.5
  EXPECT_DOUBLE_EQ(0.25, *out.fraction_net_loss_ratio);
  EXPECT_EQ(1000, *out.media_bitratebps);
  EXPECT_EQ(1000, *out.media_bitratebps_2);

  const auto& vout =
      GetAs<RTCOutboundRtpStreamStats>(*report, "RTCOutboundRTPVideoStream_42");
  EXPECT_EQ(600u, *vout.packets_media_sent);
  EXPECT_EQ(2000u, *vout.sent_bitrate);  // the selected layer only
  EXPECT_EQ(6000, *vout.media_bitratebps);
  EXPECT_EQ(2u, *vout.net_send_stall_500);
  EXPECT_EQ(9u, *vout.pacer_queue_delay);
  EXPECT_EQ(8u, *vout.max_rtx_duration);
  EXPECT_EQ(0u, *vout.max_rtx_times);
  EXPECT_EQ(77u, *vout.video_stall_threshold);
  EXPECT_FALSE(vout.framerate_input.is_defined());

  const auto& in =
      GetAs<RTCInboundRtpStreamStats>(*report, "RTCInboundRTPAudioStream_43");
  EXPECT_EQ("RTCMediaStreamTrack_receiver_9", *in.track_id);
  EXPECT_DOUBLE_EQ(static_cast<double>(1.5f), *in.jitter);
  EXPECT_DOUBLE_EQ(0.05, *in.fraction_net_loss_ratio);
}

TEST_F(RTCStatsCollectorTest, TransportsPairsCandidatesAndCertificates) {
  auto make_cert = [](const std::string& name) {
    return rtc::RTCCertificate::Create(
        rtc::SSLIdentity::Create(name, rtc::KeyParams::ECDSA()));
  };
  rtc::scoped_refptr<rtc::RTCCertificate> shared = make_cert("shared");
  rtc::scoped_refptr<rtc::RTCCertificate> c1 = make_cert("leaf");
  rtc::scoped_refptr<rtc::RTCCertificate> c2 = make_cert("mid");
  rtc::scoped_refptr<rtc::RTCCertificate> c3 = make_cert("root");
  peer_->local_certificates["audio"] = shared;
  peer_->remote_chains["audio"] = {shared.get()};
  peer_->remote_chains["video"] = {c1.get(), c2.get(), c3.get()};

  Candidate cell = MakeCandidate("L1", "local", 4);
  Candidate relay = MakeCandidate("L2", "relay", 2);
  Candidate remote = MakeCandidate("R1", "stun", 0);
  ConnectionInfo first;
  first.local_candidate = cell;
  first.remote_candidate = remote;
  first.best_connection = true;
  first.sent_octets_per_second = 12800;
  first.recv_octets_per_second = 256;
  first.sent_total_octets = 1000;
  first.recv_total_octets = 10;
  first.sent_ping_requests_total = 9;
  first.sent_ping_requests_before_first_response = 2;
  first.state = 2;
  first.total_round_trip_time_ms = 1500;
  first.current_round_trip_time_ms = 30;
  ConnectionInfo second = first;
  second.best_connection = false;
  second.sent_octets_per_second = 1280;
  second.sent_total_octets = 24;
  second.current_round_trip_time_ms.reset();
  ConnectionInfo third = first;
  third.local_candidate = relay;
  third.best_connection = false;
  third.state = 3;
  TransportChannelStats rtp;
  rtp.component = 1;
  rtp.dtls_state = 2;
  rtp.handshake_counters = {1, 2, 3, 4, 5};
  rtp.connection_infos = {first, second, third};
  TransportChannelStats rtcp;
  rtcp.component = 2;
  rtcp.dtls_state = 4;
  TransportStats audio;
  audio.transport_name = "audio";
  audio.channel_stats = {rtp, rtcp};
  TransportStats video;
  video.transport_name = "video";
  video.channel_stats = {rtcp};
  video.channel_stats[0].component = 1;
  peer_->transports["audio"] = audio;
  peer_->transports["video"] = video;
  NetworkMetaRecord meta;
  meta.is_p2p = true;
  manager_.SetNetworkMetaRecord(meta);

  auto report = Gather();
  const std::string shared_id =
      "RTCCertificate_" + shared->GetSSLCertificate().GetStats()->fingerprint;
  const auto& transport =
      GetAs<RTCTransportStats>(*report, "RTCTransport_audio_1");
  EXPECT_EQ(shared_id, *transport.local_certificate_id);
  EXPECT_EQ(shared_id, *transport.remote_certificate_id);
  EXPECT_EQ("RTCTransport_audio_2", *transport.rtcp_transport_stats_id);
  EXPECT_EQ("connected", *transport.dtls_state);
  EXPECT_EQ(1u, *transport.dtls_client_hellos);
  EXPECT_EQ(5u, *transport.session_tickets);
  EXPECT_EQ(110u, *transport.tx_cellular_kbitrate);  // 100 + 10
  EXPECT_EQ(4u, *transport.rx_cellular_kbitrate);    // 2 + 2
  EXPECT_EQ(2024u, *transport.bytes_sent);
  EXPECT_EQ("RTCIceCandidatePair_L1_R1", *transport.selected_candidate_pair_id);
  EXPECT_EQ("udp", *transport.transport_type);
  const auto& rtcp_transport =
      GetAs<RTCTransportStats>(*report, "RTCTransport_audio_2");
  EXPECT_FALSE(rtcp_transport.rtcp_transport_stats_id.is_defined());
  EXPECT_EQ("failed", *rtcp_transport.dtls_state);
  EXPECT_EQ(0u, *rtcp_transport.bytes_sent);
  const auto& video_transport =
      GetAs<RTCTransportStats>(*report, "RTCTransport_video_1");
  EXPECT_FALSE(video_transport.local_certificate_id.is_defined());
  EXPECT_FALSE(video_transport.rtcp_transport_stats_id.is_defined());

  // The chain of three is linked leaf to root.
  const std::string leaf_id =
      "RTCCertificate_" + c1->GetSSLCertificate().GetStats()->fingerprint;
  const std::string mid_id =
      "RTCCertificate_" + c2->GetSSLCertificate().GetStats()->fingerprint;
  const std::string root_id =
      "RTCCertificate_" + c3->GetSSLCertificate().GetStats()->fingerprint;
  EXPECT_EQ(
      mid_id,
      *GetAs<RTCCertificateStats>(*report, leaf_id).issuer_certificate_id);
  EXPECT_EQ(root_id,
            *GetAs<RTCCertificateStats>(*report, mid_id).issuer_certificate_id);
  EXPECT_FALSE(GetAs<RTCCertificateStats>(*report, root_id)
                   .issuer_certificate_id.is_defined());
  EXPECT_FALSE(GetAs<RTCCertificateStats>(*report, shared_id)
                   .issuer_certificate_id.is_defined());
  int certificates = 0;
  for (const RTCStats& stats : *report)
    certificates += stats.type() == RTCCertificateStats::kType;
  EXPECT_EQ(4, certificates);

  // One pair object per distinct pair id; the remote candidate once.
  const auto& pair =
      GetAs<RTCIceCandidatePairStats>(*report, "RTCIceCandidatePair_L1_R1");
  EXPECT_EQ("RTCTransport_audio_1", *pair.transport_id);
  EXPECT_EQ("RTCIceCandidate_L1", *pair.local_candidate_id);
  EXPECT_EQ("RTCIceCandidate_R1", *pair.remote_candidate_id);
  EXPECT_EQ("succeeded", *pair.state);
  EXPECT_DOUBLE_EQ(1.5, *pair.total_round_trip_time);
  EXPECT_DOUBLE_EQ(0.03, *pair.current_round_trip_time);
  EXPECT_EQ(7u, *pair.consent_requests_sent);
  EXPECT_EQ(2u, *pair.requests_sent);
  EXPECT_TRUE(*pair.is_p2p);
  EXPECT_TRUE(*pair.best_connection);
  EXPECT_EQ("failed", *GetAs<RTCIceCandidatePairStats>(
                           *report, "RTCIceCandidatePair_L2_R1")
                           .state);
  const auto& local =
      GetAs<RTCLocalIceCandidateStats>(*report, "RTCIceCandidate_L1");
  EXPECT_EQ("cellular", *local.network_type);
  EXPECT_EQ("host", *local.candidate_type);
  EXPECT_EQ("192.0.2.7", *local.ip);
  EXPECT_EQ(4000, *local.port);
  EXPECT_FALSE(local.relay_protocol.is_defined());
  const auto& relayed =
      GetAs<RTCLocalIceCandidateStats>(*report, "RTCIceCandidate_L2");
  EXPECT_EQ("tcp", *relayed.relay_protocol);
  EXPECT_EQ("wifi", *relayed.network_type);
  const auto& far =
      GetAs<RTCRemoteIceCandidateStats>(*report, "RTCIceCandidate_R1");
  EXPECT_EQ("srflx", *far.candidate_type);
  EXPECT_FALSE(far.network_type.is_defined());
  EXPECT_TRUE(*far.is_remote);
}

TEST_F(RTCStatsCollectorTest, PerformanceObjectsAreAlwaysComplete) {
  manager_.mutable_performance_record()->cpu_cores = 8;
  manager_.mutable_performance_record()->free_memory = 1ull << 40;
  manager_.mutable_perf_controller_record()->unit_global_state = 2;
  auto report = Gather();
  const auto& perf = GetAs<RTCPerformanceStats>(*report, "RTCPerformance");
  for (const RTCStatsMemberBase* member : perf.Members())
    EXPECT_TRUE(member->is_defined()) << member->name();
  EXPECT_EQ(23u, perf.Members().size());
  EXPECT_EQ(8u, *perf.cpu_cores);
  EXPECT_EQ(1ull << 40, *perf.free_memory);
  EXPECT_EQ(2, *GetAs<RTCPerfControllerStats>(*report, "RTCPerfController")
                    .unit_global_state);
}

TEST_F(RTCStatsCollectorTest, ReportWithHostileTextsIsStrictJson) {
  const std::string hostile = "q\"b\\c\x01\"},{\"id\":\"forged";
  AudioSendStatsRecord audio;
  audio.codecs = {{"op\"us", 0, 111, 48000u}};
  manager_.SetAudioSendRecord(1, audio);
  local_audio_ = {MakeTrack(1, hostile, hostile, 7)};
  remote_audio_ = {MakeTrack(2, hostile, "r", 8)};
  peer_->data_channels = {{hostile, hostile, 1, 0, 0, 0, 0, 0}};
  auto report = Gather();
  const std::string text = report->ToJson();
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  // Some track members share a name by design of the stats model.
  builder["rejectDupKeys"] = false;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  ASSERT_TRUE(
      reader->parse(text.data(), text.data() + text.size(), &root, &errors))
      << errors;
  ASSERT_TRUE(root.isArray());
  EXPECT_EQ(report->size(), root.size());
  bool found_stream = false;
  for (const Json::Value& object : root) {
    EXPECT_NE("forged", object["id"].asString());
    if (object["id"].asString() == "RTCMediaStream_" + hostile) {
      found_stream = true;
      EXPECT_EQ(hostile, object["streamIdentifier"].asString());
    }
  }
  EXPECT_TRUE(found_stream);
}

}  // namespace rtc_stats_collector_test
}  // namespace vexo
