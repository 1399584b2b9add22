#include "effects/vorpa/option_table.h"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace Vorpa {
namespace {

TEST(VorpaOptionTable, ReadsByKind) {
  OptionTable table;
  table.setOptionFloat("f0_min", 60.5f);
  table.setOptionInt("frame", 960);
  table.setOptionText("mode", "fast");
  EXPECT_EQ(table.getOptionFloat("f0_min"), 60.5f);
  EXPECT_EQ(table.getOptionInt("frame"), 960);
  EXPECT_EQ(table.getOptionAsText("f0_min"), "60.500000");
  EXPECT_EQ(table.getOptionAsText("frame"), "960");
  EXPECT_EQ(table.getOptionAsText("mode"), "fast");
  EXPECT_EQ(table.getOptionFloat("never"), 0.0f);
  EXPECT_EQ(table.getOptionInt("never"), 0);
  EXPECT_EQ(table.getOptionAsText("never"), "");
}

TEST(VorpaOptionTable, WrongTypesAndMissingValues) {
  OptionTable table;
  table.setOptionInt("frame", 960);
  try {
    table.getOptionFloat("frame");
    FAIL();
  } catch (const bad_any_cast& e) {
    EXPECT_STREQ(e.what(), "bad any_cast");
  }
  table.setOptionText("name", "x");
  EXPECT_THROW(table.getOptionInt("name"), bad_any_cast);
}

TEST(VorpaOptionTable, DeclaredWithoutValue) {
  OptionTable table;
  table.declareOption("f0_max", OptionTable::kFloat);
  try {
    table.getOptionFloat("f0_max");
    FAIL();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "unordered_map::at: key not found");
  }
  table.declareOption("frame", OptionTable::kString);
  table.setOptionValue("frame", Any(int32_t{5}));
  EXPECT_THROW(table.getOptionAsText("frame"), bad_any_cast);
  EXPECT_EQ(table.getOptionInt("frame"), 5);
  Any held(3.5f);
  Any copy(held);  // a copy, not an Any wrapped in an Any
  EXPECT_EQ(copy.type(), typeid(float));
  EXPECT_EQ(copy.as<float>(), 3.5f);
  EXPECT_TRUE(Any().empty());
  EXPECT_EQ(Any().type(), typeid(void));
}

}  // namespace
}  // namespace Vorpa
