#include "media_engine/rtp_rtcp/nbr_rtp_packet_pool.h"

#include <string.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"
#include "media_engine/rtp_rtcp/nbr_rtp_packetizer.h"
#include "media_engine/video/nbr_video_stream_memory.h"

namespace nbr {
namespace nbr_rtp_packet_pool_test {

const RtpExtensionMap kPoolMap = {{kRtpExtensionAudioLevel, 1},
                                  {kRtpExtensionTransportSequenceNumber, 3}};

// A packet whose every octet follows from `n`.
NBRNetRtpPacket PoolPacket(uint32_t n, size_t payload) {
  NBRNetRtpPacket packet = NBRNetRtpPacket::Create(kPoolMap, 1450);
  packet.SetPayloadType(96);
  packet.SetSequenceNumber(static_cast<uint16_t>(n));
  packet.SetTimestamp(n * 3000);
  packet.SetSsrc(0xABCD0000 | (n & 0xFFFF));
  NBRRtpSpan seq =
      packet.AllocateExtension(kRtpExtensionTransportSequenceNumber, 2);
  if (!seq.empty()) {
    seq.data[0] = static_cast<uint8_t>(n >> 8);
    seq.data[1] = static_cast<uint8_t>(n);
  }
  uint8_t* out = packet.AllocatePayload(payload);
  for (size_t i = 0; out != nullptr && i < payload; ++i)
    out[i] = static_cast<uint8_t>(n * 7 + i);
  packet.SetMarker((n & 1) != 0);
  return packet;
}

// What PoolPacket(n, payload) serialises to, checked field by field.
bool PoolPacketIsIntact(const NBRNetRtpPacket& packet,
                        uint32_t n,
                        size_t payload) {
  if (!packet.valid() || packet.payload_size() != payload ||
      packet.SequenceNumber() != static_cast<uint16_t>(n) ||
      packet.Timestamp() != n * 3000 || packet.Marker() != ((n & 1) != 0)) {
    return false;
  }
  NBRRtpSpan seq = packet.GetExtension(kRtpExtensionTransportSequenceNumber);
  if (seq.size != 2 || seq.data[0] != static_cast<uint8_t>(n >> 8) ||
      seq.data[1] != static_cast<uint8_t>(n)) {
    return false;
  }
  std::vector<uint8_t> wire = packet.Serialize();
  if (wire.size() != packet.headers_size() + payload)
    return false;
  const uint8_t* p = wire.data() + packet.headers_size();
  for (size_t i = 0; i < payload; ++i) {
    if (p[i] != static_cast<uint8_t>(n * 7 + i))
      return false;
  }
  return wire[1] == static_cast<uint8_t>(((n & 1) ? 0x80 : 0) | 96);
}

TEST(NBRRtpPacketPoolTest, PacketsComeFromRoomsAndRoomsAreReused) {
  // Warm the calling thread's free list, then a steady stream of packets
  // makes no new rooms.
  for (int i = 0; i < 4; ++i)
    PoolPacket(i, 1000);
  const uint64_t made = NBRRtpPacketRoom::RoomsMadeForTesting();
  for (uint32_t n = 0; n < 2000; ++n) {
    NBRNetRtpPacket packet = PoolPacket(n, 100 + n % 1300);
    ASSERT_NE(nullptr, packet.buffer()->packet_room());
    ASSERT_TRUE(PoolPacketIsIntact(packet, n, 100 + n % 1300)) << n;
  }
  EXPECT_EQ(made, NBRRtpPacketRoom::RoomsMadeForTesting());
  // An ordinary buffer has no room.
  EXPECT_EQ(nullptr, NBRBuffer::Create(kRtpPacket)->packet_room());
}

TEST(NBRRtpPacketPoolTest, BlocksOutliveTheirPacket) {
  std::shared_ptr<NBRMemory> header;
  std::shared_ptr<NBRMemory> payload;
  NBRRtpPacketRoom* room = nullptr;
  {
    NBRNetRtpPacket packet = PoolPacket(5, 1200);
    room = packet.buffer()->packet_room();
    header = packet.buffer()->memory_ref(0);
    payload = packet.buffer()->memory_ref(1);
  }
  // The room is still taken: new packets get other rooms and the blocks
  // keep their octets.
  std::vector<NBRNetRtpPacket> others;
  for (uint32_t n = 0; n < 200; ++n) {
    others.push_back(PoolPacket(100 + n, 1200));
    EXPECT_NE(room, others.back().buffer()->packet_room());
  }
  for (size_t i = 0; i < 1200; ++i)
    ASSERT_EQ(static_cast<uint8_t>(5 * 7 + i),
              payload->as_cpu_memory()->data()[i]);
  EXPECT_EQ(5, header->as_cpu_memory()->data()[3]);
  for (uint32_t n = 0; n < others.size(); ++n)
    EXPECT_TRUE(PoolPacketIsIntact(others[n], 100 + n, 1200));
}

TEST(NBRRtpPacketPoolTest, SlotsTakenOrTooSmallFallBackToTheHeap) {
  // A payload beyond the slot and a second payload while a clone holds
  // the first: both correct, the original untouched by the clone's write.
  const size_t kLarge = NBRRtpPacketRoom::kPayloadRoom + 100;
  NBRNetRtpPacket big = NBRNetRtpPacket::Create(kPoolMap, 4000);
  uint8_t* out = big.AllocatePayload(kLarge);
  ASSERT_NE(nullptr, out);
  memset(out, 0x5A, kLarge);
  EXPECT_EQ(kLarge, big.payload_size());
  EXPECT_EQ(kLarge, big.payload_memory()->capacity());

  NBRNetRtpPacket packet = PoolPacket(9, 800);
  NBRNetRtpPacket clone = NBRNetRtpPacket::Create();
  clone.CopyFrom(packet);
  ASSERT_TRUE(PoolPacketIsIntact(clone, 9, 800));
  EXPECT_EQ(packet.payload_memory(), clone.payload_memory());
  clone.SetSequenceNumber(77);
  uint8_t* again = clone.mutable_payload_memory()->mutable_data();
  again[0] = 0xEE;
  EXPECT_TRUE(PoolPacketIsIntact(packet, 9, 800));
  EXPECT_EQ(77, clone.SequenceNumber());
  EXPECT_EQ(0xEE, clone.payload()[0]);
  EXPECT_EQ(800u, clone.payload_memory()->capacity());
  uint8_t* replaced = packet.AllocatePayload(300);
  ASSERT_NE(nullptr, replaced);
  memset(replaced, 1, 300);
  EXPECT_EQ(300u, packet.payload_size());
  EXPECT_EQ(0xEE, clone.payload()[0]);
}

TEST(NBRRtpPacketPoolTest, ParsedPacketsAndCopiesKeepTheirFields) {
  NBRNetRtpPacket source = PoolPacket(21, 1300);
  source.buffer()->set_timestamp_ns(123456789);
  source.buffer()->set_side_data(nens, 42);
  source.info()->pipeline_id = 7;
  source.buffer()->set_route_tag(3);
  std::vector<uint8_t> wire = source.Serialize();
  for (int round = 0; round < 3; ++round) {
    NBRNetRtpPacket parsed = NBRNetRtpPacket::Create(kPoolMap, 1450);
    ASSERT_TRUE(parsed.Parse(wire.data(), wire.size()));
    EXPECT_TRUE(PoolPacketIsIntact(parsed, 21, 1300));
    EXPECT_EQ(wire, parsed.Serialize());
    // Into a packet with a buffer of its own (with other octets), into an
    // invalid packet, and into itself.
    NBRNetRtpPacket copy = PoolPacket(99, 40);
    NBRBuffer* own = copy.buffer();
    copy.CopyFrom(source);
    EXPECT_EQ(own, copy.buffer());
    EXPECT_TRUE(PoolPacketIsIntact(copy, 21, 1300));
    EXPECT_EQ(wire, copy.Serialize());
    NBRNetRtpPacket invalid;
    invalid.CopyFrom(source);
    EXPECT_TRUE(PoolPacketIsIntact(invalid, 21, 1300));
    invalid.CopyFrom(invalid);
    EXPECT_TRUE(PoolPacketIsIntact(invalid, 21, 1300));
    EXPECT_EQ(123456789, copy.buffer()->timestamp_ns());
    uint64_t value = 0;
    EXPECT_TRUE(copy.buffer()->find_side_data(nens, &value));
    EXPECT_EQ(42u, value);
    EXPECT_EQ(7u, copy.info()->pipeline_id);
    EXPECT_EQ(3, copy.buffer()->route_tag());
  }
  // A room's next packet starts from a fresh record.
  NBRNetRtpPacket fresh = NBRNetRtpPacket::Create();
  EXPECT_EQ(0u, fresh.info()->pipeline_id);
  EXPECT_EQ(0, fresh.buffer()->route_tag());
  EXPECT_TRUE(fresh.info()->extension_map.empty());
  EXPECT_TRUE(fresh.info()->extension_entries.empty());
  EXPECT_EQ(12u, fresh.size());
}

// Packets a packetizer made outlive it and the thread that made them; they
// are read and released on another thread, as the pacer and network
// thread do, while the first thread goes on making packets.
TEST(NBRRtpPacketPoolTest, PacketsCrossThreadsAndOutliveThePacketizer) {
  std::vector<uint8_t> frame;
  for (int k = 0; k < 3; ++k) {
    frame.insert(frame.end(), {0, 0, 0, 1, 0x65});
    for (int i = 0; i < 30000; ++i)
      frame.push_back(static_cast<uint8_t>(i % 250 + 1));
  }
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<NBRNetRtpPacket> queue;
  bool done = false;
  size_t received = 0;
  size_t octets = 0;
  bool intact = true;
  std::thread network([&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      ready.wait(lock, [&] { return done || !queue.empty(); });
      if (queue.empty())
        return;
      NBRNetRtpPacket packet = std::move(queue.front());
      queue.pop_front();
      lock.unlock();
      std::vector<uint8_t> wire = packet.Serialize();
      intact =
          intact && wire.size() == packet.size() && (wire[12] & 0x1F) == 28;
      octets += packet.payload_size() - 2;
      packet = NBRNetRtpPacket();
      lock.lock();
      ++received;
    }
  });
  std::thread packetizer_thread([&] {
    for (int round = 0; round < 20; ++round) {
      auto buffer = NBRBuffer::Create(kEncodedVideo);
      buffer->encoded_video_info()->codec_type = 0;
      buffer->append_memory(
          StreamMemory::FromAnnexBReference(frame.data(), frame.size()));
      NBRPacketizerLimits limits;
      std::unique_ptr<NBRRtpPacketizer> packetizer =
          CreatePacketizer(*buffer, limits);
      std::vector<NBRNetRtpPacket> made;
      while (packetizer->PacketCount() > 0) {
        made.push_back(NBRNetRtpPacket::Create(kPoolMap, 1450));
        ASSERT_TRUE(packetizer->WriteNextPacket(made.back()));
      }
      packetizer.reset();
      buffer.reset();
      std::lock_guard<std::mutex> lock(mutex);
      for (NBRNetRtpPacket& packet : made)
        queue.push_back(std::move(packet));
      ready.notify_one();
    }
  });
  packetizer_thread.join();
  {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
  }
  ready.notify_one();
  network.join();
  EXPECT_TRUE(intact);
  EXPECT_EQ(20u * 3 * 30000, octets);
  EXPECT_EQ(20u * 3 * 26, received);
}

// Several threads make packets and clones, others read and release them;
// every packet keeps its octets (ThreadSanitizer runs this one).
TEST(NBRRtpPacketPoolTest, ConcurrentMakersAndReleasers) {
  constexpr int kMakers = 3;
  constexpr uint32_t kPerMaker = 3000;
  struct Item {
    NBRNetRtpPacket packet;
    uint32_t n;
    size_t payload;
  };
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<Item> queue;
  int makers_left = kMakers;
  std::atomic<uint32_t> bad{0};
  std::atomic<uint32_t> seen{0};
  auto release = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      ready.wait(lock, [&] { return makers_left == 0 || !queue.empty(); });
      if (queue.empty())
        return;
      Item item = std::move(queue.front());
      queue.pop_front();
      lock.unlock();
      if (!PoolPacketIsIntact(item.packet, item.n, item.payload))
        bad.fetch_add(1);
      seen.fetch_add(1);
      item.packet = NBRNetRtpPacket();
      lock.lock();
    }
  };
  std::vector<std::thread> threads;
  for (int m = 0; m < kMakers; ++m) {
    threads.emplace_back([&, m] {
      std::vector<NBRNetRtpPacket> history;
      for (uint32_t i = 0; i < kPerMaker; ++i) {
        const uint32_t n = static_cast<uint32_t>(m) * kPerMaker + i;
        const size_t payload = 1 + (n * 131) % 1600;
        NBRNetRtpPacket packet = PoolPacket(n, payload);
        // A clone kept a while, as the send history keeps packets.
        NBRNetRtpPacket clone = NBRNetRtpPacket::Create();
        clone.CopyFrom(packet);
        history.push_back(std::move(clone));
        if (history.size() > 50) {
          if (!PoolPacketIsIntact(history.front(), n - 50,
                                  1 + ((n - 50) * 131) % 1600))
            bad.fetch_add(1);
          history.erase(history.begin());
        }
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(Item{std::move(packet), n, payload});
        ready.notify_one();
      }
      std::lock_guard<std::mutex> lock(mutex);
      if (--makers_left == 0)
        ready.notify_all();
    });
  }
  threads.emplace_back(release);
  threads.emplace_back(release);
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(0u, bad.load());
  EXPECT_EQ(kMakers * kPerMaker, seen.load());
}

TEST(NBRRtpPacketPoolTest, ThreadExitHandsItsFreeRoomsOn) {
  std::vector<NBRNetRtpPacket> kept;
  std::thread worker([&kept] {
    std::vector<NBRNetRtpPacket> packets;
    for (uint32_t n = 0; n < 20; ++n)
      packets.push_back(PoolPacket(n, 500));
    kept.push_back(std::move(packets.back()));
    packets.clear();
    EXPECT_GE(NBRRtpPacketRoom::ThreadFreeRoomsForTesting(), 19u);
  });
  worker.join();
  // The thread's free rooms went to the shared list at its exit; a packet
  // it made is released here, after it.
  EXPECT_GE(NBRRtpPacketRoom::SharedFreeRoomsForTesting(), 19u);
  EXPECT_TRUE(PoolPacketIsIntact(kept.back(), 19, 500));
  kept.clear();
  const uint64_t existing = NBRRtpPacketRoom::RoomsExistingForTesting();
  EXPECT_LE(existing, NBRRtpPacketRoom::RoomsMadeForTesting());
}

#if defined(__SANITIZE_ADDRESS__)
// A block in a slot is as bounded as a heap block was: an access past its
// capacity, or to a slot whose block is gone, is reported.
TEST(NBRRtpPacketPoolDeathTest, AccessOutsideASlotBlockIsReported) {
  NBRNetRtpPacket packet = PoolPacket(1, 100);
  volatile uint8_t* payload = packet.mutable_payload_memory()->mutable_data();
  EXPECT_DEATH(payload[100] = 1, "use-after-poison");
  std::shared_ptr<NBRMemory> header = packet.buffer()->memory_ref(0);
  volatile const uint8_t* octets = header->as_cpu_memory()->data();
  header.reset();
  packet = NBRNetRtpPacket();
  EXPECT_DEATH((void)octets[0], "use-after-poison");
}
#endif

}  // namespace nbr_rtp_packet_pool_test
}  // namespace nbr
