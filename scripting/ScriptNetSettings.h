//===- ScriptNetSettings.h - Script settings of training and the net stock -*- C++ -*-===//
//
// Script API functions that change process-wide training settings and work
// on the net stock, on the script thread without posting a command: the net
// error function (with the scripted user kinds), the shotgun, the
// comparison that decides when a net is better than the best one kept, and
// the stock of the document (captures, replacements, stock files).
//
// Refused settings change nothing and return false; nothing is reported to
// the script engine. Stock slots are numbered from 1 here and from 0 in the
// stock. A capture or replacement copies the net between two steps of a
// teach run that may be going on (CKelvanorDoc::CopyNetBetweenSteps).
// LoadStock and ClearStock refuse while a teach run that captures the best
// net into the stock is active.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "scripting/ScriptRegistrar.h"

#include <cstdint>
#include <string>

/// The name prefix of the script's default captures ("Script capture 3"),
/// and the name of a default replacement.
inline constexpr const char *kScriptCaptureName = "Script capture";

/// The four forms of ConfigureNetErrorFunction: \p summation and \p function
/// are stored when the scripted kinds they name have their scripted
/// functions bound (the scripted-elements port), then \p threshold and
/// \p useNormalized where given (null: kept).
bool ScriptConfigureNetErrorFunction(int32_t summation, int32_t function, const double *threshold,
                                     const bool *useNormalized);
/// The uniform maximum per shot of \p type: 0..10000 (percent) for the
/// relative type, 0..1000 for the absolute one.
bool ScriptConfigureShotgunHomogeneous(int32_t type, double maxPerShot);
/// The Gaussian deviation and centre of \p type, both in its range.
bool ScriptConfigureShotgunGaussian(int32_t type, double stdDev, double centerValue);
/// Distribution and type, each 0 or 1.
bool ScriptSelectShotgun(int32_t distribution, int32_t type);
int32_t ScriptGetNetComparisonMethod(double *maxDevPercent);
/// The method; the deviation only when it lies in 0..10000 (null: kept).
void ScriptSetNetComparisonMethod(int32_t method, const double *maxDevPercent);
bool ScriptGetCaptureBestNetOnStock();
void ScriptSetCaptureBestNetOnStock(bool capture);
/// The new entry's slot + 1 (0 on failure); default name and documentation
/// without \p name.
uint32_t ScriptCaptureNetOnStock(const std::string *name, const std::string *documentation);
/// Replaces entry \p slot (from 1; 0 is refused); default name and
/// documentation without \p name.
bool ScriptReplaceNetOnStock(uint32_t slot, const std::string *name,
                             const std::string *documentation);
bool ScriptSaveStock(const std::string &fileName);
bool ScriptLoadStock(const std::string &fileName);
bool ScriptClearStock();
/// The slot of the teach run's last automatic capture + 1 while capturing
/// the best net is on; 0 otherwise or without one.
uint32_t ScriptGetLastTeacherAutoCaptureStockSlot();
uint32_t ScriptGetStockSize();

/// The part of the script API that binds the functions above.
void RegisterScriptNetSettings(CScriptRegistrar &registrar, EScriptApiStage stage);
