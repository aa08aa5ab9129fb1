//===- MatrixConnectDlg.h - The matrix connection dialogs -------*- C++ -*-===//
//
// The twin dialogs that cut two neuron matrices into groups for a matrix
// connection: CMatrixConnectDlg ("Matrix Connection Specification", the
// selection and the extra selection) for "Matrix Connect FROM / TO Extra
// Selection...", and CMatrixConnectCreateLayerDlg ("Layer Creation and
// related Matrix Connection Specification", the selection and the new
// layer, whose size the dialog may compute) for "Neuron Layer..." with the
// scheme Grouped. Every edit and radio click evaluates both cuts
// (EvaluateMatrixConnect) and shows the results; OK is refused with the
// reason until the connection is feasible.
//
// Child widgets are named by their control numbers: "edit1226",
// "radio1231", "text1241", "box1238", "check1369" and so on.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/structure/MatrixConnectRules.h"
#include "document/KelvanorDoc.h"

#include <QDialog>

#include <map>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

/// The form both dialogs share (see the file comment).
class CMatrixConnectDlgBase : public QDialog {
  Q_OBJECT

public:
  /// The last evaluation: the two groupings (with the new layer's size in
  /// auto-size mode) and the texts shown.
  const SMatrixEvaluation &Evaluation() const { return m_evaluation; }
  /// "Convolutional weights".
  bool Convolutional() const;

  /// The controls by number (null for an unknown number).
  QLineEdit *Edit(int id) const;
  QRadioButton *Radio(int id) const;
  QLabel *Text(int id) const;
  QGroupBox *Box(int id) const;
  QCheckBox *ConvolutionalBox() const { return m_convolutional; }

  /// Evaluates; closes with OK when the connection is feasible, otherwise
  /// shows the reason ("Invalid or inconsistent data") and stays open.
  void accept() override;

protected:
  /// A form over \p first and \p second (sizes and group sizes; both
  /// overlaps start as none) under \p title; \p connectText is text 1237.
  CMatrixConnectDlgBase(EMatrixDialog kind, const char *title, const SMatrixGrouping &first,
                        const SMatrixGrouping &second, bool autoSize, const char *connectText,
                        QWidget *parent);

private:
  /// One side's group box with its edits and radio buttons.
  QGroupBox *BuildSide(const std::string &caption, int boxId, int xId, int yId, int noOverlapId,
                       int overlapId, int overlapEditId, int resultId);
  /// Reads the controls, evaluates and shows the results.
  void Evaluate();
  SGroupingEntry EntryOf(int xId, int yId, int overlapId, int overlapEditId) const;

  EMatrixDialog m_kind;
  bool m_autoSize;
  SMatrixGrouping m_first;
  SMatrixGrouping m_second;
  SMatrixEvaluation m_evaluation;
  std::map<int, QWidget *> m_controls;
  QCheckBox *m_convolutional = nullptr;
};

/// "Matrix Connection Specification": the selection (\p first) and the
/// extra selection (\p second); \p connectFrom: "Connect FROM:", else
/// "Connect TO:".
class CMatrixConnectDlg : public CMatrixConnectDlgBase {
  Q_OBJECT

public:
  CMatrixConnectDlg(const SMatrixGrouping &first, const SMatrixGrouping &second, bool connectFrom,
                    QWidget *parent = nullptr);
};

/// "Layer Creation and related Matrix Connection Specification": the
/// selection (\p first) and the new layer (\p second); with \p autoSize the
/// layer's size follows the groupings.
class CMatrixConnectCreateLayerDlg : public CMatrixConnectDlgBase {
  Q_OBJECT

public:
  CMatrixConnectCreateLayerDlg(const SMatrixGrouping &first, const SMatrixGrouping &second,
                               bool autoSize, QWidget *parent = nullptr);
};

/// The dialog of "Matrix Connect FROM / TO Extra Selection..." for the
/// document: CMatrixConnectDlg over the query's grids, group sizes 1 x 1;
/// OK gives the groupings of both sides and the weight sharing.
CKelvanorDoc::MatrixConnectDialog MakeMatrixConnectDialog(QWidget *parent);
