#include "room/room_bus_params.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace vexo {
namespace room_bus_params_test {

std::string TextOf(const std::shared_ptr<BusParam>& param) {
  return param && param->text ? *param->text : "<none>";
}

TEST(RoomBusParamsTest, EventRecordValuesKeepValueAndText) {
  auto count = roomparam::MakeUintMessageValue(-1);
  EXPECT_EQ(*count->ValueAs<uint32_t>(), 4294967295u);
  EXPECT_EQ(TextOf(count), "4294967295");

  auto number = roomparam::MakeIntMessageValue(-42);
  EXPECT_EQ(*number->ValueAs<int32_t>(), -42);
  EXPECT_EQ(TextOf(number), TextOf(roomparam::MakeIntParam(-42)));

  EXPECT_EQ(TextOf(roomparam::MakeEncodedSourceFlagMessageValue(true)), "1");
  EXPECT_EQ(TextOf(roomparam::MakeEncodedSourceFlagMessageValue(false)), "0");
  EXPECT_EQ(TextOf(roomparam::MakeStreamIndexMessageValue(0)), "Main");
  EXPECT_EQ(TextOf(roomparam::MakeStreamIndexMessageValue(7)), "Screen");

  vexortc::VideoFrameInfo frame;
  frame.width = 640;
  frame.height = 360;
  frame.rotation = vexortc::VideoRotation(90);
  auto info = roomparam::MakeVideoFrameInfoMessageValue(frame);
  EXPECT_EQ(TextOf(info), "{ width: 640, height: 360, rotation: 90 }");
  EXPECT_EQ(info->ValueAs<vexortc::VideoFrameInfo>()->height, 360);

  // The state's two lowest bits choose the text, negative values included.
  const std::pair<int32_t, const char*> kStates[] = {
      {0, "stopped"}, {1, "recording"}, {2, "encoding"},
      {3, "failed"},  {5, "recording"}, {-1, "failed"}};
  for (const auto& state : kStates) {
    auto value = roomparam::MakeLocalAudioStateMessageValue(state.first);
    EXPECT_EQ(TextOf(value), state.second) << state.first;
    EXPECT_EQ(*value->ValueAs<int32_t>(), state.first);
  }
}

TEST(RoomBusParamsTest, RemoteStreamKeyIsMovedIntoTheValue) {
  vexortc::RemoteStreamKey key;
  std::string room = "room-1";
  std::string user = "bob";
  key.room_id = room.c_str();
  key.user_id = user.c_str();
  key.stream_index = vexortc::kStreamIndexScreen;
  OwnedRemoteStreamKey owned = MakeOwnedRemoteStreamKey(key);
  // The caller's texts may go away: the record owns copies.
  room.assign("changed");
  user.assign("changed");
  auto param = roomparam::MakeRemoteStreamKeyParam(std::move(owned));
  EXPECT_EQ(TextOf(param), "user_id: bob, room_id: room-1, stream_index: 1");
  EXPECT_TRUE(owned.user_id.empty());
  EXPECT_TRUE(owned.room_id.empty());
  const vexortc::RemoteStreamKey& stored =
      param->ValueAs<OwnedRemoteStreamKey>()->get();
  EXPECT_STREQ(stored.user_id, "bob");
  EXPECT_STREQ(stored.room_id, "room-1");
  EXPECT_EQ(stored.stream_index, vexortc::kStreamIndexScreen);

  // A null text becomes an empty one.
  vexortc::RemoteStreamKey empty;
  empty.room_id = nullptr;
  empty.user_id = nullptr;
  OwnedRemoteStreamKey none = MakeOwnedRemoteStreamKey(empty);
  EXPECT_STREQ(none.get().user_id, "");
}

TEST(RoomBusParamsTest, OwnedRecordsCopyTheirTexts) {
  std::string user = "carol";
  std::string meta = "m";
  vexortc::RtcUser rtc_user;
  rtc_user.user_id = user.c_str();
  rtc_user.meta_data = meta.c_str();
  OwnedRtcUser owned_user = MakeOwnedRtcUser(rtc_user);
  user.assign("x");
  OwnedRtcUser moved_user = std::move(owned_user);
  EXPECT_STREQ(moved_user.get().user_id, "carol");
  EXPECT_STREQ(moved_user.get().meta_data, "m");

  vexortc::RemoteStreamSwitch event;
  std::string uid = "dave";
  event.uid = uid.c_str();
  event.is_screen = true;
  event.before_video_index = 2;
  event.after_video_index = 1;
  event.reason = 4;
  OwnedRemoteStreamSwitch owned_switch = MakeOwnedRemoteStreamSwitch(event);
  uid.assign("x");
  OwnedRemoteStreamSwitch moved_switch = std::move(owned_switch);
  const vexortc::RemoteStreamSwitch& view = moved_switch.get();
  EXPECT_STREQ(view.uid, "dave");
  EXPECT_TRUE(view.is_screen);
  EXPECT_EQ(view.before_video_index, 2);
  EXPECT_EQ(view.after_video_index, 1);
  EXPECT_EQ(static_cast<int>(view.reason), 4);
}

}  // namespace room_bus_params_test
}  // namespace vexo
