// The messaging kit: login through the messaging component, masked
// credentials, message ids, copied payloads and the send checks.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/kit/rtm_kit_impl_base.h"
#include "gtest/gtest.h"
#include "room/manager/rtm_manager.h"
#include "stats/traces/callback_names.h"
#include "tests/engine/engine_test_util.h"
#include "tests/engine/kit/kit_test_engine.h"
#include "tests/support/telemetry_calls.h"

namespace vexo {
namespace test {
namespace rtm_kit_test {

class RtmKitTest : public ::testing::Test {
 protected:
  RtmKitTest() : kit_(engine_.engine()) {}

  std::vector<int> UserSendErrors(int64_t message_id) {
    std::vector<int> errors;
    for (const BusMessage& m :
         engine_.Callbacks(kOnUserMessageSendResultOutsideRoom))
      if (*BusParamByName<int64_t>(m, "msg_id") == message_id)
        errors.push_back(*BusParamByName<int32_t>(m, "error"));
    return errors;
  }
  std::vector<int> ServerSendErrors(int64_t message_id) {
    std::vector<int> errors;
    for (const BusMessage& m : engine_.Callbacks(kOnServerMessageSendResult))
      if (*BusParamByName<int64_t>(m, "msg_id") == message_id)
        errors.push_back(*BusParamByName<int32_t>(m, "error"));
    return errors;
  }

  KitTestEngine engine_;
  RtmKitImplBase kit_;
};

TEST_F(RtmKitTest, LoginRecordsAMaskedTokenAndAnEmptyRoomKey) {
  EXPECT_EQ(kit_.Login("secret-token", nullptr), -1);
  std::vector<TelemetryCall> calls = engine_.ApiCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(ArgText(calls[0], 0), "Login");
  EXPECT_EQ(ArgText(calls[0], 2), "{token: ******, uid: }");
  EXPECT_EQ(calls[0].room_key, "");
  kit_.UpdateLoginToken("other-secret");
  kit_.SetServerParams("signature-secret", "https://app.example");
  engine_.Flush();
  calls = engine_.ApiCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(ArgText(calls[1], 2), "{token: ******}");
  EXPECT_EQ(ArgText(calls[2], 2),
            "{signature: ******, url: https://app.example}");
  for (const TelemetryCall& call : calls)
    EXPECT_EQ(ArgText(call, 2).find("secret"), std::string::npos);
  EXPECT_FALSE(engine_.LogContains("secret"));
}

TEST_F(RtmKitTest, SecondLoginWhileActiveThenAfterLogout) {
  EXPECT_EQ(kit_.Login("", "alice"), 0);
  EXPECT_EQ(kit_.Login("t", "alice"), -2);
  kit_.Logout();
  engine_.Flush();
  std::vector<BusMessage> logouts = engine_.Callbacks(kOnLogout);
  ASSERT_EQ(logouts.size(), 1u);
  EXPECT_EQ(*BusParamByName<std::string>(logouts[0], "user_id"), "alice");
  EXPECT_EQ(ArgText(engine_.ApiCalls().back(), 2), "");
  EXPECT_EQ(kit_.Login("t", "alice"), 0);
}

TEST_F(RtmKitTest, WithoutMessagingComponentLoginFailsAndSendsStillGetIds) {
  KitTestEngine bare(false);
  RtmKitImplBase kit(bare.engine());
  EXPECT_EQ(kit.Login("t", "bob"), -1);
  int64_t first = kit.SendServerMessage("m");
  EXPECT_EQ(kit.SendServerMessage("m"), first + 1);
}

TEST_F(RtmKitTest, MessageIdsAreConsecutiveAcrossKitsAndRooms) {
  RtmKitImplBase other(engine_.engine());
  int64_t first = kit_.SendServerMessage("a");
  EXPECT_EQ(other.SendUserMessageOutsideRoom(
                "u", "b", vexortc::kMessageConfigReliableOrdered),
            first + 1);
  EXPECT_EQ(TakeNextMessageId(), first + 2);
  EXPECT_EQ(kit_.SendServerBinaryMessage(0, nullptr), first + 3);
}

TEST_F(RtmKitTest, ServerMessageErrorsFollowTheLoginState) {
  int64_t before_login = kit_.SendServerMessage("hello");
  engine_.Flush();
  EXPECT_EQ(ServerSendErrors(before_login), std::vector<int>({105}));
  ASSERT_EQ(kit_.Login("t", "carol"), 0);
  engine_.rtm_manager()->HandleLoginResult(0, 12);
  int64_t without_params = kit_.SendServerMessage("hello");
  std::string too_long(65537, 'x');
  int64_t oversized = kit_.SendServerMessage(too_long.c_str());
  engine_.Flush();
  EXPECT_EQ(ServerSendErrors(without_params), std::vector<int>({106}));
  EXPECT_EQ(ServerSendErrors(oversized), std::vector<int>({103}));
  std::vector<BusMessage> results = engine_.Callbacks(kOnLoginResult);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(*BusParamByName<int32_t>(results[0], "error_code"), 0);
}

TEST_F(RtmKitTest, UserMessageChecksInOrder) {
  ASSERT_EQ(kit_.Login("t", "dave"), 0);
  engine_.rtm_manager()->HandleLoginResult(0, 5);
  std::string too_long(65537, 'x');
  std::string longest(65536, 'x');
  int64_t no_peer = kit_.SendUserMessageOutsideRoom(
      "", too_long.c_str(), vexortc::kMessageConfigReliableOrdered);
  int64_t oversized = kit_.SendUserMessageOutsideRoom(
      "erin", too_long.c_str(), vexortc::kMessageConfigReliableOrdered);
  int64_t fits = kit_.SendUserMessageOutsideRoom(
      "erin", longest.c_str(), vexortc::kMessageConfigReliableOrdered);
  engine_.Flush();
  EXPECT_EQ(UserSendErrors(no_peer), std::vector<int>({104}));
  EXPECT_EQ(UserSendErrors(oversized), std::vector<int>({103}));
  EXPECT_TRUE(UserSendErrors(fits).empty());
  EXPECT_TRUE(engine_.LogContains(
      "SendUserMessageOutsideRoom, message id: " + std::to_string(no_peer) +
      ", error code: 104, peer user id: "));
  // No API-call record for sends: only the login's.
  EXPECT_EQ(engine_.ApiCalls().size(), 1u);
}

TEST_F(RtmKitTest, BinaryPayloadIsRefusedOrCopied) {
  int64_t next = TakeNextMessageId() + 1;
  uint8_t data[3] = {1, 2, 3};
  EXPECT_EQ(kit_.SendServerBinaryMessage(-1, data), -1);
  EXPECT_EQ(kit_.SendServerBinaryMessage(3, nullptr), -1);
  EXPECT_EQ(kit_.SendUserBinaryMessageOutsideRoom(
                "u", -5, data, vexortc::kMessageConfigReliableOrdered),
            -1);
  // The refusals took no id.
  int64_t empty = kit_.SendUserBinaryMessageOutsideRoom(
      "", 0, nullptr, vexortc::kMessageConfigReliableOrdered);
  EXPECT_EQ(empty, next);
  engine_.Flush();
  EXPECT_EQ(UserSendErrors(empty), std::vector<int>({104}));
}

TEST_F(RtmKitTest, DestroyedKitsQueuedSendNeverReachesTheComponent) {
  Latch hold;
  Latch holding;
  engine_.engine().GetWorkerQueue().lock()->PostTask(VEXO_FROM_HERE, [&] {
    holding.Open();
    hold.Wait();
  });
  ASSERT_TRUE(holding.Wait());
  int64_t id;
  {
    RtmKitImplBase kit(engine_.engine());
    id = kit.SendServerMessage("queued");
  }
  hold.Open();
  engine_.Flush();
  EXPECT_TRUE(ServerSendErrors(id).empty());
}

}  // namespace rtm_kit_test
}  // namespace test
}  // namespace vexo
