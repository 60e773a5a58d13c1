// Shared inside the props subsystem only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "client/client.h"
#include "protocol/messages.h"

namespace pelmark::props {

// The plug-in runs (state 1 or 2).
bool Running(const Client& c);

// Shows the hand's settlement `m` (the settlement display of the hand flow), then ends the
// settlement's stay with the plug-in.
void Settle(Client& c, const protocol::HandOverMsg& m);

// A notice in LbProp: rect = width, height, left, top; style = interval, ticks, font size,
// colour, alignment (already bounded).
void ShowPropTip(Client& c, const std::string& text, const std::vector<std::int32_t>& rect,
                 const std::vector<std::int32_t>& style);

// The chest phase: started by the props step, its countdown run there too.
void PlayBaoXiang(Client& c);
void ChestCountdown(Client& c);
// A click on chest image `index`.
void ChestClick(Client& c, int index);
// TimerProp's tick while the award count-up runs.
void AwardTick(Client& c);

// UTF-8 helpers: the byte length of the first character, and the first n characters.
std::size_t CharLength(std::string_view s);
std::string FirstChars(std::string_view s, std::size_t n);

}  // namespace pelmark::props
