//===- ScriptNetSettings.cpp - Script settings of training and the net stock ===//

#include "scripting/ScriptNetSettings.h"

#include "core/NetComparison.h"
#include "core/NetStock.h"
#include "core/NeuronNet.h"
#include "document/KelvanorDoc.h"
#include "scripting/ScriptEngine.h"
#include "training/NetErrorFunction.h"
#include "training/ScriptedElements.h"
#include "training/TeachRunState.h"

using namespace AngelScript;

namespace {

/// The limits of the shotgun's values: relative (percent) and absolute.
constexpr double kRelativeShotgunMax = 10000.0;
constexpr double kAbsoluteShotgunMax = 1000.0;
/// The limit of the comparison's deviation (percent).
constexpr double kMaxDeviationPercent = 10000.0;

/// Whether \p value lies in 0..\p max (false for NaN).
bool InRange(double value, double max) { return value >= 0.0 && value <= max; }

/// The limit of shotgun type \p type; 0 for an unknown type.
double ShotgunMax(int32_t type) {
  switch (type) {
  case SHOTGUN_PERCENTAGED:
    return kRelativeShotgunMax;
  case SHOTGUN_ABSOLUTE:
    return kAbsoluteShotgunMax;
  default:
    return 0.0;
  }
}

// Resolves the stock through the document of the calling script. The result is null when no
// script's document is calling or when the document has no stock, so callers test the pointer
// before use. Functions that also need the document itself look both up on their own.
CNetStock *CallingStock() {
  CKelvanorDoc *document = CScriptEngine::GetCallingDocument();
  return document ? document->GetNetStock() : nullptr;
}

/// A teach run writes into the stock while it captures the best net.
bool IsStockInUse(CKelvanorDoc &document) {
  // Both conditions count. Capturing may be switched on while no run is active, and a run without
  // capturing puts no best net into the stock; in either case the stock may be loaded or cleared.
  return document.IsCaptureBestNetOn() && IsTeachRunning();
}

} // namespace

//===----------------------------------------------------------------------===//
// Net error function, shotgun, comparison
//===----------------------------------------------------------------------===//

bool ScriptConfigureNetErrorFunction(int32_t summation, int32_t function, const double *threshold,
                                     const bool *useNormalized) {
  IScriptedElementsPort &scripted = GetScriptedElementsPort();
  // The two user kinds are the only ones that depend on something outside the call: each needs its
  // scripted function bound. With a summand function bound but no net error function, PATT_SUM_USR
  // together with NET_ERR_USR is refused as a whole.
  bool accepted = summation != PATT_SUM_USR || scripted.HasSummandFunction();
  if (function == NET_ERR_USR)
    accepted = accepted && scripted.HasNetErrorFunction();
  if (!accepted)
    return false;
  // Other values than the kinds' are stored as they come.
  CNetErrorFunction &settings = GetNetErrorFunction();
  // The stores start only after both checks have passed, so a refused call leaves all four
  // settings as they were. A new check belongs above this line.
  settings.m_summandKind.store(summation);
  settings.m_netErrorFunc.store(function);
  // Null means that the script called a form without this argument, and the value set earlier
  // stays. The same holds for useNormalized below.
  if (threshold)
    settings.m_threshold.store(*threshold);
  if (useNormalized)
    settings.m_useNormalized.store(*useNormalized);
  return true;
}

// Each shotgun type keeps a range of its own, so setting one does not touch the other, and the
// type in use is not switched here; ScriptSelectShotgun does that. For example, 2500 is accepted
// for SHOTGUN_PERCENTAGED (limit 10000) but refused for SHOTGUN_ABSOLUTE (limit 1000), where
// absoluteRange keeps its old value.
bool ScriptConfigureShotgunHomogeneous(int32_t type, double maxPerShot) {
  if (!InRange(maxPerShot, ShotgunMax(type)))
    return false;
  if (type == SHOTGUN_PERCENTAGED)
    g_shotgunSettings.percentageRange = maxPerShot;
  else
    g_shotgunSettings.absoluteRange = maxPerShot;
  return true;
}

bool ScriptConfigureShotgunGaussian(int32_t type, double stdDev, double centerValue) {
  const double max = ShotgunMax(type);
  // Both values are checked before either is written, so sigma and mean change together or not at
  // all. For the absolute type, a deviation of 50 with a centre of 1200 returns false and leaves
  // the stored deviation alone. A NaN in either argument fails its comparison and is refused too.
  if (!InRange(stdDev, max) || !InRange(centerValue, max))
    return false;
  if (type == SHOTGUN_PERCENTAGED) {
    g_shotgunSettings.percentageSigma = stdDev;
    g_shotgunSettings.percentageMean = centerValue;
  } else {
    g_shotgunSettings.absoluteSigma = stdDev;
    g_shotgunSettings.absoluteMean = centerValue;
  }
  return true;
}

bool ScriptSelectShotgun(int32_t distribution, int32_t type) {
  // The unsigned casts cover both bounds with one comparison: -1 becomes 4294967295, which is
  // greater than 1, and is refused like 2. Both arguments are tested first, so a bad type cannot
  // leave a new distribution behind.
  if (uint32_t(distribution) > 1 || uint32_t(type) > 1)
    return false;
  g_shotgunSettings.distribution = distribution;
  g_shotgunSettings.type = type;
  return true;
}

int32_t ScriptGetNetComparisonMethod(double *maxDevPercent) {
  const CNetComparison &comparison = GetNetComparison();
  // The deviation is optional so that one function can serve both script overloads; the method is
  // the return value in either case.
  if (maxDevPercent)
    *maxDevPercent = comparison.m_maxDeviationPercent;
  return comparison.m_method;
}

void ScriptSetNetComparisonMethod(int32_t method, const double *maxDevPercent) {
  CNetComparison &comparison = GetNetComparison();
  // The method is stored before the deviation is looked at, and independently of it. A call with
  // method 1 and a deviation of 20000 therefore still switches to method 1, while the earlier
  // deviation stays in force.
  comparison.m_method = method;
  // A deviation outside its range is ignored without notice.
  if (maxDevPercent && InRange(*maxDevPercent, kMaxDeviationPercent))
    comparison.m_maxDeviationPercent = *maxDevPercent;
}

//===----------------------------------------------------------------------===//
// The net stock
//===----------------------------------------------------------------------===//

bool ScriptGetCaptureBestNetOnStock() {
  CKelvanorDoc *document = CScriptEngine::GetCallingDocument();
  // The result is false both when capturing is off and when there is no calling document; a script
  // cannot tell the two apart.
  return document && document->IsCaptureBestNetOn();
}

void ScriptSetCaptureBestNetOnStock(bool capture) {
  // Without a calling document the call has no effect, and as the function returns nothing, the
  // script is not told.
  if (CKelvanorDoc *document = CScriptEngine::GetCallingDocument())
    document->SetCaptureBestNet(capture);
}

uint32_t ScriptCaptureNetOnStock(const std::string *name, const std::string *documentation) {
  CKelvanorDoc *document = CScriptEngine::GetCallingDocument();
  if (!document)
    return 0;
  // The name decides for both strings: documentation is dereferenced whenever name is given.
  // Callers pass both pointers or neither, as CaptureNamed and CaptureDefault do.
  const int slot = name ? document->CaptureNetOnStock(*name, *documentation)
                        : document->CaptureNetOnStockDefault(kScriptCaptureName);
  // A negative slot means failure and becomes 0, which is free for this because script slots start
  // at 1: stock slot 0 is returned as 1, stock slot 4 as 5.
  return slot < 0 ? 0 : uint32_t(slot) + 1;
}

bool ScriptReplaceNetOnStock(uint32_t slot, const std::string *name,
                             const std::string *documentation) {
  CKelvanorDoc *document = CScriptEngine::GetCallingDocument();
  // Refusing 0 keeps the subtraction below from wrapping round, and the upper limit keeps the
  // result within int: slot 2147483647 gives index 2147483646, while 4294967295 is refused. The
  // number of entries in the stock is not compared here; the document's answer to the index is
  // passed on.
  if (!document || slot == 0 || slot > uint32_t(INT32_MAX))
    return false;
  const int index = int(slot - 1);
  return name ? document->ReplaceNetOnStock(index, *name, *documentation)
              : document->ReplaceNetOnStockDefault(index, kScriptCaptureName);
}

bool ScriptSaveStock(const std::string &fileName) {
  CNetStock *stock = CallingStock();
  // Unlike loading and clearing, saving does not ask whether a teach run is capturing into the
  // stock. False covers a missing document or stock as well as a failed save.
  return stock && stock->SaveToFile(fileName);
}

bool ScriptLoadStock(const std::string &fileName) {
  CKelvanorDoc *document = CScriptEngine::GetCallingDocument();
  CNetStock *stock = document ? document->GetNetStock() : nullptr;
  // The order of the two tests matters: a stock can only have come from a document, so once stock
  // is known to be non-null, dereferencing document is valid.
  if (!stock || IsStockInUse(*document))
    return false;
  return stock->LoadFromFile(fileName);
}

bool ScriptClearStock() {
  CKelvanorDoc *document = CScriptEngine::GetCallingDocument();
  CNetStock *stock = document ? document->GetNetStock() : nullptr;
  // The same guard as in ScriptLoadStock. False means that nothing was cleared; true is returned
  // even when the stock held no entries before.
  if (!stock || IsStockInUse(*document))
    return false;
  stock->Clear();
  return true;
}

uint32_t ScriptGetLastTeacherAutoCaptureStockSlot() {
  CKelvanorDoc *document = CScriptEngine::GetCallingDocument();
  // The remembered slot counts only while capturing is on. With capturing off the script gets 0
  // even if g_teachCaptureSlot still holds a slot.
  if (!document || !document->IsCaptureBestNetOn())
    return 0;
  // The shared value is loaded once into a local, so the sign test and the conversion work on the
  // same number even if it is changed in between.
  const int32_t slot = g_teachCaptureSlot.load();
  return slot < 0 ? 0 : uint32_t(slot) + 1;
}

uint32_t ScriptGetStockSize() {
  CNetStock *stock = CallingStock();
  // A result of 0 stands for an empty stock and for a missing one alike.
  return stock ? uint32_t(stock->GetCount()) : 0;
}

//===----------------------------------------------------------------------===//
// Registration
//===----------------------------------------------------------------------===//

namespace {

// The overloads as the engine calls them.

bool ConfigureErrors(int32_t summation, int32_t function) {
  return ScriptConfigureNetErrorFunction(summation, function, nullptr, nullptr);
}
bool ConfigureErrorsNormalized(int32_t summation, int32_t function, bool useNormalized) {
  // The address of the parameter is valid only during this call. That is enough, since the value
  // is copied into the settings before the function returns; it must not be kept as a pointer.
  return ScriptConfigureNetErrorFunction(summation, function, nullptr, &useNormalized);
}
bool ConfigureErrorsThreshold(int32_t summation, int32_t function, double threshold) {
  return ScriptConfigureNetErrorFunction(summation, function, &threshold, nullptr);
}
bool ConfigureErrorsBoth(int32_t summation, int32_t function, double threshold,
                         bool useNormalized) {
  return ScriptConfigureNetErrorFunction(summation, function, &threshold, &useNormalized);
}
int32_t GetComparison() { return ScriptGetNetComparisonMethod(nullptr); }
// The script's "double &out" parameter arrives as a C++ reference, so its address is never null
// and the deviation is written on each call.
int32_t GetComparisonDeviation(double &maxDevPercent) {
  return ScriptGetNetComparisonMethod(&maxDevPercent);
}
void SetComparison(int32_t method) { ScriptSetNetComparisonMethod(method, nullptr); }
void SetComparisonDeviation(int32_t method, double maxDevPercent) {
  ScriptSetNetComparisonMethod(method, &maxDevPercent);
}
uint32_t CaptureDefault() { return ScriptCaptureNetOnStock(nullptr, nullptr); }
uint32_t CaptureNamed(const std::string &name, const std::string &documentation) {
  return ScriptCaptureNetOnStock(&name, &documentation);
}
bool ReplaceDefault(uint32_t slot) { return ScriptReplaceNetOnStock(slot, nullptr, nullptr); }
bool ReplaceNamed(uint32_t slot, const std::string &name, const std::string &documentation) {
  return ScriptReplaceNetOnStock(slot, &name, &documentation);
}

} // namespace

void RegisterScriptNetSettings(CScriptRegistrar &registrar, EScriptApiStage stage) {
  // The function may be called for several registration stages and binds in the functions stage
  // only. The enum types named in the declarations below must be known to the engine by then, or
  // it cannot parse them.
  if (stage != EScriptApiStage::functions)
    return;
  auto bind = [&](int code, const asSFuncPtr &function) {
    registrar.BindApiFunction(code, function);
  };
  // AngelScript cannot compare a declaration with the native function behind it, so both must be
  // kept in step by hand. The script enums arrive as int32_t, and the order of parameters has to
  // agree.
  bind(ScriptApiCode("bool ConfigureNetErrorFunction(EPattErrSummation pattSummationFunction, "
                     "ENetErrFunc netErrFunction)"),
       asFUNCTION(ConfigureErrors));
  bind(ScriptApiCode("bool ConfigureNetErrorFunction(EPattErrSummation pattSummationFunction, "
                     "ENetErrFunc netErrFunction, bool useNormalizedValues)"),
       asFUNCTION(ConfigureErrorsNormalized));
  // This form and the previous one differ only in the type of the third argument: a bool sets the
  // normalised flag, a double the threshold. Exchanging the two functions would still register but
  // would read the argument as the wrong type.
  bind(ScriptApiCode("bool ConfigureNetErrorFunction(EPattErrSummation pattSummationFunction, "
                     "ENetErrFunc netErrFunction, double binaryThreshold)"),
       asFUNCTION(ConfigureErrorsThreshold));
  bind(ScriptApiCode("bool ConfigureNetErrorFunction(EPattErrSummation pattSummationFunction, "
                     "ENetErrFunc netErrFunction, double binaryThreshold, bool "
                     "useNormalizedValues)"),
       asFUNCTION(ConfigureErrorsBoth));
  // Functions without optional pointer parameters need no adapter and are bound directly.
  bind(ScriptApiCode("bool ConfigureShotgunHomogeneous(EShotgunType type, double maxPerShot)"),
       asFUNCTION(ScriptConfigureShotgunHomogeneous));
  bind(ScriptApiCode(
           "bool ConfigureShotgunGaussian(EShotgunType type, double stdDev, double centerValue)"),
       asFUNCTION(ScriptConfigureShotgunGaussian));
  bind(ScriptApiCode("bool SelectShotgun(EShotgunDistribution distribution, EShotgunType type)"),
       asFUNCTION(ScriptSelectShotgun));
  bind(ScriptApiCode("bool GetCaptureBestNetOnStock()"), asFUNCTION(ScriptGetCaptureBestNetOnStock));
  bind(ScriptApiCode("void SetCaptureBestNetOnStock(bool capture)"),
       asFUNCTION(ScriptSetCaptureBestNetOnStock));
  bind(ScriptApiCode("uint CaptureNetOnStock()"), asFUNCTION(CaptureDefault));
  bind(ScriptApiCode(
           "uint CaptureNetOnStock(const string &in name, const string &in documentation)"),
       asFUNCTION(CaptureNamed));
  bind(ScriptApiCode("bool ReplaceNetOnStock(uint slot)"), asFUNCTION(ReplaceDefault));
  bind(ScriptApiCode("bool ReplaceNetOnStock(uint slot, const string &in name, const string &in "
                     "documentation)"),
       asFUNCTION(ReplaceNamed));
  bind(ScriptApiCode("bool SaveStock(const string &in fileName)"), asFUNCTION(ScriptSaveStock));
  bind(ScriptApiCode("bool LoadStock(const string &in fileName)"), asFUNCTION(ScriptLoadStock));
  bind(ScriptApiCode("bool ClearStock()"), asFUNCTION(ScriptClearStock));
  bind(ScriptApiCode("uint GetLastTeacherAutoCaptureStockSlot()"),
       asFUNCTION(ScriptGetLastTeacherAutoCaptureStockSlot));
  bind(ScriptApiCode("uint GetStockSize()"), asFUNCTION(ScriptGetStockSize));
  bind(ScriptApiCode("ENetComparisonMethod GetNetComparisonMethod()"), asFUNCTION(GetComparison));
  bind(ScriptApiCode("ENetComparisonMethod GetNetComparisonMethod(double &out maxDevPercent)"),
       asFUNCTION(GetComparisonDeviation));
  bind(ScriptApiCode("void SetNetComparisonMethod(ENetComparisonMethod method)"),
       asFUNCTION(SetComparison));
  bind(ScriptApiCode(
           "void SetNetComparisonMethod(ENetComparisonMethod method, double maxDevPercent)"),
       asFUNCTION(SetComparisonDeviation));
}
