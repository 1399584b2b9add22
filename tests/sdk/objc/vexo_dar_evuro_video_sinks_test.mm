#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/objc/ns_view.h"
#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "sdk/objc/vexo_rtc_video_config_values.h"
#include "sdk/objc/vexo_video_frame_bridges.h"
#include "tests/sdk/objc/dar_evuro_engine_seam.h"
#include "tests/sdk/objc/recording_dar_evuro.h"

// A renderer that records the lifecycle messages it gets.
@interface VexoSinkTestRenderer : NSObject {
 @public
  std::vector<std::string>* _messages;
}
@end

@implementation VexoSinkTestRenderer
- (instancetype)init {
  if ((self = [super init]))
    _messages = new std::vector<std::string>();
  return self;
}
- (void)dealloc {
  delete _messages;
  [super dealloc];
}
- (int32_t)pixelFormat {
  return 2;
}
- (void)shouldInitialize {
  _messages->push_back("shouldInitialize");
}
- (void)shouldStart {
  _messages->push_back("shouldStart");
}
- (void)shouldStop {
  _messages->push_back("shouldStop");
}
- (void)shouldDispose {
  _messages->push_back("shouldDispose");
}
@end

// A renderer that answers none of the lifecycle messages.
@interface VexoSinkTestSilentRenderer : NSObject
@end
@implementation VexoSinkTestSilentRenderer
@end

namespace vexo {
namespace {

using namespace vexortc;  // NOLINT: the doubles override engine operations.

using Calls = std::vector<std::string>;

std::string KeyText(const char* text) {
  return text ? std::string(text) : std::string("(null)");
}

// Writes the canvas records and sink bridges it receives into its call
// lines, and releases every sink bridge at its end, as the engine does.
class SinkRecordingDarEvuro : public objc_test::RecordingDarEvuro {
 public:
  ~SinkRecordingDarEvuro() override {
    for (vexortc::IVideoSink* sink : sinks_)
      sink->release();
  }
  void* expected_view = nullptr;

  int setLocalVideoCanvas(StreamIndex index,
                          const VideoCanvas& canvas) override {
    Note("setLocalVideoCanvas " + std::to_string(index) + " " + Canvas(canvas));
    return static_cast<int>(Answer("setLocalVideoCanvas"));
  }
  void setRemoteStreamVideoCanvas(RemoteStreamKey key,
                                  const VideoCanvas& canvas) override {
    Note("setRemoteStreamVideoCanvas " + Key(key) + " " + Canvas(canvas));
  }
  void updateRemoteStreamVideoCanvas(RemoteStreamKey key,
                                     RenderMode mode,
                                     uint32_t color) override {
    Note("updateRemoteStreamVideoCanvas " + Key(key) + " " +
         std::to_string(mode) + " " + std::to_string(color));
  }
  void setLocalVideoSink(StreamIndex index,
                         IVideoSink* sink,
                         IVideoSink::PixelFormat format) override {
    Note("setLocalVideoSink " + std::to_string(index) + " " + Sink(sink) + " " +
         std::to_string(format));
  }
  void setRemoteVideoSink(RemoteStreamKey key,
                          IVideoSink* sink,
                          IVideoSink::PixelFormat format) override {
    Note("setRemoteVideoSink " + Key(key) + " " + Sink(sink) + " " +
         std::to_string(format));
  }

 private:
  std::string Canvas(const VideoCanvas& canvas) {
    const std::string view = !canvas.view                   ? "no-view"
                             : canvas.view == expected_view ? "view"
                                                            : "other-view";
    return view + " " + std::to_string(canvas.render_mode) + " " +
           std::to_string(canvas.background_color);
  }
  static std::string Key(const RemoteStreamKey& key) {
    return KeyText(key.room_id) + "/" + KeyText(key.user_id) + "/" +
           std::to_string(key.stream_index);
  }
  std::string Sink(IVideoSink* sink) {
    if (!sink)
      return "null";
    sinks_.push_back(sink);
    auto* bridge = dynamic_cast<VideoSinkObjC*>(sink);
    if (!bridge)
      return "foreign";
    return "bridge(" + bridge->room_id() + "," + bridge->user_id() + "," +
           std::to_string(bridge->cache_format()) + ")";
  }

  std::vector<vexortc::IVideoSink*> sinks_;
};

class VexoDarEvuroVideoSinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    video_ = [[VexoDAREvuro alloc] init];
    [video_ useEngineForTesting:&engine_];
    view_ = [[::NSView alloc] initWithFrame:(::NSMakeRect(0, 0, 64, 48))];
    engine_.expected_view = [view_ viewHandle];
  }
  void TearDown() override {
    [video_ destroyResource];
    [video_ release];
    [view_ release];
  }
  VexoDAREvuroCanvas* Canvas(NSUInteger mode, NSInteger color) {
    VexoDAREvuroCanvas* canvas =
        [[[VexoDAREvuroCanvas alloc] init] autorelease];
    canvas.view = view_;
    canvas.renderMode = mode;
    canvas.backgroundColor = color;
    canvas.roomId = @"canvas-room";
    return canvas;
  }

  ObjcBridgeScope scope_;
  SinkRecordingDarEvuro engine_;
  VexoDAREvuro* video_ = nil;
  ::NSView* view_ = nil;
};

TEST_F(VexoDarEvuroVideoSinksTest, CanvasesCarryTheViewHandle) {
  engine_.SetAnswer("setLocalVideoCanvas", -3);
  EXPECT_EQ([video_ setLocalVideoCanvas:1 withCanvas:Canvas(2, 0xff00)], -3);
  EXPECT_EQ([video_ setRemoteVideoCanvas:@"u1"
                               withIndex:0
                              withCanvas:Canvas(3, 7)],
            0);
  EXPECT_EQ([video_ setRemoteVideoCanvas:nil withIndex:1 withCanvas:nil], 0);
  EXPECT_EQ([video_ updateLocalVideoCanvas:0
                            withRenderMode:2
                       withBackgroundColor:0x123456],
            0);
  EXPECT_EQ([video_ updateRemoteStreamVideoCanvas:@"r"
                                       withUserId:@"u"
                                        withIndex:1
                                   withRenderMode:1
                              withBackgroundColor:9],
            0);
  EXPECT_EQ(engine_.Calls(),
            (Calls{"setLocalVideoCanvas 1 view 2 65280",
                   "setRemoteStreamVideoCanvas canvas-room/u1/0 view 3 7",
                   "setRemoteStreamVideoCanvas //1 no-view 0 0",
                   "updateLocalVideoCanvas 0 2 1193046",
                   "updateRemoteStreamVideoCanvas r/u/1 1 9"}));
}

TEST_F(VexoDarEvuroVideoSinksTest, SinksGetABridgeWithTheirRoomAndFormat) {
  NSObject* sink = [[[NSObject alloc] init] autorelease];
  VexoRTCRemoteStreamKey* key =
      [[[VexoRTCRemoteStreamKey alloc] init] autorelease];
  key.userId = @"u2";
  key.streamIndex = 1;
  struct Case {
    NSString* key_room;
    NSString* channel;
    const char* room;
  } cases[] = {
      {@"key-room", @"channel", "key-room"},
      {@"", @"channel", "channel"},
      {nil, @"channel", "channel"},
      {@"", nil, ""},
  };
  for (const Case& c : cases) {
    engine_.ClearCalls();
    key.roomId = c.key_room;
    video_.channelName = c.channel;
    [video_ setRemoteVideoSink:key withSink:sink withPixelFormat:1];
    const std::string room = c.room;
    EXPECT_EQ(engine_.Calls(), (Calls{"setRemoteVideoSink " + room +
                                      "/u2/1 bridge(" + room + ",u2,1) 0"}))
        << c.room;
  }
  engine_.ClearCalls();
  [video_ setLocalVideoSink:1 withSink:sink withPixelFormat:8];
  [video_ setLocalVideoSink:0 withSink:nil withPixelFormat:2];
  [video_ setRemoteVideoSink:nil withSink:nil withPixelFormat:2];
  EXPECT_EQ(engine_.Calls(), (Calls{"setLocalVideoSink 1 bridge(,,8) 0",
                                    "setLocalVideoSink 0 null 0",
                                    "setRemoteVideoSink //0 null 0"}));
}

TEST_F(VexoDarEvuroVideoSinksTest, RenderersAreStartedAndUseTheChannel) {
  VexoSinkTestRenderer* renderer =
      [[[VexoSinkTestRenderer alloc] init] autorelease];
  video_.channelName = @"chan";
  EXPECT_EQ(
      [video_ setLocalVideoRenderer:renderer forRoomId:@"x" forUserId:@"y"], 0);
  EXPECT_EQ([video_ setRemoteVideoRenderer:renderer forUserId:@"u3"], 0);
  video_.channelName = nil;
  EXPECT_EQ([video_ setRemoteVideoRenderer:nil forUserId:@"u4"], 0);
  EXPECT_EQ(engine_.Calls(),
            (Calls{"setLocalVideoSink 0 bridge(,,2) 0",
                   "setRemoteVideoSink chan/u3/0 bridge(chan,u3,2) 0",
                   "setRemoteVideoSink /u4/0 null 0"}));
  EXPECT_EQ(*renderer->_messages, (Calls{"shouldInitialize", "shouldStart",
                                         "shouldInitialize", "shouldStart"}));
  // A renderer without the lifecycle messages is set without them.
  VexoSinkTestSilentRenderer* silent =
      [[[VexoSinkTestSilentRenderer alloc] init] autorelease];
  EXPECT_EQ([video_ setLocalVideoRenderer:silent], 0);
}

TEST(VexoDarEvuroVideoSinksNoEngineTest, NothingIsMadeOrSent) {
  ObjcBridgeScope scope;
  VexoDAREvuro* video = [[[VexoDAREvuro alloc] init] autorelease];
  VexoSinkTestRenderer* renderer =
      [[[VexoSinkTestRenderer alloc] init] autorelease];
  EXPECT_EQ([video setLocalVideoRenderer:renderer], -1);
  EXPECT_EQ([video setRemoteVideoRenderer:renderer forUserId:@"u"], -1);
  EXPECT_EQ([video setLocalVideoCanvas:0 withCanvas:nil], -1);
  EXPECT_EQ([video setRemoteVideoCanvas:@"u" withIndex:0 withCanvas:nil], -1);
  EXPECT_EQ([video updateLocalVideoCanvas:0
                           withRenderMode:1
                      withBackgroundColor:0],
            -1);
  EXPECT_EQ([video updateRemoteStreamVideoCanvas:@"r"
                                      withUserId:@"u"
                                       withIndex:0
                                  withRenderMode:1
                             withBackgroundColor:0],
            -1);
  [video setLocalVideoSink:0 withSink:renderer withPixelFormat:1];
  EXPECT_TRUE(renderer->_messages->empty());
}

}  // namespace
}  // namespace vexo
