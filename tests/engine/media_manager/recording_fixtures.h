// Fixtures of the recording tests: the encoded files of tests/data/recording
// split into access units and ADTS frames, frames of the public encoded
// frame interfaces around them, a clock the tests move, temporary
// directories and the runs of ffmpeg and ffprobe that check the files.
#ifndef TESTS_ENGINE_MEDIA_MANAGER_RECORDING_FIXTURES_H_
#define TESTS_ENGINE_MEDIA_MANAGER_RECORDING_FIXTURES_H_

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "vexortc/vexo_rtc_encoded_frame.h"

namespace vexo {
namespace recording_test {

#ifdef VEXO_TEST_DATA_DIR
inline std::string DataPath(const std::string& name) {
  return std::string(VEXO_TEST_DATA_DIR) + "/recording/" + name;
}
#endif

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                              std::istreambuf_iterator<char>());
}

// One access unit of an Annex B stream.
struct AccessUnit {
  std::vector<uint8_t> data;
  bool key = false;
};

// Splits an Annex B stream (codec 1 H.264, 2 H.265) into access units: a
// unit begins at a parameter set, SEI or delimiter after a picture's slices,
// or at a slice that begins a new picture. Key: an IDR (H.264) or IRAP
// (H.265) slice.
inline std::vector<AccessUnit> SplitAccessUnits(const std::vector<uint8_t>& s,
                                                int codec) {
  // Start offsets (of the start code) and payload offsets of every NAL unit.
  std::vector<std::pair<size_t, size_t>> nals;
  for (size_t i = 0; i + 3 < s.size(); ++i) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
      const size_t start = i > 0 && s[i - 1] == 0 ? i - 1 : i;
      nals.emplace_back(start, i + 3);
      i += 2;
    }
  }
  std::vector<AccessUnit> units;
  bool picture_seen = false;
  size_t unit_start = 0;
  bool key = false;
  auto close = [&](size_t end) {
    if (end > unit_start) {
      AccessUnit unit;
      unit.data.assign(s.begin() + unit_start, s.begin() + end);
      unit.key = key;
      units.push_back(std::move(unit));
    }
    unit_start = end;
    key = false;
    picture_seen = false;
  };
  for (const auto& nal : nals) {
    const uint8_t h = s[nal.second];
    bool vcl;
    bool first_slice;
    bool is_key;
    bool prefix;
    if (codec == 1) {
      const int type = h & 0x1f;
      vcl = type >= 1 && type <= 5;
      first_slice = vcl && (s[nal.second + 1] & 0x80);
      is_key = type == 5;
      prefix = type == 6 || type == 7 || type == 8 || type == 9;
    } else {
      const int type = (h >> 1) & 0x3f;
      vcl = type < 32;
      first_slice = vcl && (s[nal.second + 2] & 0x80);
      is_key = type >= 16 && type <= 23;
      prefix = (type >= 32 && type <= 35) || type == 39;
    }
    if (picture_seen && (prefix || first_slice))
      close(nal.first);
    if (vcl) {
      picture_seen = true;
      key = key || is_key;
    }
  }
  close(s.size());
  return units;
}

// The ADTS frames of an AAC stream.
inline std::vector<std::vector<uint8_t>> SplitAdtsFrames(
    const std::vector<uint8_t>& s) {
  std::vector<std::vector<uint8_t>> frames;
  size_t at = 0;
  while (at + 7 <= s.size() && s[at] == 0xff && (s[at + 1] & 0xf0) == 0xf0) {
    const size_t length = ((s[at + 3] & 0x03) << 11) | (s[at + 4] << 3) |
                          ((s[at + 5] & 0xe0) >> 5);
    if (length < 7 || at + length > s.size())
      break;
    frames.emplace_back(s.begin() + at, s.begin() + at + length);
    at += length;
  }
  return frames;
}

class TestVideoFrame : public vexortc::IEncodedVideoFrame {
 public:
  TestVideoFrame(const std::vector<uint8_t>* data,
                 int codec,
                 bool key,
                 int width,
                 int height,
                 int rotation = 0)
      : data_(data),
        codec_(codec),
        key_(key),
        width_(width),
        height_(height),
        rotation_(rotation) {}
  ~TestVideoFrame() override = default;
  int codecType() const override { return codec_; }
  int64_t timestampUs() const override { return 0; }
  int64_t timestampDtsUs() const override { return 0; }
  int width() const override { return width_; }
  int height() const override { return height_; }
  int pictureType() const override { return key_ ? 1 : 2; }
  int rotation() const override { return rotation_; }
  uint8_t* data() const override { return const_cast<uint8_t*>(data_->data()); }
  int dataSize() const override { return static_cast<int>(data_->size()); }
  IEncodedVideoFrame* shallowCopy() const override { return nullptr; }
  void release() override {}

 private:
  const std::vector<uint8_t>* data_;
  int codec_;
  bool key_;
  int width_;
  int height_;
  int rotation_;
};

// An AAC unit as the recording tap hands it over (codec type 2).
class TestAudioFrame : public vexortc::IEncodedAudioFrame {
 public:
  explicit TestAudioFrame(const std::vector<uint8_t>* data, int codec = 2)
      : data_(data), codec_(codec) {}
  int codecType() const override { return codec_; }
  void setCodecType(int codec_type) override { codec_ = codec_type; }
  int sampleRate() const override { return 48000; }
  void setSampleRate(int) override {}
  int channel() const override { return 2; }
  void setChannel(int) override {}
  int64_t timestampUs() const override { return 0; }
  void setTimestampUs(int64_t) override {}
  int64_t ptsUs() const override { return 0; }
  void setPtsUs(uint32_t) override {}
  int frameCount() const override { return 1; }
  void setFrameCount(int) override {}
  int clockRate() const override { return 48000; }
  void setClockRate(int) override {}
  void setData(const vexortc::EncodedFrameData&) override {}
  uint8_t* data() const override { return const_cast<uint8_t*>(data_->data()); }
  size_t dataSize() const override { return data_->size(); }

 private:
  const std::vector<uint8_t>* data_;
  int codec_;
};

// Microseconds the test sets.
class TestClock {
 public:
  std::function<int64_t()> AsFunction() {
    return [this] { return now_us_.load(); };
  }
  void Set(int64_t us) { now_us_.store(us); }
  int64_t now() const { return now_us_.load(); }

 private:
  std::atomic<int64_t> now_us_{1000000};
};

// A fresh directory under the temporary directory, removed at the end.
class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base && *base ? base : "/tmp") + "/vexo_rec_XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()))
      path_ = buffer.data();
  }
  ~TempDir() {
    if (!path_.empty())
      std::system(("rm -rf '" + path_ + "'").c_str());
  }
  const std::string& path() const { return path_; }
  // The regular files in it, sorted by name.
  std::vector<std::string> Files() const {
    std::vector<std::string> files;
    std::string out;
    RunCommand("ls -1A '" + path_ + "'", &out);
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty())
        files.push_back(path_ + "/" + line);
    }
    return files;
  }

  // Runs a shell command; its standard output (and error, when asked) in
  // `out`; the exit status.
  static int RunCommand(const std::string& command,
                        std::string* out,
                        bool with_errors = false) {
    const std::string full = command + (with_errors ? " 2>&1" : " 2>/dev/null");
    FILE* pipe = popen(full.c_str(), "r");
    if (!pipe)
      return -1;
    char buffer[4096];
    size_t n;
    out->clear();
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
      out->append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  std::string path_;
};

inline bool HaveTool(const char* tool) {
  std::string out;
  return TempDir::RunCommand(std::string("command -v ") + tool, &out) == 0;
}

}  // namespace recording_test
}  // namespace vexo

#endif  // TESTS_ENGINE_MEDIA_MANAGER_RECORDING_FIXTURES_H_
