#include "rtc/util/logsdk/src/memory_record_buffer.h"

#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "rtc/util/logsdk/src/mapped_record_file.h"
#include "tests/rtc/util/logsdk/logsdk_test_util.h"

namespace vexo {
namespace {

constexpr uint32_t kRing = MemoryRecordBuffer::kCapacity;

std::vector<uint8_t> Payload(uint32_t length, uint8_t fill) {
  return std::vector<uint8_t>(length, fill);
}

TEST(MemoryRecordBufferTest, FillsToTheLastOctet) {
  MemoryRecordBuffer ring;
  ASSERT_TRUE(ring.Open("", true, 0));
  EXPECT_EQ(kRing, ring.FreeSpace());
  std::vector<uint8_t> all = Payload(kRing - 4, 1);
  ASSERT_TRUE(ring.Append(all.data(), all.size()));
  EXPECT_EQ(0u, ring.FreeSpace());
  EXPECT_FALSE(ring.Append(all.data(), 0));
  EXPECT_EQ(kRing - 4, ring.RecordLength(0));
  ring.SetConfirmedPosition(ring.WritePosition());
  EXPECT_EQ(0u, ring.DataLength());
  EXPECT_EQ(kRing, ring.FreeSpace());
  ring.Close();
  EXPECT_FALSE(ring.Open("", true, 0));
  EXPECT_FALSE(ring.Append(all.data(), 1));
}

// Confirmed at 1000, written up to 1048000: a 1000-octet record wraps and
// then does not fit before the confirmed position; 900 octets do.
TEST(MemoryRecordBufferTest, WrapsAndReadsAcrossTheWrapEnd) {
  MemoryRecordBuffer ring;
  ASSERT_TRUE(ring.Open("", true, 0));
  std::vector<uint8_t> first = Payload(996, 0xa0);
  ASSERT_TRUE(ring.Append(first.data(), first.size()));  // 0 .. 1000
  std::vector<uint8_t> middle = Payload(1048000 - 1000 - 4, 0xb0);
  ASSERT_TRUE(ring.Append(middle.data(), middle.size()));  // .. 1048000
  ring.SetConfirmedPosition(1000);
  EXPECT_EQ(1048000u, ring.WritePosition());

  std::vector<uint8_t> thousand = Payload(1000, 0xc0);
  EXPECT_FALSE(ring.Append(thousand.data(), thousand.size()));
  EXPECT_EQ(1048000u, ring.WrapEnd());
  EXPECT_EQ(0u, ring.WritePosition());
  std::vector<uint8_t> nine = Payload(900, 0xd0);
  ASSERT_TRUE(ring.Append(nine.data(), nine.size()));
  EXPECT_EQ(904u, ring.WritePosition());
  EXPECT_EQ(900u, ring.RecordLength(0));
  EXPECT_EQ(0xd0, ring.RecordData(0)[0]);

  // The wrap end reads as no record; the record before it continues at 0.
  EXPECT_EQ(0u, ring.RecordLength(1048000));
  EXPECT_EQ(0u, ring.NextOffset(1000));
  EXPECT_EQ(0u, ring.ReadPosition());

  // Pending octets: confirmed position to wrap end, then 0 to the write
  // position.
  const std::string pending = ring.PendingText();
  ASSERT_EQ(1048000u - 1000u + 904u, pending.size());
  uint32_t length;
  memcpy(&length, pending.data(), 4);
  EXPECT_EQ(middle.size(), length);
  memcpy(&length, pending.data() + 1047000, 4);
  EXPECT_EQ(900u, length);
  std::vector<uint8_t> copy(pending.size() + 8, 0);
  uint32_t count = 8;
  ring.CopyPending(copy.data(), &count);
  EXPECT_EQ(8u + pending.size(), count);
  EXPECT_EQ(0, memcmp(copy.data(), pending.data(), pending.size()));

  // Confirming everything gives the whole ring back.
  ring.SetConfirmedPosition(904);
  EXPECT_EQ(0u, ring.DataLength());
  EXPECT_EQ(kRing, ring.FreeSpace());
}

// Damaged lengths stop the reader instead of sending it through the block.
TEST(MemoryRecordBufferTest, DamagedLengthsStopTheReader) {
  MemoryRecordBuffer ring;
  ASSERT_TRUE(ring.Open("", true, 0));
  for (int i = 0; i < 3; ++i) {
    std::vector<uint8_t> r = Payload(10, static_cast<uint8_t>(i));
    ASSERT_TRUE(ring.Append(r.data(), r.size()));
  }
  EXPECT_EQ(14u, ring.NextOffset(0));
  uint8_t* block = const_cast<uint8_t*>(ring.DataPointer());
  const struct {
    const char* name;
    uint32_t length;
    uint32_t expected_next;
  } kCases[] = {
      {"zero", 0, 0},
      {"negative", 0xffffff00u, 0},
      {"past the block", kRing, 0},
      {"payload past the block", kRing - 14 - 4 + 1, 0},
  };
  for (const auto& c : kCases) {
    memcpy(block + 14, &c.length, 4);
    EXPECT_EQ(c.expected_next, ring.NextOffset(14)) << c.name;
  }
  // A following length larger than the data held: the read ends at the
  // write position.
  uint32_t ten = 10;
  memcpy(block + 14, &ten, 4);
  uint32_t huge = 5000;
  memcpy(block + 28, &huge, 4);
  EXPECT_EQ(ring.WritePosition(), ring.NextOffset(14));
  EXPECT_EQ(ring.WritePosition(), ring.ReadPosition());
  EXPECT_EQ(0u, ring.RecordLength(kRing - 2));
}

TEST(RecordStoreListTest, CurrentLastAndErase) {
  logsdk_test::ScratchDir dir;
  RecordStoreList list;
  EXPECT_EQ(0u, list.ReadCursor());
  EXPECT_FALSE(list.AppendToLast(nullptr, 0));
  auto file = std::make_shared<MappedRecordFile>();
  ASSERT_TRUE(file->Open(dir.File("f"), true, 4096));
  auto first = list.PushBack(file);
  auto ring = std::make_shared<MemoryRecordBuffer>();
  ASSERT_TRUE(ring->Open("", true, 0));
  auto second = list.PushBack(ring);
  EXPECT_EQ(first, list.Current());
  EXPECT_EQ(second, list.Last());
  EXPECT_EQ(2, list.Size());

  const uint8_t abc[] = {'a', 'b', 'c'};
  ASSERT_TRUE(list.AppendToLast(abc, 3));
  EXPECT_EQ(kRing - 7, list.FreeSpaceOfLast());
  EXPECT_EQ(20u, list.ReadCursor());
  EXPECT_EQ(20u, list.EndCursor());
  list.SetCurrent(second);
  auto record = list.ReadAt(0);
  ASSERT_EQ(3u, record.second);
  EXPECT_EQ('a', record.first[0]);
  EXPECT_EQ(7u, list.EndCursor());

  EXPECT_EQ(second, list.Erase(first));
  EXPECT_EQ(1, list.Size());
  EXPECT_EQ(nullptr, file->DataPointer());  // closed by Erase
  EXPECT_NE(nullptr, ring->DataPointer());
}

}  // namespace
}  // namespace vexo
