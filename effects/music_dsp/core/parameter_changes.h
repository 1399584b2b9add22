// Parameter automation of a block: for each parameter that changes, one
// entry holding its curve as points (sample position, normalised value).
//
// Storage is allocated at construction; `addParameterChange`, `addPoint`,
// `clear`, `findEntry` and `getValueAt` never allocate, so they run on the
// rendering thread. A full list refuses with false and changes nothing,
// without logging. The *Growing forms allocate and are for other threads.
#ifndef EFFECTS_MUSIC_DSP_CORE_PARAMETER_CHANGES_H_
#define EFFECTS_MUSIC_DSP_CORE_PARAMETER_CHANGES_H_

#include <stddef.h>
#include <stdint.h>

#include <ostream>
#include <utility>
#include <vector>

#include "effects/music_dsp/core/fixed_capacity_vector.h"

namespace Melodan::VuzezAVO::Core {

struct ParameterChangePoint {
  double position = 0.0;  // sample position in the block
  float value = 0.0f;     // normalised value, 0 to 1 by convention
};

// One parameter's curve for the block, points in non-decreasing position.
class ParameterChange {
 public:
  // Index -1 and room for 2048 points.
  ParameterChange();
  explicit ParameterChange(size_t pointCapacity);
  // Room for `pointCapacity` points holding the first of `points`; the rest
  // are dropped.
  ParameterChange(int32_t index,
                  size_t pointCapacity,
                  const std::vector<ParameterChangePoint>& points);

  // False when full or when rejectsPoint; otherwise appended.
  bool addPoint(const ParameterChangePoint& point);
  // True when the point lies before the last one, or repeats it exactly.
  bool rejectsPoint(const ParameterChangePoint& point) const;
  // As addPoint, growing a full list by 512 points first.
  bool addPointGrowing(const ParameterChangePoint& point);
  // The curve at x: the first point's value before it, the last one's after
  // it, linear in between (the later point's value when two points share a
  // position). 0 for an empty curve.
  float getValueAt(double x) const;
  // Points [first, last): first at or after a, last the first after b.
  std::pair<const ParameterChangePoint*, const ParameterChangePoint*>
  getPointsInRange(double a, double b) const;
  const FixedCapacityVector<ParameterChangePoint>& getPoints() const {
    return points;
  }
  bool isEmpty() const { return points.isEmpty(); }
  void clear() { points.clear(); }

  int32_t parameterIndex = -1;
  FixedCapacityVector<ParameterChangePoint> points;
};

class ParameterChanges : public FixedCapacityVector<ParameterChange> {
 public:
  // A parameter change as given to the list constructor.
  struct Change {
    int32_t parameterIndex;
    ParameterChangePoint point;
  };

  // `capacity` entries of index -1, each with room for 64 points.
  explicit ParameterChanges(size_t capacity);
  // The same with room for `pointsPerEntry` points per entry.
  ParameterChanges(size_t capacity, size_t pointsPerEntry);
  // Adds the listed changes in order with addParameterChange.
  ParameterChanges(size_t capacity, const std::vector<Change>& changes);

  // Adds the point to the entry of `index`, making the next spare entry live
  // for a new index. False when no entry is left or the point is refused.
  bool addParameterChange(int32_t index, const ParameterChangePoint& point);
  // As addParameterChange, growing full lists by 512 entries (of 2048
  // points) or 512 points.
  bool addParameterChangeGrowing(int32_t index,
                                 const ParameterChangePoint& point);
  ParameterChange* findEntry(int32_t index);
  const ParameterChange* findEntry(int32_t index) const;
  // The next spare entry made live with `index`, without looking for an
  // existing one; nullptr when all entries are live.
  ParameterChange* appendEntry(int32_t index);
  const FixedCapacityVector<ParameterChange>& getEntries() const {
    return *this;
  }
  uint64_t getCapacity() const { return capacity(); }
  // Clears the points of every live entry, then the entries.
  void clear();
};

// The list as indented text, for logs and tests (not meant for parsing).
std::ostream& operator<<(std::ostream& os, const ParameterChanges& changes);

}  // namespace Melodan::VuzezAVO::Core

#endif  // EFFECTS_MUSIC_DSP_CORE_PARAMETER_CHANGES_H_
