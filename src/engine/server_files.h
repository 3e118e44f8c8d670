// Record files kept on a database server (names of the form "pg:NAME"),
// behind the same call as the local files. The engine hands every call on
// such a file to this storage; it holds its own handles, named by position
// blocks whose handle index carries kServerHandleBit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/position_block.h"
#include "engine/status.h"

namespace moldar::engine {

struct CallArgs;

inline constexpr uint32_t kServerHandleBit = 0x40000000;

// True for a name the server storage takes ("pg:" and at least one byte).
bool IsServerFileName(const std::string& name);

class ServerFiles {
 public:
  virtual ~ServerFiles() = default;
  virtual Status Open(const CallArgs& a, const std::string& name, uint64_t secret) = 0;
  virtual Status Create(const CallArgs& a, const std::string& name) = 0;
  // Every operation on an open handle; op without its lock bias.
  virtual Status Call(const CallArgs& a, int op, int lock_bias, BlockName handle) = 0;
  virtual bool IsOpen(BlockName handle) const = 0;
  // Transactions span the local files and these: Begin after the local
  // files began, End before they end.
  virtual void Begin() = 0;
  virtual Status End() = 0;
  virtual void Abort() = 0;
  // True once, after a call in which the server lost the transaction (a
  // failed statement or connection): the engine then aborts it everywhere.
  virtual bool TakeTransactionLost() = 0;
  // Stop and Reset: every handle closed, a transaction rolled back.
  virtual Status CloseAll() = 0;
  // As if the process had been killed: the connection goes, nothing more.
  virtual void AbandonAll() = 0;
  // In a fork's child: the parent's connection is the parent's.
  virtual void ForgetAfterFork() = 0;
};

// The server storage of this build, or null when it was built without one.
std::unique_ptr<ServerFiles> MakeServerFiles();

}  // namespace moldar::engine
