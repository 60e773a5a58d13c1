// libFuzzer target: every message type's Read on an arbitrary 272-byte block (the input, cut or
// padded with zeros), as the dispatcher would meet it whatever its type byte says. A Read may
// refuse the block with FatalError (the dispatcher's failure path) but nothing else. What was
// read is built again, and reading and building that block once more must give the same bytes:
// a field that does not survive its own round trip is read or written at the wrong place.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/fatal_error.h"
#include "protocol/messages.h"

namespace {

using pelmark::FatalError;
using pelmark::protocol::kMessageSize;
using pelmark::protocol::MessageBlock;

template <class Msg>
void ReadAndRebuild(const MessageBlock& block) {
  MessageBlock built;
  try {
    built = Msg::Read(block).Build();
  } catch (const FatalError&) {
    return;  // refused: the failure path, not a fault
  }
  try {
    if (Msg::Read(built).Build() != built) std::abort();
  } catch (const FatalError&) {
    std::abort();  // a block we built ourselves must read back
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelmark::protocol;
  MessageBlock block;
  std::memcpy(block.bytes().data(), data, std::min(size, kMessageSize));

  ReadAndRebuild<BidMsg>(block);
  ReadAndRebuild<SeatMsg>(block);
  ReadAndRebuild<KeepAliveMsg>(block);
  ReadAndRebuild<LoginMsg>(block);
  ReadAndRebuild<ChatMsg>(block);
  ReadAndRebuild<PlayMsg>(block);
  ReadAndRebuild<DealMsg>(block);
  ReadAndRebuild<BidStateMsg>(block);
  ReadAndRebuild<DoubleStateMsg>(block);
  ReadAndRebuild<PlayStateMsg>(block);
  ReadAndRebuild<HandOverMsg>(block);
  ReadAndRebuild<TableStateMsg>(block);
  ReadAndRebuild<LoginReplyMsg>(block);
  ReadAndRebuild<ReconnectReplyMsg>(block);
  ReadAndRebuild<PlayerInfoMsg>(block);
  ReadAndRebuild<PlayerLeftMsg>(block);
  ReadAndRebuild<KickMsg>(block);
  ReadAndRebuild<ReadyMsg>(block);

  // The helpers the sender and the dispatcher apply to every block.
  (void)ChatSubtype(block);
  (void)FirstChars(ChatMsg::Read(block).text, 100);
  return 0;
}
