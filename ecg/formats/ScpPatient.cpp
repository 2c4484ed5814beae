// Section 1 of SCP-ECG: tagged fields (tag, 2-byte length, value) up to tag 255.
#include <cstdio>

#include "formats/ByteCursor.h"
#include "formats/ScpEcg.h"
#include "formats/TextCharset.h"

namespace qelecg::formats::scp {
namespace {

// Tags are one byte on disk, and the values here are the keys under which ReadPatientSection looks
// fields up.
enum Tag : std::uint8_t {
    kLastName = 0,
    kFirstName = 1,
    kPatientId = 2,
    kSecondLastName = 3,
    kAge = 4,
    kBirthDate = 5,
    kSex = 8,
    kAcquiringDevice = 14,
    kInstitution = 16,
    kDepartment = 18,
    kRoom = 23,
    kAcquisitionDate = 25,
    kAcquisitionTime = 26,
    kEnd = 255,
};

// Gives YYYY-MM-DD, or an empty string for a short field or a part out of range, which callers
// treat as no date.
std::string Date(std::string_view v) {
    if (v.size() < 4) return {};
    ByteCursor c(v, "date");
    // The order of the declarators is the order of the bytes: two for the year, then month and
    // day.
    const int year = c.U16(), month = c.U8(), day = c.U8();
    if (year == 0 || month < 1 || month > 12 || day < 1 || day > 31) return {};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

std::string Time(std::string_view v) {
    if (v.size() < 3) return {};
    // Read as unsigned, since a byte of 128 or more could be negative as a plain char and pass the
    // upper limits below.
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(v[i]); };
    if (b(0) > 23 || b(1) > 59 || b(2) > 59) return {};
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", b(0), b(1), b(2));
    return text;
}

// The texts of SCP-ECG are 8-bit, ISO 8859-1 unless the device says otherwise; a code this
// reader does not know is read as ISO 8859-1 too, with a warning.
const char* Charset(std::uint8_t languageCode) {
    switch (languageCode) {
        case 0x00:
        case 0x01:
            return "ISO-8859-1";
        case 0x03:
            return "ISO-8859-2";
        case 0x0B:
            return "ISO-8859-4";
        case 0x13:
            return "ISO-8859-5";
        case 0x1B:
            return "ISO-8859-6";
        case 0x05:
            return "ISO-8859-7";
        case 0x0D:
            return "ISO-8859-8";
        default:
            return nullptr;
    }
}

}  // namespace

void ReadPatientSection(std::string_view section, const std::string& where, Recording& rec) {
    ByteCursor c(section, where);
    std::map<int, std::string_view> tags;
    while (c.Left() > 0) {
        const std::uint8_t tag = c.U8();
        // The end tag stops the loop before a length is read, so it needs none; a section without
        // it ends with its bytes.
        if (tag == kEnd) break;
        const std::uint16_t length = c.U16();
        const std::string_view value = c.Take(length);
        tags.emplace(tag, value);  // the first of a repeated tag
    }
    // Settled before any text is converted, because the charset applies to all the text fields
    // wherever the device field stands in the section.
    const char* charset = "ISO-8859-1";
    // The code is the byte at offset 16, so a device field needs at least 17 bytes to have one.
    if (auto device = tags.find(kAcquiringDevice);
        device != tags.end() && device->second.size() > 16) {
        const auto code = static_cast<std::uint8_t>(device->second[16]);
        if (const char* known = Charset(code)) {
            charset = known;
        } else {
            char shown[8];
            std::snprintf(shown, sizeof shown, "0x%02X", code);
            rec.warnings.push_back(where + ": language support code " + shown +
                                   " is not known; texts are read as ISO 8859-1");
        }
    }
    const auto text = [&](int tag) -> std::string {
        auto at = tags.find(tag);
        if (at == tags.end()) return {};
        std::string_view v = at->second;
        // Cuts the text at its first NUL, so bytes after the terminator don't reach the
        // conversion; without a NUL the whole value is kept.
        v = v.substr(0, v.find('\0'));
        return CharsetToGbk(TrimText(v), charset, where + ": tag " + std::to_string(tag));
    };
    // Empty values are dropped, so a missing or unusable field adds no entry and doesn't overwrite
    // one already there.
    const auto put = [&](const char* field, std::string value) {
        if (!value.empty()) rec.patient[field] = std::move(value);
    };

    // Joined as last name, second last name, first name. Absent parts leave no stray space: with
    // only a first name, the result is just that.
    std::string name = text(kLastName);
    for (int part : {kSecondLastName, kFirstName})
        if (std::string more = text(part); !more.empty()) name += (name.empty() ? "" : " ") + more;
    put("PATIENT_NAME", name);
    put("TREAD_ID", text(kPatientId));
    put("HOSPITAL_NAME", text(kInstitution));
    put("DEPARTMENT", text(kDepartment));
    put("BED_NO", text(kRoom));
    if (auto at = tags.find(kBirthDate); at != tags.end()) put("BIRTHDAY", Date(at->second));
    // Two bytes of age, then one for its unit. Only unit 1 with a nonzero age is stored, so an age
    // in another unit isn't taken for years.
    if (auto at = tags.find(kAge); at != tags.end() && at->second.size() >= 3) {
        ByteCursor age(at->second, where);
        const std::uint16_t years = age.U16();
        if (age.U8() == 1 && years > 0) put("AGE", std::to_string(years));
    }
    if (auto at = tags.find(kSex); at != tags.end() && !at->second.empty()) {
        const auto sex = static_cast<unsigned char>(at->second[0]);
        // Written as GBK bytes, like the converted texts, so the result doesn't depend on this
        // source's encoding. Other codes leave the field unset.
        if (sex == 1) put("SEX", "\xC4\xD0");  // 男
        if (sex == 2) put("SEX", "\xC5\xAE");  // 女
    }
    const auto date = tags.find(kAcquisitionDate), time = tags.find(kAcquisitionTime);
    // Date and time are both needed: if either is missing or invalid, examTime keeps the value it
    // had.
    if (date != tags.end() && time != tags.end()) {
        const std::string d = Date(date->second), t = Time(time->second);
        if (!d.empty() && !t.empty()) rec.examTime = d + " " + t;
    }
}

}  // namespace qelecg::formats::scp
