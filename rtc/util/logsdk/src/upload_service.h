// The log SDK's upload service: streams stored records to the report server
// over a websocket and hands the server's messages to a receive callback.
// The websocket side is not in this build: every operation reports "log
// upload service not available" once and fails. Messages handed to
// SendMessage are kept in a list that tests read.
#ifndef RTC_UTIL_LOGSDK_SRC_UPLOAD_SERVICE_H_
#define RTC_UTIL_LOGSDK_SRC_UPLOAD_SERVICE_H_

#include <stdint.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vexo {

class UploadService {
 public:
  using ReceiveCallback = std::function<void(int32_t, const std::string&)>;

  struct SentMessage {
    int32_t type;
    int32_t code;
    std::string payload;
  };

  void SetReceiveCallback(ReceiveCallback callback);
  bool Start();
  void Stop();
  void SendNow();
  // Queues a message of `type` (7 log text, 9 salvage acknowledgement) for
  // the server; false while there is no connection.
  bool SendMessage(int32_t type, int32_t code, const std::string& payload);
  bool SendCommon(const std::string& device_id, const std::string& record);
  bool SendEngineCreate(int32_t instance_id, const std::string& record);
  bool SendEngineDestory(int32_t instance_id, const std::string& record);
  void SetWebsocketProxy(const std::string& host,
                         int32_t port,
                         const std::string& user,
                         const std::string& password);
  void RemoveWebsocketProxy();
  void SetCloudProxies(bool on,
                       const std::vector<std::string>& hosts,
                       const std::vector<int32_t>& ports);
  void SetKeepRunning(bool keep_running);
  void Reconnect();

  bool running() const;
  std::vector<SentMessage> SentMessagesForTesting() const;
  void ClearSentMessagesForTesting();

 private:
  mutable std::mutex mutex_;
  ReceiveCallback receive_;
  bool running_ = false;
  std::vector<SentMessage> sent_;
};

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_SRC_UPLOAD_SERVICE_H_
