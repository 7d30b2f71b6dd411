// The lockstep month loops built for AVX-512: eight lanes in a 512-bit register.
#include "model/lockstepkernel.inc"

namespace lockstep {

const TKernel Avx512Kernel = {"avx512", 8, EpidemicKernel<8>, EconomicKernel<8>, EpidemicRates<8>, EconomicRates<8>};

} // namespace lockstep
