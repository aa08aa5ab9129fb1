//===- RandomizeDefinitionBox.h - One randomisation in a group box -*- C++ -*-===//
//
// CRandomizeDefinitionBox shows one randomisation definition in a group box:
// the method list ("RANDOM", "GAUSSIAN"), the range with its label ("Sigma:"
// for GAUSSIAN, "Range (+/-):" otherwise, following the list) and the
// centre. The randomisation dialogs put one or two of them together.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/RandomizeDefinition.h"

#include <QGroupBox>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;

/// A randomisation definition in a group box (see the file comment).
class CRandomizeDefinitionBox : public QGroupBox {
public:
  /// A box titled \p title; its children's object names start with
  /// \p name ("<name>Method", "<name>Range", "<name>RangeLabel",
  /// "<name>Center").
  CRandomizeDefinitionBox(const char *title, const QString &name, QWidget *parent);

  /// Shows \p definition.
  void Show(const CRandomizeDefinition &definition);
  /// The shown definition; nothing (after the message) when the range or
  /// the centre is refused.
  std::optional<CRandomizeDefinition> Read() const;

  /// The text of the range label.
  QString GetRangeLabel() const;

private:
  void OnMethodChanged();

  QComboBox *m_method;
  QLabel *m_rangeLabel;
  QLineEdit *m_range;
  QLineEdit *m_center;
};
