// The local test service on loopback, driven by the client's own ICE
// channel (signaling) and bare media clients (ICE check, DTLS, SRTP):
// - JoinTime: "joinRoom" request sent to its result received, on a
//   connected signaling leg, 20 repetitions (median printed).
// - PublishToFirstPacket: "publish" request sent to the first forwarded
//   packet at a subscriber: the answer, the publisher's and subscriber's
//   media legs (check, DTLS-SRTP) and the forwarding, 20 repetitions.
// - ForwardCpu: the node thread's CPU per forwarded packet (160-octet
//   payloads, one publisher, one subscriber), counter "node_cpu_us_per_pkt".
// Times are wall-clock on a loaded machine: compare runs of one machine.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_task_queue.h"
#include "base/rtc/base64.h"
#include "base/rtc/thread.h"
#include "benchmark/benchmark.h"
#include "pc/dtls_srtp/dtls_transport_internal.h"
#include "room/access/access_info.h"
#include "room/access/access_json.h"
#include "room/connection/ice_channel.h"
#include "room/kcp/kcp_session.h"
#include "room/signaling/signaling_frame_codec.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/media_client.h"
#include "tests/pc/p2p_transport_channel_test_util.h"
#include "tests/pc/port_test_util.h"
#include "tools/test_service/server_node.h"
#include "tools/test_service/service_log.h"

namespace {

using Clock = std::chrono::steady_clock;

// A signaling leg of the client's ICE channel to the node.
class BenchLeg : public vexo::IceChannelObserver {
 public:
  void OnMessage(const std::string&,
                 std::shared_ptr<std::vector<char>> data) override {
    vexo::SignalingFrameMessage frame;
    if (!data || codec_.Decode(*data, key_, &frame) != vexo::kSignalingFrameOk)
      return;
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.push_back(frame);
    cond_.notify_all();
  }
  void OnDataChannelState(const std::string&, int32_t) override {}
  void OnIceConnectionChange(const std::string&, int32_t state) override {
    Set(&ice_, state);
  }
  void OnDtlsHandshakeState(const std::string&, int32_t state) override {
    Set(&dtls_, state);
  }
  void OnDtlsHandshakeError(const std::string&, const std::string&) override {}
  void OnMultiLinkConfigChanged(
      const std::string&,
      const vexo::CellularEnhancementConfig&) override {}
  void OnMultiLinkStatusChanged(const std::string&,
                                int32_t,
                                const std::string&) override {}

  bool WaitConnected() {
    std::unique_lock<std::mutex> lock(mutex_);
    return cond_.wait_for(lock, std::chrono::seconds(20), [this] {
      return (ice_ == vexo::kIceChannelConnected ||
              ice_ == vexo::kIceChannelCompleted) &&
             dtls_ == vexo::kDtlsConnected;
    });
  }
  // Sends a request and waits for its acknowledgement; null body when none
  // comes.
  Json::Value Call(const std::string& name, const Json::Value& body) {
    vexo::SignalingFrameMessage frame;
    frame.name = name;
    frame.ack_wanted = true;
    frame.id = ++next_id_;
    frame.body = vexo::access_json::WriteSorted(body);
    std::vector<char> octets;
    codec_.Encode(frame, key_, &octets);
    channel_->SendPacket(octets, 3, nullptr);
    Json::Value ack;
    std::unique_lock<std::mutex> lock(mutex_);
    cond_.wait_for(lock, std::chrono::seconds(20), [&] {
      for (const auto& f : frames_) {
        if (f.has_id && f.id == frame.id)
          return vexo::access_json::ParseObject(f.body, &ack);
      }
      return false;
    });
    frames_.clear();
    return ack;
  }

  std::unique_ptr<vexo::ICEChannel> channel_;
  std::string key_;

 private:
  void Set(int32_t* field, int32_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    *field = value;
    cond_.notify_all();
  }
  vexo::SignalingFrameCodec codec_;
  std::mutex mutex_;
  std::condition_variable cond_;
  int32_t ice_ = -1;
  int32_t dtls_ = -1;
  uint64_t next_id_ = 0;
  std::vector<vexo::SignalingFrameMessage> frames_;
};

// The service and the client side's threads for one benchmark.
class BenchWorld {
 public:
  BenchWorld() {
    corvane_test_service::ServiceLog::SetQuiet(true);
    network_ = rtc::Thread::CreateWithSocketServer();
    network_->Start();
    network_->Invoke<void>(RTC_FROM_HERE, [this] {
      factory_ =
          std::make_unique<vexo::BasicPacketSocketFactory>(network_.get());
      loopback_.reset(vexo::port_test_util::NewLoopbackNetwork());
      allocator_ =
          std::make_unique<vexo::p2p_channel_test_util::LoopbackUdpAllocator>(
              network_.get(), factory_.get(), loopback_.get());
    });
    signaling_ = std::make_shared<vexo::TaskQueue>(-1, "bench_signaling");
    signaling_->Start();
    vexo::KcpSessionConfig config;
    config.loop_interval_ms = 10;
    session_ = std::make_unique<vexo::KcpSession>(config);
  }
  ~BenchWorld() {
    for (auto& leg : legs_) {
      if (leg->channel_)
        leg->channel_->Stop();
      leg->channel_.reset();
    }
    session_.reset();
    signaling_->Stop(false);
    network_->Invoke<void>(RTC_FROM_HERE, [this] {
      allocator_.reset();
      loopback_.reset();
      factory_.reset();
    });
    network_->Stop();
  }
  bool ok() const { return local_.started(); }
  corvane_test_service::ServerNode* node() { return local_.service().node(); }

  BenchLeg* Connect() {
    corvane_test_service::HttpReply reply = local_.service().HandleHttp(
        "POST", "/dispatch/v1/AccessInfo?Action=GetAccessInfo", "{}");
    vexo::AccessNodeList nodes;
    if (!nodes.FromJsonText(reply.body) || nodes.nodes.size() != 1)
      return nullptr;
    auto leg = std::make_unique<BenchLeg>();
    leg->key_ = nodes.nodes[0].msgKey;
    leg->channel_ = std::make_unique<vexo::ICEChannel>(
        allocator_.get(), network_.get(), signaling_, session_.get(),
        nodes.nodes[0], 1, 1, false);
    leg->channel_->SetChannelObserver(leg.get());
    vexo::ClientIceConfig settings;
    settings.enable_nat64_prefix = false;
    settings.enable_nat64_resolve = false;
    leg->channel_->SetIceConfig(settings, false);
    leg->channel_->SetIceRole(vexo::kIceChannelRoleServer);
    if (leg->channel_->Start() != 0)
      return nullptr;
    leg->channel_->SetConnectParameter();
    if (!leg->WaitConnected())
      return nullptr;
    legs_.push_back(std::move(leg));
    return legs_.back().get();
  }

  static Json::Value JoinBody(const std::string& room,
                              const std::string& user) {
    Json::Value body(Json::objectValue);
    body["roomId"] = room;
    body["sessionId"] = "session-" + user;
    body["Authorization"] =
        "Basic " + rtc::Base64::Encode("app:" + room + ":" + user);
    body["params"]["appId"] = "app";
    body["params"]["userId"] = user;
    return body;
  }

 private:
  e2e::LocalService local_;
  std::unique_ptr<rtc::Thread> network_;
  std::unique_ptr<vexo::BasicPacketSocketFactory> factory_;
  std::unique_ptr<rtc::Network> loopback_;
  std::unique_ptr<vexo::p2p_channel_test_util::LoopbackUdpAllocator> allocator_;
  std::shared_ptr<vexo::TaskQueue> signaling_;
  std::unique_ptr<vexo::KcpSession> session_;
  std::vector<std::unique_ptr<BenchLeg>> legs_;
};

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

void BM_JoinTime(benchmark::State& state) {
  BenchWorld world;
  BenchLeg* leg = world.ok() ? world.Connect() : nullptr;
  if (!leg) {
    state.SkipWithError("no signaling leg to the node");
    return;
  }
  int round = 0;
  for (auto _ : state) {
    const std::string user = "user-" + std::to_string(round++);
    const Clock::time_point start = Clock::now();
    const Json::Value ack =
        leg->Call("joinRoom", BenchWorld::JoinBody("bench", user));
    const Clock::time_point end = Clock::now();
    if (ack["code"].asInt() != 200) {
      state.SkipWithError("join refused");
      return;
    }
    state.SetIterationTime(Seconds(start, end));
  }
}
BENCHMARK(BM_JoinTime)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// Alice publishes in a fresh room, bob subscribes; both media clients come
// up and alice sends until bob has the first packet.
void BM_PublishToFirstPacket(benchmark::State& state) {
  BenchWorld world;
  BenchLeg* alice = world.ok() ? world.Connect() : nullptr;
  BenchLeg* bob = alice ? world.Connect() : nullptr;
  if (!bob) {
    state.SkipWithError("no signaling legs to the node");
    return;
  }
  int round = 0;
  for (auto _ : state) {
    const std::string room = "bench-" + std::to_string(round++);
    alice->Call("joinRoom", BenchWorld::JoinBody(room, "alice"));
    bob->Call("joinRoom", BenchWorld::JoinBody(room, "bob"));
    e2e::MediaClient publisher;
    e2e::MediaClient subscriber;
    const std::string stream = room + "-alice";
    Json::Value publish(Json::objectValue);
    publish["roomId"] = room;
    publish["sessionId"] = "session-alice";
    publish["peerConnectionId"] = "pc-" + room;
    publish["sdpInfo"]["msid"] = stream;
    publish["sdpInfo"]["sdp"] = publisher.offers().Make(stream);
    const Clock::time_point start = Clock::now();
    const Json::Value published = alice->Call("publish", publish);
    Json::Value subscribe(Json::objectValue);
    subscribe["roomId"] = room;
    subscribe["sessionId"] = "session-bob";
    subscribe["peerConnectionId"] = "pc-" + room;
    subscribe["streamId"] = stream;
    subscribe["sdpInfo"]["sdp"] = subscriber.offers().Make("");
    const Json::Value subscribed = bob->Call("subscribe", subscribe);
    std::string error;
    if (published["code"].asInt() != 200 || subscribed["code"].asInt() != 200 ||
        !publisher.Connect(published["relayMessage"]["sdp"].asString(),
                           &error) ||
        !subscriber.Connect(subscribed["relayMessage"]["sdp"].asString(),
                            &error)) {
      state.SkipWithError("negotiation failed");
      return;
    }
    const uint32_t ssrc = publisher.offers().ssrcs[0];
    std::vector<char> packet;
    bool rtcp = false;
    bool got = false;
    for (uint16_t seq = 1; seq < 500 && !got; ++seq) {
      publisher.SendRtp(ssrc, seq, "first");
      got = subscriber.Receive(&packet, &rtcp, 5);
    }
    const Clock::time_point end = Clock::now();
    if (!got) {
      state.SkipWithError("no packet reached the subscriber");
      return;
    }
    state.SetIterationTime(Seconds(start, end));
  }
}
BENCHMARK(BM_PublishToFirstPacket)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

void BM_ForwardCpu(benchmark::State& state) {
  BenchWorld world;
  BenchLeg* alice = world.ok() ? world.Connect() : nullptr;
  BenchLeg* bob = alice ? world.Connect() : nullptr;
  if (!bob) {
    state.SkipWithError("no signaling legs to the node");
    return;
  }
  alice->Call("joinRoom", BenchWorld::JoinBody("cpu", "alice"));
  bob->Call("joinRoom", BenchWorld::JoinBody("cpu", "bob"));
  e2e::MediaClient publisher;
  e2e::MediaClient subscriber;
  Json::Value publish(Json::objectValue);
  publish["roomId"] = "cpu";
  publish["sessionId"] = "session-alice";
  publish["sdpInfo"]["msid"] = "cpu-alice";
  publish["sdpInfo"]["sdp"] = publisher.offers().Make("cpu-alice");
  const Json::Value published = alice->Call("publish", publish);
  Json::Value subscribe(Json::objectValue);
  subscribe["roomId"] = "cpu";
  subscribe["sessionId"] = "session-bob";
  subscribe["streamId"] = "cpu-alice";
  subscribe["sdpInfo"]["sdp"] = subscriber.offers().Make("");
  const Json::Value subscribed = bob->Call("subscribe", subscribe);
  std::string error;
  if (!publisher.Connect(published["relayMessage"]["sdp"].asString(), &error) ||
      !subscriber.Connect(subscribed["relayMessage"]["sdp"].asString(),
                          &error) ||
      !e2e::WaitUntil(
          [&] { return world.node()->media_legs_with_srtp() == 2; })) {
    state.SkipWithError("media legs did not come up");
    return;
  }
  const uint32_t ssrc = publisher.offers().ssrcs[0];
  const std::string payload(160, 'p');
  uint16_t seq = 0;
  const int64_t cpu_start = world.node()->ThreadCpuNs();
  const uint64_t forwarded_start = world.node()->media_counters().forwarded;
  std::vector<char> packet;
  bool rtcp = false;
  for (auto _ : state) {
    publisher.SendRtp(ssrc, ++seq, payload);
    subscriber.Receive(&packet, &rtcp, 100);
  }
  const int64_t cpu = world.node()->ThreadCpuNs() - cpu_start;
  const uint64_t forwarded =
      world.node()->media_counters().forwarded - forwarded_start;
  state.counters["forwarded"] = static_cast<double>(forwarded);
  state.counters["node_cpu_us_per_pkt"] =
      forwarded ? static_cast<double>(cpu) / 1000.0 / forwarded : 0.0;
}
BENCHMARK(BM_ForwardCpu)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
