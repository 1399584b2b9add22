#include "media_engine/engine/nbr_engine_event_hub.h"

#include <optional>
#include <utility>

#include "base/engine/engine_clock.h"
#include "base/media/nbr_clock.h"
#include "base/media/nbr_message_value.h"
#include "base/rtc/async_invoker.h"
#include "base/rtc/location.h"
#include "base/rtc/logging.h"
#include "base/rtc/thread.h"
#include "media_engine/video/degrade_transition.h"

namespace nbr {

namespace {

// Any integer-typed field, or nullopt when absent or not an integer.
std::optional<int64_t> HubInteger(const NBRMessage& message, int32_t id) {
  const NbrMessageValue* value = message.find_value(id);
  if (!value)
    return std::nullopt;
  switch (value->type()) {
    case NbrMessageValue::kBool:
      return value->AsBool() ? 1 : 0;
    case NbrMessageValue::kUint16:
      return value->AsUint16();
    case NbrMessageValue::kInt32:
      return value->AsInt32();
    case NbrMessageValue::kUint32:
      return value->AsUint32();
    case NbrMessageValue::kInt64:
      return value->AsInt64();
    case NbrMessageValue::kUint64:
      return static_cast<int64_t>(value->AsUint64());
    default:
      return std::nullopt;
  }
}

bool HubHasAll(const NBRMessage& message, std::initializer_list<int32_t> ids) {
  for (int32_t id : ids) {
    if (!HubInteger(message, id))
      return false;
  }
  return true;
}

int64_t HubField(const NBRMessage& message, int32_t id) {
  return HubInteger(message, id).value_or(0);
}

int64_t HubSteadyNowMs() {
  return SteadyNowNs() / 1000000;
}

// Field 5 (microseconds) in ms when present, else now.
int64_t HubEventTime(const NBRMessage& message) {
  std::optional<int64_t> us = HubInteger(message, 5);
  return us ? *us / 1000 : HubSteadyNowMs();
}

// The string of field 14: a string object or a text field.
std::optional<std::string> HubText(const NBRMessage& message, int32_t id) {
  const NbrMessageValue* value = message.find_value(id);
  if (!value)
    return std::nullopt;
  if (value->type() == NbrMessageValue::kObject) {
    if (const auto* text =
            dynamic_cast<const NbrStringMessageObject*>(value->object().get()))
      return text->text();
    return std::nullopt;
  }
  return message.fields().get_text(id);
}

}  // namespace

NBREngineEventHub::NBREngineEventHub(rtc::Thread* event_thread,
                                     void* engine_a,
                                     void* engine_b)
    : event_thread_(event_thread),
      engine_a_(engine_a),
      engine_b_(engine_b),
      invoker_(std::make_unique<rtc::AsyncInvoker>()) {
  send_observers_.max_load_factor(1.0f);
  receive_observers_.max_load_factor(1.0f);
  if (!event_thread_)
    RTC_LOG(LS_ERROR)
        << "engine event hub without event thread, events dropped";
}

NBREngineEventHub::~NBREngineEventHub() {
  // Queued deliveries are dropped and running ones finish before the maps
  // they read go away.
  invoker_.reset();
  (void)engine_a_;
  (void)engine_b_;
}

void NBREngineEventHub::set_send_observer(
    uint32_t track_id,
    uint32_t media_type,
    std::shared_ptr<NBRSendEventObserver> observer) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  send_observers_[track_id] = SendEntry{std::move(observer), media_type};
}

void NBREngineEventHub::remove_send_observer(uint32_t track_id) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  send_observers_.erase(track_id);
}

void NBREngineEventHub::set_receive_observer(
    uint32_t track_id,
    uint32_t media_type,
    NBRReceiveEventObserver* observer) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  receive_observers_[track_id] = ReceiveEntry{observer, media_type};
}

void NBREngineEventHub::remove_receive_observer(uint32_t track_id) {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    receive_observers_.erase(track_id);
  }
  // A delivery that found the observer before the erase finishes first.
  std::lock_guard<std::recursive_mutex> wait(delivery_mutex_);
}

bool NBREngineEventHub::on_message(const NBRMessage& message) {
  const uint32_t track_id = static_cast<uint32_t>(HubField(message, 3));
  const uint32_t media_type = static_cast<uint32_t>(HubField(message, 8));
  if (message.type() == 12) {
    // Delivered on this thread; same lock order as the event thread.
    std::lock_guard<std::recursive_mutex> delivery(delivery_mutex_);
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return HandleReceive(message, track_id, media_type);
  }
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (HandleSend(message, track_id, media_type))
    return true;
  return HandleReceive(message, track_id, media_type);
}

int32_t NBREngineEventHub::handle_message(std::unique_ptr<NBRMessage> message) {
  if (!message)
    return 1;
  return on_message(*message) ? 0 : 1;
}

bool NBREngineEventHub::HandleSend(const NBRMessage& message,
                                   uint32_t track_id,
                                   uint32_t media_type) {
  auto record = std::make_unique<NBRSendEventRecord>();
  switch (message.type()) {
    case 2000:
    case 3000:
    case 2003:
    case 3001:
    case 1008:
    case 1015: {
      if (!HubInteger(message, 10))
        return false;
      const int32_t type = message.type();
      record->kind = (type == 2000 || type == 3000)   ? 0
                     : (type == 2003 || type == 3001) ? 1
                     : type == 1008                   ? 2
                                                      : 8;
      record->time_ms = HubEventTime(message);
      record->value = static_cast<uint16_t>(HubField(message, 10));
      break;
    }
    case 1006:
    case 2001:
    case 3002: {
      const int32_t kind = message.type() == 1006 ? 3 : 4;
      const int64_t now = HubSteadyNowMs();
      if (!event_thread_)
        return true;
      invoker_->AsyncInvoke<void>(
          rtc::Location("post_event_s", "nbr_engine_event_hub", __LINE__),
          event_thread_, [this, track_id, media_type, kind, now] {
            deliver_send_signal(track_id, media_type, kind, now);
          });
      return true;
    }
    case 1014:
      if (!HubInteger(message, 1013))
        return false;
      record->kind = 7;
      record->time_ms = HubSteadyNowMs();
      record->value =
          static_cast<uint16_t>(static_cast<uint32_t>(HubField(message, 1013)));
      break;
    case 3006: {
      if (!HubHasAll(message, {3000, 3001, 3002, 3003, 3009, 3012}))
        return false;
      record->kind = 5;
      record->time_ms = HubSteadyNowMs();
      record->f3003 = static_cast<int32_t>(HubField(message, 3003));
      record->f3000 = static_cast<int32_t>(HubField(message, 3000));
      record->f3001 = static_cast<int32_t>(HubField(message, 3001));
      record->f3002 = static_cast<int32_t>(HubField(message, 3002));
      std::optional<bool> forced = message.fields().get_bool(3010);
      if (forced && *forced)
        record->state = 2;
      else
        record->state = HubField(message, 3009) != 0 ? 1 : 0;
      record->f3012 = static_cast<int32_t>(HubField(message, 3012));
      break;
    }
    case 3009:
      // A report missing a field is dropped like every other kind.
      if (!HubHasAll(message, {3000, 3001, 3004, 3006}))
        return false;
      record->kind = 6;
      record->time_ms = HubSteadyNowMs();
      record->f3006 = static_cast<uint8_t>(HubField(message, 3006));
      record->f3004 = static_cast<int32_t>(HubField(message, 3004));
      record->f3000 = static_cast<int32_t>(HubField(message, 3000));
      record->f3001 = static_cast<int32_t>(HubField(message, 3001));
      break;
    default:
      return false;
  }
  PostSend(track_id, media_type, std::move(record));
  return true;
}

bool NBREngineEventHub::HandleReceive(const NBRMessage& message,
                                      uint32_t track_id,
                                      uint32_t media_type) {
  auto record = std::make_unique<NBRReceiveEventRecord>();
  const int32_t type = message.type();
  switch (type) {
    case 1009:
    case 3005:
    case 3003:
    case 2002:
    case 3004:
      if (!HubHasAll(message, {10, 11}))
        return false;
      record->kind = type == 1009 ? 0 : type == 3005 ? 1 : type == 3003 ? 2 : 3;
      record->time_ms = HubEventTime(message);
      record->width16 = static_cast<uint16_t>(HubField(message, 10));
      record->height16 = static_cast<uint16_t>(HubField(message, 11));
      if (type == 3004) {
        RTC_LOG(LS_INFO) << "report event: first frame decoded.pipeline_id:"
                         << track_id << ", media_type:" << media_type;
      }
      break;
    case 1011:
      if (track_id == 0 || !HubHasAll(message, {1005, 1008, 1009, 1010, 1011}))
        return false;
      record->kind = 4;
      record->time_ms = HubSteadyNowMs();
      record->f1010 = static_cast<uint8_t>(HubField(message, 1010));
      record->f1008 = static_cast<uint8_t>(HubField(message, 1008));
      record->f1009 = static_cast<uint8_t>(HubField(message, 1009));
      record->f1005 = HubField(message, 1005) != 0;
      record->f1011 = HubField(message, 1011) != 0;
      break;
    case 3007:
      if (!HubHasAll(message, {3000, 3001, 3008}))
        return false;
      record->kind = 5;
      record->time_ms = HubEventTime(message);
      record->width = static_cast<uint32_t>(HubField(message, 3000));
      record->height = static_cast<uint32_t>(HubField(message, 3001));
      record->rotation = static_cast<int32_t>(HubField(message, 3008));
      if (record->rotation != 0 && record->rotation != 90 &&
          record->rotation != 180 && record->rotation != 270) {
        RTC_LOG(LS_WARNING)
            << "reported rotation is illegal value. current rotation:"
            << record->rotation;
      }
      RTC_LOG(LS_INFO) << "report event: frame size changed. width:"
                       << record->width << ", height:" << record->height
                       << ", rotation:" << record->rotation
                       << "pipeline_id:" << track_id
                       << ", media_type:" << media_type;
      break;
    case 3008:
      if (!HubHasAll(message, {10, 11}))
        return false;
      record->kind = 6;
      record->time_ms = HubEventTime(message);
      record->width16 = static_cast<uint16_t>(HubField(message, 10));
      record->height16 = static_cast<uint16_t>(HubField(message, 11));
      record->width = static_cast<uint32_t>(HubField(message, 3000));
      record->height = static_cast<uint32_t>(HubField(message, 3001));
      record->rotation = static_cast<int32_t>(HubField(message, 3008));
      RTC_LOG(LS_INFO)
          << "report event: first external surface frame decoded, width:"
          << record->width << ",height:" << record->height
          << ", rotation:" << record->rotation << "pipeline_id:" << track_id
          << ", media_type:" << media_type;
      break;
    case 3010:
    case 3011:
    case 3012:
      record->kind = type == 3010 ? 7 : type == 3011 ? 8 : 9;
      record->time_ms = HubEventTime(message);
      RTC_LOG(LS_INFO)
          << (type == 3010 ? "report event: decoder using software.pipeline_id:"
              : type == 3011 ? "report event: mediaCodec exception.pipeline_id:"
                             : "report event: decoder using internal "
                               "surface.subpipeline_id:")
          << track_id << ", media_type:" << media_type;
      break;
    case 12: {
      if (!message.find_value(14))
        return false;
      std::optional<std::string> text = HubText(message, 14);
      if (!text) {
        RTC_LOG(LS_ERROR) << "event message 12 field 14 is not a string, "
                             "dropped, pipeline_id:"
                          << track_id;
        return false;
      }
      record->kind = 10;
      record->time_ms = HubSteadyNowMs();
      record->text = *text;
      DeliverReceiveLocked(track_id, media_type, std::move(record));
      return true;
    }
    case 3202:
      if (!HubHasAll(message, {3203, 3204, 3205, 3206, 3207}))
        return false;
      record->kind = 11;
      record->time_ms = HubSteadyNowMs();
      record->f3203 = static_cast<uint32_t>(HubField(message, 3203));
      record->f3204 = static_cast<uint32_t>(HubField(message, 3204));
      record->f3205 = HubField(message, 3205) != 0;
      record->f3206 = static_cast<uint32_t>(HubField(message, 3206)) & 0xff;
      record->text = DegradeTransitionToString(
          static_cast<int32_t>(HubField(message, 3207)));
      break;
    default:
      return false;
  }
  PostReceive(track_id, media_type, std::move(record));
  return true;
}

void NBREngineEventHub::PostSend(uint32_t track_id,
                                 uint32_t media_type,
                                 std::unique_ptr<NBRSendEventRecord> record) {
  if (!event_thread_)
    return;
  auto shared =
      std::make_shared<std::unique_ptr<NBRSendEventRecord>>(std::move(record));
  invoker_->AsyncInvoke<void>(
      rtc::Location("post_event_s", "nbr_engine_event_hub", __LINE__),
      event_thread_, [this, track_id, media_type, shared] {
        deliver_send_event(track_id, media_type, std::move(*shared));
      });
}

void NBREngineEventHub::PostReceive(
    uint32_t track_id,
    uint32_t media_type,
    std::unique_ptr<NBRReceiveEventRecord> record) {
  if (!event_thread_)
    return;
  auto shared = std::make_shared<std::unique_ptr<NBRReceiveEventRecord>>(
      std::move(record));
  invoker_->AsyncInvoke<void>(
      rtc::Location("post_event_s", "nbr_engine_event_hub", __LINE__),
      event_thread_, [this, track_id, media_type, shared] {
        deliver_receive_event(track_id, media_type, std::move(*shared));
      });
}

void NBREngineEventHub::deliver_send_event(
    uint32_t track_id,
    uint32_t media_type,
    std::unique_ptr<NBRSendEventRecord> record) {
  std::shared_ptr<NBRSendEventObserver> observer;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = send_observers_.find(track_id);
    if (it != send_observers_.end())
      observer = it->second.observer;
  }
  if (!observer || !record)
    return;
  record->time_ms = vexo::SteadyMsToWallMs(record->time_ms);
  observer->on_event(media_type, std::move(record));
}

void NBREngineEventHub::deliver_send_signal(uint32_t track_id,
                                            uint32_t media_type,
                                            int32_t kind,
                                            int64_t time_ms) {
  auto record = std::make_unique<NBRSendEventRecord>();
  record->kind = kind;
  record->time_ms = time_ms;
  deliver_send_event(track_id, media_type, std::move(record));
}

void NBREngineEventHub::deliver_receive_event(
    uint32_t track_id,
    uint32_t media_type,
    std::unique_ptr<NBRReceiveEventRecord> record) {
  std::lock_guard<std::recursive_mutex> delivery(delivery_mutex_);
  DeliverReceiveLocked(track_id, media_type, std::move(record));
}

void NBREngineEventHub::DeliverReceiveLocked(
    uint32_t track_id,
    uint32_t media_type,
    std::unique_ptr<NBRReceiveEventRecord> record) {
  NBRReceiveEventObserver* observer = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = receive_observers_.find(track_id);
    if (it != receive_observers_.end())
      observer = it->second.observer;
  }
  if (!observer || !record)
    return;
  record->time_ms = vexo::SteadyMsToWallMs(record->time_ms);
  observer->on_event(media_type, std::move(record));
}

}  // namespace nbr
