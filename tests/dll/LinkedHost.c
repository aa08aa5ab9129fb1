/*===- LinkedHost.c - A host linked with -lKelvanorDll64 -------------------===*\
 *
 * Built against the installed header and library through pkg-config (see
 * check_library.sh): the library starts when the program starts and shuts
 * down when it exits.
 *
\*===----------------------------------------------------------------------===*/
#include <KelvanorDll.h>

#include <stdio.h>
#include <string.h>

int main(void) {
  char version[80];
  if (_KV_GetVersionInfo(version, 79) != 0 || strncmp(version, "Kelvanor Dll ", 13) != 0)
    return 1;
  _KV_AddInput(0, 0, "x");
  _KV_AddOutput(0, 120, "y");
  if (_KV_SelectInput(0, 0) != 0)
    return 2;
  _KV_ExtraSelection();
  if (_KV_SelectOutput(0, 0) != 0)
    return 3;
  _KV_ConnectFromExtra();
  if (_KV_ApplyInputAct(0, 1.0) != 0)
    return 4;
  _KV_ThinkStep();
  double y = 0.0;
  if (_KV_GetOutputAct(0, &y) != 0 || y <= 0.5 || y >= 1.0) /* logistic(3 * 0.5) */
    return 5;
  printf("%s: y = %.6f\n", version, y);
  return 0;
}
