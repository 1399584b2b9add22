#include <vector>

#include "gtest/gtest.h"
#include "media_engine/rtp_rtcp/rtp_header_extensions.h"

namespace nbr {
namespace rtp_header_extensions_test {

TEST(RtpHeaderExtensionsTest, FixedValues) {
  int32_t offset = 0;
  const uint8_t toffset[] = {0xFF, 0xFF, 0xFE};
  ASSERT_TRUE(TransmissionOffsetExtension::Parse(toffset, 3, &offset));
  EXPECT_EQ(-2, offset);
  EXPECT_FALSE(TransmissionOffsetExtension::Parse(toffset, 2, &offset));

  PlayoutDelay delay;
  const uint8_t ok_delay[] = {0x00, 0x60, 0x0A};
  ASSERT_TRUE(PlayoutDelayExtension::Parse(ok_delay, 3, &delay));
  EXPECT_EQ(60, delay.min_ms);
  EXPECT_EQ(100, delay.max_ms);
  const uint8_t bad_delay[] = {0x00, 0xA0, 0x06};
  EXPECT_FALSE(PlayoutDelayExtension::Parse(bad_delay, 3, &delay));
  EXPECT_EQ(60, delay.min_ms);  // unchanged

  uint8_t octet = 0xFF;
  ASSERT_TRUE(VideoOrientationExtension::Write(&octet, 1, 45));
  EXPECT_EQ(0, octet);
  ASSERT_TRUE(VideoOrientationExtension::Write(&octet, 1, 270));
  EXPECT_EQ(3, octet);

  // RFC 6464: voice activity in bit 7, level in bits 6-0.
  ASSERT_TRUE(AudioLevelExtension::Write(&octet, 1, true, 42));
  EXPECT_EQ(0x80 | 42, octet);

  const uint8_t content_type = 64;
  uint8_t value = 0;
  EXPECT_FALSE(VideoContentTypeExtension::Parse(&content_type, 1, &value));

  VideoSendTiming timing;
  const uint8_t twelve[12] = {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6};
  ASSERT_TRUE(VideoTimingExtension::Parse(twelve, 12, &timing));
  EXPECT_EQ(0, timing.flags);
  EXPECT_EQ(3, timing.packetization_finish_delta_ms);
  EXPECT_EQ(6, timing.network2_timestamp_delta_ms);
}

TEST(RtpHeaderExtensionsTest, StreamIds) {
  std::string text;
  const uint8_t leading_zero[] = {0, 'a'};
  EXPECT_FALSE(StreamIdExtension::Parse(leading_zero, 2, &text));
  const uint8_t with_zero[] = {'a', 'b', 0, 'c'};
  ASSERT_TRUE(StreamIdExtension::Parse(with_zero, 4, &text));
  EXPECT_EQ("ab", text);
  char array[kRtpStreamIdMaxLength];
  std::vector<uint8_t> long_id(128, 'x');
  EXPECT_FALSE(StreamIdExtension::ParseToArray(long_id.data(), 128, array));
  ASSERT_TRUE(StreamIdExtension::ParseToArray(long_id.data(), 127, array));
  EXPECT_EQ(127u, strlen(array));
  std::vector<uint8_t> out(129);
  EXPECT_FALSE(
      StreamIdExtension::Write(out.data(), 129, std::string(129, 'y')));
}

TEST(RtpHeaderExtensionsTest, ColorSpace) {
  std::vector<uint8_t> value = {1, 1, 1, 0x20 | 0x04 | 0x01};
  for (int i = 0; i < 12; ++i) {
    value.push_back(0);
    value.push_back(10);
  }
  // Luminance minimum 60000 / 10000 = 6 cd/m2 is out of range.
  value[6] = 0xEA;
  value[7] = 0x60;
  VideoColorSpace color;
  EXPECT_FALSE(ColorSpaceExtension::Parse(value.data(), 28, &color));
  ASSERT_TRUE(ColorSpaceExtension::Parse(value.data(), 4, &color));
  EXPECT_EQ(2, color.range());
  EXPECT_EQ(1, color.chroma_siting_horizontal());
  EXPECT_EQ(1, color.chroma_siting_vertical());
  EXPECT_EQ(nullptr, color.hdr_metadata());

  value[6] = 0;
  value[7] = 20;  // 0.002 cd/m2
  ASSERT_TRUE(ColorSpaceExtension::Parse(value.data(), 28, &color));
  ASSERT_NE(nullptr, color.hdr_metadata());
  std::vector<uint8_t> written(ColorSpaceExtension::ValueSize(color));
  ASSERT_EQ(28u, written.size());
  ASSERT_TRUE(ColorSpaceExtension::Write(written.data(), 28, color));
  EXPECT_EQ(value, written);
  const uint8_t bad_siting[] = {1, 1, 1, 0x03};
  EXPECT_FALSE(ColorSpaceExtension::Parse(bad_siting, 4, &color));
}

struct FrameMarkingCase {
  std::vector<uint8_t> value;
  bool ok;
  int64_t frame;
  uint8_t tid;
};

TEST(RtpHeaderExtensionsTest, FrameMarkingTable) {
  const FrameMarkingCase cases[] = {
      {{0xE0}, true, 0, 255},
      {{0xE0, 0, 0}, false, 0, 0},
      {{0x81, 0, 5, 0, 1, 0, 2, 0, 3, 1}, true, 11, 1},    // M=1, TID 1
      {{0x89, 0, 5, 0, 0, 0, 0, 0, 0, 2}, true, 22, 1},    // M=2 sync TID 1
      {{0x8A, 0, 5, 0, 0, 0, 0, 0, 0, 2}, true, 21, 2},    // M=2 sync TID 2
      {{0x82, 0, 5, 0, 0, 0, 0, 0, 0, 2}, true, 23, 2},    // M=2 no sync
      {{0xA0, 0, 5, 0, 0, 0, 0, 0, 0, 2}, true, 20, 0},    // independent
      {{0x84, 0, 5, 0, 0, 0, 0, 0, 0, 2}, false, 0, 0},    // TID 4
      {{0x80, 5, 5, 0, 0, 0, 0, 0, 0, 0}, false, 0, 0},    // layer id 5
      {{0x80, 255, 5, 0, 0, 0, 0, 0, 0, 3}, false, 0, 0},  // M 3
  };
  for (const FrameMarkingCase& c : cases) {
    NBRVideoFrameDescriptor d;
    EXPECT_EQ(c.ok,
              FrameMarkingExtension::Parse(c.value.data(), c.value.size(), &d));
    if (!c.ok)
      continue;
    EXPECT_TRUE(d.from_frame_marking);
    EXPECT_EQ(c.tid, d.temporal_layer_id);
    if (c.value.size() == 10) {
      EXPECT_EQ(c.frame, d.frame_number);
    }
  }
  NBRVideoFrameDescriptor d;
  const uint8_t long_form[] = {0x81, 0, 5, 0, 1, 0, 2, 0, 3, 1};
  ASSERT_TRUE(FrameMarkingExtension::Parse(long_form, 10, &d));
  EXPECT_EQ(2, d.marking_counters[1]);
  uint8_t written[10];
  ASSERT_TRUE(FrameMarkingExtension::Write(written, 10, d));
  // With M = 1 the sync bit is written (M >= F mod 2) but not read back.
  EXPECT_EQ(0x89, written[0]);
  EXPECT_EQ(std::vector<uint8_t>(long_form + 1, long_form + 10),
            std::vector<uint8_t>(written + 1, written + 10));
  NBRVideoFrameDescriptor again;
  ASSERT_TRUE(FrameMarkingExtension::Parse(written, 10, &again));
  EXPECT_EQ(d.frame_number, again.frame_number);
}

struct FrameDescriptorCase {
  NBRVideoFrameDescriptor descriptor;
  bool with_sequence_number;
  size_t size;
};

TEST(RtpHeaderExtensionsTest, FrameDescriptorRoundTrip) {
  NBRVideoFrameDescriptor middle;
  middle.temporal_layer_id = 1;
  middle.layer_id = 2;
  middle.sequence_number = 0x1234;
  NBRVideoFrameDescriptor kind1 = middle;
  kind1.start_of_frame = true;
  kind1.descriptor_kind = 1;
  kind1.frame_number = 0xABC;
  kind1.frame_flag_c = true;
  kind1.kind1_list = {1, 2, 127};
  NBRVideoFrameDescriptor kind2 = kind1;
  kind2.descriptor_kind = 2;
  kind2.kind2_number = 300;  // two groups
  NBRVideoFrameDescriptor kind5 = kind1;
  kind5.descriptor_kind = 5;
  kind5.kind5_lists = {{1}, {2, 3}};
  NBRVideoFrameDescriptor kind4 = kind1;
  kind4.descriptor_kind = 4;
  kind4.frame_flag_a = true;
  const FrameDescriptorCase cases[] = {
      {middle, false, 1}, {middle, true, 3}, {kind1, false, 6},
      {kind1, true, 8},   {kind2, false, 5}, {kind5, false, 7},
      {kind4, true, 5},
  };
  for (const FrameDescriptorCase& c : cases) {
    size_t size = FrameDescriptorExtension::ValueSize(c.descriptor,
                                                      c.with_sequence_number);
    ASSERT_EQ(c.size, size);
    std::vector<uint8_t> value(size);
    ASSERT_TRUE(FrameDescriptorExtension::Write(
        value.data(), size, c.descriptor, c.with_sequence_number));
    NBRVideoFrameDescriptor parsed;
    ASSERT_TRUE(FrameDescriptorExtension::Parse(value.data(), size, &parsed));
    EXPECT_EQ(c.descriptor.start_of_frame, parsed.start_of_frame);
    EXPECT_EQ(c.with_sequence_number, parsed.has_sequence_number);
    if (c.with_sequence_number) {
      EXPECT_EQ(0x1234, parsed.sequence_number);
    }
    EXPECT_EQ(1, parsed.temporal_layer_id);
    EXPECT_EQ(2, parsed.layer_id);
    if (c.descriptor.start_of_frame) {
      EXPECT_EQ(c.descriptor.descriptor_kind, parsed.descriptor_kind);
      EXPECT_EQ(0xABC, parsed.frame_number);
      EXPECT_TRUE(parsed.frame_flag_c);
      EXPECT_EQ(c.descriptor.kind1_list.size() > 0 &&
                        c.descriptor.descriptor_kind == 1
                    ? c.descriptor.kind1_list
                    : parsed.kind1_list,
                parsed.kind1_list);
    }
  }
  EXPECT_EQ(300u, [&] {
    std::vector<uint8_t> v(5);
    FrameDescriptorExtension::Write(v.data(), 5, kind2, false);
    NBRVideoFrameDescriptor p;
    FrameDescriptorExtension::Parse(v.data(), 5, &p);
    return p.kind2_number;
  }());
  NBRVideoFrameDescriptor zero = kind2;
  zero.kind2_number = 0;
  EXPECT_EQ(0u, FrameDescriptorExtension::ValueSize(zero, false));
  const uint8_t kind3[] = {0x80, 0x30, 0x00};
  NBRVideoFrameDescriptor parsed;
  EXPECT_FALSE(FrameDescriptorExtension::Parse(kind3, 3, &parsed));
  const uint8_t unterminated[] = {0x80, 0x10, 0x00, 0x03};
  EXPECT_FALSE(FrameDescriptorExtension::Parse(unterminated, 4, &parsed));
}

TEST(RtpHeaderExtensionsTest, StreamStartInfo) {
  StreamStartInfo info;
  info.first = {1, 2, 5, 3, 2};
  info.second = {0xFFFFFFFF, 7, 7, 7, 3};
  uint8_t value[18];
  ASSERT_TRUE(StreamStartInfoExtension::Write(value, 18, info));
  EXPECT_EQ((5 << 5) | (3 << 2) | 2, value[8]);
  StreamStartInfo parsed;
  EXPECT_FALSE(StreamStartInfoExtension::Parse(value, 17, &parsed));
  ASSERT_TRUE(StreamStartInfoExtension::Parse(value, 18, &parsed));
  EXPECT_EQ(0xFFFFFFFFu, parsed.second.value_a);
  EXPECT_EQ(3, parsed.second.bits_c);
}

}  // namespace rtp_header_extensions_test
}  // namespace nbr
