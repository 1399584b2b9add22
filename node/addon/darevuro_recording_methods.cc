// The video object's local recording, speech recognition and encryption
// methods, and the events of the recording and of speech recognition.
//
// For speech recognition the video object itself is the engine's handler.
// No token, secret key or encryption key reaches the add-on log; the
// recording folder does.
#include <cstdint>
#include <string>

#include "node/addon/vexo_darevuro.h"
#include "node/bridge/event_object.h"
#include "node/bridge/js_args.h"
#include "node/support/om_log.h"

namespace {

#define VEXO_RECORDING_INVALID() \
  OMLog::Printf(kOMLogInfo, "%s(%d), Param is invalid", __FUNCTION__, __LINE__)

// A copy of the recording information, null path as "".
struct VexoRecordingInfo {
  std::string file_path;
  double video_codec_type = 0;
  int width = 0;
  int height = 0;

  explicit VexoRecordingInfo(const vexortc::RecordingInfo& info)
      : file_path(info.file_path != nullptr ? info.file_path : ""),
        video_codec_type(static_cast<int>(info.video_codec_type)),
        width(info.width),
        height(info.height) {}
};

// The event's "info" object, set once its own keys are.
void VexoSetRecordingInfo(Napi::Object data, const VexoRecordingInfo& info) {
  Napi::Object object = Napi::Object::New(data.Env());
  VexoSetString(object, "file_path", info.file_path);
  VexoSetNumber(object, "video_codec_type", info.video_codec_type);
  VexoSetNumber(object, "width", info.width);
  VexoSetNumber(object, "height", info.height);
  VexoSetObject(data, "info", object);
}

}  // namespace

Napi::Value VexoDAREvuro::startFileRecording(const Napi::CallbackInfo& info) {
  VEXO_JS_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_JS_NO_ENGINE();
  } else {
    // All three tests first, then the first failure.
    bool index_ok = info[0].IsNumber();
    bool config_ok = info[1].IsObject();
    bool type_ok = info[2].IsNumber();
    bool failed = !index_ok || !config_ok || !type_ok;
    OMLog::Printf(kOMLogInfo, "%s(%d)  %d %d %d ", __FUNCTION__, __LINE__,
                  index_ok, config_ok, type_ok);
    OMLog::Printf(kOMLogInfo, "%s(%d)  %d ", __FUNCTION__, __LINE__, failed);
    if (!index_ok) {
      OMLog::Printf(kOMLogInfo, "%s(%d),  Param is invalid streamIndex",
                    __FUNCTION__, __LINE__);
    } else if (!config_ok) {
      OMLog::Printf(kOMLogInfo, "%s(%d), Param is invalid, reocdingConfig",
                    __FUNCTION__, __LINE__);
    } else if (!type_ok) {
      OMLog::Printf(kOMLogInfo, "%s(%d), recordingType", __FUNCTION__,
                    __LINE__);
    } else {
      auto index = static_cast<vexortc::StreamIndex>(vexo_js::Int32(info[0]));
      Napi::Object object = info[1].As<Napi::Object>();
      std::string dir = vexo_js::StringProperty(object, "dir_path");
      vexortc::RecordingConfig config;
      config.dir_path = dir.c_str();
      config.file_type = static_cast<vexortc::RecordingFileType>(
          vexo_js::Int32Property(object, "file_type"));
      int32_t type = vexo_js::Int32(info[2]);
      OMLog::Printf(kOMLogInfo,
                    "startFileRecording: dir= %s  recodingType= %d "
                    "fileType= %d",
                    dir.c_str(), type, static_cast<int>(config.file_type));
      ret = m_pDarEvuro->startFileRecording(
          index, config, static_cast<vexortc::RecordingType>(type));
    }
  }
  VEXO_JS_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::stopFileRecording(const Napi::CallbackInfo& info) {
  VEXO_JS_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_JS_NO_ENGINE();
  } else if (!info[0].IsNumber()) {
    VEXO_RECORDING_INVALID();
  } else {
    m_pDarEvuro->stopFileRecording(
        static_cast<vexortc::StreamIndex>(vexo_js::Int32(info[0])));
    ret = 0;
  }
  VEXO_JS_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::startASR(const Napi::CallbackInfo& info) {
  VEXO_JS_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_JS_NO_ENGINE();
  } else if (!info[0].IsObject()) {
    VEXO_RECORDING_INVALID();
  } else {
    // No key is tested: a missing one reads empty or 0 (pending error).
    Napi::Object object = info[0].As<Napi::Object>();
    std::string app_id = vexo_js::StringProperty(object, "app_id");
    std::string user_id = vexo_js::StringProperty(object, "user_id");
    int32_t authorization =
        vexo_js::Int32Property(object, "authorization_type");
    std::string token = vexo_js::StringProperty(object, "access_token");
    std::string secret = vexo_js::StringProperty(object, "secret_key");
    std::string cluster = vexo_js::StringProperty(object, "cluster");
    vexortc::RTCASRConfig config;
    config.uid = user_id.c_str();
    config.authorization_type = authorization;
    config.access_token = token.c_str();
    config.secret_key = secret.c_str();
    config.app_id = app_id.c_str();
    config.cluster = cluster.c_str();
    // The engine's refusal of the settings arrives as "onASRError".
    m_pDarEvuro->startASR(config, this);
    ret = 0;
  }
  VEXO_JS_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::stopASR(const Napi::CallbackInfo& info) {
  VEXO_JS_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_JS_NO_ENGINE();
  } else {
    // The engine's answer: -1 where no recognition engine runs, which no
    // event would report otherwise.
    ret = m_pDarEvuro->stopASR();
  }
  VEXO_JS_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::setEncryptInfo(const Napi::CallbackInfo& info) {
  VEXO_JS_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_JS_NO_ENGINE();
  } else if (!info[0].IsNumber() || !info[1].IsString()) {
    VEXO_RECORDING_INVALID();
  } else {
    auto type = static_cast<vexortc::EncryptType>(vexo_js::Int32(info[0]));
    // The key's UTF-8 octets and their count.
    std::string key = vexo_js::String(info[1]);
    m_pDarEvuro->setEncryptInfo(type, key.data(), static_cast<int>(key.size()));
    ret = 0;
  }
  VEXO_JS_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

// Recording events: the handlers write nothing but the destroying warning;
// their closures write at the debug level.

void VexoDAREvuro::onRecordingStateUpdate(
    vexortc::StreamIndex type,
    vexortc::RecordingState state,
    vexortc::RecordingErrorCode error_code,
    vexortc::RecordingInfo info) {
  VexoRecordingInfo copy(info);
  int index = static_cast<int>(type);
  double state_value = static_cast<int>(state);
  double error_value = static_cast<int>(error_code);
  WarnIfDestroying(__FUNCTION__, __LINE__);
  QueueToJavaScript([index, state_value, error_value, copy](Napi::Env env,
                                                            Napi::Function cb) {
    OMLog::Printf(kOMLogDebug, "onRecordingStateUpdate, +callback");
    VexoEventObject event(env, "onRecordingStateUpdate");
    VexoSetNumber(event.data(), "type", index);
    VexoSetNumber(event.data(), "state", state_value);
    VexoSetNumber(event.data(), "error_code", error_value);
    VexoSetRecordingInfo(event.data(), copy);
    event.Deliver(cb);
    OMLog::Printf(kOMLogDebug, "[onRecordingStateUpdate], -callback");
  });
}

void VexoDAREvuro::onRecordingProgressUpdate(vexortc::StreamIndex type,
                                             vexortc::RecordingProgress process,
                                             vexortc::RecordingInfo info) {
  VexoRecordingInfo copy(info);
  int index = static_cast<int>(type);
  // Unsigned 64-bit: exact up to 2^53, nearest double beyond.
  double duration = static_cast<double>(process.duration);
  double file_size = static_cast<double>(process.file_size);
  WarnIfDestroying(__FUNCTION__, __LINE__);
  QueueToJavaScript(
      [index, duration, file_size, copy](Napi::Env env, Napi::Function cb) {
        OMLog::Printf(kOMLogDebug, "onRecordingProgressUpdate, +callback");
        VexoEventObject event(env, "onRecordingProgressUpdate");
        VexoSetNumber(event.data(), "type", index);
        Napi::Object progress = Napi::Object::New(env);
        VexoSetNumber(progress, "duration", duration);
        VexoSetNumber(progress, "file_size", file_size);
        // "process", not "progress".
        VexoSetObject(event.data(), "process", progress);
        OMLog::Printf(kOMLogDebug, "onRecordingProgressUpdate, +callback %s",
                      copy.file_path.c_str());
        VexoSetRecordingInfo(event.data(), copy);
        event.Deliver(cb);
        OMLog::Printf(kOMLogDebug, "[onRecordingProgressUpdate], -callback");
      });
}

// Speech recognition events, on the recognition service's threads (or the
// caller's, for a refused start).

void VexoDAREvuro::onSuccess() {
  WarnIfDestroying(__FUNCTION__, __LINE__);
  QueueToJavaScript([](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "onASRSuccess, +callback");
    // "Type" only.
    VexoEventObject event(env, "onASRSuccess", false);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "onASRSuccess, -callback");
  });
  OMLog::Printf(kOMLogInfo, "-%s(%d)", __FUNCTION__, __LINE__);
}

void VexoDAREvuro::onMessage(const char* message) {
  std::string text = message != nullptr ? message : "";
  WarnIfDestroying(__FUNCTION__, __LINE__);
  QueueToJavaScript([text](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "onMessage, +callback");
    VexoEventObject event(env, "onMessage");
    VexoSetString(event.data(), "message", text);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "onMessage, -callback");
  });
  OMLog::Printf(kOMLogInfo, "-%s(%d)", __FUNCTION__, __LINE__);
}

void VexoDAREvuro::onError(int error_code, const char* error_message) {
  std::string text = error_message != nullptr ? error_message : "";
  WarnIfDestroying(__FUNCTION__, __LINE__);
  QueueToJavaScript([error_code, text](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "onASRError, +callback");
    VexoEventObject event(env, "onASRError");
    VexoSetNumber(event.data(), "error_code", error_code);
    VexoSetString(event.data(), "error_message", text);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "onASRError, -callback");
  });
  OMLog::Printf(kOMLogInfo, "-%s(%d)", __FUNCTION__, __LINE__);
}
