#include "PostgresTestDatabase.h"

#include <libpq-fe.h>

#include <QCoreApplication>
#include <QFile>
#include <atomic>

namespace {

// Runs one statement as the cluster's superuser; an empty result means success.
QString administer(const QString& folder, const QByteArray& sql) {
  const QByteArray conninfo = "host='" + folder.toUtf8() + "' dbname=postgres user=nivora";
  PGconn* conn = PQconnectdb(conninfo.constData());
  QString error;
  if (PQstatus(conn) != CONNECTION_OK) {
    error = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
  } else {
    PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);  // "does not exist, skipping"
    PGresult* r = PQexec(conn, sql.constData());
    if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK) error = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    PQclear(r);
  }
  PQfinish(conn);
  return error;
}

}  // namespace

QString PostgresTestDatabase::clusterFolder() {
  QFile state(QStringLiteral(NIVORA_POSTGRES_CLUSTER_STATE));
  if (!state.open(QIODevice::ReadOnly)) return QString();
  return QString::fromLocal8Bit(state.readAll()).trimmed();
}

PostgresTestDatabase::PostgresTestDatabase() : folder_(clusterFolder()) {
  if (folder_.isEmpty()) {
    error_ = QStringLiteral("No PostgreSQL cluster runs for the tests: run them through ctest, whose fixture "
                            "\"postgres_cluster\" starts one");
    return;
  }
  // The name is made of digits here, never of outside text: CREATE DATABASE takes no parameters.
  static std::atomic<int> counter{0};
  name_ = QStringLiteral("nivora_test_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
  // A database left by an earlier process of the same id would be stale: start from nothing.
  administer(folder_, "DROP DATABASE IF EXISTS " + name_.toUtf8() + " WITH (FORCE)");
  error_ = administer(folder_, "CREATE DATABASE " + name_.toUtf8());
}

PostgresTestDatabase::~PostgresTestDatabase() {
  if (isValid()) administer(folder_, "DROP DATABASE IF EXISTS " + name_.toUtf8() + " WITH (FORCE)");
}

QString PostgresTestDatabase::setReachable(bool reachable) {
  const QByteArray name = name_.toUtf8();
  if (reachable) return administer(folder_, "ALTER DATABASE " + name + " WITH ALLOW_CONNECTIONS true");
  QString error = administer(folder_, "ALTER DATABASE " + name + " WITH ALLOW_CONNECTIONS false");
  if (error.isEmpty()) {
    error = administer(folder_, "SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity WHERE datname = '" + name + "'");
  }
  return error;
}

QString PostgresTestDatabase::conninfo() const {
  return QStringLiteral("host='%1' dbname=%2 user=nivora").arg(folder_, name_);
}
