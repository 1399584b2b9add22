#include "effects/music_dsp/core/json_utilities.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace Melodan::VuzezAVO::Core {
namespace {

StateData octetsOf(const std::string& text) {
  return StateData(text.begin(), text.end());
}

std::string nested(int depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(JsonUtilitiesTest, TextIsCompactSortedAndNullIsAnEmptyObject) {
  EXPECT_EQ(jsonToText(nlohmann::json()), "{}");
  EXPECT_EQ(jsonToText(nlohmann::json::array()), "[]");
  EXPECT_EQ(jsonToText(nlohmann::json{{"b", 1}, {"a", 2}}), R"({"a":2,"b":1})");
  EXPECT_EQ(jsonToText(nlohmann::json{{"k", "\xc3\xa9"}}),
            "{\"k\":\"\xc3\xa9\"}");
  try {
    jsonToText(nlohmann::json("\xff"));
    FAIL() << "invalid UTF-8 was written";
  } catch (const nlohmann::json::type_error& e) {
    EXPECT_EQ(e.id, 316);
  }
}

TEST(JsonUtilitiesTest, OctetsParseStrictly) {
  EXPECT_EQ(jsonFromOctets({}), nlohmann::json::object());
  EXPECT_EQ(jsonFromOctets(octetsOf("  [1]  ")), nlohmann::json::array({1}));
  for (const char* text : {"[1]x", "[1] // c", "/* c */ [1]", "{", " "}) {
    EXPECT_THROW(jsonFromOctets(octetsOf(text)), nlohmann::json::parse_error)
        << text;
  }
}

TEST(JsonUtilitiesTest, NestingBeyond256LevelsIsRefusedAsMalformed) {
  EXPECT_NO_THROW(jsonFromOctets(octetsOf(nested(256))));
  try {
    jsonFromOctets(octetsOf(nested(257)));
    FAIL() << "a document 257 levels deep was read";
  } catch (const nlohmann::json::parse_error& e) {
    EXPECT_EQ(e.id, 101);
  }
  // Brackets inside strings do not count.
  EXPECT_NO_THROW(
      parseJsonStrict("[\"" + std::string(300, '[') + "\\\"" + "\"]"));
  EXPECT_THROW(parseJsonStrict(std::string(100000, '{')),
               nlohmann::json::parse_error);
}

TEST(JsonUtilitiesTest, NumberTexts) {
  for (const char* text : {"5", " 5 ", "-0", "1e3", "2.5"}) {
    EXPECT_TRUE(isNumberText(text)) << text;
  }
  for (const char* text :
       {"", "+1", ".5", "01", "0x10", "NaN", "1 2", "\"5\"", "true"}) {
    EXPECT_FALSE(isNumberText(text)) << text;
  }
}

struct TypedReadCase {
  const char* text;
  const char* intError;  // nullptr: reads as intValue
  int32_t intValue;
};

TEST(JsonUtilitiesTest, TextToIntTable) {
  const TypedReadCase cases[] = {
      {"7", nullptr, 7},
      {"-0", nullptr, 0},
      {"3.0", nullptr, 3},
      {"3.0000001", nullptr, 3},
      {"16777217", nullptr, 16777217},
      {"2.5", "Not an int!", 0},
      {"1e3", "Not an int!", 0},
      {"1e39", "Not an int!", 0},
      {"2147483648", "Int out of range!", 0},
      {"abc", "Not a number!", 0},
  };
  for (const TypedReadCase& c : cases) {
    if (c.intError == nullptr) {
      EXPECT_EQ(textToInt(c.text), c.intValue) << c.text;
      continue;
    }
    try {
      textToInt(c.text);
      ADD_FAILURE() << c.text << " read as an int";
    } catch (const JsonParsingException& e) {
      EXPECT_STREQ(e.what(), c.intError) << c.text;
    }
  }
}

TEST(JsonUtilitiesTest, TextToFloatAndDouble) {
  EXPECT_EQ(textToFloat("0.25"), 0.25f);
  EXPECT_EQ(textToFloat("1000"), 1000.0f);
  for (const char* text : {"0.1", "1e39", "1e-50"}) {
    try {
      textToFloat(text);
      ADD_FAILURE() << text;
    } catch (const JsonParsingException& e) {
      EXPECT_STREQ(e.what(), "Need double precision!") << text;
    }
  }
  EXPECT_EQ(textToDouble("0.1"), 0.1);
  EXPECT_EQ(textToDouble("1e39"), 1e39);
  try {
    textToDouble("x");
    ADD_FAILURE();
  } catch (const JsonParsingException& e) {
    EXPECT_STREQ(e.what(), "Not a number!");
  }
  // Beyond the double range the JSON reader already refuses the number; a
  // subnormal is a JSON number that the runtime's conversion refuses.
  try {
    textToDouble("1e400");
    ADD_FAILURE();
  } catch (const JsonParsingException& e) {
    EXPECT_STREQ(e.what(), "Not a number!");
  }
  try {
    textToDouble("1e-310");
    ADD_FAILURE();
  } catch (const JsonParsingException& e) {
    EXPECT_STREQ(e.what(), "Double out of range!");
  }
  EXPECT_EQ(toLowerCase("TrUe\xc3\x89"), "true\xc3\x89");
}

TEST(JsonUtilitiesTest, StringsBecomeTypedValuesOutsideExcludedMembers) {
  nlohmann::json document = nlohmann::json::parse(R"({
    "a": "12", "b": "0.5", "c": "0.1", "d": "TRUE", "e": "hello",
    "f": ["1", {"g": "False"}], "version": "12.0.0",
    "big": "2147483648", "exp": "1e3", "huge": "1e39", "beyond": "1e400", "tiny": "1e-310",
    "empty": "", "space": " ", "n": 3, "t": true, "z": null
  })");
  convertStringsToTypedValues(document, {"version"});
  const nlohmann::json expected = nlohmann::json::parse(R"({
    "a": 12, "b": 0.5, "c": 0.1, "d": true, "e": "hello",
    "f": [1, {"g": false}], "version": "12.0.0",
    "big": 2147483648.0, "exp": 1000.0, "huge": 1e39, "beyond": "1e400", "tiny": "1e-310",
    "empty": "", "space": " ", "n": 3, "t": true, "z": null
  })");
  EXPECT_EQ(document, expected);
  EXPECT_TRUE(document["a"].is_number_integer());
  EXPECT_TRUE(document["b"].is_number_float());
  EXPECT_TRUE(document["big"].is_number_float());
  EXPECT_TRUE(document["exp"].is_number_float());
}

TEST(JsonUtilitiesTest, ExclusionAppliesAtEveryDepthAndTopLevelValues) {
  nlohmann::json document = nlohmann::json::parse(
      R"({"parameters": {"x": "1"}, "other": {"parameters": "2"}})");
  const nlohmann::json before = document;
  convertStringsToTypedValues(document, {"parameters"});
  EXPECT_EQ(document, before);

  nlohmann::json text = "7";
  convertStringsToTypedValues(text, {});
  EXPECT_EQ(text, nlohmann::json(7));
  for (nlohmann::json value :
       {nlohmann::json(1.5), nlohmann::json(false), nlohmann::json()}) {
    const nlohmann::json copy = value;
    convertStringsToTypedValues(value, {});
    EXPECT_EQ(value, copy);
  }
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Core
