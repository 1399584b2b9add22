#include "node/addon/vexo_rtc_room.h"

#include <stdio.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "node/support/om_log.h"

#define VEXO_ROOM_ENTRY() \
  OMLog::Printf(kOMLogInfo, "+%s(%d)", __FUNCTION__, __LINE__)
// The constructor, getRoomId and destroy write their entry line without the
// closing parenthesis.
#define VEXO_ROOM_OPEN_ENTRY() \
  OMLog::Printf(kOMLogInfo, "+%s(%d", __FUNCTION__, __LINE__)
#define VEXO_ROOM_NO_ROOM()                                                \
  OMLog::Printf(kOMLogInfo, "%s(%d), m_pRtcRoom is nullptr", __FUNCTION__, \
                __LINE__)
#define VEXO_ROOM_INVALID(text) \
  OMLog::Printf(kOMLogInfo, "%s(%d)" text, __FUNCTION__, __LINE__)

namespace {

// Rooms that are live now, whether their JavaScript object still exists or
// not. JavaScript thread only.
std::vector<std::shared_ptr<VexoRTCRoomRecord>>& VexoRoomLiveRecords() {
  static auto* records = new std::vector<std::shared_ptr<VexoRTCRoomRecord>>();
  return *records;
}

// Ends a live room: the engine room first (no handler call follows once it
// returns), then the handler, then (with `release`) the thread-safe
// function, whose queued closures still run.
void VexoRoomEnd(const std::shared_ptr<VexoRTCRoomRecord>& record,
                 bool release) {
  if (record->m_pRtcRoom != nullptr) {
    record->m_pRtcRoom->destroy();
    record->m_pRtcRoom = nullptr;
  }
  record->m_roomId.clear();
  if (record->m_pRtcRoomHandler != nullptr) {
    delete record->m_pRtcRoomHandler;
    record->m_pRtcRoomHandler = nullptr;
  }
  if (release && record->callback != nullptr)
    record->callback->Swap(Napi::ThreadSafeFunction(), false);
  auto& live = VexoRoomLiveRecords();
  live.erase(std::remove(live.begin(), live.end(), record), live.end());
}

// What the finaliser of a room's thread-safe function needs: the handle that
// may still hold it, and which function it was.
struct VexoRoomCallbackFinalizer {
  std::shared_ptr<VexoRoomCallbackHandle> handle;
  napi_threadsafe_function function;
};

// Key reads of object arguments. A key that is missing or of the wrong kind
// leaves the JavaScript error pending and reads as 0, false or ""; while it
// is pending every later read gives the same without touching the object.
bool VexoRoomReadable(const Napi::Object& object) {
  Napi::Env env = object.Env();
  return env != nullptr && !env.IsExceptionPending();
}

Napi::Value VexoRoomKey(const Napi::Object& object, const char* key) {
  if (!VexoRoomReadable(object))
    return Napi::Value();
  Napi::Value value = object.Get(key);
  if (object.Env().IsExceptionPending())
    return Napi::Value();
  return value;
}

int32_t VexoRoomIntKey(const Napi::Object& object, const char* key) {
  Napi::Value value = VexoRoomKey(object, key);
  if (value.IsEmpty())
    return 0;
  return value.As<Napi::Number>().Int32Value();
}

double VexoRoomDoubleKey(const Napi::Object& object, const char* key) {
  Napi::Value value = VexoRoomKey(object, key);
  if (value.IsEmpty())
    return 0;
  return value.As<Napi::Number>().DoubleValue();
}

bool VexoRoomBoolKey(const Napi::Object& object, const char* key) {
  Napi::Value value = VexoRoomKey(object, key);
  if (value.IsEmpty())
    return false;
  return value.As<Napi::Boolean>().Value();
}

std::string VexoRoomStringKey(const Napi::Object& object, const char* key) {
  Napi::Value value = VexoRoomKey(object, key);
  if (value.IsEmpty())
    return std::string();
  return value.As<Napi::String>().Utf8Value();
}

// A key holding an object; anything else leaves a pending TypeError and
// gives an empty object, whose reads then give 0, false or "".
Napi::Object VexoRoomObjectKey(const Napi::Object& object, const char* key) {
  Napi::Env env = object.Env();
  Napi::Value value = VexoRoomKey(object, key);
  if (value.IsEmpty())
    return Napi::Object::New(env);
  if (!value.IsObject()) {
    Napi::TypeError::New(env, std::string(key) + " is not an object")
        .ThrowAsJavaScriptException();
    return Napi::Object::New(env);
  }
  return value.As<Napi::Object>();
}

// The media type of the screen and subscription methods: audio (1) unless
// the number is 2 (video) or 3 (both).
vexortc::MediaStreamType VexoRoomMappedMediaType(int32_t value) {
  if (value == 2 || value == 3)
    return static_cast<vexortc::MediaStreamType>(value);
  return vexortc::kMediaStreamTypeAudio;
}

// The octets of a typed array's view, in place (any element kind).
struct VexoRoomOctets {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

VexoRoomOctets VexoRoomViewOctets(const Napi::Value& value) {
  VexoRoomOctets octets;
  Napi::TypedArray view = value.As<Napi::TypedArray>();
  void* base = view.ArrayBuffer().Data();
  if (base != nullptr) {
    octets.data = static_cast<const uint8_t*>(base) + view.ByteOffset();
    octets.size = view.ByteLength();
  }
  return octets;
}

// Whether a length the caller gives fits the view: 0 up to its octets.
bool VexoRoomLengthFits(int32_t length, const VexoRoomOctets& octets) {
  return length >= 0 && static_cast<size_t>(length) <= octets.size;
}

}  // namespace

Napi::FunctionReference VexoRTCRoom::constructor;

#define VEXO_NODE_ROOM_METHOD_ENTRY(name, kind) \
  InstanceMethod(#name, &VexoRTCRoom::name),

Napi::Function VexoRTCRoom::DefineJsClass(Napi::Env env) {
  return DefineClass(env, "VexoRTCRoom",
                     {VEXO_RTC_ROOM_METHODS(VEXO_NODE_ROOM_METHOD_ENTRY)});
}

#undef VEXO_NODE_ROOM_METHOD_ENTRY

VexoRTCRoom::VexoRTCRoom(const Napi::CallbackInfo& info)
    : Napi::ObjectWrap<VexoRTCRoom>(info),
      record_(std::make_shared<VexoRTCRoomRecord>()) {
  Napi::Env env = info.Env();
  VEXO_ROOM_OPEN_ENTRY();
  int ret = -1;
  do {
    if (!info[0].IsString() || !info[1].IsFunction()) {
      VEXO_ROOM_INVALID(", Param Invalid");
      break;
    }
    record_->m_roomId = info[0].As<Napi::String>().Utf8Value();
    VexoDAREvuro* video = VexoDAREvuro::getInstance(info);
    vexortc::IDAREvuro* engine =
        video != nullptr ? video->m_pDarEvuro : nullptr;
    if (engine == nullptr) {
      OMLog::Printf(kOMLogInfo,
                    "VexoRTCRoom, 错误: 还没有创建Video, IVIideo指针为空");
      break;
    }
    record_->m_pRtcRoom = engine->createRTCRoom(record_->m_roomId.c_str());
    if (record_->m_pRtcRoom == nullptr)
      break;
    record_->m_pRtcRoomHandler = new VexoRTCRoomEventHandler();
    auto handle = std::make_shared<VexoRoomCallbackHandle>();
    auto* finalizer = new VexoRoomCallbackFinalizer{handle, nullptr};
    Napi::ThreadSafeFunction made = Napi::ThreadSafeFunction::New(
        env, info[1].As<Napi::Function>(), Napi::Object::New(env),
        "VexoRTCRoomCallback", 0, 1,
        [](Napi::Env, VexoRoomCallbackFinalizer* done) {
          // Finalised (released and drained, or the environment ends): no
          // engine thread may queue on it afterwards.
          napi_threadsafe_function gone = done->function;
          done->handle->ForgetIf([gone](const Napi::ThreadSafeFunction& held) {
            return static_cast<napi_threadsafe_function>(held) == gone;
          });
          delete done;
        },
        finalizer);
    if (static_cast<napi_threadsafe_function>(made) == nullptr) {
      // Node-API left its error pending; without a function the room could
      // deliver nothing, so it is not kept.
      delete finalizer;
      VexoRoomEnd(record_, false);
      break;
    }
    finalizer->function = static_cast<napi_threadsafe_function>(made);
    handle->Swap(made, true);
    record_->callback = handle;
    record_->m_pRtcRoomHandler->m_callbackTsfn = handle;
    record_->m_pRtcRoom->setRtcRoomEventHandler(record_->m_pRtcRoomHandler);
    VexoRoomLiveRecords().push_back(record_);
    ret = 0;
  } while (false);
  if (ret != 0 && record_->m_pRtcRoom == nullptr)
    record_->m_roomId.clear();
  OMLog::Printf(kOMLogInfo, "%s(%d),  ret: %d", __FUNCTION__, __LINE__, ret);
}

VexoRTCRoom::~VexoRTCRoom() {
  printf("VexoRTCRoom destructure\n");
  fflush(stdout);
}

void VexoRTCRoom::EndAllRooms(bool release_callbacks) {
  std::vector<std::shared_ptr<VexoRTCRoomRecord>> live = VexoRoomLiveRecords();
  for (const auto& record : live)
    VexoRoomEnd(record, release_callbacks);
}

#ifdef VEXO_NODE_TEST_HOOKS
void VexoRTCRoom::FailHandOversForTest(int count) {
  if (record_->callback != nullptr)
    record_->callback->FailNextForTest(count, napi_closing);
}

int VexoRTCRoom::LiveRoomsForTest() {
  return static_cast<int>(VexoRoomLiveRecords().size());
}

VexoRTCRoomEventHandler* VexoRTCRoom::LiveHandlerForTest(int index) {
  auto& live = VexoRoomLiveRecords();
  if (index < 0 || static_cast<size_t>(index) >= live.size())
    return nullptr;
  return live[static_cast<size_t>(index)]->m_pRtcRoomHandler;
}
#endif

Napi::Value VexoRTCRoom::getRoomId(const Napi::CallbackInfo& info) {
  VEXO_ROOM_OPEN_ENTRY();
  int ret = -1;
  std::string room_id;
  if (record_->m_pRtcRoom == nullptr) {
    VEXO_ROOM_NO_ROOM();
  } else {
    ret = 0;
    room_id = record_->m_roomId;
  }
  OMLog::Printf(kOMLogInfo, "-%s(%d), ret: %d room_id=%s", __FUNCTION__,
                __LINE__, ret, room_id.c_str());
  return Napi::String::New(info.Env(), room_id);
}

Napi::Value VexoRTCRoom::destroy(const Napi::CallbackInfo& info) {
  VEXO_ROOM_OPEN_ENTRY();
  int ret = -1;
  if (record_->m_pRtcRoom == nullptr) {
    VEXO_ROOM_NO_ROOM();
  } else {
    VexoRoomEnd(record_, true);
    ret = 0;
  }
  OMLog::Printf(kOMLogInfo, "-%s(%d), ret: %d ", __FUNCTION__, __LINE__, ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoRTCRoom::joinRoom(const Napi::CallbackInfo& info) {
  VEXO_ROOM_ENTRY();
  int ret = -1;
  do {
    if (record_->m_pRtcRoom == nullptr) {
      VEXO_ROOM_NO_ROOM();
      break;
    }
    if (!info[0].IsString() || !info[1].IsObject() || !info[2].IsObject()) {
      VEXO_ROOM_INVALID(", Param Invalid");
      break;
    }
    std::string token = info[0].As<Napi::String>().Utf8Value();
    Napi::Object config_object = info[2].As<Napi::Object>();
    vexortc::RoomConfig config;
    config.room_profile_type = static_cast<vexortc::RoomProfileType>(
        VexoRoomIntKey(config_object, "room_profile_type"));
    config.is_auto_subscribe_audio =
        VexoRoomBoolKey(config_object, "is_auto_subscribe_audio");
    config.is_auto_subscribe_video =
        VexoRoomBoolKey(config_object, "is_auto_subscribe_video");
    config.is_auto_publish = VexoRoomBoolKey(config_object, "is_auto_publish");
    Napi::Object remote =
        VexoRoomObjectKey(config_object, "remote_video_config");
    config.remote_video_config.framerate = VexoRoomIntKey(remote, "framerate");
    config.remote_video_config.resolution_width =
        VexoRoomIntKey(remote, "resolution_width");
    config.remote_video_config.resolution_height =
        VexoRoomIntKey(remote, "resolution_height");
    Napi::Object user_object = info[1].As<Napi::Object>();
    std::string uid = VexoRoomStringKey(user_object, "uid");
    std::string extra = VexoRoomStringKey(user_object, "extra_info");
    vexortc::UserInfo user;
    user.uid = uid.c_str();
    user.extra_info = extra.c_str();
    // The token is a secret: the line shows that one was given, not what.
    OMLog::Printf(kOMLogInfo,
                  "%s(%d), token: %s, uid: %s extraInfo: %s room profile =%d "
                  "is_auto_subscribe_audio = %d is_auto_subscribe_video=%d "
                  "is_auto_publish = %d framerate=%d resolution_height=%d "
                  "resolution_width=%d",
                  __FUNCTION__, __LINE__, "******", uid.c_str(), extra.c_str(),
                  static_cast<int>(config.room_profile_type),
                  config.is_auto_subscribe_audio ? 1 : 0,
                  config.is_auto_subscribe_video ? 1 : 0,
                  config.is_auto_publish ? 1 : 0,
                  config.remote_video_config.framerate,
                  config.remote_video_config.resolution_height,
                  config.remote_video_config.resolution_width);
    ret = record_->m_pRtcRoom->joinRoom(token.c_str(), user, config);
  } while (false);
  OMLog::Printf(kOMLogInfo, "-%s(%d), ret: %d", __FUNCTION__, __LINE__, ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoRTCRoom::leaveRoom(const Napi::CallbackInfo& info) {
  VEXO_ROOM_ENTRY();
  int ret = -1;
  if (record_->m_pRtcRoom == nullptr) {
    VEXO_ROOM_NO_ROOM();
  } else {
    record_->m_pRtcRoom->leaveRoom();
    ret = 0;
  }
  OMLog::Printf(kOMLogInfo, "-%s(%d), ret: %d", __FUNCTION__, __LINE__, ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoRTCRoom::setUserVisibility(const Napi::CallbackInfo& info) {
  VEXO_ROOM_ENTRY();
  int ret = -1;
  bool enable = false;
  do {
    if (record_->m_pRtcRoom == nullptr) {
      VEXO_ROOM_NO_ROOM();
      break;
    }
    if (!info[0].IsBoolean()) {
      VEXO_ROOM_INVALID(", Param Invalid");
      break;
    }
    enable = info[0].As<Napi::Boolean>().Value();
    record_->m_pRtcRoom->setUserVisibility(enable);
    ret = 0;
  } while (false);
  OMLog::Printf(kOMLogInfo, "-%s(%d), ret: %d bEnable = %d", __FUNCTION__,
                __LINE__, ret, enable ? 1 : 0);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoRTCRoom::setMultiDeviceAVSync(const Napi::CallbackInfo& info) {
  VEXO_ROOM_ENTRY();
  int ret = -1;
  std::string audio_user_id;
  do {
    if (record_->m_pRtcRoom == nullptr) {
      VEXO_ROOM_NO_ROOM();
      break;
    }
    if (!info[0].IsString()) {
      VEXO_ROOM_INVALID(", Param Invalid");
      break;
    }
    audio_user_id = info[0].As<Napi::String>().Utf8Value();
    record_->m_pRtcRoom->setMultiDeviceAVSync(audio_user_id.c_str());
    ret = 0;
  } while (false);
  OMLog::Printf(kOMLogInfo, "%s(%d), Param is invalid ret=%d audio_user_id=%s",
                __FUNCTION__, __LINE__, ret, audio_user_id.c_str());
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoRTCRoom::updateToken(const Napi::CallbackInfo& info) {
  VEXO_ROOM_ENTRY();
  int ret = -1;
  do {
    if (record_->m_pRtcRoom == nullptr) {
      VEXO_ROOM_NO_ROOM();
      break;
    }
    if (!info[0].IsString()) {
      VEXO_ROOM_INVALID(", Param is invalid");
      break;
    }
    std::string token = info[0].As<Napi::String>().Utf8Value();
    record_->m_pRtcRoom->updateToken(token.c_str());
    ret = 0;
  } while (false);
  OMLog::Printf(kOMLogInfo, "-%s(%d), ret: %d", __FUNCTION__, __LINE__, ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoRTCRoom::setRemoteVideoConfig(const Napi::CallbackInfo& info) {
  VEXO_ROOM_ENTRY();
  int ret = -1;
  do {
    if (record_->m_pRtcRoom == nullptr) {
      VEXO_ROOM_NO_ROOM();
      break;
    }
    if (!info[0].IsString() || !info[1].IsObject()) {
      VEXO_ROOM_INVALID(", Param is invalid");
      break;
    }
    std::string user_id = info[0].As<Napi::String>().Utf8Value();
    Napi::Object object = info[1].As<Napi::Object>();
    vexortc::RemoteVideoConfig config;
    config.framerate = VexoRoomIntKey(object, "framerate");
    config.resolution_width = VexoRoomIntKey(object, "resolution_width");
    config.resolution_height = VexoRoomIntKey(object, "resolution_height");
    OMLog::Printf(kOMLogInfo,
                  "%s(%d), user_id: %s framerate=%d resolution_height=%d "
                  "resolution_width=%d",
                  __FUNCTION__, __LINE__, user_id.c_str(), config.framerate,
                  config.resolution_height, config.resolution_width);
    record_->m_pRtcRoom->setRemoteVideoConfig(user_id.c_str(), config);
    ret = 0;
  } while (false);
  OMLog::Printf(kOMLogInfo, "-%s(%d), ret: %d", __FUNCTION__, __LINE__, ret);
  return Napi::Number::New(info.Env(), ret);
}

// The four publish methods: `screen` maps the media type and logs it after
// the engine call.
#define VEXO_ROOM_PUBLISH_METHOD(name, screen, call)                        \
  Napi::Value VexoRTCRoom::name(const Napi::CallbackInfo& info) {           \
    VEXO_ROOM_ENTRY();                                                      \
    int ret = -1;                                                           \
    do {                                                                    \
      if (record_->m_pRtcRoom == nullptr) {                                 \
        VEXO_ROOM_NO_ROOM();                                                \
        break;                                                              \
      }                                                                     \
      if (!info[0].IsNumber()) {                                            \
        VEXO_ROOM_INVALID(", Param is invalid");                            \
        break;                                                              \
      }                                                                     \
      int32_t media_type = info[0].As<Napi::Number>().Int32Value();         \
      if (!(screen)) {                                                      \
        OMLog::Printf(kOMLogInfo, "+%s(%d) mediatype: %d", __FUNCTION__,    \
                      __LINE__, media_type);                                \
        record_->m_pRtcRoom->call(                                          \
            static_cast<vexortc::MediaStreamType>(media_type));             \
      } else {                                                              \
        record_->m_pRtcRoom->call(VexoRoomMappedMediaType(media_type));     \
        OMLog::Printf(kOMLogInfo, "+%s(%d) mediatype: %d", __FUNCTION__,    \
                      __LINE__, media_type);                                \
      }                                                                     \
      ret = 0;                                                              \
    } while (false);                                                        \
    if (!(screen))                                                          \
      OMLog::Printf(kOMLogInfo, "-%s(%d), ret: %d", __FUNCTION__, __LINE__, \
                    ret);                                                   \
    else                                                                    \
      OMLog::Printf(kOMLogInfo, "-%s(%d) ret: %d", __FUNCTION__, __LINE__,  \
                    ret);                                                   \
    return Napi::Number::New(info.Env(), ret);                              \
  }

VEXO_ROOM_PUBLISH_METHOD(publishStream, false, publishStream)
VEXO_ROOM_PUBLISH_METHOD(unpublishStream, false, unpublishStream)
VEXO_ROOM_PUBLISH_METHOD(publishScreen, true, publishScreen)
VEXO_ROOM_PUBLISH_METHOD(unpublishScreen, true, unpublishScreen)

#undef VEXO_ROOM_PUBLISH_METHOD

#define VEXO_ROOM_SUBSCRIBE_METHOD(name)                                       \
  Napi::Value VexoRTCRoom::name(const Napi::CallbackInfo& info) {              \
    VEXO_ROOM_ENTRY();                                                         \
    int ret = -1;                                                              \
    do {                                                                       \
      if (record_->m_pRtcRoom == nullptr) {                                    \
        VEXO_ROOM_NO_ROOM();                                                   \
        break;                                                                 \
      }                                                                        \
      if (!info[0].IsString() || !info[1].IsNumber()) {                        \
        VEXO_ROOM_INVALID(", Param is invalid");                               \
        break;                                                                 \
      }                                                                        \
      std::string user_id = info[0].As<Napi::String>().Utf8Value();            \
      int32_t media_type = info[1].As<Napi::Number>().Int32Value();            \
      OMLog::Printf(kOMLogInfo, "+%s(%d) user_id: %s mediatype: %d",           \
                    __FUNCTION__, __LINE__, user_id.c_str(), media_type);      \
      record_->m_pRtcRoom->name(user_id.c_str(),                               \
                                VexoRoomMappedMediaType(media_type));          \
      ret = 0;                                                                 \
    } while (false);                                                           \
    OMLog::Printf(kOMLogInfo, "-%s(%d) ret: %d", __FUNCTION__, __LINE__, ret); \
    return Napi::Number::New(info.Env(), ret);                                 \
  }

VEXO_ROOM_SUBSCRIBE_METHOD(subscribeStream)
VEXO_ROOM_SUBSCRIBE_METHOD(unsubscribeStream)
VEXO_ROOM_SUBSCRIBE_METHOD(subscribeScreen)
VEXO_ROOM_SUBSCRIBE_METHOD(unsubscribeScreen)

#undef VEXO_ROOM_SUBSCRIBE_METHOD

#define VEXO_ROOM_PAUSE_METHOD(name)                                 \
  Napi::Value VexoRTCRoom::name(const Napi::CallbackInfo& info) {    \
    VEXO_ROOM_ENTRY();                                               \
    int ret = -1;                                                    \
    int32_t control_type = -1;                                       \
    do {                                                             \
      if (record_->m_pRtcRoom == nullptr) {                          \
        VEXO_ROOM_NO_ROOM();                                         \
        break;                                                       \
      }                                                              \
      if (!info[0].IsNumber()) {                                     \
        VEXO_ROOM_INVALID(" param is not valid");                    \
        break;                                                       \
      }                                                              \
      control_type = info[0].As<Napi::Number>().Int32Value();        \
      record_->m_pRtcRoom->name(                                     \
          static_cast<vexortc::PauseResumeMediaType>(control_type)); \
      ret = 0;                                                       \
    } while (false);                                                 \
    OMLog::Printf(kOMLogInfo, "-%s(%d), ret: %d controlType = %d",   \
                  __FUNCTION__, __LINE__, ret, control_type);        \
    return Napi::Number::New(info.Env(), ret);                       \
  }

VEXO_ROOM_PAUSE_METHOD(pauseAllSubscribedStream)
VEXO_ROOM_PAUSE_METHOD(resumeAllSubscribedStream)

#undef VEXO_ROOM_PAUSE_METHOD

// The send methods log the length of a message in octets, not its contents.
Napi::Value VexoRTCRoom::sendUserMessage(const Napi::CallbackInfo& info) {
  VEXO_ROOM_ENTRY();
  int ret = -1;
  do {
    if (record_->m_pRtcRoom == nullptr) {
      VEXO_ROOM_NO_ROOM();
      break;
    }
    if (!info[0].IsString() || !info[1].IsString() || !info[2].IsNumber()) {
      VEXO_ROOM_INVALID(" param is not valid");
      break;
    }
    std::string uid = info[0].As<Napi::String>().Utf8Value();
    std::string message = info[1].As<Napi::String>().Utf8Value();
    int32_t config = info[2].As<Napi::Number>().Int32Value();
    OMLog::Printf(kOMLogInfo, "+%s(%d) uid=%s messgae=%zu config=%d",
                  __FUNCTION__, __LINE__, uid.c_str(), message.size(), config);
    int64_t id = record_->m_pRtcRoom->sendUserMessage(
        uid.c_str(), message.c_str(),
        static_cast<vexortc::MessageConfig>(config));
    OMLog::Printf(kOMLogInfo, "-%s(%d), res: %lld ", __FUNCTION__, __LINE__,
                  static_cast<long long>(id));
    ret = 0;
  } while (false);
  OMLog::Printf(kOMLogInfo, "-%s(%d),  ret: %d ", __FUNCTION__, __LINE__, ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoRTCRoom::sendUserBinaryMessage(const Napi::CallbackInfo& info) {
  VEXO_ROOM_ENTRY();
  int64_t res = -1;
  do {
    if (record_->m_pRtcRoom == nullptr) {
      VEXO_ROOM_NO_ROOM();
      break;
    }
    if (!info[0].IsString() || !info[1].IsNumber() || !info[2].IsTypedArray() ||
        !info[3].IsNumber()) {
      VEXO_ROOM_INVALID(" param is not valid");
      break;
    }
    std::string uid = info[0].As<Napi::String>().Utf8Value();
    int32_t length = info[1].As<Napi::Number>().Int32Value();
    VexoRoomOctets octets = VexoRoomViewOctets(info[2]);
    int32_t config = info[3].As<Napi::Number>().Int32Value();
    // The engine reads `length` octets: never more than the view holds.
    if (!VexoRoomLengthFits(length, octets)) {
      VEXO_ROOM_INVALID(" param is not valid");
      break;
    }
    OMLog::Printf(kOMLogInfo, "+%s(%d) uid=%s length=%d message=%d config=%d",
                  __FUNCTION__, __LINE__, uid.c_str(), length, length, config);
    res = record_->m_pRtcRoom->sendUserBinaryMessage(
        uid.c_str(), length, octets.data,
        static_cast<vexortc::MessageConfig>(config));
  } while (false);
  OMLog::Printf(kOMLogInfo, "-%s(%d) res: %lld", __FUNCTION__, __LINE__,
                static_cast<long long>(res));
  return Napi::Number::New(info.Env(), static_cast<double>(res));
}

Napi::Value VexoRTCRoom::sendRoomMessage(const Napi::CallbackInfo& info) {
  VEXO_ROOM_ENTRY();
  int64_t res = -1;
  do {
    if (record_->m_pRtcRoom == nullptr) {
      VEXO_ROOM_NO_ROOM();
      break;
    }
    if (!info[0].IsString()) {
      VEXO_ROOM_INVALID(" param is not valid");
      break;
    }
    std::string message = info[0].As<Napi::String>().Utf8Value();
    OMLog::Printf(kOMLogInfo, "+%s(%d) message=%zu ", __FUNCTION__, __LINE__,
                  message.size());
    res = record_->m_pRtcRoom->sendRoomMessage(message.c_str());
  } while (false);
  OMLog::Printf(kOMLogInfo, "-%s(%d) res: %lld", __FUNCTION__, __LINE__,
                static_cast<long long>(res));
  return Napi::Number::New(info.Env(), static_cast<double>(res));
}

Napi::Value VexoRTCRoom::sendRoomBinaryMessage(const Napi::CallbackInfo& info) {
  VEXO_ROOM_ENTRY();
  int64_t res = -1;
  do {
    if (record_->m_pRtcRoom == nullptr) {
      VEXO_ROOM_NO_ROOM();
      break;
    }
    if (!info[0].IsNumber() || !info[1].IsTypedArray()) {
      VEXO_ROOM_INVALID(" param is not valid");
      break;
    }
    int32_t size = info[0].As<Napi::Number>().Int32Value();
    VexoRoomOctets octets = VexoRoomViewOctets(info[1]);
    if (!VexoRoomLengthFits(size, octets)) {
      VEXO_ROOM_INVALID(" param is not valid");
      break;
    }
    OMLog::Printf(kOMLogInfo, "+%s(%d) size=%d message=%d ", __FUNCTION__,
                  __LINE__, size, size);
    res = record_->m_pRtcRoom->sendRoomBinaryMessage(size, octets.data);
  } while (false);
  OMLog::Printf(kOMLogInfo, "-%s(%d),  res: %lld", __FUNCTION__, __LINE__,
                static_cast<long long>(res));
  return Napi::Number::New(info.Env(), static_cast<double>(res));
}

namespace {

// The destinations of a forwarding configuration, with the texts they point
// into, valid while the object lives.
struct VexoRoomForwardDests {
  std::vector<std::string> room_ids;
  std::vector<std::string> tokens;
  std::vector<vexortc::ForwardStreamInfo> infos;
  vexortc::ForwardStreamConfiguration config;
};

void VexoRoomReadForwardDests(const Napi::Object& object,
                              VexoRoomForwardDests* dests) {
  Napi::Env env = object.Env();
  Napi::Value list = VexoRoomKey(object, "forward_stream_dests");
  uint32_t count = 0;
  if (!list.IsEmpty()) {
    if (list.IsArray()) {
      count = list.As<Napi::Array>().Length();
    } else {
      Napi::TypeError::New(env, "forward_stream_dests is not an array")
          .ThrowAsJavaScriptException();
    }
  }
  dests->room_ids.resize(count);
  dests->tokens.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    Napi::Value element;
    if (VexoRoomReadable(object))
      element = list.As<Napi::Array>().Get(i);
    if (!element.IsEmpty() && !env.IsExceptionPending()) {
      Napi::Object entry = element.As<Napi::Object>();
      dests->room_ids[i] = VexoRoomStringKey(entry, "room_id");
      dests->tokens[i] = VexoRoomStringKey(entry, "token");
    }
  }
  dests->infos.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    dests->infos[i].token = dests->tokens[i].c_str();
    dests->infos[i].room_id = dests->room_ids[i].c_str();
  }
  dests->config.forward_stream_dests = dests->infos.data();
  dests->config.dest_count = static_cast<int>(count);
}

// startForwardStreamToRooms and updateForwardStreamToRooms: the
// destinations object read and handed to the room's `forward`; its result,
// or -1 without a room or for an argument that is not an object.
// `exit_format` is the method's exit line (function, line, result).
Napi::Value VexoRoomForwardMethod(
    const Napi::CallbackInfo& info,
    const VexoRTCRoomRecord& record,
    const char* function,
    int (vexortc::IRTCRoom::*forward)(
        const vexortc::ForwardStreamConfiguration&),
    const char* exit_format) {
  OMLog::Printf(kOMLogInfo, "+%s(%d)", function, __LINE__);
  int ret = -1;
  if (record.m_pRtcRoom == nullptr) {
    OMLog::Printf(kOMLogInfo, "%s(%d), m_pRtcRoom is nullptr", function,
                  __LINE__);
  } else if (!info[0].IsObject()) {
    OMLog::Printf(kOMLogInfo, "%s(%d) param is not valid", function, __LINE__);
  } else {
    VexoRoomForwardDests dests;
    VexoRoomReadForwardDests(info[0].As<Napi::Object>(), &dests);
    ret = (record.m_pRtcRoom->*forward)(dests.config);
  }
  OMLog::Printf(kOMLogInfo, exit_format, function, __LINE__, ret);
  return Napi::Number::New(info.Env(), ret);
}

}  // namespace

Napi::Value VexoRTCRoom::startForwardStreamToRooms(
    const Napi::CallbackInfo& info) {
  return VexoRoomForwardMethod(info, *record_, __FUNCTION__,
                               &vexortc::IRTCRoom::startForwardStreamToRooms,
                               "-%s(%d), ret: %d  ");
}

Napi::Value VexoRTCRoom::updateForwardStreamToRooms(
    const Napi::CallbackInfo& info) {
  return VexoRoomForwardMethod(info, *record_, __FUNCTION__,
                               &vexortc::IRTCRoom::updateForwardStreamToRooms,
                               "-%s(%d), ret: %d ");
}

#define VEXO_ROOM_FORWARD_CONTROL(name)                                     \
  Napi::Value VexoRTCRoom::name(const Napi::CallbackInfo& info) {           \
    VEXO_ROOM_ENTRY();                                                      \
    int ret = -1;                                                           \
    if (record_->m_pRtcRoom == nullptr) {                                   \
      VEXO_ROOM_NO_ROOM();                                                  \
    } else {                                                                \
      record_->m_pRtcRoom->name();                                          \
      ret = 0;                                                              \
    }                                                                       \
    OMLog::Printf(kOMLogInfo, "-%s(%d), ret: %d  ", __FUNCTION__, __LINE__, \
                  ret);                                                     \
    return Napi::Number::New(info.Env(), ret);                              \
  }

VEXO_ROOM_FORWARD_CONTROL(stopForwardStreamToRooms)
VEXO_ROOM_FORWARD_CONTROL(pauseForwardStreamToAllRooms)
VEXO_ROOM_FORWARD_CONTROL(resumeForwardStreamToAllRooms)

#undef VEXO_ROOM_FORWARD_CONTROL

// Range and spatial audio: the room's interface is asked for on every call,
// after the room check; without one the method answers -1.
namespace {

// The range or the spatial audio interface of a room (`get`), or null with
// the line that says why: no room, or no interface (`missing` names it).
template <typename Audio>
Audio* VexoRoomGameAudio(const VexoRTCRoomRecord& record,
                         const char* function,
                         Audio* (vexortc::IRTCRoom::*get)(),
                         const char* missing) {
  if (record.m_pRtcRoom == nullptr) {
    OMLog::Printf(kOMLogInfo, "%s(%d), m_pRtcRoom is nullptr", function,
                  __LINE__);
    return nullptr;
  }
  Audio* audio = (record.m_pRtcRoom->*get)();
  if (audio == nullptr) {
    OMLog::Printf(kOMLogWarning, "%s(%d), %s is nullptr", function, __LINE__,
                  missing);
  }
  return audio;
}

// enableRangeAudio and enableSpatialAudio: the interface, a boolean
// argument handed to `enable`; 0, or -1 without the interface or for an
// argument that is not a boolean. The exit line gives the flag.
template <typename Audio>
Napi::Value VexoRoomEnableGameAudio(const Napi::CallbackInfo& info,
                                    const VexoRTCRoomRecord& record,
                                    const char* function,
                                    Audio* (vexortc::IRTCRoom::*get)(),
                                    const char* missing,
                                    void (Audio::*enable_audio)(bool)) {
  OMLog::Printf(kOMLogInfo, "+%s(%d)", function, __LINE__);
  int ret = -1;
  bool enable = false;
  Audio* audio = VexoRoomGameAudio(record, function, get, missing);
  if (audio == nullptr) {
    // Written by the fetch.
  } else if (!info[0].IsBoolean()) {
    OMLog::Printf(kOMLogInfo, "%s(%d) param is not valid", function, __LINE__);
  } else {
    enable = info[0].As<Napi::Boolean>().Value();
    (audio->*enable_audio)(enable);
    ret = 0;
  }
  OMLog::Printf(kOMLogInfo, "%s(%d)  enable: %d ret: %d", function, __LINE__,
                enable ? 1 : 0, ret);
  return Napi::Number::New(info.Env(), ret);
}

}  // namespace

// The interface of the method, or (the line written) out of its do-while.
#define VEXO_ROOM_RANGE_AUDIO(range)                                          \
  vexortc::IRangeAudio* range =                                               \
      VexoRoomGameAudio(*record_, __FUNCTION__,                               \
                        &vexortc::IRTCRoom::getRangeAudio, "iRangeAudioPtr"); \
  if (range == nullptr)                                                       \
    break;
#define VEXO_ROOM_SPATIAL_AUDIO(spatial)                                       \
  vexortc::ISpatialAudio* spatial =                                            \
      VexoRoomGameAudio(*record_, __FUNCTION__,                                \
                        &vexortc::IRTCRoom::getSpatialAudio, "iSpatialAudio"); \
  if (spatial == nullptr)                                                      \
    break;

Napi::Value VexoRTCRoom::enableRangeAudio(const Napi::CallbackInfo& info) {
  return VexoRoomEnableGameAudio(
      info, *record_, __FUNCTION__, &vexortc::IRTCRoom::getRangeAudio,
      "iRangeAudioPtr", &vexortc::IRangeAudio::enableRangeAudio);
}

Napi::Value VexoRTCRoom::updateReceiveRange(const Napi::CallbackInfo& info) {
  VEXO_ROOM_ENTRY();
  int ret = -1;
  do {
    VEXO_ROOM_RANGE_AUDIO(range)
    if (!info[0].IsObject()) {
      VEXO_ROOM_INVALID(" param is not valid");
      break;
    }
    Napi::Object object = info[0].As<Napi::Object>();
    vexortc::AudioReceiveRange receive_range;
    receive_range.max = VexoRoomIntKey(object, "max");
    receive_range.min = VexoRoomIntKey(object, "min");
    OMLog::Printf(kOMLogInfo, "%s(%d) param is not valid min: %d max: %d",
                  __FUNCTION__, __LINE__, receive_range.min, receive_range.max);
    ret = range->updateReceiveRange(receive_range);
  } while (false);
  OMLog::Printf(kOMLogInfo, "%s(%d)   ret: %d", __FUNCTION__, __LINE__, ret);
  return Napi::Number::New(info.Env(), ret);
}

namespace {

vexortc::SpatialPosition VexoRoomReadPosition(const Napi::Object& object) {
  vexortc::SpatialPosition position;
  position.x = VexoRoomIntKey(object, "x");
  position.y = VexoRoomIntKey(object, "y");
  position.z = VexoRoomIntKey(object, "z");
  return position;
}

vexortc::SpatialVector VexoRoomReadVector(const Napi::Object& object) {
  vexortc::SpatialVector vector;
  vector.x = static_cast<float>(VexoRoomDoubleKey(object, "x"));
  vector.y = static_cast<float>(VexoRoomDoubleKey(object, "y"));
  vector.z = static_cast<float>(VexoRoomDoubleKey(object, "z"));
  return vector;
}

// updateRangePosition and updateSpatialPosition: the interface, the
// position {x, y, z} handed to `update`; its result, or -1 without the
// interface or for an argument that is not an object. `exit_format` is the
// method's exit line (function, line, result).
template <typename Audio>
Napi::Value VexoRoomUpdateGamePosition(
    const Napi::CallbackInfo& info,
    const VexoRTCRoomRecord& record,
    const char* function,
    Audio* (vexortc::IRTCRoom::*get)(),
    const char* missing,
    int (Audio::*update)(const vexortc::SpatialPosition&),
    const char* exit_format) {
  OMLog::Printf(kOMLogInfo, "+%s(%d)", function, __LINE__);
  int ret = -1;
  Audio* audio = VexoRoomGameAudio(record, function, get, missing);
  if (audio == nullptr) {
    // Written by the fetch.
  } else if (!info[0].IsObject()) {
    OMLog::Printf(kOMLogInfo, "%s(%d) param is not valid", function, __LINE__);
  } else {
    vexortc::SpatialPosition position =
        VexoRoomReadPosition(info[0].As<Napi::Object>());
    OMLog::Printf(kOMLogInfo, "%s(%d) param is not valid x: %d y: %d z: %d",
                  function, __LINE__, position.x, position.y, position.z);
    ret = (audio->*update)(position);
  }
  OMLog::Printf(kOMLogInfo, exit_format, function, __LINE__, ret);
  return Napi::Number::New(info.Env(), ret);
}

}  // namespace

Napi::Value VexoRTCRoom::updateRangePosition(const Napi::CallbackInfo& info) {
  return VexoRoomUpdateGamePosition(
      info, *record_, __FUNCTION__, &vexortc::IRTCRoom::getRangeAudio,
      "iRangeAudioPtr", &vexortc::IRangeAudio::updatePosition,
      "%s(%d)  ret: %d");
}

Napi::Value VexoRTCRoom::registerRangeAudioObserver(
    const Napi::CallbackInfo& info) {
  VEXO_ROOM_ENTRY();
  int ret = -1;
  do {
    VEXO_ROOM_RANGE_AUDIO(range)
    if (record_->m_pRtcRoomHandler == nullptr) {
      OMLog::Printf(kOMLogWarning, "%s(%d), rtcroomhandle is nullptr",
                    __FUNCTION__, __LINE__);
      break;
    }
    range->registerRangeAudioObserver(record_->m_pRtcRoomHandler);
    ret = 0;
  } while (false);
  OMLog::Printf(kOMLogInfo, "%s(%d)  ret: %d", __FUNCTION__, __LINE__, ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoRTCRoom::setAttenuationModel(const Napi::CallbackInfo& info) {
  VEXO_ROOM_ENTRY();
  int ret = -1;
  do {
    VEXO_ROOM_RANGE_AUDIO(range)
    if (!info[0].IsNumber() || !info[1].IsNumber()) {
      VEXO_ROOM_INVALID(" param is not valid");
      break;
    }
    int32_t type = info[0].As<Napi::Number>().Int32Value();
    float coefficient =
        static_cast<float>(info[1].As<Napi::Number>().DoubleValue());
    ret = range->setAttenuationModel(type, coefficient);
  } while (false);
  OMLog::Printf(kOMLogInfo, "%s(%d)  ret: %d", __FUNCTION__, __LINE__, ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoRTCRoom::enableSpatialAudio(const Napi::CallbackInfo& info) {
  return VexoRoomEnableGameAudio(
      info, *record_, __FUNCTION__, &vexortc::IRTCRoom::getSpatialAudio,
      "iSpatialAudio", &vexortc::ISpatialAudio::enableSpatialAudio);
}

Napi::Value VexoRTCRoom::updateSpatialPosition(const Napi::CallbackInfo& info) {
  // This method's exit line has no "ret:".
  return VexoRoomUpdateGamePosition(
      info, *record_, __FUNCTION__, &vexortc::IRTCRoom::getSpatialAudio,
      "iSpatialAudio", &vexortc::ISpatialAudio::updatePosition, "%s(%d)  %d");
}

Napi::Value VexoRTCRoom::updateSelfOrientation(const Napi::CallbackInfo& info) {
  VEXO_ROOM_ENTRY();
  int ret = -1;
  do {
    VEXO_ROOM_SPATIAL_AUDIO(spatial)
    if (!info[0].IsObject()) {
      VEXO_ROOM_INVALID(" param is not valid");
      break;
    }
    Napi::Object object = info[0].As<Napi::Object>();
    Napi::Object forward = VexoRoomObjectKey(object, "forward");
    Napi::Object right = VexoRoomObjectKey(object, "right");
    Napi::Object up = VexoRoomObjectKey(object, "up");
    vexortc::SpatialOrientation orientation;
    orientation.forward = VexoRoomReadVector(forward);
    orientation.right = VexoRoomReadVector(right);
    orientation.up = VexoRoomReadVector(up);
    OMLog::Printf(
        kOMLogInfo, "%s(%d) forward-x: %f forward-y: %f forward-z: %f",
        __FUNCTION__, __LINE__, static_cast<double>(orientation.forward.x),
        static_cast<double>(orientation.forward.y),
        static_cast<double>(orientation.forward.z));
    OMLog::Printf(kOMLogInfo, "%s(%d)  right-x: %f right-y: %f right-z: %f",
                  __FUNCTION__, __LINE__,
                  static_cast<double>(orientation.right.x),
                  static_cast<double>(orientation.right.y),
                  static_cast<double>(orientation.right.z));
    ret = spatial->updateSelfOrientation(orientation);
  } while (false);
  OMLog::Printf(kOMLogInfo, "%s(%d)  ret: %d", __FUNCTION__, __LINE__, ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoRTCRoom::disableRemoteOrientation(
    const Napi::CallbackInfo& info) {
  VEXO_ROOM_ENTRY();
  int ret = -1;
  do {
    VEXO_ROOM_SPATIAL_AUDIO(spatial)
    spatial->disableRemoteOrientation();
    ret = 0;
  } while (false);
  OMLog::Printf(kOMLogInfo, "%s(%d)  ret: %d", __FUNCTION__, __LINE__, ret);
  return Napi::Number::New(info.Env(), ret);
}

#undef VEXO_ROOM_RANGE_AUDIO
#undef VEXO_ROOM_SPATIAL_AUDIO
