// The lockstep month loops built for AVX2: four lanes in a 256-bit register.
#include "model/lockstepkernel.inc"

namespace lockstep {

const TKernel Avx2Kernel = {"avx2", 4, EpidemicKernel<4>, EconomicKernel<4>, EpidemicRates<4>, EconomicRates<4>};

} // namespace lockstep
