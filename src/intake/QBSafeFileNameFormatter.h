#pragma once

#include <QValidator>

// The pending file's name field: a text holding "\", ":" or "/" is refused as a whole (typed or
// pasted), so the field keeps its previous text; anything else, the empty name too, is accepted.
class QBSafeFileNameFormatter : public QValidator {
  Q_OBJECT

 public:
  using QValidator::QValidator;
  State validate(QString& input, int& position) const override;
};
