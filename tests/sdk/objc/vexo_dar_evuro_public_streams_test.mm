#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/objc/ns_view.h"
#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_transcoding_values.h"
#include "sdk/objc/vexo_rtc_video_config_values.h"
#include "sdk/objc/vexo_video_frame_bridges.h"
#include "tests/sdk/objc/dar_evuro_engine_seam.h"
#include "tests/sdk/objc/recording_dar_evuro.h"
#include "vexortc/vexo_rtc_public_stream.h"

namespace vexo {
namespace {

using namespace vexortc;  // NOLINT: the doubles override engine operations.

using Calls = std::vector<std::string>;

// Keeps the document texts of the parameters it receives and the canvas and
// sink of the public stream; releases the sink bridges at its end.
class PublicStreamRecordingDarEvuro : public objc_test::RecordingDarEvuro {
 public:
  ~PublicStreamRecordingDarEvuro() override {
    for (vexortc::IVideoSink* sink : sinks)
      sink->release();
  }
  int startPushPublicStream(const char* id, IPublicStreamParam* p) override {
    documents.push_back(p->getJsonContent());
    Note("startPushPublicStream " + std::string(id ? id : "(null)"));
    return static_cast<int>(Answer("startPushPublicStream"));
  }
  int updatePublicStreamParam(const char* id, IPublicStreamParam* p) override {
    documents.push_back(p->getJsonContent());
    Note("updatePublicStreamParam " + std::string(id ? id : "(null)"));
    return static_cast<int>(Answer("updatePublicStreamParam"));
  }
  int setPublicStreamVideoCanvas(const char* id,
                                 const VideoCanvas& canvas) override {
    Note("setPublicStreamVideoCanvas " + std::string(id) + " " +
         (canvas.view == expected_view ? "view" : "other-view") + " " +
         std::to_string(canvas.render_mode) + " " +
         std::to_string(canvas.background_color));
    return -5;
  }
  void setPublicStreamVideoSink(const char* id,
                                IVideoSink* sink,
                                IVideoSink::PixelFormat format) override {
    std::string bridge = "null";
    if (sink) {
      sinks.push_back(sink);
      auto* objc = dynamic_cast<VideoSinkObjC*>(sink);
      bridge = objc ? "bridge(" + objc->room_id() + "," + objc->user_id() +
                          "," + std::to_string(objc->cache_format()) + ")"
                    : "foreign";
    }
    Note("setPublicStreamVideoSink " + std::string(id) + " " + bridge + " " +
         std::to_string(format));
  }

  void* expected_view = nullptr;
  std::vector<std::string> documents;
  std::vector<vexortc::IVideoSink*> sinks;
};

// The value of `key` in the document: its text after "key": and spaces, up
// to the next comma or brace.
std::string DocumentValue(const std::string& document, const std::string& key) {
  const std::string needle = "\"" + key + "\":";
  const size_t at = document.find(needle);
  if (at == std::string::npos)
    return "";
  const size_t start = document.find_first_not_of(' ', at + needle.size());
  return document.substr(start, document.find_first_of(",}", start) - start);
}

class VexoDarEvuroPublicStreamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    video_ = [[VexoDAREvuro alloc] init];
    [video_ useEngineForTesting:&engine_];
  }
  void TearDown() override {
    [video_ destroyResource];
    [video_ release];
  }

  ObjcBridgeScope scope_;
  PublicStreamRecordingDarEvuro engine_;
  VexoDAREvuro* video_ = nil;
};

TEST_F(VexoDarEvuroPublicStreamsTest, PushAndUpdateSendTheirActions) {
  engine_.SetAnswer("startPushPublicStream", 7);
  engine_.SetAnswer("updatePublicStreamParam", -2);
  VexoRTCPublicStreaming* layout =
      [VexoRTCPublicStreaming defaultPublicStreaming];
  layout.roomId = @"room-p";
  EXPECT_EQ([video_ startPushPublicStream:@"ps-1" withLayout:layout], 7);
  EXPECT_EQ([video_ updatePublicStreamParam:@"ps-1" withLayout:layout], -2);
  EXPECT_EQ(engine_.Calls(), (Calls{"startPushPublicStream ps-1",
                                    "updatePublicStreamParam ps-1"}));
  ASSERT_EQ(engine_.documents.size(), 2u);
  EXPECT_EQ(DocumentValue(engine_.documents[0], "action"), "\"started\"");
  EXPECT_EQ(DocumentValue(engine_.documents[1], "action"), "\"layoutChanged\"");
  // The document is the video object's own, byte for byte.
  NSData* own = [video_ PublicStreamingToJson:layout Action:@"started"];
  EXPECT_EQ(engine_.documents[0],
            std::string(static_cast<const char*>([own bytes]), [own length]));
}

TEST_F(VexoDarEvuroPublicStreamsTest, NilLayoutIsRefusedWithoutACall) {
  EXPECT_EQ([video_ startPushPublicStream:@"ps-1" withLayout:nil], -1);
  EXPECT_EQ([video_ updatePublicStreamParam:@"ps-1" withLayout:nil], -1);
  EXPECT_TRUE(engine_.Calls().empty());
}

TEST_F(VexoDarEvuroPublicStreamsTest, StopAndPlayPassTheEnginesResult) {
  struct Case {
    const char* name;
    int (^call)(VexoDAREvuro*);
  } cases[] = {{"stopPushPublicStream", ^(VexoDAREvuro* v){
                    return [v stopPushPublicStream:@"ps-2"];
}
}
, {"startPlayPublicStream", ^(VexoDAREvuro* v){
       return [v startPlayPublicStream:@"ps-2"];
}
}
, {"stopPlayPublicStream", ^(VexoDAREvuro* v){
       return [v stopPlayPublicStream:@"ps-2"];
}
}
,
}
;
int answer = -9;
for (const Case& c : cases) {
  engine_.ClearCalls();
  engine_.SetAnswer(c.name, answer);
  EXPECT_EQ(c.call(video_), answer) << c.name;
  EXPECT_EQ(engine_.Calls(), (Calls{std::string(c.name) + " ps-2"}));
  ++answer;
}
engine_.ClearCalls();
[video_ startPlayPublicStream:nil];
EXPECT_EQ(engine_.Calls(), (Calls{"startPlayPublicStream (null)"}));
}

TEST_F(VexoDarEvuroPublicStreamsTest, CanvasSendsNoBackgroundAndSinkABridge) {
  ::NSView* view =
      [[[::NSView alloc] initWithFrame:(::NSMakeRect(0, 0, 8, 8))] autorelease];
  engine_.expected_view = [view viewHandle];
  VexoDAREvuroCanvas* canvas = [[[VexoDAREvuroCanvas alloc] init] autorelease];
  canvas.view = view;
  canvas.renderMode = 2;
  canvas.backgroundColor = 0xabcdef;
  // The engine's -5 is not passed on.
  EXPECT_EQ([video_ setPublicStreamVideoCanvas:@"ps-3" withCanvas:canvas], 0);
  NSObject* sink = [[[NSObject alloc] init] autorelease];
  EXPECT_EQ([video_ setPublicStreamVideoSink:@"ps-3"
                                    withSink:sink
                             withPixelFormat:2],
            0);
  EXPECT_EQ([video_ setPublicStreamVideoSink:@"ps-3"
                                    withSink:nil
                             withPixelFormat:2],
            0);
  EXPECT_EQ(engine_.Calls(),
            (Calls{"setPublicStreamVideoCanvas ps-3 view 2 0",
                   "setPublicStreamVideoSink ps-3 bridge(,,2) 0",
                   "setPublicStreamVideoSink ps-3 null 0"}));
}

TEST(VexoDarEvuroPublicStreamsNoEngineTest, NoEngineResults) {
  ObjcBridgeScope scope;
  VexoDAREvuro* video = [[[VexoDAREvuro alloc] init] autorelease];
  VexoRTCPublicStreaming* layout =
      [VexoRTCPublicStreaming defaultPublicStreaming];
  EXPECT_EQ([video startPushPublicStream:@"p" withLayout:layout], -1);
  EXPECT_EQ([video updatePublicStreamParam:@"p" withLayout:layout], -1);
  EXPECT_EQ([video stopPushPublicStream:@"p"], -1);
  EXPECT_EQ([video startPlayPublicStream:@"p"], -1);
  EXPECT_EQ([video stopPlayPublicStream:@"p"], -1);
  EXPECT_EQ([video setPublicStreamVideoCanvas:@"p" withCanvas:nil], -1);
  EXPECT_EQ(
      [video setPublicStreamVideoSink:@"p"
                             withSink:[[[NSObject alloc] init] autorelease]
                      withPixelFormat:1],
      0);
}

}  // namespace
}  // namespace vexo
