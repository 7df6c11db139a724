#pragma once

#include <functional>

namespace clouddb {

// One thread, shared by every client of the process, for the work of large writes that need not
// hold the main thread: checking and normalizing a large update, encoding it for the local cache,
// merging thousands of children into a copy of their parent, and freeing large trees. Tasks run in
// the order they were given; the thread runs only while there are tasks. A task touches only what it was handed (immutable values, or data
// whose owner waits for it), never a client.
class Background {
 public:
  static void post(std::function<void()> task);
  // Waits until every task given before has run (never from a task). Tests use it to look at
  // what the thread wrote.
  static void wait();
};

}  // namespace clouddb
