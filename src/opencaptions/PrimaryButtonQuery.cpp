/*
 * Asks the injected query if set, otherwise Qt, answering false without an application.
 */
#include "PrimaryButtonQuery.h"

#include <QGuiApplication>

bool PrimaryButtonQuery::held() const {
  if (query_) return query_();
  return qGuiApp && QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
}
