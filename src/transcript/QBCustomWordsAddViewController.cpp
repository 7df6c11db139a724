#include "transcript/QBCustomWordsAddViewController.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>

QBCustomWordsAddViewController::QBCustomWordsAddViewController(CustomWordsController* controller,
                                                               UserDefaults*, QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      addToAccount_(new QCheckBox(this)),
      addToFile_(new QCheckBox(this)),
      addWordsButton_(new QPushButton(this)),
      textView_(new QPlainTextEdit(this)) {}

void QBCustomWordsAddViewController::updateAddWordsButton() {}
void QBCustomWordsAddViewController::addEnteredWords() {}
