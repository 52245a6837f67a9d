// ProgressSink: how long storage operations report their progress.
#pragma once

#include <cstdint>
#include <string>

namespace kx::storage {

// Progress reported by long operations. Every method may be called many
// times; implementations must be cheap. Kinds of RestructureStep follow the
// engine's restructure object kinds (0 none ... 11 new table).
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void PhaseStart(const std::string& what) = 0;   // a phase starts (percent 0)
  // A step that is no index build (copying a table's records), its Percent
  // calls to follow. Told apart because a progress window may count phase
  // starts as index builds; a sink that does not care takes it as a phase.
  virtual void StepStart(const std::string& what) { PhaseStart(what); }
  virtual void Percent(int percent) = 0;                  // 1..100
  virtual void Message(const std::string& text) = 0;      // a message alone
  virtual void RestructureStep(std::uint32_t kind, const std::string& name) = 0;
};

}  // namespace kx::storage
