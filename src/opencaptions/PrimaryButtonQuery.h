#pragma once

#include <functional>

// Whether the primary mouse button is held now. A value control changed while it is held is a step
// of a drag, to preview; the change after its release is the final one, to apply. By default the
// application's pointer state; tests and benchmarks give their own answer.
class PrimaryButtonQuery {
 public:
  void set(std::function<bool()> query) { query_ = std::move(query); }
  bool held() const;

 private:
  std::function<bool()> query_;
};
