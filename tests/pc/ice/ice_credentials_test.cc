#include "pc/ice/ice_credentials.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vexo {
namespace ice_credentials_test {

bool IsBase64Text(const std::string& s) {
  for (char c : s) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                    (c >= '0' && c <= '9') || c == '+' || c == '/';
    if (!ok)
      return false;
  }
  return true;
}

TEST(IceParametersTest, EqualityCoversAllThreeFields) {
  const IceParameters base("uf", "pw", false);
  EXPECT_EQ(base, IceParameters("uf", "pw", false));
  EXPECT_NE(base, IceParameters("uX", "pw", false));
  EXPECT_NE(base, IceParameters("uf", "pX", false));
  EXPECT_NE(base, IceParameters("uf", "pw", true));
}

TEST(IceParametersTest, CredentialsChangedWhenEitherTextDiffers) {
  struct Case {
    const char* ufrag;
    const char* pwd;
    bool changed;
  } cases[] = {
      {"uf", "pw", false},
      {"uX", "pw", true},
      {"uf", "pX", true},
      {"", "", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.changed, IceCredentialsChanged("uf", "pw", c.ufrag, c.pwd))
        << c.ufrag << " " << c.pwd;
  }
}

TEST(PooledIceCredentialsTest, HandsOutLastPooledEntryFirstThenRandom) {
  PooledIceCredentials source({IceParameters("u1", "p1", false),
                               IceParameters("u2", "p2", true),
                               IceParameters("u3", "p3", false)});
  EXPECT_EQ(IceParameters("u3", "p3", false), source.GetIceCredentials());
  EXPECT_EQ(IceParameters("u2", "p2", true), source.GetIceCredentials());
  EXPECT_EQ(IceParameters("u1", "p1", false), source.GetIceCredentials());
  // Pool used up: fresh credentials, none of the pooled ones again.
  IceParameters fresh = source.GetIceCredentials();
  EXPECT_EQ(kIceUfragLength, fresh.ufrag.size());
  EXPECT_EQ(kIcePwdLength, fresh.pwd.size());
  EXPECT_FALSE(fresh.renomination);
}

TEST(PooledIceCredentialsTest, RandomCredentialsHaveFullLengthAndDiffer) {
  EXPECT_EQ(16u, kIceUfragLength);
  EXPECT_EQ(24u, kIcePwdLength);
  PooledIceCredentials source({});
  std::set<std::string> ufrags;
  std::set<std::string> pwds;
  for (int i = 0; i < 50; ++i) {
    IceParameters p = source.GetIceCredentials();
    ASSERT_EQ(16u, p.ufrag.size());
    ASSERT_EQ(24u, p.pwd.size());
    EXPECT_TRUE(IsBase64Text(p.ufrag)) << p.ufrag;
    EXPECT_TRUE(IsBase64Text(p.pwd)) << p.pwd;
    EXPECT_FALSE(p.renomination);
    ufrags.insert(p.ufrag);
    pwds.insert(p.pwd);
  }
  // 96 and 144 random bits: a repeat means the source is not random.
  EXPECT_EQ(50u, ufrags.size());
  EXPECT_EQ(50u, pwds.size());
}

}  // namespace ice_credentials_test
}  // namespace vexo
