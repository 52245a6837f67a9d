// ProgressMeter: see progress_meter.h.
#include "storage/core/progress_meter.h"

namespace kx::storage {

void ProgressMeter::Reset(std::uint64_t total) {
  total_ = total;
  last_percent_ = 0;
  // The first report falls due at one whole percent, rounded up: for 1000 records it is (1000 +
  // 99) / 100 = 10. A total of 0 sets the threshold to the largest value, so Advance never reports
  // and only Finish emits 100.
  next_report_ = total == 0 ? ~std::uint64_t{0} : (total + 99) / 100;
}

void ProgressMeter::Start(const std::string& phase, std::uint64_t total) {
  Reset(total);
  if (sink_ != nullptr) sink_->PhaseStart(phase);
}

void ProgressMeter::StartStep(const std::string& step, std::uint64_t total) {
  Reset(total);
  if (sink_ != nullptr) sink_->StepStart(step);
}

void ProgressMeter::Report(std::uint64_t done) {
  // For example, 37 done of 1000 gives 3. The result is capped at 100 when done runs past the
  // total.
  int percent = static_cast<int>(done * 100 / total_);
  if (percent > 100) percent = 100;
  // The sink only ever sees rising values, because a percent no higher than the last is dropped.
  if (percent > last_percent_) {
    last_percent_ = percent;
    sink_->Percent(percent);
  }
  // Next whole percent: the smallest count whose percent exceeds this one.
  next_report_ = (static_cast<std::uint64_t>(last_percent_ + 1) * total_ + 99) / 100;
}

void ProgressMeter::Finish() {
  // Emits 100 once when the last Advance fell short, so with a sink every started phase or step
  // ends at 100.
  if (sink_ != nullptr && last_percent_ < 100) {
    last_percent_ = 100;
    sink_->Percent(100);
  }
}

void ProgressMeter::Message(const std::string& text) {
  if (sink_ != nullptr) sink_->Message(text);
}

}  // namespace kx::storage
