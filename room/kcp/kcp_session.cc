#include "room/kcp/kcp_session.h"

#include <utility>

#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"
#include "base/engine/vexo_basic_task_queue.h"

namespace vexo {
namespace kcp_session {

constexpr int32_t kDefaultLoopIntervalMs = 20;
constexpr int32_t kDefaultMtu = 1192;

// Every task of the session carries this file name.
SourceLocation Here(int line) {
  return SourceLocation("kcp_session", line);
}

}  // namespace kcp_session

KcpSession::KcpSession(const KcpSessionConfig& config)
    : loop_interval_(config.loop_interval_ms > 0
                         ? config.loop_interval_ms
                         : kcp_session::kDefaultLoopIntervalMs),
      mtu_(config.mtu > 0 ? config.mtu : kcp_session::kDefaultMtu),
      clock_(config.clock),
      manual_tick_(config.manual_tick) {
  connections_.max_load_factor(1.0f);
  Start();
}

KcpSession::~KcpSession() {
  if (started_.exchange(false)) {
    worker_->Stop(false);
    worker_.reset();
    receive_buffer_.reset();
  }
  // Waits for a guarded task still running; later ones do nothing.
  Invalidate();
  // Conversations their owners did not close are released with the session.
  for (auto& entry : connections_)
    KcpRelease(entry.first);
  connections_.clear();
}

void KcpSession::Start() {
  if (started_.exchange(true))
    return;
  receive_buffer_.reset(new char[kReceiveBufferSize]);
  worker_ = std::make_shared<TaskQueue>(-1, "kcp_worker_thread");
  worker_->Start();
  ScheduleTick();
}

uint32_t KcpSession::NowMs() const {
  if (clock_)
    return clock_();
  return static_cast<uint32_t>(SteadyNowMs());
}

bool KcpSession::RunSync(std::function<void()> task) {
  std::shared_ptr<TaskQueue> worker = worker_;
  if (!worker)
    return false;
  return worker->PostTaskAndWait(kcp_session::Here(__LINE__),
                                 Wrap(std::move(task)));
}

KcpHandle KcpSession::CreateKcp(OutputFunction output,
                                ReceiveFunction receive,
                                const KcpOptions& options) {
  KcpHandle handle = nullptr;
  RunSync([&] {
    KcpControlBlock* kcp = KcpCreate(options.conversation_id, this,
                                     options.reliable, options.ordered);
    if (!kcp)
      return;
    KcpNoDelay(kcp, 1, 10, 2, 1);
    KcpWndSize(kcp, 4096, 4096);
    if (KcpSetMtu(kcp, mtu_) != 0) {
      KcpRelease(kcp);
      return;
    }
    KcpSetOutput(kcp, &KcpSession::OnCoreOutput);
    kcp->on_drop = &KcpSession::OnCoreDrop;
    KcpSetSkipWait(kcp, static_cast<uint32_t>(options.skip_wait));
    KcpSetMaxTransmit(kcp, static_cast<uint32_t>(options.max_transmit));
    Connection& connection = connections_[kcp];
    connection.output = std::move(output);
    connection.receive = std::move(receive);
    connection.options = options;
    handle = kcp;
  });
  return handle;
}

void KcpSession::CloseKcp(KcpHandle handle) {
  RunSync([this, handle] {
    auto it = connections_.find(handle);
    if (it == connections_.end())
      return;
    KcpRelease(handle);
    connections_.erase(it);
  });
}

void KcpSession::SendData(KcpHandle handle,
                          std::vector<char> data,
                          CompletionFunction completion) {
  std::shared_ptr<TaskQueue> worker = worker_;
  if (!worker)
    return;
  worker->PostTask(kcp_session::Here(__LINE__),
                   Wrap([this, handle, data = std::move(data),
                         completion = std::move(completion)]() mutable {
                     DoSend(handle, std::move(data), std::move(completion));
                   }));
}

void KcpSession::DoSend(KcpHandle handle,
                        std::vector<char> data,
                        CompletionFunction completion) {
  auto it = connections_.find(handle);
  if (it == connections_.end())
    return;
  uint32_t first_sn = handle->snd_next + handle->nsnd_que;
  int result = KcpSend(handle, data.data(), static_cast<int>(data.size()));
  if (result < 0) {
    // Nothing was queued for this message (or only part of it): it fails
    // at once and the previous message keeps its own completion.
    VEXO_ENGINE_LOG(kEngineLogWarning, "Conn")
        << "kcp send failed, result: " << result << ", size: " << data.size();
    if (completion)
      completion(false, handle->srtt, handle->rto);
    KcpFlush(handle);
    return;
  }
  if (completion) {
    int32_t key = static_cast<int32_t>(handle->snd_next + handle->nsnd_que - 1);
    PendingSend& pending = it->second.pending[key];
    pending.sent_reported = false;
    pending.first_sn = first_sn;
    pending.completion = std::move(completion);
  }
  KcpFlush(handle);
}

void KcpSession::InputData(KcpHandle handle, std::vector<char> data) {
  std::shared_ptr<TaskQueue> worker = worker_;
  if (!started_.load() || !worker)
    return;
  worker->PostTask(kcp_session::Here(__LINE__),
                   Wrap([this, handle, data = std::move(data)]() mutable {
                     DoInput(handle, std::move(data));
                   }));
}

void KcpSession::DoInput(KcpHandle handle, std::vector<char> data) {
  if (connections_.find(handle) == connections_.end())
    return;
  KcpInput(handle, data.data(), static_cast<long>(data.size()));
  KcpFlush(handle);
  while (true) {
    int size = KcpPeekSize(handle);
    if (size < 0)
      break;
    std::unique_ptr<char[]> own;
    char* buffer = receive_buffer_.get();
    if (static_cast<size_t>(size) > kReceiveBufferSize) {
      own.reset(new char[size]);
      buffer = own.get();
    }
    int read = KcpRecv(handle, buffer, size);
    if (read < 0)
      break;
    auto it = connections_.find(handle);
    if (it == connections_.end())
      break;
    ReceiveFunction receive = it->second.receive;
    if (receive)
      receive(buffer, static_cast<size_t>(size));
    // The receiver may have closed the conversation.
    if (connections_.find(handle) == connections_.end())
      break;
  }
}

int KcpSession::OnCoreOutput(const char* data,
                             int len,
                             KcpControlBlock* kcp,
                             void* user) {
  static_cast<KcpSession*>(user)->Output(kcp, data, len);
  return 0;
}

void KcpSession::OnCoreDrop(uint32_t sn, KcpControlBlock* kcp, void* user) {
  auto* session = static_cast<KcpSession*>(user);
  auto it = session->connections_.find(kcp);
  if (it != session->connections_.end())
    it->second.dropped.insert(sn);
}

void KcpSession::Output(KcpControlBlock* kcp, const char* data, int len) {
  auto it = connections_.find(kcp);
  if (it == connections_.end())
    return;
  for (auto& [key, pending] : it->second.pending) {
    if (static_cast<int32_t>(static_cast<uint32_t>(key) - kcp->snd_next) >= 0)
      break;
    if (pending.sent_reported)
      continue;
    pending.sent_reported = true;
    if (pending.completion)
      pending.completion(false, kcp->srtt, kcp->rto);
  }
  OutputFunction output = it->second.output;
  if (output)
    output(data, static_cast<size_t>(len));
}

void KcpSession::ScheduleTick() {
  if (manual_tick_ || !worker_)
    return;
  worker_->PostDelayedTask(kcp_session::Here(__LINE__),
                           static_cast<int64_t>(loop_interval_) * 1000000,
                           Wrap([this] {
                             Tick();
                             ScheduleTick();
                           }),
                           -1);
}

void KcpSession::Tick() {
  uint32_t now = NowMs();
  // A completion may close a conversation: walk a copy of the handles.
  std::vector<KcpHandle> handles;
  handles.reserve(connections_.size());
  for (auto& entry : connections_)
    handles.push_back(entry.first);
  for (KcpHandle kcp : handles) {
    auto it = connections_.find(kcp);
    if (it == connections_.end())
      continue;
    KcpUpdate(kcp, now);
    it = connections_.find(kcp);
    if (it == connections_.end())
      continue;
    Connection& connection = it->second;
    std::vector<std::pair<bool, CompletionFunction>> settled;
    for (auto pit = connection.pending.begin();
         pit != connection.pending.end();) {
      uint32_t last_sn = static_cast<uint32_t>(pit->first);
      if (static_cast<int32_t>(last_sn - kcp->snd_una) >= 0)
        break;
      auto lower = connection.dropped.lower_bound(pit->second.first_sn);
      bool acknowledged = lower == connection.dropped.end() || *lower > last_sn;
      settled.emplace_back(acknowledged, std::move(pit->second.completion));
      pit = connection.pending.erase(pit);
    }
    // Given-up numbers below the oldest open message are no longer needed.
    uint32_t keep_from = kcp->snd_una;
    if (!connection.pending.empty())
      keep_from = connection.pending.begin()->second.first_sn;
    connection.dropped.erase(connection.dropped.begin(),
                             connection.dropped.lower_bound(keep_from));
    int32_t srtt = kcp->srtt;
    int32_t rto = kcp->rto;
    for (auto& [acknowledged, completion] : settled) {
      if (completion)
        completion(acknowledged, srtt, rto);
    }
  }
}

bool KcpSession::GetCounters(KcpHandle handle,
                             uint32_t* snd_una,
                             uint32_t* snd_next,
                             uint32_t* rcv_next) {
  bool found = false;
  RunSync([&] {
    if (connections_.find(handle) == connections_.end())
      return;
    *snd_una = handle->snd_una;
    *snd_next = handle->snd_next;
    *rcv_next = handle->rcv_next;
    found = true;
  });
  return found;
}

void KcpSession::RunTickForTesting() {
  RunSync([this] { Tick(); });
}

bool KcpSession::RunOnWorkerForTesting(std::function<void()> task) {
  return RunSync(std::move(task));
}

}  // namespace vexo
