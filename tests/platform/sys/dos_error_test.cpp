/*
 * Checks how errno values become DOS error codes. One function maps an errno together with the
 * kind of operation; the other handles a failed open and also looks at the path, to tell a missing
 * file from a missing directory.
 */
#include "platform/sys/dos_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "support/scratch_directory.h"

namespace moldar::sys {
namespace {

TEST(DosError, FromErrno) {
  struct Case {
    int err;
    IoOp op;
    uint16_t code;
  };
  // The operation matters: EIO gives 100 for a read, 101 for a write and 162 otherwise, and EINVAL
  // gives 12 for an open but 100 for a read.
  const Case cases[] = {
      {0, IoOp::kRead, 0},         {ENOENT, IoOp::kOpen, 2},
      {ENOTDIR, IoOp::kOpen, 3},   {ENAMETOOLONG, IoOp::kOpen, 3},
      {EMFILE, IoOp::kOpen, 4},    {EACCES, IoOp::kOpen, 5},
      {EPERM, IoOp::kWrite, 5},    {EISDIR, IoOp::kOpen, 5},
      {EBADF, IoOp::kRead, 6},     {ENOMEM, IoOp::kOther, 8},
      {EINVAL, IoOp::kOpen, 12},   {EXDEV, IoOp::kOther, 17},
      {EIO, IoOp::kRead, 100},     {EINVAL, IoOp::kRead, 100},
      {EIO, IoOp::kWrite, 101},    {ENOSPC, IoOp::kWrite, 101},
      {EFBIG, IoOp::kWrite, 101},  {EDQUOT, IoOp::kClose, 101},
      {EROFS, IoOp::kOpen, 150},   {ENXIO, IoOp::kOpen, 152},
      {EAGAIN, IoOp::kWrite, 152}, {ESPIPE, IoOp::kOther, 156},
      {EPIPE, IoOp::kWrite, 160},  {EIO, IoOp::kOther, 162},
  };
  for (const Case& c : cases) EXPECT_EQ(DosErrorFromErrno(c.err, c.op), c.code) << c.err;
}

TEST(DosError, FileNotFoundAgainstPathNotFound) {
  test_support::TempDir tmp;
  std::ofstream(tmp / "plain") << "x";
  EXPECT_EQ(DosErrorForOpen(ENOENT, tmp / "missing.dat"), kDosFileNotFound);
  EXPECT_EQ(DosErrorForOpen(ENOENT, tmp / "nodir/missing.dat"), kDosPathNotFound);
  EXPECT_EQ(DosErrorForOpen(ENOENT, "missing-in-cwd.dat"), kDosFileNotFound);
  // The parent exists but is a plain file, so it counts as a missing path.
  EXPECT_EQ(DosErrorForOpen(ENOENT, tmp / "plain/x"), kDosPathNotFound);
  EXPECT_EQ(DosErrorForOpen(EACCES, tmp / "x"), kDosAccessDenied);
}

}  // namespace
}  // namespace moldar::sys
