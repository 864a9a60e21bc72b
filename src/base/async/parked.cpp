#include "base/async/parked.h"

#include <utility>

namespace mirevak::base::detail {

namespace {

// The registry as a service of its execution context: asio shuts services
// down when the context is destroyed, the newest first, so this one runs
// before the scheduler's own shutdown destroys the handlers still queued,
// among them the unwinding our abandoned handlers post.
class ParkedService final : public asio::execution_context::service {
 public:
  static asio::execution_context::id id;

  explicit ParkedService(asio::execution_context& context)
      : asio::execution_context::service(context), registry_(std::make_shared<ParkedRegistry>()) {}

  const std::shared_ptr<ParkedRegistry>& registry() const { return registry_; }

 private:
  // One at a time, each hold destroyed outside the lock: destroying it ends
  // coroutines whose frames may hold (and so destroy) other parked operations.
  void shutdown() override {
    for (;;) {
      std::unique_ptr<ParkedHold> hold;
      {
        std::lock_guard lock(registry_->mutex);
        registry_->shut_down = true;
        if (registry_->live.empty()) return;
        auto it = registry_->live.begin();
        hold = std::move((*it)->hold);
        registry_->live.erase(it);
      }
    }
  }

  std::shared_ptr<ParkedRegistry> registry_;
};

asio::execution_context::id ParkedService::id;

}  // namespace

ParkedEnrolment::ParkedEnrolment(asio::execution_context& context, std::unique_ptr<ParkedHold> held)
    : registry(asio::use_service<ParkedService>(context).registry()), hold(std::move(held)) {
  std::lock_guard lock(registry->mutex);
  // Parked after the shutdown: nothing will abandon it, as before.
  if (!registry->shut_down) registry->live.insert(this);
}

ParkedEnrolment::~ParkedEnrolment() { auto last = take(); }

std::unique_ptr<ParkedHold> ParkedEnrolment::take() {
  std::lock_guard lock(registry->mutex);
  registry->live.erase(this);
  return std::move(hold);
}

}  // namespace mirevak::base::detail
