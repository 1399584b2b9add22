// A test engine for the streams outside rooms: worker queue, bus, log
// report, room manager (for its LocalStreamOwner), a session mux double and
// a media manager double. The test plays the signaling manager on the bus:
// it collects the requests (0x1000c), the connect requests (0x1002a) and the
// callback records (0x10002), and answers with acknowledgements (0x1000d),
// pushed events (0x1000f) and connection notices (0x1000e). Delayed tasks
// are held until the test runs them.
#ifndef TESTS_ROOM_RTC_STREAM_TEST_FIXTURE_H_
#define TESTS_ROOM_RTC_STREAM_TEST_FIXTURE_H_

#include <gtest/gtest.h>
#include <json/json.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/weak_queue_ref.h"
#include "room/manager/room_manager.h"
#include "room/room_bus_params.h"
#include "room/room_delayed_task.h"
#include "room/session_mux/pc_session_mux.h"
#include "room/signaling/signaling_ack.h"
#include "room/signaling/signaling_event.h"
#include "room/signaling/signaling_request.h"
#include "room/stream_manager/rtc_base_stream.h"
#include "room/stream_manager/rtc_stream_media.h"
#include "rtc/util/logsdk/log_report.h"
#include "stats/traces/telemetry_recorder.h"
#include "tests/support/telemetry_calls.h"

namespace vexo {
namespace rtc_stream_test {

// Records what the streams ask of the session mux; Publish and Subscribe
// succeed without making an offer (the test hands the stream its offer).
class FakeSessionMux : public PCSessionMux {
 public:
  struct RemoteSdp {
    std::string sdp;
    std::string stream_key;
    uint32_t sequence_id = 0;
    std::string peer_connection_id;
    bool incremental = false;
    int32_t value_a = -1;
    int32_t value_b = -1;
  };

  int32_t Publish(const std::string& stream_key,
                  RtcBaseStream* observer,
                  MediaStreamTrackInterface* audio_track,
                  MediaStreamTrackInterface* video_track,
                  const std::string& session_key,
                  int32_t value) override {
    (void)observer;
    (void)audio_track;
    (void)video_track;
    (void)value;
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back("Publish:" + stream_key);
    session_keys_.push_back(session_key);
    return 0;
  }
  void Unpublish(const MediaStreamDescription& description) override {
    Log("Unpublish:" + description.stream_key);
  }
  int32_t Subscribe(const MediaStreamDescription& description,
                    RtcBaseStream* observer,
                    StreamReceiveSink* audio_sink,
                    StreamReceiveSink* video_sink,
                    const std::string& session_key) override {
    (void)observer;
    (void)audio_sink;
    (void)video_sink;
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back("Subscribe:" + description.stream_key);
    session_keys_.push_back(session_key);
    return 0;
  }
  void GetExistingRtpReceiver(const MediaStreamDescription& description,
                              StreamReceiveSink* audio_sink,
                              StreamReceiveSink* video_sink) override {
    (void)audio_sink;
    (void)video_sink;
    Log("GetExistingRtpReceiver:" + description.stream_key);
  }
  void Unsubscribe(const MediaStreamDescription& description) override {
    Log("Unsubscribe:" + description.stream_key);
  }
  void SetRemoteSdp(const std::string& sdp,
                    const MediaStreamDescription& description,
                    uint32_t sequence_id,
                    const std::string& peer_connection_id,
                    bool incremental,
                    int32_t value_a,
                    int32_t value_b) override {
    std::lock_guard<std::mutex> lock(mutex_);
    remote_sdps_.push_back({sdp, description.stream_key, sequence_id,
                            peer_connection_id, incremental, value_a, value_b});
  }

  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  std::vector<std::string> session_keys() {
    std::lock_guard<std::mutex> lock(mutex_);
    return session_keys_;
  }
  std::vector<RemoteSdp> remote_sdps() {
    std::lock_guard<std::mutex> lock(mutex_);
    return remote_sdps_;
  }
  size_t CountCalls(const std::string& call) {
    size_t n = 0;
    for (const std::string& c : calls())
      n += c == call ? 1 : 0;
    return n;
  }

 private:
  void Log(const std::string& call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(call);
  }
  std::mutex mutex_;
  std::vector<std::string> calls_;
  std::vector<std::string> session_keys_;
  std::vector<RemoteSdp> remote_sdps_;
};

// A media part that logs its calls and fills what the test sets.
class FakeLocalPart : public LocalMediaStreamPart {
 public:
  explicit FakeLocalPart(bool audio) : audio_(audio) {}
  void FillStats(StreamStatsEntry* entry) override {
    if (audio_) {
      entry->audio.has_sent_or_received = ready;
      entry->audio.device_ready = ready;
    } else {
      entry->video.frame_count = ready ? 30 : 0;
    }
  }
  void FillAttributes(SignalingStreamMedia* attributes) override {
    if (audio_)
      attributes->audiostream = true;
    else
      attributes->videostream = true;
  }
  void BeginFirstFrameCycle(uint16_t cycle, int64_t start_ms) override {
    begins.emplace_back(cycle, start_ms);
  }
  void EndFirstFrameCycle() override { ++ends; }

  bool ready = false;
  std::vector<std::pair<uint16_t, int64_t>> begins;
  int ends = 0;

 private:
  bool audio_;
};

class FakeLocalStream : public LocalMediaStream {
 public:
  void StartMediaStream() override { ++starts; }
  void StopMediaStream() override { ++stops; }
  std::shared_ptr<LocalMediaStreamPart> audio() override { return audio_part; }
  std::shared_ptr<LocalMediaStreamPart> video() override { return video_part; }

  std::shared_ptr<FakeLocalPart> audio_part =
      std::make_shared<FakeLocalPart>(true);
  std::shared_ptr<FakeLocalPart> video_part =
      std::make_shared<FakeLocalPart>(false);
  int starts = 0;
  int stops = 0;
};

// A receive part that reports the configuration the test sets.
class FakeRemotePart : public RemoteMediaStreamPart {
 public:
  explicit FakeRemotePart(bool audio) : audio_(audio) {}
  void SetPlayOptions(const RemoteMediaPlayOptions& o) override {
    options.push_back(o);
  }
  void ReadSubscribeConfig(SignalingSubscribeConfig* config) override {
    if (audio_) {
      config->audio = enabled;
    } else {
      config->video = enabled;
      config->spatialLayer = spatial_layer;
      config->framerate = framerate;
      config->priority = priority;
    }
  }
  void BeginFirstFrameCycle(uint16_t cycle, int64_t start_ms) override {
    begins.emplace_back(cycle, start_ms);
  }
  void EndFirstFrameCycle() override { ++ends; }
  void FillStats(StreamStatsEntry* entry) override {
    if (audio_)
      entry->audio.bytes = 11;
    else
      entry->video.bytes = 22;
  }

  bool enabled = true;
  int32_t spatial_layer = 0;
  int32_t framerate = 0;
  int32_t priority = 0;
  std::vector<RemoteMediaPlayOptions> options;
  std::vector<std::pair<uint16_t, int64_t>> begins;
  int ends = 0;

 private:
  bool audio_;
};

class FakeRemoteStream : public RemoteMediaStream {
 public:
  void Start() override { ++starts; }
  void Stop() override { ++stops; }
  std::shared_ptr<RemoteMediaStreamPart> audio() override { return audio_part; }
  std::shared_ptr<RemoteMediaStreamPart> video() override { return video_part; }

  std::shared_ptr<FakeRemotePart> audio_part =
      std::make_shared<FakeRemotePart>(true);
  std::shared_ptr<FakeRemotePart> video_part =
      std::make_shared<FakeRemotePart>(false);
  int starts = 0;
  int stops = 0;
};

class FakeMediaManager : public StreamMediaManager {
 public:
  std::shared_ptr<LocalMediaStream> AddSendStream(
      const std::shared_ptr<MediaStreamDescription>& description) override {
    calls.push_back("AddSendStream:" + description->stream_key);
    if (refuse)
      return nullptr;
    last_local = std::make_shared<FakeLocalStream>();
    return last_local;
  }
  std::shared_ptr<RemoteMediaStream> AddReceiveStream(
      const std::shared_ptr<MediaStreamDescription>& description) override {
    calls.push_back("AddReceiveStream:" + description->stream_key);
    if (refuse)
      return nullptr;
    last_remote = std::make_shared<FakeRemoteStream>();
    return last_remote;
  }
  void RemoveSendStream(const std::string& stream_id) override {
    calls.push_back("RemoveSendStream:" + stream_id);
  }
  void RemoveReceiveStream(const std::string& stream_id) override {
    calls.push_back("RemoveReceiveStream:" + stream_id);
  }

  bool refuse = false;
  std::vector<std::string> calls;
  std::shared_ptr<FakeLocalStream> last_local;
  std::shared_ptr<FakeRemoteStream> last_remote;
};

// A description as the stream manager makes it.
inline std::shared_ptr<MediaStreamDescription> MakeStreamDescription(
    const std::string& stream_key) {
  auto d = std::make_shared<MediaStreamDescription>();
  d->stream_key = stream_key;
  d->stream_id = stream_key;
  return d;
}

class StreamTestEngine {
 public:
  StreamTestEngine() {
    engine_.SetAppId("app");
    engine_.InitRuntime();
    // The tests read the stream's telemetry entries back from the
    // recording writer.
    InstallTelemetryRecorder();
    CreateLogReportComponent(engine_);
    CreateRoomManagerComponent(engine_);
    mux_ = std::make_shared<FakeSessionMux>();
    SetPCSessionMux(engine_, mux_);
    for (int32_t type : {0x1000c, 0x10002, 0x1002a}) {
      MessageBus::Subscribe(
          type,
          [this](const BusMessage& m) {
            std::lock_guard<std::mutex> lock(mutex_);
            posted_.push_back(m);
          },
          "StreamTestEngine", engine_);
    }
    SetRoomDelayHookForTesting(
        [this](int64_t delay, std::function<void()> task) {
          std::lock_guard<std::mutex> lock(mutex_);
          delayed_.emplace_back(delay, std::move(task));
        });
  }

  ~StreamTestEngine() {
    SetRoomDelayHookForTesting(nullptr);
    Drain();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      delayed_.clear();
    }
    SetPCSessionMux(engine_, nullptr);
    DestroyRoomManagerComponent(engine_);
    engine_.ShutdownRuntime();
    EngineContextRegistry::Destroy(engine_.engine_id());
  }

  EngineContextRef& engine() { return engine_; }
  std::shared_ptr<FakeSessionMux> mux() { return mux_; }

  std::shared_ptr<LocalStreamOwner> stream_owner() {
    auto rooms = GetRoomManager(engine_).lock();
    return rooms ? rooms->GetLocalStreamOwner().lock() : nullptr;
  }

  void OnWorker(std::function<void()> f) {
    WeakQueueRef worker(engine_.GetWorkerQueue(), VEXO_FROM_HERE);
    ASSERT_TRUE(worker.InvokeSync(std::move(f)));
  }
  void Drain() {
    WeakQueueRef worker(engine_.GetWorkerQueue(), VEXO_FROM_HERE);
    worker.InvokeSync([] {});
  }

  std::vector<BusMessage> Posted(int32_t type) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<BusMessage> found;
    for (const BusMessage& m : posted_) {
      if (m.type_id() == type)
        found.push_back(m);
    }
    return found;
  }
  // Requests posted on 0x1000c, oldest first, optionally of one name.
  std::vector<std::shared_ptr<SignalingRequest>> Requests(
      const std::string& name = std::string()) {
    std::vector<std::shared_ptr<SignalingRequest>> found;
    for (const BusMessage& m : Posted(0x1000c)) {
      auto r = std::static_pointer_cast<SignalingRequest>(
          BusMessage::GetParam(m, "request_obj"));
      if (r && (name.empty() || r->Name() == name))
        found.push_back(r);
    }
    return found;
  }
  size_t ConnectRequests() { return Posted(0x1002a).size(); }
  // (public stream id, error code) of the "OnPlayPublicStreamResult" records.
  std::vector<std::pair<std::string, int32_t>> PlayResults() {
    std::vector<std::pair<std::string, int32_t>> found;
    for (const BusMessage& m : Posted(0x10002)) {
      auto id = std::static_pointer_cast<int32_t>(
          BusMessage::GetParam(m, "callback_name"));
      if (!id || *id != 157)
        continue;
      auto stream = std::static_pointer_cast<std::string>(
          BusMessage::GetParam(m, "public_stream_id"));
      auto code = std::static_pointer_cast<int32_t>(
          BusMessage::GetParam(m, "error_code"));
      found.emplace_back(stream ? *stream : "<none>", code ? *code : -999);
    }
    return found;
  }

  std::vector<TelemetryCall> Telemetry(const std::string& name) {
    return RecordedEvents(engine_, name);
  }
  // (signaling event, code) of the RtcSignalingMessage events.
  std::vector<std::pair<int32_t, int32_t>> SignalingEvents() {
    std::vector<std::pair<int32_t, int32_t>> found;
    for (const TelemetryCall& e : Telemetry("RtcSignalingMessage"))
      found.emplace_back(static_cast<int32_t>(ArgInt(e, 2)),
                         static_cast<int32_t>(ArgInt(e, 0)));
    return found;
  }
  // The first-frame events as parsed JSON objects keyed by position.
  std::vector<Json::Value> FirstFrameEvents() {
    std::vector<Json::Value> found;
    for (const TelemetryCall& e : Telemetry("RtcFirstFrameMessage")) {
      Json::Value v;
      if (const FirstFrameEventArgs* args =
              ArgRecord<FirstFrameEventArgs>(e, 0))
        Json::Reader().parse(FirstFrameEventArgsText(*args), v);
      found.push_back(v);
    }
    return found;
  }

  // Publishes an acknowledgement of `kind` parsed from `body` with its
  // request on 0x1000d from this thread, then drains the worker queue.
  void Ack(int32_t kind,
           const std::shared_ptr<SignalingRequest>& request,
           const std::string& body) {
    std::shared_ptr<SignalingAck> ack =
        ParseSignalingAck(kind, body.data(), body.size());
    ASSERT_NE(ack, nullptr) << body;
    BusMessage m(0x1000d, VEXO_FROM_HERE);
    m.AddParam("ack_name", std::make_shared<BusParam>(
                               ack, std::make_shared<std::string>("Obj")));
    if (request) {
      m.AddParam("request_obj",
                 std::make_shared<BusParam>(
                     request, std::make_shared<std::string>("Obj")));
    }
    m.Post(engine_);
    Drain();
  }
  void Push(int32_t kind, const std::string& body) {
    std::shared_ptr<SignalingEvent> event =
        ParseSignalingEvent(kind, body.data(), body.size());
    ASSERT_NE(event, nullptr) << body;
    BusMessage m(0x1000f, VEXO_FROM_HERE);
    m.AddParam("push_name", std::make_shared<BusParam>(
                                event, std::make_shared<std::string>("Obj")));
    m.AddParam("channel_type", roomparam::MakeIntParam(0));
    m.Post(engine_);
    Drain();
  }
  // A connection notice: 2 connected, 3 reconnected (with `conn_id`), 4
  // interrupted.
  void Notice(int32_t sig_name, const std::string& conn_id = std::string()) {
    BusMessage m(0x1000e, VEXO_FROM_HERE);
    m.AddParam("sig_name", roomparam::MakeIntParam(sig_name));
    if (!conn_id.empty())
      m.AddParam("conn_id", roomparam::MakeTextParam(conn_id));
    m.Post(engine_);
    Drain();
  }

  std::vector<int64_t> DelayedDelays() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<int64_t> delays;
    for (const auto& entry : delayed_)
      delays.push_back(entry.first);
    return delays;
  }
  bool RunNextDelayed() {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (delayed_.empty())
        return false;
      task = std::move(delayed_.front().second);
      delayed_.pop_front();
    }
    OnWorker(task);
    return true;
  }

 private:
  EngineContextRef engine_;
  std::shared_ptr<FakeSessionMux> mux_;
  std::mutex mutex_;
  std::vector<BusMessage> posted_;
  std::deque<std::pair<int64_t, std::function<void()>>> delayed_;
};

}  // namespace rtc_stream_test
}  // namespace vexo

#endif  // TESTS_ROOM_RTC_STREAM_TEST_FIXTURE_H_
