// What the other subsystems may use of the window toolkit:
//   event_loop.h    EventLoop: the one loop's clock, timers, descriptor watches, posted calls.
//   poll_loop.h     PollLoop: EventLoop on poll(2), real or virtual clock (tests).
//   wait.h          WaitMs, WaitSeconds (processing events), SleepSeconds (blocking).
//   (base/lifetime.h) Liveness / AliveToken / PostUnlessGone: how a wait, a handler or a posted
//                   call learns that what it belongs to is gone.
//   bitmap.h        Bitmap and Picture: 32-bit ARGB pictures.
//   colour.h        0x00BBGGRR colours and their ARGB conversion.
//   controls.h      Control, Image, PictureBox, Label, ListBox, TextBox.
//   control_array.h ControlArray<T>: indexed controls, Load/Unload at run time.
//   form.h          Form: top-level windows, mouse and key routing for the view.
//   timer.h         Timer: the millisecond timer control.
//   message_box.h   MessageBoxService.
#pragma once

#include "toolkit/bitmap.h"
#include "toolkit/colour.h"
#include "toolkit/control_array.h"
#include "toolkit/controls.h"
#include "toolkit/event_loop.h"
#include "toolkit/form.h"
#include "base/lifetime.h"
#include "toolkit/message_box.h"
#include "toolkit/poll_loop.h"
#include "toolkit/timer.h"
#include "toolkit/wait.h"
