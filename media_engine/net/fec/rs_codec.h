/*
 * Reed-Solomon erasure code over GF(2^8) (polynomial 0x11D, generator 2),
 * systematic, built from a Vandermonde matrix: any k of the n = k + m blocks
 * of a group rebuild the k source blocks. Octet positions are coded
 * independently; shorter blocks count as zero-padded to the longest.
 *
 * RsGfTables is one process-wide, read-only instance shared by every codec;
 * creation and release run under a process-wide mutex. An RsCodec (with its
 * caches of code matrices and of prepared kernel tables) belongs to one FEC
 * object and one thread: even its const operations update the table cache,
 * so two threads never share a codec.
 * Nothing here logs: refusals are return values (null, -1, non-zero).
 */
#ifndef MEDIA_ENGINE_NET_FEC_RS_CODEC_H_
#define MEDIA_ENGINE_NET_FEC_RS_CODEC_H_

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <vector>

namespace nbr {

// The longest block (packet) either direction accepts.
constexpr size_t kRsMaxBlockLength = 1460;
// The vector kernels compute up to this many rows in one pass over the
// sources, with the tables of up to kRsMaxHoistedPairs (row, source) pairs
// held aside; larger requests go row by row.
constexpr int kRsMaxRowsPerPass = 4;
constexpr int kRsMaxHoistedPairs = 32;
// Coefficient blocks whose prepared tables a codec keeps (see EncodeRows).
constexpr int kRsPreparedTableSlots = 4;

// The kernel tables of one block of coefficient rows, prepared once per
// coefficient set (defined beside the kernels).
struct RsRowPlan;

class RsGfTables {
 public:
  // SIMD levels recorded from the processor feature query.
  static constexpr int kSimdAvx2 = 6;
  static constexpr int kSimdSsse3 = 2;
  static constexpr int kSimdNone = 8;

  // Shared ownership of the live instance, built on first use.
  static std::shared_ptr<RsGfTables> Acquire();
  // Builds a fresh instance (tables filled, SIMD level recorded).
  static std::shared_ptr<RsGfTables> Build();
  // Drops `tables` under the process-wide mutex, so that the release and a
  // concurrent Acquire never overlap.
  static void Release(std::shared_ptr<RsGfTables>* tables);

  ~RsGfTables();

  uint8_t Exp(int i) const { return exp_[i]; }
  uint8_t Log(uint8_t x) const { return log_[x]; }
  uint8_t Inverse(uint8_t x) const { return inverse_[x]; }
  uint8_t Mul(uint8_t a, uint8_t b) const { return mul_[a][b]; }
  const uint8_t* MulRow(uint8_t c) const { return mul_[c]; }
  // Row c: c * j in octets 0..15, c * (16 * j) in octets 16..31.
  const uint8_t* NibbleRow(uint8_t c) const { return nibble_[c]; }
  int simd_level() const { return simd_level_; }

  // x modulo 255 for the non-negative sums of logarithms.
  static int Modnn(int x) {
    while (x >= 255) {
      x -= 255;
      x = (x >> 8) + (x & 255);
    }
    return x;
  }

 private:
  RsGfTables() = default;

  uint8_t exp_[510] = {};
  uint8_t log_[256] = {};
  uint8_t inverse_[256] = {};
  alignas(32) uint8_t mul_[256][256] = {};
  alignas(32) uint8_t nibble_[256][32] = {};
  int simd_level_ = kSimdNone;
};

// Rows 0..k-1 are the identity; row k + j holds FEC block j's coefficients.
struct RsCodeMatrix {
  int k = 0;
  int n = 0;
  std::vector<uint8_t> rows;  // n x k, row-major
  const uint8_t* Row(int r) const { return rows.data() + r * k; }
};

// The multiply-accumulate kernels dst[i] ^= c * src[i].
enum class RsKernel {
  kOctetTable,      // portable, one product-table lookup per octet
  kNibbleShuffle,   // SSSE3, two 16-entry shuffles per 16 octets
  kNibbleShuffle2,  // AVX2, the same over 32 octets per turn
  kNibbleShuffle4,  // AVX-512BW row passes over 64 octets per turn (single
                    // rows as kNibbleShuffle2)
};

class RsCodec {
 public:
  // The fastest kernel the processor runs (and the system supports).
  RsCodec();
  // A given kernel (tests and benchmarks); falls back to the octet table
  // when the processor lacks it.
  explicit RsCodec(RsKernel kernel);
  ~RsCodec();
  RsCodec(const RsCodec&) = delete;
  RsCodec& operator=(const RsCodec&) = delete;

  // Whether this processor (and, for AVX-512, the system) runs `kernel`.
  static bool KernelSupported(RsKernel kernel);
  RsKernel kernel() const { return kernel_; }
  const RsGfTables& tables() const { return *tables_; }

  // dst[i] ^= c * src[i] for i < len; nothing for c = 0.
  void AddMul(uint8_t* dst, const uint8_t* src, uint8_t c, size_t len) const;

  // dst[0..longest) = sum over j < count of coefficients[j] * sources[j],
  // each source over its own length (zero beyond it).
  void MulSum(uint8_t* dst,
              const uint8_t* const* sources,
              const uint8_t* coefficients,
              const size_t* lengths,
              int count,
              size_t longest) const;

  // The cached matrix for (k, n), built on first request; null unless
  // 0 < k < n <= 256.
  const RsCodeMatrix* GetCodeMatrix(int k, int n);
  std::unique_ptr<RsCodeMatrix> BuildCodeMatrix(int k, int n) const;

  // In-place inverse of the top k x k block of a Vandermonde matrix whose
  // second column holds the points.
  void InvertVandermonde(uint8_t* matrix, int k) const;
  // In-place Gauss-Jordan inverse of a k x k matrix; non-zero when singular
  // or k > 255.
  int InvertMatrix(uint8_t* matrix, int k) const;
  // c (n x m) = a (n x k) * b (k x m).
  void MultiplyMatrices(const uint8_t* a,
                        const uint8_t* b,
                        uint8_t* c,
                        int n,
                        int k,
                        int m) const;

  // Parity of `row` over k sources into out[0..L), L the longest length
  // (1..1460). 0 on success, -1 on refusal.
  int EncodeRow(const RsCodeMatrix* matrix,
                const uint8_t* const* sources,
                const size_t* lengths,
                int row,
                uint8_t* out) const;
  // Parity of rows first_row .. first_row + rows - 1 into outputs[0 ..
  // rows), in one pass over the sources; the same octets as `rows` calls of
  // EncodeRow. 0 on success, -1 on refusal (the refusals of EncodeRow, rows
  // < 1, rows past the matrix, a missing output). The kernel tables of the
  // last kRsPreparedTableSlots coefficient blocks (compared by their
  // coefficients, so a changed or rebuilt matrix is never served stale
  // tables) are kept, so repeated calls with one code skip their set-up.
  // Outputs must not overlap the sources or each other.
  int EncodeRows(const RsCodeMatrix* matrix,
                 const uint8_t* const* sources,
                 const size_t* lengths,
                 int first_row,
                 int rows,
                 uint8_t* const* outputs) const;
  // The same over k 4-octet length words.
  int EncodeLengthRow(const RsCodeMatrix* matrix,
                      const uint32_t* const* words,
                      int width,
                      int row,
                      uint32_t* out) const;

  // Rebuilds `count` missing positions `wanted` (each < k) from k received
  // blocks; rows[j] is the code-matrix row that produced source j. Each
  // output gets L octets (L the longest source); outputs must not overlap
  // the sources or each other. 0 on success, -1 on failure.
  int DecodeBlocks(const RsCodeMatrix* matrix,
                   const uint8_t* const* sources,
                   const size_t* lengths,
                   const int* rows,
                   uint8_t* const* outputs,
                   const int* wanted,
                   int count) const;
  int DecodeLengths(const RsCodeMatrix* matrix,
                    const uint32_t* const* words,
                    const int* rows,
                    uint32_t* const* outputs,
                    const int* wanted,
                    int count) const;

 private:
  using AddMulFn =
      void (*)(const RsGfTables&, uint8_t*, const uint8_t*, uint8_t, size_t);
  using MulSumFn = void (*)(const RsGfTables&,
                            uint8_t*,
                            const uint8_t* const*,
                            const uint8_t*,
                            int,
                            size_t);
  void SelectKernel(RsKernel kernel);
  // MulSum for `rows` contiguous coefficient rows of `count` each, in one
  // pass for up to kRsMaxRowsPerPass rows; `shortest` and `longest` are the
  // extreme source lengths.
  void MulSumRows(uint8_t* const* dst,
                  const uint8_t* const* sources,
                  const uint8_t* coefficients,
                  const size_t* lengths,
                  int count,
                  int rows,
                  size_t shortest,
                  size_t longest) const;
  // The prepared tables of a coefficient block, from the cache or built
  // into the oldest slot.
  const RsRowPlan& PlanFor(const uint8_t* coefficients,
                           int count,
                           int rows) const;
  // Decoding matrix inverse for the received rows; empty on failure.
  std::vector<uint8_t> InvertedDecodingMatrix(const RsCodeMatrix* matrix,
                                              const int* rows) const;

  std::map<uint32_t, std::unique_ptr<RsCodeMatrix>> matrices_;
  std::shared_ptr<RsGfTables> tables_;
  RsKernel kernel_ = RsKernel::kOctetTable;
  AddMulFn add_mul_ = nullptr;
  MulSumFn mul_sum_ = nullptr;
  mutable std::unique_ptr<RsRowPlan> plans_[kRsPreparedTableSlots];
  mutable int last_plan_ = 0;
  mutable int next_plan_ = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_NET_FEC_RS_CODEC_H_
