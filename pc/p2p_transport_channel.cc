#include "pc/p2p_transport_channel.h"

#include "base/engine/not_available.h"

namespace vexo {

bool CellularEnhancementConfig::IsEmpty() const {
  return !audio.present && !video.present && !screen_audio.present &&
         !screen_video.present && !message.present;
}

std::string CellularEnhancementConfig::ToString() const {
  std::string text = "{";
  auto add = [&text](const char* name, const Switch& entry) {
    if (!entry.present)
      return;
    if (text.size() > 1)
      text += ",";
    text += std::string("\"") + name + "\":" + (entry.value ? "true" : "false");
  };
  add("audio", audio);
  add("video", video);
  add("screen_audio", screen_audio);
  add("screen_video", screen_video);
  add("message", message);
  return text + "}";
}

bool CellularEnhancementConfig::operator==(
    const CellularEnhancementConfig& other) const {
  auto same = [](const Switch& a, const Switch& b) {
    return a.present == b.present && (!a.present || a.value == b.value);
  };
  return same(audio, other.audio) && same(video, other.video) &&
         same(screen_audio, other.screen_audio) &&
         same(screen_video, other.screen_video) &&
         same(message, other.message) && origin == other.origin;
}

P2PTransportChannel::P2PTransportChannel(const std::string& transport_name,
                                         int component,
                                         PortAllocator* allocator)
    : transport_name_(transport_name),
      component_(component),
      allocator_(allocator) {}

P2PTransportChannel::~P2PTransportChannel() = default;

void P2PTransportChannel::SetIceParameters(const std::string& ufrag,
                                           const std::string& pwd,
                                           bool renomination) {
  (void)renomination;
  local_ufrag_ = ufrag;
  local_pwd_ = pwd;
}

void P2PTransportChannel::SetRemoteIceParameters(const std::string& ufrag,
                                                 const std::string& pwd,
                                                 bool renomination) {
  (void)renomination;
  remote_ufrag_ = ufrag;
  remote_pwd_ = pwd;
}

void P2PTransportChannel::MaybeStartGathering() {
  (void)allocator_;
  NotAvailableVoid("P2PTransportChannel", "MaybeStartGathering");
}

}  // namespace vexo
