// Helpers of the decoder tests: Annex B files split into access units,
// encoded-video units over StreamMemory, a collecting decoder callback, the
// MD5 of a picture's cropped planes and ffmpeg's per-picture MD5s in
// presentation order mapped to the access units that carry them.
#ifndef TESTS_VIDEO_DECODER_DECODER_TEST_SUPPORT_H_
#define TESTS_VIDEO_DECODER_DECODER_TEST_SUPPORT_H_

#include <openssl/evp.h>
#include <stdint.h>
#include <stdio.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/video/nbr_video_stream_memory.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "tests/video/video_oracle_util.h"
#include "video/decoder/nbr_video_decoder.h"

namespace nbr {
namespace decoder_test {

inline std::string DataPath(const std::string& name) {
  return std::string(VEXO_TEST_DATA_DIR) + "/video/" + name;
}

// One access unit: its octets, its offset in the file and whether it holds
// an IDR/IRAP picture.
struct AccessUnit {
  std::vector<uint8_t> data;
  size_t offset = 0;
  bool key = false;
};

// Start positions (of the start code) and header offsets of the NAL units.
struct NalPosition {
  size_t start = 0;
  size_t header = 0;
};

inline std::vector<NalPosition> FindNalUnits(const std::vector<uint8_t>& d) {
  std::vector<NalPosition> out;
  for (size_t i = 0; i + 3 < d.size(); ++i) {
    if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
      NalPosition p;
      p.start = (i > 0 && d[i - 1] == 0) ? i - 1 : i;
      p.header = i + 3;
      out.push_back(p);
      i += 2;
    }
  }
  return out;
}

// Splits an Annex B stream (hevc: VexoVC1/H.265 NAL headers) into access
// units: a unit starts at the first non-VCL unit after a VCL unit, or at a
// VCL unit that begins a new picture.
inline std::vector<AccessUnit> SplitAccessUnits(const std::vector<uint8_t>& d,
                                                bool hevc) {
  std::vector<AccessUnit> units;
  const std::vector<NalPosition> nals = FindNalUnits(d);
  bool seen_vcl = false;
  size_t unit_start = nals.empty() ? 0 : nals[0].start;
  bool key = false;
  auto flush = [&](size_t end) {
    if (end > unit_start) {
      AccessUnit unit;
      unit.data.assign(d.begin() + unit_start, d.begin() + end);
      unit.offset = unit_start;
      unit.key = key;
      units.push_back(std::move(unit));
    }
    unit_start = end;
    seen_vcl = false;
    key = false;
  };
  for (const NalPosition& nal : nals) {
    const uint8_t h = d[nal.header];
    bool vcl = false;
    bool first_slice = false;
    bool is_key = false;
    if (hevc) {
      const int type = (h >> 1) & 0x3f;
      vcl = type < 32;
      is_key = type >= 16 && type <= 21;
      first_slice =
          vcl && nal.header + 2 < d.size() && (d[nal.header + 2] & 0x80) != 0;
    } else {
      const int type = h & 0x1f;
      vcl = type >= 1 && type <= 5;
      is_key = type == 5;
      first_slice =
          vcl && nal.header + 1 < d.size() && (d[nal.header + 1] & 0x80) != 0;
    }
    if (seen_vcl && (!vcl || first_slice))
      flush(nal.start);
    if (vcl)
      seen_vcl = true;
    key = key || is_key;
  }
  flush(d.size());
  return units;
}

inline std::vector<AccessUnit> LoadAccessUnits(const std::string& name,
                                               bool hevc) {
  return SplitAccessUnits(video_oracle::ReadFile(DataPath(name)), hevc);
}

// An encoded-video unit carrying `octets` in a StreamMemory.
inline std::unique_ptr<NBRBuffer> MakeUnit(const std::vector<uint8_t>& octets,
                                           uint8_t codec_type,
                                           int64_t timestamp_ns,
                                           bool key) {
  auto unit = NBRBuffer::Create(kEncodedVideo);
  unit->set_timestamp_ns(timestamp_ns);
  unit->encoded_video_info()->codec_type = codec_type;
  unit->encoded_video_info()->picture_type = key ? 1 : 2;
  std::unique_ptr<StreamMemory> memory =
      StreamMemory::FromAnnexB(octets.data(), octets.size());
  if (memory)
    unit->append_memory(std::move(memory));
  return unit;
}

inline std::string Md5Hex(const std::vector<uint8_t>& octets) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(octets.data(), octets.size(), digest, &length, EVP_md5(), nullptr);
  std::string out;
  char hex[3];
  for (unsigned int i = 0; i < length; ++i) {
    snprintf(hex, sizeof(hex), "%02x", digest[i]);
    out += hex;
  }
  return out;
}

// MD5 of the picture's planes cropped to its size, packed as yuv420p.
inline std::string PictureMd5(const NBRVideoFrame& frame) {
  std::vector<uint8_t> packed;
  const int w = frame.width();
  const int h = frame.height();
  for (int plane = 0; plane < 3; ++plane) {
    const int pw = plane == 0 ? w : (w + 1) / 2;
    const int ph = plane == 0 ? h : (h + 1) / 2;
    const uint8_t* src = frame.plane_data(plane);
    for (int y = 0; y < ph; ++y) {
      packed.insert(packed.end(),
                    src + static_cast<ptrdiff_t>(y) * frame.stride(plane),
                    src + static_cast<ptrdiff_t>(y) * frame.stride(plane) + pw);
    }
  }
  return Md5Hex(packed);
}

// ffmpeg's MD5 of each picture of the file (presentation order, each at its
// own size) keyed by the file offset of the access unit that carries it.
inline std::map<size_t, std::string> ReferenceMd5ByOffset(
    const std::string& path,
    bool* ok) {
  std::map<size_t, std::string> out;
  bool md5_ok = false, probe_ok = false;
  const std::string md5_text = video_oracle::Run(
      "ffmpeg -hide_banner -v error -i '" + path +
          "' -autoscale 0 -pix_fmt yuv420p -f framemd5 - 2>/dev/null",
      &md5_ok);
  const std::string probe_text = video_oracle::Run(
      "ffprobe -v error -show_frames -show_entries frame=pkt_pos -of "
      "csv=p=0 '" +
          path + "' 2>/dev/null",
      &probe_ok);
  std::vector<std::string> md5s;
  std::istringstream lines(md5_text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line[0] != '#')
      md5s.push_back(line.substr(line.rfind(',') + 1));
  }
  for (auto& md5 : md5s) {
    while (!md5.empty() && (md5.back() == ' ' || md5.back() == '\r'))
      md5.pop_back();
    while (!md5.empty() && md5.front() == ' ')
      md5.erase(md5.begin());
  }
  std::istringstream positions(probe_text);
  size_t index = 0;
  while (std::getline(positions, line) && index < md5s.size()) {
    if (line.empty())
      continue;
    out[static_cast<size_t>(std::stoull(line))] = md5s[index++];
  }
  *ok = md5_ok && probe_ok && !md5s.empty() && index == md5s.size();
  return out;
}

// The reference MD5 of the access unit at `offset`: the HEVC parser reports
// a four-octet start code's position one octet late.
inline std::string ReferenceAt(const std::map<size_t, std::string>& reference,
                               size_t offset) {
  auto it = reference.find(offset);
  if (it == reference.end())
    it = reference.find(offset + 1);
  return it == reference.end() ? std::string("(no reference picture)")
                               : it->second;
}

// Collects the delivered pictures (any thread) and the reported errors.
class CollectingCallback : public NBRVideoDecoderCallback {
 public:
  int32_t on_decoded_image(std::unique_ptr<NBRVideoFrame> frame) override {
    std::lock_guard<std::mutex> lock(mutex_);
    frames_.push_back(std::move(frame));
    return 0;
  }
  void on_decode_error(int32_t result) override {
    std::lock_guard<std::mutex> lock(mutex_);
    errors_.push_back(result);
  }
  std::vector<std::unique_ptr<NBRVideoFrame>>& frames() { return frames_; }
  std::vector<int32_t> errors() {
    std::lock_guard<std::mutex> lock(mutex_);
    return errors_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<NBRVideoFrame>> frames_;
  std::vector<int32_t> errors_;
};

}  // namespace decoder_test
}  // namespace nbr

#endif  // TESTS_VIDEO_DECODER_DECODER_TEST_SUPPORT_H_
