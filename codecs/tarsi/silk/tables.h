// Constant coding tables of the SILK layer: entropy-coder inverse CDFs,
// codebooks, pitch contours and resampler coefficients (RFC 6716 section
// 4.2). Shared read-only by every encoder and decoder.
#ifndef CODECS_TARSI_SILK_TABLES_H_
#define CODECS_TARSI_SILK_TABLES_H_

#include <cstdint>

namespace tarsi_silk {

extern const uint8_t kGainIcdf[3][8];
extern const uint8_t kDeltaGainIcdf[41];
extern const uint8_t kLtpPerIndexIcdf[3];
extern const uint8_t kLtpGainIcdf0[8];
extern const uint8_t kLtpGainIcdf1[16];
extern const uint8_t kLtpGainIcdf2[32];
extern const int8_t kLtpVq0Q7[8][5];
extern const int8_t kLtpVq1Q7[16][5];
extern const int8_t kLtpVq2Q7[32][5];
extern const int8_t kLtpVqSizes[3];
extern const uint8_t kNlsfCb1NbMbQ8[32][10];
extern const int16_t kNlsfCb1WghtNbMbQ9[32][10];
extern const uint8_t kNlsfCb1IcdfNbMb[2][32];
extern const uint8_t kNlsfPredNbMbQ8[18];
extern const uint8_t kNlsfCb2SelectNbMb[32][5];
extern const uint8_t kNlsfCb2IcdfNbMb[8][9];
extern const uint8_t kNlsfCb2BitsNbMbQ5[8][9];
extern const int16_t kNlsfDeltaMinNbMbQ15[11];
extern const uint8_t kNlsfCb1WbQ8[32][16];
extern const int16_t kNlsfCb1WghtWbQ9[32][16];
extern const uint8_t kNlsfCb1IcdfWb[2][32];
extern const uint8_t kNlsfPredWbQ8[30];
extern const uint8_t kNlsfCb2SelectWb[32][8];
extern const uint8_t kNlsfCb2IcdfWb[8][9];
extern const uint8_t kNlsfCb2BitsWbQ5[8][9];
extern const int16_t kNlsfDeltaMinWbQ15[17];
extern const uint8_t kPitchLagIcdf[32];
extern const uint8_t kPitchDeltaIcdf[21];
extern const uint8_t kPitchContourIcdf[34];
extern const uint8_t kPitchContourNbIcdf[11];
extern const uint8_t kPitchContour10msIcdf[12];
extern const uint8_t kPitchContour10msNbIcdf[3];
extern const int8_t kCbLagsStage2[4][11];
extern const int8_t kCbLagsStage3[4][34];
extern const int8_t kCbLagsStage2_10ms[2][3];
extern const int8_t kCbLagsStage3_10ms[2][12];
extern const uint8_t kMaxPulsesTable[4];
extern const uint8_t kPulsesPerBlockIcdf[10][18];
extern const uint8_t kRateLevelsIcdf[2][9];
extern const uint8_t kShellCodeTable0[152];
extern const uint8_t kShellCodeTable1[152];
extern const uint8_t kShellCodeTable2[152];
extern const uint8_t kShellCodeTable3[152];
extern const uint8_t kShellCodeTableOffsets[17];
extern const uint8_t kSignIcdf[42];
extern const int16_t kStereoPredQuantQ13[16];
extern const uint8_t kStereoPredJointIcdf[25];
extern const uint8_t kStereoOnlyCodeMidIcdf[2];
extern const uint8_t kLbrrFlags2Icdf[3];
extern const uint8_t kLbrrFlags3Icdf[7];
extern const uint8_t kLsbIcdf[2];
extern const uint8_t kLtpScaleIcdf[3];
extern const int16_t kLtpScalesTableQ14[3];
extern const uint8_t kTypeOffsetVadIcdf[4];
extern const uint8_t kTypeOffsetNoVadIcdf[2];
extern const uint8_t kNlsfInterpolationFactorIcdf[5];
extern const int16_t kQuantizationOffsetsQ10[2][2];
extern const uint8_t kUniform3Icdf[3];
extern const uint8_t kUniform4Icdf[4];
extern const uint8_t kUniform5Icdf[5];
extern const uint8_t kUniform6Icdf[6];
extern const uint8_t kUniform8Icdf[8];
extern const uint8_t kNlsfExtIcdf[7];
extern const int16_t kResamplerFracFir12[12][4];
extern const int16_t kResampler3_4Coefs[29];
extern const int16_t kResampler2_3Coefs[20];
extern const int16_t kResampler1_2Coefs[14];
extern const int16_t kResampler1_3Coefs[20];
extern const int16_t kResampler1_4Coefs[20];
extern const int16_t kResampler1_6Coefs[20];
extern const int16_t kResampler2_3CoefsLq[6];

extern const uint8_t kPulsesPerBlockBitsQ5[9][18];
extern const uint8_t kRateLevelsBitsQ5[2][9];

extern const int32_t kTransitionLpBQ28[5][3];
extern const int32_t kTransitionLpAQ28[5][2];

// One NLSF codebook (order 10 for narrow- and mediumband, 16 for wideband).
struct NlsfCodebook {
  int16_t n_vectors;
  int16_t order;
  int16_t quant_step_size_q16;
  int16_t inv_quant_step_size_q6;
  const uint8_t* cb1_nlsf_q8;
  const int16_t* cb1_wght_q9;
  const uint8_t* cb1_icdf;
  const uint8_t* pred_q8;
  const uint8_t* ec_sel;
  const uint8_t* ec_icdf;
  const uint8_t* ec_rates_q5;
  const int16_t* delta_min_q15;
};

extern const NlsfCodebook kNlsfCbNbMb;
extern const NlsfCodebook kNlsfCbWb;
extern const uint8_t* const kLtpGainIcdfPtrs[3];
extern const int8_t* const kLtpVqPtrsQ7[3];
extern const uint8_t* const kLbrrFlagsIcdfPtr[2];
extern const int16_t kLsfCosTabQ12[129];

}  // namespace tarsi_silk

#endif  // CODECS_TARSI_SILK_TABLES_H_
