#pragma once

#include <QString>

// A fresh, empty database in the test run's PostgreSQL cluster (the CTest fixture
// "postgres_cluster" starts it), dropped again when this goes away. Keep it alive longer than
// every store that uses it.
class PostgresTestDatabase {
 public:
  PostgresTestDatabase();
  ~PostgresTestDatabase();
  PostgresTestDatabase(const PostgresTestDatabase&) = delete;
  PostgresTestDatabase& operator=(const PostgresTestDatabase&) = delete;

  bool isValid() const { return error_.isEmpty(); }
  QString error() const { return error_; }
  // The libpq connection string of the database.
  QString conninfo() const;
  QString name() const { return name_; }

  // An outage of this database alone (the cluster serves every other test on): false ends every
  // session on it and refuses new ones until true lets them in again. An empty string, or why it
  // could not be done.
  QString setReachable(bool reachable);

  // The cluster's folder (its socket is there), or empty when no cluster runs.
  static QString clusterFolder();

 private:
  QString folder_;
  QString name_;
  QString error_;
};
