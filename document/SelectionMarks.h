//===- SelectionMarks.h - Setting selected marks -----------------*- C++ -*-===//
//
// The document's selection operations set the elements' selected marks and
// collect every element whose mark changed, as the views' redraw hint. These
// helpers are shared by the document's sources that select.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/GraphObj.h"
#include "core/Group.h"
#include "core/Neuron.h"

#include <vector>

/// Sets the selected mark of \p element to \p on; appends it to \p changed
/// when the mark changed. Answers whether it did.
inline bool SetSelectedMark(CGraphObj *element, bool on, CGraphObjList &changed) {
  if (element->m_selected == on)
    return false;
  element->m_selected = on;
  changed.push_back(element);
  return true;
}

/// The member neurons (all nesting levels) of \p group.
inline std::vector<CNeuron *> MemberNeuronsOf(CGroup *group) {
  CGraphObjList members;
  group->CollectElements(members);
  std::vector<CNeuron *> neurons;
  for (CGraphObj *member : members)
    if (auto *neuron = dynamic_cast<CNeuron *>(member))
      neurons.push_back(neuron);
  return neurons;
}
