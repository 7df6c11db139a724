#pragma once

// A second handle on a SQLite file that a test uses to make the code's writes fail: a trigger that
// raises an error stands in for a full disk or a busy file, whoever runs the test (root included).
#include "platform/clouddb/Background.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>

class SqlFaults {
 public:
  explicit SqlFaults(const QString& file) {
    if (sqlite3_open_v2(file.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "cannot open " << file.toStdString();
      sqlite3_close(db_);
      db_ = nullptr;
      return;
    }
    sqlite3_busy_timeout(db_, 10000);
  }
  ~SqlFaults() { sqlite3_close(db_); }
  SqlFaults(const SqlFaults&) = delete;
  SqlFaults& operator=(const SqlFaults&) = delete;

  bool exec(const QByteArray& sql) {
    char* message = nullptr;
    const bool ok = db_ && sqlite3_exec(db_, sql.constData(), nullptr, nullptr, &message) == SQLITE_OK;
    if (!ok) ADD_FAILURE() << sql.constData() << ": " << (message ? message : "not open");
    sqlite3_free(message);
    return ok;
  }

  // Every `operation` (INSERT, UPDATE or DELETE) on `table`, or those of its rows for which the
  // SQL condition `when` holds, fails as a full disk would, after counting the attempt in the
  // table "attempts" (a FAIL keeps what the statement did before it).
  bool failEvery(const char* operation, const char* table, const QByteArray& when = QByteArray()) {
    return exec("CREATE TABLE IF NOT EXISTS attempts(at INTEGER);" +
                QByteArray("CREATE TRIGGER fail_") + operation + "_" + table + " BEFORE " + operation + " ON " + table +
                (when.isEmpty() ? QByteArray() : " WHEN " + when) +
                " BEGIN INSERT INTO attempts VALUES(1); SELECT RAISE(FAIL, 'database or disk is full'); END;");
  }
  bool heal(const char* operation, const char* table) {
    return exec(QByteArray("DROP TRIGGER fail_") + operation + "_" + table);
  }

  qint64 number(const QByteArray& sql) {
    sqlite3_stmt* s = nullptr;
    qint64 v = -1;
    if (db_ && sqlite3_prepare_v2(db_, sql.constData(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
      v = sqlite3_column_int64(s, 0);
    }
    sqlite3_finalize(s);
    return v;
  }
  // The attempts made so far, the client's saves on its background thread included.
  qint64 attempts() {
    clouddb::Background::wait();
    return number("SELECT COUNT(*) FROM attempts");
  }

 private:
  sqlite3* db_ = nullptr;
};
