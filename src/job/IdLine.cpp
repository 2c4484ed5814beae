#include <array>
#include <utility>

#include "host/HostText.h"
#include "job/TQelPrtDllClass.h"
#include "text/GbkLiterals.h"

namespace qelprt {
namespace {

// The fields the setting "ID" may name, compared exactly and in this order.
constexpr std::array<std::pair<std::string_view, QelString TestInfo::*>, 5> kIdFields = {{
    {"HIS_PATIENT_ID", &TestInfo::HIS_PATIENT_ID},
    {"TREAD_ID", &TestInfo::TREAD_ID},
    {"BESPEAK_ID", &TestInfo::BESPEAK_ID},
    {"HIS_EXAM_ID", &TestInfo::HIS_EXAM_ID},
    {"INHOSPITAL_ID", &TestInfo::INHOSPITAL_ID},
}};

}  // namespace

std::string TQelPrtDllClass::GetIdLine() const {
    std::string line = IdLabel + std::string(gbk::kFullWidthColon);
    for (const auto& [name, field] : kIdFields) {
        if (IdField == name) {
            line += Text(Info.*field);
            break;
        }
    }
    return line;
}

}  // namespace qelprt
