// Directions of remote speakers: the fixed table, orientation rejection, the
// "no position" coordinate, facing, the walk over the user table, and random
// positions and right-handed orientations checked against an independent
// single-precision computation in numpy.
#include "features/game/spatial_direction.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/engine/engine_log.h"
#include "features/game/game_voice_room.h"

namespace vexo {
namespace spatial_direction_test {

// Counts "error setting orientation" lines while alive.
class OrientationErrorCounter {
 public:
  OrientationErrorCounter() {
    saved_severity_ = GetEngineLogMinSeverity();
    SetEngineLogMinSeverity(kEngineLogVerbose);
    SetEngineLogSink([this](int32_t severity, const std::string& tag,
                            const SourceLocation&, const std::string& function,
                            const std::string& text) {
      if (severity == kEngineLogError && tag == "SpatialAudio" &&
          function == "CalculateDirection" &&
          text == "error setting orientation")
        ++errors;
      if (severity == kEngineLogVerbose && function == "CalculateDirection")
        last_verbose = text;
    });
  }
  ~OrientationErrorCounter() {
    SetEngineLogSink(nullptr);
    SetEngineLogMinSeverity(saved_severity_);
  }
  int errors = 0;
  std::string last_verbose;

 private:
  int32_t saved_severity_;
};

SpatialUserEntry At(int32_t x, int32_t y, int32_t z) {
  SpatialUserEntry e;
  e.factor = 100;
  e.position = {x, y, z};
  return e;
}

// Packs a speaker forward vector of signed bytes as the server sends it.
SpatialUserEntry Facing(SpatialUserEntry e, int8_t gx, int8_t gy, int8_t gz) {
  e.has_remote_orientation = true;
  e.u = (static_cast<uint8_t>(gx) << 8) | static_cast<uint8_t>(gy);
  e.v = static_cast<uint8_t>(gz) << 8;
  return e;
}

TEST(SpatialDirectionTest, FixedTable) {
  struct Case {
    const char* label;
    SpatialUserEntry entry;
    float distance, azimuth, polar, facing;
  };
  const Case cases[] = {
      {"ahead", At(10, 0, 0), 9.99999f, 0, 90, 0},
      {"ahead right", At(3, 4, 0), 5.0f, 53.1301f, 90, 0},
      {"right", At(0, 10, 0), 9.99999f, 90, 90, 0},
      {"left", At(0, -10, 0), 9.99999f, -90, 90, 0},
      {"behind", At(-10, 0, 0), 9.99999f, 180, 90, 0},
      {"above", At(0, 0, 10), 9.99999f, 0, 0.028f, 0},
      {"below", At(0, 0, -10), 9.99999f, 0, 179.972f, 0},
      {"same place", At(0, 0, 0), 0, 0, 90, 0},
      {"faces the listener", Facing(At(10, 0, 0), -127, 0, 0), 9.99999f, 0, 90,
       0},
      {"faces away", Facing(At(10, 0, 0), 127, 0, 0), 9.99999f, 0, 90, 180},
      {"faces sideways", Facing(At(10, 0, 0), 0, 127, 0), 9.99999f, 0, 90, 90},
  };
  const SpatialOrientation initial;
  for (const Case& c : cases) {
    SpatialUserEntry e = c.entry;
    ASSERT_EQ(CalculateDirection("u", {0, 0, 0}, initial, &e), 0) << c.label;
    EXPECT_NEAR(e.direction.distance, c.distance, 1e-3) << c.label;
    if (c.distance != 0) {
      EXPECT_NEAR(std::fabs(e.direction.azimuth), std::fabs(c.azimuth), 1e-3)
          << c.label;
      if (c.azimuth != 180) {
        EXPECT_NEAR(e.direction.azimuth, c.azimuth, 1e-3) << c.label;
      }
    } else {
      EXPECT_NEAR(e.direction.azimuth, 0, 1e-3) << c.label;
    }
    EXPECT_NEAR(e.direction.polar, c.polar, 1e-3) << c.label;
    EXPECT_NEAR(e.direction.facing, c.facing, 1e-2) << c.label;
  }
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(SpatialDirectionTest, RejectedOrientationsLeaveTheEntry) {
  struct Case {
    const char* label;
    SpatialOrientation o;
    int32_t expected;
  };
  const Case cases[] = {
      {"left-handed", {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, -4},
      {"up reversed", {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, -4},
      {"zero right", {{1, 0, 0}, {0, 0, 0}, {0, 0, 1}}, -3},
      {"zero up", {{1, 0, 0}, {0, 1, 0}, {0, 0, 0}}, -3},
      {"not perpendicular", {{1, 0, 0}, {1, 1, 0}, {0, 0, 1}}, -2},
      // Axes from the application that would compare as valid and give a
      // direction of NaN.
      {"NaN forward", {{kNaN, 0, 0}, {0, 1, 0}, {0, 0, 1}}, -3},
      {"infinite right", {{1, 0, 0}, {0, kInf, 0}, {0, 0, 1}}, -3},
      {"up of NaN and a huge value",
       {{1, 0, 0}, {0, 1, 0}, {-6.64614e35f, kNaN, 0.99999994f}},
       -3},
      {"forward whose squared length overflows",
       {{1e20f, 0, 0}, {0, 1, 0}, {0, 0, 1}},
       -3},
      {"cross product that overflows",
       {{1e19f, 0, 0}, {0, 1e19f, 0}, {0, 0, 1e19f}},
       -4},
  };
  for (const Case& c : cases) {
    OrientationErrorCounter log;
    SpatialUserEntry e = At(3, 4, 0);
    e.direction = {1, 2, 3, 4};
    EXPECT_EQ(CalculateDirection("u", {0, 0, 0}, c.o, &e), c.expected)
        << c.label;
    EXPECT_EQ(log.errors, 1) << c.label;
    EXPECT_EQ(e.direction.distance, 1) << c.label;
    EXPECT_EQ(e.direction.facing, 4) << c.label;
  }
}

// Positions at the ends of the 32-bit range, with the listener's axes valid
// but far from unit length, give finite directions and facings.
TEST(SpatialDirectionTest, ExtremePositionsGiveFiniteDirections) {
  struct Case {
    const char* label;
    SpatialPosition listener;
    SpatialUserEntry entry;
    SpatialOrientation o;
  };
  const SpatialOrientation initial;
  const SpatialOrientation large{{1e9f, 0, 0}, {0, 1e9f, 0}, {0, 0, 1e9f}};
  const SpatialOrientation half{{0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0.5f}};
  const int32_t kMax = INT32_MAX;
  const int32_t kMin = INT32_MIN + 1;
  const Case cases[] = {
      {"opposite corners", {kMax, kMax, kMax}, At(kMin, kMin, kMin), initial},
      {"listener at the no-position value",
       {INT32_MIN, INT32_MIN, INT32_MIN},
       Facing(At(kMax, kMax, kMax), 127, -128, 127),
       initial},
      {"finding's listener", {kMax, -kMax, 126}, At(10, 5, 0), initial},
      {"large axes",
       {kMax, kMin, 0},
       Facing(At(kMin, kMax, 7), -1, 1, 1),
       large},
      {"half-length axes", {kMin, 0, kMax}, At(kMax, 0, kMin), half},
      {"straight above, far", {0, 0, kMin}, At(0, 0, kMax), initial},
      {"straight below, far", {0, 0, kMax}, At(0, 0, kMin), initial},
      {"zero speaker forward",
       {0, 0, 0},
       Facing(At(5, 5, 5), 0, 0, 0),
       initial},
  };
  for (const Case& c : cases) {
    SpatialUserEntry e = c.entry;
    ASSERT_EQ(CalculateDirection("u", c.listener, c.o, &e), 0) << c.label;
    EXPECT_TRUE(std::isfinite(e.direction.distance)) << c.label;
    EXPECT_TRUE(std::isfinite(e.direction.azimuth)) << c.label;
    EXPECT_TRUE(std::isfinite(e.direction.polar)) << c.label;
    EXPECT_TRUE(std::isfinite(e.direction.facing)) << c.label;
    EXPECT_LE(std::fabs(e.direction.azimuth), 180.0f) << c.label;
    EXPECT_GE(e.direction.polar, 0.0f) << c.label;
    EXPECT_LE(e.direction.polar, 180.0f) << c.label;
  }
}

TEST(SpatialDirectionTest, NoPositionAndPartlyReportedPositions) {
  const SpatialOrientation initial;
  SpatialUserEntry none;  // all three coordinates "no position"
  none.direction.distance = 7;
  EXPECT_EQ(CalculateDirection("u", {0, 0, 0}, initial, &none), -1);
  EXPECT_EQ(none.direction.distance, 7);

  // Only x reported: the other two are used as they are. Against a listener
  // at a positive coordinate the offset needs more than 32 bits.
  SpatialUserEntry partly = At(5, kSpatialNoCoordinate, kSpatialNoCoordinate);
  ASSERT_EQ(CalculateDirection("u", {0, 100, 100}, initial, &partly), 0);
  const double dy = -2147483648.0 - 100.0;
  const double expected = std::sqrt(2 * dy * dy);
  EXPECT_NEAR(partly.direction.distance, expected, expected * 1e-5);
  EXPECT_GT(partly.direction.polar, 90);
  EXPECT_LT(partly.direction.azimuth, 0);
}

TEST(SpatialDirectionTest, VerboseLineNamesUserAndDirection) {
  OrientationErrorCounter log;
  SpatialUserEntry e = At(3, 4, 0);
  ASSERT_EQ(CalculateDirection("alice", {0, 0, 0}, {}, &e), 0);
  EXPECT_EQ(log.last_verbose.rfind("func:CalculateDirection, uid: alice, "
                                   "direction: [",
                                   0),
            0u)
      << log.last_verbose;
}

class RecordingSink : public GameVoiceRoom {
 public:
  void SetRangeAudio(std::weak_ptr<RangeAudioCore>) override {}
  void OnRangeAudioEnabled(bool) override {}
  void SetSpatialAudio(std::weak_ptr<SpatialAudioCore>) override {}
  void SetRemoteAudioDirection(const char* user_id,
                               RemoteAudioDirection direction) override {
    calls.emplace_back(user_id, direction);
  }
  std::vector<std::pair<std::string, RemoteAudioDirection>> calls;
};

TEST(SpatialDirectionTest, RemoteWalkSkipsSilentAndFailingUsers) {
  std::map<std::string, SpatialUserEntry> users;
  users["a"] = At(10, 0, 0);
  users["b"] = At(0, 10, 0);
  users["b"].factor = 0;
  users["c"] = SpatialUserEntry();  // no position
  users["c"].factor = 50;
  users["d"] = At(0, -10, 0);
  RecordingSink sink;
  EXPECT_EQ(CalculateRemoteDirection(&users, {0, 0, 0}, {}, &sink), 0);
  ASSERT_EQ(sink.calls.size(), 2u);
  EXPECT_EQ(sink.calls[0].first, "a");
  EXPECT_NEAR(sink.calls[0].second.azimuth, 0, 1e-3);
  EXPECT_EQ(sink.calls[1].first, "d");
  EXPECT_NEAR(sink.calls[1].second.azimuth, -90, 1e-3);
  // Factor 0 keeps its old direction.
  EXPECT_EQ(users["b"].direction.distance, 0);

  EXPECT_EQ(CalculateRemoteDirection(&users, {0, 0, 0}, {}, nullptr), -1);

  OrientationErrorCounter log;
  RecordingSink none;
  SpatialOrientation left_handed{{1, 0, 0}, {0, 0, 1}, {0, 1, 0}};
  EXPECT_EQ(CalculateRemoteDirection(&users, {0, 0, 0}, left_handed, &none), 0);
  EXPECT_TRUE(none.calls.empty());
  EXPECT_EQ(log.errors, 2);  // once per audible user with a position
}

// The same formulas, computed by numpy in float32 with the degree
// conversions in double precision.
const char kOracle[] = R"PY(
import sys
import numpy as np
f32 = np.float32
eps = f32(1e-6)
for line in sys.stdin:
    n = line.split()
    if not n:
        continue
    P = np.array([int(n[0]), int(n[1]), int(n[2])], dtype=np.int64)
    Q = np.array([int(n[3]), int(n[4]), int(n[5])], dtype=np.int64)
    F, R, U, G = (np.array([f32(float(x)) for x in n[i:i + 3]], dtype=f32)
                  for i in (6, 9, 12, 15))
    d = (Q - P).astype(f32)
    def length(a):
        return np.sqrt(np.dot(a, a), dtype=f32)
    f = np.dot(F, d) / (length(F) + eps)
    r = np.dot(R, d) / (length(R) + eps)
    v = np.dot(U, d) / (length(U) + eps)
    dist = np.sqrt(f * f + r * r + v * v, dtype=f32)
    az = f32(float(np.arctan2(r, f + eps) * f32(180)) / 3.14159265)
    po = f32(float(np.arccos(v / (dist + eps)) * f32(180)) / 3.14159265)
    c = -np.dot(d, G) / (length(d) * length(G) + eps)
    fa = f32(float(np.arccos(c)) / 3.14159265 * 180.0)
    print(repr(float(dist)), repr(float(az)), repr(float(po)), repr(float(fa)))
)PY";

std::string TempPath(const std::string& name) {
  const char* dir = std::getenv("TMPDIR");
  std::ostringstream path;
  path << (dir && *dir ? dir : "/tmp") << "/spatial_direction_" << getpid()
       << "_" << name;
  return path.str();
}

SpatialVector Rotate(const float m[3][3], float x, float y, float z) {
  return {m[0][0] * x + m[0][1] * y + m[0][2] * z,
          m[1][0] * x + m[1][1] * y + m[1][2] * z,
          m[2][0] * x + m[2][1] * y + m[2][2] * z};
}

TEST(SpatialDirectionTest, RandomCasesMatchNumpyInSinglePrecision) {
  if (std::system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") != 0)
    GTEST_FAIL() << "python3-numpy is missing (scripts/install_deps.sh)";
  std::mt19937 rng(93);
  std::uniform_int_distribution<int32_t> coordinate(-5000, 5000);
  std::uniform_real_distribution<double> angle(-3.14159265, 3.14159265);
  std::uniform_int_distribution<int> byte(-127, 127);

  struct Input {
    SpatialPosition p;
    SpatialOrientation o;
    SpatialUserEntry e;
  };
  std::vector<Input> inputs;
  std::ostringstream lines;
  lines.precision(9);
  while (inputs.size() < 200) {
    Input in;
    in.p = {coordinate(rng), coordinate(rng), coordinate(rng)};
    in.e =
        Facing(At(coordinate(rng), coordinate(rng), coordinate(rng)),
               static_cast<int8_t>(byte(rng)), static_cast<int8_t>(byte(rng)),
               static_cast<int8_t>(byte(rng)));
    // A rotation about z, then y: its columns are right-handed axes.
    const double a = angle(rng), b = angle(rng) / 2;
    const float m[3][3] = {{static_cast<float>(std::cos(a) * std::cos(b)),
                            static_cast<float>(-std::sin(a)),
                            static_cast<float>(std::cos(a) * std::sin(b))},
                           {static_cast<float>(std::sin(a) * std::cos(b)),
                            static_cast<float>(std::cos(a)),
                            static_cast<float>(std::sin(a) * std::sin(b))},
                           {static_cast<float>(-std::sin(b)), 0.0f,
                            static_cast<float>(std::cos(b))}};
    in.o.forward = Rotate(m, 1, 0, 0);
    in.o.right = Rotate(m, 0, 1, 0);
    in.o.up = Rotate(m, 0, 0, 1);
    SpatialUserEntry probe = in.e;
    // Rounded axes may miss the tolerances; those are not this test's cases.
    if (CalculateDirection("u", in.p, in.o, &probe) != 0)
      continue;
    const SpatialVector g = SpeakerForwardFromPacked(in.e.u, in.e.v);
    lines << in.p.x << " " << in.p.y << " " << in.p.z << " " << in.e.position.x
          << " " << in.e.position.y << " " << in.e.position.z;
    for (const SpatialVector& s : {in.o.forward, in.o.right, in.o.up, g})
      lines << " " << s.x << " " << s.y << " " << s.z;
    lines << "\n";
    inputs.push_back(in);
  }
  const std::string script = TempPath("oracle.py");
  const std::string input = TempPath("input.txt");
  std::ofstream(script) << kOracle;
  std::ofstream(input) << lines.str();
  FILE* pipe =
      popen(("/usr/bin/python3 " + script + " < " + input).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0)
    out.append(buf, n);
  EXPECT_EQ(pclose(pipe), 0);
  std::remove(script.c_str());
  std::remove(input.c_str());

  std::istringstream expected(out);
  for (size_t i = 0; i < inputs.size(); ++i) {
    double dist, az, po, fa;
    ASSERT_TRUE(expected >> dist >> az >> po >> fa) << "oracle line " << i;
    SpatialUserEntry e = inputs[i].e;
    ASSERT_EQ(CalculateDirection("u", inputs[i].p, inputs[i].o, &e), 0);
    EXPECT_NEAR(e.direction.distance, dist, 1e-3 * std::max(1.0, dist)) << i;
    EXPECT_NEAR(e.direction.azimuth, az, 1e-3) << i;
    EXPECT_NEAR(e.direction.polar, po, 1e-3) << i;
    EXPECT_NEAR(e.direction.facing, fa, 1e-3) << i;
  }
}

}  // namespace spatial_direction_test
}  // namespace vexo
