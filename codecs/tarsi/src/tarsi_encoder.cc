#include "codecs/tarsi/src/tarsi_encoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codecs/tarsi/celt/cpu_support.h"
#include "codecs/tarsi/celt/entenc.h"
#include "codecs/tarsi/celt/mathops.h"

namespace tarsi_encoder {

// Bandwidth thresholds (threshold, hysteresis) per step NB-MB, MB-WB,
// WB-SWB and SWB-FB, for speech and for music.
const int32_t kVoiceBandwidthThresholds[8] = {9000,  700,  9000,  700,
                                              13500, 1000, 14000, 2000};
const int32_t kMusicBandwidthThresholds[8] = {9000,  700,  9000,  700,
                                              11000, 1000, 12000, 2000};
const int32_t kStereoVoiceThreshold = 19000;
const int32_t kStereoMusicThreshold = 17000;
const int kMaxPacketOctets = 1276;

int Align8(int size) {
  return (size + 7) & ~7;
}

int HeaderSize() {
  return Align8(static_cast<int>(sizeof(TarsiEncoder)));
}

CeltEncoder* Celt(TarsiEncoder* st) {
  return reinterpret_cast<CeltEncoder*>(reinterpret_cast<char*>(st) +
                                        st->celt_enc_offset);
}

tarsi_silk::SilkEncoder* Silk(TarsiEncoder* st) {
  return reinterpret_cast<tarsi_silk::SilkEncoder*>(
      reinterpret_cast<char*>(st) + st->silk_enc_offset);
}

int32_t UserBitrateToBitrate(const TarsiEncoder* st,
                             int frame_size,
                             int max_data_bytes) {
  if (frame_size == 0)
    frame_size = st->Fs / 400;
  if (st->user_bitrate_bps == TARSI_AUTO)
    return 60 * st->Fs / frame_size + st->Fs * st->channels;
  if (st->user_bitrate_bps == TARSI_BITRATE_MAX)
    return max_data_bytes * 8 * st->Fs / frame_size;
  return st->user_bitrate_bps;
}

// The rate a frame is worth once frame overhead, CBR, complexity and loss
// are taken into account (mode 0: not decided yet).
int32_t ComputeEquivRate(int32_t bitrate,
                         int channels,
                         int frame_rate,
                         int vbr,
                         int mode,
                         int complexity,
                         int loss) {
  int32_t equiv = bitrate;
  if (frame_rate > 50)
    equiv -= (40 * channels + 20) * (frame_rate - 50);
  if (!vbr)
    equiv -= equiv / 12;
  equiv = equiv * (90 + complexity) / 100;
  if (mode == TARSI_MODE_SILK_ONLY || mode == TARSI_MODE_HYBRID) {
    if (complexity < 2)
      equiv = equiv * 4 / 5;
    equiv -= equiv * loss / (6 * loss + 10);
  } else if (mode == TARSI_MODE_CELT_ONLY) {
    if (complexity < 5)
      equiv = equiv * 9 / 10;
  } else {
    equiv -= equiv * loss / (12 * loss + 20);
  }
  return equiv;
}

// Two first-order high-pass stages that remove DC and rumble below
// cutoff_hz. Two equal stages with the coefficient 4 * cutoff_hz / fs
// together fall by 3 dB at cutoff_hz; the coefficient is the power of two
// nearest to it, 2^-round(log2(fs / (4 * cutoff_hz))), which
// floor(log2(fs / (3 * cutoff_hz))) gives for every supported rate. (The
// floor of log2(fs / (4 * cutoff_hz)) doubled the coefficient at 12, 24
// and 48 kHz: the stages then cut at twice the frequency and turned low
// tones by twice the phase.)
void DcReject(const int16_t* in,
              int32_t cutoff_hz,
              int16_t* out,
              int32_t* hp_mem,
              int len,
              int channels,
              int32_t fs) {
  const int shift = celt_ilog2(fs / (cutoff_hz * 3));
  for (int c = 0; c < channels; c++) {
    for (int i = 0; i < len; i++) {
      const int32_t x = static_cast<int32_t>(in[channels * i + c]) * 16384;
      const int32_t tmp = x - hp_mem[2 * c];
      hp_mem[2 * c] += (x - hp_mem[2 * c] + ((1 << shift) >> 1)) >> shift;
      const int32_t y = tmp - hp_mem[2 * c + 1];
      hp_mem[2 * c + 1] +=
          (tmp - hp_mem[2 * c + 1] + ((1 << shift) >> 1)) >> shift;
      int32_t v = (y + 8192) >> 14;
      v = std::max(-32767, std::min(32767, v));
      out[channels * i + c] = static_cast<int16_t>(v);
    }
  }
}

// Frame size actually coded: the caller's, or the fixed duration the
// variable-duration setting names; -1 when it is not a valid duration.
int FrameSizeSelect(int32_t frame_size, int variable_duration, int32_t fs) {
  if (frame_size < fs / 400)
    return -1;
  int32_t new_size;
  if (variable_duration == 5000) {
    new_size = frame_size;
  } else if (variable_duration >= 5001 && variable_duration <= 5009) {
    if (variable_duration <= 5005)
      new_size = (fs / 400) << (variable_duration - 5001);
    else
      new_size = (variable_duration - 5001 - 2) * fs / 50;
  } else {
    return -1;
  }
  if (new_size > frame_size)
    return -1;
  if (400 * new_size != fs && 200 * new_size != fs && 100 * new_size != fs &&
      50 * new_size != fs && 25 * new_size != fs && 50 * new_size != 3 * fs &&
      50 * new_size != 4 * fs && 50 * new_size != 5 * fs &&
      50 * new_size != 6 * fs)
    return -1;
  return new_size;
}

// The side packet of a plain frame: the application side data, or one
// empty toh octet.
void WritePlainSide(const TarsiEncoder* st, uint8_t* side, int32_t* lengths) {
  side[0] = 0;
  lengths[1] = 1;
  if (st->ext_data.present && !st->in_multiframe) {
    side[0] = 2;
    side[1] = static_cast<uint8_t>(st->ext_data.length);
    memcpy(side + 2, st->ext_data.data, st->ext_data.length);
    lengths[1] = st->ext_data.length + 2;
  }
}

// A multi-frame call codes every sub-frame with the packet's mode and
// bandwidth and its channel count (a pending stereo-to-mono fold continues
// in the sub-frames). The caller's forced settings come back with Restore,
// or when the scope ends on any other path.
class MultiframeSettings {
 public:
  explicit MultiframeSettings(TarsiEncoder* st)
      : st_(st),
        mode_(st->user_forced_mode),
        bandwidth_(st->user_bandwidth),
        channels_(st->force_channels) {
    st->user_forced_mode = st->mode;
    st->user_bandwidth = st->bandwidth;
    if (st->silk_mode.control.toMono) {
      st->force_channels = 1;
    } else {
      st->prev_channels = st->stream_channels;
      st->force_channels = st->stream_channels;
    }
  }
  ~MultiframeSettings() { Restore(); }
  MultiframeSettings(const MultiframeSettings&) = delete;
  MultiframeSettings& operator=(const MultiframeSettings&) = delete;

  void Restore() {
    if (!st_)
      return;
    st_->user_forced_mode = mode_;
    st_->user_bandwidth = bandwidth_;
    st_->force_channels = channels_;
    st_ = nullptr;
  }

 private:
  TarsiEncoder* st_;
  const int mode_;
  const int bandwidth_;
  const int channels_;
};

// What one multi-frame packet may take: the output size, or the constant
// rate's size of the whole packet when that is smaller; each sub-frame's
// slot is its share after the multi-frame header plus `slot_extra` octets,
// at most one frame's largest size.
struct MultiframeBudget {
  int32_t repacketize_len;
  int bytes_per_frame;
};

MultiframeBudget ComputeMultiframeBudget(const TarsiEncoder* st,
                                         int nb_frames,
                                         int frame_size,
                                         int32_t out_data_bytes,
                                         int max_header_bytes,
                                         int slot_extra) {
  MultiframeBudget budget;
  budget.repacketize_len = out_data_bytes;
  if (!st->use_vbr) {
    const int32_t cbr_bytes =
        3 * st->bitrate_bps / (3 * 8 * st->Fs / (frame_size * nb_frames));
    budget.repacketize_len = std::min(cbr_bytes, out_data_bytes);
  }
  budget.bytes_per_frame = std::min(
      kMaxPacketOctets,
      slot_extra + (budget.repacketize_len - max_header_bytes) / nb_frames);
  return budget;
}

// Frames longer than one CELT frame go out as several 20 ms frames of one
// packet: each is encoded on its own and the repacketizer joins them.
int32_t EncodeMultiframe(TarsiEncoder* st,
                         const int16_t* pcm,
                         int nb_frames,
                         int enc_frame_size,
                         uint8_t* data,
                         int32_t out_data_bytes,
                         int lsb_depth,
                         uint8_t* side,
                         int to_celt) {
  MultiframeSettings settings(st);
  const MultiframeBudget budget =
      ComputeMultiframeBudget(st, nb_frames, enc_frame_size, out_data_bytes,
                              nb_frames == 2 ? 3 : 2 + (nb_frames - 1) * 2, 1);
  const int32_t repacketize_len = budget.repacketize_len;
  const int bytes_per_frame = budget.bytes_per_frame;
  if (bytes_per_frame < 1)
    return TARSI_INTERNAL_ERROR;
  st->mdc_settings.fec_offset_request = -1;
  uint8_t* tmp_data =
      static_cast<uint8_t*>(malloc(nb_frames * bytes_per_frame + 1));
  int32_t ret = TARSI_INTERNAL_ERROR;
  TarsiRepacketizer rp;
  tarsi_repacketizer_init(&rp);
  int i = 0;
  for (; tmp_data && i < nb_frames; i++) {
    int32_t sub_lengths[TARSI_ENC_LENGTHS] = {0};
    // A switch to CELT happens in the last frame of the packet.
    if (to_celt && i == nb_frames - 1)
      st->user_forced_mode = TARSI_MODE_CELT_ONLY;
    const int32_t len =
        tarsi_encode_native(st, pcm + i * st->channels * enc_frame_size,
                            enc_frame_size, tmp_data + i * bytes_per_frame,
                            bytes_per_frame, lsb_depth, sub_lengths, side);
    if (len < 0 ||
        tarsi_repacketizer_cat(&rp, tmp_data + i * bytes_per_frame, len) < 0)
      break;
    st->mf_index++;
  }
  if (tmp_data && i == nb_frames) {
    ret =
        tarsi_repacketizer_out_range(&rp, 0, nb_frames, data, repacketize_len);
    if (ret > 0 && !st->use_vbr && ret < repacketize_len) {
      ret = tarsi_packet_pad(data, ret, repacketize_len) == TARSI_OK
                ? repacketize_len
                : TARSI_INTERNAL_ERROR;
    }
    if (ret < 0)
      ret = TARSI_INTERNAL_ERROR;
  }
  free(tmp_data);
  return ret;
}

// Keeps the newest encoder_buffer input samples for the next call.
void KeepDelay(TarsiEncoder* st,
               const int16_t* pcm_buf,
               int frame_size,
               int total_buffer) {
  const int C = st->channels;
  const int keep = st->encoder_buffer - frame_size - total_buffer;
  if (keep > 0) {
    memmove(st->delay_buffer, &st->delay_buffer[C * frame_size],
            sizeof(int16_t) * keep * C);
    memcpy(&st->delay_buffer[keep * C], pcm_buf,
           sizeof(int16_t) * (frame_size + total_buffer) * C);
  } else {
    memcpy(st->delay_buffer,
           &pcm_buf[(frame_size + total_buffer - st->encoder_buffer) * C],
           sizeof(int16_t) * st->encoder_buffer * C);
  }
}

// In-band FEC decision: LBRR is coded when the equivalent rate clears the
// bandwidth's threshold (lower with more loss). Above 5 % loss the
// bandwidth is lowered until it does; when no bandwidth allows it, the
// bandwidth stays and no LBRR is coded.
int DecideFec(int use_inband_fec,
              int loss_perc,
              int last_fec,
              int mode,
              int* bandwidth,
              int32_t rate) {
  static const int32_t kFecThresholds[10] = {12000, 1000,  14000, 1000,  16000,
                                             1000,  20000, 1000,  22000, 1000};
  if (!use_inband_fec || loss_perc == 0 || mode == TARSI_MODE_CELT_ONLY)
    return 0;
  const int orig_bandwidth = *bandwidth;
  for (;;) {
    const int idx = 2 * (*bandwidth - TARSI_BANDWIDTH_NARROWBAND);
    int32_t threshold = kFecThresholds[idx];
    const int32_t hysteresis = kFecThresholds[idx + 1];
    if (last_fec == 1)
      threshold -= hysteresis;
    if (last_fec == 0)
      threshold += hysteresis;
    // threshold x (125 - min(loss, 25)) / 100, in Q16 as SILK computes it.
    threshold = static_cast<int32_t>(
        (static_cast<int64_t>(threshold * (125 - std::min(loss_perc, 25))) *
         655) >>
        16);
    if (rate > threshold)
      return 1;
    if (loss_perc <= 5)
      return 0;
    if (*bandwidth > TARSI_BANDWIDTH_NARROWBAND)
      (*bandwidth)--;
    else
      break;
  }
  *bandwidth = orig_bandwidth;
  return 0;
}

// Octets of the 5 ms CELT bridge at a mode switch: the frame's rate
// raised to 5 ms frames and by half again, capped by what the buffer
// allows; 0 when too few octets make it worthwhile.
int32_t ComputeRedundancyBytes(int32_t max_data_bytes,
                               int32_t bitrate_bps,
                               int frame_rate,
                               int channels) {
  const int base_bits = 40 * channels + 20;
  int32_t redundancy_rate = bitrate_bps + base_bits * (200 - frame_rate);
  redundancy_rate = 3 * redundancy_rate / 2;
  int32_t redundancy_bytes = redundancy_rate / 1600;
  const int32_t available_bits = max_data_bytes * 8 - 2 * base_bits;
  const int32_t cap =
      (available_bits * 240 / (240 + 48000 / frame_rate) + base_bits) / 8;
  redundancy_bytes = std::min(redundancy_bytes, cap);
  if (redundancy_bytes > 4 + 8 * channels)
    return std::min<int32_t>(257, redundancy_bytes);
  return 0;
}

// SILK's share of a hybrid frame's rate, interpolated per channel in a
// table of total rates (without and with LBRR); half of anything above
// the table's end goes to SILK.
int32_t SilkRateForHybrid(int32_t rate,
                          int bandwidth,
                          int frame20ms,
                          int vbr,
                          int fec,
                          int channels) {
  static const int32_t kRateTable[7][5] = {{0, 0, 0, 0, 0},
                                           {12000, 10000, 10000, 11000, 11000},
                                           {16000, 13500, 13500, 15000, 15000},
                                           {20000, 16000, 16000, 18000, 18000},
                                           {24000, 18000, 18000, 21000, 21000},
                                           {32000, 22000, 22000, 28000, 28000},
                                           {64000, 38000, 38000, 50000, 50000}};
  const int n = 7;
  rate /= channels;
  const int entry = 1 + frame20ms + 2 * fec;
  int i = 1;
  for (; i < n; i++) {
    if (kRateTable[i][0] > rate)
      break;
  }
  int32_t silk_rate;
  if (i == n) {
    silk_rate = kRateTable[i - 1][entry] + (rate - kRateTable[i - 1][0]) / 2;
  } else {
    const int32_t lo = kRateTable[i - 1][entry];
    const int32_t hi = kRateTable[i][entry];
    const int32_t x0 = kRateTable[i - 1][0];
    const int32_t x1 = kRateTable[i][0];
    silk_rate = (lo * (x1 - rate) + hi * (rate - x0)) / (x1 - x0);
  }
  if (!vbr)
    silk_rate += 100;
  if (bandwidth == TARSI_BANDWIDTH_SUPERWIDEBAND)
    silk_rate += 300;
  silk_rate *= channels;
  if (channels == 2 && rate >= 12000)
    silk_rate -= 1000;
  return silk_rate;
}

// Width of the stereo image (Q15) from the inter-channel correlation and
// loudness difference, smoothed over about a second and followed by a
// slowly decaying peak; 0 for a mono-like signal.
int16_t ComputeStereoWidth(TarsiEncoder* st,
                           const int16_t* pcm,
                           int frame_size,
                           int32_t fs) {
  const int frame_rate = fs / frame_size;
  const int32_t short_alpha = 32767 - (25 * 32767) / std::max(50, frame_rate);
  int32_t xx = 0;
  int32_t xy = 0;
  int32_t yy = 0;
  // Four samples at a time; 2.5 ms at 12 kHz drops its last two.
  for (int i = 0; i < frame_size - 3; i += 4) {
    int32_t pxx = 0;
    int32_t pxy = 0;
    int32_t pyy = 0;
    for (int j = 0; j < 4; j++) {
      const int32_t x = pcm[2 * (i + j)];
      const int32_t y = pcm[2 * (i + j) + 1];
      pxx += (x * x) >> 2;
      pxy += (x * y) >> 2;
      pyy += (y * y) >> 2;
    }
    xx += pxx >> 10;
    xy += pxy >> 10;
    yy += pyy >> 10;
  }
  auto smooth = [short_alpha](int32_t* mem, int32_t v) {
    *mem += static_cast<int32_t>(
        (static_cast<int64_t>(short_alpha) * (v - *mem)) >> 15);
    *mem = std::max(0, *mem);
  };
  smooth(&st->width_xx, xx);
  smooth(&st->width_xy, xy);
  smooth(&st->width_yy, yy);
  if (std::max(st->width_xx, st->width_yy) > 210) {
    const int32_t sqrt_xx = sqrt32(st->width_xx);
    const int32_t sqrt_yy = sqrt32(st->width_yy);
    const int32_t qrrt_xx = sqrt32(sqrt_xx);
    const int32_t qrrt_yy = sqrt32(sqrt_yy);
    st->width_xy = std::min(st->width_xy, sqrt_xx * sqrt_yy);
    const int16_t corr = static_cast<int16_t>(
        fraction_div32(st->width_xy, 1 + sqrt_xx * sqrt_yy) >> 16);
    const int16_t ldiff = static_cast<int16_t>(
        (32767 * std::abs(qrrt_xx - qrrt_yy)) / (1 + qrrt_xx + qrrt_yy));
    const int16_t width =
        static_cast<int16_t>((sqrt32((1 << 30) - corr * corr) * ldiff) >> 15);
    st->width_smoothed = static_cast<int16_t>(
        st->width_smoothed + (width - st->width_smoothed) / frame_rate);
    st->width_max_follower = static_cast<int16_t>(std::max<int32_t>(
        st->width_max_follower - 655 / frame_rate, st->width_smoothed));
  }
  return static_cast<int16_t>(
      std::min<int32_t>(32767, 20 * st->width_max_follower));
}

// Moves the side signal by the factor 1 - g, ramped from g1 to g2 (Q15)
// over the CELT overlap; g = 0 leaves the image as it is, g = 1 makes it
// mono.
void StereoFade(int16_t* pcm,
                int32_t g1,
                int32_t g2,
                int overlap48,
                int frame_size,
                const int16_t* window,
                int32_t fs) {
  const int inc = 48000 / fs;
  const int overlap = overlap48 / inc;
  g1 = 32767 - g1;
  g2 = 32767 - g2;
  for (int i = 0; i < frame_size; i++) {
    int32_t g = g2;
    if (i < overlap) {
      const int32_t w = (window[i * inc] * window[i * inc]) >> 15;
      g = (w * g2 + (32767 - w) * g1) >> 15;
    }
    const int32_t half = static_cast<int16_t>(
        (pcm[2 * i] - static_cast<int32_t>(pcm[2 * i + 1])) >> 1);
    const int32_t diff = (g * half) >> 15;
    pcm[2 * i] = static_cast<int16_t>(pcm[2 * i] - diff);
    pcm[2 * i + 1] = static_cast<int16_t>(pcm[2 * i + 1] + diff);
  }
}

// Gain ramp from g1 to g2 (Q15) over the CELT overlap, then g2 for the
// rest of the frame.
void GainFade(const int16_t* in,
              int16_t* out,
              int32_t g1,
              int32_t g2,
              int overlap48,
              int frame_size,
              int channels,
              const int16_t* window,
              int32_t fs) {
  const int inc = 48000 / fs;
  const int overlap = overlap48 / inc;
  for (int i = 0; i < overlap; i++) {
    const int32_t w = (window[i * inc] * window[i * inc]) >> 15;
    const int32_t g = (w * g2 + (32767 - w) * g1) >> 15;
    for (int c = 0; c < channels; c++)
      out[i * channels + c] =
          static_cast<int16_t>((g * in[i * channels + c]) >> 15);
  }
  for (int i = overlap; i < frame_size; i++) {
    for (int c = 0; c < channels; c++)
      out[i * channels + c] =
          static_cast<int16_t>((g2 * in[i * channels + c]) >> 15);
  }
}

// Empties the FEC history, the delayed description and the SILK LBRR
// rings (after a change of frame size, mode or channel count).
void ResetFecHistory(TarsiEncoder* st) {
  st->delayed_desc_len = 0;
  memset(st->delayed_desc, 0, sizeof(st->delayed_desc));
  st->mf_history_hit = 0;
  memset(st->fec_history_len, 0, sizeof(st->fec_history_len));
  tarsi_silk::SilkEncoder* silk = Silk(st);
  memset(silk->LBRR_flag_ring, 0, sizeof(silk->LBRR_flag_ring));
  memset(silk->LBRR_flags_ring, 0, sizeof(silk->LBRR_flags_ring));
}

// Octets one description may take: half the caller's buffer, within what
// the FEC history and delayed-description slots can hold.
int32_t DescCapacity(const TarsiEncoder* st) {
  return std::min<int32_t>(st->desc_budget, TARSI_FEC_HISTORY_OCTETS) - 2;
}

// The frame of a multiple-description packet in which every description
// is its TOC octet (silence, or nothing from SILK).
int32_t EncodeMdcTocOnly(TarsiEncoder* st,
                         uint8_t toc,
                         uint8_t* data,
                         int32_t* lengths,
                         uint8_t* side) {
  const int n = st->mdc_desp_num;
  for (int k = 0; k < n; k++) {
    data[k * st->desc_budget] = toc;
    lengths[k] = 1;
  }
  st->range_final = 0;
  if (st->in_multiframe) {
    st->mf_index++;
  } else {
    tarsi_side_packet_build(st, side, lengths, 0, 1, 1, st->fec_src_index,
                            nullptr);
    st->delayed_desc[0] = toc;
    st->delayed_desc_len = 1;
    tarsi_desc_shift(data, side, lengths, n, st->desc_budget);
    st->prev_toc_only = 1;
  }
  int32_t total = 0;
  for (int k = 0; k < TARSI_ENC_LENGTHS; k++)
    total += lengths[k];
  return total;
}

// Silence detector: ten quiet frames (peak below 11) are still coded, later
// ones count as silence; the first frame after a stream start counts as
// loud. Answers whether the frame is active.
bool UpdateSilenceDetector(tarsi_silk::SilkEncoderApiControl* silk_mode,
                           const int16_t* pcm,
                           int samples) {
  int peak = 0;
  for (int i = 0; i < samples; i++)
    peak = std::max(peak, std::abs(static_cast<int>(pcm[i])));
  const int count = silk_mode->silence_count;
  if (peak >= 11) {
    silk_mode->silence_count = 1;
    silk_mode->in_silence = 0;
    return true;
  }
  const bool active = count < 11;
  silk_mode->in_silence = !active;
  silk_mode->silence_count = count + 1;
  return active;
}

// Bookkeeping at the start of a multiple-description frame: the FEC history
// restarts after a change of mode, frame size or channel count, and the
// ring position of this frame is chosen. Answers the SILK activity of the
// frame (-1 active, 0 silent) and whether it is a silence frame that goes
// out as TOC octets alone.
int BeginMdcFrame(TarsiEncoder* st,
                  const int16_t* pcm_in,
                  int frame_size,
                  bool* silence_frame) {
  tarsi_silk::SilkEncoderApiControl& silk_mode = st->silk_mode;
  tarsi_silk::SilkEncoder* silk = Silk(st);
  if (!st->in_multiframe &&
      (st->mode != st->prev_mode || frame_size != st->prev_framesize ||
       st->stream_channels != st->prev_channels))
    ResetFecHistory(st);
  if (!st->in_multiframe) {
    if (st->frame_index >= TARSI_FEC_HISTORY_SLOTS)
      st->frame_index = 0;
    st->fec_src_index = (st->frame_index - silk_mode.inbandfec_offset +
                         TARSI_FEC_HISTORY_SLOTS) %
                        TARSI_FEC_HISTORY_SLOTS;
    st->fec_history_len[st->frame_index] = 0;
  }
  silk->frame_index = st->frame_index;
  silk->fec_src_index = st->fec_src_index;
  const bool active =
      UpdateSilenceDetector(&silk_mode, pcm_in, frame_size * st->channels);
  *silence_frame = !active && st->use_dtx && !st->in_multiframe;
  return active ? -1 : 0;
}

// The input of one frame with the delay-compensation samples of the
// previous call in front, high-pass filtered. Answers the count of delay
// samples in front.
int FilterMdcInput(TarsiEncoder* st,
                   const int16_t* pcm_in,
                   int frame_size,
                   std::vector<int16_t>* pcm_buf) {
  const int total_buffer =
      st->application == TARSI_APPLICATION_RESTRICTED_LOWDELAY
          ? 0
          : st->delay_compensation;
  const int C = st->channels;
  pcm_buf->assign((total_buffer + frame_size) * C, 0);
  memcpy(pcm_buf->data(),
         &st->delay_buffer[(st->encoder_buffer - total_buffer) * C],
         sizeof(int16_t) * total_buffer * C);
  DcReject(pcm_in, st->application == TARSI_APPLICATION_VOIP ? 60 : 3,
           pcm_buf->data() + total_buffer * C, st->hp_mem, frame_size, C,
           st->Fs);
  return total_buffer;
}

// Starts one range coder per description, each over its slot of data
// behind the slot's TOC octet.
void StartDescriptionCoders(TarsiEncoder* st, uint8_t* data) {
  tarsi_silk::SilkEncoder* silk = Silk(st);
  const int32_t capacity = DescCapacity(st);
  for (int k = 0; k < st->mdc_desp_num; k++) {
    range_enc_init(&silk->channel[0].sCmn.sRC_md[k],
                   data + 1 + k * st->desc_budget, capacity);
  }
}

// The end of a multiple-description frame that carries payload: TOC
// octets, the state of the previous frame, the FEC copy of description 0
// when its LBRR flag is set, then (outside a multi-frame packet) the
// delayed description and the shift that leaves description 1 as the
// primary packet. The side packet is already written.
int32_t FinishMdcFrame(TarsiEncoder* st,
                       uint8_t toc,
                       int frame_size,
                       int32_t max_data_bytes,
                       bool pad_to_rate,
                       uint8_t* data,
                       int32_t* lengths,
                       uint8_t* side) {
  tarsi_silk::SilkEncoderApiControl& silk_mode = st->silk_mode;
  tarsi_silk::SilkEncoder* silk = Silk(st);
  const int n = st->mdc_desp_num;
  const int db = st->desc_budget;
  for (int k = 0; k < n; k++)
    data[k * db] = toc;
  st->range_final = 0;
  st->prev_mode = st->mode;
  st->prev_channels = st->stream_channels;
  if (!st->in_multiframe)
    st->prev_framesize = frame_size;
  st->first = 0;
  st->mdc_used = st->enable_mdc;
  for (int k = 0; k < n; k++)
    lengths[k] += 1;

  // Description 0 of a frame whose LBRR flag is set is kept for the FEC
  // copy that many frames later.
  if (silk_mode.control.lbrrThisPacket && silk_mode.inbandfec_offset >= 2) {
    int any = 0;
    for (int i = 0; i < SILK_MAX_FRAMES_PER_PACKET; i++)
      any |= silk->LBRR_flags_ring[st->frame_index][i];
    if (any) {
      if (st->in_multiframe) {
        st->mf_history_hit = 1;
      } else if (lengths[0] <= TARSI_FEC_HISTORY_OCTETS) {
        memcpy(st->fec_history[st->frame_index], data, lengths[0]);
        st->fec_history_len[st->frame_index] = lengths[0];
      }
    }
  }
  int32_t total = 0;
  if (!st->in_multiframe) {
    memcpy(st->delayed_desc, data, lengths[0]);
    st->delayed_desc_len = lengths[0];
    tarsi_desc_shift(data, side, lengths, n, db);
    st->frame_index++;
    st->prev_toc_only = 0;
  } else {
    st->mf_index++;
  }
  if (pad_to_rate && !st->use_vbr && !st->in_multiframe) {
    // Constant rate: the primary packet grows until, with the side packet
    // in its padding, it takes the frame's octets, when its slot allows.
    // It grows by zero octets at the end of its SILK payload, which the
    // range decoder reads as it reads the end of the data: padding of its
    // own would put zeros before the side packet and hide it.
    for (int k = 0; k < n; k++)
      total += lengths[k];
    const int32_t e = lengths[1];
    const int32_t carried = e > 0 ? e + e / 254 + 2 : 0;
    const int32_t missing = max_data_bytes - lengths[0] - carried;
    if (missing <= 0 || lengths[0] + missing > db)
      return total;
    memset(data + lengths[0], 0, missing);
    lengths[0] += missing;
    return total + missing;
  }
  for (int k = 0; k < TARSI_ENC_LENGTHS; k++)
    total += lengths[k];
  return total;
}

// One SILK-only frame as two descriptions: description k is coded at
// octet k x desc_budget of data (TOC octet first), the side packet gets
// the previous frame's description 0 and, with an FEC distance of 2 or
// more, the FEC copy; description 1 stays as the primary packet.
int32_t EncodeSilkMdc(TarsiEncoder* st,
                      const int16_t* pcm_in,
                      int frame_size,
                      uint8_t* data,
                      int32_t max_data_bytes,
                      int curr_bandwidth,
                      int32_t* lengths,
                      uint8_t* side) {
  tarsi_silk::SilkEncoderApiControl& silk_mode = st->silk_mode;
  tarsi_silk::SilkEncControl& ctl = silk_mode.control;
  tarsi_silk::SilkEncoder* silk = Silk(st);
  const int frame_rate = st->Fs / frame_size;
  const int n = st->mdc_desp_num;
  const int db = st->desc_budget;

  bool silence_frame = false;
  const int activity = BeginMdcFrame(st, pcm_in, frame_size, &silence_frame);
  if (silence_frame) {
    st->first = 0;
    return EncodeMdcTocOnly(
        st, tarsi_gen_toc(TARSI_MODE_SILK_ONLY, frame_rate, curr_bandwidth, 1),
        data, lengths, side);
  }

  const int32_t bytes_target =
      std::min<int32_t>(max_data_bytes,
                        st->bitrate_bps * frame_size / (st->Fs * 8)) -
      n;
  const int32_t capacity = DescCapacity(st);
  StartDescriptionCoders(st, data);
  std::vector<int16_t> pcm_buf;
  const int total_buffer = FilterMdcInput(st, pcm_in, frame_size, &pcm_buf);
  KeepDelay(st, pcm_buf.data(), frame_size, total_buffer);

  int32_t silk_rate = 8 * bytes_target * frame_rate;
  if (ctl.lbrrThisPacket && silk_mode.inbandfec_offset >= 2)
    silk_rate = 2 * silk_rate / 3;
  ctl.targetBitRate = silk_rate;
  ctl.payloadSize_ms = 1000 * frame_size / st->Fs;
  ctl.nChannelsAPI = st->channels;
  ctl.nChannelsInternal = 1;
  ctl.desiredInternalRate = curr_bandwidth == TARSI_BANDWIDTH_NARROWBAND ? 8000
                            : curr_bandwidth == TARSI_BANDWIDTH_MEDIUMBAND
                                ? 12000
                                : 16000;
  ctl.minInternalRate = 8000;
  ctl.maxInternalRate = 16000;
  ctl.cbrEnabled = !st->use_vbr;
  ctl.maxBits = std::min<int32_t>((max_data_bytes - 1) * 8, capacity * 8);
  ctl.dtxEnabled = st->use_dtx;
  ctl.mdc_desp_num = n;
  silk_mode.enable_mdc = 1;
  int32_t n_bytes[SILK_MAX_INTERLEAVE_NUM] = {0, 0, 0};
  if (tarsi_silk::tarsi_silk_encode(
          silk, &silk_mode, &pcm_buf[total_buffer * st->channels], frame_size,
          nullptr, nullptr, n_bytes, 0, activity) != 0)
    return TARSI_INTERNAL_ERROR;
  silk_mode.prev_enable_mdc = st->enable_mdc;
  if (ctl.internalSampleRate == 8000)
    curr_bandwidth = TARSI_BANDWIDTH_NARROWBAND;
  else if (ctl.internalSampleRate == 12000)
    curr_bandwidth = TARSI_BANDWIDTH_MEDIUMBAND;
  else
    curr_bandwidth = TARSI_BANDWIDTH_WIDEBAND;
  const uint8_t toc = tarsi_gen_toc(TARSI_MODE_SILK_ONLY, frame_rate,
                                    curr_bandwidth, st->stream_channels);
  int32_t silk_octets = 0;
  for (int k = 0; k < n; k++)
    silk_octets += n_bytes[k];
  if (silk_octets == 0)
    return EncodeMdcTocOnly(st, toc, data, lengths, side);

  // Finish every description; trailing zero octets need not be sent.
  for (int k = 0; k < n; k++) {
    RangeEncoder* rc = &silk->channel[0].sCmn.sRC_md[k];
    int32_t len = (range_tell(rc) + 7) >> 3;
    range_enc_done(rc);
    if (rc->error)
      return TARSI_INTERNAL_ERROR;
    while (len > 2 && data[k * db + len] == 0)
      len--;
    lengths[k] = len;
  }
  if (!st->in_multiframe) {
    tarsi_side_packet_build(st, side, lengths, 0, 1, 0, st->fec_src_index,
                            nullptr);
  }
  return FinishMdcFrame(st, toc, frame_size, max_data_bytes, true, data,
                        lengths, side);
}

// CELT octets per 20 ms of a two-description hybrid frame, by rate class
// (below 32, 40, 48 kb/s, and above) and whether LBRR is coded.
const int mdc_hybrid_celt_size[4][2] = {{8, 0}, {15, 8}, {25, 15}, {35, 25}};
// Highest rate with bandwidth extension, super-wide and full band, by
// whether LBRR is coded.
const int32_t mdc_bwe_max_rate[2][2] = {{64000, 80000}, {84000, 100000}};

// Fades the high band in or out between frames and narrows the stereo
// image at low rates, on the samples CELT is about to code.
void ShapeCeltInput(TarsiEncoder* st,
                    int16_t* pcm_buf,
                    int frame_size,
                    int32_t hb_gain,
                    int32_t equiv_rate,
                    const OpusMdcCustomMode* celt_mode) {
  const int C = st->channels;
  if (st->prev_hb_gain < 32767 || hb_gain < 32767) {
    GainFade(pcm_buf, pcm_buf, st->prev_hb_gain, hb_gain, celt_mode->overlap,
             frame_size, C, celt_mode->window, st->Fs);
  }
  st->prev_hb_gain = static_cast<int16_t>(hb_gain);
  // At low rates the stereo image CELT codes narrows towards mono,
  // following the SILK width in stereo hybrid frames.
  tarsi_silk::SilkEncControl& width_ctl = st->silk_mode.control;
  if (st->mode != TARSI_MODE_HYBRID || st->stream_channels == 1) {
    if (equiv_rate > 32000)
      width_ctl.stereoWidth_Q14 = 16384;
    else if (equiv_rate < 16000)
      width_ctl.stereoWidth_Q14 = 0;
    else
      width_ctl.stereoWidth_Q14 =
          16384 - 2048 * (32000 - equiv_rate) / (equiv_rate - 14000);
  }
  if (C == 2 && (st->hybrid_stereo_width_q14 < (1 << 14) ||
                 width_ctl.stereoWidth_Q14 < (1 << 14))) {
    int32_t g1 = st->hybrid_stereo_width_q14;
    int32_t g2 = width_ctl.stereoWidth_Q14;
    g1 = g1 == 16384 ? 32767 : g1 << 1;
    g2 = g2 == 16384 ? 32767 : g2 << 1;
    StereoFade(pcm_buf, g1, g2, celt_mode->overlap, frame_size,
               celt_mode->window, st->Fs);
    st->hybrid_stereo_width_q14 =
        static_cast<int16_t>(width_ctl.stereoWidth_Q14);
  }
}

// High-band gain for a CELT share of celt_rate bit/s: the high band fades
// out as CELT's share shrinks.
int32_t HighBandGain(int32_t celt_rate) {
  celt_rate = std::max(0, std::min(16384, celt_rate));
  return std::max(0,
                  32767 - (celt_exp2(static_cast<int16_t>(-celt_rate)) >> 1));
}

// One hybrid frame as two descriptions. SILK codes both descriptions into
// their own range coders; then CELT codes the high band into each: the
// persistent encoder into description 1, with bandwidth extension when
// bwe is set, and a throw-away copy of it at a low rate into description
// 0. celt_bytes is the CELT share per 20 ms the SILK rate leaves room for.
int32_t EncodeHybridMdc(TarsiEncoder* st,
                        const int16_t* pcm_in,
                        int frame_size,
                        uint8_t* data,
                        int32_t max_data_bytes,
                        int curr_bandwidth,
                        int celt_bytes,
                        int bwe,
                        int32_t equiv_rate,
                        int32_t* lengths,
                        uint8_t* side) {
  tarsi_silk::SilkEncoderApiControl& silk_mode = st->silk_mode;
  tarsi_silk::SilkEncControl& ctl = silk_mode.control;
  tarsi_silk::SilkEncoder* silk = Silk(st);
  CeltEncoder* celt = Celt(st);
  const int frame_rate = st->Fs / frame_size;
  const int n = st->mdc_desp_num;
  const uint8_t toc = tarsi_gen_toc(TARSI_MODE_HYBRID, frame_rate,
                                    curr_bandwidth, st->stream_channels);

  bool silence_frame = false;
  const int activity = BeginMdcFrame(st, pcm_in, frame_size, &silence_frame);
  if (silence_frame) {
    st->first = 0;
    return EncodeMdcTocOnly(st, toc, data, lengths, side);
  }

  const int32_t bytes_target =
      std::min<int32_t>(max_data_bytes,
                        st->bitrate_bps * frame_size / (st->Fs * 8)) -
      n;
  const int32_t capacity = DescCapacity(st);
  StartDescriptionCoders(st, data);
  std::vector<int16_t> pcm_buf;
  const int total_buffer = FilterMdcInput(st, pcm_in, frame_size, &pcm_buf);

  // SILK takes what the CELT share of both descriptions leaves; two
  // thirds of that with an FEC copy to carry.
  const bool fec_copy = ctl.lbrrThisPacket && silk_mode.inbandfec_offset >= 2;
  const int32_t total_bitrate = 8 * bytes_target * frame_rate;
  const int32_t frames_per_20ms = 50 * frame_size * frame_rate / st->Fs;
  const int32_t celt_bits = celt_bytes * 8 + 64 + (fec_copy ? 64 : 0);
  int32_t silk_rate = total_bitrate - celt_bits * frames_per_20ms;
  const int32_t hb_gain = HighBandGain(celt_bytes * 8 * frames_per_20ms);
  const int32_t desc0_celt_rate = 3200 * frame_size * frame_rate / st->Fs;
  if (fec_copy)
    silk_rate = 2 * silk_rate / 3;
  ctl.targetBitRate = silk_rate;
  ctl.payloadSize_ms = 1000 * frame_size / st->Fs;
  ctl.nChannelsAPI = st->channels;
  ctl.nChannelsInternal = st->stream_channels;
  ctl.desiredInternalRate = 16000;
  ctl.minInternalRate = 16000;
  ctl.maxInternalRate = 16000;
  ctl.cbrEnabled = !st->use_vbr;
  ctl.maxBits = std::min<int32_t>((max_data_bytes - 1) * 8, capacity * 8);
  if (ctl.cbrEnabled) {
    ctl.maxBits =
        std::min<int32_t>(ctl.maxBits, silk_rate * frame_size / st->Fs);
  } else {
    const int32_t max_rate =
        SilkRateForHybrid(ctl.maxBits * st->Fs / frame_size, curr_bandwidth,
                          st->Fs == 50 * frame_size, st->use_vbr,
                          ctl.lbrrThisPacket, st->stream_channels);
    ctl.maxBits = max_rate * frame_size / st->Fs;
  }
  ctl.dtxEnabled = st->use_dtx;
  ctl.mdc_desp_num = n;
  silk_mode.enable_mdc = 1;
  int32_t n_bytes[SILK_MAX_INTERLEAVE_NUM] = {0, 0, 0};
  if (tarsi_silk::tarsi_silk_encode(
          silk, &silk_mode, &pcm_buf[total_buffer * st->channels], frame_size,
          nullptr, nullptr, n_bytes, 0, activity) != 0)
    return TARSI_INTERNAL_ERROR;
  silk_mode.prev_enable_mdc = st->enable_mdc;
  int32_t silk_octets = 0;
  for (int k = 0; k < n; k++)
    silk_octets += n_bytes[k];
  const bool silk_empty = silk_octets == 0;

  // CELT configuration. Both descriptions run CELT at a rate of their
  // own, unconstrained as in plain hybrid frames: at constant rate too, so
  // neither fills its whole slot.
  int end_band = 21;
  if (curr_bandwidth == TARSI_BANDWIDTH_SUPERWIDEBAND)
    end_band = 19;
  celt_encoder_control(celt, 10012, end_band);
  celt_encoder_control(celt, 10008, st->stream_channels);
  celt_encoder_control(celt, 10002, ctl.reducedDependency ? 0 : 2);
  celt_encoder_control(celt, 4006, 1);
  celt_encoder_control(celt, 4020, 0);
  celt_encoder_control(celt, 4002, st->bitrate_bps - silk_rate);
  celt_encoder_control(celt, 10042, st->bitrate_bps);
  const OpusMdcCustomMode* celt_mode = nullptr;
  celt_encoder_control(celt, 10015, &celt_mode);
  KeepDelay(st, pcm_buf.data(), frame_size, total_buffer);
  ShapeCeltInput(st, pcm_buf.data(), frame_size, hb_gain, equiv_rate,
                 celt_mode);

  // The redundancy flag (never set with descriptions) where a decoder
  // looks for it, then CELT takes the rest of each slot.
  RangeEncoder* rc0 = &silk->channel[0].sCmn.sRC_md[0];
  RangeEncoder* rc1 = &silk->channel[0].sCmn.sRC_md[1];
  if (capacity * 8 >= range_tell(rc0) + 37 &&
      capacity * 8 >= range_tell(rc1) + 37) {
    range_enc_bit_logp(rc0, 0, 12);
    range_enc_bit_logp(rc1, 0, 12);
  }
  range_enc_shrink(rc0, capacity);
  range_enc_shrink(rc1, capacity);
  if (range_tell(rc0) > 8 * capacity || range_tell(rc1) > 8 * capacity)
    return TARSI_INTERNAL_ERROR;
  const SilkLayerInfo info = {ctl.signalType, ctl.offset, 0};
  celt_encoder_control(celt, 10028, &info);
  celt_encoder_control(celt, 10010, 17);

  // Description 0 comes from a copy taken before description 1 moves the
  // persistent encoder on.
  std::vector<uint8_t> copy_mem(celt_encoder_state_size(st->channels));
  CeltEncoder* copy = reinterpret_cast<CeltEncoder*>(copy_mem.data());
  memcpy(copy, celt, copy_mem.size());

  if (silk_empty)
    celt_encoder_control(celt, 10040, 0);
  celt_encoder_control(celt, 10050, st->enable_mdc);
  celt_encoder_control(celt, 10046, bwe);
  const int32_t len1 = celt_encode_frame(celt, pcm_buf.data(), frame_size,
                                         nullptr, capacity, rc1);
  if (len1 < 0)
    return TARSI_INTERNAL_ERROR;
  const uint8_t* bwe_data = nullptr;
  celt_encoder_control(celt, 10044, &bwe_data);
  lengths[1] = len1;

  celt_encoder_control(copy, 4002, desc0_celt_rate);
  if (silk_empty)
    celt_encoder_control(copy, 10040, 0);
  celt_encoder_control(copy, 10050, 0);
  celt_encoder_control(copy, 10046, 0);
  const int32_t len0 = celt_encode_frame(copy, pcm_buf.data(), frame_size,
                                         nullptr, capacity, rc0);
  if (len0 < 0)
    return TARSI_INTERNAL_ERROR;
  lengths[0] = len0;

  if (silk_empty) {
    // Nothing of SILK in this frame: CELT kept its state, the frame goes
    // out as TOC octets alone.
    st->prev_mode = st->mode;
    st->prev_channels = st->stream_channels;
    if (!st->in_multiframe)
      st->prev_framesize = frame_size;
    st->first = 0;
    st->mdc_used = st->enable_mdc;
    return EncodeMdcTocOnly(st, toc, data, lengths, side);
  }
  if (bwe && st->in_multiframe && bwe_data != nullptr &&
      st->mf_index < static_cast<int>(sizeof(st->mf_bwe_data)))
    st->mf_bwe_data[st->mf_index] = bwe_data[0];
  if (!st->in_multiframe) {
    tarsi_side_packet_build(st, side, lengths, bwe, 1, 0, st->fec_src_index,
                            bwe_data);
  }
  // CELT reads its raw bits from the end of the payload: no zero octets
  // may follow it, so constant rate comes from CELT's rate alone.
  return FinishMdcFrame(st, toc, frame_size, max_data_bytes, false, data,
                        lengths, side);
}

// Writes the multiple-description switch everywhere it is kept: the
// encoder, its settings, the SILK control and both SILK channels.
void SetMdc(TarsiEncoder* st, int value) {
  st->enable_mdc = value;
  st->mdc_settings.enable_mdc = value;
  st->silk_mode.enable_mdc = value;
  tarsi_silk::SilkEncoder* silk = Silk(st);
  for (auto& ch : silk->channel)
    ch.sCmn.enable_mdc = value;
  tarsi_silk::SilkEncControl& ctl = st->silk_mode.control;
  ctl.API_sampleRate = st->Fs;
  ctl.maxInternalRate = 16000;
  ctl.mdc_desp_num = value ? 2 : 1;
}

// Writes the description count to the settings, the SILK control and
// both SILK channels.
void SetDescCount(TarsiEncoder* st, int value) {
  st->mdc_desp_num = value;
  st->mdc_settings.mdc_desp_num = value;
  st->silk_mode.control.mdc_desp_num = value;
  tarsi_silk::SilkEncoder* silk = Silk(st);
  for (auto& ch : silk->channel)
    ch.sCmn.mdc_desp_num = value;
}

}  // namespace tarsi_encoder

uint8_t tarsi_gen_toc(int mode, int framerate, int bandwidth, int channels) {
  int period = 0;
  while (framerate < 400) {
    framerate <<= 1;
    period++;
  }
  int toc;
  if (mode == TARSI_MODE_SILK_ONLY) {
    toc = (bandwidth - TARSI_BANDWIDTH_NARROWBAND) << 5;
    toc |= (period - 2) << 3;
  } else if (mode == TARSI_MODE_CELT_ONLY) {
    const int tmp = std::max(0, bandwidth - TARSI_BANDWIDTH_MEDIUMBAND);
    toc = 0x80 | (tmp << 5) | (period << 3);
  } else {
    toc = 0x60 | ((bandwidth - TARSI_BANDWIDTH_SUPERWIDEBAND) << 4) |
          ((period - 2) << 3);
  }
  toc |= (channels == 2) << 2;
  return static_cast<uint8_t>(toc);
}

int tarsi_side_packet_build(TarsiEncoder* st,
                            uint8_t* side,
                            int32_t* lengths,
                            int bwe_flag,
                            int fec_allowed,
                            int toc_only,
                            int slot,
                            const uint8_t* bwe_data) {
  const int n = st->mdc_desp_num;
  const int resv = st->ext_data.present ? 2 : 0;
  const int bwe = bwe_flag && !toc_only;
  const int write_delayed = !(toc_only && st->prev_toc_only);
  tarsi_silk::SilkEncoderApiControl& silk_mode = st->silk_mode;
  side[0] = tarsi_toh_build(st->enable_mdc, n, 0, 0, 0, 0, 0);
  lengths[n] = 1;
  int lbrr = 0;
  if (fec_allowed && silk_mode.inbandfec_offset >= 2 &&
      !(toc_only && st->prev_toc_only)) {
    lbrr = st->in_multiframe ? st->fec_history_len[slot] > 0
                             : silk_mode.offset_LBRR_flag != 0;
  }
  // An FEC copy is only announced when the slot holds one.
  if (lbrr && st->fec_history_len[slot] <= 0)
    lbrr = 0;
  uint8_t* p = side + 1;
  *p++ = tarsi_toh_build(st->enable_mdc, n, 1, lbrr,
                         silk_mode.inbandfec_offset_index, bwe, resv);
  if (resv > 0) {
    *p++ = static_cast<uint8_t>(st->ext_data.length);
    memcpy(p, st->ext_data.data, st->ext_data.length);
    p += st->ext_data.length;
  }
  if (bwe) {
    if (st->in_multiframe) {
      memcpy(p, st->mf_bwe_data, st->mf_index);
      p += st->mf_index;
    } else if (bwe_data != nullptr) {
      *p++ = *bwe_data;
    }
  }
  if (write_delayed) {
    p += tarsi_encode_size(st->delayed_desc_len, p);
    memcpy(p, st->delayed_desc, st->delayed_desc_len);
    p += st->delayed_desc_len;
  }
  if (lbrr) {
    memcpy(p, st->fec_history[slot], st->fec_history_len[slot]);
    p += st->fec_history_len[slot];
  }
  lengths[n + 1] = static_cast<int32_t>(p - (side + 1));
  return n;
}

int tarsi_desc_shift(uint8_t* data,
                     uint8_t* side,
                     int32_t* lengths,
                     int desp_num,
                     int32_t desc1_offset) {
  if (desp_num != 2)
    return TARSI_BAD_ARG;
  memset(data, 0, lengths[0]);
  memmove(data, data + desc1_offset, lengths[1]);
  lengths[0] = lengths[1];
  lengths[1] = 0;
  const int32_t first_block = lengths[2];
  memset(side, 0, first_block);
  memmove(side, side + first_block, lengths[3]);
  lengths[1] = lengths[3];
  lengths[2] = 0;
  lengths[3] = 0;
  return 0;
}

int tarsi_mdc_state_reset(TarsiEncoder* st) {
  st->mf_frames = 1;
  st->in_multiframe = 0;
  st->mf_history_hit = 0;
  st->mf_index = 0;
  memset(st->mf_bwe_data, 0xFF, sizeof(st->mf_bwe_data));
  return 0;
}

int32_t tarsi_encode_multiframe(TarsiEncoder* st,
                                const int16_t* pcm,
                                int nb_frames,
                                int frame_size,
                                uint8_t* data,
                                int32_t out_data_bytes,
                                int to_celt,
                                int lsb_depth,
                                int /*float_api*/,
                                int32_t* /*lengths*/,
                                uint8_t* side) {
  return tarsi_encoder::EncodeMultiframe(st, pcm, nb_frames, frame_size, data,
                                         out_data_bytes, lsb_depth, side,
                                         to_celt);
}

int32_t tarsi_encode_multiframe_mdc(TarsiEncoder* st,
                                    const int16_t* pcm,
                                    int nb_frames,
                                    int frame_size,
                                    uint8_t* data,
                                    int32_t out_data_bytes,
                                    int to_celt,
                                    int lsb_depth,
                                    int /*float_api*/,
                                    int32_t* lengths,
                                    uint8_t* side) {
  if (!st || !pcm || !data || !lengths || !side || nb_frames < 1 ||
      st->mdc_desp_num != 2)
    return TARSI_INTERNAL_ERROR;
  st->mf_frames = nb_frames;
  st->in_multiframe = 1;
  st->mf_index = 0;
  tarsi_encoder::MultiframeSettings settings(st);
  st->mdc_settings.fec_offset_request = -1;
  // Both descriptions carry a multi-frame header of their own.
  const int bytes_per_frame = tarsi_encoder::ComputeMultiframeBudget(
                                  st, nb_frames, frame_size, out_data_bytes,
                                  nb_frames == 2 ? 6 : 4 * nb_frames, 2)
                                  .bytes_per_frame;

  // Ring position of the packet: every sub-frame shares it.
  if (st->frame_index >= TARSI_FEC_HISTORY_SLOTS)
    st->frame_index = 0;
  st->fec_src_index = (st->frame_index - st->silk_mode.inbandfec_offset +
                       TARSI_FEC_HISTORY_SLOTS) %
                      TARSI_FEC_HISTORY_SLOTS;

  int32_t ret = TARSI_INTERNAL_ERROR;
  int toc_only = 1;
  std::vector<uint8_t> slots;
  TarsiRepacketizer rp[2];
  tarsi_repacketizer_init(&rp[0]);
  tarsi_repacketizer_init(&rp[1]);
  int i = 0;
  if (bytes_per_frame >= 8) {
    slots.assign(static_cast<size_t>(nb_frames) * bytes_per_frame, 0);
    for (; i < nb_frames; i++) {
      int32_t sub_lengths[TARSI_ENC_LENGTHS] = {0};
      if (to_celt && i == nb_frames - 1)
        st->user_forced_mode = TARSI_MODE_CELT_ONLY;
      uint8_t* slot = slots.data() + i * bytes_per_frame;
      const int32_t len = tarsi_encode_native(
          st, pcm + i * st->channels * frame_size, frame_size, slot,
          bytes_per_frame, lsb_depth, sub_lengths, side);
      if (len < 0)
        break;
      if (len >= 5)
        toc_only = 0;
      // Without descriptions (a sub-frame the mode decision took out of
      // them) there is nothing to split.
      if (!st->enable_mdc || sub_lengths[0] <= 0 || sub_lengths[1] <= 0)
        break;
      if (tarsi_repacketizer_cat(&rp[0], slot, sub_lengths[0]) < 0 ||
          tarsi_repacketizer_cat(&rp[1], slot + st->desc_budget,
                                 sub_lengths[1]) < 0)
        break;
    }
  }
  st->desc_budget = out_data_bytes / st->mdc_desp_num;
  if (i == nb_frames) {
    const int32_t len0 = tarsi_repacketizer_out_range(&rp[0], 0, nb_frames,
                                                      data, st->desc_budget);
    const int32_t len1 = tarsi_repacketizer_out_range(
        &rp[1], 0, nb_frames, data + st->desc_budget, st->desc_budget);
    if (len0 > 0 && len1 > 0) {
      lengths[0] = len0;
      lengths[1] = len1;
      ret = 0;
    }
  }
  settings.Restore();
  if (ret < 0)
    return TARSI_INTERNAL_ERROR;

  // Description 0 of a packet with an LBRR-flagged frame is kept for the
  // FEC copy.
  st->fec_history_len[st->frame_index] = 0;
  if (st->silk_mode.control.lbrrThisPacket &&
      st->silk_mode.inbandfec_offset >= 2 && st->mf_history_hit &&
      lengths[0] <= TARSI_FEC_HISTORY_OCTETS) {
    memcpy(st->fec_history[st->frame_index], data, lengths[0]);
    st->fec_history_len[st->frame_index] = lengths[0];
  }
  tarsi_side_packet_build(st, side, lengths, st->mf_bwe_flag, 1, toc_only,
                          st->fec_src_index, nullptr);
  st->frame_index++;
  memcpy(st->delayed_desc, data, lengths[0]);
  st->delayed_desc_len = lengths[0];
  tarsi_desc_shift(data, side, lengths, st->mdc_desp_num, st->desc_budget);
  st->prev_toc_only = toc_only;
  return lengths[0] + lengths[1];
}

int tarsi_encoder_get_size(int channels) {
  if (channels < 1 || channels > 2)
    return 0;
  return tarsi_encoder::HeaderSize() +
         tarsi_encoder::Align8(sizeof(tarsi_silk::SilkEncoder)) +
         celt_encoder_state_size(channels);
}

int tarsi_encoder_init(TarsiEncoder* st,
                       int32_t Fs,
                       int channels,
                       int application) {
  if (!st ||
      (Fs != 48000 && Fs != 24000 && Fs != 16000 && Fs != 12000 &&
       Fs != 8000) ||
      (channels != 1 && channels != 2) ||
      (application != TARSI_APPLICATION_VOIP &&
       application != TARSI_APPLICATION_AUDIO &&
       application != TARSI_APPLICATION_RESTRICTED_LOWDELAY))
    return TARSI_BAD_ARG;
  memset(st, 0, tarsi_encoder_get_size(channels));
  st->silk_enc_offset = tarsi_encoder::HeaderSize();
  st->celt_enc_offset = st->silk_enc_offset +
                        tarsi_encoder::Align8(sizeof(tarsi_silk::SilkEncoder));
  st->stream_channels = st->channels = channels;
  st->Fs = Fs;
  st->arch = select_processor_level();

  st->mdc_desp_num = 1;
  st->silk_mode.control.mdc_desp_num = 1;
  st->mdc_settings = {25000, Fs, 0, 20, 1, 0, 0, 0, -1};
  if (tarsi_silk::tarsi_silk_init_encoder(tarsi_encoder::Silk(st), st->arch,
                                          &st->mdc_settings,
                                          &st->silk_mode) != 0)
    return TARSI_INTERNAL_ERROR;
  tarsi_silk::SilkEncControl& silk = st->silk_mode.control;
  silk.nChannelsAPI = channels;
  silk.nChannelsInternal = channels;
  silk.API_sampleRate = Fs;
  silk.maxInternalRate = 16000;
  silk.minInternalRate = 8000;
  silk.desiredInternalRate = 16000;
  silk.payloadSize_ms = 20;
  silk.targetBitRate = 25000;
  silk.packetLossPercent = 0;
  silk.complexity = 9;
  silk.inBandFecEnabled = 0;
  silk.dtxEnabled = 0;
  silk.useCbrPacket = 0;
  silk.reducedDependency = 0;

  CeltEncoder* celt = tarsi_encoder::Celt(st);
  if (celt_encoder_setup(celt, Fs, channels, st->arch) != 0)
    return TARSI_INTERNAL_ERROR;
  celt_encoder_control(celt, 10016, 0);
  celt_encoder_control(celt, 4010, silk.complexity);

  st->use_vbr = 1;
  st->vbr_constraint = 1;
  st->user_bitrate_bps = TARSI_AUTO;
  st->bitrate_bps = 3000 + Fs * channels;
  st->application = application;
  st->signal_type = TARSI_AUTO;
  st->user_bandwidth = TARSI_AUTO;
  st->max_bandwidth = TARSI_BANDWIDTH_FULLBAND;
  st->force_channels = TARSI_AUTO;
  st->user_forced_mode = TARSI_AUTO;
  st->voice_ratio = -1;
  st->encoder_buffer = Fs / 100;
  st->lsb_depth = 24;
  st->variable_duration = 5000;
  st->delay_compensation = Fs / 250;
  st->hybrid_stereo_width_q14 = 1 << 14;
  st->prev_hb_gain = 32767;
  st->first = 1;
  st->mode = TARSI_MODE_HYBRID;
  st->bandwidth = TARSI_BANDWIDTH_FULLBAND;
  st->mf_frames = 1;
  return TARSI_OK;
}

TarsiEncoder* tarsi_encoder_create(int32_t Fs,
                                   int channels,
                                   int application,
                                   int* error) {
  const int size = tarsi_encoder_get_size(channels);
  if (size == 0) {
    if (error)
      *error = TARSI_BAD_ARG;
    return nullptr;
  }
  TarsiEncoder* st = static_cast<TarsiEncoder*>(malloc(size));
  if (!st) {
    if (error)
      *error = TARSI_ALLOC_FAIL;
    return nullptr;
  }
  const int ret = tarsi_encoder_init(st, Fs, channels, application);
  if (error)
    *error = ret;
  if (ret != TARSI_OK) {
    free(st);
    return nullptr;
  }
  return st;
}

void tarsi_encoder_destroy(TarsiEncoder* st) {
  free(st);
}

int32_t tarsi_encode_native(TarsiEncoder* st,
                            const int16_t* pcm,
                            int frame_size,
                            uint8_t* data,
                            int32_t out_data_bytes,
                            int lsb_depth,
                            int32_t* lengths,
                            uint8_t* side) {
  using tarsi_encoder::ComputeEquivRate;
  CeltEncoder* celt = tarsi_encoder::Celt(st);
  tarsi_silk::SilkEncoderApiControl& silk_mode = st->silk_mode;
  st->range_final = 0;
  int32_t max_data_bytes =
      std::min<int32_t>(tarsi_encoder::kMaxPacketOctets, out_data_bytes);
  if (frame_size <= 0 || max_data_bytes <= 0 || !pcm || !data || !lengths ||
      !side)
    return TARSI_BAD_ARG;
  if (max_data_bytes == 1 && st->Fs == frame_size * 10)
    return TARSI_BUFFER_TOO_SMALL;
  st->mdc_settings.frame_duration_ms = 1000 * frame_size / st->Fs;
  lsb_depth = std::min(lsb_depth, st->lsb_depth);

  // Automatic multiple-description switching: after 50 calls with one
  // setting, descriptions follow the loss rate (above 5 %).
  if (st->mdc_auto) {
    int wanted = st->enable_mdc;
    if (st->enable_mdc != st->mdc_auto_last) {
      st->mdc_auto_count = 1;
    } else if (st->mdc_auto_count < 50) {
      st->mdc_auto_count++;
    } else {
      wanted = silk_mode.control.packetLossPercent > 5;
      if (wanted == st->enable_mdc)
        st->mdc_auto_count = std::min(st->mdc_auto_count + 1, 100);
    }
    st->mdc_auto_last = st->enable_mdc;
    if (wanted != st->mdc_used)
      tarsi_encoder_ctl(st, 20001, wanted);
  }
  if (st->enable_mdc) {
    // Descriptions need two of them and 10 to 60 ms frames.
    const int ms = st->mdc_settings.frame_duration_ms;
    if (st->mdc_desp_num != 2 ||
        (ms != 10 && ms != 20 && ms != 40 && ms != 60) ||
        1000 * frame_size != ms * st->Fs)
      return TARSI_BAD_ARG;
  }

  st->voice_ratio = -1;
  st->bitrate_bps =
      tarsi_encoder::UserBitrateToBitrate(st, frame_size, max_data_bytes);
  int frame_rate = st->Fs / frame_size;
  if (!st->use_vbr) {
    const int frame_rate12 = 12 * st->Fs / frame_size;
    const int cbr_bytes =
        std::min((12 * st->bitrate_bps / 8 + frame_rate12 / 2) / frame_rate12,
                 max_data_bytes);
    st->bitrate_bps = cbr_bytes * frame_rate12 * 8 / 12;
    max_data_bytes = std::max(1, cbr_bytes);
  }
  st->desc_budget = out_data_bytes / std::max(1, st->mdc_desp_num);
  if (st->enable_mdc && tarsi_encoder::DescCapacity(st) < 3)
    return TARSI_BUFFER_TOO_SMALL;

  // Too few octets for any real frame: a packet the decoder conceals.
  if (max_data_bytes < 3 || st->bitrate_bps < 3 * frame_rate * 8 ||
      (frame_rate < 50 &&
       (max_data_bytes * frame_rate < 300 || st->bitrate_bps < 2400))) {
    int tocmode = st->mode;
    int bw = st->bandwidth == 0 ? TARSI_BANDWIDTH_NARROWBAND : st->bandwidth;
    int packet_code = 0;
    int num_multiframes = 0;
    if (tocmode == 0)
      tocmode = TARSI_MODE_SILK_ONLY;
    if (frame_rate > 100)
      tocmode = TARSI_MODE_CELT_ONLY;
    if (frame_rate == 25 && tocmode != TARSI_MODE_SILK_ONLY) {
      frame_rate = 50;
      packet_code = 1;
    }
    if (frame_rate <= 16) {
      if (out_data_bytes == 1 ||
          (tocmode == TARSI_MODE_SILK_ONLY && frame_rate != 10)) {
        tocmode = TARSI_MODE_SILK_ONLY;
        packet_code = frame_rate <= 12;
        frame_rate = frame_rate == 12 ? 25 : 16;
      } else {
        num_multiframes = 50 / frame_rate;
        frame_rate = 50;
        packet_code = 3;
      }
    }
    if (st->enable_mdc) {
      // Every description is a narrowband SILK TOC octet.
      const uint8_t toc =
          tarsi_gen_toc(TARSI_MODE_SILK_ONLY, st->Fs / frame_size,
                        TARSI_BANDWIDTH_NARROWBAND, st->stream_channels);
      for (int k = 0; k < st->mdc_desp_num; k++) {
        data[k * st->desc_budget] = toc;
        lengths[k] = 1;
      }
      if (st->in_multiframe) {
        st->mf_index++;
      } else {
        tarsi_side_packet_build(st, side, lengths, 0, 0, 0, 0, nullptr);
        st->delayed_desc[0] = toc;
        st->delayed_desc_len = 1;
        tarsi_desc_shift(data, side, lengths, st->mdc_desp_num,
                         st->desc_budget);
      }
      int32_t total = 0;
      for (int k = 0; k < TARSI_ENC_LENGTHS; k++)
        total += lengths[k];
      return total;
    }
    if (tocmode == TARSI_MODE_SILK_ONLY && bw > TARSI_BANDWIDTH_WIDEBAND)
      bw = TARSI_BANDWIDTH_WIDEBAND;
    else if (tocmode == TARSI_MODE_CELT_ONLY &&
             bw == TARSI_BANDWIDTH_MEDIUMBAND)
      bw = TARSI_BANDWIDTH_WIDEBAND;
    else if (tocmode == TARSI_MODE_HYBRID &&
             bw <= TARSI_BANDWIDTH_SUPERWIDEBAND)
      bw = TARSI_BANDWIDTH_SUPERWIDEBAND;
    data[0] = tarsi_gen_toc(tocmode, frame_rate, bw, st->stream_channels);
    data[0] |= packet_code;
    int32_t ret = packet_code <= 1 ? 1 : 2;
    max_data_bytes = std::max(max_data_bytes, ret);
    if (packet_code == 3)
      data[1] = static_cast<uint8_t>(num_multiframes);
    if (!st->use_vbr) {
      ret = tarsi_packet_pad(data, ret, max_data_bytes) == TARSI_OK
                ? max_data_bytes
                : TARSI_INTERNAL_ERROR;
    }
    lengths[0] = ret;
    tarsi_encoder::WritePlainSide(st, side, lengths);
    return ret;
  }

  const int16_t stereo_width =
      st->channels == 2 && st->force_channels != 1
          ? tarsi_encoder::ComputeStereoWidth(st, pcm, frame_size, st->Fs)
          : 0;
  int32_t equiv_rate = ComputeEquivRate(
      st->bitrate_bps, st->channels, frame_rate, st->use_vbr, 0,
      silk_mode.control.complexity, silk_mode.control.packetLossPercent);
  int voice_est;
  if (st->signal_type == TARSI_SIGNAL_VOICE)
    voice_est = 127;
  else if (st->signal_type == TARSI_SIGNAL_MUSIC)
    voice_est = 0;
  else if (st->application == TARSI_APPLICATION_VOIP)
    voice_est = 115;
  else
    voice_est = 48;

  // Mono or stereo coding.
  if (st->force_channels != TARSI_AUTO && st->channels == 2) {
    st->stream_channels = st->force_channels;
  } else if (st->channels == 2) {
    int32_t stereo_threshold = tarsi_encoder::kStereoMusicThreshold +
                               ((voice_est * voice_est *
                                 (tarsi_encoder::kStereoVoiceThreshold -
                                  tarsi_encoder::kStereoMusicThreshold)) >>
                                14);
    stereo_threshold += st->stream_channels == 2 ? -1000 : 1000;
    st->stream_channels = equiv_rate > stereo_threshold ? 2 : 1;
  } else {
    st->stream_channels = st->channels;
  }
  st->hybrid_side_data = 0;
  if (st->enable_mdc && st->stream_channels != 1) {
    // Descriptions are mono: the frame goes out plain.
    tarsi_encoder_ctl(st, 20001, 0);
  }

  // Mode: SILK for speech-like settings at low rates, CELT-only above,
  // with hysteresis against the previous frame's mode. A SILK frame wider
  // than wide band becomes a hybrid frame further down. The restricted
  // low-delay application codes CELT-only at every rate: it keeps no
  // delay buffer for the SILK layer's look-ahead.
  if (st->application == TARSI_APPLICATION_RESTRICTED_LOWDELAY) {
    st->mode = TARSI_MODE_CELT_ONLY;
  } else if (st->user_forced_mode == TARSI_AUTO) {
    // Thresholds between those of mono and stereo by the stereo width.
    const int32_t mode_voice =
        static_cast<int32_t>(((32767 - stereo_width) * 64000LL) >> 15) +
        static_cast<int32_t>((stereo_width * 36000LL) >> 15);
    const int32_t mode_music =
        static_cast<int32_t>(((32767 - stereo_width) * 16000LL) >> 15) +
        static_cast<int32_t>((stereo_width * 16000LL) >> 15);
    int32_t threshold =
        mode_music +
        ((voice_est * voice_est * (mode_voice - mode_music)) >> 14);
    if (st->application == TARSI_APPLICATION_VOIP)
      threshold += 8000;
    if (st->prev_mode == TARSI_MODE_CELT_ONLY)
      threshold -= 4000;
    else if (st->prev_mode > 0)
      threshold += 4000;
    st->mode =
        equiv_rate >= threshold ? TARSI_MODE_CELT_ONLY : TARSI_MODE_SILK_ONLY;
    if (silk_mode.control.inBandFecEnabled &&
        silk_mode.control.packetLossPercent > (128 - voice_est) >> 4)
      st->mode = TARSI_MODE_SILK_ONLY;
    if (st->use_dtx && voice_est > 100)
      st->mode = TARSI_MODE_SILK_ONLY;
    if (max_data_bytes <
        (frame_rate > 50 ? 9000 : 6000) * frame_size / (st->Fs * 8))
      st->mode = TARSI_MODE_CELT_ONLY;
  } else {
    st->mode = st->user_forced_mode;
  }
  if (frame_size < st->Fs / 100 || st->lfe)
    st->mode = TARSI_MODE_CELT_ONLY;
  if (st->enable_mdc)
    st->mode = TARSI_MODE_SILK_ONLY;

  // A switch between CELT-only and SILK or hybrid carries a 5 ms CELT
  // frame that bridges the two decoders. Going to CELT with frames of
  // 10 ms or more, this frame stays in the previous mode and carries the
  // bridge at its end; the next frame is CELT-only.
  int redundancy = 0;
  int celt_to_silk = 0;
  int to_celt = 0;
  if (st->prev_mode > 0 && !st->enable_mdc &&
      ((st->mode != TARSI_MODE_CELT_ONLY &&
        st->prev_mode == TARSI_MODE_CELT_ONLY) ||
       (st->mode == TARSI_MODE_CELT_ONLY &&
        st->prev_mode != TARSI_MODE_CELT_ONLY))) {
    redundancy = 1;
    celt_to_silk = st->mode != TARSI_MODE_CELT_ONLY;
    if (!celt_to_silk) {
      if (frame_size >= st->Fs / 100) {
        st->mode = st->prev_mode;
        to_celt = 1;
      } else {
        redundancy = 0;
      }
    }
  }
  // A switch from stereo to mono in SILK is delayed by a frame coded at
  // zero width, so SILK can fold the side channel down smoothly.
  if (st->stream_channels == 1 && st->prev_channels == 2 && !st->enable_mdc &&
      silk_mode.control.toMono == 0 && st->mode != TARSI_MODE_CELT_ONLY &&
      st->prev_mode != TARSI_MODE_CELT_ONLY) {
    silk_mode.control.toMono = 1;
    st->stream_channels = 2;
  } else {
    silk_mode.control.toMono = 0;
  }
  int prefill = 0;
  if (st->mode != TARSI_MODE_CELT_ONLY &&
      st->prev_mode == TARSI_MODE_CELT_ONLY && !st->enable_mdc) {
    // Back from CELT: the SILK layer starts afresh, its settings kept, and
    // is primed with the delay buffer.
    tarsi_silk::SilkEncoderApiControl scratch = silk_mode;
    tarsi_silk::tarsi_silk_init_encoder(tarsi_encoder::Silk(st), st->arch,
                                        &st->mdc_settings, &scratch);
    prefill = 1;
  }
  silk_mode.control.dtxEnabled = st->use_dtx;

  equiv_rate = ComputeEquivRate(
      st->bitrate_bps, st->stream_channels, frame_rate, st->use_vbr, st->mode,
      silk_mode.control.complexity, silk_mode.control.packetLossPercent);

  // Audio bandwidth from the equivalent rate, with hysteresis against the
  // previous choice; while SILK runs, only when it allows a switch.
  if (st->mode == TARSI_MODE_CELT_ONLY || st->first ||
      silk_mode.control.allowBandwidthSwitch) {
    int32_t thresholds[8];
    for (int i = 0; i < 8; i++) {
      thresholds[i] = tarsi_encoder::kMusicBandwidthThresholds[i] +
                      ((voice_est * voice_est *
                        (tarsi_encoder::kVoiceBandwidthThresholds[i] -
                         tarsi_encoder::kMusicBandwidthThresholds[i])) >>
                       14);
    }
    int bandwidth = TARSI_BANDWIDTH_FULLBAND;
    do {
      int32_t threshold =
          thresholds[2 * (bandwidth - TARSI_BANDWIDTH_MEDIUMBAND)];
      const int32_t hysteresis =
          thresholds[2 * (bandwidth - TARSI_BANDWIDTH_MEDIUMBAND) + 1];
      if (!st->first) {
        if (st->auto_bandwidth >= bandwidth)
          threshold -= hysteresis;
        else
          threshold += hysteresis;
      }
      if (equiv_rate >= threshold)
        break;
    } while (--bandwidth > TARSI_BANDWIDTH_NARROWBAND);
    if (bandwidth == TARSI_BANDWIDTH_MEDIUMBAND)
      bandwidth = TARSI_BANDWIDTH_WIDEBAND;
    st->bandwidth = st->auto_bandwidth = bandwidth;
    // Nothing above wide band until SILK runs at wide band with its
    // low-pass transition finished.
    if (!st->first && st->mode != TARSI_MODE_CELT_ONLY &&
        !silk_mode.control.inWBmodeWithoutVariableLP &&
        st->bandwidth > TARSI_BANDWIDTH_WIDEBAND)
      st->bandwidth = TARSI_BANDWIDTH_WIDEBAND;
  }
  if (st->bandwidth > st->max_bandwidth)
    st->bandwidth = st->max_bandwidth;
  if (st->user_bandwidth != TARSI_AUTO)
    st->bandwidth = st->user_bandwidth;
  // No hybrid frames when the buffer allows less than 15 kb/s.
  if (st->mode != TARSI_MODE_CELT_ONLY &&
      frame_rate * max_data_bytes * 8 < 15000)
    st->bandwidth = std::min(st->bandwidth, TARSI_BANDWIDTH_WIDEBAND);
  if (st->Fs <= 24000 && st->bandwidth > TARSI_BANDWIDTH_SUPERWIDEBAND)
    st->bandwidth = TARSI_BANDWIDTH_SUPERWIDEBAND;
  if (st->Fs <= 16000 && st->bandwidth > TARSI_BANDWIDTH_WIDEBAND)
    st->bandwidth = TARSI_BANDWIDTH_WIDEBAND;
  if (st->Fs <= 12000 && st->bandwidth > TARSI_BANDWIDTH_MEDIUMBAND)
    st->bandwidth = TARSI_BANDWIDTH_MEDIUMBAND;
  if (st->Fs <= 8000 && st->bandwidth > TARSI_BANDWIDTH_NARROWBAND)
    st->bandwidth = TARSI_BANDWIDTH_NARROWBAND;
  if (!st->enable_mdc) {
    silk_mode.control.lbrrThisPacket = tarsi_encoder::DecideFec(
        silk_mode.control.inBandFecEnabled, silk_mode.control.packetLossPercent,
        silk_mode.control.lbrrThisPacket, st->mode, &st->bandwidth, equiv_rate);
    silk_mode.inbandfec_offset = 1;
    silk_mode.inbandfec_offset_index = 0;
  } else {
    // Descriptions: LBRR at 10 % loss or more when the rate allows it for
    // the bandwidth, copied 2, 4, 8 or 16 frames later.
    static const int32_t mdc_fec_rate_threshold[5] = {16000, 20000, 24000,
                                                      32000, 32000};
    silk_mode.control.lbrrThisPacket =
        st->mode != TARSI_MODE_CELT_ONLY &&
        silk_mode.control.inBandFecEnabled &&
        silk_mode.control.packetLossPercent >= 10 &&
        st->bitrate_bps >=
            mdc_fec_rate_threshold[st->bandwidth - TARSI_BANDWIDTH_NARROWBAND];
    silk_mode.inbandfec_offset = 2;
    silk_mode.inbandfec_offset_index = 0;
    const int32_t request = st->mdc_settings.fec_offset_request;
    if (silk_mode.control.lbrrThisPacket && request >= 2) {
      const int32_t r = std::min<int32_t>(request, 16);
      const int idx = r <= 2 ? 0 : r <= 4 ? 1 : r <= 8 ? 2 : 3;
      silk_mode.inbandfec_offset = 2 << idx;
      silk_mode.inbandfec_offset_index = idx;
    }
  }
  if (st->mode == TARSI_MODE_CELT_ONLY &&
      st->bandwidth == TARSI_BANDWIDTH_MEDIUMBAND)
    st->bandwidth = TARSI_BANDWIDTH_WIDEBAND;
  if (st->lfe)
    st->bandwidth = TARSI_BANDWIDTH_NARROWBAND;
  // SILK above wide band is a hybrid frame, a hybrid frame up to wide band
  // is SILK-only (never a switch to or from CELT-only here).
  if (st->mode == TARSI_MODE_SILK_ONLY &&
      st->bandwidth > TARSI_BANDWIDTH_WIDEBAND)
    st->mode = TARSI_MODE_HYBRID;
  if (st->mode == TARSI_MODE_HYBRID &&
      st->bandwidth <= TARSI_BANDWIDTH_WIDEBAND)
    st->mode = TARSI_MODE_SILK_ONLY;
  // Two-description hybrid frames: SILK alone below the rate that leaves
  // CELT a share; otherwise the CELT share by rate class, with bandwidth
  // extension in description 1 up to a rate by bandwidth (mono only).
  int mdc_celt_bytes = 0;
  int mdc_bwe = 0;
  st->mf_bwe_flag = 0;
  if (st->enable_mdc && st->mode == TARSI_MODE_HYBRID) {
    const int lbrr = silk_mode.control.lbrrThisPacket ? 1 : 0;
    const int32_t rate = st->bitrate_bps;
    if ((lbrr && rate < 32000) || (!lbrr && rate < 24000)) {
      st->bandwidth = TARSI_BANDWIDTH_WIDEBAND;
      st->mode = TARSI_MODE_SILK_ONLY;
    } else {
      int rate_class = rate < 32000   ? 0
                       : rate < 40000 ? 1
                       : rate < 48000 ? 2
                                      : 3;
      if (rate == 48000 && !lbrr)
        rate_class = 2;
      mdc_celt_bytes = tarsi_encoder::mdc_hybrid_celt_size[rate_class][lbrr];
      if (st->channels == 1) {
        mdc_bwe =
            rate <=
            tarsi_encoder::mdc_bwe_max_rate[st->bandwidth ==
                                            TARSI_BANDWIDTH_FULLBAND][lbrr];
      }
      st->mf_bwe_flag = mdc_bwe;
    }
  }
  int curr_bandwidth = st->bandwidth;
  celt_encoder_control(celt, 4036, lsb_depth);

  // CELT frames last at most 20 ms and SILK packets 60 ms: longer ones
  // become multi-frame packets (SILK: 80 ms as 2 x 40, 120 ms as 2 x 60).
  if ((frame_size > st->Fs / 50 && st->mode != TARSI_MODE_SILK_ONLY) ||
      frame_size > 3 * st->Fs / 50) {
    int enc_frame_size = st->Fs / 50;
    if (st->mode == TARSI_MODE_SILK_ONLY) {
      if (frame_size == 2 * st->Fs / 25)
        enc_frame_size = st->Fs / 25;
      else if (frame_size == 3 * st->Fs / 25)
        enc_frame_size = 3 * st->Fs / 50;
    }
    const int nb_frames = frame_size / enc_frame_size;
    st->mf_frames = nb_frames;
    st->in_multiframe = 1;
    int32_t ret;
    if (st->enable_mdc) {
      // A new frame size starts the FEC history afresh.
      if (frame_size != st->prev_framesize)
        tarsi_encoder::ResetFecHistory(st);
      ret = tarsi_encode_multiframe_mdc(st, pcm, nb_frames, enc_frame_size,
                                        data, out_data_bytes, to_celt,
                                        lsb_depth, 0, lengths, side);
    } else {
      ret = tarsi_encode_multiframe(st, pcm, nb_frames, enc_frame_size, data,
                                    out_data_bytes, to_celt, lsb_depth, 0,
                                    lengths, side);
      if (ret >= 0) {
        lengths[0] = ret;
        tarsi_encoder::WritePlainSide(st, side, lengths);
      }
    }
    st->in_multiframe = 0;
    st->prev_framesize = frame_size;
    return ret;
  }

  if (st->enable_mdc && st->mode == TARSI_MODE_HYBRID) {
    return tarsi_encoder::EncodeHybridMdc(
        st, pcm, frame_size, data, max_data_bytes, curr_bandwidth,
        mdc_celt_bytes, mdc_bwe, equiv_rate, lengths, side);
  }
  if (st->enable_mdc) {
    return tarsi_encoder::EncodeSilkMdc(st, pcm, frame_size, data,
                                        max_data_bytes, curr_bandwidth, lengths,
                                        side);
  }

  int activity = -1;
  // Silent frames after the tenth become TOC-only frames with DTX.
  {
    const bool active = tarsi_encoder::UpdateSilenceDetector(
        &silk_mode, pcm, frame_size * st->channels);
    activity = active ? -1 : 0;
    if (!active && st->use_dtx && !st->in_multiframe) {
      data[0] = tarsi_gen_toc(st->mode, frame_rate, curr_bandwidth,
                              st->stream_channels);
      lengths[0] = 1;
      tarsi_encoder::WritePlainSide(st, side, lengths);
      st->range_final = 0;
      st->first = 0;
      return 1;
    }
  }

  // The first frame at a new SILK bandwidth carries a CELT bridge; SILK
  // is primed again without resetting its rate control.
  if (st->silk_bw_switch) {
    redundancy = 1;
    celt_to_silk = 1;
    st->silk_bw_switch = 0;
    prefill = 2;
  }
  if (st->mode == TARSI_MODE_CELT_ONLY)
    redundancy = 0;
  int32_t redundancy_bytes = 0;
  if (redundancy) {
    redundancy_bytes = tarsi_encoder::ComputeRedundancyBytes(
        max_data_bytes, st->bitrate_bps, frame_rate, st->stream_channels);
    if (redundancy_bytes == 0)
      redundancy = 0;
  }
  const int32_t bytes_target =
      std::min<int32_t>(max_data_bytes - redundancy_bytes,
                        st->bitrate_bps * frame_size / (st->Fs * 8)) -
      1;

  RangeEncoder enc;
  range_enc_init(&enc, data + 1, max_data_bytes - 1);

  // Input with the delay-compensation samples of the previous call in
  // front, high-pass filtered.
  const int total_buffer =
      st->application == TARSI_APPLICATION_RESTRICTED_LOWDELAY
          ? 0
          : st->delay_compensation;
  const int C = st->channels;
  const OpusMdcCustomMode* celt_mode = nullptr;
  celt_encoder_control(celt, 10015, &celt_mode);
  std::vector<int16_t> pcm_buf((total_buffer + frame_size) * C);
  memcpy(pcm_buf.data(),
         &st->delay_buffer[(st->encoder_buffer - total_buffer) * C],
         sizeof(int16_t) * total_buffer * C);
  tarsi_encoder::DcReject(
      pcm, st->application == TARSI_APPLICATION_VOIP ? 60 : 3,
      &pcm_buf[total_buffer * C], st->hp_mem, frame_size, C, st->Fs);

  const bool hybrid = st->mode == TARSI_MODE_HYBRID;
  const int nonfinal_frame =
      st->in_multiframe && st->mf_index < st->mf_frames - 1;
  int32_t hb_gain = 32767;
  int32_t silk_rate = 0;
  int silk_empty = 0;
  int32_t ret = 0;
  if (st->mode != TARSI_MODE_CELT_ONLY) {
    tarsi_silk::SilkEncControl& ctl = silk_mode.control;
    tarsi_silk::SilkEncoder* silk = tarsi_encoder::Silk(st);
    const int32_t total_bitrate = 8 * bytes_target * frame_rate;
    if (hybrid) {
      // SILK's share from the rate table; the high band fades out as
      // CELT's share shrinks.
      silk_rate = tarsi_encoder::SilkRateForHybrid(
          total_bitrate, curr_bandwidth, st->Fs == 50 * frame_size, st->use_vbr,
          ctl.lbrrThisPacket, st->stream_channels);
      hb_gain = tarsi_encoder::HighBandGain(total_bitrate - silk_rate);
    } else {
      silk_rate = total_bitrate;
    }
    ctl.targetBitRate = silk_rate;
    ctl.payloadSize_ms = 1000 * frame_size / st->Fs;
    ctl.nChannelsAPI = st->channels;
    ctl.nChannelsInternal = st->stream_channels;
    ctl.desiredInternalRate =
        curr_bandwidth == TARSI_BANDWIDTH_NARROWBAND   ? 8000
        : curr_bandwidth == TARSI_BANDWIDTH_MEDIUMBAND ? 12000
                                                       : 16000;
    // Hybrid frames need SILK at 16 kHz: no rate reduction there.
    ctl.minInternalRate = hybrid ? 16000 : 8000;
    ctl.maxInternalRate = 16000;
    if (!hybrid) {
      int32_t effective_max_rate = frame_rate * max_data_bytes * 8;
      if (frame_rate > 50)
        effective_max_rate = effective_max_rate * 2 / 3;
      if (effective_max_rate < 8000) {
        ctl.maxInternalRate = 12000;
        ctl.desiredInternalRate = std::min(12000, ctl.desiredInternalRate);
      }
      if (effective_max_rate < 7000) {
        ctl.maxInternalRate = 8000;
        ctl.desiredInternalRate = std::min(8000, ctl.desiredInternalRate);
      }
    }
    ctl.cbrEnabled = !st->use_vbr;
    // Bits for SILK: the packet less the TOC octet and the bridge with its
    // position bit (and flag and size in hybrid frames).
    ctl.maxBits = (max_data_bytes - 1) * 8;
    if (redundancy && redundancy_bytes >= 2) {
      ctl.maxBits -= redundancy_bytes * 8 + 1;
      if (hybrid)
        ctl.maxBits -= 20;
    }
    if (hybrid) {
      if (ctl.cbrEnabled) {
        ctl.maxBits =
            std::min<int32_t>(ctl.maxBits, silk_rate * frame_size / st->Fs);
      } else {
        const int32_t max_rate = tarsi_encoder::SilkRateForHybrid(
            ctl.maxBits * st->Fs / frame_size, curr_bandwidth,
            st->Fs == 50 * frame_size, st->use_vbr, ctl.lbrrThisPacket,
            st->stream_channels);
        ctl.maxBits = max_rate * frame_size / st->Fs;
      }
    }
    ctl.dtxEnabled = st->use_dtx;
    if (prefill) {
      // Prime SILK with the delay buffer, faded in so it does not code a
      // step where the CELT bridge takes over.
      const int prefill_offset =
          C * (st->encoder_buffer - st->delay_compensation - st->Fs / 400);
      tarsi_encoder::GainFade(st->delay_buffer + prefill_offset,
                              st->delay_buffer + prefill_offset, 0, 32767,
                              celt_mode->overlap, st->Fs / 400, C,
                              celt_mode->window, st->Fs);
      memset(st->delay_buffer, 0, sizeof(int16_t) * prefill_offset);
      int32_t zero = 0;
      tarsi_silk::tarsi_silk_encode(silk, &silk_mode, st->delay_buffer,
                                    st->encoder_buffer, nullptr, nullptr, &zero,
                                    prefill, activity);
      ctl.encoderMaySwitch = 0;
    }
    if (st->frame_index >= TARSI_FEC_HISTORY_SLOTS)
      st->frame_index = 0;
    st->fec_src_index = (st->frame_index - silk_mode.inbandfec_offset +
                         TARSI_FEC_HISTORY_SLOTS) %
                        TARSI_FEC_HISTORY_SLOTS;
    silk->frame_index = st->frame_index;
    silk->fec_src_index = st->fec_src_index;
    int32_t nb_bytes = 0;
    if (tarsi_silk::tarsi_silk_encode(
            silk, &silk_mode, &pcm_buf[total_buffer * C], frame_size, &enc,
            nullptr, &nb_bytes, 0, activity) != 0)
      return TARSI_INTERNAL_ERROR;
    silk_mode.prev_enable_mdc = st->enable_mdc;
    if (st->mode == TARSI_MODE_SILK_ONLY) {
      if (ctl.internalSampleRate == 8000)
        curr_bandwidth = TARSI_BANDWIDTH_NARROWBAND;
      else if (ctl.internalSampleRate == 12000)
        curr_bandwidth = TARSI_BANDWIDTH_MEDIUMBAND;
      else
        curr_bandwidth = TARSI_BANDWIDTH_WIDEBAND;
    }
    ctl.encoderMaySwitch = ctl.switchReady && !nonfinal_frame;
    if (nb_bytes == 0) {
      if (st->mode == TARSI_MODE_SILK_ONLY) {
        // Nothing to send (SILK's own DTX): a TOC-only frame.
        tarsi_encoder::KeepDelay(st, pcm_buf.data(), frame_size, total_buffer);
        st->range_final = 0;
        data[0] = tarsi_gen_toc(st->mode, frame_rate, curr_bandwidth,
                                st->stream_channels);
        lengths[0] = 1;
        tarsi_encoder::WritePlainSide(st, side, lengths);
        return 1;
      }
      // Hybrid: CELT still runs (keeping its state) but is told that
      // nothing of this frame is sent; the frame ends TOC-only.
      silk_empty = 1;
    }
    if (ctl.encoderMaySwitch) {
      // SILK is about to change its internal rate: the next frame carries
      // a bridge.
      redundancy_bytes = tarsi_encoder::ComputeRedundancyBytes(
          max_data_bytes, st->bitrate_bps, frame_rate, st->stream_channels);
      redundancy = redundancy_bytes != 0;
      celt_to_silk = 0;
      st->silk_bw_switch = 1;
    }
  }

  // CELT configuration.
  int end_band = 21;
  switch (curr_bandwidth) {
    case TARSI_BANDWIDTH_NARROWBAND:
      end_band = 13;
      break;
    case TARSI_BANDWIDTH_MEDIUMBAND:
    case TARSI_BANDWIDTH_WIDEBAND:
      end_band = 17;
      break;
    case TARSI_BANDWIDTH_SUPERWIDEBAND:
      end_band = 19;
      break;
    default:
      break;
  }
  celt_encoder_control(celt, 10012, end_band);
  celt_encoder_control(celt, 10008, st->stream_channels);
  celt_encoder_control(celt, 4002, TARSI_BITRATE_MAX);
  if (st->mode != TARSI_MODE_SILK_ONLY) {
    celt_encoder_control(celt, 4006, 0);
    celt_encoder_control(celt, 10002,
                         silk_mode.control.reducedDependency ? 0 : 2);
    if (hybrid) {
      if (st->use_vbr) {
        celt_encoder_control(celt, 4002, st->bitrate_bps - silk_rate);
        celt_encoder_control(celt, 4020, 0);
      }
    } else if (st->use_vbr) {
      celt_encoder_control(celt, 4006, 1);
      celt_encoder_control(celt, 4020, st->vbr_constraint);
      celt_encoder_control(celt, 4002, st->bitrate_bps);
    }
    celt_encoder_control(celt, 10042, st->bitrate_bps);
  }

  // The 2.5 ms that primes CELT after another mode, from before the delay
  // buffer moves on.
  const int n4 = st->Fs / 400;
  std::vector<int16_t> tmp_prefill(C * n4);
  if (st->mode != TARSI_MODE_SILK_ONLY && st->mode != st->prev_mode &&
      st->prev_mode > 0) {
    memcpy(tmp_prefill.data(),
           &st->delay_buffer[(st->encoder_buffer - total_buffer - n4) * C],
           sizeof(int16_t) * C * n4);
  }
  tarsi_encoder::KeepDelay(st, pcm_buf.data(), frame_size, total_buffer);
  tarsi_encoder::ShapeCeltInput(st, pcm_buf.data(), frame_size, hb_gain,
                                equiv_rate, celt_mode);

  // Bridge signalling: a flag in hybrid frames, the position bit, and the
  // bridge size in hybrid frames (SILK-only frames imply it by length).
  if (st->mode != TARSI_MODE_CELT_ONLY &&
      range_tell(&enc) + 17 + 20 * hybrid <= 8 * (max_data_bytes - 1)) {
    if (hybrid)
      range_enc_bit_logp(&enc, redundancy, 12);
    if (redundancy) {
      range_enc_bit_logp(&enc, celt_to_silk, 1);
      int32_t max_redundancy;
      if (hybrid)
        max_redundancy =
            (max_data_bytes - 1) - ((range_tell(&enc) + 8 + 3 + 7) >> 3);
      else
        max_redundancy = (max_data_bytes - 1) - ((range_tell(&enc) + 7) >> 3);
      redundancy_bytes = std::min(max_redundancy, redundancy_bytes);
      redundancy_bytes = std::min(257, std::max(2, redundancy_bytes));
      if (hybrid)
        range_enc_uint(&enc, redundancy_bytes - 2, 256);
    }
  } else {
    redundancy = 0;
  }
  if (!redundancy) {
    st->silk_bw_switch = 0;
    redundancy_bytes = 0;
  }
  const int start_band = st->mode != TARSI_MODE_CELT_ONLY ? 17 : 0;
  int32_t nb_compr_bytes;
  if (st->mode == TARSI_MODE_SILK_ONLY) {
    ret = (range_tell(&enc) + 7) >> 3;
    range_enc_done(&enc);
    nb_compr_bytes = ret;
  } else {
    nb_compr_bytes = (max_data_bytes - 1) - redundancy_bytes;
    range_enc_shrink(&enc, nb_compr_bytes);
  }
  if (hybrid) {
    const SilkLayerInfo info = {silk_mode.control.signalType,
                                silk_mode.control.offset, 0};
    celt_encoder_control(celt, 10028, &info);
  }

  uint32_t redundant_rng = 0;
  if (redundancy && celt_to_silk) {
    // 5 ms full-band CELT frame that ends the CELT signal under the first
    // SILK frame.
    celt_encoder_control(celt, 10010, 0);
    celt_encoder_control(celt, 4006, 0);
    celt_encoder_control(celt, 4002, TARSI_BITRATE_MAX);
    celt_encoder_control(celt, 10050, 0);
    celt_encoder_control(celt, 10046, 0);
    if (celt_encode_frame(celt, pcm_buf.data(), st->Fs / 200,
                          data + 1 + nb_compr_bytes, redundancy_bytes,
                          nullptr) < 0)
      return TARSI_INTERNAL_ERROR;
    celt_encoder_control(celt, 4031, &redundant_rng);
    celt_encoder_control(celt, 4028, 0);
  }
  celt_encoder_control(celt, 10010, start_band);

  if (st->mode != TARSI_MODE_SILK_ONLY) {
    if (st->mode != st->prev_mode && st->prev_mode > 0) {
      // Coming from another mode: restart CELT and feed it 2.5 ms so the
      // overlap holds signal.
      uint8_t dummy[2];
      celt_encoder_control(celt, 4028, 0);
      celt_encoder_control(celt, 10050, 0);
      celt_encoder_control(celt, 10046, 0);
      celt_encode_frame(celt, tmp_prefill.data(), n4, dummy, 2, nullptr);
      celt_encoder_control(celt, 10002, 0);
    }
    // Otherwise SILK already used up the budget: the frame becomes a
    // concealment packet below.
    if (range_tell(&enc) <= 8 * nb_compr_bytes) {
      if (redundancy && celt_to_silk && hybrid && st->use_vbr)
        celt_encoder_control(celt, 4002, st->bitrate_bps - silk_rate);
      celt_encoder_control(celt, 4006, st->use_vbr);
      if (silk_empty)
        celt_encoder_control(celt, 10040, 0);
      celt_encoder_control(celt, 10050, 0);
      celt_encoder_control(celt, 10046, 0);
      ret = celt_encode_frame(celt, pcm_buf.data(), frame_size, nullptr,
                              nb_compr_bytes, &enc);
      if (ret < 0)
        return TARSI_INTERNAL_ERROR;
      // The CELT frame shrank in VBR: the bridge moves up behind it.
      if (redundancy && celt_to_silk && hybrid && st->use_vbr) {
        memmove(data + 1 + ret, data + 1 + nb_compr_bytes, redundancy_bytes);
        nb_compr_bytes = ret;
      }
    }
  }

  if (redundancy && !celt_to_silk) {
    // 5 ms full-band CELT frame at the end of the last SILK frame, from
    // which the CELT decoder continues.
    const int n2 = st->Fs / 200;
    uint8_t dummy[2];
    celt_encoder_control(celt, 4028, 0);
    celt_encoder_control(celt, 10010, 0);
    celt_encoder_control(celt, 10002, 0);
    celt_encoder_control(celt, 4006, 0);
    celt_encoder_control(celt, 4002, TARSI_BITRATE_MAX);
    if (hybrid) {
      nb_compr_bytes = ret;
      range_enc_shrink(&enc, nb_compr_bytes);
    }
    celt_encoder_control(celt, 10050, 0);
    celt_encoder_control(celt, 10046, 0);
    celt_encode_frame(celt, &pcm_buf[C * (frame_size - n2 - n4)], n4, dummy, 2,
                      nullptr);
    if (celt_encode_frame(celt, &pcm_buf[C * (frame_size - n2)], n2,
                          data + 1 + nb_compr_bytes, redundancy_bytes,
                          nullptr) < 0)
      return TARSI_INTERNAL_ERROR;
    celt_encoder_control(celt, 4031, &redundant_rng);
  }

  data[0] =
      tarsi_gen_toc(st->mode, frame_rate, curr_bandwidth, st->stream_channels);
  st->range_final = enc.rng ^ redundant_rng;
  st->prev_mode = to_celt ? TARSI_MODE_CELT_ONLY : st->mode;
  st->prev_channels = st->stream_channels;
  if (!st->in_multiframe)
    st->prev_framesize = frame_size;
  st->first = 0;
  st->mdc_used = st->enable_mdc;
  if (silk_empty) {
    // Hybrid frame without SILK payload: TOC only.
    st->range_final = 0;
    lengths[0] = 1;
    tarsi_encoder::WritePlainSide(st, side, lengths);
    return 1;
  }

  if (range_tell(&enc) > (max_data_bytes - 1) * 8) {
    // SILK overran the budget: a packet the decoder conceals.
    if (max_data_bytes < 2)
      return TARSI_BUFFER_TOO_SMALL;
    data[1] = 0;
    ret = 1;
    st->range_final = 0;
  } else if (st->mode == TARSI_MODE_SILK_ONLY && !redundancy) {
    // The range decoder reads zeros past the end: trailing zero octets of
    // a SILK-only payload need not be sent.
    while (ret > 2 && data[ret] == 0)
      ret--;
  }
  ret += 1 + redundancy_bytes;
  if (!st->in_multiframe)
    st->frame_index++;
  if (!st->use_vbr && ret < max_data_bytes) {
    if (tarsi_packet_pad(data, ret, max_data_bytes) != TARSI_OK)
      return TARSI_INTERNAL_ERROR;
    ret = max_data_bytes;
  }
  lengths[0] = ret;
  tarsi_encoder::WritePlainSide(st, side, lengths);
  return ret;
}

int32_t tarsi_encode(TarsiEncoder* st,
                     const int16_t* pcm,
                     int frame_size,
                     uint8_t* data,
                     int32_t* lengths,
                     int32_t max_data_bytes) {
  if (!st || !lengths)
    return TARSI_BAD_ARG;
  for (int i = 0; i < TARSI_ENC_LENGTHS; i++)
    lengths[i] = 0;
  frame_size =
      tarsi_encoder::FrameSizeSelect(frame_size, st->variable_duration, st->Fs);
  if (frame_size <= 0)
    return TARSI_BAD_ARG;
  tarsi_mdc_state_reset(st);
  uint8_t side[TARSI_SIDE_PACKET_OCTETS] = {0};
  const int32_t ret = tarsi_encode_native(st, pcm, frame_size, data,
                                          max_data_bytes, 16, lengths, side);
  if (ret <= 0)
    return ret;
  if (st->use_dtx && !st->enable_mdc)
    st->prev_toc_only = ret < 3;
  for (int i = 0; i < TARSI_ENC_LENGTHS; i++)
    lengths[i] = std::max(0, lengths[i]);
  if (!st->plain_flag && !st->prev_toc_only &&
      (st->ext_data.present || st->enable_mdc)) {
    // The side packet goes into padding only when the padded packet still
    // fits the caller's buffer; otherwise the plain packet goes out.
    const int32_t e = lengths[1];
    const int32_t grown =
        lengths[0] + e + e / 254 + 1 + (st->mf_frames < 3 ? 1 : 0);
    if (e > 0 &&
        grown <= std::min<int32_t>(max_data_bytes, TARSI_SIDE_PACKET_OCTETS))
      return tarsi_packet_append_side(data, side, 1, st->mf_frames, lengths);
  }
  lengths[1] = 0;
  return lengths[0];
}

int tarsi_encoder_ctl(TarsiEncoder* st, int request, intptr_t arg) {
  if (!st)
    return TARSI_BAD_ARG;
  CeltEncoder* celt = tarsi_encoder::Celt(st);
  int32_t* out = reinterpret_cast<int32_t*>(arg);
  const int32_t value = static_cast<int32_t>(arg);
  tarsi_silk::SilkEncControl& silk = st->silk_mode.control;
  const bool is_get = (request & 1) && request < 5000 && request != 4027 &&
                      request != 4029 && request != 4031;
  if ((is_get || request == 4027 || request == 4029 || request == 4031) && !out)
    return TARSI_BAD_ARG;
  switch (request) {
    case 4000:
      if ((value != TARSI_APPLICATION_VOIP &&
           value != TARSI_APPLICATION_AUDIO &&
           value != TARSI_APPLICATION_RESTRICTED_LOWDELAY) ||
          (!st->first && st->application != value))
        return TARSI_BAD_ARG;
      st->application = value;
      return TARSI_OK;
    case 4001:
      *out = st->application;
      return TARSI_OK;
    case 4002: {
      int32_t rate = value;
      if (rate != TARSI_AUTO && rate != TARSI_BITRATE_MAX) {
        if (rate <= 0)
          return TARSI_BAD_ARG;
        rate = std::max(500, std::min(300000 * st->channels, rate));
      }
      st->user_bitrate_bps = rate;
      return TARSI_OK;
    }
    case 4003:
      *out = tarsi_encoder::UserBitrateToBitrate(st, st->prev_framesize, 1276);
      return TARSI_OK;
    case 4004:
      if (value < TARSI_BANDWIDTH_NARROWBAND ||
          value > TARSI_BANDWIDTH_FULLBAND)
        return TARSI_BAD_ARG;
      st->max_bandwidth = value;
      silk.maxInternalRate = value == TARSI_BANDWIDTH_NARROWBAND   ? 8000
                             : value == TARSI_BANDWIDTH_MEDIUMBAND ? 12000
                                                                   : 16000;
      return TARSI_OK;
    case 4005:
      *out = st->max_bandwidth;
      return TARSI_OK;
    case 4006:
      if (value < 0 || value > 1)
        return TARSI_BAD_ARG;
      st->use_vbr = value;
      silk.useCbrPacket = 1 - value;
      return TARSI_OK;
    case 4007:
      *out = st->use_vbr;
      return TARSI_OK;
    case 4008:
      if ((value < TARSI_BANDWIDTH_NARROWBAND ||
           value > TARSI_BANDWIDTH_FULLBAND) &&
          value != TARSI_AUTO)
        return TARSI_BAD_ARG;
      st->user_bandwidth = value;
      return TARSI_OK;
    case 4009:
      *out = st->bandwidth;
      return TARSI_OK;
    case 4010:
      if (value < 0 || value > 10)
        return TARSI_BAD_ARG;
      silk.complexity = value;
      celt_encoder_control(celt, 4010, value);
      return TARSI_OK;
    case 4011:
      *out = silk.complexity;
      return TARSI_OK;
    case 4012:
      if (value < 0 || value > 1)
        return TARSI_BAD_ARG;
      silk.inBandFecEnabled = value;
      return TARSI_OK;
    case 4013:
      *out = silk.inBandFecEnabled;
      return TARSI_OK;
    case 4014:
      if (value < 0 || value > 100)
        return TARSI_BAD_ARG;
      silk.packetLossPercent = value;
      celt_encoder_control(celt, 4014, value);
      return TARSI_OK;
    case 4015:
      *out = silk.packetLossPercent;
      return TARSI_OK;
    case 4016:
      if (value < 0 || value > 1)
        return TARSI_BAD_ARG;
      st->use_dtx = value;
      return TARSI_OK;
    case 4017:
      *out = st->use_dtx;
      return TARSI_OK;
    case 4020:
      if (value < 0 || value > 1)
        return TARSI_BAD_ARG;
      st->vbr_constraint = value;
      return TARSI_OK;
    case 4021:
      *out = st->vbr_constraint;
      return TARSI_OK;
    case 4022:
      if ((value < 1 || value > st->channels) && value != TARSI_AUTO)
        return TARSI_BAD_ARG;
      st->force_channels = value;
      return TARSI_OK;
    case 4023:
      *out = st->force_channels;
      return TARSI_OK;
    case 4024:
      if (value != TARSI_AUTO && value != TARSI_SIGNAL_VOICE &&
          value != TARSI_SIGNAL_MUSIC)
        return TARSI_BAD_ARG;
      st->signal_type = value;
      return TARSI_OK;
    case 4025:
      *out = st->signal_type;
      return TARSI_OK;
    case 4027:
      *out = st->Fs / 400;
      if (st->application != TARSI_APPLICATION_RESTRICTED_LOWDELAY)
        *out += st->delay_compensation;
      return TARSI_OK;
    case 4028: {
      // Clear the per-stream state, keep the settings.
      char* start = reinterpret_cast<char*>(&st->stream_channels);
      memset(start, 0,
             sizeof(TarsiEncoder) - (start - reinterpret_cast<char*>(st)));
      celt_encoder_control(celt, 4028, 0);
      tarsi_silk::tarsi_silk_init_encoder(tarsi_encoder::Silk(st), st->arch,
                                          &st->mdc_settings, &st->silk_mode);
      st->stream_channels = st->channels;
      st->hybrid_stereo_width_q14 = 1 << 14;
      st->prev_hb_gain = 32767;
      st->first = 1;
      st->mode = TARSI_MODE_HYBRID;
      st->bandwidth = TARSI_BANDWIDTH_FULLBAND;
      st->mf_frames = 1;
      return TARSI_OK;
    }
    case 4029:
      *out = st->Fs;
      return TARSI_OK;
    case 4031:
      *reinterpret_cast<uint32_t*>(arg) = st->range_final;
      return TARSI_OK;
    case 4036:
      if (value < 8 || value > 24)
        return TARSI_BAD_ARG;
      st->lsb_depth = value;
      return TARSI_OK;
    case 4037:
      *out = st->lsb_depth;
      return TARSI_OK;
    case 4040:
      if (value != 5000 && (value < 5001 || value > 5009))
        return TARSI_BAD_ARG;
      st->variable_duration = value;
      return TARSI_OK;
    case 4041:
      *out = st->variable_duration;
      return TARSI_OK;
    case 4042:
      if (value < 0 || value > 1)
        return TARSI_BAD_ARG;
      silk.reducedDependency = value;
      return TARSI_OK;
    case 4043:
      *out = silk.reducedDependency;
      return TARSI_OK;
    case 4046:
      if (value < 0 || value > 1)
        return TARSI_BAD_ARG;
      return celt_encoder_control(celt, 4046, value);
    case 4047:
      return celt_encoder_control(celt, 4047, out);
    case 10024:
      st->lfe = value;
      return celt_encoder_control(celt, 10024, value);
    case 11002:
      if (value != TARSI_AUTO && value != TARSI_MODE_CELT_ONLY &&
          value != TARSI_MODE_SILK_ONLY && value != TARSI_MODE_HYBRID)
        return TARSI_BAD_ARG;
      st->user_forced_mode = value;
      return TARSI_OK;
    case 20001: {
      if (value < 0 || value > 1)
        return TARSI_BAD_ARG;
      // Descriptions need a mono 16 kHz encoder and a description count
      // of 2 (set first by request 20005).
      if (value == 1 &&
          (st->channels != 1 || st->Fs != 16000 || st->mdc_desp_num != 2))
        return TARSI_BAD_ARG;
      tarsi_encoder::SetMdc(st, st->plain_flag ? 0 : value);
      return TARSI_OK;
    }
    case 20002:
    case 20004:
    case 20006:
    case 20008:
    case 20014:
    case 20016:
    case 20017:
    case 20019:
    case 20023:
    case 20025:
    case 20026:
    case 20027: {
      if (!out)
        return TARSI_BAD_ARG;
      switch (request) {
        case 20002:
          *out = st->enable_mdc;
          break;
        case 20004:
          *out = st->mdc_settings.setting_20003;
          break;
        case 20006:
          *out = st->enable_mdc ? silk.mdc_desp_num : 1;
          break;
        case 20008:
          *out = st->mdc_settings.setting_20007;
          break;
        case 20014:
          *out = st->mdc_auto;
          break;
        case 20016:
          *out = st->setting_20015;
          break;
        case 20017:
          *out = st->silk_mode.inbandfec_offset;
          break;
        case 20019:
          *out = st->mdc_settings.fec_offset_request;
          break;
        case 20023:
          *out = st->plain_flag;
          break;
        case 20025:
          *out = st->hybrid_side_data;
          break;
        case 20026:
          *out = 16;
          break;
        default:
          *out = SILK_MAX_INTERLEAVE_NUM;
          break;
      }
      return TARSI_OK;
    }
    case 20003:
      st->mdc_settings.setting_20003 = value;
      return TARSI_OK;
    case 20005:
      if (value < 2 || value > 3)
        return TARSI_BAD_ARG;
      tarsi_encoder::SetDescCount(st, value);
      return TARSI_OK;
    case 20007:
      st->mdc_settings.setting_20007 = value;
      return TARSI_OK;
    case 20013:
      if (value < 0 || value > 2)
        return TARSI_BAD_ARG;
      if (value == 2 && !st->plain_flag) {
        st->mdc_auto = 1;
        return TARSI_OK;
      }
      st->mdc_auto = 0;
      silk.API_sampleRate = st->Fs;
      if (value == 1 && !st->plain_flag) {
        tarsi_encoder::SetMdc(st, 1);
        tarsi_encoder::SetDescCount(st, 2);
        silk.maxInternalRate = 8000;
      } else {
        tarsi_encoder::SetMdc(st, 0);
        tarsi_encoder::SetDescCount(st, 1);
        silk.maxInternalRate = std::min<int32_t>(16000, st->Fs);
      }
      return TARSI_OK;
    case 20015:
      st->setting_20015 = value;
      return TARSI_OK;
    case 20018:
      if (value < -1)
        return TARSI_BAD_ARG;
      st->mdc_settings.fec_offset_request = value;
      return TARSI_OK;
    case 20022:
      st->plain_flag = value != 0;
      if (st->plain_flag) {
        tarsi_encoder::SetMdc(st, 0);
        st->mdc_auto = 0;
        silk.API_sampleRate = st->Fs;
        silk.maxInternalRate = std::min<int32_t>(16000, st->Fs);
      }
      return TARSI_OK;
    case 20024:
      st->hybrid_side_data = value;
      return TARSI_OK;
    case 4049: {
      // In DTX: SILK carries the stream and every coded channel has seen
      // more than 9 frames without speech.
      if (!out)
        return TARSI_BAD_ARG;
      int in_dtx = st->use_dtx && (st->prev_mode == TARSI_MODE_SILK_ONLY ||
                                   st->prev_mode == TARSI_MODE_HYBRID);
      const tarsi_silk::SilkEncoder* enc = tarsi_encoder::Silk(st);
      for (int n = 0; in_dtx && n < enc->nChannelsInternal; n++)
        in_dtx = enc->channel[n].sCmn.inactiveFrameCount > 9;
      *out = in_dtx;
      return TARSI_OK;
    }
    case 20028:
      if (!out)
        return TARSI_BAD_ARG;
      *out = st->prev_toc_only;
      return TARSI_OK;
    case 20029: {
      TarsiExtData* rec = reinterpret_cast<TarsiExtData*>(arg);
      if (!rec)
        return TARSI_BAD_ARG;
      memset(&st->ext_data, 0, sizeof(st->ext_data));
      if (!rec->present)
        return TARSI_OK;
      if (rec->type != TARSI_EXT_DATA_TYPE || rec->length < 0 ||
          rec->length > 255)
        return TARSI_BAD_ARG;
      if (rec->length == 0) {
        rec->present = 0;
        return TARSI_OK;
      }
      st->ext_data = *rec;
      return TARSI_OK;
    }
    case 11018:
      if (value < -1 || value > 100)
        return TARSI_BAD_ARG;
      st->voice_ratio = value;
      return TARSI_OK;
    case 11019:
      if (!out)
        return TARSI_BAD_ARG;
      *out = st->voice_ratio;
      return TARSI_OK;
    default:
      return TARSI_UNIMPLEMENTED;
  }
}
