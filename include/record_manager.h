/* MOLDAR record manager: the public entry point.
 *
 * One call carries every operation: open, close, create and stat a file,
 * insert, update and delete records, read them along a key path or in
 * physical order, and control the record manager itself. Every call returns
 * a status; 0 is success. The position block is 128 bytes owned by the
 * caller, zero before Open, and handed back unchanged on every later call
 * on the same file.
 */
#ifndef MOLDAR_RECORD_MANAGER_H
#define MOLDAR_RECORD_MANAGER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int16_t RecordManagerCall(int16_t operation, void* position_block, void* data_buffer, uint16_t* data_length,
                          void* key_buffer, uint8_t key_length, int16_t key_number);

/* 1 when `path` names one of the files the record manager keeps beside a
 * file this process has open (its journal, its shared region, and the
 * short-lived files of a transaction or a rewrite), whether that file
 * exists at the moment or not; else 0. Writing such a file would damage
 * the open file, so callers refuse it as a target. */
int RecordManagerIsSideFile(const char* path);

/* How data pages hold records: the records one page of `page_size` bytes
 * holds (0 when none fits) in a file of records `record_length` bytes long
 * with `file_flags` (as Create takes them) and `duplicate_keys` keys that
 * allow duplicates; `slot_size`, when not null, receives the bytes each
 * record takes in the page. The same layout Create checks a definition
 * against. */
uint16_t RecordManagerRecordsPerPage(uint16_t record_length, uint16_t page_size, uint16_t file_flags,
                                     uint16_t duplicate_keys, uint16_t* slot_size);

/* The bytes at the start of every data page before its first record. */
#define RM_DATA_PAGE_HEADER 36

/* What lay behind the status of this thread's last call when a system call
 * failed in it: the system's error number, returned, and what the record
 * manager was doing, as text (for example "disk full while writing the
 * journal"), copied into text cut to size - 1 bytes and ended by a zero.
 * 0 and an empty text when the last call succeeded or no system call failed
 * in it. A record lock another process holds (84) gives 0 and the text
 * "record at position N is locked by process P". */
int RecordManagerStatusDetail(char* text, size_t size);

#define RM_POSITION_BLOCK_SIZE 128

/* Operation codes, and the lock biases added to the codes of get, step and
 * Get Direct (one enumeration, so that op + bias is plain arithmetic). */
enum {
  RM_OP_OPEN = 0,
  RM_OP_CLOSE = 1,
  RM_OP_INSERT = 2,
  RM_OP_UPDATE = 3,
  RM_OP_DELETE = 4,
  RM_OP_GET_EQUAL = 5,
  RM_OP_GET_NEXT = 6,
  RM_OP_GET_PREVIOUS = 7,
  RM_OP_GET_GREATER = 8,
  RM_OP_GET_GREATER_OR_EQUAL = 9,
  RM_OP_GET_LESS = 10,
  RM_OP_GET_LESS_OR_EQUAL = 11,
  RM_OP_GET_FIRST = 12,
  RM_OP_GET_LAST = 13,
  RM_OP_CREATE = 14,
  RM_OP_STAT = 15,
  RM_OP_BEGIN_TRANSACTION = 19,
  RM_OP_END_TRANSACTION = 20,
  RM_OP_ABORT_TRANSACTION = 21,
  RM_OP_GET_POSITION = 22,
  RM_OP_GET_DIRECT = 23,
  RM_OP_STEP_NEXT = 24,
  RM_OP_STOP = 25,
  RM_OP_VERSION = 26,
  RM_OP_UNLOCK = 27,
  RM_OP_RESET = 28,
  RM_OP_SET_OWNER = 29,
  RM_OP_CLEAR_OWNER = 30,
  RM_OP_CREATE_SUPPLEMENTAL_INDEX = 31,
  RM_OP_DROP_SUPPLEMENTAL_INDEX = 32,
  RM_OP_STEP_FIRST = 33,
  RM_OP_STEP_LAST = 34,
  RM_OP_STEP_PREVIOUS = 35,
  RM_OP_CHECK_FILE = 36,

  RM_LOCK_NONE = 0,
  RM_LOCK_SINGLE_WAIT = 100,
  RM_LOCK_SINGLE_NOWAIT = 200,
  RM_LOCK_MULTIPLE_WAIT = 300,
  RM_LOCK_MULTIPLE_NOWAIT = 400
};

/* Check File (36) on an open file: key number 0 reads the file's state,
 * 1 also checks every page, record and key entry. The data buffer receives
 * the commit number (uint64, raised by every commit), the record count and
 * the page count (uint32 each), the number of problems found (uint32) and
 * then the problems' texts, one per line, as far as the buffer holds them;
 * the data length becomes the bytes filled. Status 0 whether or not
 * problems were found. Key number 2 reads the same state without a check
 * and, instead of texts, the pages this process holds changed in its cache
 * for the open transaction or accelerated batch, and the most pages the
 * cache holds (uint32 each): a caller that commits in steps ends a step
 * before its changes outgrow the cache. */
enum {
  RM_CHECK_COMMIT_NUMBER = 0,
  RM_CHECK_RECORDS = 8,
  RM_CHECK_PAGES = 12,
  RM_CHECK_PROBLEMS = 16,
  RM_CHECK_TEXT = 20,
  RM_CHECK_CHANGED_PAGES = 20,
  RM_CHECK_CACHE_PAGES = 24,
  RM_CHECK_CACHE_END = 28
};

/* Open modes (the key number of Open) and create modes (of Create). */
enum {
  RM_MODE_NORMAL = 0,
  RM_MODE_ACCELERATED = -1,
  RM_MODE_READ_ONLY = -2,
  RM_MODE_VERIFY = -3,
  RM_MODE_EXCLUSIVE = -4
};
enum { RM_CREATE_REPLACE = 0, RM_CREATE_NO_REPLACE = -1 };

/* Status codes. */
enum {
  RM_STATUS_OK = 0,
  RM_STATUS_INVALID_OPERATION = 1,
  RM_STATUS_IO_ERROR = 2,
  RM_STATUS_FILE_NOT_OPEN = 3,
  RM_STATUS_KEY_NOT_FOUND = 4,
  RM_STATUS_DUPLICATE_KEY = 5,
  RM_STATUS_INVALID_KEY_NUMBER = 6,
  RM_STATUS_DIFFERENT_KEY_NUMBER = 7,
  RM_STATUS_INVALID_POSITIONING = 8,
  RM_STATUS_END_OF_FILE = 9,
  RM_STATUS_KEY_NOT_MODIFIABLE = 10,
  RM_STATUS_INVALID_FILE_NAME = 11,
  RM_STATUS_FILE_NOT_FOUND = 12,
  RM_STATUS_DISK_FULL = 18,
  RM_STATUS_UNRECOVERABLE = 19,
  RM_STATUS_NOT_LOADED = 20,
  RM_STATUS_KEY_BUFFER_TOO_SHORT = 21,
  RM_STATUS_DATA_BUFFER_TOO_SHORT = 22,
  RM_STATUS_PAGE_SIZE_ERROR = 24,
  RM_STATUS_CREATE_ERROR = 25,
  RM_STATUS_INVALID_KEY_COUNT = 26,
  RM_STATUS_INVALID_KEY_POSITION = 27,
  RM_STATUS_INVALID_RECORD_LENGTH = 28,
  RM_STATUS_INVALID_KEY_LENGTH = 29,
  RM_STATUS_NOT_A_RECORD_FILE = 30,
  RM_STATUS_TRANSACTION_ACTIVE = 37,
  RM_STATUS_NO_TRANSACTION = 39,
  RM_STATUS_OPERATION_NOT_ALLOWED = 41,
  RM_STATUS_INCOMPLETE_ACCELERATED = 42,
  RM_STATUS_INVALID_RECORD_ADDRESS = 43,
  RM_STATUS_NULL_KEY_PATH = 44,
  RM_STATUS_INCONSISTENT_KEY_FLAGS = 45,
  RM_STATUS_ACCESS_DENIED = 46,
  RM_STATUS_TOO_MANY_FILES = 47,
  RM_STATUS_INVALID_COLLATING_SEQUENCE = 48,
  RM_STATUS_KEY_TYPE_ERROR = 49,
  RM_STATUS_OWNER_ALREADY_SET = 50,
  RM_STATUS_INVALID_OWNER = 51,
  RM_STATUS_AUTO_INCREMENT_ERROR = 55,
  RM_STATUS_SUPPLEMENTAL_INDEX_DAMAGED = 56,
  RM_STATUS_COMPRESSION_BUFFER_TOO_SHORT = 58,
  RM_STATUS_FILE_EXISTS = 59,
  RM_STATUS_TRANSACTION_ABORTED = 74,
  RM_STATUS_DEADLOCK = 78,
  RM_STATUS_RECORD_CHANGED = 80,
  RM_STATUS_FILE_LOCK_ERROR = 81,
  RM_STATUS_POSITIONING_LOST = 82,
  RM_STATUS_RECORD_IN_USE = 84,
  RM_STATUS_FILE_IN_USE = 85,
  RM_STATUS_INCOMPATIBLE_MODE = 88,
  RM_STATUS_LOCK_TYPES_INCOMPATIBLE = 93,
  /* Memory for the operation could not be had; the operation did not
   * happen (the file is as it was) and may be tried again. */
  RM_STATUS_OUT_OF_MEMORY = 120
};

/* FileSpec, the definition Create takes and Stat returns. */
enum {
  RM_FILESPEC_RECORD_LENGTH = 0, /* uint16 */
  RM_FILESPEC_PAGE_SIZE = 2,     /* uint16 */
  RM_FILESPEC_KEY_COUNT = 4,     /* uint16 */
  RM_FILESPEC_RECORD_COUNT = 6,  /* uint32, Stat */
  RM_FILESPEC_FILE_FLAGS = 10,   /* uint16 */
  RM_FILESPEC_PREALLOCATE = 14,  /* uint16: pages to preallocate; Stat: unused pages */
  RM_FILESPEC_SEGMENTS = 16,     /* 16 bytes per key segment */
  RM_FILESPEC_SEGMENT_SIZE = 16,
  RM_FILESPEC_COLLATING_SEQUENCE_SIZE = 265,
  RM_FILESPEC_MAX_SIZE = 665
};
/* Offsets inside one key segment of a FileSpec. */
enum {
  RM_SEGMENT_POSITION = 0,        /* uint16, 1-based */
  RM_SEGMENT_LENGTH = 2,          /* uint16 */
  RM_SEGMENT_FLAGS = 4,           /* uint16 */
  RM_SEGMENT_DISTINCT_VALUES = 6, /* uint32, Stat */
  RM_SEGMENT_TYPE = 10,           /* uint8 */
  RM_SEGMENT_NULL_VALUE = 11      /* uint8 */
};

/* Limits of a file definition. */
enum {
  RM_MAX_KEYS = 24,         /* keys of one file */
  RM_MAX_KEY_SEGMENTS = 24, /* segments of all its keys together */
  RM_MAX_KEY_LENGTH = 255,  /* bytes of one key, its segments together */
  RM_MIN_PAGE_SIZE = 512,   /* page sizes are the multiples of */
  RM_PAGE_SIZE_STEP = 512,  /* the step from the least ... */
  RM_MAX_PAGE_SIZE = 4096,  /* ... to the greatest */
  RM_MAX_OWNER_NAME = 8     /* bytes of an owner name */
};

/* File flags. */
enum {
  RM_FILE_VARIABLE_LENGTH = 0x01,
  RM_FILE_BLANK_TRUNCATION = 0x02,
  RM_FILE_PREALLOCATION = 0x04,
  RM_FILE_COMPRESSION = 0x08,
  RM_FILE_KEY_ONLY = 0x10,
  /* The free space a variable-length file keeps on its variable pages. */
  RM_FILE_FREE_SPACE_10 = 0x40,
  RM_FILE_FREE_SPACE_20 = 0x80,
  RM_FILE_FREE_SPACE_30 = 0xC0,
  RM_FILE_FREE_SPACE_MASK = 0xC0
};

/* Key flags. */
enum {
  RM_KEY_DUPLICATES = 0x0001,
  RM_KEY_MODIFIABLE = 0x0002,
  RM_KEY_BINARY = 0x0004,
  RM_KEY_NULL = 0x0008,
  RM_KEY_SEGMENTED = 0x0010,
  RM_KEY_ALT_COLLATING = 0x0020,
  RM_KEY_DESCENDING = 0x0040,
  RM_KEY_SUPPLEMENTAL = 0x0080,
  RM_KEY_EXTENDED_TYPE = 0x0100,
  RM_KEY_MANUAL = 0x0200
};

/* Key types (with RM_KEY_EXTENDED_TYPE). */
enum {
  RM_TYPE_STRING = 0,
  RM_TYPE_INTEGER = 1,
  RM_TYPE_FLOAT = 2,
  RM_TYPE_DATE = 3,
  RM_TYPE_TIME = 4,
  RM_TYPE_DECIMAL = 5,
  RM_TYPE_MONEY = 6,
  RM_TYPE_LOGICAL = 7,
  RM_TYPE_NUMERIC = 8,
  RM_TYPE_BFLOAT = 9,
  RM_TYPE_LSTRING = 10,
  RM_TYPE_ZSTRING = 11,
  RM_TYPE_UNSIGNED_BINARY = 14,
  RM_TYPE_AUTO_INCREMENT = 15
};

#ifdef __cplusplus
}
#endif

#endif /* MOLDAR_RECORD_MANAGER_H */
