#include "media_engine/session/transport_description.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexo {
namespace transport_description_test {

rtc::SSLFingerprint TdTestFingerprint(uint8_t first) {
  uint8_t digest[32] = {first, 2, 3};
  return rtc::SSLFingerprint("sha-256", digest, sizeof(digest));
}

TEST(TransportDescriptionTest, ConstructorsSetFieldsAndDefaults) {
  TransportDescription empty;
  EXPECT_TRUE(empty.transport_options.empty());
  EXPECT_TRUE(empty.ice_ufrag.empty());
  EXPECT_TRUE(empty.ice_pwd.empty());
  EXPECT_EQ(ICEMODE_FULL, empty.ice_mode);
  EXPECT_EQ(CONNECTIONROLE_NONE, empty.connection_role);
  EXPECT_FALSE(empty.identity_fingerprint);

  TransportDescription creds("uf", "pw");
  EXPECT_EQ("uf", creds.ice_ufrag);
  EXPECT_EQ("pw", creds.ice_pwd);
  EXPECT_EQ(ICEMODE_FULL, creds.ice_mode);
  EXPECT_EQ(CONNECTIONROLE_NONE, creds.connection_role);
  EXPECT_FALSE(creds.identity_fingerprint);

  const rtc::SSLFingerprint fp = TdTestFingerprint(1);
  TransportDescription full({"trickle"}, "uf", "pw", ICEMODE_LITE,
                            CONNECTIONROLE_PASSIVE, &fp);
  EXPECT_EQ(std::vector<std::string>{"trickle"}, full.transport_options);
  EXPECT_EQ(ICEMODE_LITE, full.ice_mode);
  EXPECT_EQ(CONNECTIONROLE_PASSIVE, full.connection_role);
  ASSERT_TRUE(full.identity_fingerprint);
  EXPECT_NE(&fp, full.identity_fingerprint.get());
  EXPECT_EQ(fp, *full.identity_fingerprint);

  TransportDescription no_fp({}, "uf", "pw", ICEMODE_FULL,
                             CONNECTIONROLE_ACTIVE, nullptr);
  EXPECT_FALSE(no_fp.identity_fingerprint);
}

TEST(TransportDescriptionTest, AddOptionAppendsInOrder) {
  TransportDescription d;
  d.AddOption("trickle");
  d.AddOption("renomination");
  EXPECT_EQ((std::vector<std::string>{"trickle", "renomination"}),
            d.transport_options);
}

// Copies own their fingerprint: changing or dropping the source's leaves
// the copy intact, and the other way round.
TEST(TransportDescriptionTest, CopyAndAssignmentDuplicateTheFingerprint) {
  const rtc::SSLFingerprint fp = TdTestFingerprint(7);
  auto original = std::make_unique<TransportDescription>(
      std::vector<std::string>{"trickle"}, "uf", "pw", ICEMODE_FULL,
      CONNECTIONROLE_ACTPASS, &fp);

  TransportDescription copied(*original);
  TransportDescription assigned;
  assigned = *original;
  for (const TransportDescription* d : {&copied, &assigned}) {
    ASSERT_TRUE(d->identity_fingerprint);
    EXPECT_NE(original->identity_fingerprint.get(),
              d->identity_fingerprint.get());
    EXPECT_EQ(fp, *d->identity_fingerprint);
    EXPECT_EQ("uf", d->ice_ufrag);
    EXPECT_EQ(CONNECTIONROLE_ACTPASS, d->connection_role);
  }

  original->identity_fingerprint->algorithm = "sha-1";
  original->identity_fingerprint->digest.MutableData()[0] = 0xEE;
  EXPECT_EQ(fp, *copied.identity_fingerprint);
  EXPECT_EQ(fp, *assigned.identity_fingerprint);

  original.reset();
  EXPECT_EQ(fp, *copied.identity_fingerprint);

  // Assigning a description without fingerprint drops the old one.
  assigned = TransportDescription("u2", "p2");
  EXPECT_FALSE(assigned.identity_fingerprint);
  EXPECT_EQ("u2", assigned.ice_ufrag);

  // Self-assignment keeps the fingerprint.
  TransportDescription& self = copied;
  copied = self;
  ASSERT_TRUE(copied.identity_fingerprint);
  EXPECT_EQ(fp, *copied.identity_fingerprint);
}

TEST(TransportDescriptionTest, ConnectionRoleToText) {
  struct Case {
    int role;
    bool ok;
    const char* text;
  } cases[] = {
      {0, false, "unchanged"},  {1, true, "active"},   {2, true, "passive"},
      {3, true, "actpass"},     {4, true, "holdconn"}, {5, false, "unchanged"},
      {-1, false, "unchanged"},
  };
  for (const Case& c : cases) {
    std::string text = "unchanged";
    EXPECT_EQ(c.ok,
              ConnectionRoleToText(static_cast<ConnectionRole>(c.role), &text))
        << c.role;
    EXPECT_EQ(c.text, text) << c.role;
  }
}

TEST(TransportDescriptionTest, TextToConnectionRoleIgnoresCase) {
  struct Case {
    const char* text;
    bool ok;
    ConnectionRole role;
  } cases[] = {
      {"active", true, CONNECTIONROLE_ACTIVE},
      {"passive", true, CONNECTIONROLE_PASSIVE},
      {"ACTPASS", true, CONNECTIONROLE_ACTPASS},
      {"HoldConn", true, CONNECTIONROLE_HOLDCONN},
      {"", false, CONNECTIONROLE_NONE},
      {"act", false, CONNECTIONROLE_NONE},
      {"actpass ", false, CONNECTIONROLE_NONE},
      {"activex", false, CONNECTIONROLE_NONE},
      {"none", false, CONNECTIONROLE_NONE},
  };
  for (const Case& c : cases) {
    // A failed parse leaves the out role as it was.
    ConnectionRole role = CONNECTIONROLE_NONE;
    EXPECT_EQ(c.ok, StringToConnectionRole(c.text, &role)) << c.text;
    EXPECT_EQ(c.role, role) << c.text;
  }
}

}  // namespace transport_description_test
}  // namespace vexo
