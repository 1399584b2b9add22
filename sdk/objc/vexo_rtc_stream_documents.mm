#include "sdk/objc/vexo_rtc_stream_documents.h"

#include "base/engine/engine_log.h"
#include "sdk/objc/vexo_rtc_objc_helpers.h"

namespace vexo {
namespace {

NSNumber* DocInteger(NSInteger value) {
  return [NSNumber numberWithLongLong:static_cast<long long>(value)];
}

NSNumber* DocInteger32(NSInteger value) {
  return [NSNumber numberWithInt:static_cast<int32_t>(value)];
}

NSNumber* DocFloat(double value) {
  return [NSNumber numberWithFloat:static_cast<float>(value)];
}

NSNumber* DocBool(BOOL value) {
  return [NSNumber numberWithBool:value];
}

// Sets `value` under `key`; nil removes the key, as key-value setting does.
void DocSet(NSMutableDictionary* object, NSString* key, id value) {
  if (value)
    [object setObject:value forKey:key];
  else
    [object removeObjectForKey:key];
}

NSData* DocSerialize(NSDictionary* document) {
  if (!VexoRtcIsJsonTree(document)) {
    VEXO_ENGINE_LOG(kEngineLogError, "ObjC")
        << "a stream document holds values that are not JSON; no document";
    return nil;
  }
  return [NSJSONSerialization dataWithJSONObject:document
                                         options:0
                                           error:nullptr];
}

NSMutableDictionary* TranscodingRegionObject(
    VexoDAREvuroCompositingRegion* region) {
  NSMutableDictionary* object = [NSMutableDictionary dictionary];
  DocSet(object, @"uid", region.uid);
  DocSet(object, @"roomID", region.roomId);
  DocSet(object, @"x", DocFloat(region.x));
  DocSet(object, @"y", DocFloat(region.y));
  DocSet(object, @"w", DocFloat(region.width));
  DocSet(object, @"h", DocFloat(region.height));
  DocSet(object, @"zorder", DocInteger(region.zOrder));
  DocSet(object, @"alpha", DocFloat(region.alpha));
  DocSet(object, @"contentControl", DocInteger(region.contentControl));
  DocSet(object, @"renderMode", DocInteger32(region.renderMode));
  DocSet(object, @"local_user", DocBool(region.localUser));
  DocSet(object, @"screen", DocBool(region.screenStream));
  return object;
}

struct PublicStreamFlavour {
  PublicStreamBitrates bitrates;
  bool room;
};

NSData* PublicStreamDocumentOf(VexoRTCPublicStreaming* streaming,
                               NSString* action,
                               PublicStreamFlavour flavour) {
  if (!streaming)
    return nil;
  const NSInteger scale =
      flavour.bitrates == PublicStreamBitrates::kBitsPerSecond ? 1000 : 1;
  NSMutableDictionary* top = [NSMutableDictionary dictionary];
  DocSet(top, @"type", @"publicstream");
  DocSet(top, @"action", action);
  DocSet(
      top, @"roomId",
      flavour.room ? [[streaming.roomId copy] autorelease] : streaming.roomId);
  VexoRTCPublicStreamVideoConfig* video_config = streaming.video;
  NSMutableDictionary* video = [NSMutableDictionary dictionary];
  DocSet(video, @"width", DocInteger(video_config.width));
  DocSet(video, @"height", DocInteger(video_config.height));
  DocSet(video, @"fps", DocInteger(video_config.fps));
  DocSet(video, @"bitrate", DocInteger(video_config.bitrate * scale));
  VexoRTCPublicStreamAudioConfig* audio_config = streaming.audio;
  NSMutableDictionary* audio = [NSMutableDictionary dictionary];
  DocSet(audio, @"sampleRate", DocInteger(audio_config.sampleRate));
  DocSet(audio, @"channels", DocInteger(audio_config.channels));
  DocSet(audio, @"bitrate", DocInteger(audio_config.bitrate * scale));
  VexoRTCPublicStreamLayout* layout_config = streaming.layout;
  NSMutableDictionary* layout = [NSMutableDictionary dictionary];
  NSMutableDictionary* canvas = [NSMutableDictionary dictionary];
  DocSet(canvas, @"bgColor", layout_config.backgroundColor);
  DocSet(canvas, @"bgImage", layout_config.backgroundImage);
  DocSet(layout, @"canvas", canvas);
  NSArray* regions = layout_config.regions;
  if (regions) {
    NSMutableArray* region_objects = [NSMutableArray array];
    for (NSUInteger i = 0; i < [regions count]; ++i) {
      id element = [regions objectAtIndex:i];
      if (![element isKindOfClass:[VexoRTCPublicStreamRegion class]])
        continue;
      VexoRTCPublicStreamRegion* region = element;
      VexoRTCSourceCropInfo* crop_info = region.sourceCrop;
      NSMutableDictionary* crop = [NSMutableDictionary dictionary];
      DocSet(crop, @"x", DocFloat(crop_info.LocationX));
      DocSet(crop, @"y", DocFloat(crop_info.LocationY));
      DocSet(crop, flavour.room ? @"w" : @"width",
             DocFloat(crop_info.WidthProportion));
      DocSet(crop, flavour.room ? @"h" : @"height",
             DocFloat(crop_info.HeightProportion));
      NSMutableDictionary* object = [NSMutableDictionary dictionary];
      DocSet(object, @"userId", region.userId);
      DocSet(object, @"roomId", region.roomId);
      DocSet(object, @"alterImage", region.alternateImage);
      DocSet(object, @"x", DocFloat(region.x));
      DocSet(object, @"y", DocFloat(region.y));
      DocSet(object, @"w", DocFloat(region.width));
      DocSet(object, @"h", DocFloat(region.height));
      DocSet(object, @"zOrder", DocInteger(region.zOrder));
      DocSet(object, @"streamType",
             flavour.room ? [NSNumber numberWithDouble:region.streamType]
                          : DocInteger(region.streamType));
      DocSet(object, @"alpha", DocFloat(region.alpha));
      DocSet(object, @"mediaType", DocInteger(region.mediaType));
      DocSet(object, @"renderMode", DocInteger32(region.renderMode));
      DocSet(object, @"sourceCrop", crop);
      [region_objects addObject:object];
    }
    DocSet(layout, @"regions", region_objects);
  }
  if (regions || flavour.room) {
    DocSet(layout, @"interpolationMode",
           flavour.room ? DocInteger32(layout_config.interpolationMode)
                        : DocInteger(layout_config.interpolationMode));
    DocSet(layout, @"layoutMode",
           flavour.room ? DocInteger32(layout_config.layoutMode)
                        : DocInteger(layout_config.layoutMode));
  }
  NSMutableDictionary* meta = [NSMutableDictionary dictionary];
  DocSet(meta, @"video", video);
  DocSet(meta, @"audio", audio);
  DocSet(meta, @"layout", layout);
  DocSet(top, @"publicStreamMeta", meta);
  return DocSerialize(top);
}

const char* DocCString(NSString* text) {
  return text ? [text UTF8String] : nullptr;
}

}  // namespace

NSData* LiveTranscodingDocument(VexoRTCLiveTranscoding* transcoding,
                                NSString* action) {
  if (!transcoding)
    return nil;
  NSMutableDictionary* top = [NSMutableDictionary dictionary];
  DocSet(top, @"type", @"transcode");
  DocSet(top, @"mixingType",
         DocInteger(transcoding.expectedMixingType != 0 ? 1 : 0));
  DocSet(top, @"action", action);
  VexoRTCTranscodingVideoConfig* video_config = transcoding.video;
  NSMutableDictionary* video = [NSMutableDictionary dictionary];
  DocSet(video, @"codec", video_config.codec);
  DocSet(video, @"width", DocInteger(video_config.width));
  DocSet(video, @"height", DocInteger(video_config.height));
  DocSet(video, @"fps", DocInteger(video_config.fps));
  DocSet(video, @"gop", DocInteger(video_config.gop));
  DocSet(video, @"bitRate", DocInteger(video_config.kBitRate * 1000));
  DocSet(video, @"lowLatency", DocBool(video_config.lowLatency));
  VexoRTCTranscodingAudioConfig* audio_config = transcoding.audio;
  NSMutableDictionary* audio = [NSMutableDictionary dictionary];
  DocSet(audio, @"codec", audio_config.codec);
  DocSet(audio, @"sampleRate", DocInteger(audio_config.sampleRate));
  DocSet(audio, @"channels", DocInteger(audio_config.channels));
  DocSet(audio, @"bitRate", DocInteger(audio_config.kBitRate * 1000));
  DocSet(
      audio, @"profile",
      [VexoRTCTranscodingAudioConfig toStringWithProfile:audio_config.profile]);
  NSMutableDictionary* transcode = [NSMutableDictionary dictionary];
  DocSet(transcode, @"url", transcoding.url);
  VexoDAREvuroCompositingLayout* layout_config = transcoding.layout;
  NSMutableDictionary* layout = [NSMutableDictionary dictionary];
  NSMutableDictionary* canvas = [NSMutableDictionary dictionary];
  DocSet(canvas, @"bgnd", layout_config.backgroundColor);
  DocSet(layout, @"canvas", canvas);
  NSArray* regions = layout_config.regions;
  if (regions) {
    NSMutableArray* region_objects = [NSMutableArray array];
    for (NSUInteger i = 0; i < [regions count]; ++i) {
      id element = [regions objectAtIndex:i];
      if ([element isKindOfClass:[VexoDAREvuroCompositingRegion class]])
        [region_objects addObject:TranscodingRegionObject(element)];
    }
    DocSet(layout, @"regions", region_objects);
  }
  if (layout_config.appData)
    DocSet(layout, @"app_data", layout_config.appData);
  NSMutableDictionary* meta = [NSMutableDictionary dictionary];
  DocSet(meta, @"video", video);
  DocSet(meta, @"audio", audio);
  DocSet(meta, @"transcode", transcode);
  DocSet(meta, @"layout", layout);
  DocSet(meta, @"advancedConfig", transcoding.advancedConfig);
  DocSet(meta, @"authInfo", transcoding.authInfo);
  DocSet(top, @"transcodeMeta", meta);
  if (transcoding.roomId && transcoding.userId) {
    DocSet(top, @"roomId", transcoding.roomId);
    DocSet(top, @"userId", transcoding.userId);
  }
  return DocSerialize(top);
}

NSData* PublicStreamDocument(VexoRTCPublicStreaming* streaming,
                             NSString* action,
                             PublicStreamBitrates bitrates) {
  return PublicStreamDocumentOf(streaming, action, {bitrates, false});
}

NSData* RoomPublicStreamDocument(VexoRTCPublicStreaming* streaming,
                                 NSString* action) {
  return PublicStreamDocumentOf(streaming, action,
                                {PublicStreamBitrates::kKbps, true});
}

NSData* CloudRenderDocument(NSString* info, NSString* action) {
  if (!info)
    return nil;
  NSMutableDictionary* top = [NSMutableDictionary dictionary];
  DocSet(top, @"externalService", @"render");
  DocSet(top, @"action", action);
  if ([info length] > 0)
    DocSet(top, @"renderMeta", info);
  return DocSerialize(top);
}

LiveTranscodingConfig LiveTranscodingConfigOf(
    VexoRTCLiveTranscoding* transcoding) {
  LiveTranscodingConfig config = {};
  if (!transcoding)
    return config;
  config.url = DocCString(transcoding.url);
  NSString* advanced = @"";
  if (transcoding.advancedConfig) {
    NSString* text = [transcoding.advancedConfig toJosnString];
    if (text)
      advanced = text;
  }
  config.advancedConfig = [advanced UTF8String];
  VexoRTCTranscodingAudioConfig* audio = transcoding.audio;
  static const int32_t kProfiles[] = {0, 2, 3};
  config.audio.profile =
      audio.profile >= 0 && audio.profile <= 2 ? kProfiles[audio.profile] : 0;
  config.audio.bitrate = static_cast<int32_t>(audio.kBitRate * 1000);
  config.audio.channels = static_cast<int32_t>(audio.channels);
  config.audio.codec = 0;  // AAC is the only audio codec.
  config.audio.sampleRate = static_cast<int32_t>(audio.sampleRate);
  VexoRTCTranscodingVideoConfig* video = transcoding.video;
  config.video.bitrate = static_cast<int32_t>(video.kBitRate * 1000);
  config.video.codec =
      !video.codec ||
              [video.codec caseInsensitiveCompare:@"H264"] == NSOrderedSame
          ? 0
          : 1;
  config.video.fps = static_cast<int32_t>(video.fps);
  config.video.gop = static_cast<int32_t>(video.gop);
  config.video.height = static_cast<int32_t>(video.height);
  config.video.lowLatency = video.lowLatency;
  config.video.width = static_cast<int32_t>(video.width);
  VexoDAREvuroCompositingLayout* layout = transcoding.layout;
  NSArray* regions = layout.regions;
  const NSUInteger count = [regions count];
  if (count > 0 && count <= static_cast<NSUInteger>(INT32_MAX)) {
    config.layout.regions = new LiveTranscodingRegion[count];
    for (NSUInteger i = 0; i < count; ++i) {
      LiveTranscodingRegion& out = config.layout.regions[i];
      out = LiveTranscodingRegion{};
      out.renderMode = 1;
      id element = [regions objectAtIndex:i];
      if (![element isKindOfClass:[VexoDAREvuroCompositingRegion class]])
        continue;
      VexoDAREvuroCompositingRegion* region = element;
      out.uid = DocCString(region.uid);
      out.alpha = region.alpha;
      out.contentControl = region.contentControl <= 2
                               ? static_cast<int32_t>(region.contentControl)
                               : 0;
      out.height = region.height;
      out.width = region.width;
      out.x = region.x;
      out.y = region.y;
      out.renderMode = region.renderMode >= 1 && region.renderMode <= 3
                           ? static_cast<int32_t>(region.renderMode)
                           : 1;
      out.zOrder = static_cast<int32_t>(region.zOrder);
    }
    config.layout.regionCount = static_cast<int32_t>(count);
  }
  config.layout.appData = DocCString(layout.appData);
  config.layout.backgroundColor = DocCString(layout.backgroundColor);
  return config;
}

}  // namespace vexo
