//===- ToolbarBoxes.h - The teacher box and the script box ------*- C++ -*-===//
//
// The behaviour of the three combo boxes of the main window's tool bar: the
// teacher box lists the teacher manager's teachers and chooses the selected
// one; the script box lists the recently run scripts and makes the chosen one
// the current script (it does not run it; "Execute Selected Script" does);
// the relation box mirrors the document's relation box (its registered
// relations after "Full Net") and chooses the current relation, whose sub-net
// pre-training teaches. The enabled states of the boxes are the main
// window's command states. Each box is given to its class as a QComboBox*;
// with no box every operation does nothing. Repeated texts are numbered
// (" (2)", " (3)", ...).
//
//===----------------------------------------------------------------------===//
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QMetaObject>

class CKelvanorDoc;
class CStringHistory;
class CTeacherManager;
class QComboBox;

/// The texts of the teacher box: each teacher's name, in list order.
std::vector<std::string> TeacherBoxEntries(const CTeacherManager &manager);
/// The texts of the script box: each recent script's file name.
std::vector<std::string> ScriptBoxEntries(const CStringHistory &history);
/// Fills \p box with \p texts, repeated texts numbered, and selects
/// \p index (-1: none). Nothing without a box.
void FillToolbarBox(QComboBox *box, const std::vector<std::string> &texts, int index);

/// The teacher box (command 32999).
class CTeacherBox {
public:
  explicit CTeacherBox(QComboBox *box) : m_box(box) {}

  /// Lists the teachers of \p manager and selects its selected teacher.
  void Update(const CTeacherManager &manager);
  /// The user chose an entry: the teacher file is read again and, when the
  /// entry names a teacher, that teacher becomes the selected one and the
  /// file is saved to its default place.
  void OnChange(CTeacherManager &manager);

private:
  QComboBox *m_box;
};

/// Makes a script file the current script.
using ScriptSelector = std::function<void(const std::string &path)>;

/// The script box (command 33016).
class CScriptBox {
public:
  explicit CScriptBox(QComboBox *box) : m_box(box) {}

  /// Lists the scripts of \p history and selects its current entry.
  void Update(const CStringHistory &history);
  /// The user chose an entry: its path, when not empty, goes to \p select.
  void OnChange(const CStringHistory &history, const ScriptSelector &select);

private:
  QComboBox *m_box;
};

/// The relation box (command 32989).
class CRelationComboBox {
public:
  /// Mirrors \p doc's relation box in \p box from now on; a choice in the
  /// box chooses the document's current relation.
  CRelationComboBox(QComboBox *box, CKelvanorDoc &doc);
  ~CRelationComboBox();
  CRelationComboBox(const CRelationComboBox &) = delete;
  CRelationComboBox &operator=(const CRelationComboBox &) = delete;

  /// Shows the document's entries and chosen entry.
  void Refill();

private:
  QComboBox *m_box;
  CKelvanorDoc &m_doc;
  size_t m_subscription = 0;
  QMetaObject::Connection m_activated;
};
