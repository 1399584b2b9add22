// Messages between users through two ICE channels' segmenters: what one
// channel's segment_out gives, the other's OnSegmentReceived takes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/rtc/base64.h"
#include "room/connection/ice_channel.h"
#include "room/signaling/signaling_event.h"
#include "room/signaling/signaling_request.h"

namespace vexo {
namespace ice_channel_message_test {

AccessNode MessageTestNode() {
  AccessNode node;
  node.serverIceUfrag = rtc::Base64::Encode("SERVERUFRAG!");
  return node;
}

std::shared_ptr<P2pRequest> MessageTestRequest(const std::string& msg,
                                               int32_t kind) {
  auto request = std::make_shared<P2pRequest>();
  request->msg = msg;
  request->type = 1;
  request->from = "alice";
  request->message_config = kind;
  return request;
}

class IceChannelMessageTest : public ::testing::Test {
 protected:
  IceChannelMessageTest()
      : sender_(nullptr,
                nullptr,
                nullptr,
                nullptr,
                MessageTestNode(),
                1,
                1,
                false),
        receiver_(nullptr,
                  nullptr,
                  nullptr,
                  nullptr,
                  MessageTestNode(),
                  1,
                  1,
                  false) {
    sender_.SetMessageCallbacks(
        [this](std::vector<char> segment, int32_t kind) {
          segments_.push_back(std::move(segment));
          kinds_.push_back(kind);
        },
        nullptr);
    receiver_.SetMessageCallbacks(nullptr,
                                  [this](std::shared_ptr<P2pEvent> message) {
                                    received_.push_back(std::move(message));
                                  });
  }
  void Deliver(const std::vector<char>& segment) {
    receiver_.OnSegmentReceived(
        reinterpret_cast<const uint8_t*>(segment.data()), segment.size());
  }

  ICEChannel sender_;
  ICEChannel receiver_;
  std::vector<std::vector<char>> segments_;
  std::vector<int32_t> kinds_;
  std::vector<std::shared_ptr<P2pEvent>> received_;
};

TEST_F(IceChannelMessageTest, KindsPickTheSegmenter) {
  const struct {
    int32_t kind;
    size_t segments;
    bool ordered_flag;
  } kCases[] = {{1, 3, true}, {2, 3, false}, {0, 0, false}, {3, 0, false}};
  for (const auto& c : kCases) {
    segments_.clear();
    kinds_.clear();
    sender_.SendMessage(MessageTestRequest(std::string(2500, 'm'), c.kind));
    ASSERT_EQ(segments_.size(), c.segments) << c.kind;
    for (size_t i = 0; i < segments_.size(); ++i) {
      EXPECT_EQ(kinds_[i], c.kind);
      EXPECT_EQ((segments_[i][4] & 0x10) != 0, c.ordered_flag) << c.kind;
    }
  }
  sender_.SendMessage(nullptr);
}

TEST_F(IceChannelMessageTest, MessagesArriveThroughBothSegmenters) {
  sender_.SendMessage(MessageTestRequest(std::string(2500, 'a'), 1));
  sender_.SendMessage(MessageTestRequest("b", 2));
  sender_.SendMessage(MessageTestRequest("c", 1));
  ASSERT_EQ(segments_.size(), 5u);
  // The unordered message first; the ordered ones in order, the first
  // completed by its last segment.
  Deliver(segments_[3]);
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0]->msg, "b");
  // The message carries the sender's frame version and the segmenter's mode.
  EXPECT_EQ(received_[0]->frameVersion, 3);
  EXPECT_EQ(received_[0]->mode, 2);
  Deliver(segments_[0]);
  Deliver(segments_[1]);
  Deliver(segments_[4]);
  EXPECT_EQ(received_.size(), 1u);
  Deliver(segments_[2]);
  ASSERT_EQ(received_.size(), 3u);
  EXPECT_EQ(received_[1]->msg, std::string(2500, 'a'));
  EXPECT_EQ(received_[1]->from, "alice");
  EXPECT_EQ(received_[1]->mode, 1);
  EXPECT_EQ(received_[2]->msg, "c");
}

TEST_F(IceChannelMessageTest, ForeignAndShortSegmentsAreIgnored) {
  sender_.SendMessage(MessageTestRequest("x", 2));
  ASSERT_EQ(segments_.size(), 1u);
  std::vector<char> foreign = segments_[0];
  foreign[4] = static_cast<char>(foreign[4] | 0x20);
  Deliver(foreign);
  Deliver(std::vector<char>(segments_[0].begin(), segments_[0].begin() + 4));
  receiver_.OnSegmentReceived(nullptr, 40);
  EXPECT_TRUE(received_.empty());
  Deliver(segments_[0]);
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0]->msg, "x");
}

// Without message_in the messages are taken out and dropped.
TEST_F(IceChannelMessageTest, NoMessageCallbackDrops) {
  sender_.SendMessage(MessageTestRequest("y", 2));
  receiver_.SetMessageCallbacks(nullptr, nullptr);
  Deliver(segments_[0]);
  receiver_.SetMessageCallbacks(nullptr,
                                [this](std::shared_ptr<P2pEvent> message) {
                                  received_.push_back(std::move(message));
                                });
  sender_.SendMessage(MessageTestRequest("z", 2));
  Deliver(segments_[1]);
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0]->msg, "z");
}

}  // namespace ice_channel_message_test
}  // namespace vexo
