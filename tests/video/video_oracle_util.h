// Helpers of the bitstream tests that compare with ffmpeg: streams encoded at
// test time, ffmpeg's trace of their headers, and file round trips.
#ifndef TESTS_VIDEO_VIDEO_ORACLE_UTIL_H_
#define TESTS_VIDEO_VIDEO_ORACLE_UTIL_H_

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace nbr {
namespace video_oracle {

inline bool HaveTool(const std::string& tool) {
  const std::string command = "command -v " + tool + " >/dev/null 2>&1";
  return system(command.c_str()) == 0;
}

// Standard output of a shell command; `ok` tells whether it exited with 0.
inline std::string Run(const std::string& command, bool* ok = nullptr) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    if (ok)
      *ok = false;
    return out;
  }
  char chunk[4096];
  size_t n = 0;
  while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0)
    out.append(chunk, n);
  const int status = pclose(pipe);
  if (ok)
    *ok = status == 0;
  return out;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                              std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path,
                      const std::vector<uint8_t>& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()),
            static_cast<std::streamsize>(data.size()));
}

// A scratch directory removed with the object.
class TempDir {
 public:
  TempDir() {
    std::string name_buffer = vexo_test::TempRoot() + "/video_oracle_XXXXXX";
    char* name = name_buffer.data();
    if (mkdtemp(name) != nullptr)
      path_ = name;
  }
  ~TempDir() {
    if (!path_.empty())
      Run("rm -rf '" + path_ + "'");
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Encodes `frames` frames of ffmpeg's testsrc2 at the size with the encoder
// and its options into a raw Annex B file; empty on failure.
inline std::vector<uint8_t> Encode(const TempDir& dir,
                                   const std::string& name,
                                   const std::string& size,
                                   int frames,
                                   const std::string& codec_options,
                                   const std::string& format) {
  const std::string path = dir.path() + "/" + name + "." + format;
  const std::string command =
      "ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=" + size +
      ":rate=25 -frames:v " + std::to_string(frames) + " " + codec_options +
      " -f " + format + " -y '" + path + "' 2>&1";
  bool ok = false;
  Run(command, &ok);
  return ok ? ReadFile(path) : std::vector<uint8_t>();
}

// ffmpeg's trace of every syntax element of the stream's headers as (name,
// value) pairs in stream order; "@header" entries mark the header titles.
inline std::vector<std::pair<std::string, int64_t>> TraceHeaders(
    const std::string& path,
    const std::string& format) {
  std::vector<std::pair<std::string, int64_t>> out;
  const std::string text =
      Run("ffmpeg -hide_banner -f " + format + " -i '" + path +
          "' -c copy -bsf:v trace_headers -f null - 2>&1");
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t tag = line.find("[trace_headers @");
    if (tag == std::string::npos)
      continue;
    const size_t close = line.find(']', tag);
    if (close == std::string::npos)
      continue;
    std::string rest = line.substr(close + 2);
    const size_t eq = rest.rfind(" = ");
    if (eq == std::string::npos) {
      out.emplace_back("@" + rest, 0);
      continue;
    }
    std::istringstream fields(rest.substr(0, eq));
    std::string position, name;
    fields >> position >> name;
    out.emplace_back(name, std::stoll(rest.substr(eq + 3)));
  }
  return out;
}

// Values of one element in stream order.
inline std::vector<int64_t> Values(
    const std::vector<std::pair<std::string, int64_t>>& trace,
    const std::string& name) {
  std::vector<int64_t> out;
  for (const auto& entry : trace) {
    if (entry.first == name)
      out.push_back(entry.second);
  }
  return out;
}

// ffmpeg's frame MD5 list of a decoded stream, without the header comments.
inline std::string FrameMd5(const std::string& path,
                            const std::string& format) {
  const std::string text =
      Run("ffmpeg -hide_banner -loglevel error -f " + format + " -i '" + path +
          "' -f framemd5 - 2>/dev/null");
  std::string out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line[0] != '#')
      out += line.substr(line.rfind(',') + 1) + "\n";
  }
  return out;
}

}  // namespace video_oracle
}  // namespace nbr

#endif  // TESTS_VIDEO_VIDEO_ORACLE_UTIL_H_
