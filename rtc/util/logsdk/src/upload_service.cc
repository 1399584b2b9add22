#include "rtc/util/logsdk/src/upload_service.h"

#include <chrono>
#include <system_error>

#include "base/engine/engine_log.h"
#include "base/engine/source_location.h"
#include "rtc/util/logsdk/src/event_tracking_handler.h"
#include "rtc/util/logsdk/src/log_directories.h"
#include "rtc/util/logsdk/src/log_sdk_env.h"
#include "rtc/util/logsdk/src/log_transfer.h"
#include "rtc/util/logsdk/src/upload_progress_registry.h"
#include "rtc/util/logsdk/src/websocket_client.h"

namespace vexo {
namespace upload_service {

constexpr uint8_t kFrameRecord = 2;
constexpr uint8_t kFrameMemoryRecord = 11;
constexpr uint8_t kFrameCommon = 4;
constexpr uint8_t kFrameEngineCreate = 5;
constexpr uint8_t kFrameEngineDestroy = 6;
constexpr uint8_t kFrameLogText = 7;
constexpr uint8_t kFrameAcknowledge = 1;
constexpr int64_t kEngineEndGraceMs = 3000;
constexpr int32_t kHandshakeTimeoutMs = 3000;
constexpr uint32_t kFailedSendWaitMs = 200;
constexpr uint32_t kMaxFrameLength = 0xffffff;

void PutBigEndian(std::string* out, uint32_t value, int octets) {
  for (int i = octets - 1; i >= 0; --i)
    out->push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

uint32_t GetBigEndian(const std::string& in, size_t at, int octets) {
  uint32_t value = 0;
  for (int i = 0; i < octets; ++i)
    value = (value << 8) | static_cast<uint8_t>(in[at + i]);
  return value;
}

}  // namespace upload_service

namespace ups = upload_service;

#define UPLOAD_LOG(function) \
  EngineLogMessage(kEngineLogInfo, VEXO_FROM_HERE, function, "Talv")

std::string GetOsName() {
  return "linux";
}

std::string BuildUploadFrame(uint32_t id,
                             uint8_t type,
                             const std::string& payload) {
  std::string frame;
  frame.reserve(kUploadFrameHeader + payload.size());
  frame.push_back(1);
  ups::PutBigEndian(&frame,
                    static_cast<uint32_t>(kUploadFrameHeader + payload.size()) &
                        ups::kMaxFrameLength,
                    3);
  ups::PutBigEndian(&frame, id, 4);
  frame.push_back(static_cast<char>(type));
  frame += payload;
  return frame;
}

bool ReadUploadFrames(const std::string& message,
                      std::vector<UploadFrame>* frames) {
  if (message.size() < kUploadFrameHeader)
    return false;
  size_t at = 0;
  while (at < message.size()) {
    if (message.size() - at < kUploadFrameHeader)
      return false;
    const uint32_t length = ups::GetBigEndian(message, at + 1, 3);
    if (length < kUploadFrameHeader || length > message.size() - at)
      return false;
    UploadFrame frame;
    frame.id = ups::GetBigEndian(message, at + 4, 4);
    frame.type = static_cast<uint8_t>(message[at + 8]);
    frame.payload =
        message.substr(at + kUploadFrameHeader, length - kUploadFrameHeader);
    frames->push_back(std::move(frame));
    at += length;
  }
  return true;
}

bool UploadService::ParseHost(const std::string& url, std::string* host) {
  const size_t scheme = url.find("://");
  if (scheme == std::string::npos)
    return false;
  const size_t start = scheme + 3;
  const size_t slash = url.find('/', start);
  if (slash == std::string::npos)
    return false;
  *host = url.substr(start, slash - start);
  return true;
}

UploadService::UploadService() = default;

UploadService::~UploadService() {
  enabled_ = false;
  DoStopUpload();
  if (thread_.joinable())
    thread_.join();
  for (const std::string& path : UploadProgressRegistry::Instance().AllPaths())
    RecordFileReader::CloseFile(path);
}

void UploadService::SetClockForTesting(Clock clock) {
  std::lock_guard<std::mutex> lock(hooks_mutex_);
  clock_ = std::move(clock);
}

void UploadService::SetSendObserverForTesting(SendObserver observer) {
  std::lock_guard<std::mutex> lock(hooks_mutex_);
  send_observer_ = std::move(observer);
}

void UploadService::SetClientFactoryForTesting(ClientFactory factory) {
  std::lock_guard<std::mutex> lock(hooks_mutex_);
  client_factory_ = std::move(factory);
}

int64_t UploadService::Now() {
  Clock clock;
  {
    std::lock_guard<std::mutex> lock(hooks_mutex_);
    clock = clock_;
  }
  return clock ? clock() : logsdk::NowMs();
}

bool UploadService::Start() {
  enabled_ = true;
  DoStartUpload();
  return true;
}

bool UploadService::Stop() {
  enabled_ = false;
  DoStopUpload();
  return true;
}

void UploadService::Shutdown() {
  shut_down_ = true;
  enabled_ = false;
  running_ = false;
  stop_request_ = 1;
  {
    std::lock_guard<std::mutex> state(state_mutex_);
    wake_.notify_all();
  }
  // The thread leaves at its next check; a connection set-up under way (the
  // TLS context and its certificates) ends first.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
    thread_.join();
  stop_request_ = 0;
}

void UploadService::DoStartUpload() {
  if (shut_down_ || (running_ && client_))
    return;
  wake_.notify_all();
  // A previous run is ending (running is clear): wait for it.
  if (thread_.joinable())
    thread_.join();
  std::lock_guard<std::mutex> loop(loop_mutex_);
  if (!file_queue_) {
    // The directories of earlier processes are sorted before the first
    // upload: the root directory is a setting, known by now.
    logsdk::RecoverDirectories();
    file_queue_ = std::make_unique<logsdk::UploadFileQueue>();
  }
  if (!client_) {
    ClientFactory factory;
    {
      std::lock_guard<std::mutex> lock(hooks_mutex_);
      factory = client_factory_;
    }
    try {
      std::unique_ptr<WebSocketClient> client =
          factory ? factory() : std::make_unique<WebSocketClient>();
      std::lock_guard<std::mutex> lock(send_mutex_);
      client_ = std::move(client);
    } catch (const std::exception& e) {
      UPLOAD_LOG("DoStartUpload")
          << "logsdk websocket client failed: " << e.what();
      return;
    }
  }
  running_ = true;
  try {
    thread_ = std::thread([this] { UploadLoop(); });
  } catch (const std::system_error& e) {
    // Raising it would cross LogTransfer::Record into an engine thread.
    running_ = false;
    UPLOAD_LOG("DoStartUpload") << "logsdk upload thread failed: " << e.what();
  }
}

void UploadService::DoStopUpload() {
  if (!running_)
    return;
  running_ = false;
  if (stop_request_ == 0) {
    stop_request_ = 1;
    {
      std::lock_guard<std::mutex> state(state_mutex_);
      wake_.notify_all();
    }
    // The thread ends after it releases the loop mutex.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
      try {
        thread_.join();
      } catch (const std::system_error& e) {
        UPLOAD_LOG("DoStopUpload")
            << "logsdk upload thread join failed: " << e.what();
      }
    }
  }
  // A connection that opened after the thread left (its set-up was under
  // way) is closed here.
  if (client_ && connected_)
    CloseClient("DoStopUpload");
  stop_request_ = 0;
  UPLOAD_LOG("DoStopUpload") << "logsdk stop success";
}

void UploadService::UploadLoop() {
  UPLOAD_LOG("UploadLoop") << "logsdk UploadLoop begin";
  std::lock_guard<std::mutex> loop(loop_mutex_);
  while (running_) {
    if (connected_ || stop_request_ == 1) {
      if (!client_->CheckAlive(LogSdkEnv::Instance().ReportUrl()))
        CloseClient("UploadLoop");
    } else {
      ConnectWebSocket();
    }
    if (reconnect_state_ == 1 && client_) {
      CloseClient("UploadLoop");
      reconnect_state_ = 2;
      continue;
    }
    if (stop_request_ == 1) {
      UPLOAD_LOG("UploadLoop") << "logsdk UploadLoop stop!";
      break;
    }
    if (!connected_) {
      std::unique_lock<std::mutex> state(state_mutex_);
      wake_.wait_for(state, std::chrono::seconds(1), [this] {
        return stop_request_ == 1 || !running_ || reconnect_state_ == 1;
      });
      continue;
    }
    if (!common_sent_) {
      if (!SendCommonInfo()) {
        // Without a common record yet, waiting beats spinning.
        std::unique_lock<std::mutex> state(state_mutex_);
        wake_.wait_for(state, std::chrono::seconds(1), [this] {
          return stop_request_ == 1 || !running_ || !common_record_.empty();
        });
      }
      continue;
    }
    {
      std::lock_guard<std::mutex> state(state_mutex_);
      if (!pending_creates_.empty())
        SendEngineCreateEvent();
      if (!pending_destroys_.empty())
        SendEngineDestroyEvent();
    }
    if (stop_request_ == 1) {
      UPLOAD_LOG("UploadLoop") << "logsdk UploadLoop stop!";
      break;
    }
    const int32_t sent = SendNextMessage(
        static_cast<int32_t>(LogSdkEnv::Instance().RecordsPerBatch()));
    if (!keep_running_) {
      bool leave = false;
      {
        std::lock_guard<std::mutex> state(state_mutex_);
        leave = live_engines_.empty() &&
                ((sent == 0 && last_ack_id_ == highest_sent_) ||
                 Now() - last_engine_destroyed_ > ups::kEngineEndGraceMs);
      }
      if (leave)
        break;
    }
    std::unique_lock<std::mutex> state(state_mutex_);
    if (wait_interval_ != 0) {
      wake_.wait_for(state, std::chrono::milliseconds(wait_interval_),
                     [this] { return stop_request_ == 1 || !running_; });
    }
  }
  running_ = false;
  wake_.notify_all();
  if (client_ && connected_)
    CloseClient("UploadLoop");
  CleanUpFiles();
  UPLOAD_LOG("UploadLoop") << "upload thread exit";
}

bool UploadService::ConnectWebSocket() {
  UPLOAD_LOG("ConnectWebSocket") << "logsdk websocket connect start";
  LogSdkEnv& env = LogSdkEnv::Instance();
  std::string device_id;
  {
    std::lock_guard<std::mutex> state(state_mutex_);
    wait_interval_ = env.SendIntervalMs();
    device_id = device_id_;
    connect_outcome_ = false;
  }
  const std::string random = logsdk::RandomFiveDigits();
  client_->AddHeader("random", random);
  // The report server checks the request by this digest.
  client_->AddHeader("msg", logsdk::Md5Hex(random + device_id));
  if (proxy_set_) {
    std::lock_guard<std::mutex> lock(send_mutex_);
    WebSocketProxyInfo proxy;
    proxy.host = proxy_host_;
    proxy.port = static_cast<uint32_t>(proxy_port_);
    proxy.username = proxy_user_;
    proxy.password = proxy_password_;
    client_->SetProxy(proxy);
  }
  client_->SetOpenCallback([this](int32_t status) { OnConnect(status); });
  client_->SetFailCallback([this](int32_t status) { OnFail(status); });
  client_->SetCloseCallback([this](int32_t status) { OnClose(status); });
  client_->SetMessageCallback(
      [this](int32_t status, const std::string& message) {
        OnReceive(status, message);
      });
  LogTransfer::Instance().StartServerTimeSync();
  client_->SetTimeout(ups::kHandshakeTimeoutMs);
  const std::string url = env.ReportUrl();
  if (cloud_proxies_on_) {
    std::string host;
    if (!ParseHost(url, &host))
      return false;
    client_->AddHeader("host", host);
    std::vector<std::string> hosts;
    std::vector<int32_t> ports;
    {
      std::lock_guard<std::mutex> state(state_mutex_);
      hosts = cloud_proxy_hosts_;
      ports = cloud_proxy_ports_;
    }
    bool started = false;
    for (size_t i = 0; i < hosts.size() && i < ports.size() && !started; ++i) {
      started = client_->Connect("wss://" + hosts[i] + ":" +
                                 std::to_string(ports[i]) + "/report");
    }
    if (!started) {
      UPLOAD_LOG("ConnectWebSocket")
          << "socket client connect cloud proxy failed";
      return false;
    }
  } else if (!client_->Connect(url)) {
    UPLOAD_LOG("ConnectWebSocket") << "socket client connect failed";
    return false;
  }
  std::unique_lock<std::mutex> state(state_mutex_);
  // Only the attempt's outcome (or a stop) ends the wait: ending it for
  // another wake-up would start a second connection beside this one.
  wake_.wait_for(state, std::chrono::seconds(10), [this] {
    return connect_outcome_ || stop_request_ == 1 || !running_;
  });
  UPLOAD_LOG("ConnectWebSocket") << "logsdk websocket connect end";
  if (!connected_)
    return false;
  if (last_ack_id_ != highest_sent_) {
    next_id_ = last_ack_id_ + 1;
    retransmitting_ = true;
  }
  const bool has_common = !common_record_.empty();
  const bool has_engines = !live_engines_.empty();
  state.unlock();
  if (has_common)
    SendCommonInfo();
  if (has_engines)
    ResendLiveEngines();
  return true;
}

void UploadService::CloseClient(const char* function) {
  try {
    client_->Close("");
  } catch (const std::exception& e) {
    UPLOAD_LOG(function) << "logsdk websocket close failed: " << e.what();
  }
  connected_ = false;
}

bool UploadService::SendBuilt(const std::string& message) {
  std::string copy = message;
  LogSdkEnv::Instance().Compress(&copy);
  return client_ && client_->Send(copy);
}

bool UploadService::SendCommonInfo() {
  std::string frame;
  {
    std::lock_guard<std::mutex> state(state_mutex_);
    if (connected_ && !common_record_.empty())
      frame = BuildUploadFrame(next_id_, ups::kFrameCommon, common_record_);
  }
  if (frame.empty()) {
    UPLOAD_LOG("SendCommonInfo") << "logsdk send commoninfo error";
    return false;
  }
  bool sent;
  {
    std::lock_guard<std::mutex> lock(send_mutex_);
    sent = SendBuilt(frame);
  }
  if (sent)
    common_sent_ = true;
  return sent;
}

void UploadService::SendEngineCreateEvent() {
  // State mutex held; the client's Send takes no lock of ours.
  UPLOAD_LOG("SendEngineCreateEvent") << "create engine";
  for (const std::string& record : pending_creates_)
    SendBuilt(BuildUploadFrame(next_id_, ups::kFrameEngineCreate, record));
  pending_creates_.clear();
}

void UploadService::SendEngineDestroyEvent() {
  for (const std::string& record : pending_destroys_)
    SendBuilt(BuildUploadFrame(next_id_, ups::kFrameEngineDestroy, record));
  pending_destroys_.clear();
}

void UploadService::ResendLiveEngines() {
  std::lock_guard<std::mutex> state(state_mutex_);
  for (const auto& engine : live_engines_)
    SendBuilt(
        BuildUploadFrame(next_id_, ups::kFrameEngineCreate, engine.second));
  pending_creates_.clear();
}

void UploadService::SendCommon(const std::string& device_id,
                               const std::string& record) {
  if (device_id.empty())
    return;
  std::lock_guard<std::mutex> state(state_mutex_);
  device_id_ = device_id;
  common_record_ = record;
  wake_.notify_all();
}

void UploadService::SendEngineCreate(int32_t instance_id,
                                     const std::string& record) {
  std::lock_guard<std::mutex> state(state_mutex_);
  UPLOAD_LOG("SendEngineCreate") << "logsdk send engine create";
  live_engines_[instance_id] = record;
  pending_creates_.push_back(record);
  if (enabled_ && pending_creates_.size() == 1) {
    send_now_ = false;
    DoStartUpload();
  }
}

void UploadService::SendEngineDestory(int32_t instance_id,
                                      const std::string& record) {
  std::lock_guard<std::mutex> state(state_mutex_);
  UPLOAD_LOG("SendEngineDestory") << "logsdk send engine destroy";
  pending_destroys_.push_back(record);
  live_engines_.erase(instance_id);
  if (live_engines_.empty()) {
    last_engine_destroyed_ = Now();
    send_now_ = true;
    wake_.notify_all();
  }
}

void UploadService::SendMessage(int32_t type,
                                int32_t code,
                                const std::string& payload) {
  std::string device_id;
  {
    std::lock_guard<std::mutex> state(state_mutex_);
    device_id = device_id_;
  }
  std::string frame;
  if (type == ups::kFrameLogText) {
    std::string body;
    ups::PutBigEndian(&body, static_cast<uint32_t>(code) & 0xffff, 2);
    body += payload;
    // The device id follows the text, outside the length field.
    frame = BuildUploadFrame(0, ups::kFrameLogText, body) + device_id;
  } else {
    frame = BuildUploadFrame(0, static_cast<uint8_t>(type), payload);
  }
  SendObserver observer;
  {
    std::lock_guard<std::mutex> lock(hooks_mutex_);
    observer = send_observer_;
  }
  if (observer)
    observer(type, code, payload);
  std::lock_guard<std::mutex> lock(send_mutex_);
  if (client_)
    SendBuilt(frame);
}

void UploadService::SendDeferredLogs() {
  std::vector<std::string> texts;
  {
    std::lock_guard<std::mutex> state(state_mutex_);
    texts.swap(deferred_logs_);
  }
  for (const std::string& text : texts)
    SendMessage(ups::kFrameLogText, 0, text);
}

void UploadService::SendNow() {
  send_now_ = true;
}

void UploadService::SetReceiveCallback(ReceiveCallback callback) {
  std::lock_guard<std::mutex> state(state_mutex_);
  receive_callback_ = std::move(callback);
}

void UploadService::SetKeepRunning(bool keep_running) {
  keep_running_ = keep_running;
}

void UploadService::Reconnect() {
  int32_t none = 0;
  if (reconnect_state_.compare_exchange_strong(none, 1)) {
    std::lock_guard<std::mutex> state(state_mutex_);
    wake_.notify_all();
  }
}

void UploadService::SetWebsocketProxy(const std::string& host,
                                      int32_t port,
                                      const std::string& user,
                                      const std::string& password) {
  std::lock_guard<std::mutex> lock(send_mutex_);
  proxy_set_ = true;
  proxy_host_ = host;
  proxy_port_ = port;
  proxy_user_ = user;
  proxy_password_ = password;
}

void UploadService::RemoveWebsocketProxy() {
  std::lock_guard<std::mutex> lock(send_mutex_);
  UPLOAD_LOG("RemoveWebsocketProxy") << "RemoveWebsocketProxy.\n";
  proxy_set_ = false;
  proxy_host_.clear();
  proxy_user_.clear();
  proxy_password_.clear();
  proxy_port_ = 0;
}

void UploadService::SetCloudProxies(bool on,
                                    const std::vector<std::string>& hosts,
                                    const std::vector<int32_t>& ports) {
  std::lock_guard<std::mutex> state(state_mutex_);
  cloud_proxies_on_ = on;
  cloud_proxy_hosts_ = hosts;
  cloud_proxy_ports_ = ports;
}

int32_t UploadService::SendNextMessage(int32_t max_records) {
  const int64_t now = Now();
  int32_t count;
  std::string message;
  {
    std::lock_guard<std::mutex> state(state_mutex_);
    count = held_count_;
    if (pending_message_.empty()) {
      if (last_ack_time_ == 0)
        last_ack_time_ = now;
      if (!retransmitting_ &&
          now - last_ack_time_ >
              static_cast<int64_t>(LogSdkEnv::Instance().AckTimeoutMs()) &&
          highest_sent_ != last_ack_id_) {
        retransmitting_ = true;
        next_id_ = last_ack_id_ + 1;
      }
      pending_message_ = retransmitting_
                             ? GetRetransMessage(next_id_, max_records, &count)
                             : GetNormalMessage(max_records, &count);
      if (highest_sent_ + 1 < next_id_)
        highest_sent_ = next_id_ - 1;
      if (pending_message_.empty()) {
        wait_interval_ =
            std::min(wait_interval_ * 2, LogSdkEnv::Instance().IdleWaitCapMs());
        count = 0;
      }
    }
    message = pending_message_;
  }
  SendDeferredLogs();
  if (message.empty())
    return 0;
  if (client_ && connected_) {
    bool sent;
    {
      std::lock_guard<std::mutex> lock(send_mutex_);
      sent = SendBuilt(message);
    }
    std::lock_guard<std::mutex> state(state_mutex_);
    if (sent) {
      wait_interval_ = LogSdkEnv::Instance().SendIntervalMs();
      if (pending_message_ == message)
        pending_message_.clear();
    } else {
      wait_interval_ = std::max(wait_interval_, ups::kFailedSendWaitMs);
    }
  }
  return count;
}

std::string UploadService::GetNormalMessage(int32_t max, int32_t* count) {
  UploadProgressRegistry& registry = UploadProgressRegistry::Instance();
  const std::string path = file_queue_->NextFile();
  if (path.empty()) {
    UPLOAD_LOG("GetNormalMessage") << "logsdk GetNormalMessage file_path empty";
    return std::string();
  }
  registry.SetCurrentOwnFile(path);
  std::string data = GetFileMessage(path, max, count);
  if (*count < max && old_files_pending_) {
    const std::string old = file_queue_->CurrentOldFile();
    if (!old.empty()) {
      registry.SetCurrentOldFile(old);
      data += GetFileMessage(old, max, count);
      RecordFileReader::CloseFile(old);
    } else {
      old_files_pending_ = false;
    }
    if (*count < max && old_files_pending_)
      file_queue_->FileDone(old);
  }
  if (*count < max && !old_files_pending_ && !send_now_ &&
      path == registry.CurrentWritePath() &&
      !LogSdkEnv::Instance().MemoryUploadActive()) {
    // Wait for more records of the file being written.
    held_batch_ += data;
    held_count_ = *count;
    return std::string();
  }
  if (*count < max && path != registry.CurrentWritePath() &&
      registry.IsComplete(path)) {
    file_queue_->FileDone(path);
    UPLOAD_LOG("GetNormalMessage") << "read finished: " << path;
  }
  std::string message = held_batch_ + data;
  held_batch_.clear();
  held_count_ = 0;
  return message;
}

std::string UploadService::GetFileMessage(const std::string& path,
                                          int32_t max,
                                          int32_t* count) {
  if (max <= 0 || path.empty()) {
    UPLOAD_LOG("GetFileMessage") << "logsdk GetFileMessage error";
    return std::string();
  }
  UploadProgressRegistry& registry = UploadProgressRegistry::Instance();
  RecordFileReader reader(path);
  if (!reader.Open()) {
    const int64_t size = logsdk::FileSize(path);
    RecordFileReader::CloseFile(path);
    if (size == 0)
      logsdk::RemoveFile(path);
    file_queue_->FileDone(path);
    UPLOAD_LOG("GetFileMessage") << "logsdk open read file error";
    return std::string();
  }
  if (registry.Has(path)) {
    const uint32_t confirmed = registry.Confirmed(path);
    if (confirmed != 0)
      reader.SetReadPosition(confirmed);
    reader.SetConfirmedPosition(registry.Acknowledged(path));
  } else {
    const uint32_t confirmed = reader.ConfirmedPosition();
    if (confirmed != 0)
      reader.SetReadPosition(confirmed);
    registry.SetFileEnd(path, reader.WritePosition());
    registry.SetAcknowledged(path, confirmed);
  }
  const uint8_t type =
      reader.IsMemory() ? ups::kFrameMemoryRecord : ups::kFrameRecord;
  std::string frames;
  while (reader.HasUnread() && *count < max) {
    const uint32_t before = reader.ReadPosition();
    const std::string record = reader.ReadNext();
    if (record.empty()) {
      deferred_logs_.push_back("GetFileMessage : read a empty data : ");
      // A read that did not move on would repeat for ever.
      if (reader.ReadPosition() == before)
        break;
      continue;
    }
    registry.SetMessagePosition(path, static_cast<int32_t>(next_id_),
                                reader.ReadPosition());
    frames += BuildUploadFrame(next_id_, type, record);
    ++next_id_;
    ++*count;
  }
  registry.SetConfirmed(path, reader.ReadPosition());
  return frames;
}

std::string UploadService::GetRetransMessage(uint32_t id,
                                             int32_t max,
                                             int32_t* count) {
  UploadProgressRegistry& registry = UploadProgressRegistry::Instance();
  if (id > highest_sent_) {
    retransmitting_ = false;
    next_id_ = highest_sent_ + 1;
    return std::string();
  }
  std::string path = registry.PathOfMessage(static_cast<int32_t>(id));
  while (path.empty() && id < highest_sent_) {
    ++id;
    path = registry.PathOfMessage(static_cast<int32_t>(id));
  }
  if (path.empty()) {
    retransmitting_ = false;
    next_id_ = highest_sent_ + 1;
    UPLOAD_LOG("GetRetransMessage") << "cannot find retrans file";
    return std::string();
  }
  UPLOAD_LOG("GetRetransMessage") << "get retrans file: " << path;
  RecordFileReader reader(path);
  if (!reader.Open()) {
    RecordFileReader::CloseFile(path);
    UPLOAD_LOG("GetRetransMessage") << "cannot open retrans file: " << path;
    return std::string();
  }
  if (id != 0) {
    const uint32_t position =
        registry.MessagePosition(path, static_cast<int32_t>(id - 1));
    if (position != 0)
      reader.SetReadPosition(position);
  }
  const uint8_t type =
      reader.IsMemory() ? ups::kFrameMemoryRecord : ups::kFrameRecord;
  UPLOAD_LOG("GetRetransMessage")
      << "now seq id:" << next_id_
      << "file_reader has next: " << (reader.HasUnread() ? 1 : 0);
  std::string frames;
  while (reader.HasUnread() && *count < max) {
    if (!registry.HasMessage(path, static_cast<int32_t>(id))) {
      UPLOAD_LOG("GetRetransMessage")
          << path << " has not this sequence id: " << id;
      break;
    }
    const uint32_t before = reader.ReadPosition();
    const std::string record = reader.ReadNext();
    if (record.empty()) {
      if (reader.ReadPosition() == before)
        break;
      continue;
    }
    frames += BuildUploadFrame(id, type, record);
    ++id;
    ++*count;
  }
  if (registry.Confirmed(path) < reader.ReadPosition())
    registry.SetConfirmed(path, reader.ReadPosition());
  next_id_ = id;
  UPLOAD_LOG("GetRetransMessage")
      << "send retrans file, now seq id:" << id << "now file name is " << path;
  return frames;
}

void UploadService::CleanUpFiles() {
  UploadProgressRegistry& registry = UploadProgressRegistry::Instance();
  const std::string memory = LogSdkEnv::Instance().MemoryUploadName();
  for (const std::string& path : registry.AllPaths()) {
    RecordFileReader reader(path);
    if (reader.Open())
      reader.SetConfirmedPosition(registry.Acknowledged(path));
    // The memory upload store is no file.
    if (path == registry.CurrentWritePath() || path == memory)
      continue;
    const uint32_t confirmed = registry.Confirmed(path);
    if (confirmed == registry.Acknowledged(path) &&
        confirmed == registry.FileEnd(path))
      logsdk::RemoveFile(path);
  }
}

void UploadService::OnConnect(int32_t status) {
  UPLOAD_LOG("OnConnect") << "logsdk websocket connect success";
  std::lock_guard<std::mutex> state(state_mutex_);
  if (status == 0)
    connected_ = true;
  int32_t closing = 2;
  reconnect_state_.compare_exchange_strong(closing, 0);
  connect_outcome_ = true;
  wake_.notify_all();
}

void UploadService::OnFail(int32_t) {
  UPLOAD_LOG("OnFail") << "logsdk websocket connect failed";
  std::lock_guard<std::mutex> state(state_mutex_);
  connected_ = false;
  connect_outcome_ = true;
  wake_.notify_all();
}

void UploadService::OnClose(int32_t) {
  std::lock_guard<std::mutex> state(state_mutex_);
  UPLOAD_LOG("OnClose") << "logsdk websocket connect close";
  next_id_ = last_ack_id_ + 1;
  UploadProgressRegistry& registry = UploadProgressRegistry::Instance();
  // What was sent and not acknowledged is read again.
  for (const std::string& path : registry.AllPaths())
    registry.SetConfirmed(path, registry.Acknowledged(path));
  connected_ = false;
  wake_.notify_all();
}

void UploadService::OnReceive(int32_t status, const std::string& message) {
  std::vector<UploadFrame> frames;
  const bool whole = status == 0 && ReadUploadFrames(message, &frames);
  if (!whole)
    UPLOAD_LOG("OnReceive") << "on receive error";
  if (status != 0)
    return;
  ReceiveCallback callback;
  {
    std::lock_guard<std::mutex> state(state_mutex_);
    callback = receive_callback_;
  }
  for (const UploadFrame& frame : frames) {
    if (frame.type == ups::kFrameAcknowledge) {
      OnAcknowledge(frame.id);
    } else if ((frame.type == 3 || frame.type == 8 || frame.type == 10) &&
               callback) {
      callback(frame.type, frame.payload);
    }
  }
}

void UploadService::OnAcknowledge(uint32_t id) {
  std::lock_guard<std::mutex> state(state_mutex_);
  last_ack_time_ = Now();
  last_ack_id_ = id;
  UploadProgressRegistry::Instance().AcknowledgeUpTo(static_cast<int32_t>(id));
  if (id == highest_sent_) {
    retransmitting_ = false;
    next_id_ = id + 1;
  } else if (id >= next_id_) {
    next_id_ = id + 1;
    held_batch_.clear();
    held_count_ = 0;
  }
}

}  // namespace vexo
