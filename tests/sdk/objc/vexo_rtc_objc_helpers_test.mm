#include "sdk/objc/vexo_rtc_objc_helpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sdk/objc/objc_bridge_scope.h"
#include "tests/support/temp_dir.h"

namespace vexo {
namespace {

TEST(VexoRtcObjcHelpersTest, BooleanBoxKeepsItsValueUntilSet) {
  ObjcBridgeScope scope;
  NSBoolean* yes = [[[NSBoolean alloc] init:YES] autorelease];
  EXPECT_TRUE(yes.boolValue);
  yes.boolValue = NO;
  EXPECT_FALSE(yes.boolValue);
  NSBoolean* no = [[[NSBoolean alloc] init:NO] autorelease];
  EXPECT_FALSE([no boolValue]);
}

TEST(VexoRtcObjcHelpersTest, StreamFieldsOfADictionary) {
  ObjcBridgeScope scope;
  const struct {
    const char* key;
    id value;
    BOOL video;
    BOOL audio;
    BOOL screen;
  } cases[] = {
      {"video", [NSNumber numberWithInt:1], YES, NO, NO},
      {"video", [NSNumber numberWithInt:0], NO, NO, NO},
      {"audio", [NSNumber numberWithBool:YES], NO, YES, NO},
      {"screen", @"true", NO, NO, YES},
      {"screen", [NSNull null], NO, NO, NO},
      {"video", [NSArray array], NO, NO, NO},
      {"other", [NSNumber numberWithInt:1], NO, NO, NO},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    NSDictionary* stream = [NSDictionary
        dictionaryWithObject:c.value
                      forKey:[NSString stringWithUTF8String:c.key]];
    EXPECT_EQ(c.video, [stream vexoHasVideo]);
    EXPECT_EQ(c.audio, [stream vexoHasAudio]);
    EXPECT_EQ(c.screen, [stream vexoIsScreen]);
  }
  NSDictionary* ids = [NSDictionary
      dictionaryWithObjectsAndKeys:@"s1", @"streamId", @"alice", @"clientId",
                                   @"bob", @"userId", nil];
  EXPECT_TRUE([ids.vexoStreamId isEqual:@"s1"]);
  // The user is the "clientId", not the "userId".
  EXPECT_TRUE([ids.vexoUserId isEqual:@"alice"]);
  NSDictionary* empty = [NSDictionary dictionary];
  EXPECT_EQ(nil, empty.vexoStreamId);
  EXPECT_EQ(nil, empty.vexoUserId);
}

// Runs /usr/bin/python3 to re-read `json` and print its key names and JSON
// types sorted, e.g. "a:int b:bool".
std::string KeysAndTypes(NSString* json) {
  std::string path_buffer = vexo_test::TempRoot() + "/vexo_helpers_json_XXXXXX";
  char* path = path_buffer.data();
  const int fd = mkstemp(path);
  if (fd < 0)
    return "mkstemp failed";
  FILE* file = fdopen(fd, "w");
  fputs([json UTF8String], file);
  fclose(file);
  const std::string command =
      std::string("/usr/bin/python3 -c 'import json,sys\n"
                  "d=json.load(open(sys.argv[1]))\n"
                  "t=lambda v:{bool:\"bool\",int:\"int\",float:\"float\","
                  "str:\"str\",list:\"list\",dict:\"dict\"}[type(v)]\n"
                  "print(\" \".join(k+\":\"+t(d[k]) for k in sorted(d)))' ") +
      path;
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[256];
  while (pipe && fgets(buffer, sizeof(buffer), pipe))
    out += buffer;
  const int status = pipe ? pclose(pipe) : -1;
  unlink(path);
  if (status != 0)
    return "python3 failed (is /usr/bin/python3 installed?)";
  if (!out.empty() && out.back() == '\n')
    out.pop_back();
  return out;
}

TEST(VexoRtcObjcHelpersTest, DictionaryAsJsonText) {
  ObjcBridgeScope scope;
  EXPECT_STREQ("{}", [[[NSDictionary dictionary] toJosnString] UTF8String]);
  NSDictionary* values = [NSDictionary
      dictionaryWithObjectsAndKeys:[NSNumber numberWithBool:YES], @"flag",
                                   [NSNumber numberWithInt:500], @"bitrate",
                                   @"x", @"name", [NSArray array], @"regions",
                                   nil];
  NSString* json = [values toJosnString];
  ASSERT_NE(nil, json);
  EXPECT_EQ("bitrate:int flag:bool name:str regions:list", KeysAndTypes(json));
  // Values JSON cannot represent, at any depth, give no text.
  NSObject* object = [[[NSObject alloc] init] autorelease];
  NSData* data = [NSData dataWithBytes:"x" length:1];
  const struct {
    const char* name;
    NSDictionary* dictionary;
  } bad[] = {
      {"data value", [NSDictionary dictionaryWithObject:data forKey:@"d"]},
      {"object value", [NSDictionary dictionaryWithObject:object forKey:@"o"]},
      {"number key",
       [NSDictionary dictionaryWithObject:@"v"
                                   forKey:[NSNumber numberWithInt:1]]},
      {"nested",
       [NSDictionary
           dictionaryWithObject:
               [NSArray
                   arrayWithObject:[NSDictionary dictionaryWithObject:object
                                                               forKey:@"o"]]
                         forKey:@"list"]},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(VexoRtcIsJsonTree(c.dictionary));
    EXPECT_EQ(nil, [c.dictionary toJosnString]);
  }
  EXPECT_TRUE(VexoRtcIsJsonTree(values));
}

TEST(VexoRtcObjcHelpersTest, StringArrayToVector) {
  ObjcBridgeScope scope;
  const struct {
    const char* name;
    NSArray* array;
    std::vector<std::string> texts;
  } cases[] = {
      {"nil", nil, {}},
      {"empty", [NSArray array], {}},
      {"strings",
       [NSArray arrayWithObjects : @"a", @"", @"\xC3\xA9t\xC3\xA9", nil],
       { "a", "", "\xC3\xA9t\xC3\xA9" }},
      {"mixed",
       [NSArray arrayWithObjects : [NSNull null], @"b",
        [NSNumber numberWithInt:3], @"c", nil],
       { "b", "c" }},
      {"no strings", [NSArray arrayWithObject : [NSNull null]], {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VexoRtcStringArray record;
    record.count = 99;
    NSStringArrayToVector(&record, c.array);
    ASSERT_EQ(static_cast<int32_t>(c.texts.size()), record.count);
    if (c.texts.empty()) {
      EXPECT_EQ(nullptr, record.strings);
      continue;
    }
    for (size_t i = 0; i < c.texts.size(); ++i)
      EXPECT_EQ(c.texts[i], record.strings[i]);
    delete[] record.strings;
  }
  NSStringArrayToVector(nullptr, [NSArray arrayWithObject:@"a"]);
}

TEST(VexoRtcObjcHelpersTest, TextsOutliveTheirArrayUntilThePoolDrains) {
  ObjcBridgeScope scope;
  VexoRtcStringArray record;
  NSMutableArray* array = [[NSMutableArray alloc] init];
  NSString* text = [[NSString alloc] initWithFormat:@"node-%d", 7];
  [array addObject:text];
  [text release];
  NSStringArrayToVector(&record, array);
  [array release];  // The last owner but the pool.
  ASSERT_EQ(1, record.count);
  EXPECT_STREQ("node-7", record.strings[0]);
  delete[] record.strings;
}

}  // namespace
}  // namespace vexo
