// KcpSession hosts every KCP conversation of an engine on one task queue of
// its own, "kcp_worker_thread": it owns the control blocks, drives their
// clocks with a periodic tick, runs every send, received datagram and output
// there, hands received messages to each conversation's owner and reports per
// message when its last segment has gone out and when it was acknowledged.
// It does no socket I/O: each conversation's owner supplies an output
// function and feeds the datagrams it receives back in.
//
// Threads: CreateKcp and CloseKcp run on the worker and block their caller
// (inline when called there); SendData and InputData only post. Every output,
// receive and completion function runs on the worker. Posted tasks run only
// while the session is alive; the destructor stops the worker, waits for a
// running task, then releases every conversation still open.
#ifndef ROOM_KCP_KCP_SESSION_H_
#define ROOM_KCP_KCP_SESSION_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "base/engine/lifetime_guard.h"
#include "room/kcp/kcp_core.h"

namespace vexo {

class TaskQueue;

// The "kcp" section's loop interval and mtu; zero or negative values take
// 20 ms and 1192 octets.
struct KcpSessionConfig {
  int32_t loop_interval_ms = 0;
  int32_t mtu = 0;
  // Tests: the clock of the ticks (steady milliseconds by default) and
  // whether the session ticks by itself (RunTickForTesting otherwise).
  std::function<uint32_t()> clock;
  bool manual_tick = false;
};

struct KcpOptions {
  uint32_t conversation_id = 0;
  bool reliable = true;
  bool ordered = true;
  int32_t skip_wait = 100;
  int32_t max_transmit = 10;
};

using KcpHandle = KcpControlBlock*;

class KcpSession : public LifetimeGuard {
 public:
  using OutputFunction = std::function<void(const char* data, size_t len)>;
  using ReceiveFunction = std::function<void(const char* data, size_t len)>;
  // (acknowledged, srtt ms, rto ms). Called with false once the message's
  // last segment has gone out, then once more when the message is settled:
  // true when acknowledged, false when an unreliable conversation gave up a
  // segment of it.
  using CompletionFunction =
      std::function<void(bool acknowledged, int32_t srtt, int32_t rto)>;

  static constexpr size_t kReceiveBufferSize = 65536;

  explicit KcpSession(const KcpSessionConfig& config);
  ~KcpSession() override;
  KcpSession(const KcpSession&) = delete;
  KcpSession& operator=(const KcpSession&) = delete;

  // Starts the worker and the tick; the constructor already did.
  void Start();
  // The conversation's handle, or null when the worker is gone or memory ran
  // out.
  KcpHandle CreateKcp(OutputFunction output,
                      ReceiveFunction receive,
                      const KcpOptions& options);
  void CloseKcp(KcpHandle handle);
  void SendData(KcpHandle handle,
                std::vector<char> data,
                CompletionFunction completion);
  void InputData(KcpHandle handle, std::vector<char> data);
  int32_t GetMtu() const { return mtu_; }
  // snd_una, snd_next and rcv_next of a conversation, read on the worker;
  // false for an unknown handle or a stopped worker.
  bool GetCounters(KcpHandle handle,
                   uint32_t* snd_una,
                   uint32_t* snd_next,
                   uint32_t* rcv_next);
  int32_t loop_interval() const { return loop_interval_; }

  // Tests: runs one tick on the worker and returns when it has run; runs a
  // function on the worker and waits for it.
  void RunTickForTesting();
  bool RunOnWorkerForTesting(std::function<void()> task);

 private:
  struct PendingSend {
    bool sent_reported = false;
    uint32_t first_sn = 0;
    CompletionFunction completion;
  };
  struct Connection {
    OutputFunction output;
    ReceiveFunction receive;
    std::map<int32_t, PendingSend> pending;
    std::set<uint32_t> dropped;
    KcpOptions options;
  };

  static int OnCoreOutput(const char* data,
                          int len,
                          KcpControlBlock* kcp,
                          void* user);
  static void OnCoreDrop(uint32_t sn, KcpControlBlock* kcp, void* user);
  void Output(KcpControlBlock* kcp, const char* data, int len);
  void Tick();
  void ScheduleTick();
  void DoSend(KcpHandle handle,
              std::vector<char> data,
              CompletionFunction completion);
  void DoInput(KcpHandle handle, std::vector<char> data);
  bool RunSync(std::function<void()> task);
  uint32_t NowMs() const;

  std::atomic<bool> started_{false};
  std::shared_ptr<TaskQueue> worker_;
  std::unique_ptr<char[]> receive_buffer_;
  int32_t loop_interval_;
  int32_t mtu_;
  std::function<uint32_t()> clock_;
  bool manual_tick_;
  std::unordered_map<KcpHandle, Connection> connections_;
};

}  // namespace vexo

#endif  // ROOM_KCP_KCP_SESSION_H_
