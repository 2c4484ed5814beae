/*
 * Fills a PatientTexts with fixed Chinese texts, turned from UTF-8 to GBK as those of a patient
 * file are. It gives no measurements or tables, so a HostReport built from it shows the measured
 * ones.
 */
#include "report/DemoPatient.h"

#include <string>
#include <utility>
#include <vector>

#include "core/Utf8ToGbk.h"

namespace qelecg {

PatientTexts DemoPatient() {
    PatientTexts p;
    // Read once, so that both times agree even when the minute changes meanwhile.
    const std::string now = NowText();
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"HOSPITAL_NAME", "示范医院"},
        {"PATIENT_NAME", "张三"},
        {"SEX", "男"},
        {"BIRTHDAY", "1961-04-18"},
        {"EXAM_TIME", now},
        {"TREAD_ID", "MZ20261222001"},
        {"INHOSPITAL_ID", "ZY0042"},
        {"BED_NO", "12"},
        {"DEPARTMENT", "心内科"},
        {"CLINIC_IMPRESSION", "胸闷待查"},
        {"DIAGNOSIS", "窦性心律\n正常心电图"},
        {"CONFIRMER", "李医生"},
        {"CONFIRM_TIME", now},
        {"SAVER", "王护士"},
    };
    for (const auto& [key, value] : fields)
        p.fields[key] = Utf8ToGbk(value, "the demo patient's " + key);
    return p;
}

}  // namespace qelecg
