// The video object's messaging outside rooms: logging in to the messaging
// service, the token and the application server's parameters, a peer's
// online status, and text and binary messages to a peer or to the server;
// and the events that report their outcomes and the messages received.
//
// Tokens, signatures and message contents never reach the add-on log.
#include <string.h>

#include <cstdint>
#include <string>

#include "node/addon/vexo_darevuro.h"
#include "node/bridge/event_object.h"
#include "node/bridge/js_args.h"
#include "node/support/om_log.h"

namespace {

#define VEXO_MESSAGING_INVALID() \
  OMLog::Printf(kOMLogInfo, "%s(%d), Param is invalid", __FUNCTION__, __LINE__)

std::string VexoMessagingText(const char* text) {
  return text != nullptr ? std::string(text) : std::string();
}

// The octets of a binary message: the first `length` octets of the typed
// array's view, in place. False (nothing to send) when the length is
// negative or beyond the view's size in octets, so the engine never reads
// past the view.
bool VexoBinaryMessage(const Napi::Value& array,
                       int32_t length,
                       const uint8_t** octets) {
  Napi::TypedArray view = array.As<Napi::TypedArray>();
  size_t size = view.ByteLength();
  if (length < 0 || static_cast<size_t>(length) > size)
    return false;
  const uint8_t* base = static_cast<const uint8_t*>(view.ArrayBuffer().Data());
  *octets = base != nullptr ? base + view.ByteOffset() : nullptr;
  return true;
}

// A message id of the engine as the method's number: its low 32 bits.
int VexoMessageId(int64_t id) {
  return static_cast<int32_t>(static_cast<uint32_t>(id));
}

}  // namespace

Napi::Value VexoDAREvuro::login(const Napi::CallbackInfo& info) {
  VEXO_JS_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_JS_NO_ENGINE();
  } else if (!info[0].IsString() || !info[1].IsString()) {
    VEXO_MESSAGING_INVALID();
  } else {
    std::string token = vexo_js::String(info[0]);
    std::string user_id = vexo_js::String(info[1]);
    ret = VexoMessageId(m_pDarEvuro->login(token.c_str(), user_id.c_str()));
  }
  OMLog::Printf(kOMLogInfo, "-%s(%d)", __FUNCTION__, __LINE__);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::logout(const Napi::CallbackInfo& info) {
  VEXO_JS_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_JS_NO_ENGINE();
  } else {
    m_pDarEvuro->logout();
    ret = 0;
  }
  OMLog::Printf(kOMLogInfo, "-%s(%d)", __FUNCTION__, __LINE__);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::updateLoginToken(const Napi::CallbackInfo& info) {
  VEXO_JS_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_JS_NO_ENGINE();
  } else if (!info[0].IsString()) {
    VEXO_MESSAGING_INVALID();
  } else {
    std::string token = vexo_js::String(info[0]);
    m_pDarEvuro->updateLoginToken(token.c_str());
    ret = 0;
  }
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::setServerParams(const Napi::CallbackInfo& info) {
  VEXO_JS_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_JS_NO_ENGINE();
  } else if (!info[0].IsString() || !info[1].IsString()) {
    VEXO_MESSAGING_INVALID();
  } else {
    std::string signature = vexo_js::String(info[0]);
    std::string url = vexo_js::String(info[1]);
    m_pDarEvuro->setServerParams(signature.c_str(), url.c_str());
    ret = 0;
  }
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::getPeerOnlineStatus(const Napi::CallbackInfo& info) {
  VEXO_JS_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_JS_NO_ENGINE();
  } else if (!info[0].IsString()) {
    VEXO_MESSAGING_INVALID();
  } else {
    std::string peer = vexo_js::String(info[0]);
    m_pDarEvuro->getPeerOnlineStatus(peer.c_str());
    ret = 0;
  }
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::sendUserMessageOutsideRoom(
    const Napi::CallbackInfo& info) {
  VEXO_JS_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_JS_NO_ENGINE();
  } else if (!info[0].IsString() || !info[1].IsString() ||
             !info[2].IsNumber()) {
    VEXO_MESSAGING_INVALID();
  } else {
    std::string user_id = vexo_js::String(info[0]);
    std::string message = vexo_js::String(info[1]);
    // The message's size, never its text.
    OMLog::Printf(kOMLogInfo, "%s(%d), message: %zu octets", __FUNCTION__,
                  __LINE__, message.size());
    auto config = static_cast<vexortc::MessageConfig>(vexo_js::Int32(info[2]));
    ret = VexoMessageId(m_pDarEvuro->sendUserMessageOutsideRoom(
        user_id.c_str(), message.c_str(), config));
  }
  VEXO_JS_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::sendUserBinaryMessageOutsideRoom(
    const Napi::CallbackInfo& info) {
  VEXO_JS_ENTRY();
  int ret = -1;
  const uint8_t* octets = nullptr;
  if (m_pDarEvuro == nullptr) {
    VEXO_JS_NO_ENGINE();
  } else if (!info[0].IsString() || !info[1].IsNumber() ||
             !info[2].IsTypedArray() || !info[3].IsNumber() ||
             !VexoBinaryMessage(info[2], vexo_js::Int32(info[1]), &octets)) {
    VEXO_MESSAGING_INVALID();
  } else {
    std::string user_id = vexo_js::String(info[0]);
    int32_t length = vexo_js::Int32(info[1]);
    auto config = static_cast<vexortc::MessageConfig>(vexo_js::Int32(info[3]));
    ret = VexoMessageId(m_pDarEvuro->sendUserBinaryMessageOutsideRoom(
        user_id.c_str(), length, octets, config));
  }
  VEXO_JS_EXIT(ret);
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::sendServerMessage(const Napi::CallbackInfo& info) {
  VEXO_JS_ENTRY();
  int ret = -1;
  if (m_pDarEvuro == nullptr) {
    VEXO_JS_NO_ENGINE();
  } else if (!info[0].IsString()) {
    VEXO_MESSAGING_INVALID();
  } else {
    std::string message = vexo_js::String(info[0]);
    ret = VexoMessageId(m_pDarEvuro->sendServerMessage(message.c_str()));
  }
  return Napi::Number::New(info.Env(), ret);
}

Napi::Value VexoDAREvuro::sendServerBinaryMessage(
    const Napi::CallbackInfo& info) {
  VEXO_JS_ENTRY();
  int ret = -1;
  const uint8_t* octets = nullptr;
  if (m_pDarEvuro == nullptr) {
    VEXO_JS_NO_ENGINE();
  } else if (!info[0].IsNumber() || !info[1].IsTypedArray() ||
             !VexoBinaryMessage(info[1], vexo_js::Int32(info[0]), &octets)) {
    VEXO_MESSAGING_INVALID();
  } else {
    int32_t length = vexo_js::Int32(info[0]);
    ret = VexoMessageId(m_pDarEvuro->sendServerBinaryMessage(length, octets));
  }
  return Napi::Number::New(info.Env(), ret);
}

// Events. Each handler copies its texts and octets on the engine's thread,
// queues one closure and writes its exit line "-%s(%d)" whatever the
// hand-over gave.

void VexoDAREvuro::onLoginResult(const char* uid, int error_code, int elapsed) {
  std::string user = VexoMessagingText(uid);
  OMLog::Printf(kOMLogInfo, "+%s(%d) uid:%s error_code=%d lapsed = %d",
                __FUNCTION__, __LINE__, user.c_str(), error_code, elapsed);
  WarnIfDestroying(__FUNCTION__, __LINE__);
  QueueToJavaScript(
      [user, error_code, elapsed](Napi::Env env, Napi::Function cb) {
        OMLog::Printf(kOMLogInfo, "onLoginResult, +callback");
        VexoEventObject event(env, "onLoginResult");
        VexoSetString(event.data(), "uid", user);
        VexoSetNumber(event.data(), "error_code", error_code);
        VexoSetNumber(event.data(), "elapsed", elapsed);
        event.Deliver(cb);
        OMLog::Printf(kOMLogInfo, "onLoginResult, -callback");
      });
  OMLog::Printf(kOMLogInfo, "-%s(%d)", __FUNCTION__, __LINE__);
}

void VexoDAREvuro::onLogout() {
  WarnIfDestroying(__FUNCTION__, __LINE__);
  QueueToJavaScript([](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "onLogout, +callback");
    // "Type" only.
    VexoEventObject event(env, "onLogout", false);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "onLogout, -callback");
  });
  OMLog::Printf(kOMLogInfo, "-%s(%d)", __FUNCTION__, __LINE__);
}

void VexoDAREvuro::onServerParamsSetResult(int error) {
  WarnIfDestroying(__FUNCTION__, __LINE__);
  QueueToJavaScript([error](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "onServerParamsSetResult, +callback");
    VexoEventObject event(env, "onServerParamsSetResult");
    VexoSetNumber(event.data(), "error", error);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "onServerParamsSetResult: error %d, -callback",
                  error);
  });
  OMLog::Printf(kOMLogInfo, "-%s(%d)", __FUNCTION__, __LINE__);
}

void VexoDAREvuro::onGetPeerOnlineStatus(const char* peer_user_id, int status) {
  std::string peer = VexoMessagingText(peer_user_id);
  WarnIfDestroying(__FUNCTION__, __LINE__);
  QueueToJavaScript([peer, status](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "onGetPeeronlineStatus, +callback");
    VexoEventObject event(env, "onGetPeerOnlineStatus");
    VexoSetString(event.data(), "peer_user_id", peer);
    VexoSetNumber(event.data(), "status", status);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "onGetPeeronlineStatus, -callback");
  });
  OMLog::Printf(kOMLogInfo, "-%s(%d)", __FUNCTION__, __LINE__);
}

void VexoDAREvuro::onUserMessageReceivedOutsideRoom(const char* uid,
                                                    const char* message) {
  std::string user = VexoMessagingText(uid);
  std::string text = VexoMessagingText(message);
  WarnIfDestroying(__FUNCTION__, __LINE__);
  QueueToJavaScript([user, text](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "onUserMessageReceivedOutsideRoom, +callback");
    VexoEventObject event(env, "onUserMessageReceivedOutsideRoom");
    VexoSetString(event.data(), "uid", user);
    VexoSetString(event.data(), "message", text);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "onUserMessageReceivedOutsideRoom, -callback");
  });
  OMLog::Printf(kOMLogInfo, "-%s(%d)", __FUNCTION__, __LINE__);
}

void VexoDAREvuro::onUserBinaryMessageReceivedOutsideRoom(
    const char* uid,
    int size,
    const uint8_t* message) {
  std::string user = VexoMessagingText(uid);
  // All `size` octets, zero octets included, become the string; a null
  // message or a negative size gives the empty message.
  std::string octets;
  if (message != nullptr && size > 0)
    octets.assign(reinterpret_cast<const char*>(message),
                  static_cast<size_t>(size));
  WarnIfDestroying(__FUNCTION__, __LINE__);
  QueueToJavaScript([user, octets](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo,
                  "onUserBinaryMessageReceivedOutsideRoom, +callback");
    VexoEventObject event(env, "onUserBinaryMessageReceivedOutsideRoom");
    VexoSetString(event.data(), "uid", user);
    VexoSetString(event.data(), "message", octets);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo,
                  "onUserBinaryMessageReceivedOutsideRoom, -callback");
  });
  OMLog::Printf(kOMLogInfo, "-%s(%d)", __FUNCTION__, __LINE__);
}

void VexoDAREvuro::onUserMessageSendResultOutsideRoom(int64_t msgid,
                                                      int error) {
  // Signed 64-bit: exact up to 2^53 in magnitude, nearest double beyond.
  double id = static_cast<double>(msgid);
  WarnIfDestroying(__FUNCTION__, __LINE__);
  QueueToJavaScript([id, error](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "onUserMessageSendResultOutsideRoom, +callback");
    VexoEventObject event(env, "onUserMessageSendResultOutsideRoom");
    VexoSetNumber(event.data(), "msgid", id);
    VexoSetNumber(event.data(), "error", error);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "onUserMessageSendResultOutsideRoom, -callback");
  });
  OMLog::Printf(kOMLogInfo, "-%s(%d)", __FUNCTION__, __LINE__);
}

void VexoDAREvuro::onServerMessageSendResult(int64_t msgid,
                                             int error,
                                             const vexortc::ServerACKMsg& msg) {
  double id = static_cast<double>(msgid);
  // The acknowledgement as text: up to its first zero octet, within its
  // length.
  std::string ack;
  if (msg.ACKMsg != nullptr && msg.length > 0)
    ack.assign(msg.ACKMsg,
               strnlen(msg.ACKMsg, static_cast<size_t>(msg.length)));
  WarnIfDestroying(__FUNCTION__, __LINE__);
  QueueToJavaScript([id, error, ack](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "onServerMessageSendResult, +callback");
    VexoEventObject event(env, "onServerMessageSendResult");
    VexoSetNumber(event.data(), "msgid", id);
    VexoSetNumber(event.data(), "error", error);
    VexoSetString(event.data(), "message", ack);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "onServerMessageSendResult, -callback");
  });
  OMLog::Printf(kOMLogInfo, "-%s(%d)", __FUNCTION__, __LINE__);
}
