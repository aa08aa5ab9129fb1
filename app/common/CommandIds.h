//===- CommandIds.h - Command numbers of the main window --------*- C++ -*-===//
//
// The command numbers of the main window's menu bar, accelerators and tool
// bars. A command is found as a QAction through CMainFrame::Action(id); the
// numbers are the ones stored files, scripts and the help contexts rely on,
// so they never change.
//
//===----------------------------------------------------------------------===//
#pragma once

namespace cmd {

// Tool bar customisation ("Customize...") and status pane of the prompts.
inline constexpr int kCustomize = 126;

// File.
inline constexpr int kFileNew = 57600;
// The File numbers have holes: 57602, 57605 and 57608 belong to no constant here, so adding 1 to a
// command does not reliably give the next one.
inline constexpr int kFileOpen = 57601;
inline constexpr int kFileSave = 57603;
inline constexpr int kFileSaveAs = 57604;
inline constexpr int kFilePrintSetup = 57606;
inline constexpr int kFilePrint = 57607;
inline constexpr int kFilePrintPreview = 57609;
// Numbers 57617 to 57633 are assigned to no constant in this header, and kAllCommands lists 57616
// alone. Code that walks the array therefore meets one entry here, not a run of them.
inline constexpr int kFileMruFirst = 57616;
inline constexpr int kAppExit = 57665;
// Every command number except kCustomize is above 32767 and does not fit a signed 16-bit field:
// 32899 kept in an int16_t would read back as -32637. An unsigned 16-bit field holds them all, the
// largest being 59393.
inline constexpr int kAddNetToCurrentNet = 32899;
inline constexpr int kExport = 32870;
// In both password pairs the remove command is the set command plus 1, but the file pair (32974,
// 32975) has higher numbers than the default pair (32972, 32973) listed after it.
inline constexpr int kSetFilePassword = 32974;
inline constexpr int kRemoveFilePassword = 32975;
inline constexpr int kSetDefaultPassword = 32972;
inline constexpr int kRemoveDefaultPassword = 32973;
inline constexpr int kCsvSeparatorSettings = 32959;
// The number says nothing about the menu: 33010 lies between kAutoArrangeProxyPorts (33009) and
// kAddToExtraSelectedGroup (33011), which are both Edit commands.
inline constexpr int kResetToDefaultSettings = 33010;

// Edit.
inline constexpr int kEditUndo = 57643;
inline constexpr int kEditRedo = 57644;
inline constexpr int kSetUndoBufferSize = 32869;
// Copy, cut, paste, select all, undo and redo lie between 57634 and 57644, but kEditDelete is
// 32774. A range test for the basic edit commands would miss it.
inline constexpr int kEditCopy = 57634;
inline constexpr int kEditCut = 57635;
inline constexpr int kEditPaste = 57637;
inline constexpr int kPasteActivations = 32828;
// It is listed in kAllCommands like the menu commands, so the shortcut has a QAction to trigger
// although no menu shows it.
inline constexpr int kAltC = 32826; ///< Alt+C in the accelerators, no menu item.
inline constexpr int kEditDelete = 32774;
inline constexpr int kEditSelectAll = 57642;
inline constexpr int kSelectRoundRobinLinks = 32829;
inline constexpr int kSelectOutputLinks = 32845;
inline constexpr int kSelectInputLinks = 32846;
// Destinations come before sources here, yet their numbers run the other way (32916, then 32915).
// The output and input link commands above ascend, so one offset cannot serve both pairs.
inline constexpr int kSelectDestinations = 32916;
inline constexpr int kSelectSources = 32915;
inline constexpr int kSelectNext = 32917;
inline constexpr int kSelectPrevious = 32918;
inline constexpr int kTraceSelectionDown = 32919;
inline constexpr int kTraceSelectionUp = 32920;
inline constexpr int kSelectLinksFromExtra = 32847;
inline constexpr int kSelectLinksToExtra = 32848;
// The two directions are 2 apart, with 32874 unassigned, and the thresholds command sits below
// both at 32872. Derive none of the three from another.
inline constexpr int kLinkAutoSelectFromExtra = 32873;
inline constexpr int kLinkAutoSelectToExtra = 32875;
inline constexpr int kLinkAutoSelectThresholds = 32872;
inline constexpr int kNeuronAutoSelect = 32825;
inline constexpr int kNeuronAutoSelectThresholds = 32824;
// This and kSelectRelationNeurons are separate numbers with separate entries in kAllCommands.
// Enabling or disabling the QAction of one does not affect the other, so both need updating.
inline constexpr int kSelectRelationNeuronsMenu = 33081;
inline constexpr int kSelectRelationNeurons = 32991; ///< Tool bar "Operate" only.
inline constexpr int kSelectRelationSubNet = 32993;
inline constexpr int kSelectRelationHeads = 32996;
inline constexpr int kSelectRelationTails = 32997;
inline constexpr int kSelectConvolutions = 33001;
// The extra selection commands occupy two ranges: apply and clear are 32784 and 32785, while add,
// remove and select are 32924 to 32926.
inline constexpr int kApplyExtraSelection = 32784;
inline constexpr int kAddToExtraSelection = 32924;
inline constexpr int kRemoveFromExtraSelection = 32925;
inline constexpr int kSelectExtraSelection = 32926;
inline constexpr int kClearExtraSelection = 32785;
inline constexpr int kConnectFromExtra = 32786;
inline constexpr int kConnectToExtra = 32787;
// Here the "to" command has the lower number (32822), whereas in the plain, one-to-one and matrix
// pairs "to" is "from" plus 1. Code computing the direction from an offset would swap the two for
// random connections.
inline constexpr int kRandomConnectFromExtra = 32823;
inline constexpr int kRandomConnectToExtra = 32822;
inline constexpr int kOneToOneConnectFromExtra = 32910;
inline constexpr int kOneToOneConnectToExtra = 32911;
inline constexpr int kMatrixConnectFromExtra = 32912;
inline constexpr int kMatrixConnectToExtra = 32913;
inline constexpr int kInterconnectLayersDown = 32957;
inline constexpr int kEstablishConvolution = 33003;
inline constexpr int kRemoveConvolution = 33004;
inline constexpr int kAlignVertically = 32788;
inline constexpr int kAlignHorizontally = 32789;
// The order is reversed against the align pair: vertical is 32788 and horizontal 32789 there, but
// equal spacing has vertical at 32793 and horizontal at 32792.
inline constexpr int kEqualSpacesVertical = 32793;
inline constexpr int kEqualSpacesHorizontal = 32792;
inline constexpr int kSnapSelectionToGrid = 32799;
inline constexpr int kProperties = 32794;
inline constexpr int kDefaultProperties = 32795;
inline constexpr int kLockCoreProperties = 32810;
inline constexpr int kUnlockCoreProperties = 32811;
inline constexpr int kNeuronAutoNaming = 32903;
inline constexpr int kGroupElements = 32965;
inline constexpr int kAddToExtraSelectedGroup = 33011;
// Uncollapse precedes collapse, both in this list and by number (32966, 32967). Grouping is 32965
// and ungrouping 32969, with 32968 assigned to nothing here.
inline constexpr int kUncollapseGroups = 32966;
inline constexpr int kCollapseGroups = 32967;
inline constexpr int kUngroupElements = 32969;
inline constexpr int kSelectGroupMembers = 32971;
inline constexpr int kEditOwningGroups = 32998;
inline constexpr int kAutoArrangeProxyPorts = 33009;
inline constexpr int kEditCurrentGroupRelation = 33000;
inline constexpr int kConfigureMultiThreading = 32978;

// View.
inline constexpr int kLookWindows2000 = 33127;
inline constexpr int kLookOfficeXP = 33128;
inline constexpr int kLookWindowsXP = 33129;
inline constexpr int kLookOffice2003 = 33130;
inline constexpr int kLookVS2005 = 33131;
inline constexpr int kLookOffice2007Blue = 33132;
inline constexpr int kLookOffice2007Black = 33133;
inline constexpr int kLookOffice2007Silver = 33134;
inline constexpr int kLookOffice2007Aqua = 33135;
// It lies between kLookFirst and kLookLast, so a range check accepts it although no menu item
// offers it.
inline constexpr int kLookOffice2007 = 33136; ///< No menu item.
inline constexpr int kLookVS2008 = 33137;
inline constexpr int kLookWindows7 = 33138;
// An alias of kLookWindows2000, as kLookLast is of kLookWindows7. Both bounds are inclusive, and
// id minus kLookFirst gives a zero-based index: kLookOffice2007Blue yields 33132 - 33127 = 5. The
// aliases are left out of kAllCommands, where they would repeat two numbers.
inline constexpr int kLookFirst = 33127;
// The range holds 33138 - 33127 + 1 = 12 numbers, each named above. A look added at the end needs
// this bound raised, and only 33139 and 33140 are free before kCppCodeConfiguration at 33141.
inline constexpr int kLookLast = 33138;
inline constexpr int kZoomIn = 32775;
inline constexpr int kZoomOut = 32776;
inline constexpr int kZoomOneToOne = 32777;
inline constexpr int kCenter = 32778;
inline constexpr int kZoomRect = 32779;
// Not part of the run 32775 to 32779 that holds the other zoom commands and kCenter.
inline constexpr int kZoomFit = 32790;
inline constexpr int kStandardSelectionMode = 32780;
inline constexpr int kShowLinks = 32804;
inline constexpr int kShowSpikes = 32831;
inline constexpr int kShowFireIndicators = 32867;
inline constexpr int kShowWinner = 32888;
inline constexpr int kLinksInForeground = 32783;
inline constexpr int kShowLayerInfo = 32865;
inline constexpr int kUseDisplayCache = 32842;
inline constexpr int kBlackBackground = 32843;
inline constexpr int kShowGrid = 32796;
inline constexpr int kSetGridWidth = 32797;
inline constexpr int kSnapToGrid = 32798;
inline constexpr int kMoveWindow = 32803;
inline constexpr int kAdjustPrecision = 32980;
inline constexpr int kUpdateViewDuringTeach = 32821;
inline constexpr int kUpdateViewDuringThink = 32878;
// This and kStatusBar (59393) are the two highest numbers in the header, far from the other tool
// bar commands, which start at 32904.
inline constexpr int kToolbarsAndDockingWindows = 59392;
inline constexpr int kDockAndShowAllToolbars = 32908;
inline constexpr int kStatusBar = 59393;
// The five toggles are not consecutive: 32904, 32905, 32909, 32906 and 33014. The number 32908 in
// their midst is kDockAndShowAllToolbars, so a tool bar index cannot be added to this constant.
inline constexpr int kToggleToolbarBasicEdit = 32904;
inline constexpr int kToggleToolbarView = 32905;
inline constexpr int kToggleToolbarConnect = 32909;
inline constexpr int kToggleToolbarOperate = 32906;
inline constexpr int kToggleToolbarScripting = 33014;

// Insert.
inline constexpr int kNewNeurons = 32772;
inline constexpr int kNeuronMatrix = 33006;
inline constexpr int kNeuronLayer = 33007;
inline constexpr int kDecayNeurons = 32927;
inline constexpr int kDelayNeurons = 32928;
inline constexpr int kDifferentialNeuron = 32929;
inline constexpr int kIntegratorNeurons = 32960;
inline constexpr int kLstmBlock = 33018;
// These two belong to Insert and are easily confused with kSelectOutputLinks (32845) and
// kSelectInputLinks (32846), which belong to Edit.
inline constexpr int kOutputLinks = 32781;
inline constexpr int kInputLinks = 32782;

// Teach.
inline constexpr int kLessonEditor = 32835;
inline constexpr int kTeacherManager = 32808;
inline constexpr int kNetErrorViewer = 32820;
inline constexpr int kPatternErrorViewer = 32902;
inline constexpr int kResetNetErrorViewer = 32809;
inline constexpr int kConfigureNetErrorFunction = 32945;
inline constexpr int kEvaluateNetError = 32812;
inline constexpr int kTeachStep = 32819;
inline constexpr int kStartTeacher = 32816;
// Pre-training has its own step and start numbers but no stop or abort number; the only ones in
// this header are kStopTeacher and kAbortTeacher.
inline constexpr int kPreTrainingTeachStep = 32985;
inline constexpr int kStartPreTrainingTeacher = 32983;
inline constexpr int kStopTeacher = 32817;
inline constexpr int kAbortTeacher = 32818;
inline constexpr int kSetTeachSpeed = 32849;
// Its number falls between kStockManager (32954) and kCaptureNetOnStock (32956), although it is
// grouped with the Teach commands.
inline constexpr int kCaptureBestNetOnStock = 32955;

// Net.
inline constexpr int kAnalyseNet = 32800;
inline constexpr int kRandomizeNet = 32834;
inline constexpr int kShotgun = 32948;
inline constexpr int kConfigureShotgun = 32950;
inline constexpr int kResetNet = 32830;
inline constexpr int kThinkStep = 32802;
// Start and stop are adjacent, but the single step is 32802. Unlike the teacher, thinking has no
// abort number here.
inline constexpr int kStartThinking = 32832;
inline constexpr int kStopThinking = 32833;
inline constexpr int kSetSimulationSpeed = 32837;
inline constexpr int kIncreaseSimulationSpeed = 32838;
inline constexpr int kReduceSimulationSpeed = 32839;
inline constexpr int kResetThinkStepCounter = 32844;
inline constexpr int kResetLessonRepCounter = 32936;
inline constexpr int kRandomizationSettings = 32988;

// Extras.
inline constexpr int kReassignInputLinks = 32883;
inline constexpr int kReassignOutputLinks = 32884;
inline constexpr int kLinkSegmentLength = 32840;
inline constexpr int kAutoLinkLength = 32841;
// The value is kept in g_quickActivation, which is 0.5 until replaced; kApplyQuickActivation is
// the separate command that sets it.
inline constexpr int kQuickActivationValue = 32850;
inline constexpr int kApplyQuickActivation = 32851;
inline constexpr int kSetProcessPriority = 32860;
inline constexpr int kExecutableWhenFiring = 32866;
inline constexpr int kNormalizationWizard = 32896;
inline constexpr int kReactivateDontShowAgain = 32921;
inline constexpr int kStandbySuppression = 33005;

// WebLink.
inline constexpr int kActivateWebLink = 32853;
inline constexpr int kDeactivateWebLink = 32854;
inline constexpr int kActiveConnections = 32864;
inline constexpr int kServerSettings = 32855;
inline constexpr int kExternalNeuronsManager = 32856;
inline constexpr int kReconnectExternNeurons = 32859;
// Public and private are neighbours (32857, 32858) but extern is 32863. A range over the three
// would also catch 32859 to 32862, which include kSetProcessPriority and kEnableNagle.
inline constexpr int kMakeNeuronsPublic = 32857;
inline constexpr int kMakeNeuronsExtern = 32863;
inline constexpr int kMakeNeuronsPrivate = 32858;
inline constexpr int kEnableRemoteThink = 32861;
inline constexpr int kWebLinkSyncDuringThink = 32877;
inline constexpr int kEnableNagle = 32862;

// Scripting.
inline constexpr int kExecuteScript = 32879;
inline constexpr int kExecuteSelectedScript = 32932;
// Executing, suspending and aborting are 32879, 32930 and 32901, so the script controls cannot be
// tested as one range.
inline constexpr int kSuspendScript = 32930;
inline constexpr int kAbortScript = 32901;
inline constexpr int kShowTraceWindow = 32934;
inline constexpr int kCheckScriptSyntax = 32880;
inline constexpr int kCheckLastScriptSyntax = 32935;
// The switch and the folder are separate settings: g_remoteScriptingEnabled starts off and the
// folder string starts empty, and changing one leaves the other as it is.
inline constexpr int kEnableRemoteScripting = 32881;
inline constexpr int kRemoteScriptingPath = 32882;
inline constexpr int kUseStartupScript = 32885;
inline constexpr int kScriptedElements = 32946;
inline constexpr int kLaunchScriptDebugger = 32953;

// Code generation.
inline constexpr int kCCodeConfiguration = 32922;
inline constexpr int kCCodeGenerate = 32923;
inline constexpr int kCppCodeConfiguration = 33141;
// Generation is one above configuration for both languages, 32923 after 32922 and 33142 after
// 33141. CanGenerateCode takes no language, so its answer is the same for both generate commands.
inline constexpr int kCppCodeGenerate = 33142;

// Stock.
inline constexpr int kStockManager = 32954;
inline constexpr int kCaptureNetOnStock = 32956;

// Help.
inline constexpr int kHelpTopics = 57667;
inline constexpr int kCheckForUpdates = 32958;
inline constexpr int kAutomaticUpdateSearch = 32981;
inline constexpr int kAppAbout = 57664;
inline constexpr int kContextHelp = 57669; ///< Shift+F1 and the last "Basic + Edit" button.
inline constexpr int kHelp = 57670;        ///< F1.
// Three help numbers exist side by side, each with its own entry in kAllCommands; handling kHelp
// does not cover this one or kContextHelp.
inline constexpr int kDefaultHelp = 57671;

// Window panes (F6, Shift+F6).
inline constexpr int kNextPane = 57680;
inline constexpr int kPrevPane = 57681;

// Tool bar combo boxes (they replace buttons of these numbers).
inline constexpr int kRelationCombo = 32989; ///< "Operate", 300 px.
inline constexpr int kTeacherCombo = 32999;  ///< "Operate", 220 px.
// Nothing links these constants to kAllCommands. A new one compiles without an entry there, but
// then gets no QAction from the array, so add it to both; the array follows the order of
// declaration.
inline constexpr int kScriptCombo = 33016;   ///< "Scripting", 300 px.

/// Every command number above that the main window makes a QAction for.
inline constexpr int kAllCommands[] = {
    kCustomize,
    kFileNew,
    kFileOpen,
    kFileSave,
    kFileSaveAs,
    kFilePrintSetup,
    kFilePrint,
    kFilePrintPreview,
    kFileMruFirst,
    kAppExit,
    kAddNetToCurrentNet,
    kExport,
    kSetFilePassword,
    kRemoveFilePassword,
    kSetDefaultPassword,
    kRemoveDefaultPassword,
    kCsvSeparatorSettings,
    kResetToDefaultSettings,
    kEditUndo,
    kEditRedo,
    kSetUndoBufferSize,
    kEditCopy,
    kEditCut,
    kEditPaste,
    kPasteActivations,
    kAltC,
    kEditDelete,
    kEditSelectAll,
    kSelectRoundRobinLinks,
    kSelectOutputLinks,
    kSelectInputLinks,
    kSelectDestinations,
    kSelectSources,
    kSelectNext,
    kSelectPrevious,
    kTraceSelectionDown,
    kTraceSelectionUp,
    kSelectLinksFromExtra,
    kSelectLinksToExtra,
    kLinkAutoSelectFromExtra,
    kLinkAutoSelectToExtra,
    kLinkAutoSelectThresholds,
    kNeuronAutoSelect,
    kNeuronAutoSelectThresholds,
    kSelectRelationNeuronsMenu,
    kSelectRelationNeurons,
    kSelectRelationSubNet,
    kSelectRelationHeads,
    kSelectRelationTails,
    kSelectConvolutions,
    kApplyExtraSelection,
    kAddToExtraSelection,
    kRemoveFromExtraSelection,
    kSelectExtraSelection,
    kClearExtraSelection,
    kConnectFromExtra,
    kConnectToExtra,
    kRandomConnectFromExtra,
    kRandomConnectToExtra,
    kOneToOneConnectFromExtra,
    kOneToOneConnectToExtra,
    kMatrixConnectFromExtra,
    kMatrixConnectToExtra,
    kInterconnectLayersDown,
    kEstablishConvolution,
    kRemoveConvolution,
    kAlignVertically,
    kAlignHorizontally,
    kEqualSpacesVertical,
    kEqualSpacesHorizontal,
    kSnapSelectionToGrid,
    kProperties,
    kDefaultProperties,
    kLockCoreProperties,
    kUnlockCoreProperties,
    kNeuronAutoNaming,
    kGroupElements,
    kAddToExtraSelectedGroup,
    kUncollapseGroups,
    kCollapseGroups,
    kUngroupElements,
    kSelectGroupMembers,
    kEditOwningGroups,
    kAutoArrangeProxyPorts,
    kEditCurrentGroupRelation,
    kConfigureMultiThreading,
    kLookWindows2000,
    kLookOfficeXP,
    kLookWindowsXP,
    kLookOffice2003,
    kLookVS2005,
    kLookOffice2007Blue,
    kLookOffice2007Black,
    kLookOffice2007Silver,
    kLookOffice2007Aqua,
    kLookOffice2007,
    kLookVS2008,
    kLookWindows7,
    kZoomIn,
    kZoomOut,
    kZoomOneToOne,
    kCenter,
    kZoomRect,
    kZoomFit,
    kStandardSelectionMode,
    kShowLinks,
    kShowSpikes,
    kShowFireIndicators,
    kShowWinner,
    kLinksInForeground,
    kShowLayerInfo,
    kUseDisplayCache,
    kBlackBackground,
    kShowGrid,
    kSetGridWidth,
    kSnapToGrid,
    kMoveWindow,
    kAdjustPrecision,
    kUpdateViewDuringTeach,
    kUpdateViewDuringThink,
    kToolbarsAndDockingWindows,
    kDockAndShowAllToolbars,
    kStatusBar,
    kToggleToolbarBasicEdit,
    kToggleToolbarView,
    kToggleToolbarConnect,
    kToggleToolbarOperate,
    kToggleToolbarScripting,
    kNewNeurons,
    kNeuronMatrix,
    kNeuronLayer,
    kDecayNeurons,
    kDelayNeurons,
    kDifferentialNeuron,
    kIntegratorNeurons,
    kLstmBlock,
    kOutputLinks,
    kInputLinks,
    kLessonEditor,
    kTeacherManager,
    kNetErrorViewer,
    kPatternErrorViewer,
    kResetNetErrorViewer,
    kConfigureNetErrorFunction,
    kEvaluateNetError,
    kTeachStep,
    kStartTeacher,
    kPreTrainingTeachStep,
    kStartPreTrainingTeacher,
    kStopTeacher,
    kAbortTeacher,
    kSetTeachSpeed,
    kCaptureBestNetOnStock,
    kAnalyseNet,
    kRandomizeNet,
    kShotgun,
    kConfigureShotgun,
    kResetNet,
    kThinkStep,
    kStartThinking,
    kStopThinking,
    kSetSimulationSpeed,
    kIncreaseSimulationSpeed,
    kReduceSimulationSpeed,
    kResetThinkStepCounter,
    kResetLessonRepCounter,
    kRandomizationSettings,
    kReassignInputLinks,
    kReassignOutputLinks,
    kLinkSegmentLength,
    kAutoLinkLength,
    kQuickActivationValue,
    kApplyQuickActivation,
    kSetProcessPriority,
    kExecutableWhenFiring,
    kNormalizationWizard,
    kReactivateDontShowAgain,
    kStandbySuppression,
    kActivateWebLink,
    kDeactivateWebLink,
    kActiveConnections,
    kServerSettings,
    kExternalNeuronsManager,
    kReconnectExternNeurons,
    kMakeNeuronsPublic,
    kMakeNeuronsExtern,
    kMakeNeuronsPrivate,
    kEnableRemoteThink,
    kWebLinkSyncDuringThink,
    kEnableNagle,
    kExecuteScript,
    kExecuteSelectedScript,
    kSuspendScript,
    kAbortScript,
    kShowTraceWindow,
    kCheckScriptSyntax,
    kCheckLastScriptSyntax,
    kEnableRemoteScripting,
    kRemoteScriptingPath,
    kUseStartupScript,
    kScriptedElements,
    kLaunchScriptDebugger,
    kCCodeConfiguration,
    kCCodeGenerate,
    kCppCodeConfiguration,
    kCppCodeGenerate,
    kStockManager,
    kCaptureNetOnStock,
    kHelpTopics,
    kCheckForUpdates,
    kAutomaticUpdateSearch,
    kAppAbout,
    kContextHelp,
    kHelp,
    kDefaultHelp,
    kNextPane,
    kPrevPane,
    kRelationCombo,
    kTeacherCombo,
    kScriptCombo,
};

} // namespace cmd
