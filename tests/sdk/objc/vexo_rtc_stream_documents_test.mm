#include "sdk/objc/vexo_rtc_stream_documents.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "features/transcoding/public_stream_param.h"
#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_rtc_engine_kit.h"
#include "sdk/objc/vexo_rtc_room.h"
#include "tests/support/temp_dir.h"

namespace vexo {
namespace {

// Re-reads `document` with /usr/bin/python3's json and prints its shape:
// every leaf replaced by its JSON type (bool, int, float, str, null), keys
// sorted, e.g. {"a": "int", "b": ["str"]}.
std::string ShapeOf(NSData* document) {
  if (!document)
    return "nil";
  std::string path_buffer = vexo_test::TempRoot() + "/vexo_documents_XXXXXX";
  char* path = path_buffer.data();
  const int fd = mkstemp(path);
  if (fd < 0)
    return "mkstemp failed";
  if (write(fd, [document bytes], [document length]) !=
      static_cast<ssize_t>([document length])) {
    close(fd);
    return "write failed";
  }
  close(fd);
  const std::string command =
      std::string(
          "/usr/bin/python3 -c 'import json,sys\n"
          "def s(v):\n"
          " if isinstance(v,dict): return {k:s(v[k]) for k in v}\n"
          " if isinstance(v,list): return [s(x) for x in v]\n"
          " return {bool:\"bool\",int:\"int\",float:\"float\",str:\"str\","
          "type(None):\"null\"}[type(v)]\n"
          "print(json.dumps(s(json.load(open(sys.argv[1]))),sort_keys=True))'"
          " ") +
      path;
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[512];
  while (pipe && fgets(buffer, sizeof(buffer), pipe))
    out += buffer;
  const int status = pipe ? pclose(pipe) : -1;
  unlink(path);
  if (status != 0)
    return "python3 failed (is /usr/bin/python3 installed?)";
  if (!out.empty() && out.back() == '\n')
    out.pop_back();
  return out;
}

id Parsed(NSData* document) {
  return document ? [NSJSONSerialization JSONObjectWithData:document
                                                    options:0
                                                      error:nullptr]
                  : nil;
}

VexoDAREvuroCompositingRegion* TranscodingRegion(NSString* uid) {
  VexoDAREvuroCompositingRegion* region =
      [[[VexoDAREvuroCompositingRegion alloc] init] autorelease];
  region.uid = uid;
  region.roomId = @"room";
  region.x = 0.25;
  region.y = 0.5;
  region.width = 0.5;
  region.height = 0.25;
  region.zOrder = 2;
  region.alpha = 0.75;
  region.contentControl = 1;
  region.renderMode = 2;
  region.localUser = YES;
  return region;
}

TEST(VexoRtcStreamDocumentsTest, TranscodingDocumentShape) {
  ObjcBridgeScope scope;
  VexoRTCLiveTranscoding* transcoding =
      [VexoRTCLiveTranscoding defaultTranscoding];
  transcoding.url = @"rtmp://127.0.0.1/live";
  transcoding.roomId = @"room";
  transcoding.userId = @"me";
  transcoding.layout.regions =
      [NSArray arrayWithObject:TranscodingRegion(@"a")];
  transcoding.advancedConfig =
      [NSMutableDictionary dictionaryWithObject:[NSNumber numberWithInt:1]
                                         forKey:@"k"];
  EXPECT_EQ(
      "{\"action\": \"str\", \"mixingType\": \"int\", \"roomId\": \"str\", "
      "\"transcodeMeta\": {\"advancedConfig\": {\"k\": \"int\"}, \"audio\": "
      "{\"bitRate\": \"int\", \"channels\": \"int\", \"codec\": \"str\", "
      "\"profile\": \"str\", \"sampleRate\": \"int\"}, \"layout\": "
      "{\"app_data\": \"str\", \"canvas\": {\"bgnd\": \"str\"}, \"regions\": "
      "[{\"alpha\": \"float\", \"contentControl\": \"int\", \"h\": \"float\", "
      "\"local_user\": \"bool\", \"renderMode\": \"int\", \"roomID\": \"str\", "
      "\"screen\": \"bool\", \"uid\": \"str\", \"w\": \"float\", \"x\": "
      "\"float\", \"y\": \"float\", \"zorder\": \"int\"}]}, \"transcode\": "
      "{\"url\": \"str\"}, \"video\": {\"bitRate\": \"int\", \"codec\": "
      "\"str\", \"fps\": \"int\", \"gop\": \"int\", \"height\": \"int\", "
      "\"lowLatency\": \"bool\", \"width\": \"int\"}}, \"type\": \"str\", "
      "\"userId\": \"str\"}",
      ShapeOf([[[[VexoRTCEngineKit alloc] init] autorelease]
          TransCodeProfiletoJson:transcoding
                          Action:@"x"]));
  NSDictionary* top =
      Parsed(vexo::LiveTranscodingDocument(transcoding, @"started"));
  EXPECT_TRUE([[top objectForKey:@"type"] isEqual:@"transcode"]);
  EXPECT_TRUE([[top objectForKey:@"action"] isEqual:@"started"]);
  NSDictionary* meta = [top objectForKey:@"transcodeMeta"];
  EXPECT_EQ(500000,
            [[[meta objectForKey:@"video"] objectForKey:@"bitRate"] intValue]);
  EXPECT_EQ(64000,
            [[[meta objectForKey:@"audio"] objectForKey:@"bitRate"] intValue]);
  NSDictionary* region =
      [[[meta objectForKey:@"layout"] objectForKey:@"regions"] objectAtIndex:0];
  EXPECT_EQ(0.75, [[region objectForKey:@"alpha"] doubleValue]);
  EXPECT_EQ(2, [[region objectForKey:@"zorder"] intValue]);
}

TEST(VexoRtcStreamDocumentsTest, TranscodingMixingTypeProfileAndIdentity) {
  ObjcBridgeScope scope;
  const struct {
    NSUInteger mixing;
    NSInteger profile;
    NSString* room;
    NSString* user;
    int mixing_type;
    const char* profile_name;
    bool identity;
  } cases[] = {
      {0, 0, @"r", @"u", 0, "LC", true},   {2, 1, @"r", nil, 1, "HEv1", false},
      {1, 2, nil, @"u", 1, "HEv2", false}, {0, 3, nil, nil, 0, "LC", false},
      {7, -1, @"r", @"u", 1, "LC", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    VexoRTCLiveTranscoding* transcoding =
        [VexoRTCLiveTranscoding defaultTranscoding];
    transcoding.expectedMixingType = c.mixing;
    transcoding.audio.profile = c.profile;
    transcoding.roomId = c.room;
    transcoding.userId = c.user;
    NSDictionary* top = Parsed(LiveTranscodingDocument(transcoding, @"a"));
    EXPECT_EQ(c.mixing_type, [[top objectForKey:@"mixingType"] intValue]);
    EXPECT_STREQ(c.profile_name,
                 [[[[top objectForKey:@"transcodeMeta"] objectForKey:@"audio"]
                     objectForKey:@"profile"] UTF8String]);
    EXPECT_EQ(c.identity, [top objectForKey:@"roomId"] != nil);
    EXPECT_EQ(c.identity, [top objectForKey:@"userId"] != nil);
  }
}

TEST(VexoRtcStreamDocumentsTest, TranscodingWithoutPartsStillHasItsKeys) {
  ObjcBridgeScope scope;
  EXPECT_EQ(nil, LiveTranscodingDocument(nil, @"a"));
  VexoRTCLiveTranscoding* empty =
      [[[VexoRTCLiveTranscoding alloc] init] autorelease];
  // No regions key without regions; numbers 0, texts left out.
  EXPECT_EQ(
      "{\"action\": \"str\", \"mixingType\": \"int\", \"transcodeMeta\": "
      "{\"audio\": {\"bitRate\": \"int\", \"channels\": \"int\", \"profile\": "
      "\"str\", \"sampleRate\": \"int\"}, \"layout\": {\"canvas\": {}}, "
      "\"transcode\": {}, \"video\": {\"bitRate\": \"int\", \"fps\": \"int\", "
      "\"gop\": \"int\", \"height\": \"int\", \"lowLatency\": \"bool\", "
      "\"width\": \"int\"}}, \"type\": \"str\"}",
      ShapeOf(LiveTranscodingDocument(empty, @"a")));
  // The default's empty array is written as [].
  NSDictionary* top = Parsed(LiveTranscodingDocument(
      [VexoRTCLiveTranscoding defaultTranscoding], @"a"));
  NSArray* regions = [[[top objectForKey:@"transcodeMeta"]
      objectForKey:@"layout"] objectForKey:@"regions"];
  ASSERT_NE(nil, regions);
  EXPECT_EQ(0u, [regions count]);
  // Settings JSON cannot represent: no document.
  VexoRTCLiveTranscoding* bad = [VexoRTCLiveTranscoding defaultTranscoding];
  bad.authInfo = [NSMutableDictionary
      dictionaryWithObject:[[[NSObject alloc] init] autorelease]
                    forKey:@"o"];
  EXPECT_EQ(nil, LiveTranscodingDocument(bad, @"a"));
}

VexoRTCPublicStreaming* PublicStreamingWithRegion(bool crop) {
  VexoRTCPublicStreaming* streaming =
      [VexoRTCPublicStreaming defaultPublicStreaming];
  streaming.roomId = @"room";
  VexoRTCPublicStreamRegion* region =
      [[[VexoRTCPublicStreamRegion alloc] init] autorelease];
  region.userId = @"a";
  region.roomId = @"room";
  region.alternateImage = @"http://127.0.0.1/a.png";
  region.x = 0.5;
  region.y = 0.25;
  region.width = 0.5;
  region.height = 0.75;
  region.alpha = 0.5;
  region.streamType = 1;
  region.renderMode = 1;
  if (crop) {
    region.sourceCrop = [[[VexoRTCSourceCropInfo alloc] init] autorelease];
    region.sourceCrop.LocationX = 0.125;
    region.sourceCrop.LocationY = 0.25;
    region.sourceCrop.WidthProportion = 0.5;
    region.sourceCrop.HeightProportion = 0.75;
  }
  streaming.layout.regions = [NSArray arrayWithObject:region];
  return streaming;
}

TEST(VexoRtcStreamDocumentsTest, PublicStreamDocumentsOfTheThreeFacades) {
  ObjcBridgeScope scope;
  VexoRTCPublicStreaming* streaming = PublicStreamingWithRegion(true);
  VexoRTCEngineKit* kit = [[[VexoRTCEngineKit alloc] init] autorelease];
  VexoDAREvuro* video = [[[VexoDAREvuro alloc] init] autorelease];
  VexoRTCRoom* room =
      [[[VexoRTCRoom alloc] initWithRtcRoom:nullptr
                                     roomId:@"room"] autorelease];
  const struct {
    const char* name;
    NSData* document;
    int video_bitrate;
    int audio_bitrate;
    const char* crop_shape;
  } cases[] = {
      {"engine kit", [kit PublicStreamingToJson:streaming Action:@"started"],
       500, 16,
       "{\"height\": \"float\", \"width\": \"float\", \"x\": \"float\", "
       "\"y\": \"float\"}"},
      {"video object",
       [video PublicStreamingToJson:streaming Action:@"started"], 500000, 16000,
       "{\"height\": \"float\", \"width\": \"float\", \"x\": \"float\", "
       "\"y\": \"float\"}"},
      {"room", [room getStreamJsonStr:streaming Action:@"started"], 500, 16,
       "{\"h\": \"float\", \"w\": \"float\", \"x\": \"float\", \"y\": "
       "\"float\"}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NSDictionary* top = Parsed(c.document);
    ASSERT_NE(nil, top);
    EXPECT_TRUE([[top objectForKey:@"type"] isEqual:@"publicstream"]);
    EXPECT_TRUE([[top objectForKey:@"roomId"] isEqual:@"room"]);
    NSDictionary* meta = [top objectForKey:@"publicStreamMeta"];
    EXPECT_EQ(c.video_bitrate, [[[meta objectForKey:@"video"]
                                   objectForKey:@"bitrate"] intValue]);
    EXPECT_EQ(c.audio_bitrate, [[[meta objectForKey:@"audio"]
                                   objectForKey:@"bitrate"] intValue]);
    NSDictionary* layout = [meta objectForKey:@"layout"];
    EXPECT_EQ(2, [[layout objectForKey:@"layoutMode"] intValue]);
    EXPECT_NE(nil, [layout objectForKey:@"interpolationMode"]);
    NSDictionary* region = [[layout objectForKey:@"regions"] objectAtIndex:0];
    EXPECT_TRUE([[region objectForKey:@"alterImage"]
        isEqual:@"http://127.0.0.1/a.png"]);
    EXPECT_EQ(0.125, [[[region objectForKey:@"sourceCrop"] objectForKey:@"x"]
                         doubleValue]);
    const std::string shape = ShapeOf(c.document);
    EXPECT_NE(std::string::npos,
              shape.find(std::string("\"sourceCrop\": ") + c.crop_shape))
        << shape;
    EXPECT_EQ(1, [[region objectForKey:@"streamType"] intValue]);
  }
}

// Key names of an object, sorted and joined.
std::string KeyList(NSDictionary* object) {
  std::string keys;
  for (NSString* key in
       [[object allKeys] sortedArrayUsingSelector:@selector(compare:)])
    keys += std::string([key UTF8String]) + " ";
  return keys;
}

TEST(VexoRtcStreamDocumentsTest, EnginePublicStreamParamReadsTheDocument) {
  ObjcBridgeScope scope;
  VexoRTCPublicStreaming* streaming = PublicStreamingWithRegion(true);
  NSData* document =
      PublicStreamDocument(streaming, @"started", PublicStreamBitrates::kKbps);
  ASSERT_NE(nil, document);
  std::string text(static_cast<const char*>([document bytes]),
                   [document length]);
  PublicStreamParam param;
  EXPECT_TRUE(param.checkParameter(text.c_str()));
  ASSERT_EQ(&param, param.inflatten(text.c_str()));
  EXPECT_STREQ("room", param.getRoomId());
  EXPECT_EQ(1, param.getRegionCount());
  EXPECT_EQ(2, param.getLayoutMode());
  EXPECT_STREQ("#000000", param.getBackgroundColor());
  EXPECT_EQ(360, param.getVideoConfig().width);
  EXPECT_EQ(500, param.getVideoConfig().bitrate);
  EXPECT_EQ(48, param.getAudioConfig().sampleRate);
  vexortc::PublicStreamRegion region = param.getRegion(0);
  EXPECT_STREQ("a", region.userId);
  EXPECT_STREQ("http://127.0.0.1/a.png", region.alternateImage);
  EXPECT_FLOAT_EQ(0.75f, region.height);
  // The engine's own document has the same meta objects and keys.
  const char* flat = param.flatten("publicstream", "started");
  ASSERT_NE(nullptr, flat);
  NSDictionary* engine_meta = [Parsed([NSData dataWithBytes:flat
                                                     length:strlen(flat)])
      objectForKey:@"publicStreamMeta"];
  NSDictionary* ours = [Parsed(document) objectForKey:@"publicStreamMeta"];
  EXPECT_EQ(KeyList(engine_meta), KeyList(ours));
  for (NSString *part in [NSArray arrayWithObjects:@"video", @"audio", nil]) {
    SCOPED_TRACE([part UTF8String]);
    EXPECT_EQ(KeyList([engine_meta objectForKey:part]),
              KeyList([ours objectForKey:part]));
    EXPECT_TRUE(
        [[engine_meta objectForKey:part] isEqual:[ours objectForKey:part]]);
  }
}

TEST(VexoRtcStreamDocumentsTest, PublicStreamEdgeCases) {
  ObjcBridgeScope scope;
  EXPECT_EQ(nil, PublicStreamDocument(nil, @"a", PublicStreamBitrates::kKbps));
  EXPECT_EQ(nil, RoomPublicStreamDocument(nil, @"a"));
  // A region without crop: four zeros.
  NSDictionary* top = Parsed(PublicStreamDocument(
      PublicStreamingWithRegion(false), @"a", PublicStreamBitrates::kKbps));
  NSDictionary* crop =
      [[[[[top objectForKey:@"publicStreamMeta"] objectForKey:@"layout"]
          objectForKey:@"regions"] objectAtIndex:0] objectForKey:@"sourceCrop"];
  ASSERT_EQ(4u, [crop count]);
  for (NSString* key in crop)
    EXPECT_EQ(0.0, [[crop objectForKey:key] doubleValue]);
  // Regions nil: no regions and no mode keys, except in the room's variant.
  VexoRTCPublicStreaming* no_regions =
      [VexoRTCPublicStreaming defaultPublicStreaming];
  no_regions.layout.regions = nil;
  NSDictionary* layout = [[Parsed(PublicStreamDocument(
      no_regions, @"a", PublicStreamBitrates::kBitsPerSecond))
      objectForKey:@"publicStreamMeta"] objectForKey:@"layout"];
  EXPECT_EQ(nil, [layout objectForKey:@"regions"]);
  EXPECT_EQ(nil, [layout objectForKey:@"layoutMode"]);
  EXPECT_EQ(nil, [layout objectForKey:@"interpolationMode"]);
  NSDictionary* room_top = Parsed(RoomPublicStreamDocument(no_regions, @"a"));
  NSDictionary* room_layout =
      [[room_top objectForKey:@"publicStreamMeta"] objectForKey:@"layout"];
  EXPECT_EQ(nil, [room_layout objectForKey:@"regions"]);
  EXPECT_EQ(2, [[room_layout objectForKey:@"layoutMode"] intValue]);
  EXPECT_NE(nil, [room_layout objectForKey:@"interpolationMode"]);
  // No room id: the key is left out.
  EXPECT_EQ(nil, [room_top objectForKey:@"roomId"]);
}

TEST(VexoRtcStreamDocumentsTest, CloudRenderDocuments) {
  ObjcBridgeScope scope;
  EXPECT_EQ(nil, CloudRenderDocument(nil, @"started"));
  const struct {
    NSString* info;
    NSString* action;
    bool meta;
  } cases[] = {
      {@"{\"scene\":1}", @"started", true},
      {@"x", @"changed", true},
      {@"", @"stopped", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE([c.action UTF8String]);
    NSDictionary* top = Parsed(CloudRenderDocument(c.info, c.action));
    EXPECT_TRUE([[top objectForKey:@"externalService"] isEqual:@"render"]);
    EXPECT_TRUE([[top objectForKey:@"action"] isEqual:c.action]);
    if (c.meta)
      EXPECT_TRUE([[top objectForKey:@"renderMeta"] isEqual:c.info]);
    else
      EXPECT_EQ(nil, [top objectForKey:@"renderMeta"]);
  }
}

TEST(VexoRtcStreamDocumentsTest, LiveTranscodingRecordMappings) {
  ObjcBridgeScope scope;
  const struct {
    NSInteger profile;
    NSString* codec;
    NSUInteger render_mode;
    NSUInteger content_control;
    int32_t want_profile;
    int32_t want_codec;
    int32_t want_render_mode;
    int32_t want_content_control;
  } cases[] = {
      {0, @"H264", 0, 3, 0, 0, 1, 0}, {1, @"h264", 4, 2, 2, 0, 1, 2},
      {2, @"H265", 3, 1, 3, 1, 3, 1}, {3, nil, 1, 0, 0, 0, 1, 0},
      {-1, @"VP8", 2, 7, 0, 1, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    VexoRTCEngineKit* kit = [[[VexoRTCEngineKit alloc] init] autorelease];
    VexoRTCLiveTranscoding* transcoding =
        [VexoRTCLiveTranscoding defaultTranscoding];
    transcoding.url = @"rtmp://127.0.0.1/live";
    transcoding.audio.profile = c.profile;
    transcoding.video.codec = c.codec;
    VexoDAREvuroCompositingRegion* region = TranscodingRegion(@"a");
    region.renderMode = c.render_mode;
    region.contentControl = c.content_control;
    transcoding.layout.regions =
        [NSArray arrayWithObjects:region, TranscodingRegion(@"b"), nil];
    kit.transCoding = transcoding;
    LiveTranscodingConfig config = [kit convertToTranscodingConfig:nil];
    EXPECT_STREQ("rtmp://127.0.0.1/live", config.url);
    EXPECT_EQ(c.want_profile, config.audio.profile);
    EXPECT_EQ(0, config.audio.codec);
    EXPECT_EQ(64000, config.audio.bitrate);
    EXPECT_EQ(48000, config.audio.sampleRate);
    EXPECT_EQ(c.want_codec, config.video.codec);
    EXPECT_EQ(500000, config.video.bitrate);
    EXPECT_EQ(360, config.video.width);
    EXPECT_TRUE(config.video.lowLatency);
    ASSERT_EQ(2, config.layout.regionCount);
    EXPECT_STREQ("a", config.layout.regions[0].uid);
    EXPECT_EQ(nullptr, config.layout.regions[0].extra);
    EXPECT_EQ(c.want_render_mode, config.layout.regions[0].renderMode);
    EXPECT_EQ(c.want_content_control, config.layout.regions[0].contentControl);
    EXPECT_EQ(0.25, config.layout.regions[0].x);  // Not narrowed.
    EXPECT_STREQ("b", config.layout.regions[1].uid);
    EXPECT_STREQ("#000000", config.layout.backgroundColor);
    EXPECT_STREQ("", config.layout.appData);
    EXPECT_STREQ("", config.advancedConfig);
    delete[] config.layout.regions;
  }
}

TEST(VexoRtcStreamDocumentsTest, LiveTranscodingRecordWithoutTranscoding) {
  ObjcBridgeScope scope;
  VexoDAREvuro* video = [[[VexoDAREvuro alloc] init] autorelease];
  LiveTranscodingConfig none = [video convertToTranscodingConfig:nil];
  EXPECT_EQ(nullptr, none.url);
  EXPECT_EQ(nullptr, none.layout.regions);
  EXPECT_EQ(0, none.layout.regionCount);
  VexoRTCLiveTranscoding* transcoding =
      [[[VexoRTCLiveTranscoding alloc] init] autorelease];
  transcoding.advancedConfig = [NSMutableDictionary dictionaryWithObject:@"v"
                                                                  forKey:@"k"];
  video.transCoding = transcoding;
  LiveTranscodingConfig bare = [video convertToTranscodingConfig:nil];
  EXPECT_EQ(nullptr, bare.url);  // An unfilled text is null.
  EXPECT_EQ(nullptr, bare.layout.backgroundColor);
  EXPECT_EQ(0, bare.video.codec);
  EXPECT_EQ(nullptr, bare.layout.regions);
  EXPECT_STREQ("v",
               [[[Parsed([NSData dataWithBytes:bare.advancedConfig
                                        length:strlen(bare.advancedConfig)])
                   objectForKey:@"k"] description] UTF8String]);
}

}  // namespace
}  // namespace vexo
