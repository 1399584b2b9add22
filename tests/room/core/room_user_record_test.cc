#include "room/core/room_user_record.h"

#include <gtest/gtest.h>

#include <string>

#include "room/signaling/signaling_message.h"

namespace vexo {
namespace {

SignalingUserEntry EntryFrom(const std::string& text) {
  Json::Value object;
  EXPECT_TRUE(ParseJsonObject(text.data(), text.size(), &object)) << text;
  SignalingUserEntry entry;
  SignalingUserEntry::FromJson(&entry, object);
  return entry;
}

TEST(RoomUserRecordTest, DefaultRecordHasFlagsOffAndFullPreset) {
  const RoomUserRecord record;
  EXPECT_TRUE(record.userId.empty());
  EXPECT_TRUE(record.extraInfo.empty());
  EXPECT_TRUE(record.role.empty());
  EXPECT_FALSE(record.videoEnabled);
  EXPECT_FALSE(record.audioEnabled);
  EXPECT_EQ(record.presetValue, 100);
  EXPECT_EQ(record.serverMuteAudio, -1);
  EXPECT_EQ(record.serverMuteVideo, -1);
}

TEST(RoomUserRecordTest, EntryWithoutAttributesGivesTheDefaults) {
  const SignalingUserEntry entry = EntryFrom(R"({"clientId":"u1"})");
  const RoomUserRecord from_entry(entry);
  const RoomUserRecord from_record(ParseUserRecord([] {
    Json::Value v;
    v["clientId"] = "u1";
    return v;
  }()));
  for (const RoomUserRecord* record : {&from_entry, &from_record}) {
    EXPECT_EQ(record->userId, "u1");
    EXPECT_TRUE(record->videoEnabled);
    EXPECT_TRUE(record->audioEnabled);
    EXPECT_EQ(record->role, "normalUser");
    EXPECT_EQ(record->presetValue, 100);
    EXPECT_EQ(record->serverMuteAudio, -1);
    EXPECT_EQ(record->serverMuteVideo, -1);
    EXPECT_TRUE(record->extraInfo.empty());
  }
}

TEST(RoomUserRecordTest, ConstructionCopiesTheListedFieldsOnly) {
  const SignalingUserEntry entry = EntryFrom(
      R"({"clientId":"u2","attributes":{"enableaudio":false,)"
      R"("enablevideo":false,"role":"audience","teamId":"t","sendMode":3,)"
      R"("recvMode":4,"muteaudio":true,"mutevideo":true,"extra_info":"x",)"
      R"("supportStreamFlags":8589934592,"serverMuteAudio":1,)"
      R"("serverMuteVideo":2}})");
  EXPECT_EQ(entry.attributes.supportStreamFlags, 8589934592LL);
  const RoomUserRecord record(entry);
  EXPECT_EQ(record.userId, "u2");
  EXPECT_EQ(record.extraInfo, "x");
  EXPECT_FALSE(record.videoEnabled);
  EXPECT_FALSE(record.audioEnabled);
  EXPECT_EQ(record.role, "audience");
  EXPECT_EQ(record.presetValue, 100);
  EXPECT_EQ(record.serverMuteAudio, 1);
  EXPECT_EQ(record.serverMuteVideo, 2);
}

TEST(RoomUserRecordTest, NullExtraInfoKeepsTheDefault) {
  const SignalingUserEntry entry =
      EntryFrom(R"({"clientId":"u3","attributes":{"extra_info":null}})");
  EXPECT_TRUE(RoomUserRecord(entry).extraInfo.empty());
}

TEST(RoomUserRecordTest, AssignmentKeepsExtraInfoAndPreset) {
  RoomUserRecord record(
      EntryFrom(R"({"clientId":"u4","attributes":{"extra_info":"old"}})"));
  record.presetValue = 250;
  record = EntryFrom(R"({"clientId":"u5","attributes":{"enableaudio":false,)"
                     R"("role":"host","extra_info":"new","serverMuteAudio":2,)"
                     R"("serverMuteVideo":1}})");
  EXPECT_EQ(record.userId, "u5");
  EXPECT_EQ(record.role, "host");
  EXPECT_FALSE(record.audioEnabled);
  EXPECT_TRUE(record.videoEnabled);
  EXPECT_EQ(record.serverMuteAudio, 2);
  EXPECT_EQ(record.serverMuteVideo, 1);
  EXPECT_EQ(record.extraInfo, "old");
  EXPECT_EQ(record.presetValue, 250);
}

}  // namespace
}  // namespace vexo
