#include "media_engine/video/nbr_video_stream_memory.h"

#include <string.h>

#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/framework/nbr_media_unit.h"
#include "media_engine/video/nbr_video_stream_helper.h"

namespace nbr {
namespace nbr_video_stream_memory_test {

using Octets = std::vector<uint8_t>;

Octets Payload(const StreamMemory& m) {
  return Octets(m.data(), m.data() + m.size());
}

Octets Counting(size_t n, uint8_t first = 1) {
  Octets out(n);
  std::iota(out.begin(), out.end(), first);
  return out;
}

TEST(StreamMemoryTest, NewMemoryLayout) {
  StreamMemory m(1000);
  EXPECT_EQ(1000u, m.capacity());
  EXPECT_EQ(8u, m.padding_size());
  EXPECT_EQ(1008u, m.total_capacity());
  EXPECT_EQ(8u, m.front_offset());
  EXPECT_EQ(0u, m.size());
  EXPECT_EQ(kMemoryTypeStream, m.memory_type());
  NBRMemory* base = &m;
  EXPECT_EQ(&m, base->as_stream_memory());
  EXPECT_EQ(nullptr, base->as_cpu_memory());
}

TEST(StreamMemoryTest, AppendGrowsGeometrically) {
  StreamMemory m(1000);
  const Octets a = Counting(600);
  ASSERT_TRUE(m.append(a.data(), a.size()));
  EXPECT_EQ(1000u, m.capacity());
  ASSERT_TRUE(m.append(a.data(), a.size()));
  EXPECT_EQ(1500u, m.capacity());
  EXPECT_EQ(8u, m.front_offset());
  EXPECT_EQ(1200u, m.size());
  EXPECT_TRUE(std::equal(a.begin(), a.end(), m.data() + 600));
}

TEST(StreamMemoryTest, PushBackCountsTheFrontOffset) {
  StreamMemory m(1000);
  const Octets a = Counting(992);
  ASSERT_TRUE(m.append(a.data(), a.size()));
  ASSERT_TRUE(m.push_back(0x5A));
  EXPECT_EQ(1500u, m.capacity());
  EXPECT_EQ(993u, m.size());
  EXPECT_EQ(0x5A, m.data()[992]);
}

TEST(StreamMemoryTest, AppendNalRecordsFragment) {
  StreamMemory m(4);
  const Octets nal = Counting(10, 0x65);
  ASSERT_TRUE(m.append_nal(nal.data(), nal.size()));
  Octets expected = {0, 0, 0, 1};
  expected.insert(expected.end(), nal.begin(), nal.end());
  EXPECT_EQ(expected, Payload(m));
  ASSERT_EQ(1u, m.fragment_count());
  EXPECT_EQ(4u, m.fragment_offset(0));
  EXPECT_EQ(10u, m.fragment_length(0));
  EXPECT_EQ(0x65, *m.fragment_data(0));
}

TEST(StreamMemoryTest, AppendNalWithStartCode) {
  StreamMemory m(64);
  const Octets nal = {0, 0, 0, 1, 0x67, 1, 2};
  ASSERT_TRUE(m.append_nal_with_start_code(nal.data(), nal.size()));
  ASSERT_TRUE(m.append_nal_with_start_code(nal.data(), nal.size()));
  EXPECT_EQ((std::vector<StreamFragment>{{4, 3}, {11, 3}}), m.fragments());
}

TEST(StreamMemoryTest, LengthPrefixedNal) {
  StreamMemory m(64);
  const Octets src = {0, 0, 0, 3, 0x65, 0x88, 0x84};
  EXPECT_EQ(3, m.append_length_prefixed_nal(src.data(), src.size()));
  EXPECT_EQ((Octets{0, 0, 0, 1, 0x65, 0x88, 0x84}), Payload(m));
  EXPECT_EQ((std::vector<StreamFragment>{{4, 3}}), m.fragments());
}

TEST(StreamMemoryTest, LengthPrefixBeyondSourceIsRefused) {
  StreamMemory m(64);
  const Octets cases[] = {
      {0, 0, 0, 4, 0x65, 0x88, 0x84},
      {0xFF, 0xFF, 0xFF, 0xFF, 0x65},
      {0, 0, 0},
  };
  for (const Octets& src : cases) {
    EXPECT_EQ(-1, m.append_length_prefixed_nal(src.data(), src.size()));
    EXPECT_EQ(0u, m.size());
    EXPECT_EQ(0u, m.fragment_count());
  }
}

TEST(StreamMemoryTest, CopyOutIsBoundedByCapacityWithoutWrap) {
  StreamMemory m(16);
  const Octets a = Counting(16);
  ASSERT_TRUE(m.append(a.data(), a.size()));
  uint8_t out[16] = {};
  EXPECT_TRUE(m.copy_out(4, 12, out));
  EXPECT_EQ(5, out[0]);
  EXPECT_FALSE(m.copy_out(5, 12, out));
  EXPECT_FALSE(m.copy_out(SIZE_MAX - 2, 4, out));
  EXPECT_FALSE(m.copy_out(4, SIZE_MAX - 2, out));
}

// A payload of three NAL units behind 4-octet start codes.
struct ThreeUnits {
  StreamMemory memory{2000};
  Octets first = Octets(20, 0x11);
  Octets second = Octets(30, 0x22);
  Octets third;

  explicit ThreeUnits(size_t third_size) : third(third_size, 0x33) {
    memory.append_nal(first.data(), first.size());
    memory.append_nal(second.data(), second.size());
    memory.append_nal(third.data(), third.size());
  }
  Octets Expected(const Octets& a, const Octets& b, const Octets& c) const {
    Octets out;
    for (const Octets* nal : {&a, &b, &c}) {
      out.insert(out.end(), {0, 0, 0, 1});
      out.insert(out.end(), nal->begin(), nal->end());
    }
    return out;
  }
};

TEST(StreamMemoryReplaceTest, HeadOrTailTable) {
  struct Case {
    const char* name;
    size_t third_size;    // payload size of the last unit
    size_t which;         // fragment replaced
    size_t new_size;      // replacement size
    size_t front_offset;  // expected front offset afterwards
  } cases[] = {
      // Shrinking the first unit of a long payload moves the short head.
      {"shrink first, head", 946, 0, 18, 10},
      // Growing the first unit by up to the head room moves the head back.
      {"grow first by 8, head", 946, 0, 28, 0},
      // Growing by more than the head room moves the tail.
      {"grow first by 9, tail", 946, 0, 29, 8},
      // A short tail is moved rather than the head.
      {"shrink last, tail", 946, 2, 900, 8},
      // Shrinking beyond index 16 of the buffer moves the tail.
      {"shrink first by 9, tail", 946, 0, 11, 8},
  };
  for (const Case& c : cases) {
    ThreeUnits units(c.third_size);
    StreamMemory& m = units.memory;
    std::vector<StreamFragment> before = m.fragments();
    const Octets replacement(c.new_size, 0x77);
    ASSERT_TRUE(m.replace_fragment(before[c.which].offset, replacement.data(),
                                   replacement.size()))
        << c.name;
    Octets a = units.first, b = units.second, t = units.third;
    (c.which == 0 ? a : c.which == 1 ? b : t) = replacement;
    EXPECT_EQ(units.Expected(a, b, t), Payload(m)) << c.name;
    EXPECT_EQ(c.front_offset, m.front_offset()) << c.name;
    const ptrdiff_t d = static_cast<ptrdiff_t>(c.new_size) -
                        static_cast<ptrdiff_t>(before[c.which].length);
    for (size_t i = 0; i < before.size(); ++i) {
      const size_t offset =
          i > c.which ? before[i].offset + d : before[i].offset;
      EXPECT_EQ(offset, m.fragments()[i].offset) << c.name << " " << i;
      EXPECT_EQ(*m.fragment_data(i), i == c.which ? 0x77 : 0x11 * (i + 1))
          << c.name;
    }
    EXPECT_EQ(c.new_size, m.fragments()[c.which].length) << c.name;
  }
}

TEST(StreamMemoryReplaceTest, ExampleShrinkFirstUnitOfThousandOctets) {
  ThreeUnits units(946);  // 24 + 34 + 950 = 1008 octets
  StreamMemory& m = units.memory;
  const size_t length = m.size();
  const Octets replacement(18, 0x77);
  ASSERT_TRUE(m.replace_fragment(4, replacement.data(), replacement.size()));
  EXPECT_EQ(10u, m.front_offset());
  EXPECT_EQ(length - 2, m.size());
  EXPECT_EQ(26u, m.fragment_offset(1));
  // reset keeps the moved front.
  ASSERT_TRUE(m.reset());
  EXPECT_EQ(10u, m.front_offset());
  EXPECT_EQ(0u, m.fragment_count());
}

TEST(StreamMemoryReplaceTest, SameLengthAndUnknownOffset) {
  ThreeUnits units(40);
  StreamMemory& m = units.memory;
  const std::vector<StreamFragment> before = m.fragments();
  const size_t length = m.size();
  const Octets same(30, 0x44);
  ASSERT_TRUE(m.replace_fragment(before[1].offset, same.data(), same.size()));
  EXPECT_EQ(length, m.size());
  EXPECT_EQ(before, m.fragments());
  EXPECT_EQ(0x44, *m.fragment_data(1));
  EXPECT_FALSE(m.replace_fragment(5, same.data(), same.size()));
  EXPECT_EQ(length, m.size());
}

TEST(StreamMemoryReplaceTest, GrowingBeyondCapacityReallocates) {
  StreamMemory m(40);
  const Octets nal(30, 0x11);
  m.append_nal(nal.data(), nal.size());
  const Octets big(100, 0x77);
  ASSERT_TRUE(m.replace_fragment(4, big.data(), big.size()));
  EXPECT_EQ(104u, m.size());
  EXPECT_EQ(104u, m.capacity());
  EXPECT_EQ(8u, m.front_offset());
  EXPECT_EQ(big, Octets(m.fragment_data(0), m.fragment_data(0) + 100));
}

TEST(StreamMemoryReplaceTest,
     AdoptedBufferWithMovedFrontGrowsInsteadOfOverrun) {
  // An adopted buffer has no head room: 40 payload octets and 8 of padding.
  uint8_t* buffer = new uint8_t[48];
  const Octets nal(16, 0x11);
  Octets payload = {0, 0, 0, 1};
  payload.insert(payload.end(), nal.begin(), nal.end());
  payload.insert(payload.end(), {0, 0, 0, 1});
  payload.insert(payload.end(), nal.begin(), nal.end());
  memcpy(buffer, payload.data(), payload.size());
  StreamMemory m(buffer, 48, payload.size(), 8);
  m.add_fragment(4, 16);
  m.add_fragment(24, 16);
  EXPECT_EQ(0u, m.front_offset());
  EXPECT_EQ(40u, m.capacity());
  // Shrinking the first unit moves the head forward into the buffer.
  const Octets small(12, 0x22);
  ASSERT_TRUE(m.replace_fragment(4, small.data(), small.size()));
  EXPECT_EQ(4u, m.front_offset());
  EXPECT_EQ(36u, m.size());
  // Growing the last unit by 4 fits the capacity but not the buffer's end.
  const Octets grown(20, 0x33);
  ASSERT_TRUE(m.replace_fragment(20, grown.data(), grown.size()));
  EXPECT_EQ(40u, m.size());
  EXPECT_LE(m.front_offset() + m.size() + m.padding_size(),
            m.capacity() + m.padding_size() + 16);
  EXPECT_TRUE(m.zero_padding());
  EXPECT_EQ(0x33, m.data()[39]);
  EXPECT_EQ(0x22, *m.fragment_data(0));
  // Appending to it still stays within the buffer.
  EXPECT_TRUE(m.append(nal.data(), 4));
  EXPECT_EQ(44u, m.size());
}

TEST(StreamMemoryTest, WithoutBufferEveryWriteFails) {
  StreamMemory m(16);
  delete[] m.release();
  const uint8_t octet = 1;
  EXPECT_FALSE(m.reset());
  EXPECT_FALSE(m.append(&octet, 1));
  EXPECT_FALSE(m.push_back(1));
  EXPECT_FALSE(m.zero_padding());
  EXPECT_FALSE(m.append_nal(&octet, 1));
  const Octets src = {0, 0, 0, 1, 9};
  EXPECT_EQ(-1, m.append_length_prefixed_nal(src.data(), src.size()));
}

TEST(StreamMemoryTest, MoveKeepsFragmentsInSource) {
  StreamMemory m(16);
  const uint8_t nal[2] = {0x65, 1};
  m.append_nal(nal, 2);
  StreamMemory moved(std::move(m));
  EXPECT_EQ(6u, moved.size());
  EXPECT_EQ(1u, moved.fragment_count());
  EXPECT_EQ(1u, m.fragment_count());  // NOLINT(bugprone-use-after-move)
  EXPECT_FALSE(m.has_buffer());       // NOLINT(bugprone-use-after-move)
}

TEST(StreamMemoryPoolTest, ReuseAndExhaustion) {
  StreamMemoryPool pool(1, 10, 256);
  EXPECT_EQ(1u, pool.created_count());
  StreamMemory* first = nullptr;
  {
    auto unit = NBRBuffer::Create(kEncodedVideo);
    std::shared_ptr<StreamMemory> memory = pool.acquire_cleared();
    ASSERT_TRUE(memory);
    first = memory.get();
    memory->append_nal(reinterpret_cast<const uint8_t*>("abc"), 3);
    unit->append_shared_memory(memory);
  }
  // The unit is gone: the same memory comes back, cleared.
  std::shared_ptr<StreamMemory> again = pool.acquire_cleared();
  EXPECT_EQ(first, again.get());
  EXPECT_EQ(0u, again->size());
  EXPECT_EQ(0u, again->fragment_count());
  std::vector<std::shared_ptr<StreamMemory>> held = {again};
  for (int i = 1; i < 10; ++i) {
    held.push_back(pool.acquire());
    ASSERT_TRUE(held.back()) << i;
  }
  EXPECT_EQ(10u, pool.created_count());
  EXPECT_FALSE(pool.acquire());
  held.pop_back();
  EXPECT_TRUE(pool.acquire());
}

TEST(StreamMemoryPoolTest, MemoriesOutliveThePool) {
  std::shared_ptr<StreamMemory> kept;
  {
    StreamMemoryPool pool(0, 2, 64);
    kept = pool.acquire();
  }
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->append(reinterpret_cast<const uint8_t*>("x"), 1));
}

// Memories released on one thread are handed out on another; no memory is
// ever held by two users at once.
TEST(StreamMemoryPoolTest, AcquireAcrossThreads) {
  StreamMemoryPool pool(1, 4, 64);
  auto worker = [&pool](uint8_t mark) {
    for (int i = 0; i < 2000; ++i) {
      std::shared_ptr<StreamMemory> memory = pool.acquire_cleared();
      if (!memory)
        continue;
      memory->push_back(mark);
      memory->push_back(mark);
      ASSERT_EQ(2u, memory->size());
      ASSERT_EQ(mark, memory->data()[1]);
    }
  };
  std::thread a(worker, 1), b(worker, 2), c(worker, 3);
  a.join();
  b.join();
  c.join();
  EXPECT_LE(pool.created_count(), 4u);
}

std::unique_ptr<NBRBuffer> EncodedUnit(uint8_t codec) {
  auto unit = NBRBuffer::Create(kEncodedVideo);
  unit->encoded_video_info()->codec_type = codec;
  unit->set_timestamp_ns(123456789);
  return unit;
}

TEST(StreamMemoryConversionTest, MakeStreamMemoryRecordsNalUnits) {
  const Octets annexb = {0, 0, 1, 0x67, 1, 2, 0, 0, 0, 1, 0x68, 3};
  auto unit = EncodedUnit(0);
  auto cpu = std::make_unique<NBRCpuMemory>(64);
  cpu->append(annexb.data(), annexb.size());
  unit->append_memory(std::move(cpu));
  NBREncodedVideoUnit holder(std::move(unit));
  std::unique_ptr<NBRBuffer> out = MakeStreamMemoryMediaUnit(&holder);
  EXPECT_TRUE(holder.empty());
  ASSERT_TRUE(out);
  EXPECT_EQ(123456789, out->timestamp_ns());
  const StreamMemory* stream = out->memory(0)->as_stream_memory();
  ASSERT_NE(nullptr, stream);
  EXPECT_EQ(56u, stream->capacity());
  EXPECT_EQ(annexb, Payload(*stream));
  ASSERT_EQ(2u, stream->fragment_count());
  EXPECT_EQ(0x67, *stream->fragment_data(0));
  EXPECT_EQ(3u, stream->fragment_length(0));
  EXPECT_EQ(0x68, *stream->fragment_data(1));
  EXPECT_EQ(2u, stream->fragment_length(1));
}

TEST(StreamMemoryConversionTest, PlaceholderFragmentTable) {
  struct Case {
    uint8_t codec;
    Octets payload;
  } cases[] = {
      {5, {0, 0, 0, 1, 0x40, 1}},  // VexoVC1Scc: never scanned
      {0, {1, 2, 3}},              // H.264 without start code
      {1, {}},                     // empty VexoVC1 payload
  };
  for (const Case& c : cases) {
    auto unit = EncodedUnit(c.codec);
    auto cpu = std::make_unique<NBRCpuMemory>(32);
    cpu->append(c.payload.data(), c.payload.size());
    unit->append_memory(std::move(cpu));
    NBREncodedVideoUnit holder(std::move(unit));
    std::unique_ptr<NBRBuffer> out = MakeStreamMemoryMediaUnit(&holder);
    ASSERT_TRUE(out);
    const StreamMemory* stream = out->memory(0)->as_stream_memory();
    ASSERT_NE(nullptr, stream);
    EXPECT_EQ(c.payload, Payload(*stream));
    EXPECT_EQ((std::vector<StreamFragment>{{0, 0}}), stream->fragments())
        << int(c.codec);
  }
}

TEST(StreamMemoryConversionTest, CloneCopiesStreamPayloadIntoCpuMemory) {
  auto unit = EncodedUnit(0);
  auto stream = std::make_unique<StreamMemory>(1000);
  const Octets payload = Counting(500);
  stream->append(payload.data(), payload.size());
  unit->append_memory(std::move(stream));
  auto cpu = std::make_unique<NBRCpuMemory>(8);
  cpu->append(payload.data(), 8);
  NBRMemory* cpu_block = cpu.get();
  unit->append_memory(std::move(cpu));
  NBREncodedVideoUnit out = CloneMediaUnitStreamBuffers(std::move(unit));
  ASSERT_FALSE(out.empty());
  ASSERT_EQ(2u, out.buffer()->memories().size());
  const NBRCpuMemory* copy = out.buffer()->memory(0)->as_cpu_memory();
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(1008u, copy->capacity());
  EXPECT_EQ(payload, Octets(copy->data(), copy->data() + copy->size()));
  EXPECT_EQ(cpu_block, out.buffer()->memory(1));
  EXPECT_EQ(payload.data()[0], out.data()[0]);
  EXPECT_EQ(123456789, out.buffer()->timestamp_ns());
}

// The in-place form records the NAL units FromAnnexB records, reads the
// caller's octets without a copy, and copies them at its first write so
// that the caller's octets never change.
TEST(StreamMemoryReferenceTest, InPlaceReadsAndCopiesAtFirstWrite) {
  const Octets stream = {0,    0, 0, 1, 0x67, 1, 2,    0, 0, 1,
                         0x68, 3, 0, 0, 0,    1, 0x65, 4, 5, 6};
  const Octets original = stream;
  auto copy = StreamMemory::FromAnnexB(stream.data(), stream.size());
  auto in_place =
      StreamMemory::FromAnnexBReference(stream.data(), stream.size());
  ASSERT_TRUE(copy && in_place);
  EXPECT_EQ(copy->fragments(), in_place->fragments());
  EXPECT_TRUE(in_place->is_reference());
  EXPECT_TRUE(in_place->has_buffer());
  const StreamMemory& reader = *in_place;
  EXPECT_EQ(stream.data(), reader.data());
  EXPECT_EQ(stream.data() + 16, reader.fragment_data(2));
  EXPECT_EQ(0u, reader.padding_size());
  uint8_t out[4] = {};
  EXPECT_TRUE(reader.copy_out(16, 4, out));
  EXPECT_EQ(0x65, out[0]);
  EXPECT_FALSE(reader.copy_out(17, 4, out));

  // Each kind of write leaves the caller's octets alone.
  struct WriteCase {
    const char* name;
    bool (*write)(StreamMemory*);
    size_t size;
  };
  const WriteCase cases[] = {
      {"append",
       [](StreamMemory* m) {
         const uint8_t tail[] = {9, 9};
         return m->append(tail, 2);
       },
       22},
      {"push_back", [](StreamMemory* m) { return m->push_back(7); }, 21},
      {"zero_padding", [](StreamMemory* m) { return m->zero_padding(); }, 20},
      {"replace_fragment",
       [](StreamMemory* m) {
         const uint8_t nal[] = {0x68, 8, 8, 8};
         return m->replace_fragment(10, nal, 4);
       },
       22},
      {"mutable data",
       [](StreamMemory* m) {
         uint8_t* d = m->data();
         if (d == nullptr)
           return false;
         d[5] = 0xAA;
         return true;
       },
       20},
      {"reset", [](StreamMemory* m) { return m->reset(); }, 0},
  };
  for (const WriteCase& c : cases) {
    auto m = StreamMemory::FromAnnexBReference(stream.data(), stream.size());
    ASSERT_TRUE(m);
    EXPECT_TRUE(c.write(m.get())) << c.name;
    EXPECT_FALSE(m->is_reference()) << c.name;
    EXPECT_EQ(c.size, m->size()) << c.name;
    EXPECT_NE(stream.data(), static_cast<const StreamMemory&>(*m).data());
    EXPECT_EQ(original, stream) << c.name;
    if (c.size >= 20 && std::string(c.name) != "replace_fragment" &&
        std::string(c.name) != "mutable data") {
      EXPECT_EQ(original, Octets(m->data(), m->data() + 20)) << c.name;
    }
  }
  // release() hands out an owned copy (new[]).
  auto released =
      StreamMemory::FromAnnexBReference(stream.data(), stream.size());
  std::unique_ptr<uint8_t[]> octets(released->release());
  ASSERT_NE(nullptr, octets.get());
  EXPECT_NE(stream.data(), octets.get());
  EXPECT_EQ(original, stream);
}

TEST(StreamMemoryReferenceTest, EdgeInputs) {
  EXPECT_EQ(nullptr, StreamMemory::FromAnnexBReference(nullptr, 4));
  auto empty = StreamMemory::FromAnnexBReference(nullptr, 0);
  ASSERT_TRUE(empty);
  EXPECT_EQ(0u, empty->size());
  EXPECT_EQ(0u, empty->fragment_count());
  EXPECT_TRUE(empty->append(Counting(3).data(), 3));
  EXPECT_EQ(Counting(3), Payload(*empty));
  // No start code: no NAL unit, octets still readable.
  const Octets raw = Counting(10);
  auto plain = StreamMemory::FromAnnexBReference(raw.data(), raw.size());
  ASSERT_TRUE(plain);
  EXPECT_EQ(0u, plain->fragment_count());
  EXPECT_EQ(raw, Payload(*plain));
  // A moved memory keeps reading in place; the source reads nothing.
  StreamMemory moved(std::move(*plain));
  EXPECT_TRUE(moved.is_reference());
  EXPECT_EQ(raw, Payload(moved));
  EXPECT_FALSE(plain->is_reference());
}

}  // namespace nbr_video_stream_memory_test
}  // namespace nbr
