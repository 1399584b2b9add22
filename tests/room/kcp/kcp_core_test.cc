#include "room/kcp/kcp_core.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/tools/kcp_link_sim/kcp_link_sim.h"

namespace vexo {
namespace kcp_core_test {

// Collects the datagrams a block emits.
struct Sink {
  std::vector<std::string> datagrams;
};

int SinkOutput(const char* data, int len, KcpControlBlock*, void* user) {
  static_cast<Sink*>(user)->datagrams.emplace_back(data, len);
  return 0;
}

struct Header {
  uint16_t conv;
  uint8_t flags;
  uint8_t cmd;
  uint16_t frg;
  uint16_t wnd;
  uint32_t ts;
  uint32_t sn;
  uint32_t una;
  uint32_t len;
};

uint32_t Le32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i)
    v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}

// Every segment of a datagram, in order.
std::vector<Header> Segments(const std::string& datagram) {
  std::vector<Header> out;
  size_t at = 0;
  while (at + kKcpHeaderSize <= datagram.size()) {
    Header h;
    h.conv = static_cast<uint16_t>(Le32(datagram, at) & 0xffff);
    h.flags = static_cast<uint8_t>(datagram[at + 2]);
    h.cmd = static_cast<uint8_t>(datagram[at + 3]);
    h.frg = static_cast<uint16_t>(Le32(datagram, at + 4) & 0xffff);
    h.wnd = static_cast<uint16_t>(Le32(datagram, at + 6) & 0xffff);
    h.ts = Le32(datagram, at + 8);
    h.sn = Le32(datagram, at + 12);
    h.una = Le32(datagram, at + 16);
    h.len = Le32(datagram, at + 20);
    out.push_back(h);
    at += kKcpHeaderSize + h.len;
  }
  return out;
}

std::string MakeSegment(uint32_t conv,
                        uint8_t flags,
                        uint8_t cmd,
                        uint16_t frg,
                        uint16_t wnd,
                        uint32_t ts,
                        uint32_t sn,
                        uint32_t una,
                        const std::string& payload) {
  std::string s(kKcpHeaderSize, '\0');
  auto put16 = [&](size_t at, uint32_t v) {
    s[at] = static_cast<char>(v & 0xff);
    s[at + 1] = static_cast<char>((v >> 8) & 0xff);
  };
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
      s[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
  };
  put16(0, conv);
  s[2] = static_cast<char>(flags);
  s[3] = static_cast<char>(cmd);
  put16(4, frg);
  put16(6, wnd);
  put32(8, ts);
  put32(12, sn);
  put32(16, una);
  put32(20, static_cast<uint32_t>(payload.size()));
  return s + payload;
}

class KcpBlock {
 public:
  KcpBlock(uint32_t conv, bool reliable, bool ordered)
      : kcp_(KcpCreate(conv, &sink_, reliable, ordered)) {
    KcpSetOutput(kcp_, &SinkOutput);
  }
  ~KcpBlock() { KcpRelease(kcp_); }
  KcpControlBlock* get() { return kcp_; }
  KcpControlBlock* operator->() { return kcp_; }
  Sink& sink() { return sink_; }
  std::vector<Header> AllSegments() {
    std::vector<Header> all;
    for (const auto& d : sink_.datagrams)
      for (const Header& h : Segments(d))
        all.push_back(h);
    return all;
  }

 private:
  Sink sink_;
  KcpControlBlock* kcp_;
};

struct FlagsCase {
  bool reliable;
  bool ordered;
  uint8_t first_flags;
  uint8_t later_flags;
};

TEST(KcpCoreTest, DataSegmentHeaderFollowsTheFlagsRulePerMode) {
  const FlagsCase cases[] = {
      {true, true, 0x00, 0x00},   // Mode 0 carries no flags.
      {true, false, 0x60, 0x40},  // Mode 1.
      {false, true, 0xA0, 0x80},  // Mode 2.
      {false, false, 0xE0, 0xC0}  // Mode 3.
  };
  for (const FlagsCase& c : cases) {
    KcpBlock block(0x1234, c.reliable, c.ordered);
    KcpNoDelay(block.get(), -1, -1, -1, 1);
    std::string message(block->mss + 10, 'x');
    ASSERT_EQ(0, KcpSend(block.get(), message.data(),
                         static_cast<int>(message.size())));
    KcpUpdate(block.get(), 5000);
    std::vector<Header> segs = block.AllSegments();
    ASSERT_EQ(2u, segs.size());
    EXPECT_EQ(0x1234, segs[0].conv);
    EXPECT_EQ(kKcpCmdPush, segs[0].cmd);
    EXPECT_EQ(c.first_flags, segs[0].flags);
    EXPECT_EQ(c.later_flags, segs[1].flags);
    EXPECT_EQ(1, segs[0].frg);
    EXPECT_EQ(0, segs[1].frg);
    EXPECT_EQ(0u, segs[0].sn);
    EXPECT_EQ(1u, segs[1].sn);
    EXPECT_EQ(5000u, segs[0].ts);
    EXPECT_EQ(32768, segs[0].wnd);
    EXPECT_EQ(block->mss, segs[0].len);
    EXPECT_EQ(10u, segs[1].len);
  }
}

TEST(KcpCoreTest, FlagsHelpers) {
  EXPECT_EQ(0, KcpFlagsFor(nullptr, true));
  KcpBlock reliable(1, true, true);
  // Regardless of mode 0, the first-fragment bit is reported.
  EXPECT_EQ(0x20, KcpFlagsFor(reliable.get(), true));
  bool unreliable = false, unordered = false, first = true;
  KcpDecodeFlags(0x80, &unreliable, &unordered, &first);
  EXPECT_TRUE(unreliable);
  EXPECT_FALSE(unordered);
  EXPECT_TRUE(first);  // Never cleared.
  const char conv[] = {0x0b, 0x00, 0x01, 0x02};
  EXPECT_EQ(0x0201000bu, KcpGetConv(conv, 4));
  EXPECT_EQ(0u, KcpGetConv(conv, 3));
}

TEST(KcpCoreTest, AcknowledgementCarriesAckedSegmentAndReceiverState) {
  KcpBlock receiver(7, true, true);
  KcpUpdate(receiver.get(), 100);
  std::string data = MakeSegment(7, 0, kKcpCmdPush, 0, 500, 4321, 0, 0, "hi");
  ASSERT_EQ(
      0, KcpInput(receiver.get(), data.data(), static_cast<long>(data.size())));
  KcpFlush(receiver.get());
  std::vector<Header> segs = receiver.AllSegments();
  ASSERT_EQ(1u, segs.size());
  EXPECT_EQ(kKcpCmdAck, segs[0].cmd);
  EXPECT_EQ(0, segs[0].flags);
  EXPECT_EQ(0u, segs[0].sn);
  EXPECT_EQ(4321u, segs[0].ts);
  EXPECT_EQ(1u, segs[0].una);
  // One message waits in the receive queue.
  EXPECT_EQ(32767, segs[0].wnd);
  EXPECT_EQ(0u, segs[0].len);
  char buf[8];
  EXPECT_EQ(2, KcpRecv(receiver.get(), buf, sizeof(buf)));
  EXPECT_EQ(500u, receiver->rmt_wnd);
}

struct InputCase {
  const char* name;
  std::string datagram;
  int expected;
};

TEST(KcpCoreTest, InputRejectsMalformedDatagrams) {
  std::string good = MakeSegment(9, 0, kKcpCmdPush, 0, 100, 1, 0, 0, "abc");
  std::string long_len = good;
  long_len[20] = 4;  // Claims one octet more than follows.
  std::string negative_len = good;
  negative_len[23] = static_cast<char>(0x80);
  const InputCase cases[] = {
      {"empty", std::string(), -1},
      {"23 octets", std::string(23, '\0'), -1},
      {"foreign conversation",
       MakeSegment(10, 0, kKcpCmdPush, 0, 1, 1, 0, 0, "abc"), -1},
      {"length beyond datagram", long_len, -2},
      {"negative length", negative_len, -2},
      {"command 80", MakeSegment(9, 0, 80, 0, 1, 1, 0, 0, ""), -3},
      {"command 85", MakeSegment(9, 0, 85, 0, 1, 1, 0, 0, ""), -3},
  };
  for (const InputCase& c : cases) {
    KcpBlock block(9, true, true);
    EXPECT_EQ(c.expected, KcpInput(block.get(), c.datagram.data(),
                                   static_cast<long>(c.datagram.size())))
        << c.name;
    EXPECT_EQ(0u, block->nrcv_buf + block->nrcv_que) << c.name;
  }
  KcpBlock block(9, true, true);
  EXPECT_EQ(-1, KcpInput(block.get(), nullptr, 24));
}

TEST(KcpCoreTest, BadSecondSegmentKeepsTheFirstApplied) {
  KcpBlock block(3, true, true);
  std::string datagram = MakeSegment(3, 0, kKcpCmdPush, 0, 77, 1, 0, 0, "one") +
                         MakeSegment(3, 0, 85, 0, 1, 1, 0, 0, "");
  EXPECT_EQ(-3, KcpInput(block.get(), datagram.data(),
                         static_cast<long>(datagram.size())));
  EXPECT_EQ(77u, block->rmt_wnd);
  EXPECT_EQ(1u, block->rcv_next);
  EXPECT_EQ(1u, block->ackcount);
  char buf[8];
  EXPECT_EQ(3, KcpRecv(block.get(), buf, sizeof(buf)));
}

TEST(KcpCoreTest, ConversationAbove16BitsRejectsEverything) {
  KcpBlock block(0x10005, true, true);
  std::string datagram =
      MakeSegment(0x0005, 0, kKcpCmdPush, 0, 1, 1, 0, 0, "x");
  EXPECT_EQ(-1, KcpInput(block.get(), datagram.data(),
                         static_cast<long>(datagram.size())));
}

TEST(KcpCoreTest, FragmentCountsAtTheLimits) {
  KcpBlock block(1, true, true);
  const uint32_t mss = block->mss;
  std::string exact(mss, 'a');
  ASSERT_EQ(0, KcpSend(block.get(), exact.data(), static_cast<int>(mss)));
  EXPECT_EQ(1u, block->nsnd_que);
  std::string over(mss + 1, 'b');
  ASSERT_EQ(0, KcpSend(block.get(), over.data(), static_cast<int>(mss + 1)));
  EXPECT_EQ(3u, block->nsnd_que);
  EXPECT_EQ(-1, KcpSend(block.get(), exact.data(), -1));

  KcpBlock big(1, true, true);
  ASSERT_EQ(0, KcpSetMtu(big.get(), 74));  // mss 50: a small large message.
  std::vector<char> most(static_cast<size_t>(kKcpMaxFragments) * 50, 'c');
  EXPECT_EQ(0, KcpSend(big.get(), most.data(), static_cast<int>(most.size())));
  EXPECT_EQ(kKcpMaxFragments, big->nsnd_que);
  most.push_back('d');
  EXPECT_EQ(-2, KcpSend(big.get(), most.data(), static_cast<int>(most.size())));
  EXPECT_EQ(kKcpMaxFragments, big->nsnd_que);
  EXPECT_EQ(-1, KcpSetMtu(big.get(), 49));
}

TEST(KcpCoreTest, RecvReportsShortBufferAndPeeks) {
  KcpBlock block(2, true, true);
  std::string message = "0123456789";
  std::string datagram = MakeSegment(2, 0, kKcpCmdPush, 0, 1, 1, 0, 0, message);
  ASSERT_EQ(0, KcpInput(block.get(), datagram.data(),
                        static_cast<long>(datagram.size())));
  char buf[16];
  EXPECT_EQ(10, KcpPeekSize(block.get()));
  EXPECT_EQ(-3, KcpRecv(block.get(), buf, 9));
  EXPECT_EQ(10, KcpRecv(block.get(), buf, -10));
  EXPECT_EQ(message, std::string(buf, 10));
  EXPECT_EQ(10, KcpRecv(block.get(), buf, 10));
  EXPECT_EQ(-1, KcpRecv(block.get(), buf, 10));
  EXPECT_EQ(-1, KcpPeekSize(block.get()));

  // The first of two fragments alone is not readable.
  KcpBlock partial(2, true, true);
  std::string first = MakeSegment(2, 0x20, kKcpCmdPush, 1, 1, 1, 0, 0, "ab");
  ASSERT_EQ(0, KcpInput(partial.get(), first.data(),
                        static_cast<long>(first.size())));
  EXPECT_EQ(-1, KcpPeekSize(partial.get()));
  EXPECT_EQ(-2, KcpRecv(partial.get(), buf, 16));
}

TEST(KcpCoreTest, SettersClampTheirValues) {
  KcpBlock block(1, true, true);
  struct {
    int interval;
    uint32_t expected;
  } intervals[] = {{5, 10}, {6000, 5000}, {40, 40}};
  for (const auto& c : intervals) {
    KcpSetInterval(block.get(), c.interval);
    EXPECT_EQ(c.expected, block->interval);
  }
  KcpWndSize(block.get(), 0, 4096);
  EXPECT_EQ(32768u, block->rcv_wnd);
  EXPECT_EQ(32u, block->snd_wnd);
  KcpWndSize(block.get(), 64, 40000);
  EXPECT_EQ(40000u, block->rcv_wnd);
  EXPECT_EQ(64u, block->snd_wnd);
  EXPECT_EQ(0, KcpWndSize(nullptr, 1, 1));
  KcpNoDelay(block.get(), 1, -1, 2, 1);
  EXPECT_EQ(30, block->min_rto);
  EXPECT_EQ(2, block->fastresend);
  EXPECT_EQ(1, block->nocwnd);
  KcpNoDelay(block.get(), 0, 3, -1, -1);
  EXPECT_EQ(100, block->min_rto);
  EXPECT_EQ(10u, block->interval);
  KcpSetSkipWait(nullptr, 1);
  KcpSetMaxTransmit(nullptr, 1);
}

TEST(KcpCoreTest, RtoIsCappedWhileSegmentTimeoutDoublesWithoutCap) {
  KcpBlock block(1, true, true);
  KcpUpdate(block.get(), 10000);
  char byte = 'x';
  ASSERT_EQ(0, KcpSend(block.get(), &byte, 1));
  KcpFlush(block.get());
  // An acknowledgement of a segment sent 3000 ms ago.
  block->current = 13000;
  std::string ack = MakeSegment(1, 0, kKcpCmdAck, 0, 100, 10000, 0, 0, "");
  ASSERT_EQ(0,
            KcpInput(block.get(), ack.data(), static_cast<long>(ack.size())));
  EXPECT_EQ(3000, block->srtt);
  EXPECT_EQ(1000, block->rto);

  // Timeout retransmissions of a nodelay-0 segment: its own timeout grows by
  // max(segment rto, rto) each time.
  ASSERT_EQ(0, KcpSend(block.get(), &byte, 1));
  uint32_t now = 13000;
  KcpUpdate(block.get(), now);
  KcpSegment* seg = reinterpret_cast<KcpSegment*>(block->snd_buf.next);
  EXPECT_EQ(1000u, seg->rto);
  uint32_t expected = 1000;
  for (int i = 0; i < 4; ++i) {
    now = seg->resendts;
    KcpUpdate(block.get(), now);
    KcpFlush(block.get());
    expected *= 2;
    EXPECT_EQ(expected, seg->rto);
  }
  EXPECT_GT(seg->rto, 1000u * 8);
}

// The round trip is the peer's echoed timestamp subtracted from the clock, so
// a peer can make it any value up to 2^31 - 1 ms.
TEST(KcpCoreTest, PeerChosenRoundTripsKeepTheTimeoutInBounds) {
  KcpBlock block(1, true, true);
  const uint32_t kLargest = 0x7fffffff;
  block->current = kLargest;
  std::string ack = MakeSegment(1, 0, kKcpCmdAck, 0, 100, 0, 0, 0, "");
  ASSERT_EQ(0,
            KcpInput(block.get(), ack.data(), static_cast<long>(ack.size())));
  EXPECT_EQ(static_cast<int32_t>(kLargest), block->srtt);
  EXPECT_EQ(static_cast<int32_t>(kLargest / 2), block->rtt_var);
  EXPECT_EQ(kKcpRtoMax, block->rto);

  // A second sample as large, then the smallest one: the filter moves, the
  // timeout stays capped and nothing wraps negative.
  ASSERT_EQ(0,
            KcpInput(block.get(), ack.data(), static_cast<long>(ack.size())));
  EXPECT_EQ(static_cast<int32_t>(kLargest), block->srtt);
  EXPECT_EQ(kKcpRtoMax, block->rto);
  ack = MakeSegment(1, 0, kKcpCmdAck, 0, 100, kLargest, 0, 0, "");
  ASSERT_EQ(0,
            KcpInput(block.get(), ack.data(), static_cast<long>(ack.size())));
  EXPECT_GT(block->srtt, 0);
  EXPECT_GT(block->rtt_var, 0);
  EXPECT_EQ(kKcpRtoMax, block->rto);
}

TEST(KcpCoreTest, UpdateRestartsScheduleAfterLongPause) {
  KcpBlock block(1, true, true);
  KcpUpdate(block.get(), 1000);
  EXPECT_EQ(1100u, block->ts_flush);
  KcpUpdate(block.get(), 1000 + 20000);
  EXPECT_EQ(21100u, block->ts_flush);
  EXPECT_EQ(21100u, KcpCheck(block.get(), 21000));
  EXPECT_EQ(21100u, KcpCheck(block.get(), 21100));
  KcpBlock fresh(1, true, true);
  EXPECT_EQ(500u, KcpCheck(fresh.get(), 500));  // Before the first update.
}

TEST(KcpCoreTest, UnreliableSegmentIsDroppedAfterMaxTransmit) {
  KcpBlock block(1, false, true);
  KcpNoDelay(block.get(), 1, -1, -1, 1);
  KcpSetMaxTransmit(block.get(), 10);
  char byte = 'x';
  ASSERT_EQ(0, KcpSend(block.get(), &byte, 1));
  uint32_t now = 0;
  int flushes = 0;
  while (block->nsnd_buf + block->nsnd_que > 0 && flushes < 100) {
    KcpUpdate(block.get(), now);
    now += 2000;
    ++flushes;
  }
  int sends = 0;
  for (const Header& h : block.AllSegments())
    sends += h.cmd == kKcpCmdPush ? 1 : 0;
  EXPECT_EQ(10, sends);
  EXPECT_EQ(11, flushes);
  // The given-up segment no longer holds the window back.
  EXPECT_EQ(block->snd_next, block->snd_una);
}

TEST(KcpCoreTest, Mode2SkipsStaleIncompleteHead) {
  KcpBlock block(1, false, true);
  KcpSetSkipWait(block.get(), 30);
  KcpUpdate(block.get(), 1000);
  // Message A: sn 0 (first of two; sn 1 never arrives). Message B: sn 2.
  std::string a0 = MakeSegment(1, 0xA0, kKcpCmdPush, 1, 1, 1, 0, 0, "a0");
  std::string b = MakeSegment(1, 0xA0, kKcpCmdPush, 0, 1, 1, 2, 0, "b");
  ASSERT_EQ(0, KcpInput(block.get(), a0.data(), static_cast<long>(a0.size())));
  block->current = 1010;
  ASSERT_EQ(0, KcpInput(block.get(), b.data(), static_cast<long>(b.size())));
  char buf[8];
  // The head is only 10 ms old: B waits.
  EXPECT_EQ(-1, KcpRecv(block.get(), buf, sizeof(buf)));
  // The next insertion finds the head 30 ms old: it is skipped.
  block->current = 1030;
  std::string c = MakeSegment(1, 0xA0, kKcpCmdPush, 0, 1, 1, 3, 0, "c");
  ASSERT_EQ(0, KcpInput(block.get(), c.data(), static_cast<long>(c.size())));
  EXPECT_EQ(1, KcpRecv(block.get(), buf, sizeof(buf)));
  EXPECT_EQ('b', buf[0]);
  EXPECT_EQ(1, KcpRecv(block.get(), buf, sizeof(buf)));
  EXPECT_EQ('c', buf[0]);
  EXPECT_EQ(4u, block->rcv_next);
  // A late sn 1 is before rcv_next: acknowledged again, not kept.
  std::string a1 = MakeSegment(1, 0x80, kKcpCmdPush, 0, 1, 1, 1, 0, "a1");
  ASSERT_EQ(0, KcpInput(block.get(), a1.data(), static_cast<long>(a1.size())));
  EXPECT_EQ(0u, block->nrcv_buf);
  EXPECT_EQ(-1, KcpPeekSize(block.get()));
}

TEST(KcpCoreTest, Mode2DeliversCompleteHeadWithoutWaiting) {
  KcpBlock block(1, false, true);
  KcpUpdate(block.get(), 1000);
  // sn 0 is lost; sn 1 and 2 form a complete message.
  std::string m1 = MakeSegment(1, 0xA0, kKcpCmdPush, 1, 1, 1, 1, 0, "xy");
  std::string m2 = MakeSegment(1, 0x80, kKcpCmdPush, 0, 1, 1, 2, 0, "z");
  ASSERT_EQ(0, KcpInput(block.get(), m1.data(), static_cast<long>(m1.size())));
  ASSERT_EQ(0, KcpInput(block.get(), m2.data(), static_cast<long>(m2.size())));
  char buf[8];
  ASSERT_EQ(3, KcpRecv(block.get(), buf, sizeof(buf)));
  EXPECT_EQ("xyz", std::string(buf, 3));
  EXPECT_EQ(3u, block->rcv_next);
}

TEST(KcpCoreTest, Mode3DeliversOnLastFragmentAndKeepsPlaceholders) {
  KcpBlock block(11, false, false);
  KcpUpdate(block.get(), 1000);
  // sn 0 is missing; sn 2 then sn 1 complete the message [1, 2].
  std::string s2 = MakeSegment(11, 0xC0, kKcpCmdPush, 0, 1, 1, 2, 0, "cd");
  std::string s1 = MakeSegment(11, 0xE0, kKcpCmdPush, 1, 1, 1, 1, 0, "ab");
  ASSERT_EQ(0, KcpInput(block.get(), s2.data(), static_cast<long>(s2.size())));
  EXPECT_EQ(-1, KcpPeekSize(block.get()));
  ASSERT_EQ(0, KcpInput(block.get(), s1.data(), static_cast<long>(s1.size())));
  char buf[8];
  ASSERT_EQ(4, KcpRecv(block.get(), buf, sizeof(buf)));
  EXPECT_EQ("abcd", std::string(buf, 4));
  EXPECT_EQ(0u, block->rcv_next);  // The message did not cover rcv_next.
  EXPECT_EQ(2u, block->nrcv_buf);  // Two placeholders.
  // A second copy is a duplicate while the placeholder stays.
  ASSERT_EQ(0, KcpInput(block.get(), s2.data(), static_cast<long>(s2.size())));
  EXPECT_EQ(-1, KcpPeekSize(block.get()));
  // Placeholders are purged once stale.
  KcpUpdate(block.get(), 1000 + 10000);
  EXPECT_EQ(0u, block->nrcv_buf);
}

TEST(KcpCoreTest, WindowProbesFollowTheBackOffSchedule) {
  KcpBlock block(1, true, true);
  KcpUpdate(block.get(), 0);
  std::string closed = MakeSegment(1, 0, kKcpCmdWindowTell, 0, 0, 0, 0, 0, "");
  ASSERT_EQ(0, KcpInput(block.get(), closed.data(),
                        static_cast<long>(closed.size())));
  std::vector<uint32_t> probes;
  for (uint32_t now = 0; now <= 200000; now += 10) {
    size_t before = block.sink().datagrams.size();
    KcpUpdate(block.get(), now);
    for (size_t i = before; i < block.sink().datagrams.size(); ++i)
      for (const Header& h : Segments(block.sink().datagrams[i]))
        if (h.cmd == kKcpCmdWindowAsk)
          probes.push_back(now);
  }
  ASSERT_GE(probes.size(), 4u);
  // The timer starts at the first flush after the window closed (t = 100).
  // Flushes run every 100 ms, so a probe goes out at the first flush at or
  // after its due time.
  EXPECT_EQ(7100u, probes[0]);
  EXPECT_EQ(7100u + 10500u, probes[1]);
  EXPECT_NEAR(7100.0 + 10500.0 + 15750.0, probes[2], 100.0);
  for (size_t i = 1; i < probes.size(); ++i)
    EXPECT_LE(probes[i] - probes[i - 1], 120000u);
  // A window tell answers a probe.
  KcpBlock peer(1, true, true);
  KcpUpdate(peer.get(), 0);
  std::string ask = MakeSegment(1, 0, kKcpCmdWindowAsk, 0, 10, 0, 0, 0, "");
  ASSERT_EQ(0, KcpInput(peer.get(), ask.data(), static_cast<long>(ask.size())));
  KcpFlush(peer.get());
  std::vector<Header> answer = peer.AllSegments();
  ASSERT_EQ(1u, answer.size());
  EXPECT_EQ(kKcpCmdWindowTell, answer[0].cmd);
}

TEST(KcpCoreTest, QueuesFormatTheirEntries) {
  KcpBlock block(1, true, true);
  char byte = 'x';
  KcpSend(block.get(), &byte, 1);
  KcpSend(block.get(), &byte, 1);
  EXPECT_EQ("<q>: [(0 0),(0 0)]\n", KcpFormatQueue("q", &block->snd_queue));
  EXPECT_EQ("<e>: []\n", KcpFormatQueue("e", &block->rcv_queue));
}

// Two blocks over a simulated link on a virtual clock.
struct LinkRun {
  std::vector<std::string> received;
  uint64_t sent_segments = 0;
  bool drained = false;
};

struct Endpoint {
  vexo_test::KcpLinkSim* link;
  int index;
  uint64_t* now;
};

int LinkOutput(const char* data, int len, KcpControlBlock*, void* user) {
  auto* ep = static_cast<Endpoint*>(user);
  ep->link->Send(ep->index, *ep->now, data, static_cast<size_t>(len));
  return 0;
}

LinkRun RunOverLink(bool reliable,
                    bool ordered,
                    const vexo_test::KcpLinkSimConfig& config,
                    const std::vector<std::string>& messages) {
  vexo_test::KcpLinkSim link(config);
  uint64_t now = 0;
  Endpoint ea{&link, 0, &now};
  Endpoint eb{&link, 1, &now};
  KcpControlBlock* a = KcpCreate(5, &ea, reliable, ordered);
  KcpControlBlock* b = KcpCreate(5, &eb, reliable, ordered);
  KcpSetOutput(a, &LinkOutput);
  KcpSetOutput(b, &LinkOutput);
  for (KcpControlBlock* k : {a, b}) {
    KcpNoDelay(k, 1, 10, 2, 1);
    KcpWndSize(k, 256, 4096);
    KcpSetMtu(k, 1192);
    KcpSetSkipWait(k, 100);
  }
  LinkRun run;
  std::vector<char> buf(1 << 20);
  size_t next = 0;
  for (; now < 120000; now += 5) {
    // Sends a few messages every 5 ms.
    for (int i = 0; i < 4 && next < messages.size(); ++i, ++next)
      KcpSend(a, messages[next].data(),
              static_cast<int>(messages[next].size()));
    KcpUpdate(a, static_cast<uint32_t>(now));
    KcpUpdate(b, static_cast<uint32_t>(now));
    link.Deliver(now, [&](int to, const std::string& d) {
      KcpControlBlock* k = to == 0 ? a : b;
      KcpInput(k, d.data(), static_cast<long>(d.size()));
    });
    int n;
    while ((n = KcpRecv(b, buf.data(), static_cast<int>(buf.size()))) >= 0)
      run.received.emplace_back(buf.data(), static_cast<size_t>(n));
    if (next == messages.size() && KcpWaitSnd(a) == 0 && link.empty()) {
      run.drained = true;
      break;
    }
  }
  run.sent_segments = a->segments_sent;
  KcpRelease(a);
  KcpRelease(b);
  return run;
}

std::vector<std::string> MakeMessages(size_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> size(0, 4000);
  std::vector<std::string> messages;
  for (size_t i = 0; i < count; ++i) {
    std::string m = std::to_string(i) + ":";
    m.resize(m.size() + static_cast<size_t>(size(rng)),
             static_cast<char>('a' + i % 26));
    messages.push_back(m);
  }
  return messages;
}

class KcpLossyLinkTest : public ::testing::TestWithParam<double> {};

TEST_P(KcpLossyLinkTest, ReliableMessagesArriveOnceInOrder) {
  vexo_test::KcpLinkSimConfig config;
  config.loss = GetParam();
  config.duplicate = 0.05;
  config.jitter_ms = 15;
  config.seed = 42;
  std::vector<std::string> messages = MakeMessages(300, 7);
  LinkRun run = RunOverLink(true, true, config, messages);
  EXPECT_TRUE(run.drained);
  EXPECT_EQ(messages, run.received);
}

TEST_P(KcpLossyLinkTest, Mode2DeliversIntactMessagesInOrder) {
  vexo_test::KcpLinkSimConfig config;
  config.loss = GetParam();
  config.duplicate = 0.05;
  config.jitter_ms = 15;
  config.seed = 43;
  std::vector<std::string> messages = MakeMessages(300, 8);
  LinkRun run = RunOverLink(false, true, config, messages);
  // Every delivered message is one that was sent, whole, in sending order,
  // at most once.
  size_t cursor = 0;
  for (const std::string& m : run.received) {
    while (cursor < messages.size() && messages[cursor] != m)
      ++cursor;
    ASSERT_LT(cursor, messages.size()) << "unexpected or reordered message";
    ++cursor;
  }
  // A complete message is delivered without waiting for reordered earlier
  // numbers, so some messages are given up even without loss.
  EXPECT_GT(run.received.size(), messages.size() / 2);
}

TEST(KcpCoreTest, Mode2DeliversEverythingOnACleanLink) {
  vexo_test::KcpLinkSimConfig config;
  std::vector<std::string> messages = MakeMessages(300, 8);
  LinkRun run = RunOverLink(false, true, config, messages);
  EXPECT_EQ(messages, run.received);
}

TEST_P(KcpLossyLinkTest, Mode3DeliversCompleteMessagesOnce) {
  vexo_test::KcpLinkSimConfig config;
  config.loss = GetParam();
  config.duplicate = 0.05;
  config.jitter_ms = 15;
  config.seed = 44;
  std::vector<std::string> messages = MakeMessages(300, 9);
  LinkRun run = RunOverLink(false, false, config, messages);
  std::multiset<std::string> sent(messages.begin(), messages.end());
  std::set<std::string> seen;
  for (const std::string& m : run.received) {
    EXPECT_EQ(1u, sent.count(m)) << "corrupt message";
    EXPECT_TRUE(seen.insert(m).second) << "message delivered twice";
  }
  if (GetParam() == 0.0)
    EXPECT_EQ(messages.size(), run.received.size());
  else
    EXPECT_GT(run.received.size(), messages.size() / 2);
}

INSTANTIATE_TEST_SUITE_P(Loss,
                         KcpLossyLinkTest,
                         ::testing::Values(0.0, 0.05, 0.20));

uint32_t ListLength(const KcpListNode* head) {
  uint32_t n = 0;
  for (const KcpListNode* p = head->next; p != head; p = p->next)
    ++n;
  return n;
}

// The block's counters match its queues, and every datagram it sent since
// `from` is whole: segments of its own conversation that end exactly at the
// datagram's end, within the mtu.
void ExpectSoundBlock(KcpBlock& block, size_t from) {
  KcpControlBlock* kcp = block.get();
  ASSERT_EQ(kcp->nrcv_buf, ListLength(&kcp->rcv_buf));
  ASSERT_EQ(kcp->nrcv_que, ListLength(&kcp->rcv_queue));
  ASSERT_EQ(kcp->nsnd_buf, ListLength(&kcp->snd_buf));
  ASSERT_EQ(kcp->nsnd_que, ListLength(&kcp->snd_queue));
  const std::vector<std::string>& sent = block.sink().datagrams;
  for (size_t i = from; i < sent.size(); ++i) {
    const std::string& d = sent[i];
    ASSERT_LE(d.size(), kcp->mtu);
    size_t end = 0;
    for (const Header& h : Segments(d)) {
      ASSERT_EQ(kcp->conv, h.conv);
      ASSERT_GE(h.cmd, kKcpCmdPush);
      ASSERT_LE(h.cmd, kKcpCmdWindowTell);
      end += kKcpHeaderSize + h.len;
    }
    ASSERT_EQ(d.size(), end) << "datagram " << i;
  }
}

TEST(KcpCoreTest, RandomAndTruncatedDatagramsNeverCrash) {
  std::mt19937 rng(5);
  for (int mode = 0; mode < 4; ++mode) {
    SCOPED_TRACE(mode);
    KcpBlock block(3, mode < 2, mode % 2 == 0);
    KcpUpdate(block.get(), 0);
    const std::string push =
        MakeSegment(3, 0x20, kKcpCmdPush, 2, 100, 1, 1, 0, "payload");
    const std::string valid =
        push + MakeSegment(3, 0, kKcpCmdAck, 0, 100, 1, 0, 0, "");
    // Shorter than a header: no data; a header whose payload is cut: a bad
    // length; a whole segment followed by a partial header: the segment.
    for (size_t cut = 0; cut <= valid.size(); ++cut) {
      const int expected =
          cut < kKcpHeaderSize ? -1 : (cut < push.size() ? -2 : 0);
      EXPECT_EQ(expected,
                KcpInput(block.get(), valid.data(), static_cast<long>(cut)))
          << "cut at " << cut;
    }
    // A foreign conversation and an unknown command are refused.
    const std::string foreign =
        MakeSegment(4, 0, kKcpCmdPush, 0, 100, 1, 5, 0, "x");
    EXPECT_EQ(-1, KcpInput(block.get(), foreign.data(),
                           static_cast<long>(foreign.size())));
    const std::string unknown = MakeSegment(3, 0, 90, 0, 100, 1, 5, 0, "x");
    EXPECT_EQ(-3, KcpInput(block.get(), unknown.data(),
                           static_cast<long>(unknown.size())));
    ASSERT_NO_FATAL_FAILURE(ExpectSoundBlock(block, 0));

    for (int i = 0; i < 3000; ++i) {
      std::string d(static_cast<size_t>(rng() % 200), '\0');
      for (char& c : d)
        c = static_cast<char>(rng());
      if (d.size() >= 4 && (i % 2) == 0) {
        d[0] = 3;
        d[1] = 0;
        d[3] = static_cast<char>(81 + rng() % 4);
      }
      const int result =
          KcpInput(block.get(), d.data(), static_cast<long>(d.size()));
      ASSERT_TRUE(result <= 0 && result >= -3) << result;
      const size_t before = block.sink().datagrams.size();
      KcpUpdate(block.get(), static_cast<uint32_t>(i * 7));
      char buf[256];
      while (KcpRecv(block.get(), buf, sizeof(buf)) >= 0) {
      }
      ASSERT_NO_FATAL_FAILURE(ExpectSoundBlock(block, before)) << "input " << i;
    }
    // A send after all that is accepted and what is flushed stays whole.
    const size_t before = block.sink().datagrams.size();
    ASSERT_EQ(0, KcpSend(block.get(), "after", 5));
    KcpFlush(block.get());
    ASSERT_NO_FATAL_FAILURE(ExpectSoundBlock(block, before));
  }
}

// Allocation that fails on every n-th call.
int g_fail_every = 0;
int g_alloc_calls = 0;
void* FailingAlloc(size_t size) {
  ++g_alloc_calls;
  if (g_fail_every > 0 && g_alloc_calls % g_fail_every == 0)
    return nullptr;
  return std::malloc(size);
}

TEST(KcpCoreTest, FailedAllocationsDropSegmentsWithoutCrashing) {
  for (int every : {2, 3, 5, 7}) {
    g_fail_every = every;
    g_alloc_calls = 0;
    KcpSetAllocator(&FailingAlloc, &std::free);
    // A block under failing allocation takes input and sends without crash.
    g_fail_every = 0;
    KcpControlBlock* kcp = KcpCreate(1, nullptr, false, false);
    ASSERT_NE(nullptr, kcp);
    g_fail_every = every;
    KcpUpdate(kcp, 0);
    for (uint32_t sn = 0; sn < 200; ++sn) {
      std::string d =
          MakeSegment(1, sn % 3 == 0 ? 0x20 : 0, kKcpCmdPush,
                      static_cast<uint16_t>(2 - sn % 3), 100, 1, sn, 0, "data");
      KcpInput(kcp, d.data(), static_cast<long>(d.size()));
      std::string m(3000, 'm');
      KcpSend(kcp, m.data(), static_cast<int>(m.size()));
      KcpUpdate(kcp, sn * 20);
      char buf[64];
      while (KcpRecv(kcp, buf, sizeof(buf)) >= 0) {
      }
    }
    KcpRelease(kcp);
  }
  KcpSetAllocator(nullptr, nullptr);
  g_fail_every = 0;
}

}  // namespace kcp_core_test
}  // namespace vexo
