// Microseconds for the stats collector to gather a full report (both
// halves, on the signaling and the network thread, merged and delivered)
// for 4 local and 16 remote tracks whose media engine records are filled,
// with one transport of two connections; and to write that report's JSON
// text. Both must stay far below the collector's 50 ms cache lifetime.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/rtc/event.h"
#include "base/rtc/ref_counted_object.h"
#include "base/rtc/thread.h"
#include "benchmark/benchmark.h"
#include "pc/stats/rtc_stats_collector.h"

namespace {

class CollectorBenchPeer : public vexo::RTCStatsCollectorPeer {
 public:
  CollectorBenchPeer(rtc::Thread* signaling, rtc::Thread* network)
      : signaling_(signaling), network_(network) {
    vexo::TransportChannelStats channel;
    channel.component = 1;
    channel.handshake_counters = {1, 1, 1, 1, 0};
    for (int i = 0; i < 2; ++i) {
      vexo::ConnectionInfo info;
      info.local_candidate.set_id("local" + std::to_string(i));
      info.remote_candidate.set_id("remote" + std::to_string(i));
      info.best_connection = i == 0;
      channel.connection_infos.push_back(info);
    }
    transport_.transport_name = "0";
    transport_.channel_stats = {channel};
  }
  rtc::Thread* signaling_thread() const override { return signaling_; }
  rtc::Thread* worker_thread() const override { return nullptr; }
  rtc::Thread* network_thread() const override { return network_; }
  std::vector<vexo::DataChannelStatsInfo> GetDataChannelStats() const override {
    return {};
  }
  std::set<std::string> GetTransportNames() const override { return {"0"}; }
  std::map<std::string, vexo::TransportStats> GetTransportStatsByNames(
      const std::set<std::string>&) override {
    return {{"0", transport_}};
  }
  bool GetLocalCertificate(const std::string&,
                           rtc::scoped_refptr<rtc::RTCCertificate>*) override {
    return false;
  }
  std::unique_ptr<rtc::SSLCertChain> GetRemoteSSLCertChain(
      const std::string&) override {
    return nullptr;
  }
  rtc::Signal<vexo::DataChannel*>* SignalDataChannelCreated() override {
    return nullptr;
  }

 private:
  rtc::Thread* signaling_;
  rtc::Thread* network_;
  vexo::TransportStats transport_;
};

class CollectorBenchCallback : public vexo::StatsReportCallback {
 public:
  void OnStatsDelivered(
      const rtc::scoped_refptr<const vexo::RTCStatsReport>& r) override {
    report = r;
    done.Set();
  }
  rtc::scoped_refptr<const vexo::RTCStatsReport> report;
  rtc::Event done;
};

struct CollectorBenchSetup {
  CollectorBenchSetup()
      : signaling(rtc::Thread::Create()), network(rtc::Thread::Create()) {
    signaling->Start();
    network->Start();
    peer = std::make_unique<CollectorBenchPeer>(signaling.get(), network.get());
    collector = signaling->Invoke<rtc::scoped_refptr<vexo::RTCStatsCollector>>(
        RTC_FROM_HERE,
        [this] { return vexo::RTCStatsCollector::Create(peer.get(), 0); });
    uint32_t number = 1;
    for (int i = 0; i < 2; ++i, ++number) {
      vexo::AudioSendStatsRecord record;
      record.codecs = {{"opus", 0, 111, 48000u}};
      manager.SetAudioSendRecord(number, record);
      local_audio.push_back(Track(number));
    }
    for (int i = 0; i < 2; ++i, ++number) {
      vexo::VideoSendStatsRecord record;
      record.layer_active = {true, true, true};
      record.encoders.resize(3);
      record.frames.resize(3);
      record.rates.resize(3);
      record.drops.resize(3);
      record.rtp.resize(3);
      record.decoder_name = "dec";
      for (auto& encoder : record.encoders) {
        encoder.frame_width = 640;
        encoder.frame_height = 360;
      }
      record.codecs = {{"H264", 1, 102, 90000u}};
      manager.SetVideoSendRecord(number, record);
      local_video.push_back(Track(number));
    }
    for (int i = 0; i < 8; ++i, ++number) {
      vexo::AudioReceiveStatsRecord record;
      record.codecs = {{"opus", 0, 111, 48000u}};
      manager.SetAudioReceiveRecord(number, record);
      remote_audio.push_back(Track(number));
    }
    for (int i = 0; i < 8; ++i, ++number) {
      vexo::VideoReceiveStatsRecord record;
      record.codecs = {{"H264", 1, 102, 90000u}};
      manager.SetVideoReceiveRecord(number, record);
      remote_video.push_back(Track(number));
    }
  }
  ~CollectorBenchSetup() {
    signaling->Invoke<void>(RTC_FROM_HERE, [this] {
      collector->WaitForPendingRequest();
      collector = nullptr;
    });
    network->Stop();
    signaling->Stop();
  }
  static vexo::TrackInfo Track(uint32_t number) {
    vexo::TrackInfo info;
    info.track_id = number;
    info.ssrc = number * 1000;
    info.stream_id = "stream" + std::to_string(number % 5);
    info.sender_id = "sender" + std::to_string(number);
    return info;
  }
  rtc::scoped_refptr<const vexo::RTCStatsReport> Gather() {
    rtc::scoped_refptr<CollectorBenchCallback> callback(
        new rtc::RefCountedObject<CollectorBenchCallback>());
    signaling->Invoke<void>(RTC_FROM_HERE, [&] {
      collector->ClearCachedStatsReport();
      collector->GetStatsReport(callback, &manager, local_audio, local_video,
                                remote_audio, remote_video);
    });
    callback->done.Wait(rtc::Event::kForever);
    return callback->report;
  }

  std::unique_ptr<rtc::Thread> signaling;
  std::unique_ptr<rtc::Thread> network;
  std::unique_ptr<CollectorBenchPeer> peer;
  vexo::NBRReportManager manager;
  rtc::scoped_refptr<vexo::RTCStatsCollector> collector;
  std::vector<vexo::TrackInfo> local_audio, local_video, remote_audio,
      remote_video;
};

void BM_CollectorGather(benchmark::State& state) {
  CollectorBenchSetup setup;
  size_t objects = 0;
  for (auto _ : state)
    objects = setup.Gather()->size();
  state.counters["objects"] = static_cast<double>(objects);
}
BENCHMARK(BM_CollectorGather)->Unit(benchmark::kMicrosecond);

void BM_CollectorReportToJson(benchmark::State& state) {
  CollectorBenchSetup setup;
  rtc::scoped_refptr<const vexo::RTCStatsReport> report = setup.Gather();
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text = report->ToJson();
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CollectorReportToJson)->Unit(benchmark::kMicrosecond);

}  // namespace
