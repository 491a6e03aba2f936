// The member loop built for processors with AVX2; the member decoder calls it only when
// the processor has it. Nothing else of the engine is built with AVX2.
#include "decompressor/engine/member_loop.h"

#if defined(__AVX2__)
uint16_t MemberLoopAvx2(int32_t* remaining) { return MemberLoop<Avx2Search>(remaining); }
#endif
