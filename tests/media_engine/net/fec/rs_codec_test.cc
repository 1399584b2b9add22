#include "media_engine/net/fec/rs_codec.h"

#include <isa-l/erasure_code.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/temp_dir.h"

namespace nbr {
namespace rs_codec_test {

std::vector<RsKernel> SupportedKernels() {
  std::vector<RsKernel> out;
  for (RsKernel k : {RsKernel::kOctetTable, RsKernel::kNibbleShuffle,
                     RsKernel::kNibbleShuffle2, RsKernel::kNibbleShuffle4}) {
    if (RsCodec::KernelSupported(k))
      out.push_back(k);
  }
  return out;
}

std::vector<uint8_t> RandomBlock(std::mt19937* rng, size_t len) {
  std::vector<uint8_t> b(len);
  for (auto& x : b)
    x = static_cast<uint8_t>((*rng)());
  return b;
}

std::string Hex(const uint8_t* p, size_t n) {
  static const char* kDigits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += kDigits[p[i] >> 4];
    s += kDigits[p[i] & 15];
  }
  return s;
}

std::vector<uint8_t> Unhex(const std::string& s) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < s.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
  return out;
}

// Runs Debian's python3 with zfec over `input` lines; returns its output
// lines. Fails the test when python3-zfec is missing.
std::vector<std::string> RunZfec(const std::string& script,
                                 const std::string& input) {
  std::string dir_buffer = vexo_test::TempRoot() + "/rs_codec_zfec_XXXXXX";
  char* dir = dir_buffer.data();
  EXPECT_NE(mkdtemp(dir), nullptr);
  const std::string py = std::string(dir) + "/oracle.py";
  const std::string in = std::string(dir) + "/in.txt";
  const std::string out = std::string(dir) + "/out.txt";
  std::ofstream(py) << script;
  std::ofstream(in) << input;
  const std::string cmd =
      "/usr/bin/python3 " + py + " < " + in + " > " + out + " 2>&1";
  const int rc = system(cmd.c_str());
  std::ifstream result(out);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(result, line))
    lines.push_back(line);
  unlink(py.c_str());
  unlink(in.c_str());
  unlink(out.c_str());
  rmdir(dir);
  EXPECT_EQ(rc, 0) << "python3-zfec oracle failed (is python3-zfec "
                      "installed? scripts/install_deps.sh): "
                   << (lines.empty() ? "" : lines[0]);
  return lines;
}

TEST(RsCodecTest, FieldTablesFollowThePolynomial) {
  RsCodec codec;
  const RsGfTables& t = codec.tables();
  EXPECT_EQ(t.Exp(8), 0x1D);
  EXPECT_EQ(t.Mul(2, 0x80), 0x1D);
  EXPECT_EQ(t.Exp(255), 1);
  EXPECT_EQ(t.Log(0), 255);
  for (int x = 1; x < 256; ++x) {
    EXPECT_EQ(
        t.Mul(static_cast<uint8_t>(x), t.Inverse(static_cast<uint8_t>(x))), 1)
        << x;
    EXPECT_EQ(t.Mul(static_cast<uint8_t>(x), 0), 0);
  }
  // The same instance is shared while any codec holds it.
  RsCodec other;
  EXPECT_EQ(&codec.tables(), &other.tables());
}

TEST(RsCodecTest, TablesSurviveConcurrentAcquireAndRelease) {
  // Codecs come and go on several threads; each must see complete tables.
  std::vector<std::thread> threads;
  std::vector<int> bad(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &bad] {
      for (int i = 0; i < 200; ++i) {
        RsCodec codec;
        if (codec.tables().Mul(2, 0x80) != 0x1D ||
            codec.tables().Inverse(0x1D) == 0)
          ++bad[t];
      }
    });
  }
  for (auto& th : threads)
    th.join();
  EXPECT_EQ(bad, std::vector<int>(4, 0));
}

TEST(RsCodecTest, CodeMatrixRowsMatchKnownValues) {
  struct Case {
    int k, n;
    std::vector<uint8_t> row0, row1;
  } cases[] = {
      {1, 3, {0x01}, {0x01}},
      {2, 4, {0x03, 0x02}, {0x05, 0x04}},
      {3, 5, {0x0F, 0x08, 0x06}, {0x2D, 0x30, 0x1C}},
      {4, 6, {0x77, 0x40, 0x38, 0x0E}, {0xC7, 0xA7, 0x0D, 0x6C}},
  };
  RsCodec codec;
  for (const Case& c : cases) {
    const RsCodeMatrix* m = codec.GetCodeMatrix(c.k, c.n);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(m->Row(c.k), m->Row(c.k) + c.k), c.row0);
    EXPECT_EQ(std::vector<uint8_t>(m->Row(c.k + 1), m->Row(c.k + 1) + c.k),
              c.row1);
    for (int i = 0; i < c.k; ++i) {
      for (int j = 0; j < c.k; ++j)
        EXPECT_EQ(m->Row(i)[j], i == j ? 1 : 0);
    }
    EXPECT_EQ(codec.GetCodeMatrix(c.k, c.n), m);  // cached
  }
}

TEST(RsCodecTest, MatrixRefusals) {
  RsCodec codec;
  struct Case {
    int k, n;
    bool ok;
  } cases[] = {{0, 3, false},   {3, 3, false},   {4, 3, false},
               {3, 257, false}, {-1, 2, false},  {255, 256, true},
               {1, 2, true},    {128, 256, true}};
  for (const Case& c : cases)
    EXPECT_EQ(codec.GetCodeMatrix(c.k, c.n) != nullptr, c.ok)
        << c.k << "," << c.n;
}

TEST(RsCodecTest, AllKernelsGiveIdenticalProducts) {
  const std::vector<RsKernel> kernels = SupportedKernels();
  ASSERT_GE(kernels.size(), 1u);
  std::mt19937 rng(7);
  RsCodec reference(RsKernel::kOctetTable);
  const RsGfTables& t = reference.tables();
  std::vector<size_t> lengths;
  for (size_t len = 0; len <= 100; ++len)
    lengths.push_back(len);
  for (size_t len : {127u, 128u, 129u, 1199u, 1200u, 1459u, 1460u})
    lengths.push_back(len);
  for (size_t len : lengths) {
    const std::vector<uint8_t> src = RandomBlock(&rng, len + 1);
    const std::vector<uint8_t> start = RandomBlock(&rng, len + 1);
    for (int c : {0, 1, 2, 0x1D, 0x80, 0xFF, static_cast<int>(rng() & 255)}) {
      // Naive product; the last octet is a guard that must stay untouched.
      std::vector<uint8_t> want = start;
      for (size_t i = 0; i < len; ++i)
        want[i] ^= t.Mul(static_cast<uint8_t>(c), src[i]);
      for (RsKernel kernel : kernels) {
        RsCodec codec(kernel);
        ASSERT_EQ(codec.kernel(), kernel);
        std::vector<uint8_t> got = start;
        codec.AddMul(got.data(), src.data(), static_cast<uint8_t>(c), len);
        ASSERT_EQ(got, want) << "kernel " << static_cast<int>(kernel) << " len "
                             << len << " c " << c;
      }
    }
  }
}

TEST(RsCodecTest, FusedSumsEqualNaiveSumsForUnequalLengths) {
  std::mt19937 rng(13);
  RsCodec reference(RsKernel::kOctetTable);
  const RsGfTables& t = reference.tables();
  const std::vector<std::vector<size_t>> length_sets = {
      {1},
      {15, 16, 17},
      {31, 32, 33, 64},
      {1200, 1200, 1200, 1200},
      {100, 37, 1460},
      {0, 5, 1459},
      {47, 47}};
  for (const auto& lengths : length_sets) {
    const int count = static_cast<int>(lengths.size());
    const size_t longest = *std::max_element(lengths.begin(), lengths.end());
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<const uint8_t*> src;
    std::vector<uint8_t> coefficients;
    for (size_t len : lengths) {
      blocks.push_back(RandomBlock(&rng, len + 1));
      src.push_back(blocks.back().data());
      coefficients.push_back(static_cast<uint8_t>(rng()));
    }
    std::vector<uint8_t> want(longest + 1, 0xA5);
    std::fill(want.begin(), want.begin() + longest, 0);
    for (int j = 0; j < count; ++j) {
      for (size_t i = 0; i < lengths[j]; ++i)
        want[i] ^= t.Mul(coefficients[j], blocks[j][i]);
    }
    for (RsKernel kernel : SupportedKernels()) {
      RsCodec codec(kernel);
      std::vector<uint8_t> got(longest + 1, 0xA5);  // guard octet at the end
      codec.MulSum(got.data(), src.data(), coefficients.data(), lengths.data(),
                   count, longest);
      EXPECT_EQ(got, want) << "kernel " << static_cast<int>(kernel)
                           << " longest " << longest;
    }
  }
}

// Several parity rows in one pass give, octet for octet, what one call per
// row gives: every kernel, unequal lengths (tails of every vector step),
// from one row to more than one pass holds, with a guard octet after each
// output that must stay untouched.
TEST(RsCodecTest, EncodeRowsEqualsOneEncodeRowPerRow) {
  std::mt19937 rng(118);
  struct Case {
    int k;
    int m;
    std::vector<size_t> lengths;
  };
  const std::vector<Case> cases = {{4, 2, {1200, 1200, 1200, 1200}},
                                   {4, 2, {1200, 37, 1460, 0}},
                                   {1, 1, {17}},
                                   {3, 4, {31, 32, 33}},
                                   {5, 6, {16, 15, 48, 49, 1}},
                                   {12, 4, std::vector<size_t>(12, 500)},
                                   {8, 3, {9, 100, 64, 65, 66, 1459, 2, 3}}};
  for (const Case& c : cases) {
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<const uint8_t*> src;
    for (size_t len : c.lengths) {
      blocks.push_back(RandomBlock(&rng, len + 1));
      src.push_back(blocks.back().data());
    }
    const size_t longest =
        *std::max_element(c.lengths.begin(), c.lengths.end());
    for (RsKernel kernel : SupportedKernels()) {
      RsCodec codec(kernel);
      const RsCodeMatrix* matrix = codec.GetCodeMatrix(c.k, c.k + c.m);
      ASSERT_NE(matrix, nullptr);
      std::vector<std::vector<uint8_t>> want(
          c.m, std::vector<uint8_t>(longest + 1, 0xA5));
      std::vector<std::vector<uint8_t>> got = want;
      std::vector<uint8_t*> outs;
      for (int r = 0; r < c.m; ++r) {
        ASSERT_EQ(codec.EncodeRow(matrix, src.data(), c.lengths.data(), c.k + r,
                                  want[r].data()),
                  0);
        outs.push_back(got[r].data());
      }
      ASSERT_EQ(codec.EncodeRows(matrix, src.data(), c.lengths.data(), c.k, c.m,
                                 outs.data()),
                0);
      for (int r = 0; r < c.m; ++r) {
        EXPECT_EQ(got[r], want[r]) << "kernel " << static_cast<int>(kernel)
                                   << " k " << c.k << " row " << r;
      }
      // Rows past the matrix and missing outputs are refused.
      EXPECT_EQ(codec.EncodeRows(matrix, src.data(), c.lengths.data(), c.k,
                                 c.m + 1, outs.data()),
                -1);
      EXPECT_EQ(codec.EncodeRows(matrix, src.data(), c.lengths.data(), c.k, 0,
                                 outs.data()),
                -1);
    }
  }
}

TEST(RsCodecTest, DefaultKernelUsesTheWidestShuffle) {
  RsCodec codec;
  if (RsCodec::KernelSupported(RsKernel::kNibbleShuffle4))
    EXPECT_EQ(codec.kernel(), RsKernel::kNibbleShuffle4);
  else if (RsCodec::KernelSupported(RsKernel::kNibbleShuffle2))
    EXPECT_EQ(codec.kernel(), RsKernel::kNibbleShuffle2);
  else if (RsCodec::KernelSupported(RsKernel::kNibbleShuffle))
    EXPECT_EQ(codec.kernel(), RsKernel::kNibbleShuffle);
  else
    EXPECT_EQ(codec.kernel(), RsKernel::kOctetTable);
}

TEST(RsCodecTest, UnequalLengthsEncodeAndRebuildWithLength) {
  std::mt19937 rng(3);
  RsCodec codec;
  const RsCodeMatrix* m = codec.GetCodeMatrix(3, 5);
  ASSERT_NE(m, nullptr);
  std::vector<std::vector<uint8_t>> blocks = {
      RandomBlock(&rng, 100), RandomBlock(&rng, 37), RandomBlock(&rng, 1460)};
  const uint8_t* src[3] = {blocks[0].data(), blocks[1].data(),
                           blocks[2].data()};
  size_t len[3] = {100, 37, 1460};
  uint32_t words[3] = {100, 37, 1460};
  const uint32_t* word_ptrs[3] = {&words[0], &words[1], &words[2]};
  std::vector<uint8_t> p0(1460), p1(1460);
  uint32_t lp0 = 0, lp1 = 0;
  ASSERT_EQ(codec.EncodeRow(m, src, len, 3, p0.data()), 0);
  ASSERT_EQ(codec.EncodeRow(m, src, len, 4, p1.data()), 0);
  ASSERT_EQ(codec.EncodeLengthRow(m, word_ptrs, 4, 3, &lp0), 0);
  ASSERT_EQ(codec.EncodeLengthRow(m, word_ptrs, 4, 4, &lp1), 0);

  // Lose block 0: sources are block 1, block 2 and FEC packet 0.
  const uint8_t* dsrc[3] = {blocks[1].data(), blocks[2].data(), p0.data()};
  size_t dlen[3] = {37, 1460, 1460};
  int rows[3] = {1, 2, 3};
  std::vector<uint8_t> rebuilt(1460, 0xEE);
  uint8_t* outs[1] = {rebuilt.data()};
  int wanted[1] = {0};
  ASSERT_EQ(codec.DecodeBlocks(m, dsrc, dlen, rows, outs, wanted, 1), 0);
  EXPECT_EQ(std::vector<uint8_t>(rebuilt.begin(), rebuilt.begin() + 100),
            blocks[0]);
  EXPECT_EQ(std::vector<uint8_t>(rebuilt.begin() + 100, rebuilt.end()),
            std::vector<uint8_t>(1360, 0));
  const uint32_t* dwords[3] = {&words[1], &words[2], &lp0};
  uint32_t rebuilt_len = 0;
  uint32_t* louts[1] = {&rebuilt_len};
  ASSERT_EQ(codec.DecodeLengths(m, dwords, rows, louts, wanted, 1), 0);
  EXPECT_EQ(rebuilt_len, 100u);

  // Two losses, both FEC packets.
  const uint8_t* d2[3] = {blocks[2].data(), p0.data(), p1.data()};
  size_t d2len[3] = {1460, 1460, 1460};
  int rows2[3] = {2, 3, 4};
  std::vector<uint8_t> r0(1460), r1(1460);
  uint8_t* outs2[2] = {r0.data(), r1.data()};
  int wanted2[2] = {0, 1};
  ASSERT_EQ(codec.DecodeBlocks(m, d2, d2len, rows2, outs2, wanted2, 2), 0);
  EXPECT_TRUE(std::equal(blocks[0].begin(), blocks[0].end(), r0.begin()));
  EXPECT_TRUE(std::equal(blocks[1].begin(), blocks[1].end(), r1.begin()));
}

TEST(RsCodecTest, LengthLimitsAndSingularSetsFail) {
  RsCodec codec;
  const RsCodeMatrix* m = codec.GetCodeMatrix(2, 4);
  ASSERT_NE(m, nullptr);
  std::vector<uint8_t> a(1461, 1), b(1461, 2), out(1461);
  const uint8_t* src[2] = {a.data(), b.data()};
  for (size_t longest : {0u, 1461u}) {
    size_t len[2] = {longest, 0};
    EXPECT_EQ(codec.EncodeRow(m, src, len, 2, out.data()), -1) << longest;
    int rows[2] = {2, 3};
    uint8_t* outs[1] = {out.data()};
    int wanted[1] = {0};
    EXPECT_EQ(codec.DecodeBlocks(m, src, len, rows, outs, wanted, 1), -1);
  }
  size_t ok_len[2] = {1460, 1460};
  EXPECT_EQ(codec.EncodeRow(m, src, ok_len, 2, out.data()), 0);
  EXPECT_EQ(codec.EncodeRow(m, src, ok_len, 2, nullptr), -1);
  EXPECT_EQ(codec.EncodeRow(nullptr, src, ok_len, 2, out.data()), -1);
  const uint8_t* missing[2] = {a.data(), nullptr};
  EXPECT_EQ(codec.EncodeRow(m, missing, ok_len, 2, out.data()), -1);

  // The same FEC row twice is singular; a row beyond n fails.
  uint8_t* outs[1] = {out.data()};
  int wanted[1] = {0};
  int twice[2] = {3, 3};
  EXPECT_EQ(codec.DecodeBlocks(m, src, ok_len, twice, outs, wanted, 1), -1);
  int beyond[2] = {1, 4};
  EXPECT_EQ(codec.DecodeBlocks(m, src, ok_len, beyond, outs, wanted, 1), -1);
  // Nothing wanted succeeds with nothing done.
  int fine[2] = {2, 3};
  EXPECT_EQ(codec.DecodeBlocks(m, src, ok_len, fine, nullptr, nullptr, 0), 0);
}

TEST(RsCodecTest, InvertMatrixRefusesSingularAndOversized) {
  RsCodec codec;
  uint8_t zero_col[4] = {1, 0, 2, 0};
  EXPECT_NE(codec.InvertMatrix(zero_col, 2), 0);
  uint8_t equal_rows[9] = {1, 2, 3, 1, 2, 3, 4, 5, 6};
  EXPECT_NE(codec.InvertMatrix(equal_rows, 3), 0);
  std::vector<uint8_t> big(256 * 256, 0);
  for (int i = 0; i < 256; ++i)
    big[i * 256 + i] = 1;
  EXPECT_NE(codec.InvertMatrix(big.data(), 256), 0);
  // A permutation needs pivot search and the column swaps undone.
  uint8_t perm[9] = {0, 1, 0, 0, 0, 1, 1, 0, 0};
  ASSERT_EQ(codec.InvertMatrix(perm, 3), 0);
  const uint8_t want[9] = {0, 0, 1, 1, 0, 0, 0, 1, 0};
  EXPECT_EQ(std::vector<uint8_t>(perm, perm + 9),
            std::vector<uint8_t>(want, want + 9));
}

// zfec implements the same construction: its matrices and parity must be
// ours, and each side decodes the other's blocks.
const char kZfecScript[] = R"PY(
import sys, zfec
for line in sys.stdin:
    parts = line.split()
    if not parts:
        continue
    op, k, n = parts[0], int(parts[1]), int(parts[2])
    if op == 'matrix':
        blocks = [bytes(1 if i == j else 0 for j in range(k)) for i in range(k)]
        out = zfec.Encoder(k, n).encode(blocks)
        print(' '.join(bytes(b).hex() for b in out[k:]))
    elif op == 'encode':
        blocks = [bytes.fromhex(h) for h in parts[3:]]
        out = zfec.Encoder(k, n).encode(blocks)
        print(' '.join(bytes(b).hex() for b in out[k:]))
    elif op == 'decode':
        nums = [int(x) for x in parts[3].split(',')]
        blocks = [bytes.fromhex(h) for h in parts[4:]]
        out = zfec.Decoder(k, n).decode(blocks, nums)
        print(' '.join(bytes(b).hex() for b in out))
)PY";

TEST(RsCodecTest, MatricesAndParityEqualZfec) {
  struct Case {
    int k, n;
  } cases[] = {{1, 3}, {2, 4}, {3, 5}, {4, 6}, {5, 8}, {10, 13}, {20, 30}};
  std::mt19937 rng(11);
  RsCodec codec;
  std::string input;
  std::vector<std::vector<std::vector<uint8_t>>> all_blocks;
  for (const Case& c : cases) {
    input += "matrix " + std::to_string(c.k) + " " + std::to_string(c.n) + "\n";
    // Unequal lengths, zero-padded to the longest for zfec.
    std::vector<std::vector<uint8_t>> blocks;
    size_t longest = 0;
    for (int i = 0; i < c.k; ++i) {
      blocks.push_back(RandomBlock(&rng, 1 + rng() % 300));
      longest = std::max(longest, blocks.back().size());
    }
    input += "encode " + std::to_string(c.k) + " " + std::to_string(c.n);
    for (const auto& b : blocks) {
      std::vector<uint8_t> padded = b;
      padded.resize(longest, 0);
      input += " " + Hex(padded.data(), padded.size());
    }
    input += "\n";
    all_blocks.push_back(blocks);
  }
  const std::vector<std::string> lines = RunZfec(kZfecScript, input);
  ASSERT_EQ(lines.size(), 2 * (sizeof(cases) / sizeof(cases[0])));
  for (size_t ci = 0; ci < sizeof(cases) / sizeof(cases[0]); ++ci) {
    const Case& c = cases[ci];
    const RsCodeMatrix* m = codec.GetCodeMatrix(c.k, c.n);
    ASSERT_NE(m, nullptr);
    std::istringstream rows(lines[2 * ci]);
    for (int r = c.k; r < c.n; ++r) {
      std::string h;
      rows >> h;
      EXPECT_EQ(h, Hex(m->Row(r), c.k)) << c.k << "," << c.n << " row " << r;
    }
    const auto& blocks = all_blocks[ci];
    std::vector<const uint8_t*> src;
    std::vector<size_t> len;
    for (const auto& b : blocks) {
      src.push_back(b.data());
      len.push_back(b.size());
    }
    std::istringstream parity(lines[2 * ci + 1]);
    std::vector<uint8_t> out(kRsMaxBlockLength);
    for (int r = c.k; r < c.n; ++r) {
      std::string h;
      parity >> h;
      ASSERT_EQ(codec.EncodeRow(m, src.data(), len.data(), r, out.data()), 0);
      EXPECT_EQ(h, Hex(out.data(), h.size() / 2)) << c.k << "," << c.n;
    }
  }
}

TEST(RsCodecTest, EachSideDecodesTheOthersBlocks) {
  const int k = 4, n = 7;
  const size_t len = 200;
  std::mt19937 rng(5);
  RsCodec codec;
  const RsCodeMatrix* m = codec.GetCodeMatrix(k, n);
  ASSERT_NE(m, nullptr);
  std::vector<std::vector<uint8_t>> blocks;
  std::vector<const uint8_t*> src;
  std::vector<size_t> lens(k, len);
  for (int i = 0; i < k; ++i) {
    blocks.push_back(RandomBlock(&rng, len));
    src.push_back(blocks.back().data());
  }
  // Our parity, for zfec to decode from blocks 1, 4, 5, 6.
  std::vector<std::vector<uint8_t>> ours(n - k, std::vector<uint8_t>(len));
  for (int r = k; r < n; ++r)
    ASSERT_EQ(
        codec.EncodeRow(m, src.data(), lens.data(), r, ours[r - k].data()), 0);
  std::string input = "decode 4 7 1,4,5,6 " + Hex(blocks[1].data(), len) + " " +
                      Hex(ours[0].data(), len) + " " +
                      Hex(ours[1].data(), len) + " " +
                      Hex(ours[2].data(), len) + "\n";
  input += "encode 4 7";
  for (const auto& b : blocks)
    input += " " + Hex(b.data(), len);
  input += "\n";
  const std::vector<std::string> lines = RunZfec(kZfecScript, input);
  ASSERT_EQ(lines.size(), 2u);
  std::istringstream decoded(lines[0]);
  for (int i = 0; i < k; ++i) {
    std::string h;
    decoded >> h;
    EXPECT_EQ(h, Hex(blocks[i].data(), len)) << i;
  }
  // zfec's parity, for us to decode from blocks 2, 4, 5, 6.
  std::istringstream theirs_line(lines[1]);
  std::vector<std::vector<uint8_t>> theirs;
  for (int r = k; r < n; ++r) {
    std::string h;
    theirs_line >> h;
    theirs.push_back(Unhex(h));
    ASSERT_EQ(theirs.back().size(), len);
  }
  const uint8_t* dsrc[4] = {blocks[2].data(), theirs[0].data(),
                            theirs[1].data(), theirs[2].data()};
  size_t dlen[4] = {len, len, len, len};
  int rows[4] = {2, 4, 5, 6};
  std::vector<std::vector<uint8_t>> rebuilt(3, std::vector<uint8_t>(len));
  uint8_t* outs[3] = {rebuilt[0].data(), rebuilt[1].data(), rebuilt[2].data()};
  int wanted[3] = {0, 1, 3};
  ASSERT_EQ(codec.DecodeBlocks(m, dsrc, dlen, rows, outs, wanted, 3), 0);
  EXPECT_EQ(rebuilt[0], blocks[0]);
  EXPECT_EQ(rebuilt[1], blocks[1]);
  EXPECT_EQ(rebuilt[2], blocks[3]);
}

// ISA-L works in the same field: with our coefficient rows its parity is
// octet-equal to ours, and its matrix inversion equals ours.
TEST(RsCodecTest, IsalParityAndInversionEqualOurs) {
  EXPECT_EQ(gf_mul(2, 0x80), 0x1D);
  std::mt19937 rng(9);
  for (RsKernel kernel : SupportedKernels()) {
    RsCodec codec(kernel);
    for (int k : {1, 4, 10, 32}) {
      const int m_count = k == 1 ? 2 : std::min(k, 6);
      const RsCodeMatrix* m = codec.GetCodeMatrix(k, k + m_count);
      ASSERT_NE(m, nullptr);
      const int len = 1200 + k;
      std::vector<std::vector<uint8_t>> blocks;
      std::vector<uint8_t*> data;
      std::vector<const uint8_t*> src;
      std::vector<size_t> lens(k, len);
      for (int i = 0; i < k; ++i) {
        blocks.push_back(RandomBlock(&rng, len));
        data.push_back(blocks.back().data());
        src.push_back(blocks.back().data());
      }
      std::vector<uint8_t> tables(32 * k * m_count);
      std::vector<uint8_t> coefficients(m->rows.begin() + k * k, m->rows.end());
      ec_init_tables(k, m_count, coefficients.data(), tables.data());
      std::vector<std::vector<uint8_t>> isal(m_count,
                                             std::vector<uint8_t>(len));
      std::vector<uint8_t*> coding;
      for (auto& c : isal)
        coding.push_back(c.data());
      ec_encode_data(len, k, m_count, tables.data(), data.data(),
                     coding.data());
      std::vector<uint8_t> ours(len);
      for (int r = 0; r < m_count; ++r) {
        ASSERT_EQ(
            codec.EncodeRow(m, src.data(), lens.data(), k + r, ours.data()), 0);
        EXPECT_EQ(ours, isal[r]) << "k " << k << " row " << r;
      }
    }
    for (int size : {1, 2, 5, 16, 40}) {
      std::vector<uint8_t> a(size * size);
      for (auto& x : a)
        x = static_cast<uint8_t>(rng());
      std::vector<uint8_t> in = a, isal_out(size * size);
      const int isal_rc = gf_invert_matrix(in.data(), isal_out.data(), size);
      std::vector<uint8_t> ours = a;
      const int our_rc = codec.InvertMatrix(ours.data(), size);
      EXPECT_EQ(isal_rc == 0, our_rc == 0) << size;
      if (isal_rc == 0 && our_rc == 0) {
        EXPECT_EQ(ours, isal_out) << size;
      }
    }
  }
}

// Every block length up to the limit, for the shapes the vector kernels fix
// at compile time and one they take at run time: the parity rows of one
// multi-row pass equal ISA-L's on random sources, including the 16-octet
// and single-octet tails, and no output octet past the length is written.
TEST(RsCodecTest, EncodeRowsEqualIsalForEveryLength) {
  std::mt19937 rng(21);
  struct Shape {
    int k;
    int m;
  };
  const Shape shapes[] = {{4, 2}, {1, 1}, {3, 2}, {8, 2}, {10, 3}, {5, 4}};
  for (RsKernel kernel : SupportedKernels()) {
    RsCodec codec(kernel);
    for (const Shape& shape : shapes) {
      const int k = shape.k;
      const int m_count = shape.m;
      const RsCodeMatrix* m = codec.GetCodeMatrix(k, k + m_count);
      ASSERT_NE(m, nullptr);
      std::vector<uint8_t> tables(32 * k * m_count);
      std::vector<uint8_t> coefficients(m->rows.begin() + k * k, m->rows.end());
      ec_init_tables(k, m_count, coefficients.data(), tables.data());
      for (size_t len = 1; len <= kRsMaxBlockLength; ++len) {
        std::vector<std::vector<uint8_t>> blocks;
        std::vector<uint8_t*> data;
        std::vector<const uint8_t*> src;
        std::vector<size_t> lens(k, len);
        for (int i = 0; i < k; ++i) {
          blocks.push_back(RandomBlock(&rng, len));
          data.push_back(blocks.back().data());
          src.push_back(blocks.back().data());
        }
        std::vector<std::vector<uint8_t>> isal(m_count,
                                               std::vector<uint8_t>(len));
        std::vector<uint8_t*> coding;
        for (auto& c : isal)
          coding.push_back(c.data());
        ec_encode_data(static_cast<int>(len), k, m_count, tables.data(),
                       data.data(), coding.data());
        // One guard octet past each output.
        std::vector<std::vector<uint8_t>> ours(
            m_count, std::vector<uint8_t>(len + 1, 0xA5));
        std::vector<uint8_t*> outs;
        for (auto& o : ours)
          outs.push_back(o.data());
        ASSERT_EQ(codec.EncodeRows(m, src.data(), lens.data(), k, m_count,
                                   outs.data()),
                  0);
        for (int r = 0; r < m_count; ++r) {
          ASSERT_EQ(ours[r][len], 0xA5) << "k " << k << " len " << len;
          ours[r].resize(len);
          ASSERT_EQ(ours[r], isal[r])
              << "kernel " << static_cast<int>(kernel) << " k " << k << " m "
              << m_count << " len " << len << " row " << r;
        }
      }
    }
  }
}

// ISA-L's parity of `rows` coefficient rows (row-major, k each) over k
// equal-length sources: the oracle of the cached-table tests.
std::vector<std::vector<uint8_t>> IsalParity(
    const std::vector<uint8_t>& coefficients,
    int k,
    int rows,
    const std::vector<std::vector<uint8_t>>& blocks) {
  const int len = static_cast<int>(blocks[0].size());
  std::vector<uint8_t> c = coefficients;
  std::vector<uint8_t> tables(32 * k * rows);
  ec_init_tables(k, rows, c.data(), tables.data());
  std::vector<std::vector<uint8_t>> out(rows, std::vector<uint8_t>(len));
  std::vector<uint8_t*> data;
  std::vector<uint8_t*> coding;
  std::vector<std::vector<uint8_t>> copies = blocks;
  for (auto& b : copies)
    data.push_back(b.data());
  for (auto& o : out)
    coding.push_back(o.data());
  ec_encode_data(len, k, rows, tables.data(), data.data(), coding.data());
  return out;
}

// One codec encodes with a sequence of codes: shapes alternate, more
// distinct codes than the codec keeps prepared tables for come and go, and
// a caller's own matrix is changed in place between calls (same address,
// new coefficients). Every call's parity equals ISA-L's for the code of
// that call, so no call is served another code's tables.
TEST(RsCodecTest, CachedTablesFollowTheCodeOfEachCall) {
  std::mt19937 rng(4118);
  for (RsKernel kernel : SupportedKernels()) {
    RsCodec codec(kernel);
    RsCodeMatrix own;
    own.k = 4;
    own.n = 6;
    own.rows = codec.GetCodeMatrix(4, 6)->rows;
    struct Step {
      int k;
      int m;
      bool own_matrix;
    };
    std::vector<Step> steps;
    for (int round = 0; round < 3; ++round) {
      for (Step s : std::vector<Step>{{4, 2, false},
                                      {4, 2, true},
                                      {3, 2, false},
                                      {4, 2, true},
                                      {8, 1, false},
                                      {2, 4, false},
                                      {5, 3, false},
                                      {1, 2, false},
                                      {4, 2, false}})
        steps.push_back(s);
    }
    for (size_t step = 0; step < steps.size(); ++step) {
      const Step& st = steps[step];
      const RsCodeMatrix* matrix = codec.GetCodeMatrix(st.k, st.k + st.m);
      ASSERT_NE(matrix, nullptr);
      if (st.own_matrix) {
        // New random parity coefficients in the same storage.
        for (size_t i = st.k * st.k; i < own.rows.size(); ++i)
          own.rows[i] = static_cast<uint8_t>(rng());
        matrix = &own;
      }
      const size_t len = 33 + rng() % 1400;
      std::vector<std::vector<uint8_t>> blocks;
      std::vector<const uint8_t*> src;
      for (int i = 0; i < st.k; ++i) {
        blocks.push_back(RandomBlock(&rng, len));
        src.push_back(blocks.back().data());
      }
      std::vector<size_t> lens(st.k, len);
      std::vector<std::vector<uint8_t>> ours(st.m, std::vector<uint8_t>(len));
      std::vector<uint8_t*> outs;
      for (auto& o : ours)
        outs.push_back(o.data());
      ASSERT_EQ(codec.EncodeRows(matrix, src.data(), lens.data(), st.k, st.m,
                                 outs.data()),
                0);
      const std::vector<uint8_t> coefficients(
          matrix->rows.begin() + st.k * st.k, matrix->rows.end());
      EXPECT_EQ(ours, IsalParity(coefficients, st.k, st.m, blocks))
          << "kernel " << static_cast<int>(kernel) << " step " << step << " k "
          << st.k << " m " << st.m << " len " << len;
    }
  }
}

// Two codecs with different codes, interleaved on one thread and then each
// on a thread of its own at the same time: each keeps its own tables, and
// the shared field tables are only read.
TEST(RsCodecTest, TwoEncodersAtOnceKeepTheirOwnTables) {
  struct Side {
    int k;
    int m;
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<std::vector<uint8_t>> want;
  };
  std::mt19937 rng(2);
  Side sides[2] = {{4, 2, {}, {}}, {6, 3, {}, {}}};
  for (RsKernel kernel : SupportedKernels()) {
    RsCodec codecs[2] = {RsCodec(kernel), RsCodec(kernel)};
    for (int s = 0; s < 2; ++s) {
      Side& side = sides[s];
      side.blocks.clear();
      for (int i = 0; i < side.k; ++i)
        side.blocks.push_back(RandomBlock(&rng, 1200));
      const RsCodeMatrix* m = codecs[s].GetCodeMatrix(side.k, side.k + side.m);
      ASSERT_NE(m, nullptr);
      side.want =
          IsalParity(std::vector<uint8_t>(m->rows.begin() + side.k * side.k,
                                          m->rows.end()),
                     side.k, side.m, side.blocks);
    }
    // Encodes `rounds` times with side s's codec; counts wrong parities.
    auto run = [&](int s, int rounds) {
      Side& side = sides[s];
      const RsCodeMatrix* m = codecs[s].GetCodeMatrix(side.k, side.k + side.m);
      std::vector<const uint8_t*> src;
      for (const auto& b : side.blocks)
        src.push_back(b.data());
      std::vector<size_t> lens(side.k, 1200);
      int wrong = 0;
      for (int round = 0; round < rounds; ++round) {
        std::vector<std::vector<uint8_t>> got(side.m,
                                              std::vector<uint8_t>(1200));
        std::vector<uint8_t*> outs;
        for (auto& g : got)
          outs.push_back(g.data());
        if (codecs[s].EncodeRows(m, src.data(), lens.data(), side.k, side.m,
                                 outs.data()) != 0 ||
            got != side.want)
          ++wrong;
      }
      return wrong;
    };
    for (int round = 0; round < 4; ++round) {
      EXPECT_EQ(run(0, 1), 0) << "kernel " << static_cast<int>(kernel);
      EXPECT_EQ(run(1, 1), 0) << "kernel " << static_cast<int>(kernel);
    }
    int wrong[2] = {0, 0};
    std::thread a([&] { wrong[0] = run(0, 300); });
    std::thread b([&] { wrong[1] = run(1, 300); });
    a.join();
    b.join();
    EXPECT_EQ(wrong[0], 0) << "kernel " << static_cast<int>(kernel);
    EXPECT_EQ(wrong[1], 0) << "kernel " << static_cast<int>(kernel);
  }
}

// One receiving codec rebuilds every loss pattern of a k = 4, m = 2 group in
// turn (each pattern its own decoding coefficients, more patterns than kept
// tables), twice over: every rebuilt block equals the lost one.
TEST(RsCodecTest, DecodingEveryLossPatternInTurnRebuildsTheBlocks) {
  const int k = 4;
  const int n = 6;
  std::mt19937 rng(61);
  for (RsKernel kernel : SupportedKernels()) {
    RsCodec codec(kernel);
    const RsCodeMatrix* m = codec.GetCodeMatrix(k, n);
    ASSERT_NE(m, nullptr);
    const size_t len = 1201;
    std::vector<std::vector<uint8_t>> blocks(n);
    std::vector<const uint8_t*> src;
    for (int i = 0; i < k; ++i) {
      blocks[i] = RandomBlock(&rng, len);
      src.push_back(blocks[i].data());
    }
    std::vector<size_t> lens(k, len);
    blocks[k].resize(len);
    blocks[k + 1].resize(len);
    uint8_t* parity[2] = {blocks[k].data(), blocks[k + 1].data()};
    ASSERT_EQ(codec.EncodeRows(m, src.data(), lens.data(), k, 2, parity), 0);
    for (int pass = 0; pass < 2; ++pass) {
      for (int lost_a = 0; lost_a < n; ++lost_a) {
        for (int lost_b = lost_a + 1; lost_b < n; ++lost_b) {
          std::vector<const uint8_t*> received;
          std::vector<int> rows;
          for (int i = 0; i < n; ++i) {
            if (i != lost_a && i != lost_b) {
              received.push_back(blocks[i].data());
              rows.push_back(i);
            }
          }
          std::vector<int> wanted;
          for (int lost : {lost_a, lost_b}) {
            if (lost < k)
              wanted.push_back(lost);
          }
          std::vector<std::vector<uint8_t>> rebuilt(wanted.size(),
                                                    std::vector<uint8_t>(len));
          std::vector<uint8_t*> outs;
          for (auto& r : rebuilt)
            outs.push_back(r.data());
          ASSERT_EQ(codec.DecodeBlocks(m, received.data(), lens.data(),
                                       rows.data(), outs.data(), wanted.data(),
                                       static_cast<int>(wanted.size())),
                    0);
          for (size_t w = 0; w < wanted.size(); ++w) {
            EXPECT_EQ(rebuilt[w], blocks[wanted[w]])
                << "kernel " << static_cast<int>(kernel) << " lost " << lost_a
                << "," << lost_b;
          }
        }
      }
    }
  }
}

}  // namespace rs_codec_test
}  // namespace nbr
