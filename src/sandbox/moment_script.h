#pragma once

#include <cstdint>
#include <vector>

#include "sandbox/world.h"

namespace velorin::sandbox {

// The scripted moments of a VOD: a stray message of every mood near the start (which
// settles each category's detector before the first real moment), then bursts and
// near-misses in turn, a few minutes apart, with now and then a stray message between them.
std::vector<ScriptedMoment> scriptMoments(std::uint64_t seed, std::int64_t duration,
                                          double chatRate);

}  // namespace velorin::sandbox
