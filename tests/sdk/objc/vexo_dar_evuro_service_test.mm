// The video object against the local test service on 127.0.0.1 (started
// in-process by the test, stopped at its end): a room object it made joins
// with the default token and publishes, and pictures of ffmpeg's testsrc2
// pushed as NV12 pixel buffers reach the service as the room's video.
// E2E_ENGINE_LOG=1 in the environment prints the engine's log.
#include <gtest/gtest.h>

#include <stdio.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/media_manager/video_manager_tracks.h"
#include "engine/video_track/video_manager_track_factory.h"
#include "media_engine/video_frame/cv_pixel_buffer.h"
#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_room.h"
#include "tests/e2e/e2e_support.h"
#include "tests/sdk/objc/fake_event_delegates.h"
#include "tools/test_service/server_node.h"
#include "tools/test_service/service_log.h"

// The room delegate of the test: records the join states and the publish
// notices the room forwards, and lets the test wait for one of them.
@interface VexoDarEvuroServiceRoomDelegate : NSObject <VexoRTCRoomDelegate> {
 @public
  std::mutex* _mutex;
  std::condition_variable* _changed;
  std::vector<std::string>* _events;
}
@end

@implementation VexoDarEvuroServiceRoomDelegate

- (instancetype)init {
  if ((self = [super init])) {
    _mutex = new std::mutex();
    _changed = new std::condition_variable();
    _events = new std::vector<std::string>();
  }
  return self;
}

- (void)dealloc {
  delete _events;
  delete _changed;
  delete _mutex;
  [super dealloc];
}

- (void)note:(const std::string&)event {
  {
    std::lock_guard<std::mutex> lock(*_mutex);
    _events->push_back(event);
  }
  _changed->notify_all();
}

- (void)rtcRoom:(VexoRTCRoom*)rtcRoom
    onRoomStateChanged:(NSString*)roomId
               withUid:(NSString*)uid
                 state:(NSInteger)state
             extraInfo:(NSString*)extraInfo {
  [self note:std::string("state ") + [roomId UTF8String] + " " +
             [uid UTF8String] + " " + std::to_string(state)];
}

- (void)rtcRoom:(VexoRTCRoom*)rtcRoom
    onStreamPublishSuccess:(NSString*)userId
                  isScreen:(BOOL)isScreen {
  [self note:std::string("published ") + [userId UTF8String] +
             (isScreen ? " screen" : " main")];
}

@end

namespace vexo {
namespace {

// Waits (bounded, on the delegate's condition) until `delegate` recorded
// `event`.
bool WaitForServiceRoomEvent(VexoDarEvuroServiceRoomDelegate* delegate,
                             const std::string& event,
                             int timeout_ms = 60000) {
  std::unique_lock<std::mutex> lock(*delegate->_mutex);
  return delegate->_changed->wait_for(
      lock, std::chrono::milliseconds(timeout_ms), [&] {
        for (const std::string& seen : *delegate->_events) {
          if (seen == event)
            return true;
        }
        return false;
      });
}

std::string ServiceRoomEventsText(VexoDarEvuroServiceRoomDelegate* delegate) {
  std::lock_guard<std::mutex> lock(*delegate->_mutex);
  std::string text;
  for (const std::string& event : *delegate->_events)
    text += event + "\n";
  return text;
}

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFps = 15;
constexpr int kPictures = 15;

// One NV12 picture: the luma plane, then the interleaved chroma plane, both
// packed without padding.
struct Nv12Picture {
  std::vector<uint8_t> y;
  std::vector<uint8_t> uv;
};

// `count` NV12 pictures of ffmpeg's testsrc2 read from a child ffmpeg
// process; empty when ffmpeg is missing or fails.
std::vector<Nv12Picture> ReadTestSource(int width, int height, int count) {
  std::vector<Nv12Picture> pictures;
  const std::string command =
      "ffmpeg -v error -nostdin -f lavfi -i testsrc2=size=" +
      std::to_string(width) + "x" + std::to_string(height) +
      ":rate=" + std::to_string(kFps) + " -frames:v " + std::to_string(count) +
      " -pix_fmt nv12 -f rawvideo - 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return pictures;
  const size_t luma = static_cast<size_t>(width) * height;
  for (int i = 0; i < count; ++i) {
    Nv12Picture p;
    p.y.resize(luma);
    p.uv.resize(luma / 2);
    if (fread(p.y.data(), 1, p.y.size(), pipe) != p.y.size() ||
        fread(p.uv.data(), 1, p.uv.size(), pipe) != p.uv.size())
      break;
    pictures.push_back(std::move(p));
  }
  if (pclose(pipe) != 0 || static_cast<int>(pictures.size()) != count)
    pictures.clear();
  return pictures;
}

// A 420v pixel buffer holding `p` at the buffer's own row strides; null
// when the buffer could not be made.
nbr::CVPixelBufferRef MakePixelBuffer(const Nv12Picture& p) {
  nbr::CVPixelBufferRef buffer = nullptr;
  if (nbr::CVPixelBufferCreate(
          nullptr, kWidth, kHeight,
          nbr::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, nullptr,
          &buffer) != nbr::kCVReturnSuccess)
    return nullptr;
  nbr::CVPixelBufferLockBaseAddress(buffer, 0);
  const uint8_t* planes[2] = {p.y.data(), p.uv.data()};
  const int rows[2] = {kHeight, kHeight / 2};
  for (size_t plane = 0; plane < 2; ++plane) {
    uint8_t* to = static_cast<uint8_t*>(
        nbr::CVPixelBufferGetBaseAddressOfPlane(buffer, plane));
    const size_t stride =
        nbr::CVPixelBufferGetBytesPerRowOfPlane(buffer, plane);
    for (int row = 0; row < rows[plane]; ++row)
      std::memcpy(to + row * stride, planes[plane] + row * kWidth, kWidth);
  }
  nbr::CVPixelBufferUnlockBaseAddress(buffer, 0);
  return buffer;
}

std::string CallsText(VexoFakeEventDelegate* delegate) {
  ObjcBridgeScope scope;
  std::string text;
  for (const std::string& call : [delegate calls])
    text += call + "\n";
  return text;
}

class VexoDarEvuroServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    corvane_test_service::ServiceLog::SetQuiet(true);
    ASSERT_TRUE(local_.started()) << local_.error();
    e2e::RouteEngineLogsFromEnvironment();
    // What the engine's start-up installs, so that the later tests of this
    // program find it again.
    InstallDefaultVideoTrackFactory();
    saved_factory_ = GetDefaultVideoManagerTrackFactory();
    // The local video tracks the engine installs at its start-up.
    SetDefaultVideoManagerTrackFactory(
        std::make_shared<video_tracks::PipelineVideoTrackFactory>());
    e2e::PointEnginesAt(local_);
    host_ = local_.https_host();
  }
  void TearDown() override {
    local_.service().node()->SetRtpTap(nullptr);
    SetDefaultVideoManagerTrackFactory(saved_factory_);
    SetEngineLogSink(nullptr);
    AsyncHttpClientFactory::SetDefaultCaFileForTesting("");
    // Back to the offline hosts every test of this program starts with.
    DefaultHosts::OverrideForTesting({}, {});
    if (HasFailure()) {
      for (const std::string& line : corvane_test_service::ServiceLog::Recent())
        ADD_FAILURE() << "service log: " << line;
    }
  }

  // Keeps, per payload type, the RTP timestamps the service took from the
  // publishers.
  void TapRtp() {
    local_.service().node()->SetRtpTap(
        [this](const std::string&, const char* data, size_t size) {
          if (size < 12)
            return;
          const int payload_type = static_cast<uint8_t>(data[1]) & 0x7F;
          uint32_t timestamp = 0;
          for (int i = 4; i < 8; ++i)
            timestamp = (timestamp << 8) | static_cast<uint8_t>(data[i]);
          std::lock_guard<std::mutex> lock(tap_mutex_);
          timestamps_[payload_type].insert(timestamp);
        });
  }
  // The distinct RTP timestamps of the payload type with the most of them
  // at the 90 kHz clock of video: at 15 fps pictures are 6000 ticks apart,
  // audio at 48 kHz packets 960.
  size_t VideoTimestamps() {
    std::lock_guard<std::mutex> lock(tap_mutex_);
    size_t best = 0;
    for (const auto& entry : timestamps_) {
      const std::set<uint32_t>& stamps = entry.second;
      if (stamps.size() < 2)
        continue;
      const uint32_t step = *std::next(stamps.begin()) - *stamps.begin();
      if (step >= 3000 && stamps.size() > best)
        best = stamps.size();
    }
    return best;
  }

  e2e::LocalService local_;
  std::string host_;
  std::shared_ptr<VideoManagerTrackFactory> saved_factory_;
  std::mutex tap_mutex_;
  std::map<int, std::set<uint32_t>> timestamps_;
};

TEST_F(VexoDarEvuroServiceTest,
       RoomJoinsWithDefaultTokenAndPushedFramesArrive) {
  const std::vector<Nv12Picture> source =
      ReadTestSource(kWidth, kHeight, kPictures);
  ASSERT_EQ(static_cast<size_t>(kPictures), source.size())
      << "ffmpeg's testsrc2 could not be read (is ffmpeg installed? "
         "bash scripts/install_deps.sh --tests)";
  TapRtp();

  ObjcBridgeScope scope;
  VexoFakeEventDelegate* events =
      [[[VexoFakeEventDelegate alloc] init] autorelease];
  VexoDarEvuroServiceRoomDelegate* room_events =
      [[[VexoDarEvuroServiceRoomDelegate alloc] init] autorelease];
  NSString* host = [NSString stringWithUTF8String:host_.c_str()];
  VexoDAREvuro* video =
      [[VexoDAREvuro alloc] initWithAppId:@"objc-app"
                                 delegate:static_cast<id>(events)
                               parameters:@{
                                 @"config_hosts" : @[ host ],
                                 @"access_hosts" : @[ host ]
                               }];
  ASSERT_NE([video darEvuro], nullptr);
  [video setVideoSourceType:0 WithStreamIndex:0];

  VexoRTCRoom* room = [video createRTCRoom:@"objc-room"];
  ASSERT_NE(room, nil) << CallsText(events);
  [room setRtcRoomDelegate:static_cast<id>(room_events)];
  NSString* token = [video getDefaultTokenWithAppid:@"objc-app"
                                        ChannelName:@"objc-room"
                                             UserID:@"alice"];
  VexoRTCUserInfo* user = [[[VexoRTCUserInfo alloc] init] autorelease];
  user.userId = @"alice";
  VexoRTCRoomConfig* config = [[[VexoRTCRoomConfig alloc] init] autorelease];
  ASSERT_EQ(0, [room joinRoomByToken:token userInfo:user roomConfig:config]);
  // The service's view: the default token admitted alice to the room.
  corvane_test_service::ServerNode* node = local_.service().node();
  ASSERT_TRUE(e2e::WaitUntil(
      [node] {
        return node->Members("objc-room") == std::vector<std::string>{"alice"};
      },
      60000))
      << "room delegate:\n"
      << ServiceRoomEventsText(room_events) << "video delegate:\n"
      << CallsText(events);
  // The room's delegate hears of the join (state 0) from the room object.
  EXPECT_TRUE(WaitForServiceRoomEvent(room_events, "state objc-room alice 0"))
      << "room delegate:\n"
      << ServiceRoomEventsText(room_events);

  // The stream appears in the service's room once it took the publish
  // request.
  EXPECT_EQ(0, [room publishStream:3]);
  ASSERT_TRUE(e2e::WaitUntil(
      [&] { return !node->StreamsOf("objc-room", "alice").empty(); }, 60000))
      << "publish requests: " << node->frames_received("publish");
  EXPECT_TRUE(WaitForServiceRoomEvent(room_events, "published alice main"))
      << "room delegate:\n"
      << ServiceRoomEventsText(room_events);

  // Two seconds of pictures at 15 fps, each pixel buffer released once
  // pushed (the engine keeps its own reference while it needs the frame).
  int pushed = 0;
  auto next = std::chrono::steady_clock::now();
  for (int i = 0; i < 2 * kFps; ++i) {
    nbr::CVPixelBufferRef buffer = MakePixelBuffer(source[i % kPictures]);
    ASSERT_NE(buffer, nullptr);
    if ([video pushExternalVideoFrame:buffer
                                 time:CMTimeMake(i * 1000 / kFps, 1000)])
      ++pushed;
    nbr::CVPixelBufferRelease(buffer);
    next += std::chrono::milliseconds(1000 / kFps);
    std::this_thread::sleep_until(next);
  }
  EXPECT_EQ(2 * kFps, pushed);
  EXPECT_TRUE(e2e::WaitUntil([&] { return VideoTimestamps() >= 20; }, 30000))
      << "video pictures the service took: " << VideoTimestamps();

  EXPECT_EQ(0, [room leaveRoom]);
  [room destroy];
  [video destroyEngine];
  [video release];
  EXPECT_TRUE(e2e::WaitUntil([node] {
    return node->Members("objc-room").empty();
  })) << "members left: "
      << node->Members("objc-room").size();
}

}  // namespace
}  // namespace vexo
