#include "media_engine/estimators/nbr_net_nack_module.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/media_engine/log_capture.h"
#include "tests/media_engine/video_jitter_buffer/vjb_manual_clock.h"

namespace nbr {
namespace {

class NackTestSender : public NackSender {
 public:
  void SendNack(const std::vector<uint16_t>& seqs) override {
    batches.push_back(seqs);
  }
  std::vector<uint16_t> Flat() const {
    std::vector<uint16_t> all;
    for (const auto& b : batches)
      all.insert(all.end(), b.begin(), b.end());
    return all;
  }
  std::vector<std::vector<uint16_t>> batches;
};

class NackTestKeyFrameSender : public KeyFrameRequestSender {
 public:
  void RequestKeyFrame(bool is_pli) override {
    ++requests;
    last_is_pli = is_pli;
  }
  int requests = 0;
  bool last_is_pli = true;
};

class NackModuleTest : public ::testing::Test {
 protected:
  void Make(bool with_keyframe_sender) {
    module_ = std::make_unique<NBRNetNackModule>(
        &clock_, &sender_, with_keyframe_sender ? &keyframes_ : nullptr);
  }
  int32_t Media(uint16_t seq, bool key = false) {
    return module_->OnReceivedPacket(seq, key, kNackPacketMedia);
  }

  test::VjbManualClock clock_;
  NackTestSender sender_;
  NackTestKeyFrameSender keyframes_;
  std::unique_ptr<NBRNetNackModule> module_;
};

TEST_F(NackModuleTest, FirstRetransmissionIsIgnoredRecoveredInitializes) {
  Make(false);
  module_->OnReceivedPacket(500, false, kNackPacketRetransmission);
  // Still uninitialized: the next packet starts the stream without a gap.
  Media(10);
  EXPECT_EQ(10, module_->GetNewestSequenceNumber());
  Media(11);
  EXPECT_EQ(0u, module_->NackListSize());

  Make(false);
  module_->OnReceivedPacket(20, false, kNackPacketRecoveredRed);
  EXPECT_EQ(20, module_->GetNewestSequenceNumber());
  Media(23);
  EXPECT_EQ(2u, module_->NackListSize());
}

// 12 and 13 are missing; young entries wait 20 ms, then either selection
// requests them once.
TEST_F(NackModuleTest, GapIsRequestedAfterMinimumAgeWithEitherSelection) {
  for (bool with_keyframe_sender : {false, true}) {
    SCOPED_TRACE(with_keyframe_sender);
    sender_.batches.clear();
    Make(with_keyframe_sender);
    Media(10);
    Media(11);
    Media(14);
    NackInfo info;
    ASSERT_TRUE(module_->GetNackInfo(12, &info));
    EXPECT_EQ(12, info.send_at_seq_num);
    ASSERT_TRUE(module_->GetNackInfo(13, &info));
    EXPECT_EQ(13, info.send_at_seq_num);
    EXPECT_TRUE(sender_.batches.empty());

    clock_.AdvanceMs(20);
    if (with_keyframe_sender)
      Media(15);  // sequence-only selection inside OnReceivedPacket
    else
      module_->SendPendingNacks();
    ASSERT_EQ(1u, sender_.batches.size());
    EXPECT_EQ((std::vector<uint16_t>{12, 13}), sender_.batches[0]);
    ASSERT_TRUE(module_->GetNackInfo(12, &info));
    EXPECT_EQ(1, info.retries);
    EXPECT_EQ(clock_.NowMs(), info.sent_at_ms);
    EXPECT_EQ(2, module_->nacked_packets());
  }
}

TEST_F(NackModuleTest, GapAcrossWrapIsOrderedOldestFirst) {
  Make(false);
  Media(65533);
  Media(2);
  clock_.AdvanceMs(20);
  module_->SendPendingNacks();
  ASSERT_EQ(1u, sender_.batches.size());
  EXPECT_EQ((std::vector<uint16_t>{65534, 65535, 0, 1}), sender_.batches[0]);
  // The retransmission of 65535 arrives: it reports its retry count.
  EXPECT_EQ(1,
            module_->OnReceivedPacket(65535, false, kNackPacketRetransmission));
  EXPECT_FALSE(module_->IsListed(65535));
  NackInfo info;
  ASSERT_TRUE(module_->GetHistoryInfo(65535, &info));
  EXPECT_TRUE(info.received);
}

TEST_F(NackModuleTest, RecoveredPacketsAreNeverRequested) {
  Make(false);
  Media(100);
  module_->OnReceivedPacket(102, false, kNackPacketRecoveredRed);
  EXPECT_EQ(100, module_->GetNewestSequenceNumber());
  module_->AddRecoveredRange(104, 2);  // 104, 105
  Media(107);
  clock_.AdvanceMs(20);
  module_->SendPendingNacks();
  EXPECT_EQ((std::vector<uint16_t>{101, 103, 106}), sender_.Flat());
  // A recovered range announced after the entry was listed erases it when
  // it falls due.
  module_->AddRecoveredRange(103, 1);
  clock_.AdvanceMs(200);
  sender_.batches.clear();
  module_->SendPendingNacks();
  EXPECT_EQ((std::vector<uint16_t>{101, 106}), sender_.Flat());
  EXPECT_FALSE(module_->IsListed(103));
}

struct ResendCase {
  int64_t rtt_ms;
  int64_t jitter_ms;
  bool advanced;
  std::vector<int64_t> intervals;  // between consecutive requests
};

// Resend intervals: max(rtt, jitter) capped at 80 ms for the first six
// requests and 160 ms afterwards; advanced NACK uses the base plus 5 ms.
TEST_F(NackModuleTest, ResendIntervals) {
  const ResendCase cases[] = {
      {30, 10, false, {30, 30, 30}},
      {300, 0, false, {80, 80, 80, 80, 80, 160, 160}},
      {300, 0, true, {305, 305}},
      {10, 40, false, {40, 40}},
      {0, 0, false, {80, 80}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rtt_ms);
    sender_.batches.clear();
    Make(false);
    module_->UpdateRtt(c.rtt_ms);
    module_->UpdateJitter(c.jitter_ms);
    module_->SetAdvancedNack(c.advanced);
    Media(1);
    Media(3);
    clock_.AdvanceMs(20);
    module_->SendPendingNacks();
    ASSERT_EQ(1u, sender_.batches.size());
    for (int64_t interval : c.intervals) {
      sender_.batches.clear();
      clock_.AdvanceMs(interval - 1);
      module_->SendPendingNacks();
      EXPECT_TRUE(sender_.batches.empty()) << interval;
      clock_.AdvanceMs(1);
      module_->SendPendingNacks();
      EXPECT_EQ((std::vector<uint16_t>{2}), sender_.Flat()) << interval;
    }
  }
}

TEST_F(NackModuleTest, MinResendIntervalRaisesShortIntervals) {
  Make(false);
  module_->UpdateRtt(10);
  module_->SetMinResendIntervalMs(40);
  module_->SetMinResendIntervalMs(51);  // refused
  Media(1);
  Media(3);
  clock_.AdvanceMs(20);
  module_->SendPendingNacks();
  sender_.batches.clear();
  clock_.AdvanceMs(39);
  module_->SendPendingNacks();
  EXPECT_TRUE(sender_.batches.empty());
  clock_.AdvanceMs(1);
  module_->SendPendingNacks();
  EXPECT_EQ(1u, sender_.batches.size());
}

TEST_F(NackModuleTest, EntryIsErasedAtRetryLimitAndWarnedOncePerSecond) {
  test::LogCapture logs;
  Make(false);
  module_->UpdateRtt(10);
  Media(1);
  Media(4);  // 2 and 3 missing
  clock_.AdvanceMs(20);
  int requests = 0;
  for (int i = 0; i < 40; ++i) {
    sender_.batches.clear();
    module_->SendPendingNacks();
    for (uint16_t s : sender_.Flat())
      requests += s == 2 ? 1 : 0;
    clock_.AdvanceMs(10);
  }
  EXPECT_EQ(15, requests);
  EXPECT_EQ(0u, module_->NackListSize());
  EXPECT_EQ(1,
            logs.Count("removed from NACK list due to max retries. nums: 2"));
}

TEST_F(NackModuleTest, FullListIsClearedAndKeyFrameRequested) {
  test::LogCapture logs;
  Make(true);
  module_->SetMaxNackPackets(10);
  Media(0);
  Media(6);  // 1..5 listed
  ASSERT_EQ(5u, module_->NackListSize());
  Media(20);  // 13 more: no key frame newer than the oldest entry
  EXPECT_EQ(0u, module_->NackListSize());
  EXPECT_EQ(1, keyframes_.requests);
  EXPECT_FALSE(keyframes_.last_is_pli);
  EXPECT_EQ(5, module_->dropped_packets());
  EXPECT_TRUE(logs.Contains("NACK list full, clearing NACK list"));

  // Without a key-frame request sender the list is emptied silently.
  test::LogCapture quiet;
  Make(false);
  module_->SetMaxNackPackets(10);
  Media(0);
  Media(6);
  Media(20);
  EXPECT_EQ(0u, module_->NackListSize());
  EXPECT_FALSE(quiet.Contains("NACK list full"));
}

TEST_F(NackModuleTest, FullListIsTrimmedAtKeyFrameFirst) {
  Make(true);
  module_->SetMaxNackPackets(10);
  Media(0);
  Media(6);         // 1..5 listed
  Media(10, true);  // key frame; 7..9 listed
  Media(18);        // 11..17 would make 15: entries before 10 go
  EXPECT_EQ(0, keyframes_.requests);
  EXPECT_FALSE(module_->IsListed(5));
  EXPECT_TRUE(module_->IsListed(11));
  EXPECT_EQ(7u, module_->NackListSize());
}

TEST_F(NackModuleTest, ReorderingDistancesDelayFirstRequest) {
  Make(true);
  Media(0);
  uint16_t seq = 0;
  // Six packets arrive one behind the newest.
  for (int i = 0; i < 6; ++i) {
    seq += 2;
    Media(seq);
    Media(static_cast<uint16_t>(seq - 1));
  }
  Media(static_cast<uint16_t>(seq + 2));  // seq + 1 missing
  NackInfo info;
  ASSERT_TRUE(module_->GetNackInfo(static_cast<uint16_t>(seq + 1), &info));
  EXPECT_EQ(static_cast<uint16_t>(seq + 3), info.send_at_seq_num);

  // Samples expire after 2 s without reordering.
  clock_.AdvanceMs(2001);
  Media(static_cast<uint16_t>(seq + 4));
  ASSERT_TRUE(module_->GetNackInfo(static_cast<uint16_t>(seq + 3), &info));
  EXPECT_EQ(static_cast<uint16_t>(seq + 3), info.send_at_seq_num);
}

TEST_F(NackModuleTest, SixteenFarBehindPacketsResetTheModule) {
  test::LogCapture logs;
  Make(false);
  Media(1000);
  Media(1003);
  for (int i = 0; i < 15; ++i)
    Media(static_cast<uint16_t>(500 + i));
  EXPECT_EQ(1003, module_->GetNewestSequenceNumber());
  Media(1001 - 5);  // not far behind: the count restarts
  for (int i = 0; i < 15; ++i)
    Media(static_cast<uint16_t>(600 + i));
  EXPECT_EQ(1003, module_->GetNewestSequenceNumber());
  EXPECT_TRUE(module_->IsListed(1001));
  Media(615);
  EXPECT_EQ(615, module_->GetNewestSequenceNumber());
  EXPECT_EQ(0u, module_->NackListSize());
  EXPECT_TRUE(logs.Contains(
      "seq gap too big, reset nack module. new/old seq: 615/1003"));
  Media(618);
  EXPECT_TRUE(module_->IsListed(616));
}

struct TailCase {
  int32_t frame_end;
  std::vector<uint16_t> added;
};

// The newest packet is 102; after a quiet spell the missing end of its
// frame is requested. An end at or behind the newest packet adds nothing
// (and never a range across the sequence space).
TEST_F(NackModuleTest, TailRule) {
  const TailCase cases[] = {
      {104, {103}}, {103, {}}, {102, {}}, {100, {}}, {108, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame_end);
    Make(true);
    module_->SetEarlyNackEnabled(true);
    module_->OnReceivedPacket(100, true, kNackPacketMedia, 100, c.frame_end);
    module_->OnReceivedPacket(101, false, kNackPacketMedia, 100, c.frame_end);
    module_->OnReceivedPacket(102, false, kNackPacketMedia, 100, c.frame_end);
    clock_.AdvanceMs(21);
    module_->SendPendingNacks();
    std::vector<uint16_t> listed;
    for (uint16_t s = 95; s < 115; ++s) {
      if (module_->IsListed(s))
        listed.push_back(s);
    }
    EXPECT_EQ(c.added, listed);
    NackInfo info;
    if (!c.added.empty()) {
      ASSERT_TRUE(module_->GetNackInfo(c.added[0], &info));
      EXPECT_TRUE(info.early);
    }
    EXPECT_EQ(0, keyframes_.requests);
  }
}

TEST_F(NackModuleTest, EarlyRuleRequestsPacketsBeforeTheFirst) {
  Make(true);
  module_->SetEarlyNackEnabled(true);
  module_->OnReceivedPacket(105, false, kNackPacketMedia, 100, 106);
  // A reordered packet of the same frame reveals where the frame began.
  module_->OnReceivedPacket(103, false, kNackPacketMedia, 100, 106);
  for (uint16_t s : {100, 101, 102, 104}) {
    NackInfo info;
    ASSERT_TRUE(module_->GetNackInfo(s, &info)) << s;
    EXPECT_TRUE(info.early);
  }
  clock_.AdvanceMs(20);
  module_->SendPendingNacks();
  EXPECT_EQ((std::vector<uint16_t>{100, 101, 102, 104}), sender_.Flat());
}

struct BoundCase {
  int32_t value;
  bool accepted;
};

TEST_F(NackModuleTest, ListBoundsAcceptOneTo32767) {
  const BoundCase cases[] = {{1, true},      {32767, true}, {500, true},
                             {0, false},     {-5, false},   {32768, false},
                             {100000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    test::LogCapture logs;
    Make(false);
    module_->SetMaxPacketAge(c.value);
    module_->SetMaxNackPackets(c.value);
    EXPECT_EQ(c.accepted ? c.value : 2000, module_->max_packet_age());
    EXPECT_EQ(c.accepted ? c.value : 1000, module_->max_nack_packets());
    EXPECT_EQ(c.accepted ? 0 : 2, logs.Count("out of range, kept"));
  }
}

TEST_F(NackModuleTest, RetrySettersKeepOutOfRangeValues) {
  Make(false);
  module_->SetMaxRetries(2);
  EXPECT_EQ(15, module_->max_retries());
  module_->SetMaxRetries(51);
  EXPECT_EQ(15, module_->max_retries());
  module_->SetMaxRetries(3);
  EXPECT_EQ(3, module_->max_retries());
}

// An owner that never calls ClearUpTo (the FEC receiver) keeps a bounded
// history across many wraps.
TEST_F(NackModuleTest, HistoryStaysWithinPacketAgeOfNewest) {
  Make(false);
  module_->SetMaxPacketAge(300);
  uint16_t seq = 0;
  Media(seq);
  for (int i = 0; i < 50000; ++i) {
    seq = static_cast<uint16_t>(seq + 3);  // two lost every time
    Media(seq);
    if (i % 40 == 0) {
      clock_.AdvanceMs(40);
      module_->SendPendingNacks();
    }
  }
  EXPECT_LE(module_->HistorySize(), 300u + NBRNetNackModule::kHistoryMargin);
  EXPECT_LE(module_->NackListSize(), 300u);
  NackInfo info;
  EXPECT_TRUE(module_->GetHistoryInfo(static_cast<uint16_t>(seq - 1), &info));
}

TEST_F(NackModuleTest, ClearUpToDropsOlderEntries) {
  Make(false);
  Media(10);
  Media(20);  // 11..19
  module_->ClearUpTo(15);
  EXPECT_FALSE(module_->IsListed(14));
  EXPECT_TRUE(module_->IsListed(15));
  EXPECT_EQ(4, module_->dropped_packets());
  module_->Clear();
  EXPECT_EQ(0u, module_->NackListSize());
  // A new start: no gap to the old stream.
  Media(40);
  Media(41);
  EXPECT_EQ(0u, module_->NackListSize());
}

TEST_F(NackModuleTest, RetransmissionCallbacks) {
  Make(false);
  std::vector<int64_t> waits;
  std::vector<int64_t> late;
  module_->SetRecoveredStatsCallback(
      [&](int64_t wait, int32_t retries, int32_t, int32_t nacked, int32_t) {
        waits.push_back(wait);
        EXPECT_EQ(1, retries);
        EXPECT_EQ(2, nacked);
      });
  module_->SetLateRetransmissionCallback(
      [&](int64_t wait) { late.push_back(wait); });
  Media(1);
  Media(4);
  clock_.AdvanceMs(25);
  module_->SendPendingNacks();
  clock_.AdvanceMs(10);
  module_->OnReceivedPacket(2, false, kNackPacketRetransmission);
  EXPECT_EQ((std::vector<int64_t>{35}), waits);
  // A second copy of 2 is redundant.
  module_->OnReceivedPacket(2, false, kNackPacketRetransmission);
  EXPECT_EQ(1, module_->redundant_retransmissions());
  // 3 left the list unreceived; its retransmission is late.
  module_->ClearUpTo(4);
  clock_.AdvanceMs(5);
  module_->OnReceivedPacket(3, false, kNackPacketRetransmission);
  EXPECT_EQ((std::vector<int64_t>{40}), late);
}

}  // namespace
}  // namespace nbr
