#include "QBFileProcessor.h"

#include "platform/system/AppPaths.h"

QBFileProcessor::QBFileProcessor(AppState& ad, QObject* parent) : QObject(parent), ad_(ad) {
  queueLabel_ = QStringLiteral("%1 serialization queue").arg(QStringLiteral("QBFileProcessor(0x%1)").arg(quintptr(this), 0, 16));
  outputFolder_ = AppPaths::cacheFolder(QStringLiteral("Temporary Audio Files"));
}
