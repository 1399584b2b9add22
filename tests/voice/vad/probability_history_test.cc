#include "voice/vad/probability_history.h"

#include <vector>

#include "gtest/gtest.h"

namespace nbr {
namespace {

TEST(ProbabilityHistoryTest, CreateNeedsAPositiveSize) {
  EXPECT_EQ(nullptr, ProbabilityHistory::Create(0));
  EXPECT_EQ(nullptr, ProbabilityHistory::Create(-3));
  EXPECT_NE(nullptr, ProbabilityHistory::Create(1));
}

TEST(ProbabilityHistoryTest, InsertMeanLevelOldestAndWrap) {
  auto h = ProbabilityHistory::Create(3);
  EXPECT_EQ(0.0, h->Mean());
  EXPECT_EQ(0, h->Level());
  h->Insert(0.2);
  h->Insert(0.4);
  EXPECT_EQ(2, h->Level());
  EXPECT_DOUBLE_EQ(0.3, h->Mean());
  EXPECT_EQ(0.2, h->Oldest());
  h->Insert(0.6);
  h->Insert(0.8);  // replaces 0.2
  EXPECT_EQ(3, h->Level());
  EXPECT_DOUBLE_EQ(0.6, h->Mean());
  EXPECT_EQ(0.4, h->Oldest());
  double v;
  ASSERT_EQ(0, h->GetByAge(0, &v));
  EXPECT_EQ(0.8, v);
  ASSERT_EQ(0, h->GetByAge(2, &v));
  EXPECT_EQ(0.4, v);
  EXPECT_EQ(-1, h->GetByAge(3, &v));
  EXPECT_EQ(-1, h->GetByAge(-1, &v));
  h->Reset();
  EXPECT_EQ(0, h->Level());
  EXPECT_EQ(0.0, h->Mean());
  EXPECT_EQ(-1, h->GetByAge(0, &v));
}

TEST(ProbabilityHistoryTest, AgesAndSetKeepTheSum) {
  auto h = ProbabilityHistory::Create(4);
  h->Insert(0.1);
  h->Insert(0.3);
  int slot;
  ASSERT_EQ(0, h->AgeToSlot(0, &slot));
  EXPECT_EQ(1, slot);
  ASSERT_EQ(0, h->AgeToSlot(1, &slot));
  EXPECT_EQ(0, slot);
  EXPECT_EQ(-1, h->AgeToSlot(2, &slot));  // not stored yet
  ASSERT_EQ(0, h->SetByAge(1, 0.5));
  EXPECT_DOUBLE_EQ(0.4, h->Mean());
  EXPECT_EQ(-1, h->SetByAge(2, 0.5));
  EXPECT_DOUBLE_EQ(0.4, h->Mean());
  for (int i = 0; i < 3; ++i)
    h->Insert(1.0);  // wraps: slots 2, 3, 0
  ASSERT_EQ(0, h->AgeToSlot(0, &slot));
  EXPECT_EQ(0, slot);
  ASSERT_EQ(0, h->AgeToSlot(3, &slot));
  EXPECT_EQ(1, slot);
  EXPECT_DOUBLE_EQ((0.3 + 3.0) / 4.0, h->Mean());
}

std::vector<double> Values(const ProbabilityHistory& h) {
  std::vector<double> out;
  for (int age = h.Level() - 1; age >= 0; --age) {
    double v;
    EXPECT_EQ(0, h.GetByAge(age, &v));
    out.push_back(v);
  }
  return out;  // oldest first
}

TEST(ProbabilityHistoryTest, RemoveTransientWipesAShortRunOfHighs) {
  struct Case {
    const char* name;
    std::vector<double> inserted;  // oldest first
    std::vector<double> want;
  };
  const Case cases[] = {
      // Eight entries are too few for width 7: nothing happens.
      {"short history",
       {0.1, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.1},
       {0.1, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.1}},
      // Newest high: kept.
      {"newest high",
       {0.1, 0.1, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9},
       {0.1, 0.1, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9}},
      // A low newest value and a low value 8 back: everything from that low
      // value to the newest is zeroed.
      {"run of seven",
       {0.5, 0.1, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.1},
       {0.5, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}},
      // No low value within the last 8: only the newest is zeroed.
      {"long run",
       {0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.1},
       {0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.0}},
  };
  for (const Case& c : cases) {
    auto h = ProbabilityHistory::Create(20);
    for (double v : c.inserted)
      h->Insert(v);
    ASSERT_EQ(0, h->RemoveTransient(7, 0.2)) << c.name;
    EXPECT_EQ(c.want, Values(*h)) << c.name;
    double sum = 0.0;
    for (double v : c.want)
      sum += v;
    EXPECT_NEAR(sum / c.want.size(), h->Mean(), 1e-12) << c.name;
  }
}

TEST(ProbabilityHistoryTest, RemoveTransientFailsOnAnInvalidAge) {
  // Full with 5 slots: age 8 (width + 1) does not exist.
  auto h = ProbabilityHistory::Create(5);
  for (int i = 0; i < 5; ++i)
    h->Insert(0.1);
  EXPECT_EQ(-1, h->RemoveTransient(7, 0.2));
}

}  // namespace
}  // namespace nbr
