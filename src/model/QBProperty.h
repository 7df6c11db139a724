#pragma once

// Property helpers for the shared records. Every record property is private state with a
// getter named like the property and a setter `setName(...)`, so that a property whose setter
// does more (QBWord::setName, QBCaptionPage::setStartFrame) looks like every other one.
//
// Types with commas in them must go through an alias first (the preprocessor splits on commas).

#include <memory>

// A plain value property: getter, setter, and an initial value given as the trailing arguments.
#define QB_PROPERTY(Type, name, setter, ...)          \
 public:                                              \
  const Type& name() const { return m_##name; }       \
  void setter(const Type& value) { m_##name = value; } \
                                                      \
 private:                                             \
  Type m_##name{__VA_ARGS__};

// A container property that callers change in place, like the mutable arrays of the records:
// the non-const getter hands out the container itself.
#define QB_MUTABLE_PROPERTY(Type, name, setter, ...)  \
 public:                                              \
  const Type& name() const { return m_##name; }       \
  Type& name() { return m_##name; }                   \
  void setter(const Type& value) { m_##name = value; } \
                                                      \
 private:                                             \
  Type m_##name{__VA_ARGS__};

// A back reference. It never keeps its target alive, so no cycle of records outlives the file
// that holds them; the getter answers null once the target is gone.
#define QB_WEAK_PROPERTY(Type, name, setter)                            \
 public:                                                                \
  std::shared_ptr<Type> name() const { return m_##name.lock(); }        \
  void setter(const std::shared_ptr<Type>& value) { m_##name = value; } \
                                                                        \
 private:                                                               \
  std::weak_ptr<Type> m_##name;
