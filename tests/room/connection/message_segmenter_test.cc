#include "room/connection/message_segmenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "room/signaling/signaling_event.h"
#include "room/signaling/signaling_request.h"

namespace vexo {
namespace message_segmenter_test {

// A sending and a receiving segmenter on one injected steady clock.
class SegmenterPair {
 public:
  explicit SegmenterPair(int32_t mode)
      : sender_(
            mode,
            [this](std::vector<char> frame, int32_t frame_mode) {
              frames_.push_back(std::move(frame));
              modes_.push_back(frame_mode);
            },
            false,
            mode == kMessageSegmenterOrdered,
            [this] { return now_; }),
        receiver_(mode,
                  nullptr,
                  false,
                  mode == kMessageSegmenterOrdered,
                  [this] { return now_; }) {}

  MessageSegmenter& sender() { return sender_; }
  MessageSegmenter& receiver() { return receiver_; }
  std::vector<std::vector<char>>& frames() { return frames_; }
  std::vector<int32_t>& modes() { return modes_; }
  int64_t now_ = 1000000;

  int32_t Feed(const std::vector<char>& frame) {
    return receiver_.Receive(reinterpret_cast<const uint8_t*>(frame.data()),
                             frame.size());
  }
  // Pops every ready message, as the ICE channel does after Receive.
  std::vector<std::string> PopAll() {
    std::vector<std::string> out;
    while (receiver_.NextMessageSize() >= 0) {
      P2pEvent event;
      const int32_t size = receiver_.NextMessageSize();
      EXPECT_EQ(receiver_.Pop(&event), size);
      out.push_back(event.msg);
    }
    return out;
  }

 private:
  std::vector<std::vector<char>> frames_;
  std::vector<int32_t> modes_;
  MessageSegmenter sender_;
  MessageSegmenter receiver_;
};

std::shared_ptr<P2pRequest> Request(const std::string& msg,
                                    int32_t type = 1,
                                    int32_t dir = 1) {
  auto request = std::make_shared<P2pRequest>();
  request->msg = msg;
  request->type = type;
  request->dir = dir;
  return request;
}

uint16_t Le16(const std::vector<char>& f, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(f[at]) |
                               (static_cast<uint8_t>(f[at + 1]) << 8));
}

uint32_t Le32(const std::vector<char>& f, size_t at) {
  return Le16(f, at) | (static_cast<uint32_t>(Le16(f, at + 2)) << 16);
}

std::vector<char> Octets(std::initializer_list<int> octets) {
  std::vector<char> out;
  for (int o : octets)
    out.push_back(static_cast<char>(o));
  return out;
}

// Frame of `type` with a 12-octet header and `payload`.
std::vector<char> PlainFrame(uint8_t type,
                             uint8_t flags,
                             uint16_t remaining,
                             uint32_t sequence,
                             const std::string& payload) {
  std::vector<char> f(14 + payload.size(), 0);
  f[0] = 3;
  f[1] = static_cast<char>(type);
  f[2] = 12;
  f[4] = static_cast<char>(flags);
  f[6] = static_cast<char>(remaining & 0xFF);
  f[7] = static_cast<char>(remaining >> 8);
  for (int i = 0; i < 4; ++i)
    f[8 + i] = static_cast<char>(sequence >> (8 * i));
  f[12] = static_cast<char>(payload.size() & 0xFF);
  f[13] = static_cast<char>(payload.size() >> 8);
  std::copy(payload.begin(), payload.end(), f.begin() + 14);
  return f;
}

std::string Pattern(size_t size, char seed) {
  std::string out(size, ' ');
  for (size_t i = 0; i < size; ++i)
    out[i] = static_cast<char>('a' + (seed + i) % 26);
  return out;
}

TEST(MessageSegmenterTest, SendCutsIntoFramesOf1100Octets) {
  SegmenterPair pair(kMessageSegmenterOrdered);
  const std::string msg = Pattern(2500, 0);
  auto request = Request(msg);
  request->from = "alice";
  request->time = 77;  // dir 1: copied
  request->id = 0x1234567890;
  ASSERT_EQ(pair.sender().Send(request), 0);
  ASSERT_EQ(pair.frames().size(), 3u);
  const size_t payloads[] = {1100, 1100, 300};
  std::string joined;
  for (size_t i = 0; i < 3; ++i) {
    const std::vector<char>& f = pair.frames()[i];
    EXPECT_EQ(pair.modes()[i], kMessageSegmenterOrdered);
    EXPECT_EQ(f[0], 3);
    EXPECT_EQ(f[1], 1);
    const uint16_t header_length = Le16(f, 2);
    EXPECT_EQ(Le16(f, 6), 2 - i);
    EXPECT_EQ(Le32(f, 8), 0u);
    const uint8_t flags = static_cast<uint8_t>(f[4]);
    // dir 1, ordered, send flag 1 (the request default); first only on 0.
    EXPECT_EQ(flags, i == 0 ? 0x80 | 0x10 | 0x08 | 0x02 : 0x80 | 0x10 | 0x02);
    // Extension (20 + "alice" TLV of 8 + time TLV of 12) only on the first.
    EXPECT_EQ(header_length, i == 0 ? 40 : 12);
    EXPECT_EQ(Le16(f, header_length), payloads[i]);
    EXPECT_EQ(f.size(), header_length + 2 + payloads[i]);
    joined.append(f.begin() + header_length + 2, f.end());
  }
  EXPECT_EQ(joined, msg);
  EXPECT_EQ(Le32(pair.frames()[0], 12), 0x34567890u);  // id truncated
  EXPECT_EQ(pair.sender().next_send_sequence(), 1u);
}

// The first frame's extension, octet for octet.
TEST(MessageSegmenterTest, ExtensionLayout) {
  SegmenterPair pair(kMessageSegmenterUnordered);
  auto request = Request("hi", 7, 1);
  request->from = "al";
  request->to = "bob";
  request->room = "r1";
  request->app = "appid";
  request->binary = true;
  request->send_flag = 0;
  request->id = 9;
  request->err = 55;  // never written
  request->s2s_time = 0x0102030405060708;
  request->s2e_time = 0;
  request->time = -2;
  ASSERT_EQ(pair.sender().Send(request), 0);
  ASSERT_EQ(pair.frames().size(), 1u);
  const std::vector<char> want =
      Octets({3,    7,    68,   0,    0xC8, 0,    0,    0,
              0,    0,    0,    0,  // header, flags dir|bin|first
              9,    0,    0,    0,    0,    0,    0,    0,  // id, err 0, 0
              0,    2,    'a',  'l',                        // from
              1,    3,    'b',  'o',  'b',  0,    0,    0,  // to
              2,    2,    'r',  '1',                        // room
              3,    5,    'a',  'p',  'p',  'i',  'd',  0,  // app
              4,    8,    8,    7,    6,    5,    4,    3,
              2,    1,    0,    0,  // s2s_time
              6,    8,    0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
              0xFF, 0xFF, 0,    0,  // time
              2,    0,    'h',  'i'});
  EXPECT_EQ(pair.frames()[0], want);

  ASSERT_EQ(pair.Feed(pair.frames()[0]), 0);
  P2pEvent event;
  PeerMessageFrameInfo info;
  ASSERT_EQ(pair.receiver().Pop(&event, &info), 2);
  EXPECT_EQ(event.msg, "hi");
  EXPECT_EQ(event.type, 7);
  EXPECT_EQ(event.dir, 1);
  EXPECT_TRUE(event.binary);
  EXPECT_EQ(event.from, "al");
  EXPECT_EQ(event.to, "bob");
  EXPECT_EQ(event.room, "r1");
  EXPECT_EQ(event.roomId, "r1");
  EXPECT_EQ(event.app, "appid");
  EXPECT_EQ(event.id, 9);
  EXPECT_EQ(event.err, 0);
  EXPECT_EQ(event.s2s_time, 0x0102030405060708);
  EXPECT_EQ(event.s2e_time, 0);
  EXPECT_EQ(event.time, -2);
  EXPECT_TRUE(event.rawBody);
  EXPECT_EQ(info.version, 3);
  EXPECT_EQ(info.mode, kMessageSegmenterUnordered);
  EXPECT_TRUE(info.has_extension);
}

TEST(MessageSegmenterTest, SendEdgeForms) {
  // dir 0 and empty texts: only the send time, header length 32.
  SegmenterPair pair(kMessageSegmenterOrdered);
  pair.now_ = 123456789;
  auto request = Request("", 1, 0);
  request->time = 5;
  request->s2e_time = 6;
  request->s2s_time = 7;
  ASSERT_EQ(pair.sender().Send(request), 0);
  ASSERT_EQ(pair.frames().size(), 1u);
  const std::vector<char>& f = pair.frames()[0];
  EXPECT_EQ(Le16(f, 2), 32);
  EXPECT_EQ(f[20], 6);
  EXPECT_EQ(f[21], 8);
  EXPECT_EQ(Le32(f, 22), 123456789u);
  EXPECT_EQ(Le16(f, 32), 0);  // empty "msg": payload length 0
  EXPECT_EQ(f.size(), 34u);
  EXPECT_EQ(static_cast<uint8_t>(f[4]) & 0x80, 0);

  // Type 100: never an extension; the popped message has no texts.
  auto plain = Request(Pattern(1500, 3), 100, 1);
  plain->from = "alice";
  plain->room = "room";
  ASSERT_EQ(pair.sender().Send(plain), 0);
  ASSERT_EQ(pair.frames().size(), 3u);
  EXPECT_EQ(Le16(pair.frames()[1], 2), 12);
  EXPECT_EQ(Le16(pair.frames()[2], 2), 12);
  EXPECT_EQ(Le32(pair.frames()[2], 8), 1u);
  for (const auto& frame : pair.frames())
    EXPECT_EQ(pair.Feed(frame), 0);
  P2pEvent first;
  ASSERT_EQ(pair.receiver().Pop(&first), 0);
  EXPECT_EQ(first.time, 123456789);
  EXPECT_EQ(first.s2e_time, 0);
  P2pEvent second;
  ASSERT_EQ(pair.receiver().Pop(&second), 1500);
  EXPECT_EQ(second.msg, plain->msg);
  EXPECT_EQ(second.type, 100);
  EXPECT_EQ(second.dir, 1);
  EXPECT_EQ(second.from, "");
  EXPECT_EQ(second.room, "");
  EXPECT_FALSE(second.rawBody);
  EXPECT_EQ(pair.receiver().Pop(&second), -1);
}

// Texts of 255 octets each ahead of a full 1100-octet slice make a first
// frame far beyond 1500 octets; it is built whole. A text of 256 octets
// cannot be written with a one-octet length: nothing is sent.
TEST(MessageSegmenterTest, LongTexts) {
  SegmenterPair pair(kMessageSegmenterUnordered);
  auto request = Request(Pattern(1100, 1), 1, 0);
  request->from = std::string(255, 'f');
  request->to = std::string(255, 't');
  request->room = std::string(255, 'r');
  request->app = std::string(255, 'a');
  ASSERT_EQ(pair.sender().Send(request), 0);
  ASSERT_EQ(pair.frames().size(), 1u);
  EXPECT_EQ(pair.frames()[0].size(), 20u + 4 * 260 + 12 + 2 + 1100);
  ASSERT_EQ(pair.Feed(pair.frames()[0]), 0);
  P2pEvent event;
  ASSERT_EQ(pair.receiver().Pop(&event), 1100);
  EXPECT_EQ(event.from, request->from);
  EXPECT_EQ(event.to, request->to);
  EXPECT_EQ(event.room, request->room);
  EXPECT_EQ(event.app, request->app);
  EXPECT_EQ(event.msg, request->msg);

  const char* kFields[] = {"from", "to", "room", "app"};
  for (const char* field : kFields) {
    auto too_long = Request("x");
    std::string text(256, 'y');
    if (std::string(field) == "from")
      too_long->from = text;
    else if (std::string(field) == "to")
      too_long->to = text;
    else if (std::string(field) == "room")
      too_long->room = text;
    else
      too_long->app = text;
    EXPECT_EQ(pair.sender().Send(too_long), -1) << field;
  }
  EXPECT_EQ(pair.frames().size(), 1u);
  EXPECT_EQ(pair.sender().next_send_sequence(), 1u);
  EXPECT_EQ(pair.sender().Send(nullptr), -1);
}

// The remaining-fragments field has 16 bits: 65536 frames at most. A longer
// message would be written with wrapped counts that no receiver can put
// together, so it is refused whole.
TEST(MessageSegmenterTest, FragmentCountLimit) {
  size_t frames = 0;
  uint16_t first_remaining = 0;
  MessageSegmenter segmenter(
      kMessageSegmenterUnordered,
      [&](std::vector<char> frame, int32_t) {
        if (frames++ == 0)
          first_remaining = Le16(frame, 6);
      },
      false, false, [] { return int64_t{1}; });
  auto request = Request(std::string(1100 * 65536, 'f'));
  ASSERT_EQ(segmenter.Send(request), 0);
  EXPECT_EQ(frames, 65536u);
  EXPECT_EQ(first_remaining, 65535);
  frames = 0;
  request->msg.push_back('g');
  EXPECT_EQ(segmenter.Send(request), -1);
  EXPECT_EQ(frames, 0u);
  EXPECT_EQ(segmenter.next_send_sequence(), 1u);
}

TEST(MessageSegmenterTest, DecodeFrameFlags) {
  const struct {
    uint8_t octet;
    PeerMessageFrameFlags want;
  } kCases[] = {
      {0x00, {}},
      {0x80, {true, false, false, false, false, false, false}},
      {0x40, {false, true, false, false, false, false, false}},
      {0x20, {false, false, true, false, false, false, false}},
      {0x10, {false, false, false, true, false, false, false}},
      {0x08, {false, false, false, false, true, false, false}},
      {0x04, {false, false, false, false, false, true, false}},
      {0x02, {false, false, false, false, false, false, true}},
      {0xFF, {true, true, true, true, true, true, true}},
  };
  for (const auto& c : kCases) {
    const PeerMessageFrameFlags got = DecodeFrameFlags(c.octet);
    EXPECT_EQ(got.dir, c.want.dir) << int(c.octet);
    EXPECT_EQ(got.binary, c.want.binary) << int(c.octet);
    EXPECT_EQ(got.foreign, c.want.foreign) << int(c.octet);
    EXPECT_EQ(got.ordered, c.want.ordered) << int(c.octet);
    EXPECT_EQ(got.first, c.want.first) << int(c.octet);
    EXPECT_EQ(got.reserved, c.want.reserved) << int(c.octet);
    EXPECT_EQ(got.send_flag, c.want.send_flag) << int(c.octet);
  }
}

TEST(MessageSegmenterTest, ReceiveRejectsDamagedBuffers) {
  std::vector<char> good = PlainFrame(100, 0x08, 0, 0, "ok");
  std::vector<char> long_payload = PlainFrame(100, 0x08, 0, 1, "abc");
  long_payload[12] = 4;
  // With a header length of 8 the payload length would be read from the
  // sequence field (3) and a frame of nonsense accepted.
  std::vector<char> short_header = PlainFrame(100, 0x08, 0, 3, "abc");
  short_header[2] = 8;
  // Type 1 first frame with the extension but a header of 12.
  std::vector<char> short_extension = PlainFrame(1, 0x08, 0, 1, "abc");
  // A TLV whose text runs past the header length.
  std::vector<char> tlv_past(20, 0);
  tlv_past[0] = 3;
  tlv_past[1] = 1;
  tlv_past[2] = 24;
  tlv_past[4] = 0x08;
  tlv_past.insert(tlv_past.end(), {0, 9, 'a', 'b', 0, 0});  // length 9 > 2
  std::vector<char> time_past = tlv_past;
  time_past[20] = 6;
  time_past[21] = 8;
  std::vector<char> type101 = PlainFrame(101, 0x00, 0, 1, "abc");
  const struct {
    const char* label;
    std::vector<std::vector<char>> frames;
    int32_t result;
    size_t delivered;
  } kCases[] = {
      {"11 octets", {std::vector<char>(11, 3)}, -1, 0},
      {"payload past the buffer", {good, long_payload}, -2, 1},
      {"header length below 12", {good, short_header}, -2, 1},
      {"extension header below 20", {good, short_extension}, -2, 1},
      {"text TLV past the header", {good, tlv_past}, -2, 1},
      {"time TLV past the header", {good, time_past}, -2, 1},
      {"type 101", {good, type101}, -3, 1},
      {"ends inside a header",
       {good, std::vector<char>(good.begin(), good.begin() + 12)},
       0,
       1},
      {"two frames", {good, PlainFrame(100, 0x08, 0, 1, "more")}, 0, 2},
  };
  for (const auto& c : kCases) {
    SegmenterPair pair(kMessageSegmenterUnordered);
    std::vector<char> buffer;
    for (const auto& f : c.frames)
      buffer.insert(buffer.end(), f.begin(), f.end());
    EXPECT_EQ(pair.Feed(buffer), c.result) << c.label;
    EXPECT_EQ(pair.PopAll().size(), c.delivered) << c.label;
  }
  MessageSegmenter segmenter(kMessageSegmenterOrdered, nullptr, false, true);
  EXPECT_EQ(segmenter.Receive(nullptr, 100), -1);
}

// Order of arrival of the frames of one or more messages, and what is
// delivered, in each mode.
TEST(MessageSegmenterTest, ReorderedDuplicateAndLostFrames) {
  // Frame names: message letter and fragment index; A has 3 fragments,
  // B 1 and C 2. Sequences: A 0, B 1, C 2.
  const struct {
    const char* label;
    int32_t mode;
    std::vector<const char*> arrivals;  // "A0", "B0", ... ; "wait" = +100 ms
    std::vector<std::vector<const char*>> delivered_after;  // per arrival
  } kCases[] = {
      {"ordered, first fragment last",
       kMessageSegmenterOrdered,
       {"A2", "A1", "A0"},
       {{}, {}, {"A"}}},
      {"ordered, middle fragment last",
       kMessageSegmenterOrdered,
       {"A0", "A2", "A1", "B0"},
       {{}, {}, {"A"}, {"B"}}},
      {"ordered, later messages wait for an earlier one",
       kMessageSegmenterOrdered,
       {"A1", "B0", "C1", "C0", "A0", "A2"},
       {{}, {}, {}, {}, {}, {"A", "B", "C"}}},
      {"ordered, nothing of an earlier message pending",
       kMessageSegmenterOrdered,
       {"B0", "A0", "A1", "A2", "C0", "C1"},
       {{"B"}, {}, {}, {}, {}, {"C"}}},
      {"ordered, duplicates dropped",
       kMessageSegmenterOrdered,
       {"A0", "A0", "A1", "A2", "A2", "A0", "B0", "B0"},
       {{}, {}, {}, {"A"}, {}, {}, {"B"}, {}}},
      {"ordered, lost fragment released after the wait",
       kMessageSegmenterOrdered,
       {"A0", "A2", "B0", "wait", "C0", "C1"},
       {{}, {}, {}, {}, {"B"}, {"C"}}},
      {"ordered, incomplete head kept while nothing is complete",
       kMessageSegmenterOrdered,
       {"A0", "wait", "A1", "A2"},
       {{}, {}, {}, {"A"}}},
      {"ordered, late fragment of a dropped message",
       kMessageSegmenterOrdered,
       {"A0", "B0", "wait", "C0", "A1", "A2", "C1"},
       {{}, {}, {}, {"B"}, {}, {}, {"C"}}},
      {"unordered, later message first",
       kMessageSegmenterUnordered,
       {"A0", "B0", "C1", "C0", "A2", "A1"},
       {{}, {"B"}, {}, {"C"}, {}, {"A"}}},
      {"unordered, duplicate of a delivered message",
       kMessageSegmenterUnordered,
       {"A0", "B0", "B0", "A2", "A1", "A2"},
       {{}, {"B"}, {}, {}, {"A"}, {}}},
      {"unordered, lost fragment never delivers",
       kMessageSegmenterUnordered,
       {"A0", "A2", "C0", "C1", "B0"},
       {{}, {}, {}, {"C"}, {"B"}}},
  };
  for (const auto& c : kCases) {
    SegmenterPair pair(c.mode);
    ASSERT_EQ(pair.sender().Send(Request(Pattern(2500, 'A'))), 0);
    ASSERT_EQ(pair.sender().Send(Request(Pattern(10, 'B'))), 0);
    ASSERT_EQ(pair.sender().Send(Request(Pattern(1200, 'C'))), 0);
    ASSERT_EQ(pair.frames().size(), 6u);
    auto frame_of = [&](const std::string& name) {
      const size_t base = name[0] == 'A' ? 0 : name[0] == 'B' ? 3 : 4;
      return pair.frames()[base + static_cast<size_t>(name[1] - '0')];
    };
    auto text_of = [](const std::string& letter) {
      return letter == "A"   ? Pattern(2500, 'A')
             : letter == "B" ? Pattern(10, 'B')
                             : Pattern(1200, 'C');
    };
    size_t step = 0;
    for (const char* arrival : c.arrivals) {
      if (std::string(arrival) == "wait") {
        pair.now_ += 100;
      } else {
        ASSERT_EQ(pair.Feed(frame_of(arrival)), 0) << c.label;
      }
      const std::vector<std::string> got = pair.PopAll();
      std::vector<std::string> want;
      if (step < c.delivered_after.size()) {
        for (const char* letter : c.delivered_after[step])
          want.push_back(text_of(letter));
      }
      EXPECT_EQ(got, want) << c.label << ", after " << arrival;
      ++step;
    }
  }
}

// The ordered wait is checked only on a later insert or pop; fragments of
// the incomplete head that have waited go oldest first.
TEST(MessageSegmenterTest, OrderedWaitDropsOldestFirst) {
  SegmenterPair pair(kMessageSegmenterOrdered);
  pair.receiver().SetWaitMs(50);
  ASSERT_EQ(pair.sender().Send(Request(Pattern(3300, 'x'))), 0);  // 3 frames
  ASSERT_EQ(pair.sender().Send(Request("next")), 0);
  ASSERT_EQ(pair.Feed(pair.frames()[0]), 0);
  pair.now_ += 30;
  ASSERT_EQ(pair.Feed(pair.frames()[1]), 0);
  ASSERT_EQ(pair.Feed(pair.frames()[3]), 0);  // complete, held
  EXPECT_EQ(pair.receiver().pending_count(), 3);
  pair.now_ += 20;  // the first fragment has waited 50, the second 20
  ASSERT_EQ(pair.Feed(pair.frames()[3]), 0);  // duplicate: no insert, no check
  EXPECT_EQ(pair.receiver().pending_count(), 3);
  // A frame of an unrelated later message triggers the check.
  ASSERT_EQ(pair.sender().Send(Request("later")), 0);
  ASSERT_EQ(pair.Feed(pair.frames()[4]), 0);
  EXPECT_EQ(pair.receiver().pending_count(), 3);  // one dropped, one added
  EXPECT_TRUE(pair.PopAll().empty());
  pair.now_ += 30;
  P2pEvent event;
  EXPECT_EQ(pair.receiver().Pop(&event),
            -1);  // the pop runs no drain when empty
  ASSERT_EQ(pair.sender().Send(Request("last")), 0);
  ASSERT_EQ(pair.Feed(pair.frames()[5]), 0);
  EXPECT_EQ(pair.PopAll(), (std::vector<std::string>{"next", "later", "last"}));
  EXPECT_EQ(pair.receiver().next_expected_sequence(), 4u);
}

// Both pending lists stay within 32768 entries when the messages never
// complete and no time passes.
TEST(MessageSegmenterTest, PendingIsBounded) {
  for (int32_t mode : {kMessageSegmenterOrdered, kMessageSegmenterUnordered}) {
    MessageSegmenter segmenter(mode, nullptr, false,
                               mode == kMessageSegmenterOrdered,
                               [] { return int64_t{5000}; });
    // Every message has two fragments and only its last one arrives.
    for (uint32_t sequence = 0; sequence < 40000; ++sequence) {
      const std::vector<char> f = PlainFrame(100, 0, 0, sequence, "z");
      ASSERT_EQ(segmenter.Receive(reinterpret_cast<const uint8_t*>(f.data()),
                                  f.size()),
                0);
    }
    EXPECT_EQ(segmenter.pending_count(), 32768) << mode;
    // A complete message still gets through afterwards.
    const std::vector<char> f = PlainFrame(100, 0x08, 0, 40000, "done");
    ASSERT_EQ(
        segmenter.Receive(reinterpret_cast<const uint8_t*>(f.data()), f.size()),
        0);
    if (mode == kMessageSegmenterUnordered) {
      P2pEvent event;
      EXPECT_EQ(segmenter.Pop(&event), 4);
      EXPECT_EQ(event.msg, "done");
    }
    EXPECT_LE(segmenter.pending_count(), 32768) << mode;
  }
}

TEST(MessageSegmenterTest, UnorderedPlaceholdersExpire) {
  SegmenterPair pair(kMessageSegmenterUnordered);
  ASSERT_EQ(pair.sender().Send(Request("zero")), 0);
  ASSERT_EQ(pair.sender().Send(Request("one")), 0);
  ASSERT_EQ(pair.Feed(pair.frames()[1]), 0);
  // The placeholder of "one" expires on the pop; "zero" never came.
  EXPECT_EQ(pair.PopAll(), std::vector<std::string>{"one"});
  EXPECT_EQ(pair.receiver().pending_count(), 0);
  // Message 0 arrives: delivered, the next expected sequence moves on.
  ASSERT_EQ(pair.Feed(pair.frames()[0]), 0);
  EXPECT_EQ(pair.PopAll(), std::vector<std::string>{"zero"});
  EXPECT_EQ(pair.receiver().next_expected_sequence(), 1u);

  // An incomplete message expires after 10000 ms.
  ASSERT_EQ(pair.sender().Send(Request(Pattern(2000, 'q'))), 0);
  ASSERT_EQ(pair.sender().Send(Request("three")), 0);
  ASSERT_EQ(pair.Feed(pair.frames()[2]), 0);
  pair.now_ += 10000;
  ASSERT_EQ(pair.Feed(pair.frames()[4]), 0);
  EXPECT_EQ(pair.PopAll(), std::vector<std::string>{"three"});
  EXPECT_EQ(pair.receiver().pending_count(), 0);
}

TEST(MessageSegmenterTest, NextMessageSizeAndPartialReady) {
  SegmenterPair pair(kMessageSegmenterUnordered);
  EXPECT_EQ(pair.receiver().NextMessageSize(), -1);
  P2pEvent event;
  EXPECT_EQ(pair.receiver().Pop(&event), -1);
  ASSERT_EQ(pair.sender().Send(Request(Pattern(2300, 'n'))), 0);
  for (auto it = pair.frames().rbegin(); it != pair.frames().rend(); ++it)
    ASSERT_EQ(pair.Feed(*it), 0);
  EXPECT_EQ(pair.receiver().ready_count(), 3);
  EXPECT_EQ(pair.receiver().NextMessageSize(), 2300);
  ASSERT_EQ(pair.receiver().Pop(&event), 2300);
  EXPECT_EQ(event.msg, Pattern(2300, 'n'));
  EXPECT_EQ(pair.receiver().ready_count(), 0);
}

// Many messages through both modes with frames shuffled (unordered) or each
// message's fragments reversed (ordered) arrive intact and, in ordered mode,
// in order.
TEST(MessageSegmenterTest, RandomMessagesRoundTrip) {
  std::mt19937 random(5);
  for (int32_t mode : {kMessageSegmenterOrdered, kMessageSegmenterUnordered}) {
    SegmenterPair pair(mode);
    std::vector<std::string> sent;
    std::vector<size_t> message_begin;
    for (int i = 0; i < 60; ++i) {
      message_begin.push_back(pair.frames().size());
      std::string msg(random() % 4000, ' ');
      for (char& ch : msg)
        ch = static_cast<char>(random());
      sent.push_back(msg);
      auto request = Request(msg, static_cast<int32_t>(random() % 101));
      request->from = "u" + std::to_string(i);
      ASSERT_EQ(pair.sender().Send(request), 0);
    }
    std::vector<std::vector<char>> frames = pair.frames();
    if (mode == kMessageSegmenterUnordered) {
      std::shuffle(frames.begin(), frames.end(), random);
    } else {
      message_begin.push_back(frames.size());
      for (size_t i = 0; i + 1 < message_begin.size(); ++i) {
        std::reverse(frames.begin() + message_begin[i],
                     frames.begin() + message_begin[i + 1]);
      }
    }
    std::vector<std::string> got;
    // Several frames per buffer.
    for (size_t i = 0; i < frames.size(); i += 3) {
      std::vector<char> buffer;
      for (size_t j = i; j < std::min(frames.size(), i + 3); ++j)
        buffer.insert(buffer.end(), frames[j].begin(), frames[j].end());
      ASSERT_EQ(pair.Feed(buffer), 0);
      for (std::string& msg : pair.PopAll())
        got.push_back(std::move(msg));
    }
    if (mode == kMessageSegmenterUnordered) {
      std::sort(got.begin(), got.end());
      std::sort(sent.begin(), sent.end());
    }
    EXPECT_EQ(got, sent) << mode;
    if (mode == kMessageSegmenterOrdered) {
      EXPECT_EQ(pair.receiver().pending_count(), 0);
    }
  }
}

}  // namespace message_segmenter_test
}  // namespace vexo
