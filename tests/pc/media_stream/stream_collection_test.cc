#include "pc/media_stream/stream_collection.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

TEST(StreamCollectionTest, EmptyCollection) {
  auto collection = StreamCollection::Create();
  EXPECT_TRUE(collection->HasOneRef());
  EXPECT_EQ(0u, collection->count());
  EXPECT_EQ(nullptr, collection->find("s"));
  EXPECT_EQ(nullptr, collection->FindAudioTrack("a"));
  EXPECT_EQ(nullptr, collection->FindVideoTrack("v"));
}

TEST(StreamCollectionTest, IdsStayUniqueAndOrderIsKept) {
  auto collection = StreamCollection::Create();
  auto first = MediaStream::Create("s1");
  auto second = MediaStream::Create("s2");
  auto same_id = MediaStream::Create("s1");
  collection->AddStream(first.get());
  collection->AddStream(second.get());
  collection->AddStream(same_id.get());
  ASSERT_EQ(2u, collection->count());
  EXPECT_EQ(first.get(), collection->at(0));
  EXPECT_EQ(second.get(), collection->at(1));
  EXPECT_EQ(first.get(), collection->find("s1"));
  EXPECT_EQ(nullptr, collection->find("S1"));
}

TEST(StreamCollectionTest, RemoveComparesByIdAndKeepsOrder) {
  auto collection = StreamCollection::Create();
  auto a = MediaStream::Create("a");
  auto b = MediaStream::Create("b");
  auto c = MediaStream::Create("c");
  for (auto* s : {a.get(), b.get(), c.get()})
    collection->AddStream(s);
  auto unknown = MediaStream::Create("x");
  collection->RemoveStream(unknown.get());
  EXPECT_EQ(3u, collection->count());
  // Another object with the id of a held stream removes the held one.
  auto other_b = MediaStream::Create("b");
  collection->RemoveStream(other_b.get());
  ASSERT_EQ(2u, collection->count());
  EXPECT_EQ(a.get(), collection->at(0));
  EXPECT_EQ(c.get(), collection->at(1));
}

TEST(StreamCollectionTest, CollectionKeepsStreamsAlive) {
  auto collection = StreamCollection::Create();
  auto stream = MediaStream::Create("s");
  collection->AddStream(stream.get());
  EXPECT_FALSE(stream->HasOneReference());
  collection->RemoveStream(stream.get());
  EXPECT_TRUE(stream->HasOneReference());
  collection->AddStream(stream.get());
  collection = nullptr;
  EXPECT_TRUE(stream->HasOneReference());
}

TEST(StreamCollectionTest, TrackLookupsTakeFirstStreamAndKind) {
  auto collection = StreamCollection::Create();
  auto first = MediaStream::Create("s1");
  auto second = MediaStream::Create("s2");
  auto audio_in_first = AudioTrack::Create("t");
  auto audio_in_second = AudioTrack::Create("t");
  auto video = VideoTrack::Create("v");
  first->AddTrack(audio_in_first.get());
  second->AddTrack(audio_in_second.get());
  second->AddTrack(video.get());
  collection->AddStream(first.get());
  collection->AddStream(second.get());
  EXPECT_EQ(audio_in_first.get(), collection->FindAudioTrack("t"));
  EXPECT_EQ(video.get(), collection->FindVideoTrack("v"));
  EXPECT_EQ(nullptr, collection->FindAudioTrack("v"));
  EXPECT_EQ(nullptr, collection->FindVideoTrack("t"));
}

}  // namespace
}  // namespace vexo
