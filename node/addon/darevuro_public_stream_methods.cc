// The video object's public streams (a mix of a room's streams published
// under a stream id: push, layout updates, stop, play) and single-stream
// pushes to a CDN, with their events. buildPublicStream turns the
// JavaScript description of a public stream into the framework's parameter
// object for one engine call.
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "node/addon/vexo_darevuro.h"
#include "node/bridge/event_object.h"
#include "node/bridge/js_args.h"
#include "node/support/om_log.h"
#include "vexortc/vexo_rtc_public_stream.h"

namespace {

const char kVexoStartPublicStream[] = "startPushPublicStream";
const char kVexoUpdatePublicStream[] = "updatePublicStreamParam";
// The canvas colour and the layout mode of every public stream.
const char kVexoPublicStreamBackground[] = "0x000000";
constexpr int32_t kVexoPublicStreamLayoutMode = 2;

#define VEXO_PUBLIC_INVALID() \
  OMLog::Printf(kOMLogInfo, "%s(%d), Param is invalid", __FUNCTION__, __LINE__)

// A region text: taken only when the value is a string; anything else,
// a missing key included, is the empty text without an error.
std::string VexoRegionText(const Napi::Object& region, const char* key) {
  Napi::Value value = vexo_js::Property(region, key);
  if (value.IsEmpty() || !value.IsString())
    return std::string();
  return vexo_js::String(value);
}

std::string VexoPublicText(const char* text) {
  return text != nullptr ? std::string(text) : std::string();
}

// The methods whose one argument is a public stream id, handed to the
// engine's `call`: entry and exit lines; the engine's result, or -1
// without an engine or for an id that is not a string.
Napi::Value VexoStreamIdMethod(const Napi::CallbackInfo& info,
                               vexortc::IDAREvuro* engine,
                               const char* method,
                               int (vexortc::IDAREvuro::*call)(const char*)) {
  OMLog::Printf(kOMLogInfo, "+%s(%d)", method, __LINE__);
  int ret = -1;
  if (engine == nullptr) {
    OMLog::Printf(kOMLogInfo, "%s(%d), m_pDarEvuro is nullptr", method,
                  __LINE__);
  } else if (!info[0].IsString()) {
    OMLog::Printf(kOMLogInfo, "%s(%d), Param is invalid", method, __LINE__);
  } else {
    std::string stream_id = vexo_js::String(info[0]);
    ret = (engine->*call)(stream_id.c_str());
  }
  OMLog::Printf(kOMLogInfo, "-%s(%d), ret: %d", method, __LINE__, ret);
  return Napi::Number::New(info.Env(), ret);
}

}  // namespace

int VexoDAREvuro::buildPublicStream(const std::string& stream_id,
                                    const Napi::Value& public_stream,
                                    const char* mode) {
  std::unique_ptr<vexortc::IPublicStreamParam> param(createPublicStreamParam());
  if (!param) {
    OMLog::Printf(kOMLogError, "%s(%d), createPublicStreamParam failed",
                  __FUNCTION__, __LINE__);
    return -1;
  }
  // Keys are not tested: a missing or mistyped one leaves a pending error,
  // and it and every later read are 0 or empty.
  Napi::Object object = public_stream.As<Napi::Object>();
  std::string image = vexo_js::StringProperty(object, "background_image_uri");
  int32_t interpolation = vexo_js::Int32Property(object, "mode");
  std::string room_id = vexo_js::StringProperty(object, "room_id");
  param->setRoomId(room_id.c_str());
  param->setBackgroundImage(image.c_str());
  param->setInterpolationMode(interpolation);

  Napi::Object audio =
      vexo_js::Property(object, "audio_param").As<Napi::Object>();
  vexortc::PublicStreamAudioConfig audio_config;
  audio_config.sampleRate = vexo_js::Int32Property(audio, "sample_rate");
  audio_config.channels = vexo_js::Int32Property(audio, "channel_num");
  audio_config.bitrate = vexo_js::Int32Property(audio, "bitrate_kbps");
  param->setAudioConfig(&audio_config);

  Napi::Object video =
      vexo_js::Property(object, "video_param").As<Napi::Object>();
  vexortc::PublicStreamVideoConfig video_config;
  video_config.width = vexo_js::Int32Property(video, "width");
  video_config.height = vexo_js::Int32Property(video, "height");
  video_config.fps = vexo_js::Int32Property(video, "fps");
  // Spelled so by the JavaScript API.
  video_config.bitrate = vexo_js::Int32Property(video, "bitrate_kpbs");
  param->setVideoConfig(&video_config);

  vexo_js::ObjectList regions(object, "layout_regions");
  uint32_t count = regions.Count();
  std::vector<vexortc::PublicStreamRegion> records(count);
  // The texts first, then the records that point at them.
  std::vector<std::string> user_ids, room_ids, images;
  user_ids.reserve(count);
  room_ids.reserve(count);
  images.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    Napi::Object region = regions.At(i);
    bool readable = !region.IsEmpty();
    user_ids.push_back(readable ? VexoRegionText(region, "user_id") : "");
    room_ids.push_back(readable ? VexoRegionText(region, "room_id") : "");
    images.push_back(readable ? VexoRegionText(region, "alternate_image_uri")
                              : "");
  }
  auto log_regions = [&] {
    OMLog::Printf(kOMLogInfo,
                  "layout_regions\xef\xbc\x9a%p, roomId: %s  uesrId: %s",
                  static_cast<void*>(records.data()), room_ids[0].c_str(),
                  user_ids[0].c_str());
  };
  for (uint32_t i = 0; i < count; ++i) {
    vexortc::PublicStreamRegion& record = records[i];
    record.userId = user_ids[i].c_str();
    record.roomId = room_ids[i].c_str();
    record.alternateImage = images[i].c_str();
    log_regions();
    Napi::Object region = regions.At(i);
    if (region.IsEmpty())
      continue;
    record.x = vexo_js::FloatProperty(region, "x");
    record.y = vexo_js::FloatProperty(region, "y");
    record.width = vexo_js::FloatProperty(region, "width");
    record.height = vexo_js::FloatProperty(region, "height");
    record.alpha = vexo_js::FloatProperty(region, "alpha");
    record.zOrder = vexo_js::Int32Property(region, "z_order");
    record.streamType = vexo_js::Int32Property(region, "stream_type");
    record.mediaType = vexo_js::Int32Property(region, "media_type");
    record.renderMode = vexo_js::Int32Property(region, "render_mode");
    Napi::Object crop =
        vexo_js::Property(region, "source_crop").As<Napi::Object>();
    record.sourceCrop.locationX = vexo_js::FloatProperty(crop, "LocationX");
    record.sourceCrop.locationY = vexo_js::FloatProperty(crop, "LocationY");
    record.sourceCrop.widthProportion =
        vexo_js::FloatProperty(crop, "WidthProportion");
    record.sourceCrop.heightProportion =
        vexo_js::FloatProperty(crop, "HeightProportion");
  }
  if (count > 0)
    log_regions();
  param->setLayout(records.data(), static_cast<int32_t>(count),
                   kVexoPublicStreamBackground, kVexoPublicStreamLayoutMode);
  if (count > 0)
    log_regions();
  OMLog::Printf(kOMLogInfo, "region bg: %s", kVexoPublicStreamBackground);

  int ret = -1;
  if (strcmp(mode, kVexoStartPublicStream) == 0) {
    vexortc::PublicStreamRegion first = param->getRegion(0);
    OMLog::Printf(kOMLogInfo, "+%s(%d) roomId: %s  uesrId: %s",
                  "buildPublicStream", __LINE__,
                  VexoPublicText(first.roomId).c_str(),
                  VexoPublicText(first.userId).c_str());
    ret = m_pDarEvuro->startPushPublicStream(stream_id.c_str(), param.get());
  } else if (strcmp(mode, kVexoUpdatePublicStream) == 0) {
    ret = m_pDarEvuro->updatePublicStreamParam(stream_id.c_str(), param.get());
  }
  return ret;
}

Napi::Value VexoDAREvuro::startPushPublicStream(
    const Napi::CallbackInfo& info) {
  VEXO_JS_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_JS_NO_ENGINE();
  } else if (!info[0].IsString() || !info[1].IsObject()) {
    VEXO_PUBLIC_INVALID();
  } else {
    ret = buildPublicStream(vexo_js::String(info[0]), info[1],
                            kVexoStartPublicStream);
  }
  VEXO_JS_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::updatePublicStreamParam(
    const Napi::CallbackInfo& info) {
  VEXO_JS_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_JS_NO_ENGINE();
  } else if (!info[0].IsString() || !info[1].IsObject()) {
    VEXO_PUBLIC_INVALID();
  } else {
    ret = buildPublicStream(vexo_js::String(info[0]), info[1],
                            kVexoUpdatePublicStream);
  }
  VEXO_JS_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::stopPushPublicStream(const Napi::CallbackInfo& info) {
  return VexoStreamIdMethod(info, m_pDarEvuro, __FUNCTION__,
                            &vexortc::IDAREvuro::stopPushPublicStream);
}

Napi::Value VexoDAREvuro::startPlayPublicStream(
    const Napi::CallbackInfo& info) {
  return VexoStreamIdMethod(info, m_pDarEvuro, __FUNCTION__,
                            &vexortc::IDAREvuro::startPlayPublicStream);
}

Napi::Value VexoDAREvuro::stopPlayPublicStream(const Napi::CallbackInfo& info) {
  return VexoStreamIdMethod(info, m_pDarEvuro, __FUNCTION__,
                            &vexortc::IDAREvuro::stopPlayPublicStream);
}

Napi::Value VexoDAREvuro::startPushSingleStreamToCDN(
    const Napi::CallbackInfo& info) {
  VEXO_JS_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_JS_NO_ENGINE();
  } else if (!info[0].IsString()) {
    OMLog::Printf(kOMLogInfo, "%s(%d), Param is invalid, task_id", __FUNCTION__,
                  __LINE__);
  } else if (!info[1].IsObject()) {
    OMLog::Printf(kOMLogInfo, "%s(%d), Param is invalid, params", __FUNCTION__,
                  __LINE__);
  } else {
    std::string task_id = vexo_js::String(info[0]);
    Napi::Object object = info[1].As<Napi::Object>();
    std::string room_id = vexo_js::StringProperty(object, "room_id");
    std::string uri = vexo_js::StringProperty(object, "uri");
    std::string user_id = vexo_js::StringProperty(object, "user_id");
    bool screen = vexo_js::BoolProperty(object, "is_screen_stream");
    vexortc::PushSingleStreamParam param;
    param.room_id = room_id.c_str();
    param.user_id = user_id.c_str();
    param.uri = uri.c_str();
    param.is_screen_stream = screen;
    // The outcome arrives as "onStreamPushEvent".
    m_pDarEvuro->startPushSingleStreamToCDN(task_id.c_str(), param, this);
    ret = 0;
  }
  VEXO_JS_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::stopPushStreamToCDN(const Napi::CallbackInfo& info) {
  VEXO_JS_ENTRY();
  // Read before the engine test; not tested.
  std::string task_id = vexo_js::String(info[0]);
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_JS_NO_ENGINE();
  } else {
    m_pDarEvuro->stopPushStreamToCDN(task_id.c_str());
    ret = 0;
  }
  VEXO_JS_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

// Events of public streams: entry and plain exit lines around the
// hand-over; their closures write at the information level.

void VexoDAREvuro::onPlayPublicStreamResult(const char* public_stream_id,
                                            int error_code) {
  OMLog::Printf(kOMLogInfo, "+%s(%d)", __FUNCTION__, __LINE__);
  WarnIfDestroying(__FUNCTION__, __LINE__);
  std::string stream = VexoPublicText(public_stream_id);
  QueueToJavaScript([stream, error_code](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo,
                  "onPlayPublicStreamResult, +callback, public_stream_id: %s, "
                  "errorCode: %d",
                  stream.c_str(), error_code);
    VexoEventObject event(env, "onPlayPublicStreamResult");
    VexoSetString(event.data(), "public_stream_id", stream);
    VexoSetNumber(event.data(), "error_code", error_code);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "onPlayPublicStreamResult, -callback");
  });
  OMLog::Printf(kOMLogInfo, "-%s(%d)", __FUNCTION__, __LINE__);
}

void VexoDAREvuro::onPublicStreamSEIMessageReceived(
    const char* public_stream_id,
    const uint8_t* message,
    int length) {
  OMLog::Printf(kOMLogInfo, "+%s(%d)", __FUNCTION__, __LINE__);
  WarnIfDestroying(__FUNCTION__, __LINE__);
  std::string stream = VexoPublicText(public_stream_id);
  // All octets, zero octets included; a negative length gives the empty
  // message.
  std::string octets;
  if (message != nullptr && length > 0)
    octets.assign(reinterpret_cast<const char*>(message),
                  static_cast<size_t>(length));
  QueueToJavaScript([stream, octets](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "onPublicStreamSEIMessageReceived, +callback");
    VexoEventObject event(env, "onPublicStreamSEIMessageReceived");
    VexoSetString(event.data(), "public_stream_id", stream);
    VexoSetString(event.data(), "message", octets);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "onPublicStreamSEIMessageReceived, -callback");
  });
  OMLog::Printf(kOMLogInfo, "-%s(%d)", __FUNCTION__, __LINE__);
}

void VexoDAREvuro::onFirstPublicStreamVideoFrameDecoded(
    const char* public_stream_id,
    const vexortc::VideoFrameInfo& info) {
  OMLog::Printf(kOMLogInfo, "+%s(%d)", __FUNCTION__, __LINE__);
  WarnIfDestroying(__FUNCTION__, __LINE__);
  std::string stream = VexoPublicText(public_stream_id);
  int width = info.width;
  int height = info.height;
  int rotation = static_cast<int>(info.rotation);
  QueueToJavaScript(
      [stream, width, height, rotation](Napi::Env env, Napi::Function cb) {
        OMLog::Printf(kOMLogInfo,
                      "onFirstPublicStreamVideoFrameDecoded, +callback");
        VexoEventObject event(env, "onFirstPublicStreamVideoFrameDecoded");
        VexoSetString(event.data(), "public_stream_id", stream);
        // Attached while empty, then filled.
        Napi::Object frame = Napi::Object::New(env);
        VexoSetObject(event.data(), "video_frame_info", frame);
        VexoSetNumber(frame, "width", width);
        VexoSetNumber(frame, "height", height);
        VexoSetNumber(frame, "rotation", rotation);
        event.Deliver(cb);
        OMLog::Printf(kOMLogInfo,
                      "onFirstPublicStreamVideoFrameDecoded, -callback");
      });
  OMLog::Printf(kOMLogInfo, "-%s(%d)", __FUNCTION__, __LINE__);
}

void VexoDAREvuro::onPushPublicStreamResult(const char* room_id,
                                            const char* public_stream_id,
                                            int error_code) {
  OMLog::Printf(kOMLogInfo, "+%s(%d)", __FUNCTION__, __LINE__);
  WarnIfDestroying(__FUNCTION__, __LINE__);
  std::string room = VexoPublicText(room_id);
  std::string stream = VexoPublicText(public_stream_id);
  QueueToJavaScript(
      [room, stream, error_code](Napi::Env env, Napi::Function cb) {
        OMLog::Printf(kOMLogInfo,
                      "onPushPublicStreamResult, +callback,publicStreamId: %s, "
                      "error_code: %d",
                      stream.c_str(), error_code);
        VexoEventObject event(env, "onPushPublicStreamResult");
        VexoSetString(event.data(), "room_id", room);
        VexoSetString(event.data(), "public_stream_id", stream);
        VexoSetNumber(event.data(), "error_code", error_code);
        event.Deliver(cb);
        OMLog::Printf(kOMLogInfo, "onPushPublicStreamResult, -callback");
      });
  OMLog::Printf(kOMLogInfo, "-%s(%d)", __FUNCTION__, __LINE__);
}

void VexoDAREvuro::onFirstPublicStreamAudioFrame(const char* public_stream_id) {
  OMLog::Printf(kOMLogInfo, "+%s(%d)", __FUNCTION__, __LINE__);
  WarnIfDestroying(__FUNCTION__, __LINE__);
  std::string stream = VexoPublicText(public_stream_id);
  QueueToJavaScript([stream](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "onFirstPublicStreamAudioFrame, +callback");
    VexoEventObject event(env, "onFirstPublicStreamAudioFrame");
    VexoSetString(event.data(), "public_stream_id", stream);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "onFirstPublicStreamAudioFrame, -callback");
  });
  OMLog::Printf(kOMLogInfo, "-%s(%d)", __FUNCTION__, __LINE__);
}

void VexoDAREvuro::onStreamPushEvent(vexortc::SingleStreamPushEvent event,
                                     const char* task_id,
                                     int error) {
  std::string task = VexoPublicText(task_id);
  // The event never negative; the error signed.
  double event_value =
      static_cast<double>(static_cast<uint32_t>(static_cast<int>(event)));
  WarnIfDestroying(__FUNCTION__, __LINE__);
  QueueToJavaScript(
      [event_value, task, error](Napi::Env env, Napi::Function cb) {
        OMLog::Printf(kOMLogDebug, "onStreamPushEvent, +callback");
        VexoEventObject object(env, "onStreamPushEvent");
        VexoSetNumber(object.data(), "event", event_value);
        VexoSetString(object.data(), "task_id", task);
        VexoSetNumber(object.data(), "error", error);
        object.Deliver(cb);
        OMLog::Printf(kOMLogDebug, "[onStreamPushEvent], -callback");
      });
}
