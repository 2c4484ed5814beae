/*
 * Keeps a TestInfo whose text fields each hold a counted reference. One table of member pointers
 * drives both the taking of references on copy and their release on destruction, so the two stay
 * balanced as long as each text field is listed exactly once. Replacing the whole record or a
 * single text obtains the new references before it gives up the old.
 */
#include "host/OwnedTestInfo.h"

#include <array>
#include <climits>
#include <new>
#include <utility>

#include "qelprt/hostrt.h"

namespace qelprt {
namespace {

// Every text of the record, the unread ones included: a copy holds a reference on each.
constexpr std::array<QelString TestInfo::*, 56> kTexts = {
    &TestInfo::INHOSPITAL_ID, &TestInfo::TREAD_ID,     &TestInfo::HIS_PATIENT_ID,
    &TestInfo::PATIENT_NAME,  &TestInfo::Unused016,    &TestInfo::BIRTHDAY,
    &TestInfo::SEX,           &TestInfo::Unused028,    &TestInfo::Unused032,
    &TestInfo::Unused036,     &TestInfo::Unused040,    &TestInfo::PICTURE_FILE,
    &TestInfo::Unused048,     &TestInfo::Unused052,    &TestInfo::Unused056,
    &TestInfo::Unused060,     &TestInfo::Unused064,    &TestInfo::Unused068,
    &TestInfo::HIS_EXAM_ID,   &TestInfo::Unused076,    &TestInfo::Unused080,
    &TestInfo::Unused084,     &TestInfo::Unused088,    &TestInfo::BED_NO,
    &TestInfo::Unused096,     &TestInfo::Unused100,    &TestInfo::Unused104,
    &TestInfo::DEPARTMENT,    &TestInfo::Unused112,    &TestInfo::Unused116,
    &TestInfo::Unused120,     &TestInfo::Unused124,    &TestInfo::Unused128,
    &TestInfo::EXAM_TIME,     &TestInfo::Unused136,    &TestInfo::Unused140,
    &TestInfo::PRINT_TIME,    &TestInfo::Unused148,    &TestInfo::SAVER,
    &TestInfo::Unused156,     &TestInfo::CONFIRM_TIME, &TestInfo::Unused164,
    &TestInfo::CONFIRMER,     &TestInfo::Unused172,    &TestInfo::CLINIC_IMPRESSION,
    &TestInfo::Unused180,     &TestInfo::Unused184,    &TestInfo::DIAGNOSIS,
    &TestInfo::Unused192,     &TestInfo::Unused196,    &TestInfo::Unused200,
    &TestInfo::Unused204,     &TestInfo::Unused208,    &TestInfo::AGE,
    &TestInfo::HOSPITAL_NAME, &TestInfo::BESPEAK_ID,
};

}  // namespace

OwnedTestInfo::OwnedTestInfo() : TestInfo{} {}

// The base copy duplicates the pointers alone; the loop then adds the reference that the
// destructor will give back for each field.
OwnedTestInfo::OwnedTestInfo(const TestInfo& from) : TestInfo(from) {
    for (auto field : kTexts) QelStrAddRef(this->*field);
}

OwnedTestInfo::~OwnedTestInfo() {
    for (auto field : kTexts) QelStrRelease(this->*field);
}

// The swap leaves the old texts in the local copy, whose destructor releases them. Since the new
// references are taken first, `from` may be this very record. The casts swap the plain base, as
// assignment of OwnedTestInfo is deleted.
void OwnedTestInfo::Assign(const TestInfo& from) {
    OwnedTestInfo taken(from);
    std::swap(static_cast<TestInfo&>(*this), static_cast<TestInfo&>(taken));
}

void OwnedTestInfo::SetText(QelString TestInfo::*field, std::string_view gbk) {
    // QelStrNew is given a 32-bit length, so a larger size has to be refused before the cast.
    if (gbk.size() > INT_MAX) throw std::bad_alloc();
    QelString text = QelStrNew(gbk.data(), static_cast<int32_t>(gbk.size()));
    // Null is the expected result for an empty text and means failure just when there were bytes
    // to hold. Throwing here leaves the field with its former text.
    if (text == nullptr && !gbk.empty()) throw std::bad_alloc();
    QelStrRelease(this->*field);
    this->*field = text;
}

}  // namespace qelprt
