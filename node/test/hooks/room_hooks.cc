// The room and media-event parts of the test build's "__test" export: a
// fake engine thread that calls a room's handler (and the video object's
// media state, SEI and audio-level handlers) with arguments given from
// JavaScript, and the room bridge's counters.
#include "node/test/hooks/room_hooks.h"

#include <stdint.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "node/addon/vexo_darevuro.h"
#include "node/addon/vexo_rtc_room.h"
#include "node/addon/vexo_rtc_room_event_handler.h"

namespace {

// One argument, read on the JavaScript thread. Numbers keep their double
// value; a BigInt gives its 64 bits. Texts may be null (null or undefined).
struct RoomHookArg {
  bool is_null = false;
  bool flag = false;
  double number = 0;
  bool is_big = false;
  uint64_t big = 0;
  std::string text;
  std::map<std::string, RoomHookArg> fields;
  std::vector<RoomHookArg> items;

  const char* Text() const { return is_null ? nullptr : text.c_str(); }
  int I32() const {
    return is_big ? static_cast<int>(big)
                  : static_cast<int>(static_cast<int64_t>(number));
  }
  unsigned U32() const {
    return static_cast<unsigned>(static_cast<int64_t>(number));
  }
  int64_t I64() const {
    return is_big ? static_cast<int64_t>(big) : static_cast<int64_t>(number);
  }
  const RoomHookArg& F(const char* key) const {
    static const RoomHookArg kMissing = [] {
      RoomHookArg missing;
      missing.is_null = true;
      return missing;
    }();
    auto found = fields.find(key);
    return found != fields.end() ? found->second : kMissing;
  }
};

RoomHookArg ReadRoomHookArg(Napi::Value value) {
  RoomHookArg arg;
  if (value.IsNull() || value.IsUndefined()) {
    arg.is_null = true;
  } else if (value.IsBoolean()) {
    arg.flag = value.As<Napi::Boolean>().Value();
  } else if (value.IsNumber()) {
    arg.number = value.As<Napi::Number>().DoubleValue();
  } else if (value.IsBigInt()) {
    bool lossless = false;
    arg.is_big = true;
    arg.big = value.As<Napi::BigInt>().Uint64Value(&lossless);
  } else if (value.IsString()) {
    arg.text = value.As<Napi::String>().Utf8Value();
  } else if (value.IsArray()) {
    Napi::Array list = value.As<Napi::Array>();
    for (uint32_t i = 0; i < list.Length(); ++i)
      arg.items.push_back(ReadRoomHookArg(list.Get(i)));
  } else if (value.IsObject()) {
    Napi::Object object = value.As<Napi::Object>();
    Napi::Array keys = object.GetPropertyNames();
    for (uint32_t i = 0; i < keys.Length(); ++i) {
      std::string key = keys.Get(i).As<Napi::String>().Utf8Value();
      arg.fields[key] = ReadRoomHookArg(object.Get(key));
    }
  }
  return arg;
}

// The octets of an array of numbers.
std::vector<uint8_t> RoomHookOctets(const RoomHookArg& arg) {
  std::vector<uint8_t> octets;
  for (const RoomHookArg& item : arg.items)
    octets.push_back(static_cast<uint8_t>(item.I32()));
  return octets;
}

// Room of `count` records for an array argument: never fewer than the count
// the handler is told, so a test cannot make it read past the array.
template <typename Record>
std::vector<Record> RoomHookRecords(const RoomHookArg& list, int count) {
  size_t size = std::max<size_t>(list.items.size(),
                                 count > 0 ? static_cast<size_t>(count) : 0);
  return std::vector<Record>(std::max<size_t>(size, 1));
}

vexortc::RtcRoomStats RoomHookRoomStats(const RoomHookArg& r) {
  vexortc::RtcRoomStats s;
  s.tx_lostrate = static_cast<float>(r.F("txLostrate").number);
  s.rx_lostrate = static_cast<float>(r.F("rxLostrate").number);
  s.rtt = r.F("rtt").I32();
  s.duration = r.F("duration").U32();
  s.tx_bytes = r.F("tx_bytes").U32();
  s.rx_bytes = r.F("rx_bytes").U32();
  s.tx_kbitrate = static_cast<unsigned short>(r.F("tx_kbitrate").U32());
  s.rx_kbitrate = static_cast<unsigned short>(r.F("rx_kbitrate").U32());
  s.rx_audio_kbitrate =
      static_cast<unsigned short>(r.F("rx_audio_kbitrate").U32());
  s.tx_audio_kbitrate =
      static_cast<unsigned short>(r.F("tx_audio_kbitrate").U32());
  s.rx_video_kbitrate =
      static_cast<unsigned short>(r.F("rx_video_kbitrate").U32());
  s.tx_video_kbitrate =
      static_cast<unsigned short>(r.F("tx_video_kbitrate").U32());
  s.rx_screen_kbitrate =
      static_cast<unsigned short>(r.F("rx_screen_kbitrate").U32());
  s.tx_screen_kbitrate =
      static_cast<unsigned short>(r.F("tx_screen_kbitrate").U32());
  s.user_count = r.F("user_count").U32();
  s.cpu_app_usage = r.F("cpu_app_usage").number;
  s.cpu_total_usage = r.F("cpu_total_usage").number;
  s.tx_jitter = r.F("tx_jitter").I32();
  s.rx_jitter = r.F("rx_jitter").I32();
  s.tx_cellular_kbitrate =
      static_cast<unsigned short>(r.F("tx_cellular_kbitrate").U32());
  s.rx_cellular_kbitrate =
      static_cast<unsigned short>(r.F("rx_cellular_kbitrate").U32());
  return s;
}

vexortc::NetworkQualityStats RoomHookQuality(const RoomHookArg& r) {
  vexortc::NetworkQualityStats q;
  q.uid = r.F("uid").Text();
  q.fraction_lost = r.F("fraction_lost").number;
  q.rtt = r.F("rtt").I32();
  q.total_bandwidth = r.F("total_bandwidth").I32();
  q.tx_quality = static_cast<vexortc::NetworkQuality>(r.F("tx_quality").I32());
  q.rx_quality = static_cast<vexortc::NetworkQuality>(r.F("rx_quality").I32());
  return q;
}

vexortc::RemoteStreamKey RoomHookKey(const RoomHookArg& r) {
  vexortc::RemoteStreamKey key;
  key.room_id = r.F("room_id").Text();
  key.user_id = r.F("user_id").Text();
  key.stream_index =
      static_cast<vexortc::StreamIndex>(r.F("stream_index").I32());
  return key;
}

vexortc::VideoFrameInfo RoomHookFrameInfo(const RoomHookArg& r) {
  vexortc::VideoFrameInfo info;
  info.width = r.F("width").I32();
  info.height = r.F("height").I32();
  info.rotation = static_cast<vexortc::VideoRotation>(r.F("rotation").I32());
  return info;
}

vexortc::AudioPropertiesInfo RoomHookLevel(const RoomHookArg& r) {
  vexortc::AudioPropertiesInfo info;
  info.linear_volume = r.F("linear_volume").I32();
  info.nonlinear_volume = r.F("nonlinear_volume").I32();
  const RoomHookArg& spectrum = r.F("spectrum");
  for (size_t i = 0;
       i < spectrum.items.size() &&
       i < static_cast<size_t>(vexortc::kAudioPropertiesSpectrumLength);
       ++i) {
    info.spectrum[i] = static_cast<float>(spectrum.items[i].number);
  }
  info.vad = r.F("vad").I32();
  return info;
}

// Argument `i` of a call, or null past the last one.
const RoomHookArg& RoomHookAt(const std::vector<RoomHookArg>& args, size_t i) {
  static const RoomHookArg kNone = [] {
    RoomHookArg none;
    none.is_null = true;
    return none;
  }();
  return i < args.size() ? args[i] : kNone;
}

// Calls the room handler operation `name`; false when it is not known.
bool RunRoomCall(VexoRTCRoomEventHandler* handler,
                 const std::string& name,
                 const std::vector<RoomHookArg>& a) {
  auto at = [&a](size_t i) -> const RoomHookArg& { return RoomHookAt(a, i); };
  vexortc::IRTCRoomEventHandler* room = handler;
  if (name == "onRoomStateChanged" || name == "onStreamStateChanged") {
    if (name == "onRoomStateChanged")
      room->onRoomStateChanged(at(0).Text(), at(1).Text(), at(2).I32(),
                               at(3).Text());
    else
      room->onStreamStateChanged(at(0).Text(), at(1).Text(), at(2).I32(),
                                 at(3).Text());
  } else if (name == "onLeaveRoom") {
    room->onLeaveRoom(RoomHookRoomStats(at(0)));
  } else if (name == "onRoomStats") {
    room->onRoomStats(RoomHookRoomStats(at(0)));
  } else if (name == "onTokenWillExpire") {
    room->onTokenWillExpire();
  } else if (name == "onRoomWarning") {
    room->onRoomWarning(at(0).I32());
  } else if (name == "onRoomError") {
    room->onRoomError(at(0).I32());
  } else if (name == "onLocalStreamStats") {
    const RoomHookArg& r = at(0);
    const RoomHookArg& au = r.F("audio_stats");
    const RoomHookArg& vi = r.F("video_stats");
    vexortc::LocalStreamStats s;
    s.audio_stats.audio_loss_rate =
        static_cast<float>(au.F("audio_loss_rate").number);
    s.audio_stats.send_kbitrate = au.F("send_kbitrate").I32();
    s.audio_stats.record_sample_rate = au.F("record_sample_rate").I32();
    s.audio_stats.stats_interval = au.F("stats_interval").I32();
    s.audio_stats.rtt = au.F("rtt").I32();
    s.audio_stats.num_channels = au.F("num_channels").I32();
    s.audio_stats.sent_sample_rate = au.F("sent_sample_rate").I32();
    s.audio_stats.jitter = au.F("jitter").I32();
    s.video_stats.sent_kbitrate =
        static_cast<float>(vi.F("sent_kbitrate").number);
    s.video_stats.input_frame_rate = vi.F("input_frame_rate").I32();
    s.video_stats.sent_frame_rate = vi.F("sent_frame_rate").I32();
    s.video_stats.encoder_output_frame_rate =
        vi.F("encoder_output_frame_rate").I32();
    s.video_stats.renderer_output_frame_rate =
        vi.F("renderer_output_frame_rate").I32();
    s.video_stats.stats_interval = vi.F("stats_interval").I32();
    s.video_stats.video_loss_rate =
        static_cast<float>(vi.F("video_loss_rate").number);
    s.video_stats.rtt = vi.F("rtt").I32();
    s.video_stats.encoded_bitrate = vi.F("encoded_bitrate").I32();
    s.video_stats.encoded_frame_width = vi.F("encoded_frame_width").I32();
    s.video_stats.encoded_frame_height = vi.F("encoded_frame_height").I32();
    s.video_stats.encoded_frame_count = vi.F("encoded_frame_count").I32();
    s.video_stats.codec_type =
        static_cast<vexortc::VideoCodecType>(vi.F("codec_type").I32());
    s.video_stats.is_screen = vi.F("is_screen").flag;
    s.video_stats.jitter = vi.F("jitter").I32();
    s.local_tx_quality =
        static_cast<vexortc::NetworkQuality>(r.F("local_tx_quality").I32());
    s.local_rx_quality =
        static_cast<vexortc::NetworkQuality>(r.F("local_rx_quality").I32());
    s.is_screen = r.F("is_screen").flag;
    room->onLocalStreamStats(s);
  } else if (name == "onRemoteStreamStats") {
    const RoomHookArg& r = at(0);
    const RoomHookArg& au = r.F("audio_stats");
    const RoomHookArg& vi = r.F("video_stats");
    vexortc::RemoteStreamStats s;
    s.uid = r.F("uid").Text();
    s.audio_stats.audio_loss_rate =
        static_cast<float>(au.F("audio_loss_rate").number);
    s.audio_stats.received_kbitrate = au.F("received_kbitrate").I32();
    s.audio_stats.stall_count = au.F("stall_count").I32();
    s.audio_stats.stall_duration = au.F("stall_duration").I32();
    s.audio_stats.e2e_delay = au.F("e2e_delay").I64();
    s.audio_stats.playout_sample_rate = au.F("playout_sample_rate").I32();
    s.audio_stats.stats_interval = au.F("stats_interval").I32();
    s.audio_stats.rtt = au.F("rtt").I32();
    s.audio_stats.total_rtt = au.F("total_rtt").I32();
    s.audio_stats.quality = au.F("quality").I32();
    s.audio_stats.jitter_buffer_delay = au.F("jitter_buffer_delay").I32();
    s.audio_stats.num_channels = au.F("num_channels").I32();
    s.audio_stats.received_sample_rate = au.F("received_sample_rate").I32();
    s.audio_stats.frozen_rate = au.F("frozen_rate").I32();
    s.audio_stats.concealed_samples = au.F("concealed_samples").I32();
    s.audio_stats.concealment_event = au.F("concealment_event").I32();
    s.audio_stats.dec_sample_rate = au.F("dec_sample_rate").I32();
    s.audio_stats.dec_duration = au.F("dec_duration").I32();
    s.audio_stats.jitter = au.F("jitter").I32();
    s.video_stats.width = vi.F("width").I32();
    s.video_stats.height = vi.F("height").I32();
    s.video_stats.video_loss_rate =
        static_cast<float>(vi.F("video_loss_rate").number);
    s.video_stats.received_kbitrate = vi.F("received_kbitrate").I32();
    s.video_stats.decoder_output_frame_rate =
        vi.F("decoder_output_frame_rate").I32();
    s.video_stats.renderer_output_frame_rate =
        vi.F("renderer_output_frame_rate").I32();
    s.video_stats.stall_count = vi.F("stall_count").I32();
    s.video_stats.stall_duration = vi.F("stall_duration").I32();
    s.video_stats.e2e_delay = vi.F("e2e_delay").I64();
    s.video_stats.is_screen = vi.F("is_screen").flag;
    s.video_stats.stats_interval = vi.F("stats_interval").I32();
    s.video_stats.rtt = vi.F("rtt").I32();
    s.video_stats.frozen_rate = vi.F("frozen_rate").I32();
    s.video_stats.video_index = vi.F("video_index").I32();
    s.video_stats.jitter = vi.F("jitter").I32();
    s.remote_tx_quality =
        static_cast<vexortc::NetworkQuality>(r.F("remote_tx_quality").I32());
    s.remote_rx_quality =
        static_cast<vexortc::NetworkQuality>(r.F("remote_rx_quality").I32());
    s.is_screen = r.F("is_screen").flag;
    room->onRemoteStreamStats(s);
  } else if (name == "onUserJoined") {
    vexortc::UserInfo user;
    user.uid = at(0).F("uid").Text();
    user.extra_info = at(0).F("extra_info").Text();
    room->onUserJoined(user, at(1).I32());
  } else if (name == "onUserLeave") {
    room->onUserLeave(at(0).Text(),
                      static_cast<vexortc::UserOfflineReason>(at(1).I32()));
  } else if (name == "onUserPublishStream" || name == "onUserPublishScreen") {
    auto type = static_cast<vexortc::MediaStreamType>(at(1).I32());
    if (name == "onUserPublishStream")
      room->onUserPublishStream(at(0).Text(), type);
    else
      room->onUserPublishScreen(at(0).Text(), type);
  } else if (name == "onUserUnpublishStream" ||
             name == "onUserUnpublishScreen") {
    auto type = static_cast<vexortc::MediaStreamType>(at(1).I32());
    auto reason = static_cast<vexortc::StreamRemoveReason>(at(2).I32());
    if (name == "onUserUnpublishStream")
      room->onUserUnpublishStream(at(0).Text(), type, reason);
    else
      room->onUserUnpublishScreen(at(0).Text(), type, reason);
  } else if (name == "onStreamSubscribed") {
    const RoomHookArg& r = at(2);
    vexortc::SubscribeConfig config;
    config.is_screen = r.F("is_screen").flag;
    config.sub_video = r.F("sub_video").flag;
    config.sub_audio = r.F("sub_audio").flag;
    config.video_index = r.F("video_index").I32();
    config.priority = r.F("priority").I32();
    config.svc_layer = r.F("svc_layer").I32();
    config.framerate = r.F("framerate").I32();
    config.sub_width = r.F("sub_width").I32();
    config.sub_height = r.F("sub_height").I32();
    config.sub_video_index = r.F("sub_video_index").I32();
    room->onStreamSubscribed(static_cast<vexortc::SubscribeState>(at(0).I32()),
                             at(1).Text(), config);
  } else if (name == "onRoomMessageReceived") {
    room->onRoomMessageReceived(at(0).Text(), at(1).Text());
  } else if (name == "onUserMessageReceived") {
    room->onUserMessageReceived(at(0).Text(), at(1).Text());
  } else if (name == "onRoomBinaryMessageReceived" ||
             name == "onUserBinaryMessageReceived") {
    // (uid, size, octets): the size is handed over as it is given.
    std::vector<uint8_t> octets = RoomHookOctets(at(2));
    int size = at(1).I32();
    octets.resize(std::max<size_t>(octets.size(),
                                   size > 0 ? static_cast<size_t>(size) : 0));
    const uint8_t* data = octets.empty() ? nullptr : octets.data();
    if (name == "onRoomBinaryMessageReceived")
      room->onRoomBinaryMessageReceived(at(0).Text(), size, data);
    else
      room->onUserBinaryMessageReceived(at(0).Text(), size, data);
  } else if (name == "onUserMessageSendResult") {
    room->onUserMessageSendResult(at(0).I64(), at(1).I32());
  } else if (name == "onRoomMessageSendResult") {
    room->onRoomMessageSendResult(at(0).I64(), at(1).I32());
  } else if (name == "onVideoStreamBanned") {
    room->onVideoStreamBanned(at(0).Text(), at(1).flag);
  } else if (name == "onAudioStreamBanned") {
    room->onAudioStreamBanned(at(0).Text(), at(1).flag);
  } else if (name == "onAVSyncStateChange") {
    room->onAVSyncStateChange(static_cast<vexortc::AVSyncState>(at(0).I32()));
  } else if (name == "onForwardStreamStateChanged") {
    int count = at(1).I32();
    auto infos = RoomHookRecords<vexortc::ForwardStreamStateInfo>(at(0), count);
    for (size_t i = 0; i < at(0).items.size(); ++i) {
      const RoomHookArg& e = at(0).items[i];
      infos[i].room_id = e.F("room_id").Text();
      infos[i].state =
          static_cast<vexortc::ForwardStreamState>(e.F("state").I32());
      infos[i].error =
          static_cast<vexortc::ForwardStreamError>(e.F("error").I32());
    }
    room->onForwardStreamStateChanged(infos.data(), count);
  } else if (name == "onForwardStreamEvent") {
    int count = at(1).I32();
    auto infos = RoomHookRecords<vexortc::ForwardStreamEventInfo>(at(0), count);
    for (size_t i = 0; i < at(0).items.size(); ++i) {
      const RoomHookArg& e = at(0).items[i];
      infos[i].room_id = e.F("room_id").Text();
      infos[i].event =
          static_cast<vexortc::ForwardStreamEvent>(e.F("event").I32());
    }
    room->onForwardStreamEvent(infos.data(), count);
  } else if (name == "onNetworkQuality") {
    int count = at(2).I32();
    auto remotes = RoomHookRecords<vexortc::NetworkQualityStats>(at(1), count);
    for (size_t i = 0; i < at(1).items.size(); ++i)
      remotes[i] = RoomHookQuality(at(1).items[i]);
    room->onNetworkQuality(RoomHookQuality(at(0)), remotes.data(), count);
  } else if (name == "onRangeAudioInfo") {
    int count = at(1).I32();
    auto infos = RoomHookRecords<vexortc::RangeAudioInfo>(at(0), count);
    for (size_t i = 0; i < at(0).items.size(); ++i) {
      infos[i].uid = at(0).items[i].F("uid").Text();
      infos[i].factor = at(0).items[i].F("factor").I32();
    }
    vexortc::IRangeAudioObserver* observer = handler;
    observer->onRangeAudioInfo(infos.data(), count);
  } else {
    return false;
  }
  return true;
}

// Calls the video object's media event `name`; false when it is not known.
bool RunMediaCall(VexoDAREvuro* video,
                  const std::string& name,
                  const std::vector<RoomHookArg>& a) {
  auto at = [&a](size_t i) -> const RoomHookArg& { return RoomHookAt(a, i); };
  vexortc::IDAREvuroEventHandler* h = video;
  auto index = [&at](size_t i) {
    return static_cast<vexortc::StreamIndex>(at(i).I32());
  };
  if (name == "onLocalAudioStateChanged") {
    h->onLocalAudioStateChanged(
        static_cast<vexortc::LocalAudioStreamState>(at(0).I32()),
        static_cast<vexortc::LocalAudioStreamError>(at(1).I32()));
  } else if (name == "onUserStartAudioCapture") {
    h->onUserStartAudioCapture(at(0).Text(), at(1).Text());
  } else if (name == "onUserStopAudioCapture") {
    h->onUserStopAudioCapture(at(0).Text(), at(1).Text());
  } else if (name == "onUserStartVideoCapture") {
    h->onUserStartVideoCapture(at(0).Text(), at(1).Text());
  } else if (name == "onUserStopVideoCapture") {
    h->onUserStopVideoCapture(at(0).Text(), at(1).Text());
  } else if (name == "onLocalVideoSizeChanged") {
    h->onLocalVideoSizeChanged(index(0), RoomHookFrameInfo(at(1)));
  } else if (name == "onFirstLocalVideoFrameCaptured") {
    h->onFirstLocalVideoFrameCaptured(index(0), RoomHookFrameInfo(at(1)));
  } else if (name == "onRemoteVideoSizeChanged") {
    h->onRemoteVideoSizeChanged(RoomHookKey(at(0)), RoomHookFrameInfo(at(1)));
  } else if (name == "onFirstRemoteVideoFrameRendered") {
    h->onFirstRemoteVideoFrameRendered(RoomHookKey(at(0)),
                                       RoomHookFrameInfo(at(1)));
  } else if (name == "onFirstRemoteVideoFrameDecoded") {
    h->onFirstRemoteVideoFrameDecoded(RoomHookKey(at(0)),
                                      RoomHookFrameInfo(at(1)));
  } else if (name == "onFirstRemoteAudioFrame") {
    h->onFirstRemoteAudioFrame(RoomHookKey(at(0)));
  } else if (name == "onRemoteAudioStateChanged") {
    h->onRemoteAudioStateChanged(
        RoomHookKey(at(0)), static_cast<vexortc::RemoteAudioState>(at(1).I32()),
        static_cast<vexortc::RemoteAudioStateChangeReason>(at(2).I32()));
  } else if (name == "onRemoteVideoStateChanged") {
    h->onRemoteVideoStateChanged(
        RoomHookKey(at(0)), static_cast<vexortc::RemoteVideoState>(at(1).I32()),
        static_cast<vexortc::RemoteVideoStateChangeReason>(at(2).I32()));
  } else if (name == "onLocalVideoStateChanged") {
    h->onLocalVideoStateChanged(
        index(0), static_cast<vexortc::LocalVideoStreamState>(at(1).I32()),
        static_cast<vexortc::LocalVideoStreamError>(at(2).I32()));
  } else if (name == "onFirstLocalAudioFrame") {
    h->onFirstLocalAudioFrame(index(0));
  } else if (name == "onSEIMessageReceived") {
    // (key, octets, length)
    std::vector<uint8_t> octets = RoomHookOctets(at(1));
    int length = at(2).I32();
    octets.resize(std::max<size_t>(
        octets.size(), length > 0 ? static_cast<size_t>(length) : 0));
    h->onSEIMessageReceived(RoomHookKey(at(0)),
                            octets.empty() ? nullptr : octets.data(), length);
  } else if (name == "onRemoteAudioPropertiesReport") {
    int count = at(1).I32();
    auto records =
        RoomHookRecords<vexortc::RemoteAudioPropertiesInfo>(at(0), count);
    for (size_t i = 0; i < at(0).items.size(); ++i) {
      records[i].stream_key = RoomHookKey(at(0).items[i].F("stream_key"));
      records[i].audio_properties_info =
          RoomHookLevel(at(0).items[i].F("audio_properties_info"));
    }
    h->onRemoteAudioPropertiesReport(records.data(), count, at(2).I32());
  } else if (name == "onLocalAudioPropertiesReport") {
    int count = at(1).I32();
    auto records =
        RoomHookRecords<vexortc::LocalAudioPropertiesInfo>(at(0), count);
    for (size_t i = 0; i < at(0).items.size(); ++i) {
      records[i].stream_index = static_cast<vexortc::StreamIndex>(
          at(0).items[i].F("stream_index").I32());
      records[i].audio_properties_info =
          RoomHookLevel(at(0).items[i].F("audio_properties_info"));
    }
    h->onLocalAudioPropertiesReport(records.data(), count);
  } else if (name == "onActiveSpeaker") {
    h->onActiveSpeaker(at(0).Text(), at(1).Text());
  } else if (name.find("FrameSendStateChanged") != std::string::npos ||
             name.find("FramePlayStateChanged") != std::string::npos) {
    vexortc::RtcUser user;
    user.user_id = at(1).F("user_id").Text();
    user.meta_data = at(1).F("meta_data").Text();
    auto send = static_cast<vexortc::FirstFrameSendState>(at(2).I32());
    auto play = static_cast<vexortc::FirstFramePlayState>(at(2).I32());
    const char* room = at(0).Text();
    if (name == "onAudioFrameSendStateChanged")
      h->onAudioFrameSendStateChanged(room, user, send);
    else if (name == "onVideoFrameSendStateChanged")
      h->onVideoFrameSendStateChanged(room, user, send);
    else if (name == "onScreenVideoFrameSendStateChanged")
      h->onScreenVideoFrameSendStateChanged(room, user, send);
    else if (name == "onAudioFramePlayStateChanged")
      h->onAudioFramePlayStateChanged(room, user, play);
    else if (name == "onVideoFramePlayStateChanged")
      h->onVideoFramePlayStateChanged(room, user, play);
    else if (name == "onScreenVideoFramePlayStateChanged")
      h->onScreenVideoFramePlayStateChanged(room, user, play);
    else
      return false;
  } else {
    return false;
  }
  return true;
}

Napi::Value RoomHookFail(Napi::Env env, const char* what) {
  Napi::Error::New(env, what).ThrowAsJavaScriptException();
  return env.Undefined();
}

VexoRTCRoom* RoomHookRoom(Napi::Value value) {
  if (!value.IsObject())
    return nullptr;
  return VexoRTCRoom::Unwrap(value.As<Napi::Object>());
}

std::mutex g_room_hook_lock;
std::vector<std::thread> g_room_hook_threads;
std::atomic<int> g_room_hook_running{0};

// The operation named info[1] with the arguments info[2...], run by `run`
// on `target` on a native thread and waited for; a name `run` does not know
// is refused with `unknown`.
template <typename Target>
Napi::Value RoomHookCallOnThread(const Napi::CallbackInfo& info,
                                 Target* target,
                                 bool (*run)(Target*,
                                             const std::string&,
                                             const std::vector<RoomHookArg>&),
                                 const char* unknown) {
  std::string name = info[1].As<Napi::String>().Utf8Value();
  std::vector<RoomHookArg> args;
  for (size_t i = 2; i < info.Length(); ++i)
    args.push_back(ReadRoomHookArg(info[i]));
  bool known = false;
  std::thread thread([&] { known = run(target, name, args); });
  thread.join();
  if (!known)
    return RoomHookFail(info.Env(), unknown);
  return info.Env().Undefined();
}

// roomCall(room, name, ...args): the room handler's `name` on a native
// thread, waited for. A room without a handler (not Live) is refused.
Napi::Value RoomCall(const Napi::CallbackInfo& info) {
  VexoRTCRoom* room = RoomHookRoom(info[0]);
  if (room == nullptr || !info[1].IsString())
    return RoomHookFail(info.Env(), "roomCall(room, name, ...args)");
  VexoRTCRoomEventHandler* handler = room->HandlerForTest();
  if (handler == nullptr)
    return RoomHookFail(info.Env(), "the room has no handler");
  return RoomHookCallOnThread(info, handler, RunRoomCall,
                              "not a room handler operation");
}

// liveRoomCall(index, name, ...args): as roomCall, for the handler of the
// index-th live room, whose JavaScript object may be gone.
Napi::Value LiveRoomCall(const Napi::CallbackInfo& info) {
  if (!info[0].IsNumber() || !info[1].IsString())
    return RoomHookFail(info.Env(), "liveRoomCall(index, name, ...args)");
  VexoRTCRoomEventHandler* handler =
      VexoRTCRoom::LiveHandlerForTest(info[0].As<Napi::Number>().Int32Value());
  if (handler == nullptr)
    return RoomHookFail(info.Env(), "no such live room");
  return RoomHookCallOnThread(info, handler, RunRoomCall,
                              "not a room handler operation");
}

// mediaCall(video, name, ...args): the video object's media event `name`
// on a native thread, waited for.
Napi::Value MediaCall(const Napi::CallbackInfo& info) {
  if (!info[0].IsObject() || !info[1].IsString())
    return RoomHookFail(info.Env(), "mediaCall(video, name, ...args)");
  VexoDAREvuro* video = VexoDAREvuro::Unwrap(info[0].As<Napi::Object>());
  return RoomHookCallOnThread(info, video, RunMediaCall, "not a media event");
}

// repeat(kind, target, name, count, ...args): `count` calls of `name` on
// one native thread, started at once; kind "room" calls the handler of the
// room `target`, "media" the video object `target`. repeatJoin() waits for
// every such thread. The target must stay Live (or keep its engine).
Napi::Value Repeat(const Napi::CallbackInfo& info) {
  if (!info[0].IsString() || !info[1].IsObject() || !info[2].IsString() ||
      !info[3].IsNumber()) {
    return RoomHookFail(info.Env(),
                        "repeat(kind, target, name, count, ...args)");
  }
  bool is_room = info[0].As<Napi::String>().Utf8Value() == "room";
  Napi::Object target = info[1].As<Napi::Object>();
  std::string name = info[2].As<Napi::String>().Utf8Value();
  int count = info[3].As<Napi::Number>().Int32Value();
  std::vector<RoomHookArg> args;
  for (size_t i = 4; i < info.Length(); ++i)
    args.push_back(ReadRoomHookArg(info[i]));
  VexoRTCRoomEventHandler* handler = nullptr;
  VexoDAREvuro* video = nullptr;
  if (is_room) {
    handler = VexoRTCRoom::Unwrap(target)->HandlerForTest();
    if (handler == nullptr)
      return RoomHookFail(info.Env(), "the room has no handler");
  } else {
    video = VexoDAREvuro::Unwrap(target);
  }
  ++g_room_hook_running;
  std::lock_guard<std::mutex> hold(g_room_hook_lock);
  g_room_hook_threads.emplace_back([handler, video, name, count, args] {
    for (int i = 0; i < count; ++i) {
      if (handler != nullptr)
        RunRoomCall(handler, name, args);
      else
        RunMediaCall(video, name, args);
    }
    --g_room_hook_running;
  });
  return info.Env().Undefined();
}

Napi::Value RepeatJoin(const Napi::CallbackInfo& info) {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> hold(g_room_hook_lock);
    threads.swap(g_room_hook_threads);
  }
  for (auto& thread : threads)
    thread.join();
  return info.Env().Undefined();
}

Napi::Value RoomLiveClosures(const Napi::CallbackInfo& info) {
  return Napi::Number::New(info.Env(),
                           VexoRTCRoomEventHandler::LiveClosuresForTest());
}

Napi::Value LiveRooms(const Napi::CallbackInfo& info) {
  return Napi::Number::New(info.Env(), VexoRTCRoom::LiveRoomsForTest());
}

Napi::Value RoomHasCallback(const Napi::CallbackInfo& info) {
  VexoRTCRoom* room = RoomHookRoom(info[0]);
  if (room == nullptr)
    return RoomHookFail(info.Env(), "roomHasCallback(room)");
  return Napi::Boolean::New(info.Env(), room->HasCallbackForTest());
}

Napi::Value RoomFailHandOvers(const Napi::CallbackInfo& info) {
  VexoRTCRoom* room = RoomHookRoom(info[0]);
  if (room == nullptr || !info[1].IsNumber())
    return RoomHookFail(info.Env(), "roomFailHandOvers(room, count)");
  room->FailHandOversForTest(info[1].As<Napi::Number>().Int32Value());
  return info.Env().Undefined();
}

}  // namespace

void VexoNodeAddRoomTestHooks(Napi::Env env, Napi::Object hooks) {
  hooks.Set("roomCall", Napi::Function::New(env, RoomCall));
  hooks.Set("liveRoomCall", Napi::Function::New(env, LiveRoomCall));
  hooks.Set("mediaCall", Napi::Function::New(env, MediaCall));
  hooks.Set("repeat", Napi::Function::New(env, Repeat));
  hooks.Set("repeatJoin", Napi::Function::New(env, RepeatJoin));
  hooks.Set("roomLiveClosures", Napi::Function::New(env, RoomLiveClosures));
  hooks.Set("liveRooms", Napi::Function::New(env, LiveRooms));
  hooks.Set("roomHasCallback", Napi::Function::New(env, RoomHasCallback));
  hooks.Set("roomFailHandOvers", Napi::Function::New(env, RoomFailHandOvers));
}
