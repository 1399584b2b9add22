// Two P2P sessions of ours, each on its own task queue with a real ICE
// channel, their control messages relayed between them as the server would
// relay them. Delayed tasks are recorded and fired by the test.
#ifndef TESTS_ROOM_P2P_P2P_SESSION_PAIR_H_
#define TESTS_ROOM_P2P_P2P_SESSION_PAIR_H_

#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/engine/vexo_basic_task_queue.h"
#include "base/rtc/network.h"
#include "base/rtc/thread.h"
#include "room/kcp/kcp_session.h"
#include "room/p2p/p2p_session.h"
#include "room/signaling/signaling_frame_codec.h"

namespace vexo {
namespace p2p_session_pair {

// A server-path transport that is always ready.
class ReadyHolder : public TransportHolder {
 public:
  bool IsReady() const override { return true; }
  void HandOverTo(TransportHolder*) override {}
  void Activate(int32_t) override {}
  IceTransportInternal* GetIceTransport() override { return nullptr; }
};

// Delayed tasks of one side, fired by the test.
struct SideTimers {
  std::mutex mutex;
  std::vector<std::pair<int64_t, std::function<void()>>> items;
  std::vector<int64_t> ids;
};

// One end: its session, queue and the events its observer saw, as texts
// ("to p2p", "refused", "to sfu", "stayed", "stopped:<reason>",
// "message:<name>:<body>").
struct Side : public P2PSessionObserver {
  std::string user;
  std::shared_ptr<TaskQueue> queue;
  std::unique_ptr<KcpSession> kcp;
  SignalingFrameCodec codec;
  std::unique_ptr<P2PSession> session;
  std::shared_ptr<ICEChannel> sfu;
  Side* peer = nullptr;
  SideTimers timers;
  std::atomic<int64_t> steady_ms{1000};
  std::mutex mutex;
  std::vector<std::string> events;
  // The server sends a client its "StartP2P" before it relays anything of
  // the session to it; messages from the peer that come earlier wait here
  // and follow the start on this side's queue.
  std::mutex relay_mutex;
  bool server_started = false;
  std::vector<Json::Value> held;

  void Add(const std::string& e) {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(e);
  }
  bool Has(const std::string& e) {
    std::lock_guard<std::mutex> lock(mutex);
    return std::find(events.begin(), events.end(), e) != events.end();
  }
  void OnP2PStopped(int32_t reason) override {
    Add("stopped:" + std::to_string(reason));
  }
  void RequestSwitchToP2P() override {
    Add(session->SwitchTransport(kP2PSwitchToP2P) ? "to p2p" : "refused");
  }
  void RequestSwitchToSfu() override {
    Add(session->SwitchTransport(kP2PSwitchToSfu) ? "to sfu" : "stayed");
  }
  void OnIceChannelCreated(std::shared_ptr<ICEChannel>) override {}
  void SendSignalingMessage(const std::string& name,
                            const std::string& text,
                            std::function<void(int32_t)>) override {
    if (name != "internalCustomMessage")
      return;
    Json::Value body;
    if (!Json::Reader().parse(text, body))
      return;
    Side* to = peer;
    {
      std::lock_guard<std::mutex> lock(to->relay_mutex);
      if (!to->server_started) {
        to->held.push_back(body);
        return;
      }
    }
    to->queue->PostTask(SourceLocation("p2p_pair", __LINE__),
                        [to, body] { to->Relayed(body); });
  }
  void Relayed(const Json::Value& body) {
    if (session)
      session->OnSignalingMessage("onInternalCustomMessage", body);
  }
  // On this side's queue: the server's "StartP2P", then what waited for it.
  void ServerStarted(const Json::Value& start) {
    session->OnSignalingMessage("connectionControlMessage", start);
    std::vector<Json::Value> waiting;
    {
      std::lock_guard<std::mutex> lock(relay_mutex);
      server_started = true;
      waiting.swap(held);
    }
    for (const Json::Value& body : waiting)
      Relayed(body);
  }
  void OnP2PChannelMessage(const P2PChannelMessage& message) override {
    Add("message:" + message.name + ":" + message.body);
  }
  void OnServerStopP2P() override {}
  void OnServerStartP2P(const Json::Value&) override {
    session->SetSfuTransport(sfu);
  }
};

// The two sides "bob" (a, the greater id: controlling) and "alice" (b).
class SessionPair {
 public:
  SessionPair() {
    a.user = "bob";
    b.user = "alice";
    a.peer = &b;
    b.peer = &a;
  }

  // Makes `s`'s session on `network_thread` over `networks`. With
  // `manual_clock` the session reads the side's `steady_ms`.
  void MakeSide(Side* s,
                rtc::Thread* network_thread,
                rtc::NetworkManager* networks,
                const P2PSessionConfig& config,
                bool manual_clock) {
    s->queue = std::make_shared<TaskQueue>(-1, "p2p_pair_" + s->user);
    s->queue->Start();
    KcpSessionConfig kcp;
    kcp.loop_interval_ms = 10;
    s->kcp = std::make_unique<KcpSession>(kcp);
    s->sfu = std::make_shared<ICEChannel>(nullptr, network_thread, s->queue,
                                          nullptr, AccessNode(), 1, 1, false);
    P2PSessionParams params;
    params.network_thread = network_thread;
    params.task_queue = s->queue;
    params.network_manager = networks;
    params.channel_factory = &channel_factory_;
    params.kcp_session = s->kcp.get();
    params.frame_codec = &s->codec;
    params.transport_holder = [](const std::shared_ptr<ICEChannel>&) {
      return std::make_shared<ReadyHolder>();
    };
    if (manual_clock)
      params.steady_ms = [s] { return s->steady_ms.load(); };
    params.post_delayed = [s](int64_t delay, int64_t id,
                              std::function<void()> task) {
      std::lock_guard<std::mutex> lock(s->timers.mutex);
      s->timers.items.emplace_back(delay, std::move(task));
      s->timers.ids.push_back(id);
    };
    params.cancel_delayed = [s](int64_t id) {
      std::lock_guard<std::mutex> lock(s->timers.mutex);
      for (size_t i = 0; i < s->timers.ids.size(); ++i) {
        if (s->timers.ids[i] == id) {
          s->timers.ids.erase(s->timers.ids.begin() + i);
          s->timers.items.erase(s->timers.items.begin() + i);
          return;
        }
      }
    };
    P2PSessionFactory factory;
    s->queue->PostTaskAndWait(SourceLocation("p2p_pair", __LINE__), [&] {
      std::unique_ptr<P2PSessionInterface> made =
          factory.Create(std::move(params), config);
      s->session.reset(static_cast<P2PSession*>(made.release()));
      s->session->SetObserver(s);
    });
  }

  // Destroys both sessions on their queues, then the queues.
  void Stop() {
    for (Side* s : {&a, &b}) {
      if (s->queue) {
        s->queue->PostTaskAndWait(SourceLocation("p2p_pair", __LINE__),
                                  [s] { s->session.reset(); });
      }
    }
    for (Side* s : {&a, &b}) {
      s->sfu.reset();
      s->kcp.reset();
      if (s->queue)
        s->queue->Stop(false);
    }
  }

  // The server's "StartP2P" control message to both sides. Whichever side
  // starts first may have candidates for the other before the other's own
  // start is handled; like the server, the relay keeps them until then.
  void ServerStart(const std::string& session_id) {
    for (Side* s : {&a, &b}) {
      Json::Value body(Json::objectValue);
      body["type"] = "StartP2P";
      body["sessionId"] = "rtc-" + s->user;
      body["body"]["roomId"] = "room-1";
      body["body"]["userId"] = s->user;
      body["body"]["peerUserId"] = s->peer->user;
      body["body"]["p2pSessionId"] = session_id;
      s->queue->PostTask(SourceLocation("p2p_pair", __LINE__),
                         [s, body] { s->ServerStarted(body); });
    }
  }

  // Polls `check` on the side's queue until it holds (bounded).
  static bool WaitOn(Side* s, std::function<bool(P2PSession*)> check) {
    for (int i = 0; i < 2000; ++i) {
      bool ok = false;
      s->queue->PostTaskAndWait(SourceLocation("p2p_pair", __LINE__),
                                [&] { ok = check(s->session.get()); });
      if (ok)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  static bool WaitEvent(Side* s, const std::string& e) {
    return WaitOn(s, [s, e](P2PSession*) { return s->Has(e); });
  }
  static int32_t StateOf(Side* s) {
    int32_t state = 0;
    s->queue->PostTaskAndWait(SourceLocation("p2p_pair", __LINE__),
                              [&] { state = s->session->state(); });
    return state;
  }

  // Runs the first pending task of `s` whose delay is `delay`.
  static bool Fire(Side* s, int64_t delay) {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> lock(s->timers.mutex);
      for (size_t i = 0; i < s->timers.items.size(); ++i) {
        if (s->timers.items[i].first == delay) {
          task = std::move(s->timers.items[i].second);
          s->timers.items.erase(s->timers.items.begin() + i);
          s->timers.ids.erase(s->timers.ids.begin() + i);
          break;
        }
      }
    }
    if (!task)
      return false;
    s->queue->PostTaskAndWait(SourceLocation("p2p_pair", __LINE__), task);
    return true;
  }

  Side a;
  Side b;

 private:
  ICEChannelFactory channel_factory_;
};

}  // namespace p2p_session_pair
}  // namespace vexo

#endif  // TESTS_ROOM_P2P_P2P_SESSION_PAIR_H_
