#include "media_engine/video/parse_picture_type.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/video/nbr_nalu.h"
#include "media_engine/video/nbr_video_stream_memory.h"
#include "tests/video/video_oracle_util.h"

namespace nbr {
namespace parse_picture_type_test {

using Octets = std::vector<uint8_t>;

// An Annex B frame made of NAL units that begin with the given header
// octets (each followed by two payload octets).
Octets Frame(const Octets& headers, int header_octets) {
  Octets out;
  for (uint8_t header : headers) {
    out.insert(out.end(), {0, 0, 0, 1, header});
    if (header_octets == 2)
      out.push_back(1);
    out.insert(out.end(), {0x80, 0x55});
  }
  return out;
}

int32_t TypeOf(uint8_t codec, const Octets& data) {
  StreamMemory memory(data.size());
  if (!data.empty())
    memory.append(data.data(), data.size());
  return ParsePictureType(codec, &memory);
}

// VexoVC1 NAL header octet of a type.
uint8_t Vc1(uint8_t type) {
  return static_cast<uint8_t>(type << 1);
}

TEST(ParsePictureTypeTest, Table) {
  struct Case {
    const char* name;
    uint8_t codec;
    Octets frame;
    int32_t type;
  } cases[] = {
      {"h264 sps pps idr", 0, Frame({0x67, 0x68, 0x65}, 1), 1},
      {"h264 slices", 0, Frame({0x41, 0x01}, 1), 2},
      {"h264 idr without pps", 0, Frame({0x67, 0x65}, 1), 0},
      {"h264 parameter sets only", 0, Frame({0x67, 0x68}, 1), 0},
      {"vc1 vps sps pps cra", 1, Frame({Vc1(32), Vc1(33), Vc1(34), Vc1(21)}, 2),
       1},
      {"vc1 idr_w_radl", 1, Frame({Vc1(32), Vc1(33), Vc1(34), Vc1(19)}, 2), 1},
      {"vc1 vps only", 1, Frame({Vc1(32)}, 2), 0},
      {"vc1 trailing pictures", 1, Frame({Vc1(1), Vc1(0)}, 2), 2},
      {"vc1 cra without vps", 1, Frame({Vc1(33), Vc1(34), Vc1(21)}, 2), 0},
      {"empty h264", 0, {}, 2},
      {"empty vc1", 1, {}, 2},
      {"empty other", 5, {}, 2},
      {"other codec", 5, Frame({Vc1(1)}, 2), 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.type, TypeOf(c.codec, c.frame)) << c.name;
}

TEST(ParsePictureTypeTest, InvalidFragmentList) {
  const Octets frame = Frame({0x67, 0x68, 0x65}, 1);
  StreamMemory memory(frame.size());
  memory.append(frame.data(), frame.size());
  memory.add_fragment(4, 3);
  memory.add_fragment(frame.size(), 3);
  EXPECT_EQ(0, ParsePictureType(0, &memory));
  StreamMemory zero(frame.size());
  zero.append(frame.data(), frame.size());
  zero.add_fragment(4, 0);
  EXPECT_EQ(0, ParsePictureType(0, &zero));
}

TEST(ParsePictureTypeTest, RecordsFragmentsWhenMissing) {
  const Octets frame = Frame({0x67, 0x68, 0x65}, 1);
  StreamMemory memory(frame.size());
  memory.append(frame.data(), frame.size());
  EXPECT_EQ(1, ParsePictureType(0, &memory));
  ASSERT_EQ(3u, memory.fragment_count());
  EXPECT_EQ(0x65, *memory.fragment_data(2));
}

// Key frames are exactly the frames ffprobe reports as key frames, for
// x264 and x265 streams with open GOPs and B-frames.
TEST(ParsePictureTypeTest, MatchesFfprobeKeyFrames) {
  ASSERT_TRUE(video_oracle::HaveTool("ffmpeg") &&
              video_oracle::HaveTool("ffprobe"))
      << "ffmpeg and ffprobe are needed (scripts/install_deps.sh)";
  struct Case {
    const char* name;
    uint8_t codec;
    const char* options;
    const char* format;
  } cases[] = {
      {"x264_bframes", 0, "-c:v libx264 -g 5 -bf 2", "h264"},
      {"x265_open_gop", 1,
       "-c:v libx265 -x265-params "
       "keyint=5:min-keyint=5:open-gop=1:bframes=2:log-level=error",
       "hevc"},
  };
  video_oracle::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Octets stream =
        video_oracle::Encode(dir, c.name, "160x90", 12, c.options, c.format);
    ASSERT_FALSE(stream.empty());
    const std::string path = dir.path() + "/" + c.name + "." + c.format;
    // ffprobe's key flags of the packets in stream order.
    const std::string flags = video_oracle::Run(
        "ffprobe -v error -show_entries packet=flags -of csv=p=0 '" + path +
        "'");
    std::string expected;
    size_t line = 0;
    while (line < flags.size()) {
      size_t next = flags.find('\n', line);
      if (next == std::string::npos)
        next = flags.size();
      if (next > line)
        expected += flags[line] == 'K' ? '1' : '2';
      line = next + 1;
    }
    // Split into access units at each picture's first slice; parameter sets
    // and SEIs in front belong to the following picture.
    std::string got;
    const std::vector<NaluIndex> units =
        FindNaluIndices(stream.data(), stream.size());
    size_t begin = 0;
    for (size_t k = 0; k < units.size(); ++k) {
      const uint8_t* nal = stream.data() + units[k].payload_start_offset;
      const bool picture = c.codec == 0
                               ? ((nal[0] & 0x1F) == 1 || (nal[0] & 0x1F) == 5)
                               : ((nal[0] >> 1) & 0x3F) < 32;
      if (!picture)
        continue;
      const size_t end =
          k + 1 < units.size() ? units[k + 1].start_offset : stream.size();
      Octets frame(stream.begin() + begin, stream.begin() + end);
      got += static_cast<char>('0' + TypeOf(c.codec, frame));
      begin = end;
    }
    EXPECT_EQ(expected, got);
  }
}

}  // namespace parse_picture_type_test
}  // namespace nbr
