#include "sdk/objc/vexo_rtc_event_conversions.h"

#include <cstring>

#include "sdk/objc/vexo_rtc_event_delegates.h"

namespace vexo {
namespace {

// The number of spectrum bands an audio properties report carries.
constexpr int kEventSpectrumBands = vexortc::kAudioPropertiesSpectrumLength;

template <typename T>
T* NewEventValue() {
  return [[[T alloc] init] autorelease];
}

NSArray* EventSpectrum(const vexortc::AudioPropertiesInfo& info) {
  NSMutableArray* bands =
      [NSMutableArray arrayWithCapacity:kEventSpectrumBands];
  for (int i = 0; i < kEventSpectrumBands; ++i)
    [bands addObject:[NSNumber numberWithFloat:info.spectrum[i]]];
  return [NSArray arrayWithArray:bands];
}

VexoRTCAudioPropertiesInfo* EventAudioProperties(
    const vexortc::AudioPropertiesInfo& info) {
  VexoRTCAudioPropertiesInfo* value =
      NewEventValue<VexoRTCAudioPropertiesInfo>();
  value.linearVolume = info.linear_volume;
  value.nonlinearVolume = info.nonlinear_volume;
  value.spectrum = EventSpectrum(info);
  value.vad = info.vad;
  return value;
}

VexoDAREvuroSolution* EventSolution(
    const vexortc::VideoSolutionDescription& description) {
  VexoDAREvuroSolution* value = NewEventValue<VexoDAREvuroSolution>();
  value.videoSize = CGSizeMake(description.width, description.height);
  value.frameRate = description.fps;
  value.maxKbps = description.max_send_kbps;
  return value;
}

template <typename Record, typename Convert>
NSMutableArray* EventArray(const Record* records,
                           int64_t count,
                           Convert convert) {
  NSMutableArray* array = [NSMutableArray array];
  if (!records || count <= 0)
    return array;
  for (int64_t i = 0; i < count; ++i)
    [array addObject:convert(records[i])];
  return array;
}

}  // namespace

NSString* EventString(const char* text) {
  if (!text)
    return @"";
  return [[[NSString alloc] initWithUTF8String:text] autorelease];
}

NSData* EventData(const void* data, int64_t length) {
  if (!data || length <= 0)
    return [NSData data];
  return [NSData dataWithBytes:data length:static_cast<NSUInteger>(length)];
}

VexoRTCRemoteStreamKey* EventStreamKey(const vexortc::RemoteStreamKey& key) {
  VexoRTCRemoteStreamKey* value = NewEventValue<VexoRTCRemoteStreamKey>();
  value.roomId = EventString(key.room_id);
  value.userId = EventString(key.user_id);
  value.streamIndex = EventZext(key.stream_index);
  return value;
}

VexoDAREvuroFrameInfo* EventFrameInfo(const vexortc::VideoFrameInfo& info) {
  VexoDAREvuroFrameInfo* value = NewEventValue<VexoDAREvuroFrameInfo>();
  value.width = info.width;
  value.height = info.height;
  value.rotation = EventZext(info.rotation);
  return value;
}

VexoRTCUser* EventUser(const vexortc::RtcUser& user) {
  VexoRTCUser* value = NewEventValue<VexoRTCUser>();
  value.userId = EventString(user.user_id);
  value.metaData = EventString(user.meta_data);
  return value;
}

VexoRTCUserInfo* EventUserInfo(const vexortc::UserInfo& info) {
  VexoRTCUserInfo* value = NewEventValue<VexoRTCUserInfo>();
  value.userId = EventString(info.uid);
  value.extraInfo = EventString(info.extra_info);
  return value;
}

VexoRTCSysStats* EventSysStats(const vexortc::SysStats& stats) {
  VexoRTCSysStats* value = NewEventValue<VexoRTCSysStats>();
  value.cpu_cores = stats.cpu_cores;
  value.cpu_app_usage = stats.cpu_app_usage;
  value.cpu_total_usage = stats.cpu_total_usage;
  value.memory_usage = stats.memory_usage;
  value.full_memory = stats.full_memory;
  value.total_memory_usage = stats.total_memory_usage;
  value.free_memory = stats.free_memory;
  value.memory_ratio = stats.memory_ratio;
  value.total_memory_ratio = stats.total_memory_ratio;
  return value;
}

VexoRTCSourceWantedData* EventSourceWantedData(
    const vexortc::SourceWantedData& data) {
  VexoRTCSourceWantedData* value = NewEventValue<VexoRTCSourceWantedData>();
  value.width = data.width;
  value.height = data.height;
  value.frameRate = data.frame_rate;
  return value;
}

VexoRTCRecordingInfo* EventRecordingInfo(const vexortc::RecordingInfo& info) {
  VexoRTCRecordingInfo* value = NewEventValue<VexoRTCRecordingInfo>();
  value.filePath = EventString(info.file_path);
  value.codecType = EventZext(info.video_codec_type);
  value.width = info.width;
  value.height = info.height;
  return value;
}

VexoRTCRecordingProgress* EventRecordingProgress(
    const vexortc::RecordingProgress& progress) {
  VexoRTCRecordingProgress* value = NewEventValue<VexoRTCRecordingProgress>();
  value.duration = progress.duration;
  value.fileSize = progress.file_size;
  return value;
}

VexoRTCRoomStats* EventRoomStats(const vexortc::RtcRoomStats& stats,
                                 bool with_total_kbitrate) {
  VexoRTCRoomStats* value = EventLeaveRoomStats(stats);
  if (with_total_kbitrate) {
    value.txKbitrate = stats.tx_kbitrate;
    value.rxKbitrate = stats.rx_kbitrate;
  }
  value.txScreenKBitrate = stats.tx_screen_kbitrate;
  value.rxScreenKBitrate = stats.rx_screen_kbitrate;
  value.txLostrate = stats.tx_lostrate;
  value.rxLostrate = stats.rx_lostrate;
  value.rtt = stats.rtt;
  return value;
}

VexoRTCRoomStats* EventLeaveRoomStats(const vexortc::RtcRoomStats& stats) {
  VexoRTCRoomStats* value = NewEventValue<VexoRTCRoomStats>();
  value.duration = stats.duration;
  value.txBytes = stats.tx_bytes;
  value.rxBytes = stats.rx_bytes;
  value.txAudioKBitrate = stats.tx_audio_kbitrate;
  value.rxAudioKBitrate = stats.rx_audio_kbitrate;
  value.txVideoKBitrate = stats.tx_video_kbitrate;
  value.rxVideoKBitrate = stats.rx_video_kbitrate;
  value.userCount = stats.user_count;
  value.txJitter = stats.tx_jitter;
  value.rxJitter = stats.rx_jitter;
  value.tx_cellular_kbitrate = stats.tx_cellular_kbitrate;
  value.rx_cellular_kbitrate = stats.rx_cellular_kbitrate;
  return value;
}

VexoRTCLocalStreamStats* EventLocalStreamStats(
    const vexortc::LocalStreamStats& stats) {
  const vexortc::LocalAudioStats& audio = stats.audio_stats;
  VexoRTCLocalAudioStats* audio_value = NewEventValue<VexoRTCLocalAudioStats>();
  audio_value.audioLossRate = audio.audio_loss_rate;
  audio_value.sentKBitrate = static_cast<float>(audio.send_kbitrate);
  audio_value.recordSampleRate = audio.record_sample_rate;
  audio_value.statsInterval = audio.stats_interval;
  audio_value.rtt = audio.rtt;
  audio_value.numChannels = audio.num_channels;
  audio_value.sentSampleRate = audio.sent_sample_rate;
  audio_value.jitter = audio.jitter;

  const vexortc::LocalVideoStats& video = stats.video_stats;
  VexoRTCLocalVideoStats* video_value = NewEventValue<VexoRTCLocalVideoStats>();
  video_value.sentKBitrate = video.sent_kbitrate;
  video_value.inputFrameRate = video.input_frame_rate;
  video_value.sentFrameRate = video.sent_frame_rate;
  video_value.encoderOutputFrameRate = video.encoder_output_frame_rate;
  video_value.rendererOutputFrameRate = video.renderer_output_frame_rate;
  video_value.statsInterval = video.stats_interval;
  video_value.videoLossRate = video.video_loss_rate;
  video_value.rtt = video.rtt;
  video_value.encodedBitrate = video.encoded_bitrate;
  video_value.encodedFrameWidth = video.encoded_frame_width;
  video_value.encodedFrameHeight = video.encoded_frame_height;
  video_value.encodedFrameCount = video.encoded_frame_count;
  video_value.codecType = EventZext(video.codec_type);
  video_value.isScreen = video.is_screen ? YES : NO;
  video_value.jitter = video.jitter;

  VexoRTCLocalStreamStats* value = NewEventValue<VexoRTCLocalStreamStats>();
  value.is_screen = stats.is_screen ? YES : NO;
  value.tx_quality = EventQuality(stats.local_tx_quality);
  value.rx_quality = EventQuality(stats.local_rx_quality);
  value.audio_stats = audio_value;
  value.video_stats = video_value;
  return value;
}

VexoRTCRemoteStreamStats* EventRemoteStreamStats(
    const vexortc::RemoteStreamStats& stats) {
  const vexortc::RemoteAudioStats& audio = stats.audio_stats;
  VexoRTCRemoteAudioStats* audio_value =
      NewEventValue<VexoRTCRemoteAudioStats>();
  audio_value.audioLossRate = audio.audio_loss_rate;
  audio_value.receivedKBitrate = static_cast<float>(audio.received_kbitrate);
  audio_value.e2eDelay = static_cast<NSInteger>(audio.e2e_delay);
  audio_value.rtt = audio.rtt;
  audio_value.total_rtt = audio.total_rtt;
  audio_value.stallCount = audio.stall_count;
  audio_value.stallDuration = audio.stall_duration;
  audio_value.playoutSampleRate = audio.playout_sample_rate;
  audio_value.statsInterval = audio.stats_interval;
  audio_value.quality = audio.quality;
  audio_value.jitterBufferDelay = audio.jitter_buffer_delay;
  audio_value.numChannels = audio.num_channels;
  audio_value.receivedSampleRate = audio.received_sample_rate;
  audio_value.frozenRate = audio.frozen_rate;
  audio_value.concealedSamples = audio.concealed_samples;
  audio_value.concealmentEvent = audio.concealment_event;
  audio_value.decSampleRate = audio.dec_sample_rate;
  audio_value.decDuration = audio.dec_duration;
  audio_value.jitter = audio.jitter;

  const vexortc::RemoteVideoStats& video = stats.video_stats;
  VexoRTCRemoteVideoStats* video_value =
      NewEventValue<VexoRTCRemoteVideoStats>();
  video_value.width = video.width;
  video_value.height = video.height;
  video_value.videoLossRate = video.video_loss_rate;
  video_value.receivedKBitrate = static_cast<float>(video.received_kbitrate);
  video_value.decoderOutputFrameRate = video.decoder_output_frame_rate;
  video_value.renderOutputFrameRate = video.renderer_output_frame_rate;
  video_value.receivedFrameRate = video.renderer_output_frame_rate;
  video_value.stallCount = video.stall_count;
  video_value.stallDuration = video.stall_duration;
  video_value.e2eDelay = static_cast<NSInteger>(video.e2e_delay);
  video_value.isScreen = video.is_screen ? YES : NO;
  video_value.statsInterval = video.stats_interval;
  video_value.rtt = video.rtt;
  video_value.frozenRate = video.frozen_rate;
  video_value.codecType = EventZext(video.codec_type);
  video_value.videoIndex = video.video_index;
  video_value.jitter = video.jitter;

  VexoRTCRemoteStreamStats* value = NewEventValue<VexoRTCRemoteStreamStats>();
  value.uid = EventString(stats.uid);
  value.is_screen = stats.is_screen ? YES : NO;
  value.tx_quality = EventQuality(stats.remote_tx_quality);
  value.rx_quality = EventQuality(stats.remote_rx_quality);
  value.audio_stats = audio_value;
  value.video_stats = video_value;
  return value;
}

VexoRTCNetworkQualityStats* EventNetworkQuality(
    const vexortc::NetworkQualityStats& stats) {
  VexoRTCNetworkQualityStats* value =
      NewEventValue<VexoRTCNetworkQualityStats>();
  value.uid = EventString(stats.uid);
  value.lossRatio = stats.fraction_lost;
  value.rtt = stats.rtt;
  value.totalBandwidth = stats.total_bandwidth;
  value.txQuality = static_cast<NSUInteger>(EventQuality(stats.tx_quality));
  value.rxQuality = static_cast<NSUInteger>(EventQuality(stats.rx_quality));
  return value;
}

VexoRTCStreamEx* EventStream(const vexortc::MediaStreamInfo& stream,
                             bool with_descriptions) {
  VexoRTCStreamEx* value = NewEventValue<VexoRTCStreamEx>();
  value.userId = EventString(stream.user_id);
  value.isScreen = stream.is_screen ? YES : NO;
  value.hasAudio = stream.has_audio ? YES : NO;
  value.hasVideo = stream.has_video ? YES : NO;
  if (!with_descriptions)
    return value;
  const int count = stream.video_stream_descriptions
                        ? stream.video_stream_description_count
                        : 0;
  value.videoStreamDescriptions =
      EventArray(stream.video_stream_descriptions, count, EventSolution);
  if (count > 0)
    value.maxVideoStreamDescription = EventSolution(stream.max_profile);
  return value;
}

VexoRTCSubscribeConfig* EventSubscribeConfig(
    const vexortc::SubscribeConfig& config,
    bool with_screen) {
  VexoRTCSubscribeConfig* value = NewEventValue<VexoRTCSubscribeConfig>();
  value.subscribeAudio = config.sub_audio ? YES : NO;
  value.subscribeVideo = config.sub_video ? YES : NO;
  value.videoIndex = config.video_index;
  if (with_screen)
    value.isScreen = config.is_screen ? YES : NO;
  return value;
}

VexoRTCRemoteStreamSwitchEvent* EventStreamSwitch(
    const vexortc::RemoteStreamSwitch& event) {
  VexoRTCRemoteStreamSwitchEvent* value =
      NewEventValue<VexoRTCRemoteStreamSwitchEvent>();
  value.uid = EventString(event.uid);
  value.isScreen = event.is_screen ? YES : NO;
  value.beforeVideoIndex = event.before_video_index;
  value.afterVideoIndex = event.after_video_index;
  value.beforeVideoEnabled = event.before_enable ? YES : NO;
  value.afterVideoEnabled = event.after_enable ? YES : NO;
  value.reason = event.reason;
  return value;
}

NSMutableArray* EventVolumeInfos(const vexortc::AudioVolumeInfo* infos,
                                 int64_t count) {
  return EventArray(infos, count, [](const vexortc::AudioVolumeInfo& info) {
    VexoRTCAudioVolumeInfo* value = NewEventValue<VexoRTCAudioVolumeInfo>();
    value.uid = EventString(info.uid);
    value.linearVolume = info.linear_volume;
    value.nonlinearVolume = info.nonlinear_volume;
    return value;
  });
}

NSMutableArray* EventRemoteAudioProperties(
    const vexortc::RemoteAudioPropertiesInfo* infos,
    int64_t count) {
  return EventArray(infos, count,
                    [](const vexortc::RemoteAudioPropertiesInfo& info) {
                      VexoRTCRemoteAudioPropertiesInfo* value =
                          NewEventValue<VexoRTCRemoteAudioPropertiesInfo>();
                      value.streamKey = EventStreamKey(info.stream_key);
                      value.audioPropertiesInfo =
                          EventAudioProperties(info.audio_properties_info);
                      return value;
                    });
}

NSMutableArray* EventLocalAudioProperties(
    const vexortc::LocalAudioPropertiesInfo* infos,
    int64_t count) {
  return EventArray(infos, count,
                    [](const vexortc::LocalAudioPropertiesInfo& info) {
                      VexoRTCLocalAudioPropertiesInfo* value =
                          NewEventValue<VexoRTCLocalAudioPropertiesInfo>();
                      value.streamIndex = EventZext(info.stream_index);
                      value.audioPropertiesInfo =
                          EventAudioProperties(info.audio_properties_info);
                      return value;
                    });
}

NSMutableArray* EventForwardStates(const vexortc::ForwardStreamStateInfo* infos,
                                   int64_t count) {
  return EventArray(
      infos, count, [](const vexortc::ForwardStreamStateInfo& info) {
        ForwardStreamStateInfo* value = NewEventValue<ForwardStreamStateInfo>();
        value.roomId = EventString(info.room_id);
        value.state = EventZext(info.state);
        value.error = EventZext(info.error);
        return value;
      });
}

NSMutableArray* EventForwardEvents(const vexortc::ForwardStreamEventInfo* infos,
                                   int64_t count) {
  return EventArray(
      infos, count, [](const vexortc::ForwardStreamEventInfo& info) {
        ForwardStreamEventInfo* value = NewEventValue<ForwardStreamEventInfo>();
        value.roomId = EventString(info.room_id);
        value.event = EventZext(info.event);
        return value;
      });
}

NSMutableArray* EventNetworkQualities(const vexortc::NetworkQualityStats* stats,
                                      int64_t count) {
  return EventArray(stats, count, EventNetworkQuality);
}

void DeliverLogReport(id owner,
                      const char* log_type,
                      const char* log_content,
                      const char* file,
                      int line) {
  if (!owner || ![owner respondsToSelector:@selector(monitorDelegate)])
    return;
  id<VexoRTCMonitorDelegateOwner> facade = owner;
  id<VexoRTCMonitorDelegate> monitor = [facade monitorDelegate];
  if (!monitor)
    return;
  NSString* type = EventString(log_type);
  static NSString* const kMonitorLogType = @"live_webrtc_monitor_log";
  if ([type isEqualToString:kMonitorLogType]) {
    const char* content = log_content ? log_content : "";
    NSData* data = [NSData dataWithBytes:content length:strlen(content)];
    id decoded =
        [NSJSONSerialization JSONObjectWithData:data
                                        options:NSJSONReadingAllowFragments
                                          error:nullptr];
    if (!decoded)
      return;
    monitor = [facade monitorDelegate];
    if ([monitor respondsToSelector:@selector(onMonitorLog:withType:)])
      [monitor onMonitorLog:decoded withType:kMonitorLogType];
    return;
  }
  NSString* content = EventString(log_content);
  monitor = [facade monitorDelegate];
  if ([monitor respondsToSelector:@selector
               (onVerboseLogWithLevel:filename:tag:line:functionName:format:)])
    [monitor onVerboseLogWithLevel:0
                          filename:EventString(file)
                               tag:@"VexoRtc"
                              line:line
                      functionName:@"onLogReport"
                            format:content];
  monitor = [facade monitorDelegate];
  if ([monitor respondsToSelector:@selector(isConsole)] && [monitor isConsole])
    NSLog(@"[VexoRtc][%@] %@", @"Nimbra", content);
}

}  // namespace vexo
