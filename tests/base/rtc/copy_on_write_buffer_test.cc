#include "base/rtc/copy_on_write_buffer.h"

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/rtc/ref_counted_object.h"
#include "gtest/gtest.h"

namespace rtc {
namespace {

const uint8_t kTestData[] = {0x0, 0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7,
                             0x8, 0x9, 0xa, 0xb, 0xc, 0xd, 0xe, 0xf};

TEST(CopyOnWriteBufferTest, EmptyBufferHasNoBlock) {
  CopyOnWriteBuffer zero(0, 0);
  EXPECT_EQ(zero.size(), 0u);
  EXPECT_EQ(zero.capacity(), 0u);
  EXPECT_EQ(zero.data(), nullptr);
  EXPECT_EQ(zero.MutableData(), nullptr);
  EXPECT_EQ(CopyOnWriteBuffer(std::string()).data(), nullptr);
  EXPECT_EQ(CopyOnWriteBuffer().cdata(), nullptr);
}

TEST(CopyOnWriteBufferTest, ConstructorsSizeAndCapacity) {
  struct Case {
    size_t size;
    size_t capacity;
    size_t expected_capacity;
  } cases[] = {{10, 0, 10}, {10, 20, 20}, {0, 20, 20}, {30, 20, 30}};
  for (const Case& c : cases) {
    CopyOnWriteBuffer buf(c.size, c.capacity);
    EXPECT_EQ(buf.size(), c.size);
    EXPECT_EQ(buf.capacity(), c.expected_capacity);
    EXPECT_NE(buf.data(), nullptr);
  }
  CopyOnWriteBuffer text(std::string("hello"));
  EXPECT_EQ(text.size(), 5u);
  EXPECT_EQ(text.capacity(), 5u);
  EXPECT_EQ(std::memcmp(text.data(), "hello", 5), 0);
}

TEST(CopyOnWriteBufferTest, CopiesShareUntilFirstWrite) {
  CopyOnWriteBuffer a(kTestData, 10, 16);
  CopyOnWriteBuffer b = a;
  EXPECT_EQ(a.cdata(), b.cdata());  // One block, no octets copied.
  EXPECT_FALSE(a.IsUnshared());

  uint8_t* writable = b.MutableData();
  EXPECT_NE(writable, a.cdata());
  writable[0] = 0xaa;
  EXPECT_EQ(a.cdata()[0], 0x0);  // A keeps its octets.
  EXPECT_EQ(b.capacity(), 16u);  // Private block of the same capacity.
  EXPECT_EQ(b.size(), 10u);
  EXPECT_EQ(std::memcmp(a.cdata() + 1, b.cdata() + 1, 9), 0);
  EXPECT_TRUE(a.IsUnshared());
  EXPECT_TRUE(b.IsUnshared());

  // A sole owner writes in place.
  const uint8_t* before = a.cdata();
  a[1] = 0x55;
  EXPECT_EQ(a.cdata(), before);
}

TEST(CopyOnWriteBufferTest, MoveLeavesSourceEmpty) {
  CopyOnWriteBuffer a(kTestData, 4);
  const uint8_t* block = a.cdata();
  CopyOnWriteBuffer b(std::move(a));
  EXPECT_EQ(b.cdata(), block);
  EXPECT_EQ(a.size(), 0u);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(a.cdata(), nullptr);
  CopyOnWriteBuffer c;
  c = std::move(b);
  EXPECT_EQ(c.cdata(), block);
  EXPECT_TRUE(c.IsUnshared());
}

TEST(CopyOnWriteBufferTest, SetSizeGrowthTable) {
  struct Case {
    size_t from;
    size_t to;
    size_t expected_capacity;
  } cases[] = {
      {100, 120, 150}, {100, 200, 200}, {100, 50, 100}, {100, 100, 100}};
  for (const Case& c : cases) {
    CopyOnWriteBuffer buf(c.from);
    buf.SetSize(c.to);
    EXPECT_EQ(buf.size(), c.to);
    EXPECT_EQ(buf.capacity(), c.expected_capacity) << c.from << " -> " << c.to;
  }
}

TEST(CopyOnWriteBufferTest, SetSizeOnSharedBlockMakesPrivateCopy) {
  CopyOnWriteBuffer a(100);
  std::memset(a.MutableData(), 7, 100);
  CopyOnWriteBuffer b = a;
  b.SetSize(50);
  EXPECT_EQ(b.size(), 50u);
  EXPECT_EQ(b.capacity(), 100u);
  EXPECT_NE(b.cdata(), a.cdata());
  EXPECT_EQ(a.size(), 100u);
  EXPECT_EQ(b.cdata()[49], 7);

  CopyOnWriteBuffer c = a;
  c.SetSize(120);  // Shared and growing: copy of the 100 octets, room for 120.
  EXPECT_EQ(c.size(), 120u);
  EXPECT_GE(c.capacity(), 120u);
  EXPECT_EQ(c.cdata()[99], 7);
  EXPECT_EQ(a.size(), 100u);
}

TEST(CopyOnWriteBufferTest, SetSizeWithoutBlock) {
  CopyOnWriteBuffer buf;
  buf.SetSize(0);
  EXPECT_EQ(buf.data(), nullptr);
  buf.SetSize(8);
  EXPECT_EQ(buf.size(), 8u);
  EXPECT_EQ(buf.capacity(), 8u);
}

TEST(CopyOnWriteBufferTest, EnsureCapacityReservesExactly) {
  CopyOnWriteBuffer buf(kTestData, 10);
  buf.EnsureCapacity(5);
  EXPECT_EQ(buf.capacity(), 10u);
  buf.EnsureCapacity(33);
  EXPECT_EQ(buf.capacity(), 33u);
  EXPECT_EQ(buf.size(), 10u);
  EXPECT_EQ(std::memcmp(buf.cdata(), kTestData, 10), 0);

  CopyOnWriteBuffer shared = buf;
  shared.EnsureCapacity(40);
  EXPECT_EQ(shared.capacity(), 40u);
  EXPECT_NE(shared.cdata(), buf.cdata());
  EXPECT_EQ(buf.capacity(), 33u);

  CopyOnWriteBuffer none;
  none.EnsureCapacity(12);
  EXPECT_EQ(none.size(), 0u);
  EXPECT_EQ(none.capacity(), 12u);
}

TEST(CopyOnWriteBufferTest, UnshareAndEnsureCapacityGivesRoomWhenPrivate) {
  CopyOnWriteBuffer buf(kTestData, 4);
  buf.UnshareAndEnsureCapacity(64);
  EXPECT_GE(buf.capacity(), 64u);
  EXPECT_EQ(std::memcmp(buf.cdata(), kTestData, 4), 0);
}

TEST(CopyOnWriteBufferTest, ClearKeepsCapacity) {
  CopyOnWriteBuffer buf(kTestData, 10, 16);
  const uint8_t* block = buf.cdata();
  buf.Clear();
  EXPECT_EQ(buf.size(), 0u);
  EXPECT_EQ(buf.capacity(), 16u);
  EXPECT_EQ(buf.cdata(), block);

  CopyOnWriteBuffer a(kTestData, 10, 16);
  CopyOnWriteBuffer b = a;
  b.Clear();
  EXPECT_EQ(b.size(), 0u);
  EXPECT_EQ(b.capacity(), 16u);
  EXPECT_EQ(a.size(), 10u);
  EXPECT_NE(a.cdata(), b.cdata());

  CopyOnWriteBuffer none;
  none.Clear();
  EXPECT_EQ(none.cdata(), nullptr);
}

TEST(CopyOnWriteBufferTest, Equality) {
  CopyOnWriteBuffer a(kTestData, 8);
  CopyOnWriteBuffer b(kTestData, 8);
  CopyOnWriteBuffer c(kTestData, 7);
  CopyOnWriteBuffer shared = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, shared);
  EXPECT_NE(a, c);
  b.MutableData()[7] = 0xff;
  EXPECT_NE(a, b);

  CopyOnWriteBuffer null_a, null_b;
  CopyOnWriteBuffer zero_size(0, 4);
  EXPECT_EQ(null_a, null_b);
  EXPECT_NE(null_a, zero_size);
  EXPECT_NE(zero_size, null_a);
  EXPECT_EQ(zero_size, CopyOnWriteBuffer(0, 8));
}

TEST(CopyOnWriteBufferTest, SetDataAndAppendData) {
  CopyOnWriteBuffer buf;
  buf.AppendData(kTestData, 4);
  buf.AppendData(kTestData + 4, 4);
  EXPECT_EQ(buf, CopyOnWriteBuffer(kTestData, 8));

  CopyOnWriteBuffer shared = buf;
  shared.AppendData(kTestData + 8, 8);
  EXPECT_EQ(shared, CopyOnWriteBuffer(kTestData, 16));
  EXPECT_EQ(buf.size(), 8u);

  shared.SetData(kTestData, 2);
  EXPECT_EQ(shared, CopyOnWriteBuffer(kTestData, 2));
  CopyOnWriteBuffer other = shared;
  other.SetData(kTestData + 2, 2);
  EXPECT_EQ(shared, CopyOnWriteBuffer(kTestData, 2));
  EXPECT_EQ(other, CopyOnWriteBuffer(kTestData + 2, 2));

  // Appending a buffer to itself reads the octets before they move.
  CopyOnWriteBuffer self(kTestData, 3);
  self.AppendData(self);
  const uint8_t expected[] = {0, 1, 2, 0, 1, 2};
  EXPECT_EQ(self, CopyOnWriteBuffer(expected, 6));
}

TEST(CopyOnWriteBufferTest, AppendToPrivateBufferGrowsInPlace) {
  CopyOnWriteBuffer buf(0, 64);
  buf.AppendData(kTestData, 4);
  const uint8_t* block = buf.cdata();
  for (int i = 0; i < 8; ++i)
    buf.AppendData(kTestData + 4, 4);
  // A single owner never copies while the capacity suffices.
  EXPECT_EQ(block, buf.cdata());
  EXPECT_EQ(36u, buf.size());
  EXPECT_EQ(64u, buf.capacity());
  // Appending its own octets past the capacity still reads them intact.
  CopyOnWriteBuffer full(kTestData, 4);
  full.AppendData(full.cdata() + 1, 3);
  const uint8_t expected[] = {0, 1, 2, 3, 1, 2, 3};
  EXPECT_EQ(full, CopyOnWriteBuffer(expected, 7));
}

TEST(CopyOnWriteBufferTest, CopiesMadeAndDroppedOnManyThreads) {
  CopyOnWriteBuffer original(kTestData, 16);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([original] {
      for (int i = 0; i < 1000; ++i) {
        CopyOnWriteBuffer copy = original;
        copy.MutableData()[0] = static_cast<uint8_t>(i);
      }
    });
  }
  for (std::thread& t : threads)
    t.join();
  EXPECT_EQ(original, CopyOnWriteBuffer(kTestData, 16));
  EXPECT_TRUE(original.IsUnshared());
}

class Counted : public RefCountInterface {
 public:
  explicit Counted(int* destroyed) : destroyed_(destroyed) {}
  ~Counted() override { ++*destroyed_; }

 private:
  int* destroyed_;
};

TEST(ScopedRefptrTest, ReferencesAndRelease) {
  int destroyed = 0;
  {
    scoped_refptr<Counted> a = make_ref_counted<Counted>(&destroyed);
    scoped_refptr<Counted> b = a;
    scoped_refptr<Counted> c = std::move(b);
    EXPECT_EQ(b.get(), nullptr);
    EXPECT_EQ(a, c);
    a = nullptr;
    EXPECT_EQ(destroyed, 0);
    c = c;  // Self-assignment keeps the object.
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 1);
}

TEST(ScopedRefptrTest, ReleaseReportsLastReference) {
  int destroyed = 0;
  RefCountedObject<Counted>* raw = new RefCountedObject<Counted>(&destroyed);
  raw->AddRef();
  raw->AddRef();
  EXPECT_FALSE(raw->HasOneRef());
  EXPECT_EQ(raw->Release(), RefCountReleaseStatus::kOtherRefsRemained);
  EXPECT_TRUE(raw->HasOneRef());
  EXPECT_EQ(raw->Release(), RefCountReleaseStatus::kDroppedLastRef);
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
}  // namespace rtc
