// The log SDK's upload service: streams the stored telemetry records to the
// report server over one websocket connection. One upload thread connects
// (query-checked handshake headers "random", "msg" and, through cloud
// proxies, "host"), sends the common record and the engine create and
// destroy records, then reads the record stores in batches, wraps every
// record in a 9-octet upload frame with a message id and sends each batch as
// one binary message. The server acknowledges ids; acknowledgements move the
// stores' confirmed positions, and when they stop coming the service sends
// again from the last acknowledged id. Server messages of types 3, 8 and 10
// go to the receive callback (the log transfer).
//
// Threads: the upload thread (started by Start or the first engine create,
// joined by Stop and the destructor); the websocket client's worker, which
// runs the connection callbacks, OnReceive and the receive callback; and the
// callers'. Lock order: the state mutex, then the upload progress registry
// and the event tracking handler; the send mutex is never held with the
// state mutex. Flags are atomics.
#ifndef RTC_UTIL_LOGSDK_SRC_UPLOAD_SERVICE_H_
#define RTC_UTIL_LOGSDK_SRC_UPLOAD_SERVICE_H_

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vexo {

namespace logsdk {
class UploadFileQueue;
}  // namespace logsdk

class WebSocketClient;

// The platform name the access, configuration and feedback requests send.
std::string GetOsName();

// One upload frame: marker 1, 24-bit big-endian length (header included),
// 32-bit big-endian id, type, payload.
struct UploadFrame {
  uint32_t id = 0;
  uint8_t type = 0;
  std::string payload;
};
constexpr size_t kUploadFrameHeader = 9;
std::string BuildUploadFrame(uint32_t id,
                             uint8_t type,
                             const std::string& payload);
// Reads the frames of one received message, back to back. False at the
// first frame whose length field is below 9 or beyond the message (the
// frames before it are kept); a message shorter than a header is false.
bool ReadUploadFrames(const std::string& message,
                      std::vector<UploadFrame>* frames);

class UploadService {
 public:
  using ReceiveCallback = std::function<void(int32_t, const std::string&)>;
  // Wall-clock milliseconds.
  using Clock = std::function<int64_t()>;
  using SendObserver =
      std::function<void(int32_t type, int32_t code, const std::string&)>;
  using ClientFactory = std::function<std::unique_ptr<WebSocketClient>()>;

  // Starts nothing; the record directories left by earlier processes are
  // sorted at the first start.
  UploadService();
  // Stops the upload thread and closes every tracked store.
  ~UploadService();
  UploadService(const UploadService&) = delete;
  UploadService& operator=(const UploadService&) = delete;

  // Enables the service and starts the upload thread. Always true; a thread
  // that cannot be made is logged and leaves the service stopped.
  bool Start();
  // Disables the service and ends the upload thread. Always true; never
  // throws, also while a connection is being set up (a close the client
  // refuses is logged).
  bool Stop();
  // Ends the upload thread for good and waits for it, also when it is
  // leaving by itself or still setting up a connection (a TLS set-up runs
  // to its end first); later starts do nothing. For process exit. The
  // websocket client stays: destroying it would wait for a host lookup of
  // its own, which nothing can cut short.
  void Shutdown();
  // The device id (sent in log messages and the "msg" check) and the
  // identity record sent once per connection; a later pair replaces it, an
  // empty device id is ignored.
  void SendCommon(const std::string& device_id, const std::string& record);
  void SendEngineCreate(int32_t instance_id, const std::string& record);
  void SendEngineDestory(int32_t instance_id, const std::string& record);
  // One frame at once (type 7 log text with `code`; other types the octets
  // as they are); lost while no connection is open.
  void SendMessage(int32_t type, int32_t code, const std::string& payload);
  // Partial batches go out at once from now on.
  void SendNow();
  void SetReceiveCallback(ReceiveCallback callback);
  void SetKeepRunning(bool keep_running);
  // Closes the connection for a new one; nothing while one is under way.
  void Reconnect();
  void SetWebsocketProxy(const std::string& host,
                         int32_t port,
                         const std::string& user,
                         const std::string& password);
  void RemoveWebsocketProxy();
  void SetCloudProxies(bool on,
                       const std::vector<std::string>& hosts,
                       const std::vector<int32_t>& ports);

  bool running() const { return running_; }
  bool connected() const { return connected_; }
  // Tests: the clock of the acknowledgement time-out and the engine end,
  // and every frame SendMessage is given.
  void SetClockForTesting(Clock clock);
  void SetSendObserverForTesting(SendObserver observer);
  // Tests: makes the websocket client of the next start (null: the real
  // one).
  void SetClientFactoryForTesting(ClientFactory factory);
  // The host of `url` ("scheme://host/..."); false without "://" or a "/"
  // after the host.
  static bool ParseHost(const std::string& url, std::string* host);

 private:
  int64_t Now();
  void DoStartUpload();
  void DoStopUpload();
  void UploadLoop();
  bool ConnectWebSocket();
  bool SendCommonInfo();
  void SendEngineCreateEvent();
  void SendEngineDestroyEvent();
  void ResendLiveEngines();
  int32_t SendNextMessage(int32_t max_records);
  std::string GetNormalMessage(int32_t max, int32_t* count);
  std::string GetFileMessage(const std::string& path,
                             int32_t max,
                             int32_t* count);
  std::string GetRetransMessage(uint32_t id, int32_t max, int32_t* count);
  void CleanUpFiles();
  bool SendBuilt(const std::string& message);
  // Closes the client's connection and marks it gone; whatever the client
  // throws is logged under `function`, never raised (stop and the upload
  // thread's end must not throw).
  void CloseClient(const char* function);
  void OnConnect(int32_t status);
  void OnFail(int32_t status);
  void OnClose(int32_t status);
  void OnReceive(int32_t status, const std::string& message);
  void OnAcknowledge(uint32_t id);
  void SendDeferredLogs();

  std::atomic<int32_t> stop_request_{0};
  std::atomic<bool> running_{false};
  std::atomic<bool> shut_down_{false};
  std::atomic<bool> send_now_{false};
  std::atomic<bool> old_files_pending_{true};
  std::thread thread_;
  std::mutex loop_mutex_;
  std::atomic<int32_t> reconnect_state_{0};
  std::unique_ptr<logsdk::UploadFileQueue> file_queue_;
  uint32_t next_id_ = 1;
  int64_t last_ack_time_ = 0;
  uint32_t last_ack_id_ = 0;
  uint32_t highest_sent_ = 0;
  std::mutex state_mutex_;
  std::mutex send_mutex_;
  std::condition_variable wake_;
  std::atomic<bool> retransmitting_{false};
  std::atomic<bool> connected_{false};
  std::atomic<bool> common_sent_{false};
  // Set by the open and fail callbacks: the attempt has an outcome.
  bool connect_outcome_ = false;
  std::string device_id_;
  std::string common_record_;
  std::string pending_message_;
  std::map<int32_t, std::string> live_engines_;
  std::list<std::string> pending_creates_;
  std::list<std::string> pending_destroys_;
  ReceiveCallback receive_callback_;
  uint32_t wait_interval_ = 0;
  std::string proxy_host_;
  int32_t proxy_port_ = 0;
  std::string proxy_user_;
  std::string proxy_password_;
  std::atomic<bool> proxy_set_{false};
  std::atomic<bool> enabled_{false};
  int64_t last_engine_destroyed_ = 0;
  std::atomic<bool> keep_running_{false};
  std::atomic<bool> cloud_proxies_on_{false};
  std::vector<std::string> cloud_proxy_hosts_;
  std::vector<int32_t> cloud_proxy_ports_;
  std::string held_batch_;
  int32_t held_count_ = 0;
  // Log texts built under the state mutex, sent after it is released.
  std::vector<std::string> deferred_logs_;
  std::mutex hooks_mutex_;
  Clock clock_;
  SendObserver send_observer_;
  ClientFactory client_factory_;
  // Last: destroyed first, so its worker has ended before the members its
  // callbacks use go.
  std::unique_ptr<WebSocketClient> client_;
};

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_SRC_UPLOAD_SERVICE_H_
