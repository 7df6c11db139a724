#include "QBKeyboardShortcutsWC.h"

#include "widgets/Appearance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

QString QBKeyboardShortcutsWC::pagePath(const QString& resourceFolder) {
  return QDir(resourceFolder).filePath(QStringLiteral("keyboard-shortcuts-in-app/index.html"));
}

QBKeyboardShortcutsWC::QBKeyboardShortcutsWC(const QString& resourceFolder, QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Tool) {
  setObjectName(QStringLiteral("QBKeyboardShortcutsWC"));
  setWindowTitle(tr("Keyboard Shortcuts"));
  setPalette(Appearance::darkPalette());
  resize(560, 640);
  windowDidLoad(resourceFolder);
}

void QBKeyboardShortcutsWC::windowDidLoad(const QString& resourceFolder) {
  webView_ = new QTextBrowser(this);
  webView_->setObjectName(QStringLiteral("webView"));
  // The page is ours and stays as it is: a click on a link neither follows it inside the window
  // nor hands it to the desktop.
  webView_->setOpenLinks(false);
  webView_->setOpenExternalLinks(false);
  webView_->setFrameShape(QFrame::NoFrame);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(webView_);

  // Reads stay inside the page's folder (its pictures and style, if any).
  const QString path = pagePath(resourceFolder);
  const QString folder = QFileInfo(path).absolutePath();
  webView_->setSearchPaths({folder});
  QFile page(path);
  if (!page.open(QIODevice::ReadOnly)) return;
  webView_->document()->setBaseUrl(QUrl::fromLocalFile(folder + QLatin1Char('/')));
  webView_->setHtml(QString::fromUtf8(page.readAll()));
}

#include "moc_QBKeyboardShortcutsWC.cpp"
