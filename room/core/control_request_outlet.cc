#include "room/core/control_request_outlet.h"

#include <memory>
#include <mutex>
#include <string>

#include "features/transcoding/server_control_message.h"
#include "room/signaling/signaling_request.h"
#include "room/signaling/signaling_secret_mask.h"

namespace vexo {
namespace control_request_outlet {

class RoomControlRequestOutlet : public ControlRequestOutlet {
 public:
  ControlRequest Make(const ControlRequestFields& fields) override {
    auto request = std::make_shared<ControlMessageRequest>(fields.body);
    request->roomId = fields.room_id;
    request->sessionId = fields.session_id;
    request->eventSessionId = fields.event_session_id;
    request->taskId = fields.task_id;
    ControlRequest made;
    made.json = request->ToJson();
    made.masked_text = MaskedRequestText(*request);
    made.object = request;
    return made;
  }
  std::string Mask(const std::string& text) override {
    return MaskSignalingText(text);
  }
};

}  // namespace control_request_outlet

void InstallControlRequestOutlet() {
  static std::once_flag once;
  std::call_once(once, [] {
    SetControlRequestOutlet(
        std::make_shared<control_request_outlet::RoomControlRequestOutlet>());
  });
}

}  // namespace vexo
