#pragma once

#include <QString>
#include <QWidget>

class QTextBrowser;

// The keyboard-shortcuts window: our own page of the application's shortcuts, shown in a text
// browser that follows no link and runs no script. A tool window of the main window, so it stays
// above it. Its page is loaded once, when the window is made.
class QBKeyboardShortcutsWC : public QWidget {
  Q_OBJECT

 public:
  // The page's folder and file under the resource folder.
  static QString pagePath(const QString& resourceFolder);

  QBKeyboardShortcutsWC(const QString& resourceFolder, QWidget* mainWindow);

  QTextBrowser* webView() const { return webView_; }
  // Hides the window; it stays, with its page.
  void closeWindow() { hide(); }

 private:
  void windowDidLoad(const QString& resourceFolder);

  QTextBrowser* webView_ = nullptr;
};
