#include "room/vexo_rtc_room_event_sender.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "stats/traces/callback_records.h"
#include "stats/traces/record_text_formatters.h"
#include "tests/room/room_test_fixture.h"

namespace vexo {
namespace {

using room_test::ParamName;
using room_test::ParamText;
using room_test::ParamValue;

class RoomEventSenderTest : public ::testing::Test {
 protected:
  RoomEventSenderTest()
      : sender_(
            std::make_shared<RTCRoomEventSender>(env_.engine(), "room-1", "")) {
  }

  BusMessage Last() {
    std::vector<BusMessage> records = env_.records();
    EXPECT_FALSE(records.empty());
    return records.empty() ? BusMessage(0, VEXO_FROM_HERE) : records.back();
  }
  std::vector<std::string> Names(const BusMessage& m) {
    std::vector<std::string> names;
    for (const auto& p : m.params())
      names.push_back(p.first);
    return names;
  }

  room_test::RoomTestEngine env_;
  std::shared_ptr<RTCRoomEventSender> sender_;
};

TEST_F(RoomEventSenderTest, RoomStateRecordKeepsPositionsAndSession) {
  sender_->OnRoomStateChanged("room-1", "u1", -1001, "x");
  BusMessage before = Last();
  EXPECT_EQ(before.type_id(), 0x10005);
  EXPECT_EQ(Names(before), (std::vector<std::string>{
                               "callback_name", "room_id", "session_id",
                               "room_id", "user_id", "state", "extra_info"}));
  EXPECT_EQ(ParamText(before, 1), "OnRoomStateChanged");
  EXPECT_EQ(ParamText(before, 3), "");  // Before the join.
  EXPECT_EQ(*ParamValue<int32_t>(before, 6), -1001);
  sender_->SetSessionId("abc");
  sender_->OnTokenWillExpire();
  BusMessage after = Last();
  EXPECT_EQ(after.params().size(), 3u);
  EXPECT_EQ(ParamText(after, 3), "abc");
}

TEST_F(RoomEventSenderTest, MessageRecordsHaveNoSessionAndKeepZeros) {
  sender_->SetSessionId("abc");
  const uint8_t data[] = {1, 0, 2, 0};
  sender_->OnRoomBinaryMessageReceived("u1", 4, data);
  BusMessage m = Last();
  EXPECT_EQ(m.type_id(), 0x10007);
  EXPECT_EQ(Names(m), (std::vector<std::string>{"callback_name", "room_id",
                                                "user_id", "size", "message"}));
  EXPECT_EQ(*ParamValue<std::string>(m, 5), std::string("\x01\x00\x02\x00", 4));
  sender_->OnUserMessageSendResult(int64_t{5000000000}, 0);
  EXPECT_EQ(ParamText(Last(), 3), "5000000000");
  sender_->OnNeedAvatar("u2");
  EXPECT_EQ(Names(Last()),
            (std::vector<std::string>{"callback_name", "room_id", "user_id"}));
}

TEST_F(RoomEventSenderTest, NullTextsAndNegativeSizesArePostedEmpty) {
  sender_->OnUserMessageReceived(nullptr, nullptr);
  EXPECT_EQ(ParamText(Last(), 3), "");
  EXPECT_EQ(ParamText(Last(), 4), "");
  const uint8_t data[] = {7};
  sender_->OnUserBinaryMessageReceived("u1", -5, data);
  EXPECT_EQ(*ParamValue<int32_t>(Last(), 4), 0);
  EXPECT_EQ(ParamValue<std::string>(Last(), 5)->size(), 0u);
  sender_->OnUserBinaryMessageReceived("u1", 3, nullptr);
  EXPECT_EQ(*ParamValue<int32_t>(Last(), 4), 0);
  sender_->OnForwardStreamStateChanged(nullptr, 3);
  EXPECT_EQ(ParamText(Last(), 4), "{}");
  EXPECT_EQ(ParamText(Last(), 5), "0");
  vexortc::ForwardStreamEventInfo info;
  sender_->OnForwardStreamEvent(&info, -2);
  EXPECT_EQ(ParamText(Last(), 4), "{}");
}

TEST_F(RoomEventSenderTest, NonlinearVolumeTable) {
  const struct {
    int total;
    int expected;
  } kCases[] = {{0, -127}, {255, 0}, {128, -13}, {-4, -127}};
  for (const auto& c : kCases)
    EXPECT_EQ(NonlinearTotalVolume(c.total), c.expected) << c.total;
  SpeakerVolumeEntry speakers[] = {{"a", 10, 20}};
  sender_->OnAudioVolumeIndication(speakers, 1, 128);
  BusMessage m = Last();
  EXPECT_EQ(m.type_id(), 0x10007);
  EXPECT_EQ(Names(m),
            (std::vector<std::string>{
                "callback_name", "room_id", "session_id", "speakers",
                "speaker_number", "total_volume", "nonlinear_total_volume"}));
  EXPECT_EQ(*ParamValue<int32_t>(m, 7), -13);
  sender_->OnAudioVolumeIndication(nullptr, 4000000000u, 0);
  EXPECT_EQ(ParamText(Last(), 5), "4000000000");
  EXPECT_TRUE(ParamValue<std::vector<SpeakerRecord>>(Last(), 4)->empty());
}

TEST_F(RoomEventSenderTest, ForwardInfosAndKeyTexts) {
  vexortc::ForwardStreamStateInfo infos[2];
  infos[0].room_id = "r1";
  infos[0].state = static_cast<vexortc::ForwardStreamState>(1);
  infos[1].room_id = "r2";
  infos[1].state = static_cast<vexortc::ForwardStreamState>(2);
  infos[1].error = static_cast<vexortc::ForwardStreamError>(3);
  sender_->OnForwardStreamStateChanged(infos, 2);
  EXPECT_EQ(ParamText(Last(), 4),
            "{(room_id: r1, state: 1, error: 0),(room_id: r2, state: 2, "
            "error: 3)}");
  vexortc::RemoteStreamKey key{"r9", "u9", vexortc::kStreamIndexScreen};
  vexortc::VideoFrameInfo frame;
  frame.width = 640;
  sender_->OnRemoteVideoSizeChanged(key, frame);
  BusMessage m = Last();
  EXPECT_EQ(ParamName(m, 2), "room_id");
  EXPECT_EQ(ParamText(m, 2), "room-1");
  EXPECT_EQ(ParamText(m, 4), "r9");
  EXPECT_EQ(ParamText(m, 6), "Screen");
  sender_->OnLocalVideoStateChanged(7, 9, 12);
  EXPECT_EQ(ParamText(Last(), 4), "Screen");
  EXPECT_EQ(ParamText(Last(), 5), "unknow_state");
  EXPECT_EQ(ParamText(Last(), 6), "unknow_error");
  // -1 read as 4294967295 is 3 modulo 7.
  sender_->OnLocalAudioStateChanged(5, -1);
  EXPECT_EQ(ParamText(Last(), 4), "recording");
  EXPECT_EQ(ParamText(Last(), 5), "busy");
}

// Table names take the value as an unsigned 32-bit number modulo the table
// size, so negative values wrap to fixed entries of the table.
TEST(RecordTextFormattersTest, ModuloTablesReadValuesAsUnsigned) {
  EXPECT_EQ(RemoteAudioStateToString(-1), "stopped");
  EXPECT_EQ(RemoteVideoStateToString(std::numeric_limits<int32_t>::min()),
            RemoteVideoStateToString(2147483648u % 5));
  EXPECT_EQ(FirstFrameSendStateToString(-1), "sending");
  EXPECT_EQ(FirstFramePlayStateToString(4), "played");
  EXPECT_EQ(AudioRecordingErrorToString(-7), "record failure");
  EXPECT_EQ(AudioRecordingStateToString(-1), "failed");
  EXPECT_EQ(MuteStateToString(2), "unknonw mute state");
  EXPECT_EQ(StreamSwitchReasonToString(8), "unknown reason");
}

}  // namespace
}  // namespace vexo
