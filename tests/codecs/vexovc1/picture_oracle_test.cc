// Decoded pictures against outside references: every output picture of
// x265 streams (intra, inter, weighted, lossless, filters on and off) must
// equal, sample for sample, the encoder's own reconstruction (x265
// --recon) and libde265's pictures; the committed fixtures must equal
// FFmpeg's. (FFmpeg 5.1 is not used for the generated streams: on some
// streams with both deblocking and SAO at 16x16 CTBs its chroma differs
// from the encoder's reconstruction and from libde265 at CTB corners.)
// The streams are made at test time with the x265 and ffmpeg command-line
// tools (see scripts/install_deps.sh); the test fails clearly when a tool
// is missing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "codecs/vexovc1/main_kernel_table.h"
#include "codecs/vexovc1/vexovc1_decoder.h"
#include "tests/codecs/vexovc1/vexovc1_test_util.h"

namespace vexovc1 {
namespace {

using vexovc1_test::FixturePath;
using vexovc1_test::SplitAccessUnits;

struct OracleFrames {
  int width = 0;
  int height = 0;
  std::vector<std::vector<uint8_t>> frames;  // Y, U, V back to back
};

bool ToolPresent(const char* tool) {
  std::string command = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// A path in the test temporary folder of this process only: ctest runs the
// oracle tests as parallel processes sharing that folder.
std::string ProcessTempPath(const std::string& name) {
  return testing::TempDir() + std::to_string(getpid()) + "_" + name;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> data;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f)
    return data;
  uint8_t buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
    data.insert(data.end(), buffer, buffer + n);
  fclose(f);
  return data;
}

// Wavefront workers and frame contexts; 0 turns the mode off.
struct DecoderThreads {
  int wpp;
  int frames;
};

// Decodes every access unit, then flushes; collects the cropped planes.
OracleFrames DecodeWithThreads(const std::vector<uint8_t>& stream,
                               int* failures,
                               DecoderThreads threads) {
  OracleFrames out;
  INTERFACE_VC1_PARAM* param = vexovc1_param_new();
  if (threads.wpp > 0)
    vexovc1_param_set_wpp(param, 1, threads.wpp);
  if (threads.frames > 0)
    vexovc1_param_set_frame_parallel(param, 1, threads.frames);
  else
    vexovc1_param_set_frame_parallel(param, 0, 0);
  DEC_CONTEXT* decoder = vexovc1_dec_open(param);
  vexovc1_param_free(param);
  INTERFACE_KQFRAME* frame = vexovc1_frame_new();
  INTERFACE_VC1_KQPACKET* packet = vexovc1_packet_new();
  auto collect = [&]() {
    if (!vexovc1_frame_is_ready(frame))
      return false;
    int32_t widths[4], strides[4];
    uint8_t* planes[4];
    vexovc1_frame_get_planes(frame, widths, strides, planes);
    out.width = frame->width;
    out.height = frame->height;
    std::vector<uint8_t> picture;
    for (int c = 0; c < 3; ++c) {
      const int rows = c ? frame->height / 2 : frame->height;
      for (int y = 0; y < rows; ++y)
        picture.insert(picture.end(), planes[c] + y * strides[c],
                       planes[c] + y * strides[c] + widths[c]);
    }
    out.frames.push_back(std::move(picture));
    return true;
  };
  *failures = 0;
  for (const auto& unit : SplitAccessUnits(stream)) {
    vexovc1_packet_set(packet, unit.data(), static_cast<int32_t>(unit.size()),
                       0, 0, 0, 0.0f);
    if (vexovc1_dec_decode(decoder, packet, frame) != 0)
      ++*failures;
    collect();
  }
  for (int i = 0; i < 40; ++i) {
    vexovc1_packet_set(packet, nullptr, 0, 0, 0, 0, 0.0f);
    vexovc1_dec_decode(decoder, packet, frame);
    if (!collect())
      break;
  }
  vexovc1_packet_free(packet);
  vexovc1_frame_free(frame);
  vexovc1_dec_close(decoder);
  return out;
}

OracleFrames DecodeWithVexo(const std::vector<uint8_t>& stream,
                            int* failures,
                            bool threads_requested = false) {
  return DecodeWithThreads(
      stream, failures,
      threads_requested ? DecoderThreads{4, 8} : DecoderThreads{0, 0});
}

OracleFrames ReadRawFrames(const std::string& raw, int width, int height) {
  OracleFrames out;
  out.width = width;
  out.height = height;
  std::vector<uint8_t> data = ReadFile(raw);
  const size_t size = static_cast<size_t>(width) * height * 3 / 2;
  for (size_t at = 0; size && at + size <= data.size(); at += size)
    out.frames.emplace_back(data.begin() + at, data.begin() + at + size);
  return out;
}

OracleFrames DecodeWithDe265(const std::string& path, int width, int height) {
  const std::string raw = ProcessTempPath("vexovc1_de265.yuv");
  const std::string command =
      "libde265-dec265 -q -o '" + raw + "' '" + path + "' >/dev/null 2>&1";
  OracleFrames out;
  if (std::system(command.c_str()) == 0)
    out = ReadRawFrames(raw, width, height);
  std::remove(raw.c_str());
  return out;
}

OracleFrames DecodeWithFfmpeg(const std::string& path, int width, int height) {
  OracleFrames out;
  out.width = width;
  out.height = height;
  const std::string raw = ProcessTempPath("vexovc1_oracle.yuv");
  const std::string command = "ffmpeg -v error -y -threads 1 -i '" + path +
                              "' -f rawvideo -pix_fmt yuv420p '" + raw + "'";
  if (std::system(command.c_str()) != 0)
    return out;
  std::vector<uint8_t> data = ReadFile(raw);
  std::remove(raw.c_str());
  const size_t size = static_cast<size_t>(width) * height * 3 / 2;
  for (size_t at = 0; size && at + size <= data.size(); at += size)
    out.frames.emplace_back(data.begin() + at, data.begin() + at + size);
  return out;
}

struct OracleCase {
  const char* name;
  int width;
  int height;
  int frames;
  const char* options;
};

// The streams committed beside the parsing tests.
const char* const kCommittedStreams[] = {
    "basic_wpp.hevc",      "bpyramid_weightp.hevc", "tools_ctu16.hevc",
    "lossless_ctu64.hevc", "open_gop.hevc",         "rows65_ctu16.hevc"};

void RequireEncoderTools() {
  ASSERT_TRUE(ToolPresent("ffmpeg")) << "ffmpeg is missing";
  ASSERT_TRUE(ToolPresent("x265")) << "x265 is missing";
}

// A case's stream, made with x265 from an ffmpeg test source, and the
// encoder's reconstruction at <stream>.recon; both files go with the object.
class X265Stream {
 public:
  explicit X265Stream(const OracleCase& c) {
    const std::string yuv = ProcessTempPath(std::string(c.name) + ".yuv");
    const std::string out = ProcessTempPath(std::string(c.name) + ".hevc");
    const std::string size =
        std::to_string(c.width) + "x" + std::to_string(c.height);
    std::string command =
        "ffmpeg -v error -y -f lavfi -i 'testsrc2=size=" + size +
        ":rate=25' -frames:v " + std::to_string(c.frames) +
        " -pix_fmt yuv420p -f rawvideo '" + yuv +
        "' && x265 --log-level error " + "--input '" + yuv + "' --input-res " +
        size + " --fps 25 --no-info --profile main " + c.options +
        " --recon '" + out + ".recon' -o '" + out + "' >/dev/null 2>&1";
    const int result = std::system(command.c_str());
    std::remove(yuv.c_str());
    if (result == 0)
      path_ = out;
  }
  ~X265Stream() {
    if (path_.empty())
      return;
    std::remove(path_.c_str());
    std::remove((path_ + ".recon").c_str());
  }
  X265Stream(const X265Stream&) = delete;
  X265Stream& operator=(const X265Stream&) = delete;

  bool made() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  OracleFrames Recon(int width, int height) const {
    return ReadRawFrames(path_ + ".recon", width, height);
  }

 private:
  std::string path_;
};

enum class Reference { kFfmpeg, kRecon, kDe265 };

void ExpectSamePictures(const std::string& path,
                        const std::string& label,
                        Reference reference) {
  std::vector<uint8_t> stream = ReadFile(path);
  ASSERT_FALSE(stream.empty()) << label;
  int failures = 0;
  OracleFrames ours = DecodeWithVexo(stream, &failures);
  EXPECT_EQ(failures, 0) << label;
  ASSERT_FALSE(ours.frames.empty()) << label;
  OracleFrames theirs =
      reference == Reference::kFfmpeg
          ? DecodeWithFfmpeg(path, ours.width, ours.height)
      : reference == Reference::kRecon
          ? ReadRawFrames(path + ".recon", ours.width, ours.height)
          : DecodeWithDe265(path, ours.width, ours.height);
  ASSERT_EQ(ours.frames.size(), theirs.frames.size()) << label;
  const size_t luma = static_cast<size_t>(ours.width) * ours.height;
  for (size_t i = 0; i < ours.frames.size(); ++i) {
    const auto& a = ours.frames[i];
    const auto& b = theirs.frames[i];
    ASSERT_EQ(a.size(), b.size()) << label;
    size_t first = a.size();
    for (size_t k = 0; k < a.size(); ++k) {
      if (a[k] != b[k]) {
        first = k;
        break;
      }
    }
    if (first == a.size())
      continue;
    const int plane = first < luma ? 0 : first < luma + luma / 4 ? 1 : 2;
    const size_t in_plane =
        plane == 0 ? first : first - luma - (plane == 2 ? luma / 4 : 0);
    const int pw = plane ? ours.width / 2 : ours.width;
    FAIL() << label << ": picture " << i << " differs first in plane " << plane
           << " at (" << in_plane % pw << ", " << in_plane / pw
           << "): " << int(a[first]) << " instead of " << int(b[first]);
  }
}

class PictureOracleTest : public ::testing::TestWithParam<OracleCase> {};

TEST_P(PictureOracleTest, PicturesEqualEncoderReconstructionAndLibde265) {
  ASSERT_NO_FATAL_FAILURE(RequireEncoderTools());
  ASSERT_TRUE(ToolPresent("libde265-dec265")) << "libde265-dec265 is missing";
  const OracleCase& c = GetParam();
  const X265Stream made(c);
  ASSERT_TRUE(made.made()) << "x265 failed for " << c.name;
  ExpectSamePictures(made.path(), std::string(c.name) + " (x265 recon)",
                     Reference::kRecon);
  ExpectSamePictures(made.path(), std::string(c.name) + " (libde265)",
                     Reference::kDe265);
}

const OracleCase kOracleCases[] = {
    // Single pictures: x265 marks intra-only streams (keyint 1) with
    // constraint flags the parameter-set parser refuses.
    {"intra_nofilter", 128, 96, 1, "--no-deblock --no-sao --preset ultrafast"},
    {"intra_tools", 176, 144, 1,
     "--no-deblock --no-sao --tskip --rdoq-level 0 --ctu 32 "
     "--tu-intra-depth 3 --cu-lossless --strong-intra-smoothing"},
    {"intra_filters", 200, 120, 1, "--ctu 16"},
    {"constrained_intra_low_qp", 128, 96, 4,
     "--constrained-intra --keyint 2 --bframes 0 --ctu 16 --qp 4"},
    {"inter_nofilter", 128, 96, 6,
     "--no-deblock --no-sao --bframes 0 --preset ultrafast"},
    {"inter_b", 160, 96, 9, "--bframes 3 --b-pyramid --ref 3 --ctu 32"},
    {"inter_amp_weighted", 176, 144, 8,
     "--amp --rect --weightp --weightb --bframes 2 --ctu 32 --me star"},
    // Inter transform trees several levels deep across asymmetric
    // partitions: the transform units store the motion that temporal
    // prediction of the next pictures reads.
    {"inter_deep_transform_trees", 176, 144, 8,
     "--amp --rect --tu-inter-depth 3 --limit-tu 0 --bframes 2 --ref 2 "
     "--ctu 32"},
    {"qp_delta", 176, 144, 4,
     "--aq-mode 2 --aq-strength 1.5 --qg-size 8 --bframes 1 --ctu 32"},
    {"slices_scaling_lists", 192, 128, 6,
     "--slices 4 --scaling-list default --signhide --ctu 16 --bframes 2 "
     "--qp 30"},
    {"lossless_cus", 128, 96, 4, "--cu-lossless --tskip --bframes 1 --ctu 32"},
    {"ctu64_wpp_pyramid", 256, 160, 10,
     "--ctu 64 --wpp --bframes 4 --b-pyramid --ref 4 --weightb --rd 6"},
    {"deblocking_offsets", 176, 144, 5, "--deblock -3:3 --bframes 2"},
    {"sao_before_deblocking_and_chroma_offsets", 176, 144, 5,
     "--sao-non-deblock --cbqpoffs 5 --crqpoffs -4 --bframes 1"},
    {"odd_size_cropped", 170, 98, 4, "--bframes 1 --ctu 16"},
    {"fast_motion", 224, 128, 8,
     "--preset veryslow --bframes 3 --ref 5 --max-merge 5 --subme 7"},
};

INSTANTIATE_TEST_SUITE_P(X265Streams,
                         PictureOracleTest,
                         ::testing::ValuesIn(kOracleCases),
                         [](const testing::TestParamInfo<OracleCase>& info) {
                           return std::string(info.param.name);
                         });

// The committed fixtures of the parsing tests decode to FFmpeg's pictures.
class FixtureOracleTest : public ::testing::TestWithParam<const char*> {};

TEST_P(FixtureOracleTest, PicturesEqualFfmpeg) {
  ASSERT_TRUE(ToolPresent("ffmpeg")) << "ffmpeg is missing";
  ExpectSamePictures(FixturePath(GetParam()), GetParam(), Reference::kFfmpeg);
}

INSTANTIATE_TEST_SUITE_P(X265Fixtures,
                         FixtureOracleTest,
                         ::testing::ValuesIn(kCommittedStreams));

}  // namespace
}  // namespace vexovc1

namespace vexovc1 {
namespace {

// The vector kernels change nothing: every fixture decodes to the same
// pictures with each kernel set forced (portable only, SSE4.1, AVX2), and
// the default set gives FFmpeg's pictures (FixtureOracleTest), so no set
// can hide a wrong kernel behind another.
TEST(KernelFormsTest, EveryKernelSetGivesTheSamePictures) {
  const KernelSet kSets[] = {KernelSet::kPortable, KernelSet::kSse41,
                             KernelSet::kAvx2};
  for (const char* name : kCommittedStreams) {
    const std::vector<uint8_t> stream = ReadFile(FixturePath(name));
    int failures = 0;
    main_kernel_table_limit_kernel_set(KernelSet::kPortable);
    OracleFrames portable = DecodeWithVexo(stream, &failures);
    ASSERT_FALSE(portable.frames.empty()) << name;
    for (KernelSet set : kSets) {
      main_kernel_table_limit_kernel_set(set);
      const KernelSet used = main_kernel_table_kernel_set();
      OracleFrames frames = DecodeWithVexo(stream, &failures);
      EXPECT_TRUE(portable.frames == frames.frames)
          << name << " kernel set " << static_cast<int>(used);
    }
    main_kernel_table_limit_kernel_set(KernelSet::kAvx2);
    EXPECT_EQ(failures, 0) << name;
  }
}

// Wavefront and frame-parallel settings give the single-threaded pictures.
TEST(KernelFormsTest, ThreadSettingsGiveTheSamePictures) {
  for (const char* name : {"basic_wpp.hevc", "bpyramid_weightp.hevc"}) {
    const std::vector<uint8_t> stream = ReadFile(FixturePath(name));
    int failures = 0;
    OracleFrames single = DecodeWithVexo(stream, &failures);
    OracleFrames threaded = DecodeWithVexo(stream, &failures, true);
    EXPECT_EQ(failures, 0) << name;
    ASSERT_FALSE(single.frames.empty()) << name;
    EXPECT_TRUE(single.frames == threaded.frames) << name;
  }
}

// Wavefront streams decoded with the wavefront workers give the encoder's
// pictures and the single-threaded ones: rows of several CTU sizes, more
// rows than the wavefront ring holds tasks, several slices per picture.
class WavefrontThreadsTest : public ::testing::TestWithParam<OracleCase> {};

TEST_P(WavefrontThreadsTest, ThreadedRowsGiveTheEncoderPictures) {
  ASSERT_NO_FATAL_FAILURE(RequireEncoderTools());
  const OracleCase& c = GetParam();
  const X265Stream made(c);
  ASSERT_TRUE(made.made()) << "x265 failed for " << c.name;
  const std::vector<uint8_t> stream = ReadFile(made.path());
  int failures = 0;
  OracleFrames threaded = DecodeWithVexo(stream, &failures, true);
  EXPECT_EQ(failures, 0) << c.name;
  OracleFrames single = DecodeWithVexo(stream, &failures);
  OracleFrames recon = made.Recon(threaded.width, threaded.height);
  ASSERT_EQ(threaded.frames.size(), static_cast<size_t>(c.frames)) << c.name;
  EXPECT_TRUE(threaded.frames == recon.frames) << c.name;
  EXPECT_TRUE(threaded.frames == single.frames) << c.name;
}

const OracleCase kWavefrontCases[] = {
    {"wpp_ctu16_rows66", 64, 1056, 3, "--ctu 16 --wpp --bframes 1"},
    {"wpp_ctu32_slices", 192, 288, 5,
     "--ctu 32 --wpp --slices 3 --bframes 2 --weightp"},
    {"wpp_ctu64_one_column", 64, 256, 4, "--ctu 64 --wpp --bframes 1"},
    {"wpp_ctu16_p_frames_smoothing", 176, 144, 3,
     "--ctu 16 --wpp --keyint 2 --bframes 0 --strong-intra-smoothing"},
};

INSTANTIATE_TEST_SUITE_P(X265Streams,
                         WavefrontThreadsTest,
                         ::testing::ValuesIn(kWavefrontCases),
                         [](const testing::TestParamInfo<OracleCase>& info) {
                           return std::string(info.param.name);
                         });

// A wavefront slice whose entry points reach past its (truncated) data
// fails its picture with the entry point message; decoding goes on.
TEST(WavefrontThreadsEntryTest, EntryPointPastTheDataFailsThePicture) {
  const std::vector<uint8_t> stream = ReadFile(FixturePath("basic_wpp.hevc"));
  std::vector<std::vector<uint8_t>> units = SplitAccessUnits(stream);
  ASSERT_GT(units.size(), 2u);
  // The first access unit holds the parameter sets and the first slice,
  // the last NAL unit: cut that slice in the middle of its data.
  std::vector<uint8_t> cut = units[0];
  size_t last_start = 0;
  for (size_t i = 0; i + 3 < cut.size(); ++i)
    if (cut[i] == 0 && cut[i + 1] == 0 && cut[i + 2] == 1)
      last_start = i + 3;
  ASSERT_GT(cut.size() - last_start, 60u);
  cut.resize(last_start + (cut.size() - last_start) / 2);
  vexovc1_test::LogCapture log;
  INTERFACE_VC1_PARAM* param = vexovc1_param_new();
  vexovc1_param_set_wpp(param, 1, 3);
  vexovc1_param_set_frame_parallel(param, 0, 0);
  DEC_CONTEXT* decoder = vexovc1_dec_open(param);
  vexovc1_param_free(param);
  INTERFACE_KQFRAME* frame = vexovc1_frame_new();
  INTERFACE_VC1_KQPACKET* packet = vexovc1_packet_new();
  vexovc1_packet_set(packet, cut.data(), static_cast<int32_t>(cut.size()), 0, 0,
                     0, 0.0f);
  EXPECT_NE(vexovc1_dec_decode(decoder, packet, frame), 0);
  EXPECT_TRUE(log.Contains("bitstream entry is invalid"));
  for (size_t i = 1; i < units.size(); ++i) {
    vexovc1_packet_set(packet, units[i].data(),
                       static_cast<int32_t>(units[i].size()), 0, 0, 0, 0.0f);
    vexovc1_dec_decode(decoder, packet, frame);
  }
  vexovc1_packet_free(packet);
  vexovc1_frame_free(frame);
  vexovc1_dec_close(decoder);
}

// Checks one more stream named by VEXO_VC1_ORACLE_STREAM (when set), for
// investigating a stream by hand.
TEST(PictureOracleStreamTest, StreamFromEnvironment) {
  const char* path = std::getenv("VEXO_VC1_ORACLE_STREAM");
  if (!path)
    GTEST_SKIP() << "VEXO_VC1_ORACLE_STREAM not set";
  if (const char* dump = std::getenv("VEXO_VC1_ORACLE_DUMP")) {
    int failures = 0;
    OracleFrames ours = DecodeWithVexo(ReadFile(path), &failures);
    FILE* f = fopen(dump, "wb");
    ASSERT_NE(f, nullptr);
    for (const auto& picture : ours.frames)
      fwrite(picture.data(), 1, picture.size(), f);
    fclose(f);
  }
  ExpectSamePictures(path, std::string(path) + " (libde265)",
                     Reference::kDe265);
}

// Frame-parallel decoding (with and without wavefront rows) gives the
// single-threaded pictures, in the same order, for every number of frame
// contexts: pictures wait on the rows of their references, the collocated
// motion and the in-loop filters that other frame contexts still run.
class FrameParallelTest : public ::testing::TestWithParam<OracleCase> {};

TEST_P(FrameParallelTest, EveryContextCountGivesTheSinglePictures) {
  ASSERT_NO_FATAL_FAILURE(RequireEncoderTools());
  const OracleCase& c = GetParam();
  const X265Stream made(c);
  ASSERT_TRUE(made.made()) << "x265 failed for " << c.name;
  const std::vector<uint8_t> stream = ReadFile(made.path());
  int failures = 0;
  OracleFrames single = DecodeWithThreads(stream, &failures, {0, 0});
  EXPECT_EQ(failures, 0) << c.name;
  OracleFrames recon = made.Recon(single.width, single.height);
  ASSERT_EQ(single.frames.size(), static_cast<size_t>(c.frames)) << c.name;
  EXPECT_TRUE(single.frames == recon.frames) << c.name;
  const DecoderThreads settings[] = {{0, 1}, {0, 2}, {0, 3}, {0, 8},
                                     {3, 2}, {2, 5}, {4, 8}};
  for (const DecoderThreads& t : settings) {
    OracleFrames threaded = DecodeWithThreads(stream, &failures, t);
    EXPECT_EQ(failures, 0) << c.name << " wpp " << t.wpp << " frames "
                           << t.frames;
    EXPECT_TRUE(threaded.frames == single.frames)
        << c.name << " wpp " << t.wpp << " frames " << t.frames;
  }
}

const OracleCase kFrameParallelCases[] = {
    // A chain of P pictures with long vectors: each picture reads rows of
    // the one before while it is still being filtered.
    {"fpp_p_chain_ctu16", 176, 144, 12,
     "--ctu 16 --bframes 0 --ref 3 --me star --merange 57 --keyint 60"},
    {"fpp_bpyramid_weighted_ctu32", 192, 128, 12,
     "--ctu 32 --bframes 4 --b-pyramid --ref 4 --weightp --weightb"},
    {"fpp_wpp_slices_ctu64", 256, 192, 8,
     "--ctu 64 --wpp --slices 2 --bframes 2 --ref 2"},
    {"fpp_no_filters_amp", 160, 96, 9,
     "--no-deblock --no-sao --amp --rect --bframes 1 --ctu 16"},
    {"fpp_sao_deblock_offsets", 176, 144, 8,
     "--deblock -2:2 --bframes 3 --ref 3 --ctu 16 --keyint 4 --open-gop"},
};

INSTANTIATE_TEST_SUITE_P(X265Streams,
                         FrameParallelTest,
                         ::testing::ValuesIn(kFrameParallelCases),
                         [](const testing::TestParamInfo<OracleCase>& info) {
                           return std::string(info.param.name);
                         });

// The committed fixtures (open GOP with RASL pictures, lossless, 65 CTB
// rows, B pyramid) give the single-threaded pictures with frame contexts.
TEST(FrameParallelFixtureTest, FixturesGiveTheSinglePictures) {
  for (const char* name : kCommittedStreams) {
    const std::vector<uint8_t> stream = ReadFile(FixturePath(name));
    int failures = 0;
    OracleFrames single = DecodeWithThreads(stream, &failures, {0, 0});
    ASSERT_FALSE(single.frames.empty()) << name;
    for (const DecoderThreads& t : {DecoderThreads{0, 4}, {2, 3}}) {
      int threaded_failures = 0;
      OracleFrames threaded = DecodeWithThreads(stream, &threaded_failures, t);
      EXPECT_EQ(threaded_failures, failures) << name;
      EXPECT_TRUE(threaded.frames == single.frames)
          << name << " wpp " << t.wpp << " frames " << t.frames;
    }
  }
}

// Opens a decoder with `frames` frame contexts (0: none).
DEC_CONTEXT* OpenWithFrames(int frames) {
  INTERFACE_VC1_PARAM* param = vexovc1_param_new();
  if (frames > 0)
    vexovc1_param_set_frame_parallel(param, 1, frames);
  else
    vexovc1_param_set_frame_parallel(param, 0, 0);
  DEC_CONTEXT* decoder = vexovc1_dec_open(param);
  vexovc1_param_free(param);
  return decoder;
}

// Per call: the result and whether a picture came out.
std::vector<std::pair<int32_t, int>> CallResults(
    DEC_CONTEXT* decoder,
    const std::vector<std::vector<uint8_t>>& units) {
  std::vector<std::pair<int32_t, int>> results;
  INTERFACE_KQFRAME* frame = vexovc1_frame_new();
  INTERFACE_VC1_KQPACKET* packet = vexovc1_packet_new();
  for (const auto& unit : units) {
    vexovc1_packet_set(packet, unit.data(), static_cast<int32_t>(unit.size()),
                       0, 0, 0, 0.0f);
    const int32_t result = vexovc1_dec_decode(decoder, packet, frame);
    results.emplace_back(result, vexovc1_frame_is_ready(frame));
  }
  for (int i = 0; i < 40; ++i) {
    vexovc1_packet_set(packet, nullptr, 0, 0, 0, 0, 0.0f);
    const int32_t result = vexovc1_dec_decode(decoder, packet, frame);
    results.emplace_back(result, vexovc1_frame_is_ready(frame));
    if (!vexovc1_frame_is_ready(frame))
      break;
  }
  vexovc1_packet_free(packet);
  vexovc1_frame_free(frame);
  return results;
}

// One frame context: every call with a packet waits for that packet's
// picture, so pictures come out call for call as without frame contexts.
TEST(FramePipelineTest, OneContextReturnsPicturesInTheirOwnCalls) {
  const auto units =
      SplitAccessUnits(ReadFile(FixturePath("bpyramid_weightp.hevc")));
  DEC_CONTEXT* plain = OpenWithFrames(0);
  DEC_CONTEXT* one = OpenWithFrames(1);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(one, nullptr);
  const auto expected = CallResults(plain, units);
  EXPECT_EQ(CallResults(one, units), expected);
  vexovc1_dec_close(plain);
  vexovc1_dec_close(one);
}

// With N contexts the pictures come later (at most N - 1 calls), never
// earlier, and all of them come out by the end of the flush.
TEST(FramePipelineTest, ContextsDelayPicturesByLessThanTheirCount) {
  const auto units =
      SplitAccessUnits(ReadFile(FixturePath("bpyramid_weightp.hevc")));
  DEC_CONTEXT* plain = OpenWithFrames(0);
  const auto expected = CallResults(plain, units);
  vexovc1_dec_close(plain);
  int expected_total = 0;
  for (const auto& r : expected)
    expected_total += r.second;
  for (int n : {2, 4, 8}) {
    DEC_CONTEXT* decoder = OpenWithFrames(n);
    const auto got = CallResults(decoder, units);
    vexovc1_dec_close(decoder);
    int total = 0, expected_so_far = 0, got_so_far = 0;
    for (size_t i = 0; i < units.size(); ++i) {
      EXPECT_EQ(got[i].first, 0) << n << " contexts, call " << i;
      expected_so_far += expected[i].second;
      got_so_far += got[i].second;
      EXPECT_LE(got_so_far, expected_so_far) << n << " contexts, call " << i;
      if (i + n - 1 < units.size()) {
        int due = 0;
        for (size_t k = 0; k <= i; ++k)
          due += expected[k].second;
        int by = 0;
        for (size_t k = 0; k < i + n; ++k)
          by += got[k].second;
        EXPECT_GE(by, due) << n << " contexts, call " << i;
      }
    }
    for (const auto& r : got)
      total += r.second;
    EXPECT_EQ(total, expected_total) << n << " contexts";
  }
}

// A flush before any packet returns no picture; reset with pictures in
// flight empties the decoder, which then decodes the stream again to the
// same pictures; close with pictures in flight releases everything.
TEST(FramePipelineTest, FlushResetAndCloseWithPicturesInFlight) {
  const std::vector<uint8_t> stream = ReadFile(FixturePath("open_gop.hevc"));
  const auto units = SplitAccessUnits(stream);
  ASSERT_GT(units.size(), 6u);
  int failures = 0;
  OracleFrames single = DecodeWithThreads(stream, &failures, {0, 0});
  DEC_CONTEXT* decoder = OpenWithFrames(4);
  INTERFACE_KQFRAME* frame = vexovc1_frame_new();
  INTERFACE_VC1_KQPACKET* packet = vexovc1_packet_new();
  vexovc1_packet_set(packet, nullptr, 0, 0, 0, 0, 0.0f);
  EXPECT_EQ(vexovc1_dec_decode(decoder, packet, frame), 0);
  EXPECT_FALSE(vexovc1_frame_is_ready(frame));
  for (size_t i = 0; i < 5; ++i) {
    vexovc1_packet_set(packet, units[i].data(),
                       static_cast<int32_t>(units[i].size()), 0, 0, 0, 0.0f);
    EXPECT_EQ(vexovc1_dec_decode(decoder, packet, frame), 0);
  }
  vexovc1_dec_reset(decoder, 0);
  std::vector<std::vector<uint8_t>> again;
  auto collect = [&]() {
    if (!vexovc1_frame_is_ready(frame))
      return false;
    int32_t widths[4], strides[4];
    uint8_t* planes[4];
    vexovc1_frame_get_planes(frame, widths, strides, planes);
    std::vector<uint8_t> picture;
    for (int c = 0; c < 3; ++c) {
      const int rows = c ? frame->height / 2 : frame->height;
      for (int y = 0; y < rows; ++y)
        picture.insert(picture.end(), planes[c] + y * strides[c],
                       planes[c] + y * strides[c] + widths[c]);
    }
    again.push_back(std::move(picture));
    return true;
  };
  for (const auto& unit : units) {
    vexovc1_packet_set(packet, unit.data(), static_cast<int32_t>(unit.size()),
                       0, 0, 0, 0.0f);
    EXPECT_EQ(vexovc1_dec_decode(decoder, packet, frame), 0);
    collect();
  }
  for (int i = 0; i < 40; ++i) {
    vexovc1_packet_set(packet, nullptr, 0, 0, 0, 0, 0.0f);
    vexovc1_dec_decode(decoder, packet, frame);
    if (!collect())
      break;
  }
  EXPECT_TRUE(again == single.frames);
  // Pictures in flight at close.
  for (size_t i = 0; i < 4; ++i) {
    vexovc1_packet_set(packet, units[i].data(),
                       static_cast<int32_t>(units[i].size()), 0, 0, 0, 0.0f);
    vexovc1_dec_decode(decoder, packet, frame);
  }
  vexovc1_packet_free(packet);
  vexovc1_frame_free(frame);
  vexovc1_dec_close(decoder);
}

// Damaged access units in frame-parallel decoding: one whose slice data is
// cut (the error comes with its picture's collection) and one that cannot
// be split into NAL units (the error comes at once). Decoding goes
// on, and no picture waits forever on a failed one.
TEST(FramePipelineTest, DamagedPicturesFailWithoutStoppingThePipeline) {
  const auto units =
      SplitAccessUnits(ReadFile(FixturePath("bpyramid_weightp.hevc")));
  ASSERT_GT(units.size(), 8u);
  std::vector<std::vector<uint8_t>> damaged = units;
  // Cut the slice data of access unit 3 (its last NAL unit) in half.
  std::vector<uint8_t>& cut = damaged[3];
  size_t last_start = 0;
  for (size_t i = 0; i + 3 < cut.size(); ++i)
    if (cut[i] == 0 && cut[i + 1] == 0 && cut[i + 2] == 1)
      last_start = i + 3;
  ASSERT_GT(cut.size() - last_start, 40u);
  cut.resize(last_start + (cut.size() - last_start) / 2);
  // Access unit 5: the forbidden bit of its first NAL unit set.
  ASSERT_GT(damaged[5].size(), 5u);
  damaged[5][4] |= 0x80;
  vexovc1_test::LogCapture log;
  // Output time stamps (the packet index) per setting.
  std::vector<std::vector<int64_t>> outputs;
  for (int n : {0, 3, 8}) {
    DEC_CONTEXT* decoder = OpenWithFrames(n);
    INTERFACE_KQFRAME* frame = vexovc1_frame_new();
    INTERFACE_VC1_KQPACKET* packet = vexovc1_packet_new();
    std::vector<int64_t> pts;
    int errors = 0;
    for (size_t i = 0; i < damaged.size(); ++i) {
      vexovc1_packet_set(
          packet, damaged[i].data(), static_cast<int32_t>(damaged[i].size()), 0,
          static_cast<int64_t>(i), static_cast<int64_t>(i), 0.0f);
      errors += vexovc1_dec_decode(decoder, packet, frame) != 0;
      if (vexovc1_frame_is_ready(frame))
        pts.push_back(frame->pts);
    }
    for (int i = 0; i < 40; ++i) {
      vexovc1_packet_set(packet, nullptr, 0, 0, 0, 0, 0.0f);
      errors += vexovc1_dec_decode(decoder, packet, frame) != 0;
      if (!vexovc1_frame_is_ready(frame))
        break;
      pts.push_back(frame->pts);
    }
    vexovc1_packet_free(packet);
    vexovc1_frame_free(frame);
    vexovc1_dec_close(decoder);
    EXPECT_EQ(errors, 2) << n << " contexts";
    EXPECT_GT(pts.size(), damaged.size() / 2) << n << " contexts";
    // Neither the picture whose data failed nor the unsplittable one is
    // ever output.
    for (int64_t t : pts) {
      EXPECT_NE(t, 3) << n << " contexts";
      EXPECT_NE(t, 5) << n << " contexts";
    }
    outputs.push_back(pts);
  }
  EXPECT_EQ(outputs[1], outputs[0]);
  EXPECT_EQ(outputs[2], outputs[0]);
}

}  // namespace
}  // namespace vexovc1
