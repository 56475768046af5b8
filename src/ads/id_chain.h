// The chain of placement identifiers an adapter tries for one request: a failed load moves to
// the next identifier of the family, a success or a new request starts again at the first.
#pragma once

namespace quillon {

// Where an adapter stands in its chain. Audience Network: the custom identifier, then the main
// one, then the catch-all ("_All"); AdMob's interstitial: the custom unit, then the high-value
// one, then the main unit.
enum class IdChainStage { Custom, Second, Last };

// Moves to the next identifier; false when the chain was already at its last.
inline bool advanceIdChain(IdChainStage& stage) {
  switch (stage) {
    case IdChainStage::Custom: stage = IdChainStage::Second; return true;
    case IdChainStage::Second: stage = IdChainStage::Last; return true;
    case IdChainStage::Last: return false;
  }
  return false;
}

// The one of three that the stage names.
template <class T>
const T& pickIdChain(IdChainStage stage, const T& custom, const T& second, const T& last) {
  switch (stage) {
    case IdChainStage::Custom: return custom;
    case IdChainStage::Second: return second;
    case IdChainStage::Last: return last;
  }
  return last;
}

}  // namespace quillon
