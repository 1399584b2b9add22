// What the multiple-description encoder tests share: owning pointers for
// encoders and decoders, a signal encoded frame by frame, one frame decoded
// in a given decode mode, and the waveform SNR of a decoded signal.
#ifndef TESTS_CODECS_TARSI_TARSI_MDC_TEST_SUPPORT_H_
#define TESTS_CODECS_TARSI_TARSI_MDC_TEST_SUPPORT_H_

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "codecs/tarsi/src/tarsi_decoder.h"
#include "codecs/tarsi/src/tarsi_encoder.h"
#include "gtest/gtest.h"

namespace tarsi_mdc_test_support {

struct EncoderDeleter {
  void operator()(TarsiEncoder* st) const { tarsi_encoder_destroy(st); }
};
struct DecoderDeleter {
  void operator()(TarsiDecoder* st) const { tarsi_decoder_destroy(st); }
};
using EncoderPtr = std::unique_ptr<TarsiEncoder, EncoderDeleter>;
using DecoderPtr = std::unique_ptr<TarsiDecoder, DecoderDeleter>;

// A mono decoder at `fs`.
inline DecoderPtr NewDecoder(int fs) {
  int err = 1;
  DecoderPtr d(tarsi_decoder_create(fs, 1, &err));
  EXPECT_EQ(err, TARSI_OK);
  return d;
}

// The packets of `in` encoded `frame` samples at a time; stops at the first
// failed frame (which fails the test).
inline std::vector<std::vector<uint8_t>>
EncodeAll(TarsiEncoder* st, const std::vector<int16_t>& in, int frame) {
  std::vector<std::vector<uint8_t>> packets;
  for (size_t pos = 0; pos + frame <= in.size(); pos += frame) {
    uint8_t out[1500];
    int32_t lengths[TARSI_ENC_LENGTHS];
    const int32_t len =
        tarsi_encode(st, in.data() + pos, frame, out, lengths, sizeof(out));
    EXPECT_GT(len, 1) << "frame " << packets.size();
    if (len <= 0)
      break;
    packets.emplace_back(out, out + len);
  }
  return packets;
}

// SNR in dB of `out`, shifted back by `delay` samples, against `in` over
// the samples [from, to).
inline double Snr(const std::vector<int16_t>& in,
                  const std::vector<int16_t>& out,
                  int delay,
                  int from,
                  int to) {
  double s = 0, e = 0;
  for (int i = from; i < to && i + delay < static_cast<int>(out.size()); i++) {
    const double a = in[i], b = out[i + delay];
    s += a * a;
    e += (a - b) * (a - b);
  }
  return 10 * std::log10(s / (e + 1));
}

// Decodes frame k of `frame` samples: TARSI_DECODE_BOTH from packets k and
// k + 1, TARSI_DECODE_CURRENT from packet k, TARSI_DECODE_NEXT from the
// delayed description in packet k + 1.
inline int DecodeFrame(TarsiDecoder* dec,
                       const std::vector<std::vector<uint8_t>>& packets,
                       size_t k,
                       int mode,
                       int16_t* pcm,
                       int frame) {
  std::vector<uint8_t> buf;
  int32_t lengths[6] = {0, 0, 0, 0, 0, 0};
  if (mode == TARSI_DECODE_NEXT) {
    buf = packets[k + 1];
    lengths[0] = static_cast<int32_t>(buf.size());
  } else {
    buf = packets[k];
    lengths[0] = static_cast<int32_t>(buf.size());
    if (mode == TARSI_DECODE_BOTH) {
      buf.insert(buf.end(), packets[k + 1].begin(), packets[k + 1].end());
      lengths[1] = static_cast<int32_t>(packets[k + 1].size());
    }
  }
  return tarsi_decode(dec, buf.data(), static_cast<int32_t>(buf.size()), pcm,
                      frame, 0, lengths, mode);
}

// Lost frames decoded two ways (recovered from another packet and
// concealed) against the frame decoded whole: the SNR of each.
class LostFrameErrors {
 public:
  void Add(const std::vector<int16_t>& whole,
           const std::vector<int16_t>& recovered,
           const std::vector<int16_t>& concealed) {
    for (size_t i = 0; i < whole.size(); i++) {
      const double w = whole[i];
      signal_ += w * w;
      recovered_ += (recovered[i] - w) * (recovered[i] - w);
      concealed_ += (concealed[i] - w) * (concealed[i] - w);
    }
  }
  double RecoveredSnr() const {
    return 10 * std::log10(signal_ / (recovered_ + 1));
  }
  double ConcealedSnr() const {
    return 10 * std::log10(signal_ / (concealed_ + 1));
  }

 private:
  double signal_ = 0;
  double recovered_ = 0;
  double concealed_ = 0;
};

}  // namespace tarsi_mdc_test_support

#endif  // TESTS_CODECS_TARSI_TARSI_MDC_TEST_SUPPORT_H_
