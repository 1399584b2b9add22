#include "media_engine/video/nbr_nalu.h"

#include <random>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/framework/nbr_memory.h"

namespace nbr {
namespace nbr_nalu_test {

using Octets = std::vector<uint8_t>;

TEST(FindNaluIndicesTest, FourAndThreeOctetStartCodes) {
  const Octets data = {0, 0, 0, 1, 0x67, 0xAA, 0xBB, 0, 0, 1, 0x68, 0xCC};
  std::vector<NaluIndex> units = FindNaluIndices(data.data(), data.size());
  ASSERT_EQ(2u, units.size());
  EXPECT_EQ(0u, units[0].start_offset);
  EXPECT_EQ(4u, units[0].payload_start_offset);
  EXPECT_EQ(3u, units[0].payload_size);
  EXPECT_EQ(7u, units[1].start_offset);
  EXPECT_EQ(10u, units[1].payload_start_offset);
  EXPECT_EQ(2u, units[1].payload_size);
}

TEST(FindNaluIndicesTest, NoUnits) {
  const std::vector<Octets> cases = {
      {},
      {0, 0, 1},
      {1, 2, 3, 4, 5, 6},
      // The 01 of the only start code is the last octet.
      {9, 9, 0, 0, 1},
  };
  for (const Octets& data : cases) {
    EXPECT_TRUE(FindNaluIndices(data.data(), data.size()).empty())
        << data.size();
  }
}

TEST(FindNaluIndicesTest, OctetsBeforeFirstStartCodeBelongToNoUnit) {
  const Octets data = {7, 7, 7, 0, 0, 1, 0x41, 0x9A, 0x00, 0x00, 0x01};
  std::vector<NaluIndex> units = FindNaluIndices(data.data(), data.size());
  ASSERT_EQ(1u, units.size());
  EXPECT_EQ(3u, units[0].start_offset);
  EXPECT_EQ(6u, units[0].payload_start_offset);
  // The trailing start code whose 01 ends the buffer is not a unit.
  EXPECT_EQ(5u, units[0].payload_size);
}

TEST(ParseRbspTest, Table) {
  struct Case {
    Octets in;
    Octets out;
  } cases[] = {
      {{0, 0, 3, 0, 0, 3, 1}, {0, 0, 0, 0, 1}},
      {{0, 0, 3}, {0, 0}},
      {{5, 0, 0}, {5, 0, 0}},
      {{0, 0, 3, 3}, {0, 0, 3}},
      {{}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.out, ParseRbsp(c.in.data(), c.in.size()));
}

Octets Escaped(const Octets& in, size_t capacity = 64) {
  NBRCpuMemory out(capacity);
  WriteRbsp(in.data(), in.size(), &out);
  return Octets(out.data(), out.data() + out.size());
}

TEST(WriteRbspTest, Table) {
  struct Case {
    Octets in;
    Octets out;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 3, 0}},
      {{0, 0, 4}, {0, 0, 4}},
      {{0, 0, 3}, {0, 0, 3, 3}},
      {{0, 0, 1, 0, 0, 2}, {0, 0, 3, 1, 0, 0, 3, 2}},
      {{0, 0, 0, 0}, {0, 0, 3, 0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.out, Escaped(c.in));
}

TEST(WriteRbspTest, RoundTripsThroughParseRbsp) {
  Octets in;
  for (int i = 0; i < 300; ++i)
    in.push_back(static_cast<uint8_t>(i % 7 == 0 ? 1 : (i % 3 ? 0 : 3)));
  Octets escaped = Escaped(in, 1024);
  EXPECT_EQ(in, ParseRbsp(escaped.data(), escaped.size()));
  // No start code survives in the escaped form.
  EXPECT_TRUE(FindNaluIndices(escaped.data(), escaped.size()).empty());
}

TEST(WriteRbspTest, FullOutputStopsAtFailedEscape) {
  // Room for 00 00 only: the escape in front of 01 fails and ends the write.
  EXPECT_EQ((Octets{0, 0}), Escaped({0, 0, 1, 5}, 2));
}

// The scan on random buffers dense in 00 and 01 octets (start codes of
// three and four octets, runs of zeros, codes at both ends) finds what a
// check of every position finds.
TEST(FindNaluIndicesTest, MatchesAPositionByPositionScanOnRandomBuffers) {
  std::mt19937 rng(118);
  std::uniform_int_distribution<int> pick(0, 5);
  for (int rep = 0; rep < 400; ++rep) {
    std::vector<uint8_t> buffer(static_cast<size_t>(rng() % 200));
    for (uint8_t& b : buffer) {
      const int p = pick(rng);
      b = static_cast<uint8_t>(p <= 2 ? 0 : p == 3 ? 1 : rng());
    }
    std::vector<NaluIndex> want;
    const size_t size = buffer.size();
    for (size_t i = 0; size > 3 && i < size - 3; ++i) {
      if (buffer[i] == 0 && buffer[i + 1] == 0 && buffer[i + 2] == 1) {
        const size_t start = (i > 0 && buffer[i - 1] == 0) ? i - 1 : i;
        if (!want.empty())
          want.back().payload_size = start - want.back().payload_start_offset;
        want.push_back({start, i + 3, 0});
        i += 2;
      }
    }
    if (!want.empty())
      want.back().payload_size = size - want.back().payload_start_offset;
    const std::vector<NaluIndex> got = FindNaluIndices(buffer.data(), size);
    ASSERT_EQ(got.size(), want.size()) << "buffer " << rep;
    for (size_t u = 0; u < got.size(); ++u) {
      EXPECT_EQ(got[u].start_offset, want[u].start_offset) << rep << " " << u;
      EXPECT_EQ(got[u].payload_start_offset, want[u].payload_start_offset);
      EXPECT_EQ(got[u].payload_size, want[u].payload_size);
    }
  }
}

}  // namespace nbr_nalu_test
}  // namespace nbr
