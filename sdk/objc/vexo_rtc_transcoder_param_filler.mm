#include "sdk/objc/vexo_rtc_transcoder_param_filler.h"

#include <vector>

#include "base/engine/engine_log.h"
#include "sdk/objc/vexo_rtc_objc_helpers.h"

namespace vexo {
namespace {

const char* FillerCString(NSString* text) {
  return text ? [text UTF8String] : nullptr;
}

}  // namespace

void FillTranscoderParam(VexoRTCLiveTranscoding* transcoding,
                         vexortc::ITranscoderParam* param) {
  if (!param) {
    VEXO_ENGINE_LOG(kEngineLogError, "ObjC")
        << "LiveTranscodingToITranscoderParam: no parameter object";
    return;
  }
  param->setUrl(FillerCString(transcoding.url));
  param->setMixingType(transcoding.expectedMixingType != 0 ? 1 : 0);
  param->setRoomId(FillerCString(transcoding.roomId));
  param->setUserId(FillerCString(transcoding.userId));
  if (transcoding.advancedConfig) {
    NSString* json = [transcoding.advancedConfig toJosnString];
    if (json)
      param->setAdvancedConfig([json UTF8String]);
  }
  if (transcoding.authInfo) {
    NSString* json = [transcoding.authInfo toJosnString];
    if (json)
      param->setAuthInfo([json UTF8String]);
  }
  VexoRTCTranscodingVideoConfig* video = transcoding.video;
  vexortc::TranscodingVideoConfig video_config;
  video_config.codec = [video.codec isEqualToString:@"H265"] ? 3 : 0;
  video_config.kBitRate = static_cast<int32_t>(video.kBitRate);
  video_config.fps = static_cast<int32_t>(video.fps);
  video_config.gop = static_cast<int32_t>(video.gop);
  video_config.height = static_cast<int32_t>(video.height);
  video_config.width = static_cast<int32_t>(video.width);
  video_config.lowLatency = video.lowLatency;
  param->setVideoConfig(&video_config);
  VexoRTCTranscodingAudioConfig* audio = transcoding.audio;
  vexortc::TranscodingAudioConfig audio_config;
  NSString* profile =
      [VexoRTCTranscodingAudioConfig toStringWithProfile:audio.profile];
  audio_config.profile = [profile isEqualToString:@"HEv1"]   ? 1
                         : [profile isEqualToString:@"HEv2"] ? 2
                                                             : 0;
  audio_config.kBitRate = static_cast<int32_t>(audio.kBitRate);
  audio_config.sampleRate = static_cast<int32_t>(audio.sampleRate);
  audio_config.channels = static_cast<int32_t>(audio.channels);
  param->setAudioConfig(&audio_config);
  VexoDAREvuroCompositingLayout* layout = transcoding.layout;
  NSArray* regions = layout.regions;
  std::vector<vexortc::TranscoderLayoutRegion> elements;
  elements.reserve([regions count]);
  for (NSUInteger i = 0; i < [regions count]; ++i) {
    id element = [regions objectAtIndex:i];
    if (![element isKindOfClass:[VexoDAREvuroCompositingRegion class]])
      continue;
    VexoDAREvuroCompositingRegion* region = element;
    vexortc::TranscoderLayoutRegion out;
    out.uid = FillerCString(region.uid);
    out.roomId = FillerCString(region.roomId);
    out.width = static_cast<float>(region.width);
    out.height = static_cast<float>(region.height);
    out.alpha = static_cast<float>(region.alpha);
    out.localUser = region.localUser;
    out.x = static_cast<float>(region.x);
    out.y = static_cast<float>(region.y);
    out.zOrder = static_cast<int32_t>(region.zOrder);
    out.type = static_cast<int32_t>(region.type);
    out.contentControl = static_cast<int32_t>(region.contentControl);
    out.renderMode = static_cast<int32_t>(region.renderMode);
    if (region.data)
      out.data = static_cast<const uint8_t*>([region.data bytes]);
    out.dataParam.imageHeight =
        static_cast<int32_t>(region.dataParam.imageHeight);
    out.dataParam.imageWidth =
        static_cast<int32_t>(region.dataParam.imageWidth);
    out.screenStream = region.screenStream;
    elements.push_back(out);
  }
  param->setLayout(elements.empty() ? nullptr : elements.data(),
                   static_cast<int32_t>(elements.size()),
                   FillerCString(layout.backgroundColor),
                   FillerCString(layout.appData));
}

}  // namespace vexo
