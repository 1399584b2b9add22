#include "voice/signal/fixed_ratio_resampler.h"

#include <stdlib.h>
#include <string.h>

#include "voice/base/voice_log.h"
#include "voice/signal/spl_resample.h"

namespace nimbra {

const ResamplerMode kResamplerModes[kResamplerModeCount] = {
    {1, 1, 1, 1, 1},        // 0: copy
    {1, 2, 1, 2, 1},        // 1: up2
    {1, 3, 160, 3, 1},      // 2: 16->48
    {1, 4, 1, 4, 1},        // 3: up2, up2
    {1, 6, 80, 6, 1},       // 4: up2, 16->48
    {1, 12, 40, 12, 1},     // 5: up2, up2, 16->48
    {2, 3, 160, 3, 2},      // 6: 16->48, down2
    {2, 11, 80, 11, 2},     // 7: up2, 8->22
    {4, 11, 80, 11, 4},     // 8: 8->22
    {8, 11, 160, 11, 8},    // 9: 16->22
    {11, 16, 110, 16, 11},  // 10: up2, 22->16
    {11, 32, 110, 32, 11},  // 11: up2, 22->16, up2
    {2, 1, 1, 1, 2},        // 12: down2
    {3, 1, 480, 1, 3},      // 13: 48->16
    {4, 1, 1, 1, 4},        // 14: down2, down2
    {6, 1, 480, 1, 6},      // 15: 48->16, down2
    {12, 1, 480, 1, 12},    // 16: 48->16, down2, down2
    {3, 2, 240, 2, 3},      // 17: up2, 48->16
    {11, 2, 220, 2, 11},    // 18: 22->8, down2
    {11, 4, 220, 4, 11},    // 19: 22->8
    {11, 8, 220, 8, 11},    // 20: 22->16
};

namespace fixed_ratio_resampler_internal {

// Every line of the resampler comes from Reset, at warning level.
constexpr char kResamplerLogClass[] = "nimbra::Resampler";
constexpr char kResamplerLogFunction[] = "Reset";

int Gcd(int a, int b) {
  while (b != 0) {
    const int t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// Frees what it holds when it leaves scope (C allocator).
class Scratch {
 public:
  explicit Scratch(size_t words)
      : data_(static_cast<int32_t*>(malloc(words * sizeof(int32_t) + 1))) {}
  ~Scratch() { free(data_); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  int32_t* get() const { return data_; }
  int16_t* samples() const { return reinterpret_cast<int16_t*>(data_); }

 private:
  int32_t* data_;
};

// Temporary of `samples` int16 values.
inline size_t WordsFor(size_t samples) {
  return (samples + 1) / 2;
}

// Runs a block kernel over consecutive blocks of `in_block` input samples.
template <typename State>
bool RunBlocks(void (*kernel)(const int16_t*, int16_t*, State*, int32_t*),
               size_t scratch_words,
               size_t in_block,
               size_t out_block,
               const int16_t* in,
               size_t n,
               int16_t* out,
               void* state) {
  Scratch scratch(scratch_words);
  if (scratch.get() == nullptr) {
    return false;
  }
  for (size_t i = 0; i < n / in_block; ++i) {
    kernel(in + i * in_block, out + i * out_block, static_cast<State*>(state),
           scratch.get());
  }
  return true;
}

bool Run16To48(const int16_t* in, size_t n, int16_t* out, void* state) {
  return RunBlocks(nbr::SplResample16To48, nbr::kSplResample16To48Scratch, 160,
                   480, in, n, out, state);
}
bool Run48To16(const int16_t* in, size_t n, int16_t* out, void* state) {
  return RunBlocks(nbr::SplResample48To16, nbr::kSplResample48To16Scratch, 480,
                   160, in, n, out, state);
}
bool Run8To22(const int16_t* in, size_t n, int16_t* out, void* state) {
  return RunBlocks(nbr::SplResample8To22, nbr::kSplResample8To22Scratch, 80,
                   220, in, n, out, state);
}
bool Run16To22(const int16_t* in, size_t n, int16_t* out, void* state) {
  return RunBlocks(nbr::SplResample16To22, nbr::kSplResample16To22Scratch, 160,
                   220, in, n, out, state);
}
bool Run22To16(const int16_t* in, size_t n, int16_t* out, void* state) {
  return RunBlocks(nbr::SplResample22To16, nbr::kSplResample22To16Scratch, 220,
                   160, in, n, out, state);
}
bool Run22To8(const int16_t* in, size_t n, int16_t* out, void* state) {
  return RunBlocks(nbr::SplResample22To8, nbr::kSplResample22To8Scratch, 220,
                   80, in, n, out, state);
}

inline void Up2(const int16_t* in, size_t n, int16_t* out, void* state) {
  nbr::SplUpsampleBy2(in, n, out, static_cast<int32_t*>(state));
}
inline void Down2(const int16_t* in, size_t n, int16_t* out, void* state) {
  nbr::SplDownsampleBy2(in, n, out, static_cast<int32_t*>(state));
}

// Kinds of state a stage uses.
enum class StateKind {
  kNone,
  kByTwo,
  k16To48,
  k48To16,
  k8To22,
  k16To22,
  k22To16,
  k22To8
};

void* NewState(StateKind kind) {
  switch (kind) {
    case StateKind::kNone:
      return nullptr;
    case StateKind::kByTwo:
      return calloc(8, sizeof(int32_t));
    case StateKind::k16To48: {
      auto* s = static_cast<nbr::SplResample16To48State*>(
          malloc(sizeof(nbr::SplResample16To48State)));
      if (s != nullptr) {
        nbr::SplResetResample16To48(s);
      }
      return s;
    }
    case StateKind::k48To16: {
      auto* s = static_cast<nbr::SplResample48To16State*>(
          malloc(sizeof(nbr::SplResample48To16State)));
      if (s != nullptr) {
        nbr::SplResetResample48To16(s);
      }
      return s;
    }
    case StateKind::k8To22: {
      auto* s = static_cast<nbr::SplResample8To22State*>(
          malloc(sizeof(nbr::SplResample8To22State)));
      if (s != nullptr) {
        nbr::SplResetResample8To22(s);
      }
      return s;
    }
    case StateKind::k16To22: {
      auto* s = static_cast<nbr::SplResample16To22State*>(
          malloc(sizeof(nbr::SplResample16To22State)));
      if (s != nullptr) {
        nbr::SplResetResample16To22(s);
      }
      return s;
    }
    case StateKind::k22To16: {
      auto* s = static_cast<nbr::SplResample22To16State*>(
          malloc(sizeof(nbr::SplResample22To16State)));
      if (s != nullptr) {
        nbr::SplResetResample22To16(s);
      }
      return s;
    }
    case StateKind::k22To8: {
      auto* s = static_cast<nbr::SplResample22To8State*>(
          malloc(sizeof(nbr::SplResample22To8State)));
      if (s != nullptr) {
        nbr::SplResetResample22To8(s);
      }
      return s;
    }
  }
  return nullptr;
}

// The states each mode's stages use, in stage order.
struct ModeStates {
  StateKind s1;
  StateKind s2;
  StateKind s3;
};

constexpr StateKind kN = StateKind::kNone;
constexpr StateKind kB = StateKind::kByTwo;

const ModeStates kModeStates[kResamplerModeCount] = {
    {kN, kN, kN},
    {kB, kN, kN},
    {StateKind::k16To48, kN, kN},
    {kB, kB, kN},
    {kB, StateKind::k16To48, kN},
    {kB, kB, StateKind::k16To48},
    {StateKind::k16To48, kB, kN},
    {kB, StateKind::k8To22, kN},
    {StateKind::k8To22, kN, kN},
    {StateKind::k16To22, kN, kN},
    {kB, StateKind::k22To16, kN},
    {kB, StateKind::k22To16, kB},
    {kB, kN, kN},
    {StateKind::k48To16, kN, kN},
    {kB, kB, kN},
    {StateKind::k48To16, kB, kN},
    {StateKind::k48To16, kB, kB},
    {kB, StateKind::k48To16, kN},
    {StateKind::k22To8, kB, kN},
    {StateKind::k22To8, kN, kN},
    {StateKind::k22To16, kN, kN},
};

}  // namespace fixed_ratio_resampler_internal

using namespace fixed_ratio_resampler_internal;  // NOLINT

Resampler::Resampler() = default;

Resampler::Resampler(int in_hz, int out_hz, size_t channels) {
  Reset(in_hz, out_hz, channels);
}

Resampler::~Resampler() {
  FreeStates();
}

void Resampler::FreeStates() {
  free(state1_);
  free(state2_);
  free(state3_);
  free(in_buffer_);
  free(out_buffer_);
  state1_ = state2_ = state3_ = nullptr;
  in_buffer_ = out_buffer_ = nullptr;
  left_.reset();
  right_.reset();
}

bool Resampler::AllocateStates() {
  const ModeStates& kinds = kModeStates[mode_];
  state1_ = NewState(kinds.s1);
  state2_ = NewState(kinds.s2);
  state3_ = NewState(kinds.s3);
  return (kinds.s1 == StateKind::kNone || state1_ != nullptr) &&
         (kinds.s2 == StateKind::kNone || state2_ != nullptr) &&
         (kinds.s3 == StateKind::kNone || state3_ != nullptr);
}

int Resampler::Reset(int in_hz, int out_hz, size_t channels) {
  if (channels != 1 && channels != 2) {
    VoiceLogPrintf(GetVoiceLogHandler(), 0, kVoiceLogWarning,
                   "[%s][%s][::%s] Reset() called with unsupported channel "
                   "count, num_channels = %lu",
                   kVoiceLogModule, kResamplerLogClass, kResamplerLogFunction,
                   static_cast<unsigned long>(channels));
    return -1;
  }
  int mode = -1;
  if (in_hz > 0 && out_hz > 0) {
    const int g = Gcd(in_hz, out_hz);
    for (int i = 0; i < kResamplerModeCount; ++i) {
      if (kResamplerModes[i].in == in_hz / g &&
          kResamplerModes[i].out == out_hz / g) {
        mode = i;
        break;
      }
    }
  }
  if (mode < 0) {
    VoiceLogPrintf(GetVoiceLogHandler(), 0, kVoiceLogWarning,
                   "[%s][%s][::%s] Reset() called with unsupported sample "
                   "rates, inFreq = %d, outFreq = %d",
                   kVoiceLogModule, kResamplerLogClass, kResamplerLogFunction,
                   in_hz, out_hz);
    return -1;
  }
  channels_ = channels;
  mode_ = mode;
  FreeStates();
  in_buffer_size_ = out_buffer_size_ = 0;
  in_buffer_size_max_ = out_buffer_size_max_ = 0;
  in_khz_ = in_hz / 1000;
  out_khz_ = out_hz / 1000;
  if (channels == 2) {
    left_ = std::make_unique<Resampler>(in_hz, out_hz, 1);
    right_ = std::make_unique<Resampler>(in_hz, out_hz, 1);
  }
  if (!AllocateStates()) {
    // Without its states the mode cannot run: fall back to refusing pushes.
    VoiceLogPrintf(GetVoiceLogHandler(), 0, kVoiceLogWarning,
                   "[%s][%s][::%s] state allocation failed", kVoiceLogModule,
                   kResamplerLogClass, kResamplerLogFunction);
    FreeStates();
    channels_ = 0;
    mode_ = 0;
    return -1;
  }
  return 0;
}

int Resampler::ResetIfNeeded(int in_hz, int out_hz, size_t channels) {
  if (in_hz / 1000 == in_khz_ && out_hz / 1000 == out_khz_ &&
      channels == channels_) {
    return 0;
  }
  return Reset(in_hz, out_hz, channels);
}

int Resampler::Push(const int16_t* in,
                    size_t n,
                    int16_t* out,
                    size_t capacity,
                    size_t* out_length) {
  if (channels_ != 2) {
    return PushMono(in, n, out, capacity, out_length);
  }
  const size_t half = n / 2;
  const size_t half_capacity = capacity / 2;
  int16_t* left_in = static_cast<int16_t*>(malloc(half * 2 + 2));
  int16_t* right_in = static_cast<int16_t*>(malloc(half * 2 + 2));
  int16_t* left_out = static_cast<int16_t*>(malloc(half_capacity * 2 + 2));
  int16_t* right_out = static_cast<int16_t*>(malloc(half_capacity * 2 + 2));
  int result = -1;
  if (left_in != nullptr && right_in != nullptr && left_out != nullptr &&
      right_out != nullptr) {
    for (size_t i = 0; i < half; ++i) {
      left_in[i] = in[2 * i];
      right_in[i] = in[2 * i + 1];
    }
    size_t left_length = 0;
    size_t right_length = 0;
    const int l =
        left_->Push(left_in, half, left_out, half_capacity, &left_length);
    const int r =
        right_->Push(right_in, half, right_out, half_capacity, &right_length);
    if (l == 0 && r == 0 && left_length == right_length) {
      for (size_t i = 0; i < left_length; ++i) {
        out[2 * i] = left_out[i];
        out[2 * i + 1] = right_out[i];
      }
      *out_length = 2 * left_length;
      result = 0;
    }
  }
  free(left_in);
  free(right_in);
  free(left_out);
  free(right_out);
  return result;
}

int Resampler::PushMono(const int16_t* in,
                        size_t n,
                        int16_t* out,
                        size_t capacity,
                        size_t* out_length) {
  const ResamplerMode& rule = kResamplerModes[mode_];
  // Length first, then capacity (the product cannot wrap: n is a sample count
  // and the factors are at most 32).
  if (n % rule.length_multiple != 0 ||
      capacity < rule.capacity_num * n / rule.capacity_den) {
    return -1;
  }
  switch (mode_) {
    case 0:
      if (n > 0) {
        memmove(out, in, n * sizeof(int16_t));
      }
      *out_length = n;
      return 0;
    case 1:
      Up2(in, n, out, state1_);
      *out_length = 2 * n;
      return 0;
    case 2:
      if (!Run16To48(in, n, out, state1_)) {
        return -1;
      }
      *out_length = 3 * n;
      return 0;
    case 3: {
      Scratch tmp(WordsFor(2 * n));
      if (tmp.get() == nullptr) {
        return -1;
      }
      Up2(in, n, tmp.samples(), state1_);
      Up2(tmp.samples(), 2 * n, out, state2_);
      *out_length = 4 * n;
      return 0;
    }
    case 4: {
      Scratch tmp(WordsFor(2 * n));
      if (tmp.get() == nullptr) {
        return -1;
      }
      Up2(in, n, tmp.samples(), state1_);
      if (!Run16To48(tmp.samples(), 2 * n, out, state2_)) {
        return -1;
      }
      *out_length = 6 * n;
      return 0;
    }
    case 5: {
      Scratch tmp(WordsFor(4 * n));
      if (tmp.get() == nullptr) {
        return -1;
      }
      Up2(in, n, out, state1_);
      Up2(out, 2 * n, tmp.samples(), state2_);
      if (!Run16To48(tmp.samples(), 4 * n, out, state3_)) {
        return -1;
      }
      *out_length = 12 * n;
      return 0;
    }
    case 6: {
      Scratch tmp(WordsFor(3 * n));
      if (tmp.get() == nullptr || !Run16To48(in, n, tmp.samples(), state1_)) {
        return -1;
      }
      Down2(tmp.samples(), 3 * n, out, state2_);
      *out_length = 3 * n / 2;
      return 0;
    }
    case 7: {
      Scratch tmp(WordsFor(2 * n));
      if (tmp.get() == nullptr) {
        return -1;
      }
      Up2(in, n, tmp.samples(), state1_);
      if (!Run8To22(tmp.samples(), 2 * n, out, state2_)) {
        return -1;
      }
      *out_length = 11 * n / 2;
      return 0;
    }
    case 8:
      if (!Run8To22(in, n, out, state1_)) {
        return -1;
      }
      *out_length = 11 * n / 4;
      return 0;
    case 9:
      if (!Run16To22(in, n, out, state1_)) {
        return -1;
      }
      *out_length = 11 * n / 8;
      return 0;
    case 10: {
      Scratch tmp(WordsFor(2 * n));
      if (tmp.get() == nullptr) {
        return -1;
      }
      Up2(in, n, tmp.samples(), state1_);
      if (!Run22To16(tmp.samples(), 2 * n, out, state2_)) {
        return -1;
      }
      *out_length = 16 * n / 11;
      return 0;
    }
    case 11: {
      Scratch tmp(WordsFor(16 * n / 11));
      if (tmp.get() == nullptr) {
        return -1;
      }
      Up2(in, n, out, state1_);
      if (!Run22To16(out, 2 * n, tmp.samples(), state2_)) {
        return -1;
      }
      Up2(tmp.samples(), 16 * n / 11, out, state3_);
      *out_length = 32 * n / 11;
      return 0;
    }
    case 12:
      Down2(in, n, out, state1_);
      *out_length = n / 2;
      return 0;
    case 13:
      if (!Run48To16(in, n, out, state1_)) {
        return -1;
      }
      *out_length = n / 3;
      return 0;
    case 14: {
      Scratch tmp(WordsFor(n / 2));
      if (tmp.get() == nullptr) {
        return -1;
      }
      Down2(in, n, tmp.samples(), state1_);
      Down2(tmp.samples(), n / 2, out, state2_);
      *out_length = n / 4;
      return 0;
    }
    case 15: {
      Scratch tmp(WordsFor(n / 3));
      if (tmp.get() == nullptr || !Run48To16(in, n, tmp.samples(), state1_)) {
        return -1;
      }
      Down2(tmp.samples(), n / 3, out, state2_);
      *out_length = (n / 3) / 2;
      return 0;
    }
    case 16: {
      Scratch tmp(WordsFor(n / 3));
      Scratch tmp2(WordsFor(n / 6));
      if (tmp.get() == nullptr || tmp2.get() == nullptr ||
          !Run48To16(in, n, tmp.samples(), state1_)) {
        return -1;
      }
      Down2(tmp.samples(), n / 3, tmp2.samples(), state2_);
      Down2(tmp2.samples(), (n / 3) / 2, out, state3_);
      *out_length = ((n / 3) / 2) / 2;
      return 0;
    }
    case 17: {
      Scratch tmp(WordsFor(2 * n));
      if (tmp.get() == nullptr) {
        return -1;
      }
      Up2(in, n, tmp.samples(), state1_);
      if (!Run48To16(tmp.samples(), 2 * n, out, state2_)) {
        return -1;
      }
      *out_length = 2 * n / 3;
      return 0;
    }
    case 18: {
      Scratch tmp(WordsFor(4 * n / 11));
      if (tmp.get() == nullptr || !Run22To8(in, n, tmp.samples(), state1_)) {
        return -1;
      }
      Down2(tmp.samples(), 4 * n / 11, out, state2_);
      *out_length = 4 * n / 22;
      return 0;
    }
    case 19:
      if (!Run22To8(in, n, out, state1_)) {
        return -1;
      }
      *out_length = 4 * n / 11;
      return 0;
    case 20:
      if (!Run22To16(in, n, out, state1_)) {
        return -1;
      }
      *out_length = 8 * n / 11;
      return 0;
    default:
      return -1;
  }
}

}  // namespace nimbra
