// Partial insertion sorts of the SILK encoder's candidate searches: only
// the first K entries come out sorted, with their input positions.
#include "codecs/tarsi/celt/celt.h"
#include "codecs/tarsi/silk/nlsf.h"

namespace tarsi_silk {

void sort_increasing_partial(int32_t* a, int* idx, int l, int k) {
  TARSI_CHECK(k > 0, "K > 0");
  TARSI_CHECK(l > 0, "L > 0");
  TARSI_CHECK(l >= k, "L >= K");
  for (int i = 0; i < k; i++)
    idx[i] = i;
  for (int i = 1; i < k; i++) {
    const int32_t value = a[i];
    int j = i - 1;
    for (; j >= 0 && value < a[j]; j--) {
      a[j + 1] = a[j];
      idx[j + 1] = idx[j];
    }
    a[j + 1] = value;
    idx[j + 1] = i;
  }
  // The rest only has to keep the first K entries right.
  for (int i = k; i < l; i++) {
    const int32_t value = a[i];
    if (value < a[k - 1]) {
      int j = k - 2;
      for (; j >= 0 && value < a[j]; j--) {
        a[j + 1] = a[j];
        idx[j + 1] = idx[j];
      }
      a[j + 1] = value;
      idx[j + 1] = i;
    }
  }
}

void sort_decreasing_partial_int16(int16_t* a, int* idx, int l, int k) {
  TARSI_CHECK(k > 0, "K > 0");
  TARSI_CHECK(l > 0, "L > 0");
  TARSI_CHECK(l >= k, "L >= K");
  for (int i = 0; i < k; i++)
    idx[i] = i;
  for (int i = 1; i < k; i++) {
    const int16_t value = a[i];
    int j = i - 1;
    for (; j >= 0 && value > a[j]; j--) {
      a[j + 1] = a[j];
      idx[j + 1] = idx[j];
    }
    a[j + 1] = value;
    idx[j + 1] = i;
  }
  for (int i = k; i < l; i++) {
    const int16_t value = a[i];
    if (value > a[k - 1]) {
      int j = k - 2;
      for (; j >= 0 && value > a[j]; j--) {
        a[j + 1] = a[j];
        idx[j + 1] = idx[j];
      }
      a[j + 1] = value;
      idx[j + 1] = i;
    }
  }
}

}  // namespace tarsi_silk
