// Helpers of the end-to-end call tests and benchmarks: the audio fixtures,
// RTP packets as the service's tap sees them, the local Opus decode of the
// sent packets, and the comparisons of received audio (alignment by
// cross-correlation, SNR, segmental SNR, block-wise equality).
#ifndef TESTS_E2E_CALL_SUPPORT_H_
#define TESTS_E2E_CALL_SUPPORT_H_

#include <opus/opus.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace e2e {
namespace call_support {

// 16-bit PCM of a WAV file: its samples (interleaved), rate and channels.
struct Wav {
  std::vector<int16_t> samples;
  int sample_rate = 0;
  int channels = 0;
};

inline uint32_t Le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline uint16_t Le16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Reads a PCM WAV file (16-bit); false for anything else.
inline bool ReadWav(const std::string& path, Wav* wav) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file)
    return false;
  std::vector<unsigned char> octets;
  unsigned char buffer[65536];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
    octets.insert(octets.end(), buffer, buffer + n);
  std::fclose(file);
  if (octets.size() < 12 || std::memcmp(octets.data(), "RIFF", 4) != 0 ||
      std::memcmp(octets.data() + 8, "WAVE", 4) != 0)
    return false;
  size_t at = 12;
  bool format_ok = false;
  while (at + 8 <= octets.size()) {
    const uint32_t size = Le32(&octets[at + 4]);
    const size_t body = at + 8;
    if (body + size > octets.size())
      return false;
    if (std::memcmp(&octets[at], "fmt ", 4) == 0 && size >= 16) {
      format_ok = Le16(&octets[body]) == 1 && Le16(&octets[body + 14]) == 16;
      wav->channels = Le16(&octets[body + 2]);
      wav->sample_rate = static_cast<int>(Le32(&octets[body + 4]));
    } else if (std::memcmp(&octets[at], "data", 4) == 0 && format_ok) {
      wav->samples.resize(size / 2);
      for (size_t i = 0; i < wav->samples.size(); ++i)
        wav->samples[i] = static_cast<int16_t>(Le16(&octets[body + 2 * i]));
      return wav->channels > 0 && wav->sample_rate > 0;
    }
    at = body + size + (size & 1);
  }
  return false;
}

// One RTP packet: header fields and payload.
struct RtpPacket {
  uint8_t payload_type = 0;
  uint16_t sequence = 0;
  uint32_t timestamp = 0;
  uint32_t ssrc = 0;
  std::vector<uint8_t> payload;
};

// Reads an RTP packet (version 2, CSRCs, header extension, padding); false
// when it is not one.
inline bool ParseRtp(const char* data, size_t size, RtpPacket* packet) {
  const auto* p = reinterpret_cast<const uint8_t*>(data);
  if (size < 12 || (p[0] >> 6) != 2)
    return false;
  size_t header = 12 + 4 * (p[0] & 0x0F);
  if (header > size)
    return false;
  if (p[0] & 0x10) {
    if (header + 4 > size)
      return false;
    const size_t words = (p[header + 2] << 8) | p[header + 3];
    header += 4 + 4 * words;
    if (header > size)
      return false;
  }
  size_t end = size;
  if (p[0] & 0x20) {
    const uint8_t padding = p[size - 1];
    if (padding == 0 || header + padding > size)
      return false;
    end -= padding;
  }
  packet->payload_type = p[1] & 0x7F;
  packet->sequence = static_cast<uint16_t>((p[2] << 8) | p[3]);
  packet->timestamp =
      (static_cast<uint32_t>(p[4]) << 24) | (p[5] << 16) | (p[6] << 8) | p[7];
  packet->ssrc =
      (static_cast<uint32_t>(p[8]) << 24) | (p[9] << 16) | (p[10] << 8) | p[11];
  packet->payload.assign(p + header, p + end);
  return true;
}

// Decodes Opus payloads in sequence order at 48 kHz mono, as a receiver
// with no loss does; a sequence gap is concealed by the decoder.
inline std::vector<int16_t> DecodeOpusInOrder(
    const std::map<int64_t, std::vector<uint8_t>>& payloads_by_sequence) {
  std::vector<int16_t> out;
  int error = 0;
  OpusDecoder* decoder = opus_decoder_create(48000, 1, &error);
  if (!decoder || error != OPUS_OK)
    return out;
  std::vector<int16_t> block(5760);
  int64_t expected =
      payloads_by_sequence.empty() ? 0 : payloads_by_sequence.begin()->first;
  int last_frame = 960;
  for (const auto& entry : payloads_by_sequence) {
    for (; expected < entry.first; ++expected) {
      const int n =
          opus_decode(decoder, nullptr, 0, block.data(), last_frame, 0);
      if (n > 0)
        out.insert(out.end(), block.begin(), block.begin() + n);
    }
    const int n = opus_decode(decoder, entry.second.data(),
                              static_cast<opus_int32>(entry.second.size()),
                              block.data(), static_cast<int>(block.size()), 0);
    if (n > 0) {
      out.insert(out.end(), block.begin(), block.begin() + n);
      last_frame = n;
    }
    expected = entry.first + 1;
  }
  opus_decoder_destroy(decoder);
  return out;
}

// The shift of `b` against `a` (b[i + shift] matches a[i]) in
// [min_shift, max_shift] with the largest normalised cross-correlation
// over `length` samples of `a` from `a_begin`; the correlation in `score`.
inline int64_t BestShift(const std::vector<int16_t>& a,
                         size_t a_begin,
                         size_t length,
                         const std::vector<int16_t>& b,
                         int64_t min_shift,
                         int64_t max_shift,
                         double* score) {
  double best = -2;
  int64_t best_shift = 0;
  double energy_a = 0;
  for (size_t i = 0; i < length && a_begin + i < a.size(); ++i)
    energy_a += static_cast<double>(a[a_begin + i]) * a[a_begin + i];
  for (int64_t shift = min_shift; shift <= max_shift; ++shift) {
    double dot = 0;
    double energy_b = 0;
    for (size_t i = 0; i < length; ++i) {
      const int64_t ia = static_cast<int64_t>(a_begin + i);
      const int64_t ib = ia + shift;
      if (ia >= static_cast<int64_t>(a.size()) || ib < 0 ||
          ib >= static_cast<int64_t>(b.size()))
        continue;
      dot += static_cast<double>(a[ia]) * b[ib];
      energy_b += static_cast<double>(b[ib]) * b[ib];
    }
    const double norm = std::sqrt(energy_a * energy_b);
    const double c = norm > 0 ? dot / norm : 0;
    if (c > best) {
      best = c;
      best_shift = shift;
    }
  }
  if (score)
    *score = best;
  return best_shift;
}

// SNR in dB of `test` against `reference` over the overlap of
// reference[i] with test[i + shift].
inline double SnrDb(const std::vector<int16_t>& reference,
                    const std::vector<int16_t>& test,
                    int64_t shift,
                    size_t begin,
                    size_t end) {
  double signal = 0;
  double noise = 0;
  for (size_t i = begin; i < end && i < reference.size(); ++i) {
    const int64_t j = static_cast<int64_t>(i) + shift;
    if (j < 0 || j >= static_cast<int64_t>(test.size()))
      continue;
    const double r = reference[i];
    const double d = r - test[j];
    signal += r * r;
    noise += d * d;
  }
  if (noise <= 0)
    return 99;
  return 10 * std::log10(signal / noise);
}

// Adds the SNRs in dB of the 20 ms segments of reference[begin, end) against
// test[i + shift], each clamped to [-10, 35] dB, to `sum` and counts them in
// `count`; segments below about -50 dBFS RMS carry nothing to judge and are
// left out, as are segments that test does not cover.
inline void AddSegmentSnrs(const std::vector<int16_t>& reference,
                           const std::vector<int16_t>& test,
                           int64_t shift,
                           size_t begin,
                           size_t end,
                           double* sum,
                           int* count,
                           size_t segment = 960) {
  for (size_t s = begin; s + segment <= end && s + segment <= reference.size();
       s += segment) {
    double signal = 0;
    double noise = 0;
    bool inside = true;
    for (size_t i = s; i < s + segment; ++i) {
      const int64_t j = static_cast<int64_t>(i) + shift;
      if (j < 0 || j >= static_cast<int64_t>(test.size())) {
        inside = false;
        break;
      }
      const double r = reference[i];
      const double d = r - test[j];
      signal += r * r;
      noise += d * d;
    }
    if (!inside || signal / segment < 100.0 * 100.0)
      continue;
    double snr = noise <= 0 ? 35 : 10 * std::log10(signal / noise);
    snr = std::min(35.0, std::max(-10.0, snr));
    *sum += snr;
    ++*count;
  }
}

// Segmental SNR in dB (the mean of AddSegmentSnrs); -10 without a segment.
inline double SegmentalSnrDb(const std::vector<int16_t>& reference,
                             const std::vector<int16_t>& test,
                             int64_t shift,
                             size_t begin,
                             size_t end) {
  double sum = 0;
  int count = 0;
  AddSegmentSnrs(reference, test, shift, begin, end, &sum, &count);
  return count > 0 ? sum / count : -10;
}

// The signal averaged over blocks of `factor` samples.
inline std::vector<int16_t> Decimate(const std::vector<int16_t>& in,
                                     size_t factor) {
  std::vector<int16_t> out(in.size() / factor);
  for (size_t i = 0; i < out.size(); ++i) {
    int32_t sum = 0;
    for (size_t k = 0; k < factor; ++k)
      sum += in[i * factor + k];
    out[i] = static_cast<int16_t>(sum / static_cast<int32_t>(factor));
  }
  return out;
}

// BestShift over a wide range: first on both signals decimated by 8, then
// at full rate within 16 samples of that.
inline int64_t AlignCoarseFine(const std::vector<int16_t>& a,
                               size_t a_begin,
                               size_t length,
                               const std::vector<int16_t>& b,
                               int64_t min_shift,
                               int64_t max_shift,
                               double* score) {
  constexpr size_t kFactor = 8;
  const std::vector<int16_t> coarse_a = Decimate(a, kFactor);
  const std::vector<int16_t> coarse_b = Decimate(b, kFactor);
  const int64_t coarse =
      BestShift(coarse_a, a_begin / kFactor, length / kFactor, coarse_b,
                min_shift / static_cast<int64_t>(kFactor),
                max_shift / static_cast<int64_t>(kFactor), nullptr);
  const int64_t centre = coarse * static_cast<int64_t>(kFactor);
  return BestShift(
      a, a_begin, length, b,
      std::max(min_shift, centre - 2 * static_cast<int64_t>(kFactor)),
      std::min(max_shift, centre + 2 * static_cast<int64_t>(kFactor)), score);
}

// Segmental SNR of `received` against `source` where the alignment may move
// (a jitter buffer stretches and shrinks its playout): the received signal
// is cut into windows of `window` samples, each aligned again within
// `search` samples of the previous window's shift, and the 20 ms segments
// of all windows are averaged as by SegmentalSnrDb. `shift` maps
// received[i] to source[i + shift] at `begin`.
inline double PiecewiseSegmentalSnrDb(const std::vector<int16_t>& source,
                                      const std::vector<int16_t>& received,
                                      int64_t shift,
                                      size_t begin,
                                      size_t end,
                                      size_t window = 9600,
                                      int64_t search = 960) {
  double sum = 0;
  int count = 0;
  for (size_t w = begin; w + window <= end && w + window <= received.size();
       w += window) {
    double score = 0;
    const int64_t local = BestShift(received, w, window, source, shift - search,
                                    shift + search, &score);
    if (score > 0.5)
      shift = local;
    // The segments read source[i] against received[i - shift].
    const int64_t from = static_cast<int64_t>(w) + shift;
    if (from < 0)
      continue;
    AddSegmentSnrs(source, received, -shift, static_cast<size_t>(from),
                   static_cast<size_t>(from) + window, &sum, &count);
  }
  return count > 0 ? sum / count : -10;
}

// Aligns one second of `received` with the local decode `local` of the
// sent packets, trying the seconds from 1 s to 3 s in (past the decoder's
// first frames): a second in which the jitter buffer stretched, shrank or
// concealed matches nowhere, so the best of them is taken. Gives the shift,
// the second's first sample in `probe` and its correlation in `score`.
inline int64_t AlignWithLocalDecode(const std::vector<int16_t>& received,
                                    const std::vector<int16_t>& local,
                                    int rate,
                                    size_t* probe,
                                    double* score) {
  int64_t best_shift = 0;
  *score = -1;
  *probe = static_cast<size_t>(rate);
  for (int second = 1; second <= 3; ++second) {
    const size_t begin = static_cast<size_t>(second) * rate;
    if (begin + rate > received.size())
      break;
    double here = 0;
    const int64_t shift = AlignCoarseFine(
        received, begin, rate, local, -static_cast<int64_t>(begin),
        static_cast<int64_t>(local.size()), &here);
    if (here > *score) {
      *score = here;
      *probe = begin;
      best_shift = shift;
    }
  }
  return best_shift;
}

// Segmental SNR in dB of `received` against the pushed `source` as the
// jitter buffer played it: aligned from the best of the seconds 1 to 3 s in
// (on a loaded machine the playout may be stretching or shrinking in any
// one of them, and an alignment taken there follows nothing after it), then
// aligned again every 100 ms within 20 ms (PiecewiseSegmentalSnrDb). The
// correlation of the first alignment goes to `score`.
inline double PlayedSegmentalSnrDb(const std::vector<int16_t>& source,
                                   const std::vector<int16_t>& received,
                                   int rate,
                                   double* score) {
  size_t probe = 0;
  const int64_t shift =
      AlignWithLocalDecode(received, source, rate, &probe, score);
  return PiecewiseSegmentalSnrDb(source, received, shift, probe,
                                 received.size(), rate / 10, rate / 50);
}

// Blocks of 20 ms at 48 kHz of received audio matched against a local
// decode of the sent packets.
struct BlockMatch {
  int blocks = 0;
  int equal = 0;
  // Blocks equal only at a new alignment.
  int realigned = 0;
};

// From sample `from` of `received` on, in blocks of 960 samples: each is
// equal within rounding (1) to `local` at the current alignment (`shift`
// samples on), or at a new one within 40 ms of it, which then holds (the
// jitter buffer stretches or shrinks its playout when packets come early
// or late, and conceals a packet that comes too late; the blocks it
// changed, and those decoded while the decoder's state still differs
// after a concealment, match nowhere). Stops where `local` ends.
inline BlockMatch MatchBlocks(const std::vector<int16_t>& received,
                              const std::vector<int16_t>& local,
                              size_t from,
                              int64_t shift) {
  constexpr size_t kBlock = 960;
  auto max_difference = [&](size_t b, int64_t at) {
    int worst = 0;
    for (size_t i = 0; i < kBlock && worst <= 1; ++i)
      worst = std::max(worst, std::abs(received[b + i] - local[at + i]));
    return worst;
  };
  const auto local_size = static_cast<int64_t>(local.size());
  BlockMatch match;
  int64_t current = shift;
  for (size_t b = from; b + kBlock <= received.size(); b += kBlock) {
    const int64_t at = static_cast<int64_t>(b) + current;
    if (at < 0 || at + static_cast<int64_t>(kBlock) > local_size)
      break;
    ++match.blocks;
    if (max_difference(b, at) <= 1) {
      ++match.equal;
      continue;
    }
    for (int64_t d = -2 * static_cast<int64_t>(kBlock);
         d <= 2 * static_cast<int64_t>(kBlock); ++d) {
      const int64_t moved = at + d;
      if (d == 0 || moved < 0 ||
          moved + static_cast<int64_t>(kBlock) > local_size)
        continue;
      if (max_difference(b, moved) <= 1) {
        ++match.equal;
        ++match.realigned;
        current += d;
        break;
      }
    }
  }
  return match;
}

// The received audio against the pushed source, from sample `from` of
// `received` on: aligned by cross-correlation (its score in `correlation`),
// then the SNR and the segmental SNR (dB).
struct SourceComparison {
  double correlation = 0;
  double snr_db = 0;
  double segmental_snr_db = 0;
};
inline SourceComparison CompareWithSource(const std::vector<int16_t>& source,
                                          const std::vector<int16_t>& received,
                                          size_t from,
                                          int rate) {
  SourceComparison result;
  const int64_t shift =
      AlignCoarseFine(received, from, rate, source, 0,
                      static_cast<int64_t>(source.size()), &result.correlation);
  const auto begin = static_cast<size_t>(static_cast<int64_t>(from) + shift);
  const auto end =
      static_cast<size_t>(static_cast<int64_t>(received.size()) + shift);
  result.snr_db = SnrDb(source, received, -shift, begin, end);
  result.segmental_snr_db =
      SegmentalSnrDb(source, received, -shift, begin, end);
  return result;
}

}  // namespace call_support
}  // namespace e2e

#endif  // TESTS_E2E_CALL_SUPPORT_H_
