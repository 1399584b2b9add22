// Turns the face landmarks that the video effects attach to a camera frame
// into a per-block quantiser offset map: faces get lower QP, the rest higher,
// so that the average bit cost over the picture stays the same. The map is
// attached to the frame as its extra data: columns x rows 32-bit floats, row
// by row, in the frame's byte vector.
#ifndef VIDEO_ENCODER_NBR_FACE_REGION_QP_MAP_H_
#define VIDEO_ENCODER_NBR_FACE_REGION_QP_MAP_H_

#include <stdint.h>

#include <vector>

namespace nbr {

class NBRVideoFrame;

enum NBRFaceQpMapResult : int32_t {
  kFaceQpMapOff = -1,
  kFaceQpMapNoLandmarks = -2,
  kFaceQpMapBadRecordType = -3,
  kFaceQpMapShortData = -4,
  kFaceQpMapBorderCovered = -5,
  kFaceQpMapBadCodec = -6,
};

class NBRFaceRegionQpMap {
 public:
  // Octets of one face record: 106 points of two 32-bit floats.
  static constexpr int kFaceRecordOctets = 848;
  static constexpr int kPointsPerFace = 106;

  explicit NBRFaceRegionQpMap(int32_t strength) : strength_(strength) {}

  // The share of blocks covered by faces in percent, or a negative code.
  int32_t compute(NBRVideoFrame* frame, int32_t codec_type);

  // The offsets of face blocks and of other blocks for a face share r
  // (0..1) and a strength (capped at 12).
  static void OffsetsFor(double face_share,
                         int32_t strength,
                         float* face_offset,
                         float* other_offset);

  uint32_t columns() const { return columns_; }
  uint32_t rows() const { return rows_; }

 private:
  struct Point {
    float x;
    float y;
  };
  bool RasteriseFace(const Point* points);
  void Line(int x0, int y0, int x1, int y1);
  void Mark(int x, int y);
  bool Inside(int x, int y) const;
  bool Marked(int x, int y) const;

  int32_t strength_;
  uint32_t columns_ = 0;
  uint32_t rows_ = 0;
  std::vector<uint8_t> face_map_;
  std::vector<uint8_t> union_map_;
};

}  // namespace nbr

#endif  // VIDEO_ENCODER_NBR_FACE_REGION_QP_MAP_H_
