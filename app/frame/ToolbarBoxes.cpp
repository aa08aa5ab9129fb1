//===- ToolbarBoxes.cpp - The teacher box and the script box --------------===//

#include "app/frame/ToolbarBoxes.h"

#include "core/Utilities.h"
#include "document/KelvanorDoc.h"
#include "scripting/StringHistory.h"
#include "training/TeacherManager.h"

#include <QComboBox>
#include <QSignalBlocker>

// Fills the tool bar's combo boxes from the teacher list, the script history and the document's
// relations, and carries the user's choice back. Teacher and script boxes are refilled when Update
// is called, whereas the relation box subscribes to the document and refills itself. Entries keep
// their source order, because a chosen row is used directly as an index into that source.
std::vector<std::string> TeacherBoxEntries(const CTeacherManager &manager) {
  return manager.GetTeacherNames();
}

std::vector<std::string> ScriptBoxEntries(const CStringHistory &history) {
  std::vector<std::string> names;
  for (int64_t i = 0; i < history.GetCount(); ++i)
    names.push_back(history.GetInfoAt(i));
  return names;
}

namespace {

/// The combo box as FillToolbarComboBox fills it.
struct SComboAdapter {
  QComboBox *box;
  void RemoveAllItems() { box->clear(); }
  void AddItem(const std::string &text) { box->addItem(QString::fromUtf8(text.c_str())); }
};

} // namespace

void FillToolbarBox(QComboBox *box, const std::vector<std::string> &texts, int index) {
  if (!box)
    return;
  // Filling is not a choice of the user.
  const QSignalBlocker blocker(box);
  SComboAdapter adapter{box};
  FillToolbarComboBox(texts, adapter);
  // With three entries, index 2 selects the last one, while 3 or -1 clears the selection.
  box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
  box->update();
}

void CTeacherBox::Update(const CTeacherManager &manager) {
  FillToolbarBox(m_box, TeacherBoxEntries(manager), manager.GetSelectedIndex());
}

void CTeacherBox::OnChange(CTeacherManager &manager) {
  if (!m_box)
    return;
  const int index = m_box->currentIndex();
  manager.LoadTeacherFile();
  // The row was picked from the list as shown, but the file has been read again since and may hold
  // fewer teachers, so the row is checked against the new count.
  if (index < 0 || size_t(index) >= manager.GetTeacherCount())
    return;
  manager.SetSelectedIndex(index);
  manager.SaveTeacherFile();
}

void CScriptBox::Update(const CStringHistory &history) {
  FillToolbarBox(m_box, ScriptBoxEntries(history), int(history.m_current));
}

void CScriptBox::OnChange(const CStringHistory &history, const ScriptSelector &select) {
  if (!m_box)
    return;
  const std::string path = history.GetAt(m_box->currentIndex());
  if (!path.empty() && select)
    select(path);
}

CRelationComboBox::CRelationComboBox(QComboBox *box, CKelvanorDoc &doc) : m_box(box), m_doc(doc) {
  if (!m_box)
    return;
  m_subscription = m_doc.RelationBox().Changes().Subscribe([this] { Refill(); });
  // The activated signal comes from user choices only, so setting the index in Refill does not
  // select a relation again.
  m_activated = QObject::connect(m_box, &QComboBox::activated, m_box,
                                 [this](int index) { m_doc.SelectRelation(index); });
  Refill();
}

CRelationComboBox::~CRelationComboBox() {
  if (!m_box)
    return;
  QObject::disconnect(m_activated);
  // The subscribed callback captures this object, so it must be removed here, and the document
  // must still exist at that point.
  m_doc.RelationBox().Changes().Unsubscribe(m_subscription);
}

void CRelationComboBox::Refill() {
  const CRelationBox &relations = m_doc.RelationBox();
  // The document's entries are numbered already.
  const QSignalBlocker blocker(m_box);
  m_box->clear();
  for (const std::string &entry : relations.GetEntries())
    m_box->addItem(QString::fromUtf8(entry.c_str()));
  const int index = relations.GetSelectedIndex();
  m_box->setCurrentIndex(index >= 0 && index < m_box->count() ? index : -1);
}
