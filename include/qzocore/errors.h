/// Status texts, and the error tables through which modules declare the codes they own.
///
/// Every module has a string table, and the address of that table is the module's handle. The library
/// registers its own codes (0xBFF60400 to 0xBFF60805, in 39 ranges) when it loads; a sibling module
/// registers a table of ranges that lie between them, and its own strings then answer for its codes.
#pragma once

#include "qzocore/base.h"
#include "qzocore/status.h"

QZ_BEGIN_C

/// One string of a module.
typedef struct QzStringEntry {
  uint32_t id;
  const char* text;
} QzStringEntry;

/// The strings of one module, sorted by id, each id once. A module defines it as constant data; its
/// address is the module handle of the error tables below, and must stay valid while they are registered.
typedef struct QzStringTable {
  const QzStringEntry* entries;
  uint64_t count;
} QzStringTable;

/// The codes `firstCode` to `lastCode`, both included. Code c has the string `baseStringId` +
/// (c - `baseCode`) of the table's module. Codes are compared as signed numbers.
typedef struct ErrorRange {
  int32_t firstCode;
  int32_t lastCode;
  int32_t baseCode;
  uint32_t baseStringId;
} ErrorRange;

/// The version word of the library's own table. The registry does not read it.
#define QZ_ERROR_RANGE_TABLE_VERSION 0x60060

/// The argument of `RegisterErrorCodes` and `UnregisterErrorCodes`.
typedef struct ErrorRangeTable {
  uint64_t version;
  const ErrorRange* entries;
  uint64_t count;
  const QzStringTable* module;  ///< Whose strings answer for these ranges.
} ErrorRangeTable;

static_assert(sizeof(QzStringEntry) == 16 && sizeof(QzStringTable) == 16, "string tables are two words");
static_assert(sizeof(ErrorRange) == 16 && sizeof(ErrorRangeTable) == 32, "sibling modules share this layout");

/// Registers the ranges of `table`, in order, and returns 1; or returns 0 and leaves the registry as it
/// was. A null table or module, or a null list of a non-zero count, is refused.
/// Two ranges conflict when each begins below the other's end: ranges that share only an end code do not.
/// A range that conflicts with a registered one, or with an earlier range of the table, refuses the whole
/// table. A range of one code whose code is already registered is skipped, and the registered range keeps
/// answering for it. A longer range that begins on a registered range of one code answers for that code
/// too, until it is unregistered. Registration is locked against lookups from other threads.
QZ_API uint32_t RegisterErrorCodes(const ErrorRangeTable* table);

/// Removes each range of `table` that this module registered: the registered range with the same first
/// code and the same module. Ranges of other modules stay, and a range of one code that a removed range
/// began on answers again. Null is ignored.
QZ_API void UnregisterErrorCodes(const ErrorRangeTable* table);

/// Copies the message of `code` into `message`, and string `captionId` into `caption`, from the strings
/// of the module that registered the code's range.
/// - Either buffer may be null, and a caption id of 0 asks for no caption. Capacities count characters
///   with the terminating zero; a longer string is cut, and a capacity of 0 writes nothing.
/// - Code 0 gives "No error." and leaves `caption` as it is.
/// - A code without a range, or whose module lacks its string, gives "Unknown Error."; the caption then
///   comes from the library's own strings too, and is empty if they have no such id.
QZ_API int32_t LookupStrings(uint32_t code, uint32_t captionId, char* caption, uint32_t captionCapacity,
                             char* message, uint32_t messageCapacity);

/// Sets `*valid` to 1 for 0 and for every code inside a registered range, else to 0.
QZ_API int32_t IsValidErrorCode(uint32_t code, uint32_t* valid);

/// Sets `*text` to the library's own message for `code`, at most 126 characters, in a block that the
/// caller releases with `DisposeMemory`. Sibling modules' codes, code 0 and codes between the library's
/// ranges give "Unknown Error."; the registry is not consulted. On failure `*text` is null.
QZ_API int32_t GetErrorText(uint32_t code, char** text);

/// The library's own string table: the module handle of its error table.
QZ_API const QzStringTable* GetCoreModuleHandle(void);

/// The status for the C library's `errno` after a failed file operation: QZ_ERROR_FILE_NOT_FOUND,
/// QZ_ERROR_OUT_OF_MEMORY, QZ_ERROR_FILE_ACCESS_DENIED, QZ_ERROR_INVALID_PARAMETER,
/// QZ_ERROR_TOO_MANY_FILES_OPEN or QZ_ERROR_DISK_FULL for ENOENT, ENOMEM, EACCES, EINVAL, EMFILE and
/// ENOSPC, and QZ_ERROR_FILE_IO for anything else, 0 included. Never QZ_OK.
QZ_API KPLIBError_enum FileErrnoToKPLIBError(void);

QZ_END_C
