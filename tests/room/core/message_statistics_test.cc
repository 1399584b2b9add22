// The room modules' message counters reach the engine's statistics.
#include "room/core/message_statistics.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vexo {
namespace message_statistics_test {

class RecordingStats : public DcMessageStats {
 public:
  void OnMessageAcked(std::string peer,
                      int64_t latency_ms,
                      int64_t s2e_ms,
                      int64_t s2s_ms,
                      int32_t kind,
                      int32_t channel_type) override {
    calls.push_back("acked " + peer + " " + std::to_string(latency_ms) + " " +
                    std::to_string(s2e_ms) + " " + std::to_string(s2s_ms) +
                    " " + std::to_string(kind) + " " +
                    std::to_string(channel_type));
  }
  void OnMessageFailed(std::string peer,
                       int32_t kind,
                       int32_t error,
                       int32_t channel_type) override {
    calls.push_back("failed " + peer + " " + std::to_string(kind) + " " +
                    std::to_string(error) + " " + std::to_string(channel_type));
  }
  void OnMessageReceived(std::string peer,
                         std::string local,
                         std::string room,
                         int32_t kind,
                         int32_t octets,
                         int32_t channel_type) override {
    calls.push_back("received " + peer + " " + local + " " + room + " " +
                    std::to_string(kind) + " " + std::to_string(octets) + " " +
                    std::to_string(channel_type));
  }
  void OnRoomMessageSent(std::string local,
                         std::string room,
                         bool binary,
                         int32_t octets) override {
    calls.push_back("room sent " + local + " " + room + " " +
                    std::to_string(binary) + " " + std::to_string(octets));
  }
  void OnRoomMessageAcked(std::string room, int64_t latency_ms) override {
    calls.push_back("room acked " + room + " " + std::to_string(latency_ms));
  }
  void OnRoomMessageFailed(std::string room, int32_t error) override {
    calls.push_back("room failed " + room + " " + std::to_string(error));
  }
  void OnRoomMessageReceived(std::string sender,
                             std::string local,
                             std::string room,
                             int32_t octets) override {
    calls.push_back("room received " + sender + " " + local + " " + room + " " +
                    std::to_string(octets));
  }
  std::vector<std::string> calls;
};

TEST(MessageStatisticsTest, EachRecordReachesItsCounter) {
  auto stats = std::make_shared<RecordingStats>();
  MessageStatistics m(stats);
  EXPECT_TRUE(m.alive());
  m.RecordUserMessageDelivered("bob", "r1", 40, 5, 7, 9, 0, 2);
  m.RecordUserMessageFailed("bob", "r1", 9, 0, 104, 1);
  m.RecordUserMessageReceived("bob", "me", "r1", 1000, 0, 12, 1);
  m.RecordRoomMessageSent("me", "r1", 1000, 3, true, 65536);
  m.RecordRoomMessageAcked("r1", 25, 3);
  m.RecordRoomMessageFailed("r1", 3, 500);
  m.RecordRoomMessageReceived("bob", "me", "r1", 1000, 5);
  EXPECT_EQ(stats->calls, (std::vector<std::string>{
                              "acked bob 40 5 7 0 2",
                              "failed bob 0 104 1",
                              "received bob me r1 0 12 1",
                              "room sent me r1 1 65536",
                              "room acked r1 25",
                              "room failed r1 500",
                              "room received bob me r1 5",
                          }));
}

TEST(MessageStatisticsTest, GoneStatisticsOnlySkipTheCount) {
  std::weak_ptr<DcMessageStats> gone;
  {
    auto stats = std::make_shared<RecordingStats>();
    gone = stats;
  }
  MessageStatistics m(gone);
  EXPECT_FALSE(m.alive());
  m.RecordRoomMessageSent("me", "r1", 0, 1, false, 3);
  m.RecordUserMessageDelivered("bob", "r1", 1, 1, 1, 1, 0, 1);
}

}  // namespace message_statistics_test
}  // namespace vexo
