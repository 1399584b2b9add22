#include "effects/music_dsp/core/parameter_changes.h"

#include <algorithm>

namespace Melodan::VuzezAVO::Core {

namespace {

constexpr size_t kDefaultEntryPoints = 2048;
constexpr size_t kListEntryPoints = 64;

}  // namespace

ParameterChange::ParameterChange() : points(kDefaultEntryPoints) {}

ParameterChange::ParameterChange(size_t pointCapacity)
    : points(pointCapacity) {}

ParameterChange::ParameterChange(
    int32_t index,
    size_t pointCapacity,
    const std::vector<ParameterChangePoint>& initialPoints)
    : parameterIndex(index), points(pointCapacity) {
  for (const ParameterChangePoint& point : initialPoints) {
    if (!points.pushBack(point)) {
      break;
    }
  }
}

bool ParameterChange::rejectsPoint(const ParameterChangePoint& point) const {
  if (points.isEmpty()) {
    return false;
  }
  const ParameterChangePoint& last = *(points.end() - 1);
  return point.position < last.position ||
         (point.position == last.position && point.value == last.value);
}

bool ParameterChange::addPoint(const ParameterChangePoint& point) {
  if (points.isFull() || rejectsPoint(point)) {
    return false;
  }
  return points.pushBack(point);
}

bool ParameterChange::addPointGrowing(const ParameterChangePoint& point) {
  if (rejectsPoint(point)) {
    return false;
  }
  points.pushBackGrowing(point);
  return true;
}

float ParameterChange::getValueAt(double x) const {
  if (points.isEmpty()) {
    return 0.0f;
  }
  const ParameterChangePoint* first = points.begin();
  const ParameterChangePoint* end = points.end();
  const ParameterChangePoint* q = first;
  for (const ParameterChangePoint* p = end - 1; p > first; --p) {
    if (p->position <= x) {
      q = p;
      break;
    }
  }
  const ParameterChangePoint* r = end;
  for (const ParameterChangePoint* p = first; p != end; ++p) {
    if (p->position >= x) {
      r = p;
      break;
    }
  }
  const ParameterChangePoint* hi = std::max(q, r);
  const ParameterChangePoint* lo = std::min(q, r);
  if (hi == end || hi == lo) {
    return lo->value;
  }
  const double span = hi->position - lo->position;
  const double t = span == 0.0 ? 1.0 : (x - lo->position) / span;
  const float difference = hi->value - lo->value;
  return static_cast<float>(static_cast<double>(lo->value) +
                            static_cast<double>(difference) * t);
}

std::pair<const ParameterChangePoint*, const ParameterChangePoint*>
ParameterChange::getPointsInRange(double a, double b) const {
  const ParameterChangePoint* first = points.begin();
  while (first != points.end() && first->position < a) {
    ++first;
  }
  const ParameterChangePoint* last = points.begin();
  while (last != points.end() && last->position <= b) {
    ++last;
  }
  if (last < first) {
    last = first;
  }
  return {first, last};
}

ParameterChanges::ParameterChanges(size_t capacity)
    : ParameterChanges(capacity, kListEntryPoints) {}

ParameterChanges::ParameterChanges(size_t capacity, size_t pointsPerEntry)
    : FixedCapacityVector<ParameterChange>(capacity,
                                           ParameterChange(pointsPerEntry)) {}

ParameterChanges::ParameterChanges(size_t capacity,
                                   const std::vector<Change>& changes)
    : ParameterChanges(capacity) {
  for (const Change& change : changes) {
    addParameterChange(change.parameterIndex, change.point);
  }
}

ParameterChange* ParameterChanges::findEntry(int32_t index) {
  for (ParameterChange& entry : *this) {
    if (entry.parameterIndex == index) {
      return &entry;
    }
  }
  return nullptr;
}

const ParameterChange* ParameterChanges::findEntry(int32_t index) const {
  for (const ParameterChange& entry : *this) {
    if (entry.parameterIndex == index) {
      return &entry;
    }
  }
  return nullptr;
}

ParameterChange* ParameterChanges::appendEntry(int32_t index) {
  ParameterChange* entry = makeNextLive();
  if (entry != nullptr) {
    entry->parameterIndex = index;
  }
  return entry;
}

bool ParameterChanges::addParameterChange(int32_t index,
                                          const ParameterChangePoint& point) {
  ParameterChange* entry = findEntry(index);
  if (entry == nullptr) {
    entry = appendEntry(index);
    if (entry == nullptr) {
      return false;
    }
  }
  return entry->addPoint(point);
}

bool ParameterChanges::addParameterChangeGrowing(
    int32_t index,
    const ParameterChangePoint& point) {
  ParameterChange* entry = findEntry(index);
  if (entry == nullptr) {
    if (isFull()) {
      storage_.resize(storage_.size() + kGrowth, ParameterChange());
    }
    entry = appendEntry(index);
  }
  return entry->addPointGrowing(point);
}

void ParameterChanges::clear() {
  for (ParameterChange& entry : *this) {
    entry.clear();
  }
  FixedCapacityVector<ParameterChange>::clear();
}

std::ostream& operator<<(std::ostream& os, const ParameterChanges& changes) {
  os << "[" << std::endl;
  for (const ParameterChange& entry : changes.getEntries()) {
    os << "    {" << std::endl;
    os << "        \"parameter_index\": " << entry.parameterIndex << std::endl;
    os << "        \"points\": [" << std::endl;
    const auto& points = entry.getPoints();
    for (const ParameterChangePoint* p = points.begin(); p != points.end();
         ++p) {
      os << "            [" << p->position << ", " << p->value
         << (p + 1 == points.end() ? "]" : "],") << std::endl;
    }
    os << "        ]" << std::endl;
    os << "    }" << std::endl;
  }
  os << "]" << std::endl;
  return os;
}

}  // namespace Melodan::VuzezAVO::Core
