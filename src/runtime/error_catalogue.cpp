/*
 * Finds the first catalogue row whose id equals the given text, scanning in order.
 */
#include "runtime/error_catalogue.h"

namespace zorva::runtime {

const ErrorEntry* find_error(std::string_view id) {
    for (const ErrorEntry& entry : kErrorCatalogue)
        if (id == entry.id) return &entry;
    return nullptr;
}

}  // namespace zorva::runtime
