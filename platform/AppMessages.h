//===- AppMessages.h - Application message identifiers ----------*- C++ -*-===//
//
// The identifiers of the messages that worker threads post to the windows of
// the programs through a CMessageChannel. Each receiving window has its own
// channel, so identifiers only need to be unique per receiver: the debugger
// program's messages reuse the values of the main program's.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>

/// First identifier of the application's own messages.
inline constexpr unsigned WM_APP = 0x8000;

// Messages to the main program's view (the document's first view).

/// Net error points were queued by the teach thread. wParam: exercises.
inline constexpr unsigned WM_APP_ERROR_GRAPH = WM_APP + 1;
/// The teach run ended. wParam: the teach result code.
inline constexpr unsigned WM_APP_TEACH_DONE = WM_APP + 2;
/// Redraw the view. wParam: update hint (2 complete, 3 changed elements);
/// lParam: kUpdateValuesOnly or 0; the changed elements' areas travel as the
/// payload. The poster may wait for the view's acknowledgement event.
inline constexpr unsigned WM_APP_UPDATE_VIEW = WM_APP + 3;
/// lParam of WM_APP_UPDATE_VIEW: values changed (activations, weights,
/// states), no element moved, so a view may keep what it derived from the
/// elements' places. Think and teach runs post their updates so; elements
/// that a teacher adds or removes are counted by the document's structure
/// changes.
inline constexpr intptr_t kUpdateValuesOnly = 1;
/// The think run ended.
inline constexpr unsigned WM_APP_THINK_DONE = WM_APP + 4;
/// A WebLink publisher notice, to the publisher's owner window (main frame or
/// the External Neurons Manager). wParam: notice code; lParam: the publisher.
inline constexpr unsigned WM_APP_PUBLISHER_NOTIFY = WM_APP + 5;
/// A WebLink peer started thinking: perform one think step.
inline constexpr unsigned WM_APP_REMOTE_THINK = WM_APP + 6;
/// A script command waits to be run on the GUI thread. wParam: command code.
inline constexpr unsigned WM_APP_SCRIPT_COMMAND = WM_APP + 7;
/// A script run ended. wParam: run result code.
inline constexpr unsigned WM_APP_SCRIPT_FINISHED = WM_APP + 8;
/// The script timer expired.
inline constexpr unsigned WM_APP_TIMER_EXPIRED = WM_APP + 9;
/// Run the script queued by the command line or a remote request.
inline constexpr unsigned WM_APP_RUN_QUEUED_SCRIPT = WM_APP + 10;
/// The script thread left a debugger halt.
inline constexpr unsigned WM_APP_DEBUGGER_CONTINUE = WM_APP + 12;
/// The script thread is about to wait in a debugger halt.
inline constexpr unsigned WM_APP_DEBUGGER_BREAK = WM_APP + 13;
/// Compile a script for the debugger. Payload: the script path.
inline constexpr unsigned WM_APP_DEBUGGER_COMPILE = WM_APP + 14;
/// Compile and run a script for the debugger. Payload: the script path.
inline constexpr unsigned WM_APP_DEBUGGER_RUN = WM_APP + 15;
/// A WebLink peer started or stopped a run. wParam: the peer's notice (7
/// teach started, 8 teach stopped, 9 think started, 10 think stopped).
inline constexpr unsigned WM_APP_REMOTE_RUN = WM_APP + 16;
/// Refill the pattern error viewer. wParam: 3.
inline constexpr unsigned WM_APP_PATTERN_ERROR_UPDATE = WM_APP + 17;
/// Trace texts of the script wait in the script engine host's queue (the
/// first text queued after the queue was taken posts it).
inline constexpr unsigned WM_APP_SCRIPT_TRACE = WM_APP + 18;
/// Remote script requests are kept back. Payload: why (a text), told once
/// for each cause; an empty text when nothing keeps them back any more.
inline constexpr unsigned WM_APP_REMOTE_REQUEST_NOTICE = WM_APP + 19;

// Messages to the debugger program's main frame. Records and strings travel
// as the message's payload.

inline constexpr unsigned WM_APP_DBG_SESSION_STARTED = WM_APP + 1;
inline constexpr unsigned WM_APP_DBG_HALTED = WM_APP + 2;
inline constexpr unsigned WM_APP_DBG_SESSION_ENDED = WM_APP + 3;
inline constexpr unsigned WM_APP_DBG_BREAKPOINT_ADDED = WM_APP + 4;
inline constexpr unsigned WM_APP_DBG_BREAKPOINT_REMOVED = WM_APP + 5;
inline constexpr unsigned WM_APP_DBG_LINK_STATE = WM_APP + 6;
inline constexpr unsigned WM_APP_DBG_IDENTITY = WM_APP + 7;
inline constexpr unsigned WM_APP_DBG_TRACE = WM_APP + 8;
inline constexpr unsigned WM_APP_DBG_VALUE = WM_APP + 9;
inline constexpr unsigned WM_APP_DBG_OUTPUT = WM_APP + 10;
inline constexpr unsigned WM_APP_DBG_GOTO_LINE = WM_APP + 11;
inline constexpr unsigned WM_APP_DBG_RESUMED = WM_APP + 12;
inline constexpr unsigned WM_APP_DBG_BREAKPOINT_MOVED = WM_APP + 13;

// Window messages that code off the GUI thread posts to the main window or
// the view (closing the program, a menu command by its number in wParam).

inline constexpr unsigned WM_CLOSE = 0x0010;
inline constexpr unsigned WM_COMMAND = 0x0111;
