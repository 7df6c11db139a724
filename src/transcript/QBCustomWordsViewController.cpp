#include "transcript/QBCustomWordsViewController.h"

#include "app/Popover.h"
#include "transcript/QBCustomWordsAddViewController.h"

#include <QListView>

QBCustomWordsViewController::QBCustomWordsViewController(QWidget* parent)
    : PanelView(QStringLiteral("wordsView"), Appearance::kDarkBackground, parent) {}

QBCustomWordsViewController::~QBCustomWordsViewController() = default;

void QBCustomWordsViewController::setController(CustomWordsController* controller) { controller_ = controller; }
QListView* QBCustomWordsViewController::collectionView() const { return nullptr; }
void QBCustomWordsViewController::showAddMenu(const QString&, const QString&) {}
void QBCustomWordsViewController::showAddPopover() {}
void QBCustomWordsViewController::closeAddPopover() {}
void QBCustomWordsViewController::confirmDelete(std::function<void()>) {}
void QBCustomWordsViewController::showCopyConfirmation(const QString&, const QString&) {}
void QBCustomWordsViewController::closeCopyConfirmation() {}
void QBCustomWordsViewController::setEditModeShown(bool) {}
void QBCustomWordsViewController::deselectAll() {}
void QBCustomWordsViewController::setDeleteEnabled(bool) {}
void QBCustomWordsViewController::setNoWordsMessageShown(bool) {}
void QBCustomWordsViewController::layoutContent() {}
