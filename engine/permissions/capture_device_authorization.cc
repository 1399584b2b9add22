#include "engine/permissions/capture_device_authorization.h"

#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vexo {

const char kCaptureMediaTypeAudio[] = "soun";
const char kCaptureMediaTypeVideo[] = "vide";

namespace capture_device_authorization {

struct PendingRequest {
  std::string type;
  std::function<void(bool)> handler;
};

struct State {
  std::mutex mutex;
  std::map<std::string, int64_t> status;
  std::vector<PendingRequest> pending;
  bool older_system = false;
};

State& GetState() {
  static State* state = new State();
  return *state;
}

}  // namespace capture_device_authorization

int64_t CaptureDeviceAuthorization::AuthorizationStatusForMediaType(
    const std::string& type) {
  capture_device_authorization::State& state =
      capture_device_authorization::GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  auto it = state.status.find(type);
  return it == state.status.end() ? kCaptureAuthorizationAuthorized
                                  : it->second;
}

void CaptureDeviceAuthorization::RequestAccessForMediaType(
    const std::string& type,
    std::function<void(bool granted)> completion_handler) {
  capture_device_authorization::State& state =
      capture_device_authorization::GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.pending.push_back({type, std::move(completion_handler)});
}

bool CaptureDeviceAuthorization::SystemHasCaptureAuthorization() {
  capture_device_authorization::State& state =
      capture_device_authorization::GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  return !state.older_system;
}

void CaptureDeviceAuthorization::SetStatusForTesting(const std::string& type,
                                                     int64_t status) {
  capture_device_authorization::State& state =
      capture_device_authorization::GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.status[type] = status;
}

void CaptureDeviceAuthorization::SetOlderSystemForTesting(bool older) {
  capture_device_authorization::State& state =
      capture_device_authorization::GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.older_system = older;
}

int CaptureDeviceAuthorization::AnswerRequestsForTesting(bool granted) {
  capture_device_authorization::State& state =
      capture_device_authorization::GetState();
  std::vector<capture_device_authorization::PendingRequest> requests;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    requests.swap(state.pending);
    for (const auto& request : requests) {
      state.status[request.type] = granted ? kCaptureAuthorizationAuthorized
                                           : kCaptureAuthorizationDenied;
    }
  }
  std::vector<std::thread> threads;
  threads.reserve(requests.size());
  for (auto& request : requests) {
    threads.emplace_back([handler = std::move(request.handler), granted] {
      if (handler)
        handler(granted);
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  return static_cast<int>(requests.size());
}

int CaptureDeviceAuthorization::PendingRequestsForTesting() {
  capture_device_authorization::State& state =
      capture_device_authorization::GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  return static_cast<int>(state.pending.size());
}

void CaptureDeviceAuthorization::ResetForTesting() {
  capture_device_authorization::State& state =
      capture_device_authorization::GetState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.status.clear();
  state.pending.clear();
  state.older_system = false;
}

}  // namespace vexo
