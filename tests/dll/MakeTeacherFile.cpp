//===- MakeTeacherFile.cpp - A teacher file for the library's host tests ---===//
//
// Writes a teacher file that holds the default RPROP teacher with a target
// net error, so that a host test can teach until _KV_TeachStep reports the
// target: make_teacher_file PATH TARGET.
//
//===----------------------------------------------------------------------===//

#include "training/TeacherManager.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_teacher_file PATH TARGET\n");
    return 2;
  }
  CTeacherManager manager;
  manager.LoadTeacherFileAt(std::string()); // the default list: one RPROP teacher
  manager.GetTeacher(0)->m_targetNetError = std::strtod(argv[2], nullptr);
  return manager.SaveTeacherFile(argv[1]) ? 0 : 1;
}
