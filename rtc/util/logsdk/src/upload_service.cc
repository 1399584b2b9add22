#include "rtc/util/logsdk/src/upload_service.h"

#include "base/engine/not_available.h"

namespace vexo {
namespace {

constexpr char kUploadComponent[] = "log upload service";

}  // namespace

void UploadService::SetReceiveCallback(ReceiveCallback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  receive_ = std::move(callback);
}

bool UploadService::Start() {
  return NotAvailable<bool>(kUploadComponent, "Start");
}

void UploadService::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = false;
}

void UploadService::SendNow() {
  NotAvailableVoid(kUploadComponent, "SendNow");
}

bool UploadService::SendMessage(int32_t type,
                                int32_t code,
                                const std::string& payload) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sent_.push_back({type, code, payload});
  }
  return NotAvailable<bool>(kUploadComponent, "SendMessage");
}

bool UploadService::SendCommon(const std::string&, const std::string&) {
  return NotAvailable<bool>(kUploadComponent, "SendCommon");
}

bool UploadService::SendEngineCreate(int32_t, const std::string&) {
  return NotAvailable<bool>(kUploadComponent, "SendEngineCreate");
}

bool UploadService::SendEngineDestory(int32_t, const std::string&) {
  return NotAvailable<bool>(kUploadComponent, "SendEngineDestory");
}

void UploadService::SetWebsocketProxy(const std::string&,
                                      int32_t,
                                      const std::string&,
                                      const std::string&) {
  NotAvailableVoid(kUploadComponent, "SetWebsocketProxy");
}

void UploadService::RemoveWebsocketProxy() {
  NotAvailableVoid(kUploadComponent, "RemoveWebsocketProxy");
}

void UploadService::SetCloudProxies(bool,
                                    const std::vector<std::string>&,
                                    const std::vector<int32_t>&) {
  NotAvailableVoid(kUploadComponent, "SetCloudProxies");
}

void UploadService::SetKeepRunning(bool) {
  NotAvailableVoid(kUploadComponent, "SetKeepRunning");
}

void UploadService::Reconnect() {
  NotAvailableVoid(kUploadComponent, "Reconnect");
}

bool UploadService::running() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

std::vector<UploadService::SentMessage> UploadService::SentMessagesForTesting()
    const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sent_;
}

void UploadService::ClearSentMessagesForTesting() {
  std::lock_guard<std::mutex> lock(mutex_);
  sent_.clear();
}

}  // namespace vexo
