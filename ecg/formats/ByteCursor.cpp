/*
 * Throws an InputError whose message starts with the cursor's own location text.
 */
#include "formats/ByteCursor.h"

#include "core/Errors.h"

namespace qelecg::formats {

void ByteCursor::Fail(const std::string& message) const {
    throw InputError(where_ + ": " + message);
}

}  // namespace qelecg::formats
