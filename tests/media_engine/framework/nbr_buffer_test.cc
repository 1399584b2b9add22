#include "media_engine/framework/nbr_buffer.h"

#include <string.h>

#include <memory>

#include "gtest/gtest.h"
#include "media_engine/framework/nbr_media_unit.h"
#include "media_engine/framework/nbr_memory.h"
#include "media_engine/video_frame/nbr_frame_pool.h"

namespace nbr {
namespace {

std::shared_ptr<NBRCpuMemory> Block(const char* text) {
  auto block = std::make_shared<NBRCpuMemory>(64);
  block->append(reinterpret_cast<const uint8_t*>(text), strlen(text));
  return block;
}

TEST(NBRBufferTest, KindsOutsideOneToSixHaveNoInfoButWork) {
  for (int kind : {0, 7}) {
    NBRBuffer buffer(kind);
    EXPECT_EQ(nullptr, buffer.info());
    buffer.append_shared_memory(Block("x"));
    buffer.set_side_data(venc, 5);
    EXPECT_EQ(1u, buffer.memories().size());
    uint64_t v = 0;
    EXPECT_TRUE(buffer.find_side_data(venc, &v));
    EXPECT_EQ(5u, v);
    // Route tags have no record to live in: they read 0.
    buffer.set_route_tag(3);
    buffer.set_route_subtag(4);
    EXPECT_EQ(0, buffer.route_tag());
    EXPECT_EQ(0, buffer.route_subtag());
  }
  for (int kind = 1; kind <= 6; ++kind)
    EXPECT_NE(nullptr, NBRBuffer(kind).info()) << kind;
}

TEST(NBRBufferTest, SideDataKeysSpellTheirCharacters) {
  EXPECT_EQ(0x76656e63u, venc);  // 'v' 'e' 'n' 'c'
  EXPECT_EQ(0x61434150u, aCAP);
  NBRBuffer buffer(kRawVideo);
  uint64_t v = 77;
  EXPECT_FALSE(buffer.find_side_data(vcap, &v));
  EXPECT_EQ(77u, v);  // Untouched when absent.
  buffer.set_side_data(vcap, 1);
  buffer.set_side_data(vcap, 2);
  EXPECT_EQ(1u, buffer.side_data().size());
  EXPECT_TRUE(buffer.find_side_data(vcap, &v));
  EXPECT_EQ(2u, v);
}

TEST(NBRBufferTest, SideDataBeyondTheInlineValuesKeepsEveryValue) {
  // Up to the inline count, then past it: every key keeps its value, in
  // the order first set, through copies and moves.
  for (size_t count :
       {size_t{3}, NBRSideDataMap::kInline, NBRSideDataMap::kInline + 5}) {
    NBRSideDataMap map;
    for (uint32_t key = 0; key < count; ++key)
      map[100 + key] = key * 10;
    map[100] = 7;  // an existing key is overwritten, not added
    ASSERT_EQ(map.size(), count);
    NBRSideDataMap copy = map;
    NBRSideDataMap moved = std::move(map);
    EXPECT_TRUE(map.empty());
    for (const NBRSideDataMap* m : {&copy, &moved}) {
      ASSERT_EQ(m->size(), count) << count;
      uint32_t expected_key = 100;
      for (const auto& entry : *m) {
        EXPECT_EQ(entry.first, expected_key);
        EXPECT_EQ(entry.second,
                  expected_key == 100 ? 7u : (expected_key - 100) * 10);
        ++expected_key;
      }
      EXPECT_EQ(m->find(99), m->end());
      EXPECT_EQ(m->count(100 + static_cast<uint32_t>(count) - 1), 1u);
    }
    // A copy assigned over a longer list takes the shorter one's values.
    NBRSideDataMap longer;
    for (uint32_t key = 0; key < NBRSideDataMap::kInline + 2; ++key)
      longer[key] = 1;
    longer = copy;
    EXPECT_EQ(longer.size(), count);
    EXPECT_EQ(longer.find(100)->second, 7u);
    longer.clear();
    EXPECT_TRUE(longer.empty());
    EXPECT_EQ(longer.begin(), longer.end());
  }
}

TEST(NBRBufferTest, CloneSharesPayloadButNotInfo) {
  auto source = NBRBuffer::Create(kEncodedVideo);
  source->set_timestamp_ns(123456);
  source->encoded_video_info()->width = 640;
  source->encoded_video_info()->codec_type = 1;
  source->set_side_data(venc, 99);
  auto block = Block("payload");
  source->append_shared_memory(block);

  auto clone = source->Clone();
  EXPECT_EQ(kEncodedVideo, clone->kind());
  EXPECT_EQ(123456, clone->timestamp_ns());
  ASSERT_EQ(1u, clone->memories().size());
  EXPECT_EQ(block.get(), clone->memory(0));  // Same block, no copy.
  EXPECT_EQ(3, block.use_count());
  uint64_t v = 0;
  EXPECT_TRUE(clone->find_side_data(venc, &v));
  EXPECT_EQ(99u, v);
  // A fresh info record.
  EXPECT_EQ(0, clone->encoded_video_info()->width);
  EXPECT_EQ(0, clone->encoded_video_info()->codec_type);
  EXPECT_EQ(-1, clone->encoded_video_info()->quantizer);
  clone.reset();
  EXPECT_EQ(2, block.use_count());
}

TEST(NBRBufferTest, MoveLeavesKindAndTimestampOnly) {
  NBRBuffer source(kRawAudio);
  source.set_timestamp_ns(42);
  source.append_shared_memory(Block("a"));
  source.set_side_data(aenc, 1);
  NBRBuffer target(std::move(source));
  EXPECT_EQ(kRawAudio, source.kind());
  EXPECT_EQ(42, source.timestamp_ns());
  EXPECT_EQ(nullptr, source.info());
  EXPECT_TRUE(source.memories().empty());
  EXPECT_TRUE(source.side_data().empty());
  EXPECT_NE(nullptr, target.info());
  EXPECT_EQ(1u, target.memories().size());
}

TEST(NBRBufferTest, RtpPacketDefaults) {
  NBRBuffer packet(kRtpPacket);
  EXPECT_EQ(4294967295LL, packet.packet_info()->capture_time_ms);
  EXPECT_EQ(255, packet.packet_info()->payload_type);
  EXPECT_EQ(-1, packet.packet_info()->transport_packet_id);
  EXPECT_EQ(2, NBRBuffer(kEncodedAudio).encoded_audio_info()->channel_mode);
}

TEST(NBRCpuMemoryTest, AppendStaysWithinCapacity) {
  NBRCpuMemory block(10);
  uint8_t octets[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(block.append(octets, 8));
  EXPECT_TRUE(block.append(octets, 2));
  EXPECT_EQ(10u, block.size());
  EXPECT_FALSE(block.append(octets, 1));
  EXPECT_EQ(10u, block.size());
  EXPECT_TRUE(block.append(octets, 0));
  EXPECT_EQ(2, block.at(9));

  NBRCpuMemory roomy(10);
  EXPECT_FALSE(roomy.append(nullptr, 4));  // Nothing to copy from.
  EXPECT_EQ(0u, roomy.size());
}

TEST(NBRCpuMemoryTest, SetSizeClampsAndReleaseDataRules) {
  NBRCpuMemory block(64);
  block.set_size(100);
  EXPECT_EQ(64u, block.size());

  NBRCpuMemory empty_owner(16);
  EXPECT_EQ(nullptr, empty_owner.release_data());  // Size 0.
  EXPECT_TRUE(empty_owner.owns_data());

  uint8_t outside[4] = {};
  NBRCpuMemory borrowed(outside, 4, false);
  EXPECT_EQ(nullptr, borrowed.release_data());

  uint8_t* taken = block.release_data();
  ASSERT_NE(nullptr, taken);
  EXPECT_FALSE(block.owns_data());
  delete[] taken;
}

TEST(NBRCpuMemoryTest, ReleaseCallbackRunsOnceWithSizeAndUserData) {
  struct Record {
    int calls = 0;
    size_t size = 0;
  } record;
  auto* data = new uint8_t[32];
  {
    NBRCpuMemory block(data, 32, true, &record);
    block.set_release_callback([](void* d, size_t size, void* user) {
      auto* r = static_cast<Record*>(user);
      ++r->calls;
      r->size = size;
      delete[] static_cast<uint8_t*>(d);
    });
    NBRCpuMemory moved(std::move(block));  // The source gives up everything.
    EXPECT_FALSE(block.owns_data());
    EXPECT_EQ(nullptr, block.data());
  }
  EXPECT_EQ(1, record.calls);
  EXPECT_EQ(32u, record.size);
}

TEST(NBRCpuMemoryTest, CloneCopiesUsedOctets) {
  NBRCpuMemory block(16);
  const uint8_t octets[3] = {9, 8, 7};
  block.append(octets, 3);
  auto copy = block.Clone();
  ASSERT_TRUE(copy);
  EXPECT_EQ(16u, copy->capacity());
  EXPECT_EQ(3u, copy->size());
  EXPECT_NE(block.data(), copy->data());
  EXPECT_EQ(0, memcmp(block.data(), copy->data(), 3));
}

class TestHandleMemory : public NBRHandleMemory {
 public:
  explicit TestHandleMemory(int* calls) {
    set_release_function([calls](NBRHandleMemory*) { ++*calls; });
  }
};

TEST(NBRHandleMemoryTest, ReleaseFunctionRunsOnce) {
  int calls = 0;
  {
    TestHandleMemory block(&calls);
    EXPECT_EQ(kMemoryTypeHandle, block.memory_type());
    EXPECT_TRUE(block.owns_data());
    EXPECT_EQ(nullptr, block.as_cpu_memory());
  }
  EXPECT_EQ(1, calls);
}

TEST(NBRFramePoolTest, ReusesReleasedBlocksUpToMaximum) {
  NBRFramePool pool(1, 2, kMemoryTypeCpu, 4, 64, 48, 0, nullptr);
  EXPECT_EQ(1u, pool.created_count());
  auto a = pool.Acquire();
  auto b = pool.Acquire();
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(2u, pool.created_count());
  EXPECT_EQ(nullptr, pool.Acquire());  // Both held, maximum reached.
  NBRMemory* released = a.get();
  a.reset();
  auto c = pool.Acquire();
  EXPECT_EQ(released, c.get());
  EXPECT_EQ(2u, pool.created_count());
}

TEST(NBRFramePoolTest, BlocksOutliveThePool) {
  std::shared_ptr<NBRMemory> kept;
  {
    NBRFramePool pool(1, 1, kMemoryTypeCpu, 4, 16, 16, 0, nullptr);
    kept = pool.Acquire();
  }
  ASSERT_TRUE(kept);
  EXPECT_EQ(1, kept.use_count());
  EXPECT_NE(nullptr, kept->as_cpu_memory()->data());
}

TEST(NBRMediaUnitTest, AudioUnitCachesFirstBlock) {
  NBRAudioUnit unit(NBRBuffer::Create(kRawAudio));
  EXPECT_EQ(nullptr, unit.data());
  EXPECT_EQ(0u, unit.size());
  auto block = std::make_shared<NBRCpuMemory>(1920);
  block->set_size(960);
  unit.set_data(block);
  EXPECT_EQ(block->data(), unit.data());
  EXPECT_EQ(960u, unit.size());
  unit.set_data(nullptr);
  EXPECT_EQ(nullptr, unit.data());
  EXPECT_EQ(0u, unit.size());
  EXPECT_TRUE(unit.buffer()->memories().empty());

  unit.set_timestamp_us(1500);
  EXPECT_EQ(1500, unit.timestamp_us());
  EXPECT_EQ(1500000, unit.buffer()->timestamp_ns());

  auto released = unit.release();
  EXPECT_TRUE(released);
  EXPECT_TRUE(unit.empty());
}

TEST(NBRMediaUnitTest, EncodedVideoUnitOffsetAndClone) {
  NBREncodedVideoUnit unit;
  unit.set_decode_time_offset_us(34500);
  EXPECT_EQ(34000, unit.decode_time_offset_us());
  unit.set_width(1280);
  unit.set_height(720);
  unit.set_picture_type(1);
  unit.set_rotation(90);
  unit.encoded_video_info()->layer.decode_targets = {{1, 2}, {3}};
  unit.set_data(std::make_shared<NBRCpuMemory>(100));

  auto clone = NBREncodedVideoUnit::Clone(unit);
  EXPECT_EQ(1280, clone->width());
  EXPECT_EQ(720, clone->height());
  EXPECT_EQ(1, clone->picture_type());
  EXPECT_EQ(90, clone->rotation());
  EXPECT_EQ(unit.data(), clone->data());
  EXPECT_EQ(unit.encoded_video_info()->layer.decode_targets,
            clone->encoded_video_info()->layer.decode_targets);

  NBREncodedVideoUnit empty;
  empty.release();
  auto fresh = NBREncodedVideoUnit::Clone(empty);
  ASSERT_FALSE(fresh->empty());
  EXPECT_EQ(kEncodedVideo, fresh->buffer()->kind());
}

}  // namespace
}  // namespace nbr
