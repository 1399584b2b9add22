#include "pc/peer_connection/peer_connection_queries.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vexo {
namespace peer_connection_queries_test {

SessionContent Content(const std::string& name,
                       ContentProtocol protocol,
                       bool rejected,
                       bool rtcp_mux) {
  SessionContent content;
  content.name = name;
  content.protocol = protocol;
  content.rejected = rejected;
  if (protocol == CONTENT_PROTOCOL_RTP)
    content.description = std::make_unique<AudioMediaDescription>();
  else
    content.description = std::make_unique<DataMediaDescription>();
  content.description->rtcp_mux = rtcp_mux;
  return content;
}

TEST(PeerConnectionQueriesTest, BundleRtcpMux) {
  std::vector<SessionContent> contents;
  contents.push_back(Content("audio", CONTENT_PROTOCOL_RTP, false, true));
  contents.push_back(Content("video", CONTENT_PROTOCOL_RTP, true, false));
  contents.push_back(Content("data", CONTENT_PROTOCOL_SCTP, false, false));
  contents.push_back(Content("extra", CONTENT_PROTOCOL_RTP, false, false));
  struct Case {
    std::vector<std::string> group;
    bool ok;
  };
  const Case cases[] = {
      {{}, true},
      // Rejected and non-RTP contents do not count.
      {{"audio", "video", "data"}, true},
      {{"audio", "extra"}, false},
      // Only contents of the group count.
      {{"audio", "missing"}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.ok, CheckBundleRtcpMux(contents, c.group));
}

TEST(PeerConnectionQueriesTest, LocalContentIndex) {
  SessionDescription description;
  description.AddContent("audio", CONTENT_PROTOCOL_RTP,
                         std::make_unique<AudioMediaDescription>());
  description.AddContent("video", CONTENT_PROTOCOL_RTP,
                         std::make_unique<VideoMediaDescription>());
  size_t index = 99;
  EXPECT_TRUE(FindLocalContentIndex(&description, "video", &index));
  EXPECT_EQ(1u, index);
  EXPECT_TRUE(FindLocalContentIndex(&description, "audio", &index));
  EXPECT_EQ(0u, index);
  index = 99;
  EXPECT_FALSE(FindLocalContentIndex(&description, "data", &index));
  EXPECT_EQ(99u, index);
  EXPECT_FALSE(FindLocalContentIndex(nullptr, "audio", &index));
  EXPECT_FALSE(FindLocalContentIndex(&description, "audio", nullptr));
}

TEST(PeerConnectionQueriesTest, TransportNames) {
  const std::map<std::string, std::string> transports = {
      {"0", "t0"}, {"1", "t0"}, {"2", "t2"}};
  auto lookup = [&](const std::string& mid) -> std::optional<std::string> {
    auto it = transports.find(mid);
    if (it == transports.end())
      return std::nullopt;
    return it->second;
  };
  const std::vector<std::optional<std::string>> mids = {
      std::string("0"), std::nullopt, std::string("1"), std::string("2"),
      std::string("9")};
  EXPECT_EQ((std::set<std::string>{"t0", "t2"}),
            TransportNamesOfSession(true, mids, lookup, std::nullopt));
  EXPECT_EQ((std::set<std::string>{"t0", "t2", "sctp"}),
            TransportNamesOfSession(true, mids, lookup, std::string("sctp")));
  // Plan B names the two media whatever the transceivers are.
  EXPECT_EQ((std::set<std::string>{"audio", "video"}),
            TransportNamesOfSession(false, mids, lookup, std::nullopt));
  EXPECT_EQ((std::set<std::string>{"audio", "video", ""}),
            TransportNamesOfSession(false, {}, nullptr, std::string()));
}

TEST(PeerConnectionQueriesTest, NamedReportKinds) {
  EXPECT_TRUE(IsKnownNamedStatsReport("audio-level"));
  EXPECT_TRUE(IsKnownNamedStatsReport("local-audio-level"));
  EXPECT_FALSE(IsKnownNamedStatsReport("video-level"));
  EXPECT_FALSE(IsKnownNamedStatsReport("Audio-Level"));
  EXPECT_FALSE(IsKnownNamedStatsReport(""));
}

}  // namespace peer_connection_queries_test
}  // namespace vexo
