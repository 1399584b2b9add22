#include "room/stream_manager/rtc_stream_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "room/signaling/signaling_request.h"
#include "tests/room/rtc_stream_test_fixture.h"

namespace vexo {
namespace rtc_stream_manager_test {

using rtc_stream_test::FakeMediaManager;
using rtc_stream_test::StreamTestEngine;
using Calls = std::vector<std::string>;

class RtcStreamManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    media_ = std::make_shared<FakeMediaManager>();
    CreateStreamManager(env_.engine());
    manager_ = GetStreamManager(env_.engine());
    ASSERT_NE(manager_, nullptr);
    manager_->SetMediaManager(media_);
    StartStreamManager(env_.engine());
    owner_ = env_.stream_owner();
    ASSERT_NE(owner_, nullptr);
  }
  void TearDown() override {
    env_.OnWorker([this] {
      StopStreamManager(env_.engine());
      manager_.reset();
      DestroyStreamManager(env_.engine());
    });
  }
  void Connect(const std::string& conn_id) { env_.Notice(2, conn_id); }
  void StartPush(const std::string& id, const std::string& token = "") {
    env_.OnWorker([&] { manager_->StartPushStream(id, token); });
  }
  void Play(const std::string& id) {
    env_.OnWorker([&] {
      manager_->StartPlayPublicStream(id, "", PublicStreamPlayOptions());
    });
  }
  std::string PushId() {
    std::string id;
    env_.OnWorker([&] { id = manager_->push_stream_id(); });
    return id;
  }

  StreamTestEngine env_;
  std::shared_ptr<FakeMediaManager> media_;
  std::shared_ptr<StreamManager> manager_;
  std::shared_ptr<LocalStreamOwner> owner_;
};

TEST_F(RtcStreamManagerTest, PushStreamStartsWithConnectionAndClaim) {
  Connect("conn-1");
  StartPush("push-1", "tok");
  EXPECT_EQ(env_.ConnectRequests(), 1u);
  EXPECT_EQ(PushId(), "push-1");
  EXPECT_EQ(media_->calls, (Calls{"AddSendStream:push-1"}));
  // The claim is held: the room layer cannot take the main stream claim.
  EXPECT_FALSE(owner_->ClaimMainStream("other"));
  env_.OnWorker([&] {
    auto publisher = manager_->FindPublisher("push-1");
    ASSERT_NE(publisher, nullptr);
    EXPECT_EQ(publisher->connection_id(), "conn-1");
    EXPECT_EQ(publisher->no_connection(), 0u);
    EXPECT_EQ(publisher->state(), 1);
    EXPECT_EQ(publisher->description()->stream_uuid.size(), 32u);
  });
  EXPECT_EQ(media_->last_local->starts, 1);
}

TEST_F(RtcStreamManagerTest, SecondPushIsRefusedBeforeAnythingIsPosted) {
  StartPush("push-1");
  ASSERT_EQ(env_.ConnectRequests(), 1u);
  const char* kRefused[] = {"push-1", "push-2", ""};
  for (const char* id : kRefused) {
    SCOPED_TRACE(id);
    StartPush(id);
    EXPECT_EQ(env_.ConnectRequests(), 1u);
    EXPECT_EQ(PushId(), "push-1");
  }
  EXPECT_EQ(media_->calls.size(), 1u);
}

TEST_F(RtcStreamManagerTest, PushIsRefusedWhileTheRoomHoldsTheMainStream) {
  ASSERT_EQ(owner_->AcquireMainStream("room-1", SharedObserverRef()), 0);
  StartPush("push-1");
  EXPECT_EQ(env_.ConnectRequests(), 0u);
  EXPECT_TRUE(PushId().empty());
  EXPECT_TRUE(media_->calls.empty());
}

// Without a publisher the id and the claim could never be released again.
TEST_F(RtcStreamManagerTest, FailedPublisherReleasesTheIdAndTheClaim) {
  media_->refuse = true;
  StartPush("push-1");
  EXPECT_TRUE(PushId().empty());
  EXPECT_TRUE(owner_->ClaimMainStream("probe"));
  ASSERT_TRUE(owner_->ReleaseMainStreamClaim("probe"));

  media_->refuse = false;
  StartPush("push-1");
  EXPECT_EQ(PushId(), "push-1");
  env_.OnWorker([&] { EXPECT_NE(manager_->FindPublisher("push-1"), nullptr); });
}

TEST_F(RtcStreamManagerTest, StopPushReleasesEverything) {
  // Without a push stream nothing happens and the claim is not touched.
  ASSERT_TRUE(owner_->ClaimMainStream("held"));
  env_.OnWorker([&] { manager_->StopPushStream(); });
  EXPECT_FALSE(owner_->ClaimMainStream("x"));
  ASSERT_TRUE(owner_->ReleaseMainStreamClaim("held"));

  Connect("conn-1");
  StartPush("push-1");
  env_.OnWorker([&] { manager_->StopPushStream(); });
  EXPECT_TRUE(PushId().empty());
  EXPECT_EQ(media_->calls,
            (Calls{"AddSendStream:push-1", "RemoveSendStream:push-1"}));
  EXPECT_EQ(media_->last_local->stops, 1);
  env_.OnWorker([&] { EXPECT_EQ(manager_->publisher_count(), 0u); });
  EXPECT_TRUE(owner_->ClaimMainStream("free"));
  ASSERT_TRUE(owner_->ReleaseMainStreamClaim("free"));
}

TEST_F(RtcStreamManagerTest, PushedByOtherStopsThePushStream) {
  Connect("conn-1");
  StartPush("push-1");
  env_.Push(kEventStreamPushedByOther, R"({"streamId":"push-1"})");
  env_.Drain();
  EXPECT_TRUE(PushId().empty());
  EXPECT_TRUE(env_.Requests("stopPushStream").empty());
  EXPECT_EQ(media_->calls.back(), "RemoveSendStream:push-1");
  EXPECT_TRUE(owner_->ClaimMainStream("free"));
}

TEST_F(RtcStreamManagerTest, ConnectionNoticesReachOnlyLaterStreams) {
  env_.OnWorker([&] {
    EXPECT_EQ(manager_->no_connection(), 1u);
    EXPECT_TRUE(manager_->connection_id().empty());
  });
  Connect("conn-1");
  env_.Notice(2, "conn-1");
  env_.OnWorker([&] {
    EXPECT_EQ(manager_->connection_id(), "conn-1");
    EXPECT_EQ(manager_->no_connection(), 0u);
  });
  env_.Notice(3, "conn-2");
  env_.OnWorker([&] { EXPECT_EQ(manager_->connection_id(), "conn-2"); });
  env_.Notice(4);
  env_.OnWorker([&] {
    EXPECT_TRUE(manager_->connection_id().empty());
    EXPECT_EQ(manager_->no_connection(), 1u);
  });
  // A stream made now waits for its connection.
  StartPush("push-1");
  env_.OnWorker(
      [&] { EXPECT_EQ(manager_->FindPublisher("push-1")->state(), 0); });
  Connect("conn-3");
  env_.OnWorker(
      [&] { EXPECT_EQ(manager_->FindPublisher("push-1")->state(), 1); });
}

TEST_F(RtcStreamManagerTest, StopAcknowledgementsAreRecorded) {
  const struct {
    int32_t kind;
    int code;
    int32_t event;
    int32_t recorded;
  } kCases[] = {
      {kAckStopPushStream, 200, 63, 0},
      {kAckStopPushStream, 500, 63, 500},
      {kAckStopPullStream, 200, 67, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.kind * 1000 + c.code);
    std::shared_ptr<SignalingRequest> request;
    if (c.kind == kAckStopPushStream) {
      auto r = std::make_shared<StopPushStreamRequest>();
      r->streamId = "s";
      request = r;
    } else {
      auto r = std::make_shared<StopPullStreamRequest>();
      r->streamId = "s";
      request = r;
    }
    request->eventSessionId = "e";
    env_.Ack(c.kind, request, "{\"code\":" + std::to_string(c.code) + "}");
    EXPECT_EQ(env_.SignalingEvents().back(),
              (std::pair<int32_t, int32_t>{c.event, c.recorded}));
  }
  // Without its request nothing is recorded.
  size_t before = env_.SignalingEvents().size();
  env_.Ack(kAckStopPushStream, nullptr, R"({"code":200})");
  EXPECT_EQ(env_.SignalingEvents().size(), before);
}

TEST_F(RtcStreamManagerTest, PublicStreamsPlayAndStop) {
  Connect("conn-1");
  Play("public-1");
  Play("public-2");
  Play("public-1");
  EXPECT_EQ(env_.ConnectRequests(), 2u);
  EXPECT_EQ(media_->calls,
            (Calls{"AddReceiveStream:public-1", "AddReceiveStream:public-2"}));
  env_.OnWorker([&] { manager_->StopPlayPublicStream("not-playing"); });
  EXPECT_EQ(media_->calls.size(), 2u);
  env_.OnWorker([&] { manager_->StopPlayPublicStream("public-1"); });
  EXPECT_EQ(media_->calls.back(), "RemoveReceiveStream:public-1");
  env_.OnWorker([&] {
    EXPECT_EQ(manager_->FindSubscriber("public-1"), nullptr);
    EXPECT_NE(manager_->FindSubscriber("public-2"), nullptr);
  });
}

TEST_F(RtcStreamManagerTest, RemoveAllClearsStreamsButKeepsThePushClaim) {
  Connect("conn-1");
  StartPush("push-1");
  Play("public-1");
  Play("public-2");
  media_->calls.clear();
  env_.OnWorker([&] { manager_->RemoveAll(); });
  EXPECT_EQ(media_->calls,
            (Calls{"RemoveSendStream:push-1", "RemoveReceiveStream:public-1",
                   "RemoveReceiveStream:public-2"}));
  env_.OnWorker([&] {
    EXPECT_EQ(manager_->publisher_count(), 0u);
    EXPECT_EQ(manager_->subscriber_count(), 0u);
  });
  EXPECT_EQ(PushId(), "push-1");
  EXPECT_FALSE(owner_->ClaimMainStream("other"));
  EXPECT_EQ(env_.mux()->CountCalls("Unpublish:push-1"), 1u);
  EXPECT_EQ(env_.mux()->CountCalls("Unsubscribe:public-1"), 1u);
  EXPECT_EQ(env_.mux()->CountCalls("Unsubscribe:public-2"), 1u);
}

TEST_F(RtcStreamManagerTest, StatsOfPublishersThenSubscribers) {
  Connect("conn-1");
  StartPush("push-1");
  Play("public-1");
  StreamStatsMap stats;
  env_.OnWorker([&] { manager_->FillStreamStats(&stats); });
  ASSERT_EQ(stats.size(), 2u);
  EXPECT_EQ(stats["push-1"].direction, 0);
  EXPECT_EQ(stats["public-1"].direction, 1);
}

TEST_F(RtcStreamManagerTest, WithoutMediaManagerNothingIsCreated) {
  manager_->SetMediaManager(std::weak_ptr<StreamMediaManager>());
  Play("public-1");
  env_.OnWorker([&] { EXPECT_EQ(manager_->subscriber_count(), 0u); });
  StartPush("push-1");
  EXPECT_TRUE(PushId().empty());
}

TEST_F(RtcStreamManagerTest, TasksQueuedForAGoneManagerDoNothing) {
  // A notice delivered while the manager is being removed runs no body.
  env_.OnWorker([&] {
    manager_.reset();
    DestroyStreamManager(env_.engine());
  });
  env_.Notice(2, "conn-1");
  EXPECT_EQ(GetStreamManager(env_.engine()), nullptr);
}

}  // namespace rtc_stream_manager_test
}  // namespace vexo
