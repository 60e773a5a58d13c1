// What the rest of the program may use of the platform stand-ins.
//
// - Socket (socket.h): the table window's TCP socket control; TcpSocket is the real one on the
//   event loop, FakeSocket (fake_socket.h) the scripted one for tests.
// - Hall (hall_link.h): the client's end of the link with the game hall: find it by its
//   caption, restore and minimise it, post and send it window messages, hear its messages.
//   HallLink is the real one, FakeHall (fake_hall.h) the scripted one for tests; HallHost is the
//   hall's end, used by pelmark-hall and the tests.
// - EventSource (event_source.h): SetEventRunner on both, so that the window that owns them runs
//   their events as its own (Form::RunAsEvent).
#pragma once

#include "platform/hall_link.h"
#include "platform/socket.h"
