/*
 * Turns the exception being handled into a status by rethrowing it, so that catch blocks can share
 * one list of handlers.
 */
#include "core/guard.h"

#include <new>
#include <stdexcept>

namespace qz {

KPLIBError_enum StatusOfCurrentException() noexcept {
  try {
    throw;
  } catch (KPLIBError_enum status) {
    return status;
  } catch (const std::bad_alloc&) {
    return QZ_ERROR_OUT_OF_MEMORY;
  } catch (const std::length_error&) {
    return QZ_ERROR_OUT_OF_MEMORY;
  } catch (...) {
    return QZ_ERROR_SYSTEM;
  }
}

}  // namespace qz
