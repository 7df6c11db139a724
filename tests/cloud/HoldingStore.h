/*
 * Wraps an in-memory store so that a test can delay the answers to reads of one chosen path. Every
 * connection forwards its calls to an inner connection, and listen() alone may queue its answers
 * in the store that made the connection. A test calls hold() before the read, checks isHolding(),
 * then calls release() to deliver the answers in arrival order.
 */
#pragma once

#include "platform/clouddb/MemoryStore.h"
#include "platform/clouddb/Store.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace cloudtest {

// The in-memory store with one path whose first reads can be held back, as a slow answer would be.
class HoldingStore final : public clouddb::Store {
 public:
  explicit HoldingStore(std::shared_ptr<clouddb::MemoryStore> inner) : inner_(std::move(inner)) {}

  std::unique_ptr<clouddb::StoreConnection> connect() override {
    // The connection keeps a reference to this store, so the store must outlive it.
    return std::make_unique<Connection>(inner_->connect(), *this);
  }
  // Reads of exactly this path wait until released.
  void hold(const clouddb::Path& path) { held_ = path; }
  void release() {
    // Clearing the path first lets reads started by the answers below go straight through.
    held_.reset();
    // The queue is moved out because an answer may queue another one, which would invalidate the
    // loop.
    auto answers = std::move(waiting_);
    waiting_.clear();
    for (auto& answer : answers) answer();
  }
  bool isHolding() const { return !waiting_.empty(); }

 private:
  class Connection final : public clouddb::StoreConnection {
   public:
    Connection(std::unique_ptr<clouddb::StoreConnection> inner, HoldingStore& owner)
        : inner_(std::move(inner)), owner_(owner) {}
    void open(clouddb::StoreConnectionListener* listener) override { inner_->open(listener); }
    void close() override { inner_->close(); }
    bool isOpen() const override { return inner_->isOpen(); }
    void setPrincipal(const clouddb::Principal& principal) override { inner_->setPrincipal(principal); }
    void listen(const clouddb::Path& path, ReadCallback done) override {
      // The path is compared when listen() is called, so a listener registered before hold() is
      // not held back.
      if (owner_.held_ && *owner_.held_ == path) {
        HoldingStore& owner = owner_;
        inner_->listen(path, [&owner, done](const clouddb::Error& error, const clouddb::Value& value) {
          // Error and value are copied, since the references may end with this call.
          owner.waiting_.push_back([done, error, value] { done(error, value); });
        });
        return;
      }
      inner_->listen(path, std::move(done));
    }
    void unlisten(const clouddb::Path& path) override { inner_->unlisten(path); }
    void write(const clouddb::WriteBatch& batch, WriteCallback done) override { inner_->write(batch, std::move(done)); }
    void compareAndSet(const clouddb::Path& path, const clouddb::Value& expected, const clouddb::Value& next, CompareCallback done) override {
      inner_->compareAndSet(path, expected, next, std::move(done));
    }
    void addRemoveOnDisconnect(const clouddb::Path& path, DoneCallback done) override {
      inner_->addRemoveOnDisconnect(path, std::move(done));
    }
    void cancelOnDisconnect(const clouddb::Path& path, DoneCallback done) override {
      inner_->cancelOnDisconnect(path, std::move(done));
    }

   private:
    std::unique_ptr<clouddb::StoreConnection> inner_;
    HoldingStore& owner_;
  };

  std::shared_ptr<clouddb::MemoryStore> inner_;
  std::optional<clouddb::Path> held_;
  std::vector<std::function<void()>> waiting_;
};

}  // namespace cloudtest
