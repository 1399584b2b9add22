#include "node/addon/vexo_rtc_room_event_handler.h"

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "node/bridge/event_object.h"
#include "node/support/om_log.h"

namespace {

// Room event closures made and not yet destroyed.
std::atomic<int> g_vexo_room_live_closures{0};

// One room event on its way to the JavaScript thread.
struct VexoRoomEventClosure {
  explicit VexoRoomEventClosure(
      std::function<void(Napi::Env, Napi::Function)> f)
      : deliver(std::move(f)) {
    ++g_vexo_room_live_closures;
  }
  ~VexoRoomEventClosure() { --g_vexo_room_live_closures; }
  std::function<void(Napi::Env, Napi::Function)> deliver;
};

// An engine text as an owned string; null is the empty string.
std::string VexoRoomText(const char* text) {
  return text != nullptr ? std::string(text) : std::string();
}

// Exactly `size` octets of a binary message (none for a size of 0 or less).
std::string VexoRoomOctets(const uint8_t* data, int size) {
  if (data == nullptr || size <= 0)
    return std::string();
  return std::string(reinterpret_cast<const char*>(data),
                     static_cast<size_t>(size));
}

// An enumeration without negative members, as the unsigned number it is.
template <typename Enum>
double VexoRoomUnsigned(Enum value) {
  return static_cast<double>(static_cast<uint32_t>(static_cast<int>(value)));
}

// The 21 keys of room statistics (onLeaveRoom, onRoomStats) on `object`.
void VexoRoomSetRoomStats(Napi::Object object, const vexortc::RtcRoomStats& s) {
  VexoSetNumber(object, "txLostrate", s.tx_lostrate);
  VexoSetNumber(object, "rxLostrate", s.rx_lostrate);
  VexoSetNumber(object, "rtt", s.rtt);
  VexoSetNumber(object, "duration", s.duration);
  VexoSetNumber(object, "tx_bytes", s.tx_bytes);
  VexoSetNumber(object, "rx_bytes", s.rx_bytes);
  VexoSetNumber(object, "tx_kbitrate", s.tx_kbitrate);
  VexoSetNumber(object, "rx_kbitrate", s.rx_kbitrate);
  VexoSetNumber(object, "rx_audio_kbitrate", s.rx_audio_kbitrate);
  VexoSetNumber(object, "tx_audio_kbitrate", s.tx_audio_kbitrate);
  VexoSetNumber(object, "rx_video_kbitrate", s.rx_video_kbitrate);
  VexoSetNumber(object, "tx_video_kbitrate", s.tx_video_kbitrate);
  VexoSetNumber(object, "rx_screen_kbitrate", s.rx_screen_kbitrate);
  VexoSetNumber(object, "tx_screen_kbitrate", s.tx_screen_kbitrate);
  VexoSetNumber(object, "user_count", s.user_count);
  VexoSetNumber(object, "cpu_app_usage", s.cpu_app_usage);
  VexoSetNumber(object, "cpu_total_usage", s.cpu_total_usage);
  VexoSetNumber(object, "tx_jitter", s.tx_jitter);
  VexoSetNumber(object, "rx_jitter", s.rx_jitter);
  VexoSetNumber(object, "tx_cellular_kbitrate", s.tx_cellular_kbitrate);
  VexoSetNumber(object, "rx_cellular_kbitrate", s.rx_cellular_kbitrate);
}

// One network-quality entry: "uid", then the numbers in alphabetical order.
void VexoRoomSetQuality(Napi::Object object,
                        const std::string& uid,
                        const vexortc::NetworkQualityStats& q) {
  VexoSetString(object, "uid", uid);
  VexoSetNumber(object, "fraction_lost", q.fraction_lost);
  VexoSetNumber(object, "rtt", q.rtt);
  VexoSetNumber(object, "rx_quality", static_cast<int>(q.rx_quality));
  VexoSetNumber(object, "total_bandwidth", q.total_bandwidth);
  VexoSetNumber(object, "tx_quality", static_cast<int>(q.tx_quality));
}

// The shared closure of the four user/stream events that carry room id,
// user id, state and extra information.
std::function<void(Napi::Env, Napi::Function)> VexoRoomStateClosure(
    const char* type,
    std::string room,
    std::string uid,
    int state,
    std::string extra) {
  return [type, room, uid, state, extra](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "%s, +callback", type);
    VexoEventObject event(env, type);
    Napi::Object fields = event.data();
    VexoSetString(fields, "room_id", room);
    VexoSetString(fields, "uid", uid);
    VexoSetNumber(fields, "state", state);
    VexoSetString(fields, "extra_info", extra);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "%s, -callback", type);
  };
}

// "uid" and "type" (and "reason" for the unpublish events).
std::function<void(Napi::Env, Napi::Function)> VexoRoomPublishClosure(
    const char* type,
    std::string uid,
    int media_type,
    bool has_reason,
    int reason) {
  return [type, uid, media_type, has_reason, reason](Napi::Env env,
                                                     Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "%s, +callback", type);
    VexoEventObject event(env, type);
    Napi::Object fields = event.data();
    VexoSetString(fields, "uid", uid);
    VexoSetNumber(fields, "type", media_type);
    if (has_reason)
      VexoSetNumber(fields, "reason", reason);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "%s, -callback", type);
  };
}

// "message" then "uid", or "uid" then "message" (onUserMessageReceived).
// The message string holds every copied octet, zero octets included.
std::function<void(Napi::Env, Napi::Function)> VexoRoomMessageClosure(
    const char* type,
    std::string uid,
    std::string message,
    bool uid_first) {
  return [type, uid, message, uid_first](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "%s, +callback", type);
    VexoEventObject event(env, type);
    Napi::Object fields = event.data();
    if (uid_first)
      VexoSetString(fields, "uid", uid);
    VexoSetString(fields, "message", message);
    if (!uid_first)
      VexoSetString(fields, "uid", uid);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "%s, -callback", type);
  };
}

std::function<void(Napi::Env, Napi::Function)>
VexoRoomSendResultClosure(const char* type, int64_t msgid, int error) {
  return [type, msgid, error](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "%s, +callback", type);
    VexoEventObject event(env, type);
    VexoSetNumber(event.data(), "msgid", static_cast<double>(msgid));
    VexoSetNumber(event.data(), "error", error);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "%s, -callback", type);
  };
}

std::function<void(Napi::Env, Napi::Function)>
VexoRoomBanClosure(const char* type, std::string uid, bool banned) {
  return [type, uid, banned](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "%s, +callback", type);
    VexoEventObject event(env, type);
    VexoSetString(event.data(), "uid", uid);
    VexoSetBool(event.data(), "banned", banned);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "%s, -callback", type);
  };
}

std::function<void(Napi::Env, Napi::Function)> VexoRoomStatsClosure(
    const char* type,
    const char* log_name,
    const vexortc::RtcRoomStats& stats) {
  vexortc::RtcRoomStats copy = stats;
  return [type, log_name, copy](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "%s, +callback", log_name);
    VexoEventObject event(env, type);
    VexoRoomSetRoomStats(event.data(), copy);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "%s, -callback", log_name);
  };
}

}  // namespace

#define VEXO_ROOM_HANDLER_ENTRY() \
  OMLog::Printf(kOMLogInfo, "+%s(%d)", __FUNCTION__, __LINE__)
#define VEXO_ROOM_HANDLER_EXIT(status)                                     \
  OMLog::Printf(kOMLogInfo, "-%s(%d), status: %d", __FUNCTION__, __LINE__, \
                status)

VexoRTCRoomEventHandler::VexoRTCRoomEventHandler() = default;

VexoRTCRoomEventHandler::~VexoRTCRoomEventHandler() {}

int VexoRTCRoomEventHandler::Queue(
    std::function<void(Napi::Env, Napi::Function)> deliver) {
  if (m_callbackTsfn == nullptr)
    return kVexoNoCallbackFunction;
  return m_callbackTsfn->Queue(
      std::make_unique<VexoRoomEventClosure>(std::move(deliver)),
      [](Napi::Env env, Napi::Function js_callback,
         VexoRoomEventClosure* closure) {
        // Without an environment (it is being torn down) the closure is not
        // run, only freed.
        if (env != nullptr && static_cast<napi_value>(js_callback) != nullptr)
          closure->deliver(env, js_callback);
        delete closure;
      });
}

#ifdef VEXO_NODE_TEST_HOOKS
int VexoRTCRoomEventHandler::LiveClosuresForTest() {
  return g_vexo_room_live_closures.load();
}
#endif

void VexoRTCRoomEventHandler::onRoomStateChanged(const char* room_id,
                                                 const char* uid,
                                                 int state,
                                                 const char* extra_info) {
  VEXO_ROOM_HANDLER_ENTRY();
  int status = Queue(
      VexoRoomStateClosure("onRoomStateChanged", VexoRoomText(room_id),
                           VexoRoomText(uid), state, VexoRoomText(extra_info)));
  VEXO_ROOM_HANDLER_EXIT(status);
}

void VexoRTCRoomEventHandler::onStreamStateChanged(const char* room_id,
                                                   const char* uid,
                                                   int state,
                                                   const char* extra_info) {
  VEXO_ROOM_HANDLER_ENTRY();
  int status = Queue(
      VexoRoomStateClosure("onStreamStateChanged", VexoRoomText(room_id),
                           VexoRoomText(uid), state, VexoRoomText(extra_info)));
  VEXO_ROOM_HANDLER_EXIT(status);
}

void VexoRTCRoomEventHandler::onLeaveRoom(const vexortc::RtcRoomStats& stats) {
  VEXO_ROOM_HANDLER_ENTRY();
  int status = Queue(VexoRoomStatsClosure("onLeaveRoom", "onLeaveRoom", stats));
  VEXO_ROOM_HANDLER_EXIT(status);
}

void VexoRTCRoomEventHandler::onTokenWillExpire() {
  VEXO_ROOM_HANDLER_ENTRY();
  int status = Queue([](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "onTokenWillExpire, +callback");
    VexoEventObject event(env, "onTokenWillExpire");
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "onTokenWillExpire, -callback");
  });
  VEXO_ROOM_HANDLER_EXIT(status);
}

void VexoRTCRoomEventHandler::onRoomStats(const vexortc::RtcRoomStats& stats) {
  VEXO_ROOM_HANDLER_ENTRY();
  int status = Queue(VexoRoomStatsClosure("onRoomStats", "OnRtcStats", stats));
  VEXO_ROOM_HANDLER_EXIT(status);
}

void VexoRTCRoomEventHandler::onLocalStreamStats(
    const vexortc::LocalStreamStats& stats) {
  VEXO_ROOM_HANDLER_ENTRY();
  vexortc::LocalStreamStats copy = stats;
  int status = Queue([copy](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "onLocalStreamStats, +callback");
    VexoEventObject event(env, "onLocalStreamStats");
    Napi::Object fields = event.data();
    const vexortc::LocalAudioStats& a = copy.audio_stats;
    Napi::Object audio = Napi::Object::New(env);
    VexoSetNumber(audio, "audio_loss_rate", a.audio_loss_rate);
    VexoSetNumber(audio, "send_kbitrate", a.send_kbitrate);
    VexoSetNumber(audio, "record_sample_rate", a.record_sample_rate);
    VexoSetNumber(audio, "stats_interval", a.stats_interval);
    VexoSetNumber(audio, "rtt", a.rtt);
    VexoSetNumber(audio, "num_channels", a.num_channels);
    VexoSetNumber(audio, "sent_sample_rate", a.sent_sample_rate);
    VexoSetNumber(audio, "jitter", a.jitter);
    VexoSetObject(fields, "audio_stats", audio);
    const vexortc::LocalVideoStats& v = copy.video_stats;
    Napi::Object video = Napi::Object::New(env);
    VexoSetNumber(video, "sent_kbitrate", v.sent_kbitrate);
    VexoSetNumber(video, "input_frame_rate", v.input_frame_rate);
    VexoSetNumber(video, "sent_frame_rate", v.sent_frame_rate);
    VexoSetNumber(video, "encoder_output_frame_rate",
                  v.encoder_output_frame_rate);
    VexoSetNumber(video, "renderer_output_frame_rate",
                  v.renderer_output_frame_rate);
    VexoSetNumber(video, "stats_interval", v.stats_interval);
    VexoSetNumber(video, "video_loss_rate", v.video_loss_rate);
    VexoSetNumber(video, "rtt", v.rtt);
    VexoSetNumber(video, "encoded_bitrate", v.encoded_bitrate);
    VexoSetNumber(video, "encoded_frame_width", v.encoded_frame_width);
    VexoSetNumber(video, "encoded_frame_height", v.encoded_frame_height);
    VexoSetNumber(video, "encoded_frame_count", v.encoded_frame_count);
    VexoSetNumber(video, "codec_type", VexoRoomUnsigned(v.codec_type));
    VexoSetBool(video, "is_screen", v.is_screen);
    VexoSetNumber(video, "jitter", v.jitter);
    VexoSetObject(fields, "video_stats", video);
    VexoSetNumber(fields, "local_tx_quality",
                  VexoRoomUnsigned(copy.local_tx_quality));
    VexoSetNumber(fields, "local_rx_quality",
                  VexoRoomUnsigned(copy.local_rx_quality));
    VexoSetBool(fields, "is_screen", copy.is_screen);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "onLocalStreamStats, -callback");
  });
  VEXO_ROOM_HANDLER_EXIT(status);
}

void VexoRTCRoomEventHandler::onRemoteStreamStats(
    const vexortc::RemoteStreamStats& stats) {
  VEXO_ROOM_HANDLER_ENTRY();
  std::string uid = VexoRoomText(stats.uid);
  vexortc::RemoteStreamStats copy = stats;
  copy.uid = nullptr;  // The engine's text is valid during the call only.
  int status = Queue([uid, copy](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "onRemoteStreamStats, +callback");
    VexoEventObject event(env, "onRemoteStreamStats");
    Napi::Object fields = event.data();
    VexoSetString(fields, "uid", uid);
    const vexortc::RemoteAudioStats& a = copy.audio_stats;
    Napi::Object audio = Napi::Object::New(env);
    VexoSetNumber(audio, "audio_loss_rate", a.audio_loss_rate);
    VexoSetNumber(audio, "received_kbitrate", a.received_kbitrate);
    VexoSetNumber(audio, "stall_count", a.stall_count);
    VexoSetNumber(audio, "stall_duration", a.stall_duration);
    VexoSetNumber(audio, "e2e_delay", static_cast<double>(a.e2e_delay));
    VexoSetNumber(audio, "playout_sample_rate", a.playout_sample_rate);
    VexoSetNumber(audio, "stats_interval", a.stats_interval);
    VexoSetNumber(audio, "rtt", a.rtt);
    VexoSetNumber(audio, "total_rtt", a.total_rtt);
    VexoSetNumber(audio, "quality", a.quality);
    VexoSetNumber(audio, "jitter_buffer_delay", a.jitter_buffer_delay);
    VexoSetNumber(audio, "num_channels", a.num_channels);
    VexoSetNumber(audio, "received_sample_rate", a.received_sample_rate);
    VexoSetNumber(audio, "frozen_rate", a.frozen_rate);
    VexoSetNumber(audio, "concealed_samples", a.concealed_samples);
    VexoSetNumber(audio, "concealment_event", a.concealment_event);
    VexoSetNumber(audio, "dec_sample_rate", a.dec_sample_rate);
    VexoSetNumber(audio, "dec_duration", a.dec_duration);
    VexoSetNumber(audio, "jitter", a.jitter);
    VexoSetObject(fields, "audio_stats", audio);
    const vexortc::RemoteVideoStats& v = copy.video_stats;
    Napi::Object video = Napi::Object::New(env);
    VexoSetNumber(video, "width", v.width);
    VexoSetNumber(video, "height", v.height);
    VexoSetNumber(video, "video_loss_rate", v.video_loss_rate);
    VexoSetNumber(video, "received_kbitrate", v.received_kbitrate);
    VexoSetNumber(video, "decoder_output_frame_rate",
                  v.decoder_output_frame_rate);
    VexoSetNumber(video, "renderer_output_frame_rate",
                  v.renderer_output_frame_rate);
    VexoSetNumber(video, "stall_count", v.stall_count);
    VexoSetNumber(video, "stall_duration", v.stall_duration);
    VexoSetNumber(video, "e2e_delay", static_cast<double>(v.e2e_delay));
    VexoSetBool(video, "is_screen", v.is_screen);
    VexoSetNumber(video, "stats_interval", v.stats_interval);
    VexoSetNumber(video, "rtt", v.rtt);
    VexoSetNumber(video, "frozen_rate", v.frozen_rate);
    VexoSetNumber(video, "video_index", v.video_index);
    VexoSetNumber(video, "jitter", v.jitter);
    VexoSetObject(fields, "video_stats", video);
    VexoSetNumber(fields, "remote_tx_quality",
                  VexoRoomUnsigned(copy.remote_tx_quality));
    VexoSetNumber(fields, "remote_rx_quality",
                  VexoRoomUnsigned(copy.remote_rx_quality));
    VexoSetBool(fields, "is_screen", copy.is_screen);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "onRemoteStreamStats, -callback");
  });
  VEXO_ROOM_HANDLER_EXIT(status);
}

void VexoRTCRoomEventHandler::onUserJoined(const vexortc::UserInfo& user_info,
                                           int elapsed) {
  VEXO_ROOM_HANDLER_ENTRY();
  std::string uid = VexoRoomText(user_info.uid);
  std::string extra = VexoRoomText(user_info.extra_info);
  int status = Queue([uid, extra, elapsed](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "OnUserJoined, +callback");
    VexoEventObject event(env, "onUserJoined");
    Napi::Object user = Napi::Object::New(env);
    VexoSetString(user, "uid", uid);
    VexoSetString(user, "extra_info", extra);
    VexoSetObject(event.data(), "user_info", user);
    VexoSetNumber(event.data(), "elapsed", elapsed);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "OnUserJoined, -callback, userId: %s",
                  uid.c_str());
  });
  VEXO_ROOM_HANDLER_EXIT(status);
}

void VexoRTCRoomEventHandler::onUserLeave(const char* uid,
                                          vexortc::UserOfflineReason reason) {
  VEXO_ROOM_HANDLER_ENTRY();
  std::string user = VexoRoomText(uid);
  double value = VexoRoomUnsigned(reason);
  int status = Queue([user, value](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "OnUserLeave, +callback");
    VexoEventObject event(env, "onUserLeave");
    VexoSetString(event.data(), "uid", user);
    VexoSetNumber(event.data(), "reason", value);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "OnUserLeave, -callback");
  });
  VEXO_ROOM_HANDLER_EXIT(status);
}

void VexoRTCRoomEventHandler::onUserPublishStream(
    const char* uid,
    vexortc::MediaStreamType type) {
  VEXO_ROOM_HANDLER_ENTRY();
  int status =
      Queue(VexoRoomPublishClosure("onUserPublishStream", VexoRoomText(uid),
                                   static_cast<int>(type), false, 0));
  VEXO_ROOM_HANDLER_EXIT(status);
}

void VexoRTCRoomEventHandler::onUserUnpublishStream(
    const char* uid,
    vexortc::MediaStreamType type,
    vexortc::StreamRemoveReason reason) {
  VEXO_ROOM_HANDLER_ENTRY();
  int status = Queue(VexoRoomPublishClosure(
      "onUserUnpublishStream", VexoRoomText(uid), static_cast<int>(type), true,
      static_cast<int>(reason)));
  VEXO_ROOM_HANDLER_EXIT(status);
}

void VexoRTCRoomEventHandler::onUserPublishScreen(
    const char* uid,
    vexortc::MediaStreamType type) {
  VEXO_ROOM_HANDLER_ENTRY();
  int status =
      Queue(VexoRoomPublishClosure("onUserPublishScreen", VexoRoomText(uid),
                                   static_cast<int>(type), false, 0));
  VEXO_ROOM_HANDLER_EXIT(status);
}

void VexoRTCRoomEventHandler::onUserUnpublishScreen(
    const char* uid,
    vexortc::MediaStreamType type,
    vexortc::StreamRemoveReason reason) {
  VEXO_ROOM_HANDLER_ENTRY();
  int status = Queue(VexoRoomPublishClosure(
      "onUserUnpublishScreen", VexoRoomText(uid), static_cast<int>(type), true,
      static_cast<int>(reason)));
  VEXO_ROOM_HANDLER_EXIT(status);
}

void VexoRTCRoomEventHandler::onStreamSubscribed(
    vexortc::SubscribeState state_code,
    const char* user_id,
    const vexortc::SubscribeConfig& info) {
  VEXO_ROOM_HANDLER_ENTRY();
  double state = VexoRoomUnsigned(state_code);
  std::string user = VexoRoomText(user_id);
  vexortc::SubscribeConfig copy = info;
  int status = Queue([state, user, copy](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "onStreamSubscribed, +callback");
    VexoEventObject event(env, "onStreamSubscribed");
    Napi::Object fields = event.data();
    VexoSetNumber(fields, "state_code", state);
    VexoSetString(fields, "user_id", user);
    Napi::Object sub = Napi::Object::New(env);
    VexoSetBool(sub, "is_screen", copy.is_screen);
    VexoSetBool(sub, "sub_video", copy.sub_video);
    VexoSetBool(sub, "sub_audio", copy.sub_audio);
    // Applications read the video index under this key, which ends in a
    // no-break space (U+00A0): it is kept as they know it.
    VexoSetNumber(sub, "video_index\xC2\xA0", copy.video_index);
    VexoSetNumber(sub, "priority", copy.priority);
    VexoSetNumber(sub, "svc_layer", copy.svc_layer);
    VexoSetNumber(sub, "framerate", copy.framerate);
    VexoSetNumber(sub, "sub_width", copy.sub_width);
    VexoSetNumber(sub, "sub_height", copy.sub_height);
    VexoSetNumber(sub, "sub_video_index", copy.sub_video_index);
    VexoSetObject(fields, "info", sub);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "onStreamSubscribed, -callback");
  });
  VEXO_ROOM_HANDLER_EXIT(status);
}

void VexoRTCRoomEventHandler::onRoomMessageReceived(const char* uid,
                                                    const char* message) {
  VEXO_ROOM_HANDLER_ENTRY();
  int status =
      Queue(VexoRoomMessageClosure("onRoomMessageReceived", VexoRoomText(uid),
                                   VexoRoomText(message), false));
  VEXO_ROOM_HANDLER_EXIT(status);
}

void VexoRTCRoomEventHandler::onRoomBinaryMessageReceived(
    const char* uid,
    int size,
    const uint8_t* message) {
  VEXO_ROOM_HANDLER_ENTRY();
  int status = Queue(
      VexoRoomMessageClosure("onRoomBinaryMessageReceived", VexoRoomText(uid),
                             VexoRoomOctets(message, size), false));
  VEXO_ROOM_HANDLER_EXIT(status);
}

void VexoRTCRoomEventHandler::onUserMessageReceived(const char* uid,
                                                    const char* message) {
  VEXO_ROOM_HANDLER_ENTRY();
  int status = Queue(VexoRoomMessageClosure(
      "onUserMessageReceived", VexoRoomText(uid), VexoRoomText(message), true));
  VEXO_ROOM_HANDLER_EXIT(status);
}

void VexoRTCRoomEventHandler::onUserBinaryMessageReceived(
    const char* uid,
    int size,
    const uint8_t* message) {
  VEXO_ROOM_HANDLER_ENTRY();
  int status = Queue(
      VexoRoomMessageClosure("onUserBinaryMessageReceived", VexoRoomText(uid),
                             VexoRoomOctets(message, size), false));
  VEXO_ROOM_HANDLER_EXIT(status);
}

void VexoRTCRoomEventHandler::onUserMessageSendResult(int64_t msgid,
                                                      int error) {
  VEXO_ROOM_HANDLER_ENTRY();
  int status =
      Queue(VexoRoomSendResultClosure("onUserMessageSendResult", msgid, error));
  VEXO_ROOM_HANDLER_EXIT(status);
}

void VexoRTCRoomEventHandler::onRoomMessageSendResult(int64_t msgid,
                                                      int error) {
  VEXO_ROOM_HANDLER_ENTRY();
  int status =
      Queue(VexoRoomSendResultClosure("onRoomMessageSendResult", msgid, error));
  VEXO_ROOM_HANDLER_EXIT(status);
}

void VexoRTCRoomEventHandler::onVideoStreamBanned(const char* uid,
                                                  bool banned) {
  VEXO_ROOM_HANDLER_ENTRY();
  int status = Queue(
      VexoRoomBanClosure("onVideoStreamBanned", VexoRoomText(uid), banned));
  VEXO_ROOM_HANDLER_EXIT(status);
}

void VexoRTCRoomEventHandler::onAVSyncStateChange(vexortc::AVSyncState state) {
  VEXO_ROOM_HANDLER_ENTRY();
  double value = VexoRoomUnsigned(state);
  int status = Queue([value](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "onAVSyncStateChange, +callback");
    VexoEventObject event(env, "onAVSyncStateChange");
    VexoSetNumber(event.data(), "state", value);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "onAVSyncStateChange, -callback");
  });
  VEXO_ROOM_HANDLER_EXIT(status);
}

void VexoRTCRoomEventHandler::onAudioStreamBanned(const char* uid,
                                                  bool banned) {
  VEXO_ROOM_HANDLER_ENTRY();
  int status = Queue(
      VexoRoomBanClosure("onAudioStreamBanned", VexoRoomText(uid), banned));
  VEXO_ROOM_HANDLER_EXIT(status);
}

void VexoRTCRoomEventHandler::onForwardStreamStateChanged(
    vexortc::ForwardStreamStateInfo* infos,
    int info_count) {
  VEXO_ROOM_HANDLER_ENTRY();
  std::vector<std::pair<int, int>> values;
  std::vector<std::string> rooms;
  for (int i = 0; infos != nullptr && i < info_count; ++i) {
    values.emplace_back(static_cast<int>(infos[i].state),
                        static_cast<int>(infos[i].error));
    rooms.push_back(VexoRoomText(infos[i].room_id));
  }
  int status =
      Queue([values, rooms, info_count](Napi::Env env, Napi::Function cb) {
        OMLog::Printf(kOMLogInfo, "onForwardStreamStateChanged, +callback");
        VexoEventObject event(env, "onForwardStreamStateChanged");
        OMLog::Printf(kOMLogInfo, "onForwardStreamStateChanged: roomCount: %d",
                      static_cast<int>(rooms.size()));
        Napi::Array list = Napi::Array::New(env);
        for (size_t i = 0; i < rooms.size(); ++i) {
          Napi::Object entry = Napi::Object::New(env);
          VexoSetNumber(entry, "state", values[i].first);
          VexoSetNumber(entry, "error", values[i].second);
          VexoSetString(entry, "room_id", rooms[i]);
          list.Set(static_cast<uint32_t>(i), entry);
        }
        event.data().Set("infos", list);
        VexoSetNumber(event.data(), "info_count", info_count);
        event.Deliver(cb);
        OMLog::Printf(kOMLogInfo, "onForwardStreamStateChanged, -callback");
      });
  VEXO_ROOM_HANDLER_EXIT(status);
}

void VexoRTCRoomEventHandler::onForwardStreamEvent(
    vexortc::ForwardStreamEventInfo* infos,
    int info_count) {
  VEXO_ROOM_HANDLER_ENTRY();
  std::vector<int> values;
  std::vector<std::string> rooms;
  for (int i = 0; infos != nullptr && i < info_count; ++i) {
    values.push_back(static_cast<int>(infos[i].event));
    rooms.push_back(VexoRoomText(infos[i].room_id));
  }
  int status =
      Queue([values, rooms, info_count](Napi::Env env, Napi::Function cb) {
        OMLog::Printf(kOMLogInfo, "onForwardStreamEvent, +callback");
        VexoEventObject event(env, "onForwardStreamEvent");
        Napi::Array list = Napi::Array::New(env);
        for (size_t i = 0; i < rooms.size(); ++i) {
          Napi::Object entry = Napi::Object::New(env);
          VexoSetString(entry, "room_id", rooms[i]);
          VexoSetNumber(entry, "event", values[i]);
          list.Set(static_cast<uint32_t>(i), entry);
        }
        event.data().Set("infos", list);
        VexoSetNumber(event.data(), "info_count", info_count);
        event.Deliver(cb);
        OMLog::Printf(kOMLogInfo, "onForwardStreamEvent, -callback");
      });
  VEXO_ROOM_HANDLER_EXIT(status);
}

void VexoRTCRoomEventHandler::onNetworkQuality(
    const vexortc::NetworkQualityStats& local_quality,
    const vexortc::NetworkQualityStats* remote_qualities,
    int remote_quality_num) {
  VEXO_ROOM_HANDLER_ENTRY();
  std::string local_uid = VexoRoomText(local_quality.uid);
  vexortc::NetworkQualityStats local = local_quality;
  local.uid = nullptr;
  std::vector<vexortc::NetworkQualityStats> remotes;
  std::vector<std::string> remote_uids;
  for (int i = 0; remote_qualities != nullptr && i < remote_quality_num; ++i) {
    remotes.push_back(remote_qualities[i]);
    remotes.back().uid = nullptr;
    remote_uids.push_back(VexoRoomText(remote_qualities[i].uid));
  }
  int status = Queue([local_uid, local, remotes, remote_uids](
                         Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "onNetworkQuality, +callback");
    VexoEventObject event(env, "onNetworkQuality");
    Napi::Object local_object = Napi::Object::New(env);
    VexoSetObject(event.data(), "localQuality", local_object);
    VexoRoomSetQuality(local_object, local_uid, local);
    Napi::Array list = Napi::Array::New(env);
    event.data().Set("remoteQualities", list);
    for (size_t i = 0; i < remotes.size(); ++i) {
      Napi::Object entry = Napi::Object::New(env);
      VexoRoomSetQuality(entry, remote_uids[i], remotes[i]);
      list.Set(static_cast<uint32_t>(i), entry);
    }
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "onNetworkQuality, -callback");
  });
  OMLog::Printf(kOMLogInfo, "-%s(%d) status:%d", __FUNCTION__, __LINE__,
                status);
}

void VexoRTCRoomEventHandler::onRangeAudioInfo(
    const vexortc::RangeAudioInfo* range_audio_info,
    int len) {
  VEXO_ROOM_HANDLER_ENTRY();
  std::vector<int> factors;
  std::vector<std::string> users;
  for (int i = 0; range_audio_info != nullptr && i < len; ++i) {
    factors.push_back(range_audio_info[i].factor);
    users.push_back(VexoRoomText(range_audio_info[i].uid));
  }
  int status = Queue([factors, users, len](Napi::Env env, Napi::Function cb) {
    OMLog::Printf(kOMLogInfo, "onRangeAudioInfo, +callback");
    VexoEventObject event(env, "onRangeAudioInfo");
    Napi::Array list = Napi::Array::New(env);
    for (size_t i = 0; i < users.size(); ++i) {
      Napi::Object entry = Napi::Object::New(env);
      VexoSetNumber(entry, "factor", factors[i]);
      VexoSetString(entry, "user_id", users[i]);
      list.Set(static_cast<uint32_t>(i), entry);
    }
    event.data().Set("range_audio_info", list);
    VexoSetNumber(event.data(), "len", len);
    event.Deliver(cb);
    OMLog::Printf(kOMLogInfo, "onRangeAudioInfo, -callback");
  });
  VEXO_ROOM_HANDLER_EXIT(status);
}
