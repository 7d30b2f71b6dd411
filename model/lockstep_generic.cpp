// The lockstep month loops built for the baseline x86-64: eight lanes, which
// the compiler lays out as four pairs of SSE2 registers. No faster than the
// scalar run; it lets the eight-lane loops be tested on any processor.
#include "model/lockstepkernel.inc"

namespace lockstep {

const TKernel GenericKernel = {"generic", 8, EpidemicKernel<8>, EconomicKernel<8>, EpidemicRates<8>, EconomicRates<8>};

} // namespace lockstep
