#include "fuzz/codecs/vexovc1/vexovc1_ps_mutator.h"

#include <cstring>
#include <random>
#include <vector>

namespace vexovc1_fuzz {
namespace {

enum class Code { kU, kUe, kSe };

// One field of a parameter set: where it is in the RBSP, how it is coded and
// the values the format allows.
struct Field {
  size_t bit_pos;
  size_t bit_len;
  Code code;
  int width;  // bits of a u(n) field
  int64_t value;
  int64_t lo;
  int64_t hi;
};

class FieldReader {
 public:
  explicit FieldReader(const std::vector<uint8_t>& rbsp) : rbsp_(rbsp) {}

  bool ok() const { return pos_ <= rbsp_.size() * 8; }
  size_t pos() const { return pos_; }

  uint32_t Bit() {
    size_t byte = pos_ >> 3;
    uint32_t bit =
        byte < rbsp_.size() ? (rbsp_[byte] >> (7 - (pos_ & 7))) & 1 : 0;
    ++pos_;
    return bit;
  }
  uint64_t Bits(int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i)
      v = (v << 1) | Bit();
    return v;
  }
  void Skip(size_t n) { pos_ += n; }

  // Reads a field and records it with its range.
  int64_t U(int n, int64_t lo, int64_t hi) {
    size_t start = pos_;
    int64_t v = static_cast<int64_t>(Bits(n));
    fields_.push_back({start, static_cast<size_t>(n), Code::kU, n, v, lo, hi});
    return v;
  }
  int64_t Ue(int64_t lo, int64_t hi) {
    size_t start = pos_;
    int64_t v = static_cast<int64_t>(ReadUe());
    fields_.push_back({start, pos_ - start, Code::kUe, 0, v, lo, hi});
    return v;
  }
  int64_t Se(int64_t lo, int64_t hi) {
    size_t start = pos_;
    uint64_t k = ReadUe();
    int64_t v = (k & 1) ? static_cast<int64_t>((k + 1) / 2)
                        : -static_cast<int64_t>(k / 2);
    fields_.push_back({start, pos_ - start, Code::kSe, 0, v, lo, hi});
    return v;
  }
  uint32_t Flag() { return Bit(); }

  std::vector<Field>& fields() { return fields_; }

 private:
  uint64_t ReadUe() {
    int zeros = 0;
    while (Bit() == 0) {
      if (++zeros > 31 || !ok())
        return 0;
    }
    return ((1ull << zeros) - 1) + Bits(zeros);
  }

  const std::vector<uint8_t>& rbsp_;
  size_t pos_ = 0;
  std::vector<Field> fields_;
};

// profile_tier_level(1, n - 1): fixed widths only.
void SkipProfileTierLevel(FieldReader* r, int sub_layers) {
  r->Skip(88 + 8);
  std::vector<int> profile(sub_layers), level(sub_layers);
  for (int i = 0; i + 1 < sub_layers; ++i) {
    profile[i] = r->Flag();
    level[i] = r->Flag();
  }
  if (sub_layers > 1)
    r->Skip(2 * (9 - sub_layers));
  for (int i = 0; i + 1 < sub_layers; ++i) {
    if (profile[i])
      r->Skip(88);
    if (level[i])
      r->Skip(8);
  }
}

void ReadVps(FieldReader* r) {
  r->U(4, 0, 15);
  r->Skip(2);
  r->U(6, 0, 62);
  int sub_layers = static_cast<int>(r->U(3, 0, 6)) + 1;
  r->Skip(1 + 16);
  SkipProfileTierLevel(r, sub_layers);
  bool all = r->Flag();
  for (int i = all ? 0 : sub_layers - 1; i < sub_layers && r->ok(); ++i) {
    int64_t dec = r->Ue(0, 15);
    r->Ue(0, dec);
    r->Ue(0, 0xFFFFFFFE);
  }
  r->U(6, 0, 62);
  r->Ue(0, 1023);
}

void ReadSps(FieldReader* r) {
  r->U(4, 0, 15);
  int sub_layers = static_cast<int>(r->U(3, 0, 6)) + 1;
  r->Skip(1);
  SkipProfileTierLevel(r, sub_layers);
  r->Ue(0, 15);
  if (r->Ue(0, 3) == 3)
    r->Flag();
  r->Ue(8, 8192);  // width and height: multiples of 8 up to 8K
  r->Ue(8, 4320);
  if (r->Flag()) {
    for (int i = 0; i < 4; ++i)
      r->Ue(0, 8);
  }
  r->Ue(0, 8);
  r->Ue(0, 8);
  r->Ue(0, 12);
  bool all = r->Flag();
  for (int i = all ? 0 : sub_layers - 1; i < sub_layers && r->ok(); ++i) {
    int64_t dec = r->Ue(0, 15);
    r->Ue(0, dec);
    r->Ue(0, 0xFFFFFFFE);
  }
  int64_t min_cb = r->Ue(0, 3) + 3;
  int64_t ctb = min_cb + r->Ue(0, 6 - min_cb);
  int64_t min_tb = r->Ue(0, min_cb - 3) + 2;
  int64_t max_tb_limit = ctb < 5 ? ctb : 5;
  r->Ue(0, max_tb_limit - min_tb);
  r->Ue(0, ctb - min_tb);
  r->Ue(0, ctb - min_tb);
  if (r->Flag())  // scaling lists: not followed further
    return;
  r->Skip(2);       // amp, sao
  if (r->Flag()) {  // pcm
    r->U(4, 0, 7);
    r->U(4, 0, 7);
    int64_t low = min_cb < 5 ? min_cb : 5;
    int64_t pcm_min = r->Ue(low - 3, max_tb_limit - 3) + 3;
    r->Ue(0, max_tb_limit - pcm_min);
    r->Flag();
  }
  r->Ue(0, 64);
}

void ReadPps(FieldReader* r) {
  r->Ue(0, 63);
  r->Ue(0, 15);
  r->Skip(2);
  r->U(3, 0, 2);
  r->Skip(2);
  r->Ue(0, 14);
  r->Ue(0, 14);
  r->Se(-26, 25);
  r->Skip(2);
  if (r->Flag())
    r->Ue(0, 3);
  r->Se(-12, 12);
  r->Se(-12, 12);
  r->Skip(4);
  bool tiles = r->Flag();
  r->Flag();
  if (tiles) {
    int64_t columns = r->Ue(0, 19) + 1;
    int64_t rows = r->Ue(0, 21) + 1;
    if (!r->Flag()) {
      for (int64_t i = 0; i + 1 < columns && i < 32; ++i)
        r->Ue(0, 127);
      for (int64_t i = 0; i + 1 < rows && i < 32; ++i)
        r->Ue(0, 127);
    }
    r->Flag();
  }
  r->Flag();
  if (r->Flag()) {  // deblocking_filter_control_present_flag
    r->Flag();
    if (!r->Flag()) {
      r->Se(-6, 6);
      r->Se(-6, 6);
    }
  }
  if (r->Flag())  // scaling lists: not followed further
    return;
  r->Flag();
  r->Ue(0, 4);
}

void PutBits(std::vector<uint8_t>* out, size_t* pos, uint64_t value, int n) {
  for (int i = n - 1; i >= 0; --i) {
    if ((*pos >> 3) >= out->size())
      out->push_back(0);
    if ((value >> i) & 1)
      (*out)[*pos >> 3] |= static_cast<uint8_t>(0x80 >> (*pos & 7));
    ++*pos;
  }
}

void PutUe(std::vector<uint8_t>* out, size_t* pos, uint64_t value) {
  uint64_t code = value + 1;
  int bits = 64 - __builtin_clzll(code);
  PutBits(out, pos, 0, bits - 1);
  PutBits(out, pos, code, bits);
}

// A value for the field: at its limits, just outside them, inside, or near
// the value it had.
int64_t PickValue(const Field& f, std::mt19937* rng) {
  const int64_t span = f.hi >= f.lo ? f.hi - f.lo : 0;
  switch ((*rng)() % 8) {
    case 0:
      return f.lo;
    case 1:
      return f.hi;
    case 2:
      return f.lo - 1;
    case 3:
      return f.hi + 1;
    case 4:
      return f.lo + static_cast<int64_t>((*rng)() % (span + 1));
    case 5:
      return f.value + 1;
    case 6:
      return f.value - 1;
    default:
      return f.hi + 1 + static_cast<int64_t>((*rng)() % 64);
  }
}

// The RBSP with one field re-coded to `value`, bits after it shifted.
std::vector<uint8_t> Rewrite(const std::vector<uint8_t>& rbsp,
                             const Field& f,
                             int64_t value) {
  std::vector<uint8_t> out;
  size_t pos = 0;
  FieldReader in(rbsp);
  for (size_t i = 0; i < f.bit_pos; ++i)
    PutBits(&out, &pos, in.Bit(), 1);
  switch (f.code) {
    case Code::kU: {
      uint64_t max = (1ull << f.width) - 1;
      uint64_t v = value < 0 ? 0 : static_cast<uint64_t>(value);
      PutBits(&out, &pos, v > max ? max : v, f.width);
      break;
    }
    case Code::kUe:
      PutUe(&out, &pos,
            value < 0 ? 0 : static_cast<uint64_t>(value) & 0x7FFFFFFF);
      break;
    case Code::kSe: {
      int64_t v = value > 0x3FFFFFFF    ? 0x3FFFFFFF
                  : value < -0x3FFFFFFF ? -0x3FFFFFFF
                                        : value;
      PutUe(&out, &pos, v > 0 ? 2 * v - 1 : -2 * v);
      break;
    }
  }
  in.Skip(f.bit_len);
  const size_t total = rbsp.size() * 8;
  while (in.pos() < total)
    PutBits(&out, &pos, in.Bit(), 1);
  return out;
}

struct Nal {
  size_t begin;  // first octet after the start code (the NAL header)
  size_t end;    // one past the last octet
};

std::vector<Nal> FindNals(const uint8_t* data, size_t size) {
  std::vector<Nal> nals;
  size_t i = 0;
  size_t start = SIZE_MAX;
  while (i + 3 <= size) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
      if (start != SIZE_MAX) {
        size_t end = i;
        while (end > start && data[end - 1] == 0)
          --end;
        nals.push_back({start, end});
      }
      start = i + 3;
      i += 3;
    } else {
      ++i;
    }
  }
  if (start != SIZE_MAX && start < size)
    nals.push_back({start, size});
  return nals;
}

}  // namespace

size_t MutateParameterSets(uint8_t* data,
                           size_t size,
                           size_t max_size,
                           unsigned int seed) {
  // Octets 0-2 steer the target; the stream follows.
  if (size < 8)
    return 0;
  std::mt19937 rng(seed);
  std::vector<Nal> sets;
  for (const Nal& nal : FindNals(data + 3, size - 3)) {
    if (nal.end - nal.begin < 3)
      continue;
    int type = (data[3 + nal.begin] >> 1) & 0x3F;
    if (type >= 32 && type <= 34)
      sets.push_back({nal.begin + 3, nal.end + 3});
  }
  if (sets.empty())
    return 0;
  const Nal nal = sets[rng() % sets.size()];
  const int type = (data[nal.begin] >> 1) & 0x3F;
  // RBSP without the two header octets and the emulation prevention octets.
  std::vector<uint8_t> rbsp;
  int zeros = 0;
  for (size_t i = nal.begin + 2; i < nal.end; ++i) {
    if (zeros >= 2 && data[i] == 3) {
      zeros = 0;
      continue;
    }
    zeros = data[i] == 0 ? zeros + 1 : 0;
    rbsp.push_back(data[i]);
  }
  const int edits = 1 + static_cast<int>(rng() % 3);
  for (int e = 0; e < edits; ++e) {
    FieldReader reader(rbsp);
    if (type == 32)
      ReadVps(&reader);
    else if (type == 33)
      ReadSps(&reader);
    else
      ReadPps(&reader);
    std::vector<Field>& fields = reader.fields();
    // Fields read past the end of the set are not real.
    while (!fields.empty() &&
           fields.back().bit_pos + fields.back().bit_len > rbsp.size() * 8)
      fields.pop_back();
    if (fields.empty())
      break;
    const Field& field = fields[rng() % fields.size()];
    rbsp = Rewrite(rbsp, field, PickValue(field, &rng));
  }
  std::vector<uint8_t> payload(data + nal.begin, data + nal.begin + 2);
  zeros = 0;
  for (uint8_t octet : rbsp) {
    if (zeros >= 2 && octet <= 3) {
      payload.push_back(3);
      zeros = 0;
    }
    zeros = octet == 0 ? zeros + 1 : 0;
    payload.push_back(octet);
  }
  // A set must not end in a zero octet (it would read as a start code's).
  if (!payload.empty() && payload.back() == 0)
    payload.push_back(0x80);
  const size_t tail = size - nal.end;
  const size_t new_size = nal.begin + payload.size() + tail;
  if (new_size > max_size)
    return 0;
  memmove(data + nal.begin + payload.size(), data + nal.end, tail);
  memcpy(data + nal.begin, payload.data(), payload.size());
  return new_size;
}

}  // namespace vexovc1_fuzz
