// Carries out the commands the server pushes to a room as
// "onPushClientConfig" events: "UpdateClientConfig" asks for the client
// configuration again, "SetVideoEncoderConfig" changes the video encode
// profiles of the local main stream. One per room, created by the room;
// every call runs on the worker queue "rtc_worker_queue". The profiles live
// in the engine's media control configuration, which the engine reaches the
// executor through a VideoEncodeProfileStore it registers per engine.
#ifndef ROOM_CORE_RTC_SERVER_COMMAND_EXECUTOR_H_
#define ROOM_CORE_RTC_SERVER_COMMAND_EXECUTOR_H_

#include <json/json.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "room/shared_observer.h"

namespace vexo {

class PushClientConfigEvent;
class RTCRoom;

// One video encode profile, largest first in a list.
struct ServerVideoEncodeProfile {
  int32_t width = 0;
  int32_t height = 0;
  int32_t fps = 0;
  int32_t max_send_kbps = 0;
  int32_t scale_mode = 0;
  int32_t encode_preference = 0;
};

// The engine's video encode profiles as the executor reads and replaces
// them; Set also hands the list to the video manager's encoder
// configuration.
class VideoEncodeProfileStore {
 public:
  virtual ~VideoEncodeProfileStore() = default;
  virtual std::vector<ServerVideoEncodeProfile> GetVideoEncodeProfiles() = 0;
  virtual void SetVideoEncodeProfiles(
      const std::vector<ServerVideoEncodeProfile>& profiles) = 0;
};

// Registers (or with null removes) the store of an engine; held weakly.
void SetVideoEncodeProfileStore(const EngineContextRef& engine,
                                std::shared_ptr<VideoEncodeProfileStore> store);
std::shared_ptr<VideoEncodeProfileStore> GetVideoEncodeProfileStore(
    const EngineContextRef& engine);

class ServerCommandExecutor {
 public:
  ServerCommandExecutor(const EngineContextRef& engine, RTCRoom* room);
  ~ServerCommandExecutor();
  ServerCommandExecutor(const ServerCommandExecutor&) = delete;
  ServerCommandExecutor& operator=(const ServerCommandExecutor&) = delete;

  void Execute(const PushClientConfigEvent& event);

  void UpdateClientConfig(const Json::Value& document);
  void SetVideoEncoderConfig(const Json::Value& document);

 private:
  std::string Key() const;
  void ReportCommandError(const std::string& reason);

  SharedObserver observer_;
  EngineContextRef engine_;
  std::map<std::string, std::function<void(const Json::Value&)>> commands_;
  RTCRoom* room_;
};

}  // namespace vexo

#endif  // ROOM_CORE_RTC_SERVER_COMMAND_EXECUTOR_H_
