#include "engine/encoded_video_source_adapter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "media_engine/nbr_buffer.h"
#include "media_engine/nbr_media_unit.h"
#include "media_engine/nbr_memory.h"
#include "tests/engine/media_manager/bus_record_log.h"
#include "tests/video/h264_test_streams.h"
#include "tests/video/vexovc1_test_streams.h"

namespace vexo {
namespace {

using media_manager_test::BusRecordLog;

std::vector<uint8_t> H264KeyFrame(uint32_t width_mbs, uint32_t height_mbs) {
  nbr::h264_test_streams::SpsParams sps;
  sps.width_mbs = width_mbs;
  sps.height_map_units = height_mbs;
  sps.crop_bottom = 0;
  std::vector<uint8_t> out = {0, 0, 0, 1};
  std::vector<uint8_t> nal = nbr::h264_test_streams::WithHeader(
      0x67, nbr::h264_test_streams::SpsPayload(sps));
  out.insert(out.end(), nal.begin(), nal.end());
  out.insert(out.end(), {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x00});
  return out;
}

std::vector<uint8_t> VexoVC1KeyFrame(uint32_t width, uint32_t height) {
  nbr::vexovc1_test_streams::SpsParams sps;
  sps.width = width;
  sps.height = height;
  sps.window = false;
  return nbr::vexovc1_test_streams::AnnexB(
      {nbr::vexovc1_test_streams::Nal(
           32, nbr::vexovc1_test_streams::VpsPayload(0, true)),
       nbr::vexovc1_test_streams::Nal(
           33, nbr::vexovc1_test_streams::SpsPayload(sps))});
}

std::unique_ptr<nbr::NBREncodedVideoUnit> Unit(const std::vector<uint8_t>& data,
                                               int32_t codec,
                                               int32_t frame_type,
                                               int32_t width,
                                               int32_t height,
                                               int32_t rotation = 0) {
  auto unit = std::make_unique<nbr::NBREncodedVideoUnit>();
  auto memory = std::make_shared<nbr::NBRCpuMemory>(data.size());
  memory->set_size(data.size());
  std::copy(data.begin(), data.end(), memory->mutable_data());
  unit->set_data(memory);
  unit->set_codec_type(static_cast<uint8_t>(codec));
  unit->set_picture_type(frame_type);
  unit->set_width(width);
  unit->set_height(height);
  unit->set_rotation(rotation);
  return unit;
}

class PushedFrameLog : public EncodedSourceSink {
 public:
  void PushEncodedFrame(int32_t video_index,
                        std::unique_ptr<nbr::NBREncodedVideoUnit>) override {
    indexes.push_back(video_index);
  }
  std::vector<int32_t> indexes;
};

class EventsDouble : public ExternalVideoEncoderEventSink {
 public:
  void OnExternalVideoEncoderStart(int s) override {
    calls.push_back("start " + std::to_string(s));
  }
  void OnExternalVideoEncoderStop(int s) override {
    calls.push_back("stop " + std::to_string(s));
  }
  void OnExternalVideoEncoderRateUpdate(int s,
                                        int v,
                                        vexortc::VideoRateInfo info) override {
    calls.push_back("rate " + std::to_string(s) + " " + std::to_string(v) +
                    " " + std::to_string(info.fps) + " " +
                    std::to_string(info.bitrate_kbps));
  }
  void OnExternalVideoEncoderRequestKeyFrame(int s, int v) override {
    calls.push_back("key " + std::to_string(s) + " " + std::to_string(v));
  }
  std::vector<std::string> calls;
};

class EncodedVideoSourceAdapterTest : public ::testing::Test {
 protected:
  EncodedVideoSourceAdapterTest()
      : log_({0x10012}),
        adapter_(log_.engine(), 1, [this] { return now_ms_; }),
        sink_(std::make_shared<PushedFrameLog>()) {
    adapter_.SetSink(sink_);
    adapter_.SetState(2);
  }
  BusRecordLog log_;
  int64_t now_ms_ = 1000;
  EncodedVideoSourceAdapter adapter_;
  std::shared_ptr<PushedFrameLog> sink_;
};

TEST_F(EncodedVideoSourceAdapterTest, RefusalsOneToSix) {
  struct Case {
    const char* name;
    int32_t state;
    int32_t index;
    bool frame;
    std::vector<uint8_t> data;
    int32_t codec;
    int32_t width;
    int32_t height;
    int32_t error;
  };
  const std::vector<uint8_t> h264 = H264KeyFrame(80, 45);
  const std::vector<Case> cases = {
      {"codec", 2, 0, true, h264, 5, 1280, 720, 1},
      {"state", 1, 0, true, h264, 0, 1280, 720, 2},
      {"index 4", 2, 4, true, h264, 0, 1280, 720, 3},
      {"no frame", 2, 0, false, h264, 0, 1280, 720, 4},
      {"no sps", 2, 0, true, {0, 0, 0, 1, 0x65, 0x88, 0x84}, 0, 1280, 720, 5},
      {"vc1 without sets", 2, 0, true, h264, 1, 1280, 720, 5},
      {"736 rows", 2, 0, true, h264, 0, 1280, 736, 6},
      {"vc1 size", 2, 0, true, VexoVC1KeyFrame(1280, 720), 1, 1280, 736, 6},
  };
  for (const Case& c : cases) {
    adapter_.SetState(c.state);
    std::unique_ptr<nbr::NBREncodedVideoUnit> unit;
    if (c.frame)
      unit = Unit(c.data, c.codec, 1, c.width, c.height);
    EXPECT_FALSE(adapter_.PushVideoStream(c.index, std::move(unit))) << c.name;
    EXPECT_EQ(adapter_.last_error(), c.error) << c.name;
  }
  EXPECT_TRUE(sink_->indexes.empty());
  EXPECT_TRUE(log_.Take().empty());
}

TEST_F(EncodedVideoSourceAdapterTest, KeyFramesAnnounceSizesDeltasPass) {
  // A delta frame is not checked and changes no size.
  EXPECT_TRUE(adapter_.PushVideoStream(2, Unit({1, 2, 3}, 0, 0, 640, 360)));
  EXPECT_TRUE(log_.Take().empty());
  EXPECT_TRUE(
      adapter_.PushVideoStream(0, Unit(H264KeyFrame(80, 45), 0, 1, 1280, 720)));
  EXPECT_TRUE(adapter_.PushVideoStream(
      1, Unit(VexoVC1KeyFrame(720, 1280), 1, 1, 720, 1280, 90)));
  // The same size again announces nothing.
  EXPECT_TRUE(
      adapter_.PushVideoStream(0, Unit(H264KeyFrame(80, 45), 0, 1, 1280, 720)));
  const std::vector<std::string> records = log_.Take();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_NE(records[0].find("|is_screen=1|video_index=0|width=1280|height=720"),
            std::string::npos)
      << records[0];
  // Rotated by 90: stored turned.
  EXPECT_NE(records[1].find("|video_index=1|width=1280|height=720"),
            std::string::npos)
      << records[1];
  EXPECT_EQ(sink_->indexes, std::vector<int32_t>({2, 0, 1, 0}));
  // A restarted encoder announces again.
  adapter_.OnEncoderStart();
  EXPECT_TRUE(
      adapter_.PushVideoStream(0, Unit(H264KeyFrame(80, 45), 0, 1, 1280, 720)));
  EXPECT_EQ(log_.Take().size(), 1u);
}

TEST_F(EncodedVideoSourceAdapterTest, WithoutSinkTheFrameIsDropped) {
  adapter_.SetSink(nullptr);
  EXPECT_FALSE(adapter_.PushVideoStream(0, Unit({1}, 0, 0, 16, 16)));
  EXPECT_EQ(adapter_.last_error(), 0);
  EncodedSourceStatistics statistics;
  now_ms_ += 500;
  adapter_.GetStatistics(&statistics);
  EXPECT_EQ(statistics.pushed_fps[0], 2);
  EXPECT_EQ(statistics.delivered_fps[0], 0);
}

TEST_F(EncodedVideoSourceAdapterTest, StatisticsInOneMillisecondDivideByOne) {
  for (int i = 0; i < 3; ++i)
    adapter_.PushVideoStream(3, Unit({1}, 0, 0, 16, 16));
  EncodedSourceStatistics statistics;
  adapter_.GetStatistics(&statistics);
  EXPECT_EQ(statistics.pushed_fps[3], 3000);
  EXPECT_EQ(statistics.delivered_fps[3], 3000);
  adapter_.GetStatistics(&statistics);
  EXPECT_EQ(statistics.pushed_fps[3], 0);
}

TEST_F(EncodedVideoSourceAdapterTest, FiguresOnlyForAnEncodedSource) {
  adapter_.PushVideoStream(1, Unit({1}, 0, 0, 16, 16));
  std::vector<int32_t> pushed;
  std::vector<int32_t> delivered;
  adapter_.AddFigures(&pushed, &delivered);
  EXPECT_TRUE(pushed.empty());
  adapter_.SetSourceType(2);
  now_ms_ += 1000;
  adapter_.AddFigures(&pushed, &delivered);
  EXPECT_EQ(pushed, std::vector<int32_t>({0, 1, 0, 0}));
  EXPECT_EQ(delivered, std::vector<int32_t>({0, 1, 0, 0}));
}

TEST_F(EncodedVideoSourceAdapterTest, EncoderEventsReachTheHandler) {
  EventsDouble events;
  adapter_.OnEncoderStop();  // no handler: nothing
  adapter_.SetEncoderEventHandler(&events);
  adapter_.OnEncoderStart();
  adapter_.OnEncoderRateUpdate(2, 30, 1500000);
  adapter_.OnEncoderRequestKeyFrame(1);
  adapter_.OnEncoderStop();
  EXPECT_EQ(events.calls,
            std::vector<std::string>(
                {"start 1", "rate 1 2 30 1500", "key 1 1", "stop 1"}));
  const std::vector<std::pair<int32_t, int32_t>> states = {
      {1, 1}, {2, 3}, {3, 2}, {4, 1}, {0, 1}};
  for (const auto& s : states) {
    adapter_.SetState(s.first);
    EXPECT_EQ(adapter_.GetPublicState(), s.second) << s.first;
  }
}

TEST(RenderFrameSinkTest, CountsReceivedAndRendered) {
  int64_t now = 0;
  int calls = 0;
  RenderFrameSink sink(
      "view",
      [&calls](const std::string& name, const nbr::NBRVideoFrame&) {
        EXPECT_EQ(name, "view");
        return ++calls % 2 == 0;
      },
      [&now] { return now; });
  nbr::NBRVideoFrame frame(0);
  for (int i = 0; i < 4; ++i)
    sink.Deliver(frame);
  now = 2000;
  int32_t received = -1;
  int32_t rendered = -1;
  sink.GetStatistics(&received, &rendered);
  EXPECT_EQ(received, 2);
  EXPECT_EQ(rendered, 1);
  sink.GetStatistics(&received, &rendered);
  EXPECT_EQ(received, 0);
}

}  // namespace
}  // namespace vexo
