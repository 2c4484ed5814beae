/*
 * Throws a cursor's InputError, its message prefixed with where_.
 */
#include "ByteCursor.h"

#include "Errors.h"

namespace qelprint::formats {

void ByteCursor::Fail(const std::string& message) const {
    throw InputError(where_ + ": " + message);
}

}  // namespace qelprint::formats
