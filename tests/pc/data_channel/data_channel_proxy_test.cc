#include "pc/data_channel/data_channel_proxy.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtc/ref_counted_object.h"
#include "base/rtc/thread.h"

namespace vexo {
namespace data_channel_proxy_test {

// A channel that records the thread of every call and the payload octets
// it was handed.
class ThreadRecordingChannel : public DataChannelInterface {
 public:
  explicit ThreadRecordingChannel(rtc::Thread** destroyed_on)
      : destroyed_on_(destroyed_on) {}
  ~ThreadRecordingChannel() override {
    *destroyed_on_ = rtc::Thread::Current();
  }
  void RegisterObserver(DataChannelObserver*) override { Note(); }
  void UnregisterObserver() override { Note(); }
  std::string label() const override { return Note(), "chat"; }
  bool reliable() const override { return Note(), true; }
  bool ordered() const override { return Note(), false; }
  uint16_t maxRetransmitTime() const override { return Note(), 7; }
  uint16_t maxRetransmits() const override { return Note(), 65535; }
  std::string protocol() const override { return Note(), "p"; }
  bool negotiated() const override { return Note(), true; }
  int id() const override { return Note(), 5; }
  DataState state() const override { return Note(), kClosing; }
  uint32_t messages_sent() const override { return Note(), 4294967295u; }
  uint64_t bytes_sent() const override { return Note(), 1ull << 40; }
  uint32_t messages_received() const override { return Note(), 3; }
  uint64_t bytes_received() const override { return Note(), 9; }
  uint64_t buffered_amount() const override { return Note(), 11; }
  void Close() override { Note(); }
  bool Send(const DataBuffer& buffer) override {
    Note();
    sent_data = buffer.data.cdata();
    return false;
  }

  mutable std::vector<rtc::Thread*> threads;
  const uint8_t* sent_data = nullptr;

 private:
  void Note() const { threads.push_back(rtc::Thread::Current()); }
  rtc::Thread** destroyed_on_;
};

TEST(DataChannelProxyTest, EveryCallRunsOnThePrimaryThread) {
  std::unique_ptr<rtc::Thread> primary = rtc::Thread::Create();
  ASSERT_TRUE(primary->Start());
  rtc::Thread* destroyed_on = nullptr;
  auto* channel =
      new rtc::RefCountedObject<ThreadRecordingChannel>(&destroyed_on);
  rtc::scoped_refptr<DataChannelInterface> proxy =
      DataChannelProxyWithInternal::Create(
          primary.get(), rtc::scoped_refptr<DataChannelInterface>(channel));
  ASSERT_TRUE(proxy);

  // Values pass through unchanged, the widest ones included.
  EXPECT_EQ("chat", proxy->label());
  EXPECT_TRUE(proxy->reliable());
  EXPECT_FALSE(proxy->ordered());
  EXPECT_EQ(7, proxy->maxRetransmitTime());
  EXPECT_EQ(65535, proxy->maxRetransmits());
  EXPECT_EQ("p", proxy->protocol());
  EXPECT_TRUE(proxy->negotiated());
  EXPECT_EQ(5, proxy->id());
  EXPECT_EQ(DataChannelInterface::kClosing, proxy->state());
  EXPECT_EQ(4294967295u, proxy->messages_sent());
  EXPECT_EQ(1ull << 40, proxy->bytes_sent());
  EXPECT_EQ(3u, proxy->messages_received());
  EXPECT_EQ(9u, proxy->bytes_received());
  EXPECT_EQ(11u, proxy->buffered_amount());
  proxy->RegisterObserver(nullptr);
  proxy->UnregisterObserver();
  proxy->Close();
  // Send answers the channel's result and shares the caller's payload.
  DataBuffer buffer(std::string("hello"), true);
  EXPECT_FALSE(proxy->Send(buffer));
  EXPECT_EQ(buffer.data.cdata(), channel->sent_data);

  ASSERT_EQ(18u, channel->threads.size());
  for (rtc::Thread* thread : channel->threads)
    EXPECT_EQ(primary.get(), thread);
  // The last release destroys the channel on the primary thread.
  proxy = nullptr;
  EXPECT_EQ(primary.get(), destroyed_on);
  primary->Stop();
}

TEST(DataChannelProxyTest, NoChannelGivesNoProxy) {
  std::unique_ptr<rtc::Thread> primary = rtc::Thread::Create();
  EXPECT_EQ(nullptr,
            DataChannelProxyWithInternal::Create(primary.get(), nullptr));
}

}  // namespace data_channel_proxy_test
}  // namespace vexo
