// The video object's live transcoding methods: the engine mixes streams of
// a room into one stream and pushes it to an address. One JavaScript object
// describes the task; buildLiveTranscodeParam turns it into the framework's
// parameter object for one engine call. The video object is the task's
// observer, and its events reach JavaScript as "onStreamMixingEvent".
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "node/addon/vexo_darevuro.h"
#include "node/bridge/event_object.h"
#include "node/bridge/js_args.h"
#include "node/support/om_log.h"
#include "vexortc/vexo_rtc_transcoder_param.h"

namespace {

const char kVexoStartTranscoding[] = "StartLiveTranscoding";
const char kVexoUpdateTranscoding[] = "UpdateLiveTranscoding";

// An enumeration without negative members, as the unsigned number it is.
template <typename Enum>
double VexoTranscodingUnsigned(Enum value) {
  return static_cast<double>(static_cast<uint32_t>(static_cast<int>(value)));
}

}  // namespace

void VexoDAREvuro::buildLiveTranscodeParam(const std::string& task_id,
                                           const Napi::Value& transcoding,
                                           const char* mode) {
  std::unique_ptr<vexortc::ITranscoderParam> param(createTranscoderParam());
  if (!param) {
    OMLog::Printf(kOMLogError, "%s(%d), createTranscoderParam failed",
                  __FUNCTION__, __LINE__);
    return;
  }
  // No key is tested: a missing or mistyped one leaves a pending error and
  // it and every later read are 0, false or empty.
  Napi::Object object = transcoding.As<Napi::Object>();
  std::string room_id = vexo_js::StringProperty(object, "room_id");
  std::string user_id = vexo_js::StringProperty(object, "user_id");
  std::string uri = vexo_js::StringProperty(object, "uri");
  param->setRoomId(room_id.c_str());
  param->setUserId(user_id.c_str());
  param->setUrl(uri.c_str());

  Napi::Object audio =
      vexo_js::Property(object, "audio_param").As<Napi::Object>();
  vexortc::TranscodingAudioConfig audio_config;
  audio_config.sampleRate = vexo_js::Int32Property(audio, "i32_sample_rate");
  audio_config.channels = vexo_js::Int32Property(audio, "i32_channel_num");
  audio_config.kBitRate = vexo_js::Int32Property(audio, "i32_bitrate_kbps");
  audio_config.profile = vexo_js::Int32Property(audio, "audio_codec_profile");
  param->setAudioConfig(&audio_config);

  Napi::Object video =
      vexo_js::Property(object, "video_param").As<Napi::Object>();
  vexortc::TranscodingVideoConfig video_config;
  video_config.width = vexo_js::Int32Property(video, "i32_width");
  video_config.height = vexo_js::Int32Property(video, "i32_height");
  video_config.fps = vexo_js::Int32Property(video, "i32_fps");
  video_config.gop = vexo_js::Int32Property(video, "i32_gop");
  video_config.kBitRate = vexo_js::Int32Property(video, "i32_bitrate_kbps");
  video_config.codec = vexo_js::Int32Property(video, "video_codec_profile");
  video_config.lowLatency = vexo_js::BoolProperty(video, "lowLatency");
  param->setVideoConfig(&video_config);

  std::string app_data = vexo_js::StringProperty(object, "app_data");
  std::string background = vexo_js::StringProperty(object, "background_color");

  // The regions: their texts first, then the records that point at them,
  // so no record points into a list that still grows. A list that cannot
  // be read gives no region.
  vexo_js::ObjectList regions(object, "layout_regions");
  uint32_t count = regions.Count();
  std::vector<vexortc::TranscoderLayoutRegion> records(count);
  std::vector<std::string> user_ids;
  std::vector<std::string> room_ids;
  user_ids.reserve(count);
  room_ids.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    Napi::Object region = regions.At(i);
    user_ids.push_back(region.IsEmpty()
                           ? std::string()
                           : vexo_js::StringProperty(region, "region_id"));
    room_ids.push_back(region.IsEmpty()
                           ? std::string()
                           : vexo_js::StringProperty(region, "room_id"));
  }
  for (uint32_t i = 0; i < count; ++i) {
    vexortc::TranscoderLayoutRegion& record = records[i];
    record.uid = user_ids[i].c_str();
    record.roomId = room_ids[i].c_str();
    Napi::Object region = regions.At(i);
    if (region.IsEmpty())
      continue;
    record.x = vexo_js::FloatProperty(region, "x");
    record.y = vexo_js::FloatProperty(region, "y");
    record.width = vexo_js::FloatProperty(region, "width");
    record.height = vexo_js::FloatProperty(region, "height");
    record.alpha = vexo_js::FloatProperty(region, "alpha");
    record.zOrder = vexo_js::Int32Property(region, "i32_z_order");
    record.screenStream = vexo_js::BoolProperty(region, "screen_stream");
    record.localUser = vexo_js::BoolProperty(region, "local_user");
    record.contentControl = vexo_js::Int32Property(region, "content_control");
    record.renderMode = vexo_js::Int32Property(region, "render_mode");
  }
  param->setLayout(records.data(), static_cast<int32_t>(count),
                   background.c_str(), app_data.c_str());
  OMLog::Printf(kOMLogInfo, "region bg: %s", background.c_str());

  if (strcmp(mode, kVexoStartTranscoding) == 0)
    m_pDarEvuro->startLiveTranscoding(task_id.c_str(), param.get(), this);
  else if (strcmp(mode, kVexoUpdateTranscoding) == 0)
    m_pDarEvuro->updateLiveTranscoding(task_id.c_str(), param.get());
}

Napi::Value VexoDAREvuro::startLiveTranscoding(const Napi::CallbackInfo& info) {
  VEXO_JS_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_JS_NO_ENGINE();
  } else if (!info[0].IsString()) {
    OMLog::Printf(kOMLogInfo, "%s(%d), Param is invalid, task_id", __FUNCTION__,
                  __LINE__);
  } else if (!info[1].IsObject()) {
    OMLog::Printf(kOMLogInfo, "%s(%d), Param is invalid, paras", __FUNCTION__,
                  __LINE__);
  } else {
    // The engine's verdict arrives as "onStreamMixingEvent".
    buildLiveTranscodeParam(vexo_js::String(info[0]), info[1],
                            kVexoStartTranscoding);
    ret = 0;
  }
  VEXO_JS_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::updateLiveTranscoding(
    const Napi::CallbackInfo& info) {
  VEXO_JS_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_JS_NO_ENGINE();
  } else if (!info[1].IsObject()) {
    OMLog::Printf(kOMLogInfo, "%s(%d), Param is invalid", __FUNCTION__,
                  __LINE__);
  } else {
    // The task id is not tested: one that is not a string leaves a pending
    // error and names the empty task.
    buildLiveTranscodeParam(vexo_js::String(info[0]), info[1],
                            kVexoUpdateTranscoding);
    ret = 0;
  }
  VEXO_JS_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::stopLiveTranscoding(const Napi::CallbackInfo& info) {
  VEXO_JS_ENTRY();
  // Read before the engine test: not tested, a task id that is not a
  // string leaves a pending error.
  std::string task_id = vexo_js::String(info[0]);
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_JS_NO_ENGINE();
  } else {
    m_pDarEvuro->stopLiveTranscoding(task_id.c_str());
    ret = 0;
  }
  VEXO_JS_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

void VexoDAREvuro::onStreamMixingEvent(vexortc::StreamMixingEvent event,
                                       const char* task_id,
                                       vexortc::StreamMixingErrorCode error,
                                       vexortc::StreamMixingType mix_type) {
  std::string task = task_id != nullptr ? task_id : "";
  double event_value = VexoTranscodingUnsigned(event);
  double error_value = VexoTranscodingUnsigned(error);
  double type_value = VexoTranscodingUnsigned(mix_type);
  WarnIfDestroying(__FUNCTION__, __LINE__);
  QueueToJavaScript([task, event_value, error_value, type_value](
                        Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogDebug, "onStreamMixingEvent, +callback");
    VexoEventObject object(env, "onStreamMixingEvent");
    VexoSetNumber(object.data(), "event", event_value);
    VexoSetString(object.data(), "task_id", task);
    VexoSetNumber(object.data(), "error", error_value);
    VexoSetNumber(object.data(), "mix_type", type_value);
    object.Deliver(cb);
    OMLog::Printf(kOMLogDebug, "[onStreamMixingEvent], -callback");
  });
}
