// Annotation files in the MIT format of PhysioNet's databases: beat labels and wave marks, each
// a sample number, a code and the fields a file may add to it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qelecg::formats {

struct MitAnnotation {
    std::int64_t sample = 0;  // from the start of the record
    int code = 0;             // 1 to 49
    char symbol = '?';        // the code's usual mnemonic: 'N', 'p', 't', '(', ')', ...
    int subtype = 0, channel = 0, number = 0;
    std::string aux;  // the auxiliary text, without its padding
};

// The mnemonic of an annotation code, '?' for one without.
char MitSymbol(int code);

// The annotations of a file's bytes, in the file's order; `where` names the file in messages.
// A file that ends before its end mark, or holds a word no annotation file holds, is an
// InputError naming it and the offset.
std::vector<MitAnnotation> ParseMitAnnotations(std::string_view bytes, const std::string& where);

// The annotation file at `path`, read whole (at most kMaxTextFileBytes).
std::vector<MitAnnotation> ReadMitAnnotations(const std::string& path);

}  // namespace qelecg::formats
